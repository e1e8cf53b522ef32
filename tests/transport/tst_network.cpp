// The network gateways under the client: RTU over TCP through ser2net to a pseudo-terminal,
// Modbus TCP against pymodbus's server, and a scripted far end for what real peers do not do
// on demand (another transaction id, a header split, a connection closed).

#include "client/sensorclient.h"
#include "tests/transport/peers.h"
#include "transport/tcptransport.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

using namespace phcom;
using client::SensorClient;

namespace {

// A Modbus TCP far end on a free port that answers each request (one whole MBAP frame a read)
// with what `script` makes of it, written in the pieces it returns.
class ScriptedServer : public QObject {
  public:
    using Script = std::function<QList<QByteArray>(const QByteArray& request)>;
    Script script;
    bool closeOnAccept = false;

    ScriptedServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* s = server_.nextPendingConnection();
            if (closeOnAccept) {
                s->disconnectFromHost();
                return;
            }
            connect(s, &QTcpSocket::readyRead, this, [this, s] {
                for (const QByteArray& piece : script(s->readAll())) {
                    s->write(piece);
                    s->flush();
                }
            });
        });
    }
    QString target(const char* scheme) const {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(QLatin1String(scheme))
            .arg(server_.serverPort());
    }

  private:
    QTcpServer server_;
};

// The MBAP reply with `transaction` to a read of 3 registers from unit 1: pH `ph` / 100,
// 123 mV, AD 1234.
QByteArray mbapReply(quint16 transaction, quint16 ph = 700) {
    QByteArray b;
    for (quint16 v : {transaction, quint16(0), quint16(9)})
        b.append(char(v >> 8)).append(char(v & 0xFF));
    return b + QByteArray::fromHex("010306") + char(ph >> 8) + char(ph & 0xFF) +
           QByteArray::fromHex("007B04D2");
}
quint16 transactionOf(const QByteArray& request) {
    return quint16((quint8(request[0]) << 8) | quint8(request[1]));
}

std::optional<client::Result> readAt(SensorClient& c, int address = 1) {
    return client::runBlocking(c, [&] { return c.readMeasurement(address); });
}

} // namespace

class TestNetwork : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { qRegisterMetaType<client::LinkStatus>(); }

    // What a target names: its kind, host, port, and the target it reports; or a refusal.
    void targets_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reported"); // empty: refused
        QTest::newRow("rtu over tcp") << "tcp://127.0.0.1:4001"
                                      << "tcp://127.0.0.1:4001";
        QTest::newRow("modbus tcp, port given") << "MBAP://gw.local:1502"
                                                << "mbap://gw.local:1502";
        QTest::newRow("modbus tcp, default 502") << "mbap://10.0.0.7"
                                                 << "mbap://10.0.0.7:502";
        QTest::newRow("ipv6") << "mbap://[::1]:5020"
                              << "mbap://[::1]:5020";
        QTest::newRow("rtu over tcp needs a port") << "tcp://127.0.0.1"
                                                   << "";
        QTest::newRow("another scheme") << "udp://127.0.0.1:502"
                                        << "";
        QTest::newRow("no host") << "tcp://:502"
                                 << "";
        QTest::newRow("a path") << "tcp://127.0.0.1:502/x"
                                << "";
        QTest::newRow("port out of range") << "tcp://127.0.0.1:70000"
                                           << "";
    }
    void targets() {
        QFETCH(QString, target);
        QFETCH(QString, reported);
        QString error;
        const auto t = networkTransport(target, error);
        if (reported.isEmpty()) {
            QVERIFY(!t);
            QVERIFY(error.contains(target));
            return;
        }
        QVERIFY2(t, qPrintable(error));
        QCOMPARE(t->target(), reported);
        QCOMPARE(t->lineRate(), 0);
        QCOMPARE(qobject_cast<MbapTransport*>(t.get()) != nullptr,
                 reported.startsWith(QLatin1String("mbap")));
    }

    // A read through each peer, judged as off a serial line; the timeout is the fixed one
    // of a medium without a line rate, 1 s unless set.
    void readThroughPeer_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("fixedMs");
        QTest::addColumn<int>("timeoutMs");
        QTest::newRow("ser2net, default timeout") << "tcp" << 0 << 1000;
        QTest::newRow("ser2net, timeout set") << "tcp" << 700 << 700;
        QTest::newRow("pymodbus, default timeout") << "mbap" << 0 << 1000;
        QTest::newRow("pymodbus, timeout set") << "mbap" << 700 << 700;
    }
    void readThroughPeer() {
        QFETCH(QString, kind);
        QFETCH(int, fixedMs);
        QFETCH(int, timeoutMs);
        START_GATEWAY(g, kind);
        SensorClient c;
        QVERIFY2(c.open(g.target, 19200), qPrintable(c.errorString()));
        QCOMPARE(c.baud(), 0);
        QCOMPARE(c.devicePath(), g.target);
        c.setSettings({0, {}, std::chrono::milliseconds(fixedMs)});
        const auto r = readAt(c);
        QVERIFY(r);
        QVERIFY2(r->usable(), qPrintable(r->word() + u' ' + r->received.toHex(' ')));
        QCOMPARE(r->view.values, (std::vector<quint16>{700, 123, 1234}));
        QCOMPARE(r->timeout, std::chrono::milliseconds(timeoutMs));
    }

    // A calibration write confirmed by its echo, and read back as written.
    void writeThroughPeer_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("ser2net") << "tcp";
        QTest::newRow("pymodbus") << "mbap";
    }
    void writeThroughPeer() {
        QFETCH(QString, kind);
        START_GATEWAY(g, kind);
        SensorClient c;
        QVERIFY2(c.open(g.target, 19200), qPrintable(c.errorString()));
        const auto w = client::runBlocking(c, [&] { return c.writeParameter(1, 0, 1.5); });
        QVERIFY(w);
        QVERIFY2(w->usable(), qPrintable(w->word() + u' ' + w->received.toHex(' ')));
        const auto r = client::runBlocking(c, [&] { return c.readParameter(1, 0); });
        QVERIFY(r && r->usable());
        QCOMPARE(r->view.values, (std::vector<quint16>{15000}));
    }

    // The far side goes away: the link is lost once, with a cause, and the transport closed.
    void peerGoes_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("ser2net loses its serial line") << "ser2net";
        QTest::newRow("server closes at once, rtu over tcp") << "tcp";
        QTest::newRow("server closes at once, modbus tcp") << "mbap";
    }
    void peerGoes() {
        QFETCH(QString, how);
        SensorClient c;
        std::unique_ptr<ScriptedServer> server;
        std::optional<test::Gateway> kept;
        if (how == QLatin1String("ser2net")) {
            START_GATEWAY(g, QStringLiteral("tcp"));
            QVERIFY(c.open(g.target, 19200));
            QVERIFY(readAt(c)->usable());
            g.far->hangUp();
            kept.emplace(std::move(g));
        } else {
            server = std::make_unique<ScriptedServer>();
            server->closeOnAccept = true;
            QVERIFY(c.open(server->target(qPrintable(how)), 19200));
        }
        QSignalSpy lost(&c, &SensorClient::lost);
        QVERIFY(lost.wait(5000));
        QVERIFY(!lost.first().at(0).toString().isEmpty());
        QVERIFY(!c.isOpen());
        QCOMPARE(c.linkStatus().state, client::LinkState::Gone);
        QCoreApplication::processEvents(); // the socket's other reports of the same end
        QCOMPARE(lost.size(), 1);
    }

    // A connection refused fails the open as no device, in the system's words.
    void refused() {
        const quint16 port = test::freePort();
        TcpRtuTransport t(QStringLiteral("127.0.0.1"), port);
        QVERIFY(!t.open());
        QCOMPARE(t.lastOpenError().reason, Transport::OpenFailure::NoDevice);
        QVERIFY(!t.lastOpenError().detail.isEmpty());
        SensorClient c;
        QVERIFY(!c.open(QStringLiteral("mbap://127.0.0.1:%1").arg(port), 0));
        QVERIFY(c.errorString().contains(QLatin1String("mbap://127.0.0.1")));
    }

    // Modbus TCP replies are taken by their header's length and their transaction id: one
    // with another id is dropped and counted, one in pieces is whole again.
    void mbapMatching_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("answered");     // the first request
        QTest::addColumn<int>("dropped");       // after the first request
        QTest::addColumn<bool>("thenAnswered"); // the second
        QTest::newRow("an old reply first, then its own") << "old,own" << true << 1 << true;
        QTest::newRow("its own in pieces, header split") << "split" << true << 0 << true;
        QTest::newRow("two frames in one piece, the old first") << "old+own" << true << 1 << true;
        QTest::newRow("only another id") << "next" << false << 1 << false;
        QTest::newRow("its own twice") << "own,own" << true << 1 << true;
        // The first request's reply starts too late; its rest comes with the second's reply.
        QTest::newRow("a late reply across the next request") << "late" << false << 0 << true;
    }
    void mbapMatching() {
        QFETCH(QString, script);
        QFETCH(bool, answered);
        QFETCH(int, dropped);
        QFETCH(bool, thenAnswered);
        ScriptedServer server;
        QList<QByteArray> requests;
        server.script = [&](const QByteArray& request) {
            requests << request;
            const quint16 id = transactionOf(request);
            const QByteArray own = mbapReply(id);
            if (script == QLatin1String("old,own"))
                return QList<QByteArray>{mbapReply(id - 1, 600), own};
            if (script == QLatin1String("split"))
                return QList<QByteArray>{own.first(3), own.mid(3, 6), own.mid(9)};
            if (script == QLatin1String("old+own"))
                return QList<QByteArray>{mbapReply(id - 1, 600) + own};
            if (script == QLatin1String("late"))
                return id == 1 ? QList<QByteArray>{mbapReply(1, 600).first(5)}
                               : QList<QByteArray>{mbapReply(1, 600).mid(5) + own};
            if (script == QLatin1String("next"))
                return QList<QByteArray>{mbapReply(id + 1, 600)};
            return QList<QByteArray>{own, own};
        };
        SensorClient c;
        QVERIFY(c.open(server.target("mbap"), 0));
        c.setSettings({0, {}, std::chrono::milliseconds(300)});
        auto* mbap = qobject_cast<MbapTransport*>(&c.transport());
        QVERIFY(mbap);
        QSignalSpy wire(mbap, &NetworkTransport::wire);
        const auto r = readAt(c);
        QVERIFY(r);
        QCOMPARE(r->usable(), answered);
        if (answered)
            QCOMPARE(r->received, QByteArray::fromHex("01030602BC007B04D283C8"));
        QTRY_COMPARE(mbap->droppedReplies(), quint64(dropped));
        // What went out: the header (transaction 1, protocol 0, length 6, unit 1) and the PDU.
        QCOMPARE(requests.value(0), QByteArray::fromHex("000100000006010300000003"));
        QCOMPARE(wire.first().at(1).toByteArray(), requests.value(0));
        // The next request carries the next id; an id left over from this one is not its reply.
        const auto then = readAt(c);
        QVERIFY(then);
        QCOMPARE(then->usable(), thenAnswered);
        QCOMPARE(transactionOf(requests.value(1)), quint16(2));
    }

    // A frame too short to carry a CRC is not sent as Modbus TCP.
    void mbapRefusesShortFrame() {
        ScriptedServer server;
        server.script = [](const QByteArray&) { return QList<QByteArray>{}; };
        SensorClient c;
        QVERIFY(c.open(server.target("mbap"), 0));
        const auto r =
            client::runBlocking(c, [&] { return c.sendRaw(QByteArray::fromHex("0103")); });
        QVERIFY(r && r->portError);
    }
};

QTEST_GUILESS_MAIN(TestNetwork)
#include "tst_network.moc"
