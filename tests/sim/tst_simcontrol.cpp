#include "sim/control.h"
#include "sim/faults.h"
#include "sim/virtualsensor.h"
#include "tests/support/simtestutil.h"

#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <fcntl.h>
#include <unistd.h>

using namespace phcom::sim;
using namespace phcom::simtest;

// The control input as an operator uses it at the bench: a buffer, an offset or weak
// electrode, a warm solution, a fault for a few replies, and the answers it gives.
class TestSimControl : public QObject {
    Q_OBJECT

  private slots:
    void commandsChangeWhatTheSensorReports_data();
    void commandsChangeWhatTheSensorReports();
    void badCommandsChangeNothing_data();
    void badCommandsChangeNothing();
    void faultForTheNextReplies();
    void fifoTakesCommandsFromManyWriters();
};

// Each row: commands given to a held sensor (no noise), then the voltage (register 1) and pH
// x 100 (register 0) it reports.
void TestSimControl::commandsChangeWhatTheSensorReports_data() {
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<int>("mv");
    QTest::addColumn<int>("ph100");

    // E = zero + S(T) x slope% x (7 - pH); the firmware converts with 500 mV and 59.16 mV/pH.
    QTest::newRow("buffer 4.01") << QStringList{"ph 4.01"} << 677 << 401;
    QTest::newRow("buffer 9.18") << QStringList{"ph 9.18"} << 371 << 918;
    QTest::newRow("offset electrode reads high") << QStringList{"ph 7", "zero 520"} << 520 << 666;
    QTest::newRow("weak electrode: 90 % of the slope")
        << QStringList{"ph 4.01", "slope 90"} << 659 << 431;
    QTest::newRow("warm solution: a steeper slope")
        << QStringList{"ph 4.01", "temp 50"} << 692 << 376;
    QTest::newRow("comments and blank lines do nothing")
        << QStringList{"ph 4.01", "# ph 9", "", "   "} << 677 << 401;
    QTest::newRow("release and hold again keep the pH")
        << QStringList{"ph 4.01", "release", "hold"} << 677 << 401;
}

void TestSimControl::commandsChangeWhatTheSensorReports() {
    QFETCH(QStringList, commands);
    VirtualSensor sensor;
    QVERIFY(control(sensor, "hold").starts_with("ok "));
    for (const QString& c : commands) {
        const std::string answer = control(sensor, c.toStdString());
        const bool quiet = c.trimmed().isEmpty() || c.trimmed().startsWith('#');
        QVERIFY2(quiet ? answer.empty() : answer.starts_with("ok "), answer.c_str());
    }
    QTEST(int(sensor.reg(1)), "mv");
    QTEST(int(sensor.reg(0)), "ph100");
}

void TestSimControl::badCommandsChangeNothing_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("pH above 14") << "ph 15";
    QTest::newRow("pH missing") << "ph";
    QTest::newRow("pH not a number") << "ph 4,01";
    QTest::newRow("two values") << "ph 4 5";
    QTest::newRow("hold with a value") << "hold 3";
    QTest::newRow("slope too low") << "slope 5";
    QTest::newRow("unknown fault") << "fault smoke";
    QTest::newRow("fault count not whole") << "fault no-reply 1.5";
    QTest::newRow("address 0") << "address 0";
    QTest::newRow("unknown command") << "boil";
}

void TestSimControl::badCommandsChangeNothing() {
    QFETCH(QString, command);
    VirtualSensor sensor;
    control(sensor, "hold");
    const auto before = sensor.registers();
    const std::string answer = control(sensor, command.toStdString());
    QVERIFY2(answer.starts_with("error: "), answer.c_str());
    QCOMPARE(sensor.registers(), before);
    QCOMPARE(sensor.address(), 1);
    QCOMPARE(sensor.options().fault.kind, Fault::None);
}

// "fault no-reply 3" on a sensor whose options put an exception into every other reply: the
// next three replies are lost, then the options' faults go on as before; "fault off" ends both.
void TestSimControl::faultForTheNextReplies() {
    SensorOptions o;
    o.pacing = false;
    o.fault = FaultPlan::everyNth(Fault::Exception, 2);
    VirtualSensor sensor(o);
    QVERIFY(sensor.start());
    LinePort line(sensor.devicePath());
    QVERIFY(line.isOpen());
    const Bytes read = frameOf(QStringLiteral("01 03 00 00 00 01"));
    // What the next `n` reads get back: "ok", "exception" or "none".
    const auto replies = [&](int n) {
        QStringList out;
        for (int i = 0; i < n; ++i) {
            line.write(read);
            const Bytes reply = line.readExactly(7, std::chrono::milliseconds(150));
            out << (reply.empty()                           ? "none"
                    : reply.size() >= 2 && reply[1] == 0x83 ? "exception"
                                                            : "ok");
            line.readAvailable();
        }
        return out.join(u' ');
    };
    QCOMPARE(replies(2), QStringLiteral("ok exception"));
    QVERIFY(control(sensor, "fault no-reply 3").starts_with("ok "));
    QVERIFY(control(sensor, "status").find("fault no-reply") != std::string::npos);
    QCOMPARE(replies(7), QStringLiteral("none none none ok exception ok exception"));
    QCOMPARE(sensor.options().fault.kind, Fault::Exception);
    QVERIFY(control(sensor, "fault truncated 5").starts_with("ok "));
    QVERIFY(control(sensor, "fault off").starts_with("ok "));
    QCOMPARE(replies(2), QStringLiteral("ok ok"));
}

void TestSimControl::fifoTakesCommandsFromManyWriters() {
    QTemporaryDir dir;
    const std::string path = dir.filePath("control").toStdString();
    VirtualSensor sensor;
    const int fd = openControlFifo(path);
    QVERIFY(fd >= 0);
    QMutex mutex;
    QStringList answers;
    serveControl(sensor, fd, path, [&](const std::string& a) {
        QMutexLocker lock(&mutex);
        answers << QString::fromStdString(a);
    });
    // Two writers one after the other, as two `echo ... > FIFO` would be.
    for (const char* text : {"hold\nph 4.01\n", "ph 9.18\nboil\n"}) {
        const int w = ::open(path.c_str(), O_WRONLY);
        QVERIFY(w >= 0);
        QCOMPARE(::write(w, text, std::strlen(text)), ssize_t(std::strlen(text)));
        ::close(w);
    }
    QTRY_COMPARE_WITH_TIMEOUT(
        [&] {
            QMutexLocker lock(&mutex);
            return answers.size();
        }(),
        4, 5000);
    QVERIFY(answers[2].startsWith("ok ph 9.18"));
    QVERIFY(answers[3].startsWith("error: unknown command"));
    QCOMPARE(int(sensor.reg(0)), 918);
    QVERIFY(openControlFifo(dir.path().toStdString()) < 0); // a directory is no FIFO
}

QTEST_GUILESS_MAIN(TestSimControl)
#include "tst_simcontrol.moc"
