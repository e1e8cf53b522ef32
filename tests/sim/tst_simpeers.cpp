// The virtual sensor against a Modbus master that is not ours (Debian's mbpoll), and the
// phcom-sim program as a process.

#include "sim/virtualsensor.h"
#include "tests/support/simtestutil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace phcom::sim;
using namespace phcom::simtest;

namespace {

// The outcome of one mbpoll run. Check `finished` before `exitCode`: a run that had to be killed
// still gets whatever code QProcess reports. `values` is keyed by the reference mbpoll prints, not
// by position.
struct MbpollRun {
    bool finished = false;
    int exitCode = -1;
    QString output;
    QMap<int, int> values; // "[ref]: value" lines
};

// Runs mbpoll on `device` with `args` (device appended; `writes` after it).
MbpollRun mbpoll(const QStringList& args, const std::string& device,
                 const QStringList& writes = {}) {
    // The callers look for mbpoll's result and error texts without caring which stream they came
    // on, so both go into one output.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The order matters: mbpoll takes the values to write after the device, so they cannot be part
    // of `args`.
    p.start(QStringLiteral("mbpoll"), args + QStringList{QString::fromStdString(device)} + writes);
    MbpollRun r;
    // This blocks the test's thread for up to 10 s, so an in-process sensor has to answer from a
    // thread of its own.
    r.finished = p.waitForFinished(10000);
    if (!r.finished) {
        // Waiting after the kill reaps the process, so that `p` is not destroyed while it still
        // runs and the output up to then can be read.
        p.kill();
        p.waitForFinished();
    }
    r.exitCode = p.exitCode();
    r.output = QString::fromLocal8Bit(p.readAll());
    // Multiline mode lets ^ and $ match at each line of the output. "[4]: 12345" gives reference 4
    // and value 12345; a line with more text after the number is not taken.
    static const QRegularExpression line(QStringLiteral(R"(^\[(\d+)\]:\s+(-?\d+)\s*$)"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(r.output); it.hasNext();) {
        const auto m = it.next();
        r.values[m.captured(1).toInt()] = m.captured(2).toInt();
    }
    return r;
}

// The options shared by all mbpoll runs: holding registers (-t 4), a 2 s timeout (-o 2),
// references counted from 0 (-0), so that "-r 4" is register 4 on the wire, and a single poll
// (-1). Without -1 mbpoll goes on polling a read until it is stopped, and would run into the 10 s
// limit of mbpoll().
QStringList rtu(int address, int baud) {
    return {"-m", "rtu",
            "-a", QString::number(address),
            "-b", QString::number(baud),
            "-P", "none",
            "-t", "4",
            "-0", "-1",
            "-o", "2"};
}

} // namespace

// Two kinds of test: the mbpoll and pymodbus ones run a VirtualSensor inside this process and let
// a foreign master open its device; the program ones start phcom-sim as a child process and see
// only its output, its exit code and its line.
class TestSimPeers : public QObject {
    Q_OBJECT

  private slots:
    void mbpollReadsRegisters_data();
    void mbpollReadsRegisters();
    void mbpollWritesCalibration();
    void mbpollSeesExceptions();
    void standardMastersWriteTheAddress_data();
    void standardMastersWriteTheAddress();
    void programServesALinkedPty();
    void programFedGarbageStaysSmall();
    void programOptions_data();
    void programOptions();

  private:
    void requireMbpoll() {
        if (QStandardPaths::findExecutable(QStringLiteral("mbpoll")).isEmpty())
            QSKIP("mbpoll is not installed (apt-get install mbpoll)");
    }
};

void TestSimPeers::mbpollReadsRegisters_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("baud");
    QTest::newRow("address 1 at 19200") << 1 << 19200;
    QTest::newRow("address 35 at 9600") << 35 << 9600;
    // 247 is the highest address a Modbus slave may have.
    QTest::newRow("address 247 at 4800") << 247 << 4800;
}

void TestSimPeers::mbpollReadsRegisters() {
    requireMbpoll();
    QFETCH(int, address);
    QFETCH(int, baud);
    SensorOptions o;
    o.address = address;
    o.baud = baud;
    // A fixed seed repeats the same random draws on each run. The test still compares with the
    // sensor's own registers, not with fixed numbers.
    o.seed = 2024;
    VirtualSensor sensor(o);
    QVERIFY(sensor.start());
    // mbpoll -m rtu -a A -b B -P none -t 4 -0 -1 -o 2 -r 0 -c 7 /dev/pts/N
    const MbpollRun r =
        mbpoll(rtu(address, baud) + QStringList{"-r", "0", "-c", "7"}, sensor.devicePath());
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.output));
    const auto regs = sensor.registers(); // no new sample since the read
    // The count is checked first because value(i) gives 0 for a reference that is missing, which
    // would pass for a register that holds 0.
    QCOMPARE(r.values.size(), 7);
    for (int i = 0; i < 7; ++i)
        QCOMPARE(r.values.value(i), int(regs[i]));
    // Register 0 is pH x 100, so 1400 is pH 14.00.
    QVERIFY(regs[0] > 0 && regs[0] <= 1400);
    // mbpoll may be done before the sensor has finished sending (the line's last character).
    QVERIFY(sensor.waitForRequests(1, std::chrono::milliseconds(3000)));
    const auto log = sensor.log();
    // One poll must make exactly one request: a repeat by mbpoll would show here as a second
    // entry.
    QCOMPARE(log.size(), std::size_t(1));
    // Address, function 3, first register 0 and count 7, each of the last two as a high and a low
    // byte; appendCrc adds the two CRC bytes.
    Bytes request{static_cast<std::uint8_t>(address), 3, 0, 0, 0, 7};
    phcom::modbus::appendCrc(request);
    QCOMPARE(hexOf(log[0].request), hexOf(request));
}

// Writes go to 0x0A04, but the value is read back from register 4. The test follows it through the
// sensor's state, the logged bytes and a second mbpoll run that reads it.
void TestSimPeers::mbpollWritesCalibration() {
    requireMbpoll();
    VirtualSensor sensor;
    QVERIFY(sensor.start());
    // mbpoll -m rtu -a 1 -b 19200 -P none -t 4 -0 -1 -o 2 -r 0x0A04 /dev/pts/N 12345
    MbpollRun w =
        mbpoll(rtu(1, 19200) + QStringList{"-r", "0x0A04"}, sensor.devicePath(), {"12345"});
    QVERIFY2(w.finished && w.exitCode == 0, qPrintable(w.output));
    QVERIFY2(w.output.contains(QStringLiteral("Written 1 references")), qPrintable(w.output));
    // mbpoll has had its reply by now, so the value is already stored. The log may lag behind,
    // hence the wait before it is read.
    QCOMPARE(int(sensor.reg(4)), 12345);
    QVERIFY(sensor.waitForRequests(1, std::chrono::milliseconds(3000)));
    // 12345 is 0x3039, the 30 39 in the frame. Function 6 is answered by an echo, so the reply
    // below has the same bytes, CRC included.
    QCOMPARE(hexOf(sensor.log().back().request), QStringLiteral("01 06 0A 04 30 39 1F C1"));
    QCOMPARE(hexOf(sensor.log().back().reply), QStringLiteral("01 06 0A 04 30 39 1F C1"));
    // mbpoll -m rtu -a 1 -b 19200 -P none -t 4 -0 -1 -o 2 -r 4 -c 3 /dev/pts/N
    MbpollRun r = mbpoll(rtu(1, 19200) + QStringList{"-r", "4", "-c", "3"}, sensor.devicePath());
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.output));
    // The default of -1 tells a missing line from a register that holds 0, as register 5 does.
    // Registers 5 and 6 must have kept their values through the write to their neighbour.
    QCOMPARE(r.values.value(4, -1), 12345);
    QCOMPARE(r.values.value(5, -1), 0);
    QCOMPARE(r.values.value(6, -1), 10000);
}

// The read starts at register 5, which exists, and runs on to register 7, one past the seven
// registers read above. The sensor must refuse the whole request, not answer with the part it has.
void TestSimPeers::mbpollSeesExceptions() {
    requireMbpoll();
    VirtualSensor sensor;
    QVERIFY(sensor.start());
    MbpollRun r = mbpoll(rtu(1, 19200) + QStringList{"-r", "5", "-c", "3"}, sensor.devicePath());
    QVERIFY(r.finished);
    QVERIFY2(r.output.contains(QStringLiteral("Illegal data address")), qPrintable(r.output));
    QVERIFY(sensor.waitForRequests(1, std::chrono::milliseconds(3000)));
    QCOMPARE(int(sensor.log().back().disposition), int(Disposition::Exception));
}

// A write of the address register by masters that are not ours: the sensor's short answer
// from the new address is a failure to them, the standard echo (--address-echo standard) a
// done write; the sensor moves either way.
void TestSimPeers::standardMastersWriteTheAddress_data() {
    QTest::addColumn<QString>("master");
    QTest::addColumn<bool>("standardEcho");
    // Two masters times two kinds of answer make four rows.
    for (const char* master : {"mbpoll", "pymodbus"}) {
        QTest::addRow("%s, the sensor's answer", master) << QString::fromLatin1(master) << false;
        QTest::addRow("%s, the standard echo", master) << QString::fromLatin1(master) << true;
    }
}

// Both branches write 7 to register 0x0B00 of a sensor at address 3 and reduce the master's view
// to `done`; the checks after them are common to both masters.
void TestSimPeers::standardMastersWriteTheAddress() {
    QFETCH(QString, master);
    QFETCH(bool, standardEcho);
    SensorOptions o;
    o.address = 3;
    o.standardAddressEcho = standardEcho;
    VirtualSensor sensor(o);
    QVERIFY(sensor.start());
    bool done = false;
    QString output;
    if (master == QLatin1String("mbpoll")) {
        requireMbpoll();
        // mbpoll -m rtu -a 3 -b 19200 -P none -t 4 -0 -1 -o 2 -r 0x0B00 /dev/pts/N 7
        const MbpollRun w =
            mbpoll(rtu(3, 19200) + QStringList{"-r", "0x0B00"}, sensor.devicePath(), {"7"});
        QVERIFY(w.finished);
        done = w.exitCode == 0 && w.output.contains(QStringLiteral("Written 1 references"));
        output = w.output;
    } else {
        const QString python = QStringLiteral("/usr/bin/python3");
        QProcess probe;
        // Only the import is tried, so a missing module ends with a non-zero code. A missing
        // python3 makes the wait fail, and the row is skipped as well.
        probe.start(python, {"-c", "import pymodbus.client"});
        if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
            QSKIP("pymodbus's serial master is not installed (python3-pymodbus, "
                  "python3-serial-asyncio: tools/setup-debian.sh test)");
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(python, {QStringLiteral(PHCOM_TESTS_SIM_DIR "/pymodbus_write.py"),
                         QString::fromStdString(sensor.devicePath()), "3", "0x0B00", "7"});
        QVERIFY(p.waitForFinished(15000));
        output = QString::fromLocal8Bit(p.readAll());
        // Exit code 2 is kept apart from a failed write. Without this check it would count as "not
        // done" and pass in the row that expects the write to fail.
        QVERIFY2(p.exitCode() != 2, qPrintable(output));
        done = p.exitCode() == 0;
    }
    QVERIFY2(done == standardEcho, qPrintable(output));
    // The address is compared in every row, since the sensor moves to 7 even when the master takes
    // the write for a failure.
    QCOMPARE(sensor.address(), 7);
    QVERIFY(sensor.waitForRequests(1, std::chrono::milliseconds(3000)));
    // The first entry is the write itself, whatever a master that saw a failure sends after it.
    QCOMPARE(hexOf(sensor.log().front().request), QStringLiteral("03 06 0B 00 00 07 CB CE"));
    // The standard echo is the request's 8 bytes and still carries the old address 3. The sensor's
    // own answer has 6 bytes and starts with the new address 7.
    QCOMPARE(hexOf(sensor.log().front().reply), standardEcho
                                                    ? QStringLiteral("03 06 0B 00 00 07 CB CE")
                                                    : QStringLiteral("07 06 01 07 A1 03"));
}

void TestSimPeers::programServesALinkedPty() {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("COM4"));
    QProcess p;
    p.start(QStringLiteral(PHCOM_SIM_EXE),
            {"--link", link, "--no-pacing", "--turnaround", "0", "--frozen", "--address", "3"});
    QVERIFY(p.waitForStarted());
    QString out;
    // The output may come in pieces, so each try adds to `out`. The match below relies on the
    // device line being printed before the link line.
    QTRY_VERIFY_WITH_TIMEOUT((out += QString::fromLocal8Bit(p.readAll())).contains("link: "), 5000);
    static const QRegularExpression device(QStringLiteral(R"(^device: (\S+)$)"),
                                           QRegularExpression::MultilineOption);
    // Without a match the path is empty, and the next check fails and shows the output.
    const QString path = device.match(out).captured(1);
    QVERIFY2(path.startsWith(QStringLiteral("/dev/")), qPrintable(out));
    QCOMPARE(QFileInfo(link).symLinkTarget(), path);

    // The port is opened by the link, not by the device path, so the read goes the way a user of
    // the link would take.
    LinePort port(link.toStdString());
    QVERIFY(port.isOpen());
    QVERIFY(port.write(frameOf("03 03 00 00 00 03")));
    // The 11 bytes are address, function, byte count, three registers and CRC. 0x02BC is 700, pH
    // 7.00, and 0x01F4 is 500 mV; --frozen makes them predictable.
    QCOMPARE(hexOf(port.readExactly(11)), hexOf(frameOf("03 03 06 02 BC 01 F4 33 33")));
    port.close();

    p.terminate(); // SIGTERM
    QVERIFY(p.waitForFinished(5000));
    // A process that SIGTERM simply kills is reported as CrashExit, so this holds only if the
    // program handles the signal and shuts down by itself.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    // isSymLink() is also true for a link whose target is gone, so a link left dangling would be
    // noticed; exists() would miss it.
    QVERIFY(!QFileInfo(link).isSymLink());
}

// Fed garbage flat out, the program holds no more of it than could still start a frame, and
// answers again once the line is quiet.
void TestSimPeers::programFedGarbageStaysSmall() {
    QProcess p;
    p.start(QStringLiteral(PHCOM_SIM_EXE), {"--no-pacing", "--turnaround", "0", "--frozen"});
    QVERIFY(p.waitForStarted());
    QString out;
    QTRY_VERIFY_WITH_TIMEOUT((out += QString::fromLocal8Bit(p.readAll())).contains("device: "),
                             5000);
    static const QRegularExpression device(QStringLiteral(R"(^device: (\S+)$)"),
                                           QRegularExpression::MultilineOption);
    LinePort port(device.match(out).captured(1).toStdString());
    QVERIFY(port.isOpen());
    // Resident memory in kB from /proc. It gives -1 if the file cannot be opened and 0 if the line
    // is not found; the check that `before` is positive catches both.
    const auto rssKb = [pid = p.processId()] {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        static const QRegularExpression rss(QStringLiteral(R"(VmRSS:\s+(\d+) kB)"));
        return rss.match(QString::fromLatin1(status.readAll())).captured(1).toInt();
    };
    const int before = rssKb();
    QVERIFY(before > 0);
    // Garbage that never forms a frame, written as fast as the line takes it, for 2 s.
    const Bytes block(4096, 0x55);
    std::size_t fed = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 2000) {
        // The line may take only part of a block, or nothing when it is full, so only the bytes
        // write() reports are counted.
        const ssize_t n = ::write(port.fd(), block.data(), block.size());
        if (n > 0)
            fed += std::size_t(n);
        else
            QTest::qSleep(0);
    }
    const int after = rssKb();
    // The limit is on growth, 16384 kB: from 20000 kB the program may reach 36383 kB but not
    // 36384.
    QVERIFY2(
        after - before < 16 * 1024,
        qPrintable(
            QStringLiteral("%1 kB fed, RSS %2 -> %3 kB").arg(fed / 1024).arg(before).arg(after)));
    // The sensor catches up with what the line still holds, then answers.
    QTRY_VERIFY_WITH_TIMEOUT(port.write(frameOf("01 03 00 00 00 03")), 10000);
    // (A request the full line took only in part was written again: one answer each.)
    Bytes got = port.readExactly(11, std::chrono::milliseconds(5000));
    // Cuts off a second answer but never pads: a reply of 5 bytes stays 5 bytes long, and the
    // comparison shows it as it came.
    got.resize(std::min<std::size_t>(got.size(), 11));
    QCOMPARE(hexOf(got), hexOf(frameOf("01 03 06 02 BC 01 F4 33 33")));
    p.terminate();
    QVERIFY(p.waitForFinished(5000));
}

// Three exit codes are told apart: 0 for help, 2 for a command line the program refuses, and 1 for
// a valid command line whose device cannot be opened.
void TestSimPeers::programOptions_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stdoutHas");
    QTest::addColumn<QString>("stderrHas");
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: phcom-sim"
                          << "";
    QTest::newRow("address 0") << QStringList{"--address", "0"} << 2 << ""
                               << "--address";
    QTest::newRow("address 248") << QStringList{"-a", "248"} << 2 << ""
                                 << "'248'";
    QTest::newRow("baud not a number") << QStringList{"--baud", "fast"} << 2 << ""
                                       << "--baud";
    QTest::newRow("unknown fault") << QStringList{"--fault", "gremlins"} << 2 << ""
                                   << "gremlins";
    QTest::newRow("pacing maybe") << QStringList{"--pacing", "maybe"} << 2 << ""
                                  << "--pacing";
    QTest::newRow("address echo unknown") << QStringList{"--address-echo", "short"} << 2 << ""
                                          << "--address-echo takes sensor or standard";
    QTest::newRow("rate without fault") << QStringList{"--fault-every", "3"} << 2 << ""
                                        << "--fault";
    QTest::newRow("rate out of range")
        << QStringList{"--fault", "noise", "--fault-rate", "1.5"} << 2 << ""
        << "probability";
    QTest::newRow("two rates") << QStringList{"-f", "noise", "--fault-once", "--fault-every", "2"}
                               << 2 << ""
                               << "exclude";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                    << "--bogus";
    QTest::newRow("missing value") << QStringList{"--turnaround"} << 2 << ""
                                   << "--turnaround";
    QTest::newRow("stray argument") << QStringList{"COM4"} << 2 << ""
                                    << "COM4";
    QTest::newRow("no such device") << QStringList{"--device", "/nonexistent/ttyUSB9"} << 1 << ""
                                    << "/nonexistent/ttyUSB9";
}

// Each row must make the program end by itself. If it accepted a bad option it would go on
// serving, and the 5 s wait would fail.
void TestSimPeers::programOptions() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, stdoutHas);
    QFETCH(QString, stderrHas);
    QProcess p;
    p.start(QStringLiteral(PHCOM_SIM_EXE), args);
    QVERIFY(p.waitForFinished(5000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), exitCode);
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(out.contains(stdoutHas), qPrintable(out));
    QVERIFY2(err.contains(stderrHas), qPrintable(err));
    // Only the help row ends with 0. The list is kept by hand, so a new option is checked in the
    // usage text only once it is added here.
    if (exitCode == 0) {
        for (const char* option : {"--address", "--baud", "--pacing", "--no-pacing", "--turnaround",
                                   "--fault", "--fault-once", "--fault-every", "--fault-rate",
                                   "--link", "--device", "--seed", "--frozen", "--address-echo"})
            QVERIFY2(out.contains(QLatin1String(option)), option);
    }
}

QTEST_GUILESS_MAIN(TestSimPeers)
#include "tst_simpeers.moc"
