// phcom-cli against hostile Modbus TCP servers scripted on loopback: a reply that cannot be
// the one asked for is said for what it is, at once, not waited out as no reply.

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <functional>

namespace {

// A Modbus TCP server on a free port that answers each request with what `script` makes of
// its transaction id.
class HostileServer : public QObject {
  public:
    using Script = std::function<QByteArray(quint16 transaction)>;

    explicit HostileServer(Script script) : script_(std::move(script)) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* s = server_.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, this, [this, s] {
                in_ += s->readAll();
                while (in_.size() >= 12) { // a read request: header and 5 bytes of PDU
                    const auto id = quint16((quint8(in_[0]) << 8) | quint8(in_[1]));
                    in_.remove(0, 12);
                    s->write(script_(id));
                    s->flush();
                }
            });
        });
    }
    QString target() const {
        return QStringLiteral("mbap://127.0.0.1:%1").arg(server_.serverPort());
    }

  private:
    QTcpServer server_;
    Script script_;
    QByteArray in_;
};

// An MBAP frame: transaction, protocol, length as given, then `rest` (unit id and PDU).
QByteArray frame(quint16 transaction, quint16 protocol, quint16 length, const QByteArray& rest) {
    QByteArray b;
    for (quint16 v : {transaction, protocol, length})
        b.append(char(v >> 8)).append(char(v & 0xFF));
    return b + rest;
}

// The reply to a read of 3 registers from unit 1.
const QByteArray kPdu = QByteArray::fromHex("01030602BC007B04D2");

struct Run {
    int code = -1;
    QString err;
    qint64 ms = 0;
};

// phcom-cli with `args`, waited for on the event loop (the server runs on it).
Run cli(const QStringList& args) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    // PHCOM_CLI runs the rows against another build of the program.
    p.start(qEnvironmentVariable("PHCOM_CLI", QStringLiteral(PHCOM_CLI_EXE)), args);
    QSignalSpy done(&p, &QProcess::finished);
    if (!done.wait(20000)) {
        p.kill();
        p.waitForFinished();
    }
    Run r;
    r.ms = t.elapsed();
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

class TestHostilePeers : public QObject {
    Q_OBJECT
  private slots:
    void malformedRepliesSaidAtOnce_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("code");     // phcom-cli's exit status
        QTest::addColumn<QString>("word"); // the verdict it names
        QTest::newRow("its own reply") << "own" << 0 << "";
        QTest::newRow("a late reply to the request before, then its own") << "late,own" << 0 << "";
        QTest::newRow("another transaction id") << "transaction" << 3 << "dropped:transaction";
        QTest::newRow("another protocol id") << "protocol" << 3 << "dropped:protocol";
        QTest::newRow("length 0") << "length 0" << 3 << "dropped:length";
        QTest::newRow("length 1") << "length 1" << 3 << "dropped:length";
        QTest::newRow("length 65535") << "length 65535" << 3 << "dropped:length";
    }
    void malformedRepliesSaidAtOnce() {
        QFETCH(QString, script);
        QFETCH(int, code);
        QFETCH(QString, word);
        HostileServer server([&](quint16 id) {
            const QByteArray own = frame(id, 0, quint16(kPdu.size()), kPdu);
            if (script == QLatin1String("late,own"))
                return frame(id - 1, 0, quint16(kPdu.size()), kPdu) + own;
            if (script == QLatin1String("transaction"))
                return frame(id + 0x100, 0, quint16(kPdu.size()), kPdu);
            if (script == QLatin1String("protocol"))
                return frame(id, 1, quint16(kPdu.size()), kPdu);
            if (script.startsWith(QLatin1String("length ")))
                return frame(id, 0, quint16(script.mid(7).toUInt()), kPdu);
            return own;
        });
        const int timeoutMs = 3000;
        const Run r =
            cli({"read", "--port", server.target(), "--timeout", QString::number(timeoutMs)});
        QVERIFY2(r.code == code, qPrintable(QStringLiteral("exit %1: %2").arg(r.code).arg(r.err)));
        if (word.isEmpty())
            return;
        QVERIFY2(r.err.contains(word), qPrintable(r.err));
        QVERIFY2(!r.err.contains(QLatin1String("no reply")), qPrintable(r.err));
        // Said when it came, not when the wait ran out.
        QVERIFY2(r.ms < timeoutMs, qPrintable(QStringLiteral("%1 ms").arg(r.ms)));
    }
};

QTEST_GUILESS_MAIN(TestHostilePeers)
#include "tst_hostilepeers.moc"
