// The virtual sensor's TCP gateway as a program (phcom-sim --listen), spoken to over loopback
// as a master and as an attacker would: replies whole whatever their CRC ends in, a hang-up
// given on the control input, descriptors running out, several sensors on one line.

#include "modbus/crc16.h"
#include "tests/support/simtestutil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <unistd.h>
#include <vector>

using namespace phcom::simtest;

namespace {

// phcom-sim with a gateway: started with `args` (and --listen 0), stopped with the test.
class SimProgram {
  public:
    // `shell` goes before the program in a shell line (a ulimit, say).
    bool start(const QStringList& args, const QString& shell = QString()) {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        QStringList all = args + QStringList{"--listen", "0"};
        // PHCOM_SIM runs the rows against another build of the program.
        QString line = shell + QStringLiteral(" exec ") +
                       qEnvironmentVariable("PHCOM_SIM", QStringLiteral(PHCOM_SIM_EXE));
        for (const QString& a : all)
            line += QStringLiteral(" '") + a + QLatin1Char('\'');
        process_.start(QStringLiteral("/bin/sh"), {"-c", line});
        if (!process_.waitForStarted(5000))
            return false;
        static const QRegularExpression listen(QStringLiteral(R"(listen: \w+://[^:]+:(\d+))"));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            process_.waitForReadyRead(100);
            out_ += QString::fromUtf8(process_.readAllStandardOutput());
            if (const auto m = listen.match(out_); m.hasMatch()) {
                port_ = quint16(m.captured(1).toUInt());
                return true;
            }
            if (process_.state() == QProcess::NotRunning)
                break;
        }
        qWarning("phcom-sim: %s %s", qPrintable(out_),
                 qPrintable(QString::fromUtf8(process_.readAllStandardError())));
        return false;
    }
    ~SimProgram() {
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    quint16 port() const { return port_; }
    qint64 pid() const { return process_.processId(); }
    // Sends a control command and returns its answer line.
    QString control(const QString& command) {
        process_.write((command + QLatin1Char('\n')).toUtf8());
        QElapsedTimer t;
        t.start();
        static const QRegularExpression answer(QStringLiteral(R"((?:^|\n)((?:ok|error)[^\n]*)\n)"));
        while (t.elapsed() < 3000) {
            process_.waitForReadyRead(100);
            out_ += QString::fromUtf8(process_.readAllStandardOutput());
            if (const auto m = answer.match(out_); m.hasMatch()) {
                out_.remove(0, m.capturedEnd());
                return m.captured(1);
            }
        }
        return QString();
    }
    // CPU seconds the program has used, user and system.
    double cpuSeconds() const {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid()));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) /
               double(sysconf(_SC_CLK_TCK));
    }

  private:
    QProcess process_;
    QString out_;
    quint16 port_ = 0;
};

QByteArray bytes(const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

// The MBAP request with `transaction` that carries the RTU frame `rtu` (its CRC left off).
QByteArray mbap(quint16 transaction, const Bytes& rtu) {
    QByteArray adu;
    const auto length = quint16(rtu.size() - 2);
    for (quint16 v : {transaction, quint16(0), length})
        adu.append(char(v >> 8)).append(char(v & 0xFF));
    return adu + bytes(rtu).first(rtu.size() - 2);
}

// Reads from `s` until `n` bytes have come or `ms` have passed.
QByteArray readUpTo(QTcpSocket& s, qsizetype n, int ms = 2000) {
    QByteArray in;
    QElapsedTimer t;
    t.start();
    while (in.size() < n && t.elapsed() < ms) {
        if (s.bytesAvailable() == 0 &&
            !s.waitForReadyRead(int(std::max<qint64>(1, ms - t.elapsed()))))
            break;
        in += s.read(n - in.size());
    }
    return in;
}

bool connectTo(QTcpSocket& s, quint16 port) {
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    return s.waitForConnected(2000);
}

// A pH x 100 that a held sensor reports as it is, and whose read of register 0 is answered
// with a CRC whose last byte is 0x00 (`crcEndsInZero`) or is not.
int phWhoseReplyCrc(bool crcEndsInZero) {
    for (int p = 700; p < 1400; ++p) {
        const Bytes reply{1, 3, 2, std::uint8_t(p >> 8), std::uint8_t(p & 0xFF)};
        if (((phcom::modbus::crc16(reply.data(), reply.size()) >> 8) == 0) == crcEndsInZero)
            return p;
    }
    return -1;
}

// The gateway's two ways of speaking, as rows.
void modes() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("Modbus TCP") << "mbap";
    QTest::newRow("RTU over TCP") << "rtu";
}

// A read of registers 0 to 2 from address 1 as `mode` sends it, and the size of its reply.
std::pair<QByteArray, qsizetype> readOfThree(const QString& mode) {
    const Bytes read = frameOf(QStringLiteral("01 03 00 00 00 03"));
    if (mode == QLatin1String("mbap"))
        return {mbap(9, read), 15};
    return {bytes(read), 11};
}

} // namespace

class TestSimGateway : public QObject {
    Q_OBJECT

  private slots:
    // Modbus TCP: every reply goes back whole, as the sensor sent it, whatever its CRC.
    void mbapRepliesWhole_data() {
        QTest::addColumn<QString>("request"); // RTU, without CRC
        QTest::addColumn<bool>("crcEndsInZero");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("reply"); // RTU, without CRC; "reg0": the held pH read
        QTest::newRow("read, CRC ends in 00, paced")
            << "01 03 00 00 00 01" << true << QStringList{} << "reg0";
        QTest::newRow("read, CRC ends in 00, in one write")
            << "01 03 00 00 00 01" << true << QStringList{"--no-pacing"} << "reg0";
        QTest::newRow("read, another CRC")
            << "01 03 00 00 00 01" << false << QStringList{} << "reg0";
        QTest::newRow("read with garbage after the reply")
            << "01 03 00 00 00 01" << true << QStringList{"--fault", "extra-bytes"} << "reg0";
        QTest::newRow("read with noise before the reply")
            << "01 03 00 00 00 01" << true << QStringList{"--fault", "noise"} << "reg0";
        QTest::newRow("address query: length told by no byte count")
            << "FA 25" << true << QStringList{} << "01 25 01 01";
        QTest::newRow("address change, answered from the new address")
            << "01 06 0B 00 00 07" << true << QStringList{} << "07 06 01 07";
        QTest::newRow("exception") << "01 03 00 40 00 01" << true << QStringList{} << "01 83 02";
    }
    void mbapRepliesWhole() {
        QFETCH(QString, request);
        QFETCH(bool, crcEndsInZero);
        QFETCH(QStringList, options);
        QFETCH(QString, reply);
        const int ph = phWhoseReplyCrc(crcEndsInZero);
        QVERIFY(ph > 0);
        SimProgram sim;
        QVERIFY(
            sim.start(options + QStringList{"--frozen", "--ph", QString::number(ph / 100.0, 'f', 2),
                                            "--listen-mode", "mbap", "--seed", "7"}));
        QTcpSocket s;
        QVERIFY(connectTo(s, sim.port()));
        const Bytes rtu = frameOf(request);
        QByteArray frame; // unit id and PDU
        if (reply == QLatin1String("reg0")) {
            frame = QByteArray::fromHex("010302") + char(ph >> 8) + char(ph & 0xFF);
        } else {
            frame = bytes(bytesOf(reply));
        }
        // Twice: the second time behind a first reply of the same kind.
        for (quint16 id : {quint16(0x1234), quint16(0x1235)}) {
            s.write(mbap(id, rtu));
            QVERIFY(s.waitForBytesWritten(1000));
            QByteArray expected;
            for (quint16 v : {id, quint16(0), quint16(frame.size())})
                expected.append(char(v >> 8)).append(char(v & 0xFF));
            expected += frame;
            QCOMPARE(readUpTo(s, expected.size() + 1, 700).toHex(' '), expected.toHex(' '));
            if (request.startsWith(QLatin1String("01 06 0B")))
                break; // the sensor has another address now
        }
    }

    // A hang-up given on the control input ends the connections, and the gateway serves the
    // sensor's next line: a master that connects again is answered.
    void hangUpDropsConnections_data() { modes(); }
    void hangUpDropsConnections() {
        QFETCH(QString, mode);
        SimProgram sim;
        QVERIFY(sim.start({"--listen-mode", mode, "--reconnect", "200", "--no-pacing"}));
        const auto [request, replySize] = readOfThree(mode);
        QTcpSocket s;
        QVERIFY(connectTo(s, sim.port()));
        QVERIFY(sim.control(QStringLiteral("fault hang-up")).startsWith(QLatin1String("ok")));
        s.write(request);
        QVERIFY(s.waitForBytesWritten(1000));
        // No reply, and the connection goes.
        QVERIFY(readUpTo(s, 1, 3000).isEmpty());
        QCOMPARE(s.state(), QAbstractSocket::UnconnectedState);
        // Connected again once the line is back, the master is answered.
        QByteArray answer;
        QElapsedTimer t;
        t.start();
        while (answer.size() < replySize && t.elapsed() < 5000) {
            QTcpSocket again;
            if (!connectTo(again, sim.port()))
                continue;
            again.write(request);
            answer = readUpTo(again, replySize, 500);
            if (answer.size() < replySize)
                QTest::qWait(100);
        }
        QCOMPARE(answer.size(), replySize);
    }

    // Out of descriptors (64, and 300 connections held open), the gateway goes on serving a
    // master that connects, and does not spin.
    void outOfDescriptors_data() { modes(); }
    void outOfDescriptors() {
        QFETCH(QString, mode);
        SimProgram sim;
        QVERIFY(sim.start({"--listen-mode", mode, "--no-pacing"}, QStringLiteral("ulimit -n 64;")));
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 300; ++i) {
            auto s = std::make_unique<QTcpSocket>();
            s->connectToHost(QStringLiteral("127.0.0.1"), sim.port());
            held.push_back(std::move(s));
        }
        QTest::qWait(500); // connected as the kernel's backlog takes them
        const double cpuBefore = sim.cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        const auto [request, replySize] = readOfThree(mode);
        for (int good = 0; good < 3; ++good) {
            QTcpSocket s;
            QVERIFY(connectTo(s, sim.port()));
            s.write(request);
            QCOMPARE(readUpTo(s, replySize, 2000).size(), replySize);
        }
        QTest::qWait(1000);
        const double cpu = sim.cpuSeconds() - cpuBefore;
        const double seconds = double(wall.elapsed()) / 1000.0;
        // Serving three reads takes milliseconds; a core spinning takes all of it.
        QVERIFY2(cpu < 0.3 * seconds,
                 qPrintable(QStringLiteral("%1 s of CPU in %2 s").arg(cpu).arg(seconds)));
    }

    // Several sensors on one line with --address-echo standard: each answers a write of its
    // address register with the standard 8-byte echo.
    void standardAddressEchoForEverySensor_data() {
        QTest::addColumn<int>("address");
        QTest::newRow("first sensor") << 1;
        QTest::newRow("second sensor") << 5;
        QTest::newRow("third sensor") << 9;
    }
    void standardAddressEchoForEverySensor() {
        QFETCH(int, address);
        SimProgram sim;
        QVERIFY(sim.start({"--address", "1,5,9", "--address-echo", "standard", "--no-pacing"}));
        QTcpSocket s;
        QVERIFY(connectTo(s, sim.port()));
        const Bytes write =
            frameOf(QStringLiteral("%1 06 0B 00 00 20").arg(address, 2, 16, QLatin1Char('0')));
        s.write(bytes(write));
        QCOMPARE(readUpTo(s, 9, 700).toHex(' '), bytes(write).toHex(' '));
        // And it has the new address.
        const Bytes read = frameOf(QStringLiteral("20 03 00 00 00 01"));
        s.write(bytes(read));
        QCOMPARE(readUpTo(s, 7, 700).left(3).toHex(' '), QByteArray("20 03 02"));
    }
};

QTEST_GUILESS_MAIN(TestSimGateway)
#include "tst_simgateway.moc"
