// The window polling through a network gateway that misbehaves: mute, answering another
// transaction or another protocol, flooding, closing every connection. Whatever it does, the
// window stays responsive, its memory stays put, the operator can stop the polling (nothing
// more goes out) and close the window.

#include "../e2e/e2ebench.h"
#include "tests/support/procstatus.h"
#include "ui/networkdialog.h"

#include <QAction>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

using namespace phcom;

namespace {

// A Modbus TCP server on a free port playing a hostile gateway; counts the requests it takes.
class HostileGateway : public QObject {
  public:
    explicit HostileGateway(QString mode) : mode_(std::move(mode)) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                if (mode_ == QLatin1String("closing")) {
                    s->abort();
                    s->deleteLater();
                    continue;
                }
                connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    int requests() const { return requests_; }

  private:
    void serve(QTcpSocket* s) {
        QByteArray& in = pending_[s];
        in += s->readAll();
        while (in.size() >= 12) {
            const auto id = quint16((quint8(in[0]) << 8) | quint8(in[1]));
            in.remove(0, 12);
            ++requests_;
            QByteArray reply;
            const QByteArray pdu = QByteArray::fromHex("01030602BC007B04D2");
            const auto header = [&](quint16 transaction, quint16 protocol, quint16 length) {
                for (quint16 v : {transaction, protocol, length})
                    reply.append(char(v >> 8)).append(char(v & 0xFF));
            };
            if (mode_ == QLatin1String("transaction")) {
                header(id + 0x100, 0, quint16(pdu.size()));
                reply += pdu;
            } else if (mode_ == QLatin1String("protocol")) {
                header(id, 1, quint16(pdu.size()));
                reply += pdu;
            } else if (mode_ == QLatin1String("flood")) {
                reply = QByteArray(256 * 1024, char(0x5A)); // a quarter MB a request
            }
            if (!reply.isEmpty())
                s->write(reply);
        }
    }

    QString mode_;
    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> pending_;
    int requests_ = 0;
};

// A TCP server on a free port where an MQTT broker should be: silent after the connection,
// answering garbage, or closing every connection at once.
class HostileBroker : public QObject {
  public:
    explicit HostileBroker(QString mode) : mode_(std::move(mode)) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                ++connections_;
                if (mode_ == QLatin1String("closing")) {
                    s->abort();
                    s->deleteLater();
                    continue;
                }
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    s->readAll();
                    if (mode_ == QLatin1String("garbage"))
                        s->write(QByteArray(4096, char(0xFF)));
                });
            }
        });
    }
    QString url() const { return QStringLiteral("mqtt://127.0.0.1:%1").arg(server_.serverPort()); }
    int connections() const { return connections_; }

  private:
    QString mode_;
    QTcpServer server_;
    int connections_ = 0;
};

// The longest time the event loop went without running a 20 ms tick, while `during` runs.
qint64 longestGapMs(const std::function<void()>& during) {
    QElapsedTimer probe;
    probe.start();
    qint64 longest = 0, last = 0;
    QTimer tick;
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = probe.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start();
    during();
    return longest;
}

} // namespace

class TestWindowPeers : public QObject {
    Q_OBJECT
  private slots:
    void windowUnderHostileGateway_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("mute") << "mute";
        QTest::newRow("another transaction") << "transaction";
        QTest::newRow("another protocol") << "protocol";
        QTest::newRow("flood") << "flood";
        QTest::newRow("closes every connection") << "closing";
    }
    void windowUnderHostileGateway() {
        QFETCH(QString, mode);
        HostileGateway gateway(mode);
        auto b = std::make_unique<e2e::Bench>();
        QVERIFY(b->start());
        // The window's child, as the menu makes it: it goes with the window.
        auto& network = *new NetworkDialog(*b->window);
        network.findChild<QLineEdit*>(QStringLiteral("txtHost"))
            ->setText(QStringLiteral("127.0.0.1"));
        network.findChild<QSpinBox*>(QStringLiteral("spnTcpPort"))->setValue(gateway.port());
        auto* modeBox = network.findChild<QComboBox*>(QStringLiteral("cboMode"));
        modeBox->setCurrentIndex(modeBox->findData("mbap"));
        const bool connected = network.connectGateway();
        QVERIFY(connected || mode == QLatin1String("closing"));

        // Polling every 100 ms for 3 s, with a probe of the event loop every 20 ms.
        QVERIFY(b->type(ctl::txtTimerSet, QStringLiteral("100")));
        const qint64 rssBefore = test::statusKb("VmRSS");
        QVERIFY(b->click(ctl::cmdOneM));
        const qint64 gapMs = longestGapMs([] { QTest::qWait(3000); });
        const qint64 rssGrownKb = test::statusKb("VmRSS") - rssBefore;
        qInfo("%d requests, longest gap of the event loop %lld ms, resident memory %+lld kB",
              gateway.requests(), gapMs, rssGrownKb);
        if (mode != QLatin1String("closing"))
            QVERIFY2(gateway.requests() >= 3, qPrintable(QString::number(gateway.requests())));
        QVERIFY2(gapMs < 1000, qPrintable(QStringLiteral("%1 ms").arg(gapMs)));
        if (test::kMemoryMeasured)
            QVERIFY2(rssGrownKb < 32 * 1024, qPrintable(QStringLiteral("%1 kB").arg(rssGrownKb)));

        // Stop: nothing more goes out.
        QVERIFY(b->click(ctl::cmdStopOnce));
        QTest::qWait(500);
        const int atStop = gateway.requests();
        QTest::qWait(1000);
        QCOMPARE(gateway.requests(), atStop);

        // Close: the window goes at once.
        QElapsedTimer closing;
        closing.start();
        QVERIFY(b->window->close());
        b.reset();
        QVERIFY2(closing.elapsed() < 2000,
                 qPrintable(QStringLiteral("%1 ms").arg(closing.elapsed())));
    }

    void windowUnderHostileBroker_data();
    void windowUnderHostileBroker();
};

// Publishing to a broker that is no broker while the window polls: the polling goes on at its
// pace, the window stays responsive, the footer never says connected, and the window closes at
// once with publishing still on.
void TestWindowPeers::windowUnderHostileBroker_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("mute") << "mute";
    QTest::newRow("garbage") << "garbage";
    QTest::newRow("closes every connection") << "closing";
}

void TestWindowPeers::windowUnderHostileBroker() {
    QFETCH(QString, mode);
    HostileBroker broker(mode);
    auto b = std::make_unique<e2e::Bench>();
    QVERIFY(b->start());
    for (QAction* a : b->window->toolsMenu()->actions())
        if (a->objectName() == QLatin1String("actMqtt"))
            a->trigger();
    auto* dialog = b->window->findChild<QDialog*>(QStringLiteral("frmMqtt"));
    QVERIFY(dialog);
    dialog->findChild<QLineEdit*>(QStringLiteral("txtMqttUrl"))->setText(broker.url());
    dialog->findChild<QPushButton*>(QStringLiteral("cmdMqttStart"))->click();
    QTRY_VERIFY(broker.connections() >= 1);

    QVERIFY(b->type(ctl::txtTimerSet, QStringLiteral("100")));
    const std::uint64_t before = b->handled();
    QVERIFY(b->click(ctl::cmdOneM));
    const qint64 gapMs = longestGapMs([] { QTest::qWait(3000); });
    const std::uint64_t polled = b->handled() - before;
    qInfo("%llu requests in 3 s, longest gap of the event loop %lld ms, %d connections",
          (unsigned long long)polled, gapMs, broker.connections());
    QVERIFY2(polled >= 10, qPrintable(QString::number(polled)));
    QVERIFY2(gapMs < 1000, qPrintable(QStringLiteral("%1 ms").arg(gapMs)));
    auto* footer = b->window->findChild<QLabel*>(QStringLiteral("lblMqtt"));
    QVERIFY(footer);
    QVERIFY(footer->text() != QStringLiteral("MQTT 已连接"));

    QVERIFY(b->click(ctl::cmdStopOnce));
    QElapsedTimer closing;
    closing.start();
    QVERIFY(b->window->close());
    b.reset();
    QVERIFY2(closing.elapsed() < 2000, qPrintable(QStringLiteral("%1 ms").arg(closing.elapsed())));
}

QTEST_MAIN(TestWindowPeers)
#include "tst_windowpeers.moc"
