// The serial control over real pseudo-terminals: the test plays the far end on the master
// side and reads the line settings from the slave side.

#include "operations/mscomm.h"
#include "platform/termios2.h"
#include "sim/virtualsensor.h"
#include "tests/support/farend.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using phcom::MSComm;

namespace {

// The settings of a terminal as the kernel holds them, in the form "rate,parity,data,stop".
// (A pseudo-terminal keeps no parity and 8 data bits whatever it is asked for.)
QString lineSettings(int fd) {
    // A failed read gives text that matches no expected settings string, so the comparison in the
    // test fails and prints the errno.
    phcom::TerminalLine t;
    if (!phcom::readTerminalLine(fd, t))
        return QStringLiteral("TCGETS2 failed: %1").arg(errno);
    // The input rate is added only when it differs: 9600 out and 4800 in give "9600/in
    // 4800,N,8,1", which cannot pass for "9600,N,8,1".
    QString rate = QString::number(t.outputRate);
    if (t.inputRate != t.outputRate)
        rate += QStringLiteral("/in %1").arg(t.inputRate);
    char parity = 'N';
    // CMSPAR changes what PARODD means: without it the bit selects odd over even, with it mark
    // over space. It is therefore tested first.
    if (t.cflag & PARENB) {
        if (t.cflag & CMSPAR)
            parity = (t.cflag & PARODD) ? 'M' : 'S';
        else
            parity = (t.cflag & PARODD) ? 'O' : 'E';
    }
    // The data size is a field of several bits, not a flag, so it is masked out and compared as a
    // whole. CS8 is the value left when the three others do not match.
    const tcflag_t size = t.cflag & CSIZE;
    const int data = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
    return QStringLiteral("%1,%2,%3,%4")
        .arg(rate)
        .arg(QLatin1Char(parity))
        .arg(data)
        .arg((t.cflag & CSTOPB) ? 2 : 1);
}

// Turns the parity a QSerialPort was asked for into the letter used in a settings string. No
// parity, and a value not listed here, give N.
QChar parityLetter(QSerialPort::Parity p) {
    switch (p) {
    case QSerialPort::EvenParity:
        return u'E';
    case QSerialPort::OddParity:
        return u'O';
    case QSerialPort::MarkParity:
        return u'M';
    case QSerialPort::SpaceParity:
        return u'S';
    default:
        return u'N';
    }
}

// A Modbus RTU request to address 1: function 3, from register 0, three registers, then the CRC.
// fromHex skips the blank, so the frame is 8 bytes. Its normal reply has 11: address, function,
// byte count, 6 bytes of data and 2 of CRC.
const QByteArray kFrame = QByteArray::fromHex("010300000003 05CB");

// The control under test on COM1 of a far end, with its events recorded.
struct Line : phcom::test::FarEnd {
    // Declared before the spy, whose initializer needs its address. As a member it is also
    // destroyed before the FarEnd base, so the control goes while the far end still exists.
    MSComm com;
    QSignalSpy events{&com, &MSComm::OnComm};
    QList<int> codes; // CommEvent() as seen by each handler call

    // The code is read inside the handler, so a test can compare the whole sequence of events and
    // not just the last. With the control as context object the connection ends with it.
    Line() {
        QObject::connect(&com, &MSComm::OnComm, &com, [this] { codes.append(com.CommEvent()); });
    }

    // Gives the far end its COM1 entry and selects it, but leaves the port closed, for tests that
    // must act between choosing the port and opening it.
    bool prepare() { return link(1) && com.setCommPort(1); }
    // The steps stop at the first failure, so the port is not opened with settings that were
    // refused.
    bool open(const QString& settings = QStringLiteral("9600,N,8,1")) {
        return prepare() && com.setSettings(settings) && com.setPortOpen(true);
    }
    // The control's own QSerialPort, found through the object tree. Tests use it for what the
    // control does not offer: the parity and data bits asked of the device, and the port's error
    // signal.
    QSerialPort* port() { return com.findChild<QSerialPort*>(); }

    // Waits until bytes sent by the far end lie in the driver's queue of the slave side.
    bool inDriver() {
        // Polling neither takes the bytes out of the queue nor turns the event loop, so the
        // control cannot read them meanwhile. The result is 1 when the slave side is ready and 0
        // after five seconds without data.
        pollfd p{pty().slave, POLLIN, 0};
        return ::poll(&p, 1, 5000) == 1;
    }
};

// Letters counting up from the first one and starting again after 26: three bytes are "abc", and
// byte 27 is 'a' again. Neighbours always differ, so a lost or swapped byte shows in a comparison.
QByteArray bytesOf(int n, char first = 'a') {
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char(first + i % 26));
    return b;
}

} // namespace

// Qt Test runs each private slot as a test, once for each row of the slot of the same name ending
// in _data where there is one. The tests build their own terminals and controls, so no state
// passes from one to the next.
class TstMSComm : public QObject {
    Q_OBJECT
  private slots:
    void receiveEventAtThreshold_data();
    void receiveEventAtThreshold();
    void nextReceiveEventAfterInputEmptiedBuffer();
    void noReceiveEventWithThresholdZero();
    void thresholdAtOrBelowBufferedRaisesFromLoop_data();
    void thresholdAtOrBelowBufferedRaisesFromLoop();
    void partialInputRaisesFromLoop();
    void pacedReplyRaisesOneEvent();
    void receiveBufferOverflows();
    void inBufferCountZeroDiscards_data();
    void inBufferCountZeroDiscards();
    void outputWritesBytesInOrderAtOnce();
    void settingsApplied_data();
    void settingsApplied();
    void badSettingsRejected_data();
    void badSettingsRejected();
    void refusedSettings_data();
    void refusedSettings();
    void openFails_data();
    void openFails();
    void openPortIsBusyForOthers();
    void commPortFixedWhileOpen();
    void sendEvent_data();
    void sendEvent();
    void flushWhileBytesArriveKeepsPortOpen();
    void hangUpClosesAndReportsOnce_data();
    void hangUpClosesAndReportsOnce();
};

void TstMSComm::receiveEventAtThreshold_data() {
    QTest::addColumn<int>("threshold");
    QTest::newRow("1") << 1;
    QTest::newRow("8") << 8;
    QTest::newRow("11 (three registers)") << 11;
}

// Sends all but one byte of the reply, checks that nothing is raised, then sends the last one.
// With a threshold of 1 the first part is empty and the single byte must raise the event.
void TstMSComm::receiveEventAtThreshold() {
    QFETCH(int, threshold);
    Line line;
    QVERIFY(line.open());
    QList<int> bufferedAtEvent;
    // Notes the fill of the buffer from inside the handler, which proves that the event comes with
    // the full threshold readable and not before.
    QObject::connect(&line.com, &MSComm::OnComm, &line.com,
                     [&] { bufferedAtEvent.append(line.com.InBufferCount()); });
    QVERIFY(line.com.setRThreshold(threshold));

    const QByteArray reply = bytesOf(threshold);
    line.send(reply.left(threshold - 1));
    QTRY_COMPARE(line.com.InBufferCount(), threshold - 1);
    // An event raised too early could still be queued; delivering the posted events first makes
    // the count of 0 meaningful.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(line.events.count(), 0);

    line.send(reply.right(1));
    QVERIFY(line.events.wait());
    QCOMPARE(line.codes, QList<int>{MSComm::comEvReceive});
    QCOMPARE(bufferedAtEvent, QList<int>{threshold});
    const QByteArray taken = line.com.Input();
    QCOMPARE(taken, reply);
    // The bytes taken hold no more memory than they need (a log keeps thousands of replies).
    QVERIFY2(taken.capacity() < 256, qPrintable(QString::number(taken.capacity())));
}

void TstMSComm::nextReceiveEventAfterInputEmptiedBuffer() {
    Line line;
    QVERIFY(line.open());
    QList<QByteArray> taken;
    // Takes the bytes from inside the handler, as a reply handler would, so the buffer is empty
    // again before the next bytes come.
    QObject::connect(&line.com, &MSComm::OnComm, &line.com, [&] {
        if (line.com.CommEvent() == MSComm::comEvReceive)
            taken.append(line.com.Input());
    });
    QVERIFY(line.com.setRThreshold(4));

    line.send("ABCD");
    QVERIFY(line.events.wait());
    QCOMPARE(taken, QList<QByteArray>{"ABCD"});
    QCOMPARE(line.com.InBufferCount(), 0);

    // The threshold applies to what is buffered now, not to all that ever came: 3 bytes stay below
    // 4 although 7 have arrived in total. The eighth byte makes it 4 again.
    line.send("EFG");
    QTRY_COMPARE(line.com.InBufferCount(), 3);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(line.events.count(), 1);

    line.send("H");
    QVERIFY(line.events.wait());
    QCOMPARE(taken, (QList<QByteArray>{"ABCD", "EFGH"}));
    QCOMPARE(line.codes, (QList<int>{MSComm::comEvReceive, MSComm::comEvReceive}));
}

// A threshold of 0 turns the receive event off but not the reception: the 16 bytes are still
// buffered and can be taken.
void TstMSComm::noReceiveEventWithThresholdZero() {
    Line line;
    QVERIFY(line.open());
    QVERIFY(line.com.setRThreshold(0));
    line.send(bytesOf(16));
    QTRY_COMPARE(line.com.InBufferCount(), 16);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(line.events.count(), 0);
    QCOMPARE(line.com.Input(), bytesOf(16));
}

void TstMSComm::thresholdAtOrBelowBufferedRaisesFromLoop_data() {
    QTest::addColumn<int>("threshold");
    QTest::newRow("at the buffered count") << 5;
    QTest::newRow("below it") << 2;
}

void TstMSComm::thresholdAtOrBelowBufferedRaisesFromLoop() {
    QFETCH(int, threshold);
    Line line;
    QVERIFY(line.open());
    // These bytes are in the buffer before a threshold is chosen, so no later arrival can trigger
    // the event; setting the threshold must do it.
    line.send(bytesOf(5));
    QTRY_COMPARE(line.com.InBufferCount(), 5);

    QVERIFY(line.com.setRThreshold(threshold));
    QCOMPARE(line.events.count(), 0); // never from inside the setter
    QVERIFY(line.events.wait());
    QCOMPARE(line.codes, QList<int>{MSComm::comEvReceive});
}

void TstMSComm::partialInputRaisesFromLoop() {
    // Taking part of the buffer leaves the threshold reached: the next event comes from the
    // loop, not from inside Input().
    Line line;
    QVERIFY(line.open());
    QVERIFY(line.com.setInputLen(2));
    QVERIFY(line.com.setRThreshold(2));
    line.send("abcdef");
    QVERIFY(line.events.wait());
    // The event may come when only some of the six bytes have been read. Waiting for all of them
    // makes the rest predictable: three takes of two bytes, "ab", "cd" and "ef".
    QTRY_COMPARE(line.com.InBufferCount(), 6);

    QCOMPARE(line.com.Input(), QByteArray("ab"));
    QCOMPARE(line.events.count(), 1);
    QVERIFY(line.events.wait());
    QCOMPARE(line.com.Input(), QByteArray("cd"));
    QVERIFY(line.events.wait());
    QCOMPARE(line.com.Input(), QByteArray("ef"));
    // The last take empties the buffer, so no fourth event may be waiting: six bytes at two a take
    // make three events.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(line.events.count(), 3);
}

void TstMSComm::pacedReplyRaisesOneEvent() {
    // The virtual sensor sends its reply at the pace of 9600 baud, a byte every 1.04 ms: the
    // control raises the event once, with all of it.
    phcom::test::PortsDir ports;
    phcom::sim::SensorOptions options;
    options.baud = 9600;
    options.turnaroundMs = 0;
    options.frozen = true;
    // The sensor is told to put its link where COM1 is looked up, which is how the control opened
    // below finds it. The options must be complete before the sensor is built from them.
    options.linkPath = ports.entry(1).toStdString();
    phcom::sim::VirtualSensor sensor(options);
    QVERIFY2(sensor.start(), sensor.lastError().c_str());
    MSComm com;
    QVERIFY(com.setCommPort(1) && com.setSettings(QStringLiteral("9600,N,8,1")) &&
            com.setPortOpen(true));
    QSignalSpy events(&com, &MSComm::OnComm);
    QVERIFY(com.setRThreshold(11));

    QVERIFY(com.Output(kFrame));
    QVERIFY(events.wait());
    QCOMPARE(com.CommEvent(), int(MSComm::comEvReceive));
    const QByteArray reply = com.Input();
    // Eleven bytes are the whole reply: the header 01 03 06, six bytes for three registers and the
    // CRC. The single event shows that the arrivals before the eleventh byte stayed silent.
    QCOMPARE(reply.size(), 11);
    QCOMPARE(reply.left(3), QByteArray::fromHex("010306"));
    QCOMPARE(events.count(), 1);
}

// A flood while nothing takes the bytes: the buffer keeps its size, the rest is lost, and the
// overflow is raised once until the buffer is emptied.
void TstMSComm::receiveBufferOverflows() {
    Line line;
    QVERIFY(line.open());
    // With receive events off, the overflow is the only code that can be expected in the list.
    QVERIFY(line.com.setRThreshold(0));
    const QByteArray flood = bytesOf(int(MSComm::kInBufferSize) * 2);
    // The flood is twice the buffer size, sent in pieces of 1024 bytes. The short wait after each
    // turns the event loop, so the control can empty the driver's queue before the next piece.
    for (int at = 0; at < flood.size(); at += 1024) {
        QVERIFY(line.send(flood.mid(at, 1024)));
        QTest::qWait(2);
    }
    QTRY_COMPARE(line.com.InBufferCount(), int(MSComm::kInBufferSize));
    QTRY_COMPARE(line.codes, QList<int>{MSComm::comEventRxOver});
    // The oldest bytes are kept and the later ones dropped, so the buffer holds the first half of
    // the flood unbroken.
    QCOMPARE(line.com.Input(), flood.left(MSComm::kInBufferSize));
    QVERIFY(line.send("more"));
    QTRY_COMPARE(line.com.InBufferCount(), 4);
    // The four new bytes fit into the emptied buffer, so the overflow is not raised a second time.
    QCOMPARE(line.codes.size(), 1);
}

void TstMSComm::inBufferCountZeroDiscards_data() {
    QTest::addColumn<int>("where");
    QTest::newRow("written before open") << 0;
    QTest::newRow("in the driver's queue") << 1;
    QTest::newRow("read into the port's buffer") << 2;
}

// Places old bytes in one of three spots, discards them, and checks that only new bytes come out.
// The spots differ in whether the port was open and whether the event loop turned after the bytes
// were sent.
void TstMSComm::inBufferCountZeroDiscards() {
    QFETCH(int, where);
    Line line;
    QVERIFY(line.prepare());
    if (where == 0) {
        line.send("STALE");
        QVERIFY(line.inDriver());
    }
    QVERIFY(line.com.setPortOpen(true));
    if (where == 1) {
        // Nothing turns the event loop between the sending and the discard, so the bytes are still
        // in the driver's queue and not in the control's buffer.
        line.send("STALE");
        QVERIFY(line.inDriver());
    } else if (where == 2) {
        line.send("STALE");
        // Waiting here turns the event loop, which moves the bytes from the driver into the
        // control's buffer.
        QTRY_COMPARE(line.com.InBufferCount(), 5);
    }

    QVERIFY(line.com.setInBufferCount(0));
    QCOMPARE(line.com.InBufferCount(), 0);
    // The threshold is the length of "FRESH". Had "STALE" survived, it would reach the threshold
    // first and Input() would return it.
    QVERIFY(line.com.setRThreshold(5));
    line.send("FRESH");
    QVERIFY(line.events.wait());
    QCOMPARE(line.com.Input(), QByteArray("FRESH"));
    QVERIFY(line.com.PortOpen());
}

void TstMSComm::outputWritesBytesInOrderAtOnce() {
    Line line;
    QVERIFY(line.open());
    // The far end reads without the event loop turning: the bytes must already be out.
    QVERIFY(line.com.Output(kFrame));
    QCOMPARE(line.receive(8), kFrame);
    const QByteArray next = QByteArray::fromHex("FA2500000000 0000");
    QVERIFY(line.com.Output(next));
    QCOMPARE(line.receive(8), next);

    QVERIFY(line.com.setPortOpen(false));
    // A closed port refuses output and says so in the return value.
    QVERIFY(!line.com.Output(kFrame));
}

void TstMSComm::settingsApplied_data() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("expected");
    // For these rows the text given is already in the stored form, so it also serves as the
    // expected value.
    for (const char* rate : {"4800", "9600", "14400", "19200"}) {
        const QString s = QStringLiteral("%1,N,8,1").arg(QLatin1String(rate));
        QTest::newRow(qPrintable(s)) << s << s;
    }
    QTest::newRow("2 stop bits") << "14400,N,8,2"
                                 << "14400,N,8,2";
    // Settings are stored in normal form: blanks removed and the parity in upper case.
    QTest::newRow("lower case and blanks") << " 4800, n ,8, 2"
                                           << "4800,N,8,2";
}

void TstMSComm::settingsApplied() {
    QFETCH(QString, settings);
    QFETCH(QString, expected);
    Line line;
    // Applied at open...
    QVERIFY(line.open(settings));
    QCOMPARE(line.com.Settings(), expected);
    QCOMPARE(lineSettings(line.pty().slave), expected);

    // ...at once while open...
    QVERIFY(line.com.setSettings(QStringLiteral("1200,N,8,1")));
    // 1200 is the rate of none of the rows, so both this change and the one back are visible on
    // the terminal.
    QCOMPARE(lineSettings(line.pty().slave), QStringLiteral("1200,N,8,1"));
    QVERIFY(line.com.setSettings(settings));
    QCOMPARE(lineSettings(line.pty().slave), expected);

    // ...and again at the next open (closing restores the terminal's own settings).
    QVERIFY(line.com.setPortOpen(false));
    QCOMPARE(lineSettings(line.pty().slave), QStringLiteral("38400,N,8,1"));
    QVERIFY(line.com.setPortOpen(true));
    QCOMPARE(lineSettings(line.pty().slave), expected);
}

void TstMSComm::badSettingsRejected_data() {
    QTest::addColumn<QString>("settings");
    QTest::newRow("empty") << "";
    QTest::newRow("rate only") << "9600";
    QTest::newRow("three fields") << "9600,N,8";
    QTest::newRow("five fields") << "9600,N,8,1,1";
    QTest::newRow("rate 0") << "0,N,8,1";
    QTest::newRow("negative rate") << "-9600,N,8,1";
    // These are two letters O in place of zeros: the whole field must be a number, and a leading
    // "96" is not enough.
    QTest::newRow("rate not a number") << "96OO,N,8,1";
    QTest::newRow("unknown parity") << "9600,X,8,1";
    QTest::newRow("parity word") << "9600,NO,8,1";
    QTest::newRow("9 data bits") << "9600,N,9,1";
    QTest::newRow("4 data bits") << "9600,N,4,1";
    QTest::newRow("3 stop bits") << "9600,N,8,3";
    QTest::newRow("stop bits empty") << "9600,N,8,";
}

void TstMSComm::badSettingsRejected() {
    QFETCH(QString, settings);
    Line line;
    QVERIFY(line.prepare());
    // A valid setting comes first, so that a rejected one can be seen to leave it as it was. The
    // check is made with the port closed and again with it open, where the terminal must be
    // unchanged too.
    QVERIFY(line.com.setSettings(QStringLiteral("19200,N,8,2")));
    QVERIFY(!line.com.setSettings(settings));
    QCOMPARE(line.com.Settings(), QStringLiteral("19200,N,8,2"));

    QVERIFY(line.com.setPortOpen(true));
    QVERIFY(!line.com.setSettings(settings));
    QCOMPARE(line.com.Settings(), QStringLiteral("19200,N,8,2"));
    QCOMPARE(lineSettings(line.pty().slave), QStringLiteral("19200,N,8,2"));
}

void TstMSComm::refusedSettings_data() {
    QTest::addColumn<QString>("settings");
    // What Settings() must return once the closed control has accepted the text; "9600,e,8,1" is
    // stored with a capital E.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QChar>("parity");
    QTest::addColumn<int>("dataBits");
    QTest::newRow("even") << "9600,e,8,1"
                          << "9600,E,8,1" << QChar(u'E') << 8;
    QTest::newRow("odd") << "9600,O,8,1"
                         << "9600,O,8,1" << QChar(u'O') << 8;
    QTest::newRow("mark") << "9600,M,8,1"
                          << "9600,M,8,1" << QChar(u'M') << 8;
    QTest::newRow("space") << "9600,S,8,1"
                           << "9600,S,8,1" << QChar(u'S') << 8;
    QTest::newRow("7 data bits") << "9600,N,7,1"
                                 << "9600,N,7,1" << QChar(u'N') << 7;
    QTest::newRow("5 data bits") << "9600,N,5,2"
                                 << "9600,N,5,2" << QChar(u'N') << 5;
#ifndef Q_OS_WIN
    // QSerialPort supports one and a half stop bits only on Windows, so the row that expects a
    // refusal is left out there.
    QTest::newRow("1.5 stop bits") << "9600,N,8,1.5"
                                   << "9600,N,8,1.5" << QChar(u'N') << 8;
#endif
}

void TstMSComm::refusedSettings() {
    // Well-formed settings that a pseudo-terminal cannot take (it keeps no parity and only
    // 8 data bits; termios has no 1.5 stop bits): accepted while closed, refused by the
    // device at open and while open.
    QFETCH(QString, settings);
    QFETCH(QString, stored);
    QFETCH(QChar, parity);
    QFETCH(int, dataBits);
    Line line;
    QVERIFY(line.open(QStringLiteral("19200,N,8,2")));
    // The refusal must leave both sides as they were: the control keeps its stored settings and
    // the line keeps running at 19200,N,8,2.
    QVERIFY(!line.com.setSettings(settings));
    QCOMPARE(line.com.Settings(), QStringLiteral("19200,N,8,2"));
    QCOMPARE(lineSettings(line.pty().slave), QStringLiteral("19200,N,8,2"));

    QVERIFY(line.com.setPortOpen(false));
    QVERIFY(line.com.setSettings(settings));
    QCOMPARE(line.com.Settings(), stored);
    QVERIFY(!line.com.setPortOpen(true));
    QVERIFY(!line.com.PortOpen());
    // The values are read from the QSerialPort because the terminal cannot show them: for
    // "9600,E,8,1" it would still report N and 8. The row with 1.5 stop bits is not checked here.
    if (!settings.endsWith(QLatin1String("1.5"))) {
        // What was asked of the device.
        QCOMPARE(parityLetter(line.port()->parity()), parity);
        QCOMPARE(int(line.port()->dataBits()), dataBits);
    }
}

namespace {
enum class Obstacle {
    NoEntry,
    DanglingLink,
    OtherControl,
    OtherQSerialPort,
    LockedByProgram,
    RefusedSettings
};
}
// Lets the enum travel through a test data column. The macro specializes a Qt template, so it must
// stand outside the namespace.
Q_DECLARE_METATYPE(Obstacle)

void TstMSComm::openFails_data() {
    QTest::addColumn<Obstacle>("obstacle");
    QTest::newRow("no COM entry") << Obstacle::NoEntry;
    QTest::newRow("link to a vanished device") << Obstacle::DanglingLink;
    QTest::newRow("held by another control through another link") << Obstacle::OtherControl;
    QTest::newRow("held by a QSerialPort on the device") << Obstacle::OtherQSerialPort;
    QTest::newRow("locked (flock) by another program") << Obstacle::LockedByProgram;
    QTest::newRow("settings the device refuses") << Obstacle::RefusedSettings;
}

void TstMSComm::openFails() {
    QFETCH(Obstacle, obstacle);
    Line line;
    QVERIFY(line.prepare());
    // The holders live outside the switch so that they keep the device occupied during the attempt
    // to open it. They are released further down.
    std::unique_ptr<MSComm> other;
    std::unique_ptr<QSerialPort> qport;
    int lockFd = -1;
    switch (obstacle) {
    case Obstacle::NoEntry:
        line.ports().unlink(1);
        break;
    case Obstacle::DanglingLink:
        line.ports().unlink(1);
        // The COM1 entry exists, but its target does not, unlike the case above where there is no
        // entry at all.
        QVERIFY(QFile::link(line.ports().path() + QStringLiteral("/gone"), line.ports().entry(1)));
        break;
    case Obstacle::OtherControl:
        // A second COM number for the same device: the port must count as busy because of the
        // device, whatever link it was opened through.
        QVERIFY(line.ports().link(2, line.device()));
        other = std::make_unique<MSComm>();
        QVERIFY(other->setCommPort(2));
        QVERIFY(other->setPortOpen(true));
        break;
    case Obstacle::OtherQSerialPort:
        qport = std::make_unique<QSerialPort>(line.device());
        QVERIFY(qport->open(QIODevice::ReadWrite));
        break;
    case Obstacle::LockedByProgram:
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
        // The lock is then asked for without waiting, so a conflict would show at once.
        lockFd = ::open(line.pty().slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(lockFd >= 0);
        QCOMPARE(::flock(lockFd, LOCK_EX | LOCK_NB), 0);
        break;
    case Obstacle::RefusedSettings:
        // The closed control accepts even parity; the pseudo-terminal refuses it only when the
        // port is opened.
        QVERIFY(line.com.setSettings(QStringLiteral("9600,E,8,1")));
        break;
    }
    // Taken after the obstacle is in place, since a holder that opens the device may itself change
    // the line settings.
    const QString before = lineSettings(line.pty().slave);

    QVERIFY(!line.com.setPortOpen(true));
    QVERIFY(!line.com.PortOpen());
    QCOMPARE(lineSettings(line.pty().slave), before); // the holder's line left alone

    // Without the obstacle the same port opens.
    other.reset();
    qport.reset();
    if (lockFd >= 0)
        ::close(lockFd);
    // Two of the cases removed or replaced the COM1 entry and one changed the settings, so both
    // are put right before the port is tried again.
    QVERIFY(line.ports().link(1, line.device()));
    QVERIFY(line.com.setSettings(QStringLiteral("9600,N,8,1")));
    QVERIFY(line.com.setPortOpen(true));
}

// While the control has the port open, three other users must fail: a second control, a plain
// QSerialPort and a program that asks for a flock. Closing the port must free it for the second
// control.
void TstMSComm::openPortIsBusyForOthers() {
    Line line;
    QVERIFY(line.open());

    MSComm second;
    QVERIFY(line.ports().link(2, line.device()));
    QVERIFY(second.setCommPort(2));
    QVERIFY(!second.setPortOpen(true));

    QSerialPort qport(line.device());
    QVERIFY(!qport.open(QIODevice::ReadWrite));

    const int fd = ::open(line.pty().slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    // A flock belongs to the open file, not to the process, so a second descriptor meets the
    // conflict even inside the same program.
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), -1);
    ::close(fd);

    QVERIFY(line.com.setPortOpen(false));
    QVERIFY(second.setPortOpen(true));
}

void TstMSComm::commPortFixedWhileOpen() {
    Line line;
    QVERIFY(line.open());
    // The control reports the device itself, with links resolved, so the expected path is made
    // canonical too.
    const QString device = QFileInfo(line.device()).canonicalFilePath();
    QCOMPARE(line.com.devicePath(), device);
    QVERIFY(!line.com.setCommPort(2));
    QCOMPARE(line.com.CommPort(), 1);
    QCOMPARE(line.com.devicePath(), device);

    QVERIFY(line.com.setPortOpen(false));
    // A number without an entry may be chosen; only opening fails. The entry made afterwards is
    // found without choosing the port again, so the path is looked up at each call.
    QVERIFY(line.com.setCommPort(2));
    QCOMPARE(line.com.CommPort(), 2);
    QCOMPARE(line.com.devicePath(), QString()); // no COM2 entry
    QVERIFY(!line.com.setPortOpen(true));
    QVERIFY(line.ports().link(2, line.device()));
    QCOMPARE(line.com.devicePath(), device);

    // Port numbers run from 1 to 255: both neighbours of the range are refused and the upper end
    // is accepted.
    QVERIFY(!line.com.setCommPort(0));
    QVERIFY(!line.com.setCommPort(256));
    QVERIFY(line.com.setCommPort(255));
    QCOMPARE(line.com.CommPort(), 255);
}

void TstMSComm::sendEvent_data() {
    QTest::addColumn<int>("threshold");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("0: none") << 0 << QList<int>{};
    QTest::newRow("1: when the bytes are out") << 1 << QList<int>{MSComm::comEvSend};
}

void TstMSComm::sendEvent() {
    QFETCH(int, threshold);
    QFETCH(QList<int>, expected);
    Line line;
    QVERIFY(line.open());
    QVERIFY(line.com.setSThreshold(threshold));
    QVERIFY(line.com.Output(kFrame));
    QCOMPARE(line.events.count(), 0);
    QCOMPARE(line.receive(kFrame.size()), kFrame); // out on the line
    // The bytes were read without the event loop turning, so the send event can only be waiting as
    // a posted one. Delivering it gives one comEvSend for threshold 1 and nothing for 0.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(line.codes, expected);
}

void TstMSComm::flushWhileBytesArriveKeepsPortOpen() {
    // The reply handler empties the buffer while the next bytes already wait in the driver:
    // the event loop has seen the line readable, the handler's flush empties it, and Qt's
    // read then finds nothing and reports a ReadError. The line is fine and must stay open.
    Line line;
    QVERIFY(line.open());
    QVERIFY(line.com.setRThreshold(1));
    QList<QByteArray> taken;
    // Takes the reply and then discards whatever else has come, down to the driver's queue. This
    // is the step that removes "B" before the port can read it.
    QObject::connect(&line.com, &MSComm::OnComm, &line.com, [&] {
        if (line.com.CommEvent() != MSComm::comEvReceive)
            return;
        taken.append(line.com.Input());
        line.com.setInBufferCount(0);
    });
    bool injected = false;
    QObject::connect(line.com.findChild<phcom::SerialTransport*>(), &phcom::Transport::received,
                     &line.com, [&] {
                         // Only the first arrival injects a byte. Sending "B" at every arrival
                         // would add bytes after "C" as well and make the outcome depend on
                         // timing.
                         if (!std::exchange(injected, true)) {
                             line.send("B");
                             // Holds everything up until "B" lies in the driver, so that the flush
                             // meets it there.
                             line.inDriver();
                         }
                     });

    line.send("A");
    QVERIFY(line.events.wait());
    QCOMPARE(taken, QList<QByteArray>{"A"});

    line.send("C");
    QVERIFY(line.events.wait());
    // "A" and "C" give the only two events. "B" was discarded, and the read that found nothing
    // raised no event for a lost line.
    QCOMPARE(line.codes, (QList<int>{MSComm::comEvReceive, MSComm::comEvReceive}));
    QCOMPARE(taken.last(), QByteArray("C"));
    QVERIFY(line.com.PortOpen());
}

void TstMSComm::hangUpClosesAndReportsOnce_data() {
    QTest::addColumn<bool>("outputAfterHangUp");
    QTest::addColumn<bool>("midReply");
    QTest::newRow("idle line") << false << false;
    QTest::newRow("output before the loop turns") << true << false;
    // The control waits for the rest of a reply without listening byte by byte.
    QTest::newRow("while a reply comes in") << false << true;
}

void TstMSComm::hangUpClosesAndReportsOnce() {
    QFETCH(bool, outputAfterHangUp);
    QFETCH(bool, midReply);
    Line line;
    QVERIFY(line.open(QStringLiteral("1200,N,8,1")));
    // With a threshold of 11 a single byte leaves the reply unfinished; with 1 the control has
    // nothing outstanding when the line goes.
    QVERIFY(line.com.setRThreshold(midReply ? 11 : 1));
    QSignalSpy errors(line.port(), &QSerialPort::errorOccurred);
    if (midReply) {
        // The hang-up must come after the control has seen the first byte, so the test waits for
        // its arrival signal and not just for the sending.
        QSignalSpy arrivals(&line.com, &MSComm::bytesArrived);
        line.send("A");
        QVERIFY(arrivals.wait());
    }

    line.hangUp();
    if (outputAfterHangUp) {
        // The failed write finds the loss at once: Output() returns false and the port is already
        // closed, while the event is left to the loop.
        QVERIFY(!line.com.Output(kFrame));
        QVERIFY(!line.com.PortOpen());
        QCOMPARE(line.events.count(), 0); // not from inside Output()
    }
    QVERIFY(line.events.wait());
    // A line that went away is reported as comEvCD, and PortOpen() tells it apart from a mere
    // change of the carrier.
    QCOMPARE(line.codes, QList<int>{MSComm::comEvCD});
    QVERIFY(!line.com.PortOpen());

    // Quiet afterwards: no further event and no error signalled by the port.
    const auto errorsSoFar = errors.count();
    // This wait is meant to run out: a true result would mean a second event within 200 ms.
    QVERIFY(!line.events.wait(200));
    QCOMPARE(errors.count(), errorsSoFar);
    QCOMPARE(line.events.count(), 1);

    // The next request finds the port closed; the vanished device does not open.
    QVERIFY(!line.com.Output(kFrame));
    QVERIFY(!line.com.setPortOpen(true));
}

// Provides a main with a QCoreApplication, which the waits and posted events need, and without a
// GUI, so no display is required.
QTEST_GUILESS_MAIN(TstMSComm)
#include "tst_mscomm.moc"
