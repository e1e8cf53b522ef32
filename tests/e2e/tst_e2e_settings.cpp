// Setting the sensor up from the window: calibration parameters written and read back, the
// address read, and the address changed and used by the next read; the line rate saved in
// comm.set, the finder's among them.

#include "client/finder.h"
#include "tests/e2e/e2ebench.h"
#include "transport/commset.h"
#include "ui/finderdialog.h"

using namespace phcom;
using namespace phcom::e2e;

namespace {

// The frozen model at pH 7 with the default calibration.
const QStringList kPh7{"7.00", "500", "13107"};

QStringList boxes(const Bench& b) {
    return {b.text(ctl::txtValue(0)), b.text(ctl::txtValue(1)), b.text(ctl::txtValue(2))};
}

} // namespace

class tst_e2e_settings : public QObject {
    Q_OBJECT

  private slots:
    void calibrationRoundTrip_data();
    void calibrationRoundTrip();
    void addressRead();
    void addressChange();
    void savedRate_data();
    void savedRate();
    void finderRateOpensAgain();
};

void tst_e2e_settings::calibrationRoundTrip_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("write"); // frame bytes 0..5 of the write
    QTest::addColumn<int>("stored");    // the sensor's register afterwards
    QTest::addColumn<QString>("readBack");

    QTest::newRow("row 0 coefficient") << 0 << "1.2345"
                                       << "01 06 0A 04 30 39" << 12345 << "1.2345";
    // A negative offset goes as its two's complement and reads back unsigned.
    QTest::newRow("row 1 negative offset") << 1 << "-1"
                                           << "01 06 0A 05 FF FF" << 65535 << "65535";
    // Row 2 is hidden in the window; shown, it works like row 0 on its own register.
    QTest::newRow("row 2 hidden coefficient") << 2 << "0.2"
                                              << "01 06 0A 06 07 D0" << 2000 << "0.2000";
}

void tst_e2e_settings::calibrationRoundTrip() {
    QFETCH(int, row);
    QFETCH(QString, entry);
    QFETCH(QString, write);
    QFETCH(int, stored);
    QFETCH(QString, readBack);

    Bench b;
    QVERIFY2(b.start(), b.sensor->lastError().c_str());
    const QString box = ctl::txtsetValue(row);
    const QString setButton = ctl::cmdSet(row);
    const QString readButton = ctl::cmdREAD(row);
    if (row == 2) {
        for (const QString& name : {box, setButton, readButton})
            b.find<QWidget>(name)->show();
    }
    const int reg = 4 + row;
    QVERIFY(b.sensor->reg(reg) != stored);
    // A value outside the range printed beside the box (the negative offset) goes out once
    // the operator confirms it.
    b.window->setMessageSink(
        [&b](const QString& text, const QString& title, MsgIcon icon) {
            if (icon != MsgIcon::Question)
                b.messages << Message{text, title, icon};
        },
        [](const QString&) { return true; });
    QSignalSpy onComm(&b.comm(), &MSComm::OnComm);

    // Write: the frame goes out at once with the yellow lamp; the echo is only shown.
    QVERIFY(b.type(box, entry));
    QVERIFY(b.click(setButton));
    const Bytes writeFrame = frameOf(write);
    QCOMPARE(b.text(ctl::txtCommand), echoOf(writeFrame));
    QCOMPARE(b.window->lamp(), Lamp::Yellow); // waiting for the reply
    QCOMPARE(b.state().CmdKind, qint16(3));
    QVERIFY(b.sensor->waitForRequests(1, kSensorWait));
    const sim::Exchange written = b.lastExchange();
    QCOMPARE(hexOf(written.request), hexOf(writeFrame));
    QCOMPARE(written.disposition, sim::Disposition::Answered);
    QCOMPARE(hexOf(written.reply), hexOf(writeFrame));
    QCOMPARE(int(b.sensor->reg(reg)), stored);
    QTRY_COMPARE(onComm.count(), 1);
    // The event comes at the sixth byte of the eight-byte echo.
    const QString dump = b.text(ctl::txtState);
    QVERIFY2(dump.size() >= 6 * 3 && dump.size() <= 8 * 3, qPrintable(dump));
    QCOMPARE(dump, dumpOf(prefix(written.reply, std::size_t(dump.size() / 3))));
    QCOMPARE(b.text(box), entry);
    QTRY_COMPARE(b.window->lamp(), Lamp::Green); // the reply judged valid

    // Read back into a box cleared by hand.
    QVERIFY(b.type(box, "0"));
    QVERIFY(b.click(readButton));
    const Bytes readFrame =
        frameOf(QStringLiteral("01 03 00 %1 00 01").arg(reg, 2, 10, QChar('0')));
    QCOMPARE(b.text(ctl::txtCommand), echoOf(readFrame));
    QCOMPARE(b.window->lamp(), Lamp::Yellow);
    QCOMPARE(b.state().ParamIndex, qint16(row));
    QVERIFY(b.sensor->waitForRequests(2, kSensorWait));
    const sim::Exchange read = b.lastExchange();
    QCOMPARE(hexOf(read.request), hexOf(readFrame));
    QCOMPARE(read.reply.size(), std::size_t(7));
    QCOMPARE(int(read.reply[3] * 256 + read.reply[4]), stored);
    QTRY_COMPARE(b.text(box), readBack);
    QCOMPARE(b.text(ctl::txtState), dumpOf(read.reply));
    QTRY_COMPARE(b.window->lamp(), Lamp::Green); // the reply judged valid
    QCOMPARE(onComm.count(), 2);
    QCOMPARE(b.text(ctl::lblErrCounter), QStringLiteral("2"));
    QCOMPARE(b.messageTexts(), QStringList());
}

void tst_e2e_settings::addressRead() {
    Bench b;
    QVERIFY2(b.start(), b.sensor->lastError().c_str());
    QVERIFY(b.sensor->setAddress(12));
    QSignalSpy onComm(&b.comm(), &MSComm::OnComm);

    // The fixed request to 0xFA, whatever the Modbus boxes hold; the reply names address 12.
    QVERIFY(b.click(ctl::cmdReadAdd));
    QCOMPARE(b.text(ctl::txtCommand), QStringLiteral("FA 25 02 00 00 01 99 FE "));
    QCOMPARE(b.window->lamp(), Lamp::Yellow); // waiting for the reply
    QCOMPARE(b.state().CmdKind, qint16(5));
    QVERIFY(b.sensor->waitForRequests(1, kSensorWait));
    const sim::Exchange ex = b.lastExchange();
    QCOMPARE(hexOf(ex.request), QStringLiteral("FA 25 02 00 00 01 99 FE"));
    QCOMPARE(hexOf(ex.reply), hexOf(frameOf("0C 25 01 0C")));
    QTRY_COMPARE(b.text(ctl::txtStationID), QStringLiteral("12"));
    QCOMPARE(b.text(ctl::txtSetID(0)), QStringLiteral("12"));
    QCOMPARE(b.text(ctl::txtState), dumpOf(ex.reply));
    QCOMPARE(onComm.count(), 1);

    // The next read goes to 12 and is answered.
    QVERIFY(b.click(ctl::comDoOnce));
    QVERIFY(b.sensor->waitForRequests(2, kSensorWait));
    const sim::Exchange read = b.lastExchange();
    QCOMPARE(hexOf(read.request), hexOf(frameOf("0C 03 00 00 00 03")));
    QCOMPARE(read.disposition, sim::Disposition::Answered);
    QTRY_COMPARE(boxes(b), kPh7);
    QCOMPARE(b.text(ctl::txtState), dumpOf(read.reply));
    QTRY_COMPARE(b.window->lamp(), Lamp::Green); // the reply judged valid
    QCOMPARE(b.messageTexts(), QStringList());
}

void tst_e2e_settings::addressChange() {
    Bench b;
    QVERIFY2(b.start(), b.sensor->lastError().c_str());
    QSignalSpy onComm(&b.comm(), &MSComm::OnComm);

    QVERIFY(b.type(ctl::txtSetID(0), "1"));
    QVERIFY(b.type(ctl::txtSetID(1), "7"));
    QVERIFY(b.click(ctl::cmdChangeID));
    const Bytes change = frameOf(QStringLiteral("01 06 0B 00 00 07"));
    QCOMPARE(b.text(ctl::txtCommand), echoOf(change));
    QCOMPARE(b.window->lamp(), Lamp::Yellow); // waiting for the reply
    QCOMPARE(b.state().CmdKind, qint16(5));
    QVERIFY(b.sensor->waitForRequests(1, kSensorWait));
    const sim::Exchange ex = b.lastExchange();
    QCOMPARE(hexOf(ex.request), hexOf(change));
    QCOMPARE(hexOf(ex.reply), hexOf(frameOf("07 06 01 07")));
    QCOMPARE(b.sensor->address(), 7);
    QTRY_COMPARE(b.text(ctl::txtStationID), QStringLiteral("7"));
    QCOMPARE(b.text(ctl::txtSetID(0)), QStringLiteral("7"));
    QCOMPARE(b.text(ctl::txtState), dumpOf(ex.reply));
    QCOMPARE(onComm.count(), 1);

    // A single read now reaches the sensor at 7.
    QVERIFY(b.click(ctl::comDoOnce));
    QCOMPARE(b.text(ctl::txtCommand), echoOf(frameOf("07 03 00 00 00 03")));
    QVERIFY(b.sensor->waitForRequests(2, kSensorWait));
    const sim::Exchange read = b.lastExchange();
    QCOMPARE(hexOf(read.request), hexOf(frameOf("07 03 00 00 00 03")));
    QCOMPARE(read.disposition, sim::Disposition::Answered);
    QCOMPARE(hexOf(prefix(read.reply, 3)), QStringLiteral("07 03 06"));
    QTRY_COMPARE(boxes(b), kPh7);
    QCOMPARE(b.text(ctl::txtState), dumpOf(read.reply));
    QCOMPARE(b.text(ctl::txtStationID), QStringLiteral("7"));
    QCOMPARE(onComm.count(), 2);
    QTRY_COMPARE(b.window->lamp(), Lamp::Green); // the reply judged valid
    QCOMPARE(b.messageTexts(), QStringList());
}

// A saved rate that serial lines use opens the port at it, also one the rate list does not
// hold (the list then keeps its text with nothing chosen, and a save without a choice stores
// 4800, the list's first); a rate no line uses is a damaged file.
void tst_e2e_settings::savedRate_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("rate");  // the port's; 0: not opened, the file is damaged
    QTest::addColumn<int>("item");  // the rate list's choice, -1 none
    QTest::addColumn<int>("saved"); // the rate a save without a choice stores
    QTest::newRow("2400, not in the list") << QByteArray("4,2400\r\n") << 2400 << -1 << 4800;
    QTest::newRow("1200, not in the list") << QByteArray("4,1200\r\n") << 1200 << -1 << 4800;
    QTest::newRow("14400, in the list") << QByteArray("4,14400\r\n") << 14400 << 2 << 14400;
    // Damaged: the window opens at 9600, which the list shows, with no port.
    QTest::newRow("1, no line's rate") << QByteArray("4,1\r\n") << 0 << 1 << 0;
}

void tst_e2e_settings::savedRate() {
    QFETCH(QByteArray, file);
    QFETCH(int, rate);
    QFETCH(int, item);
    QFETCH(int, saved);
    sim::SensorOptions options = sensorOptions();
    options.baud = rate > 0 ? rate : 9600;
    Bench b(options, file);
    QVERIFY2(b.start(), b.sensor->lastError().c_str());
    auto* rates = b.find<QComboBox>(ctl::Combo2);
    QCOMPARE(rates->currentIndex(), item);
    if (rate == 0) {
        QCOMPARE(b.messages.size(), 1);
        QVERIFY2(b.messages[0].text.contains(QStringLiteral("已损坏")) &&
                     b.messages[0].text.contains(QStringLiteral("波特率 1 ")),
                 qPrintable(b.messages[0].text));
        QVERIFY(!b.comm().PortOpen());
        return;
    }
    QCOMPARE(b.messageTexts(), QStringList());
    QVERIFY(b.comm().PortOpen());
    QCOMPARE(b.comm().Settings(), QStringLiteral("%1,N,8,1").arg(rate));
    if (item < 0)
        QCOMPARE(rates->currentText(), QStringLiteral("19200")); // the list's initial text
    QVERIFY(b.click(ctl::comDoOnce));
    QTRY_COMPARE(boxes(b), kPh7);

    QVERIFY(b.click(ctl::cmdCom));
    const CommSet::Contents after = CommSet::read(CommSet::readPath());
    QCOMPARE(after.status, CommSet::Status::Ok);
    QCOMPARE(int(after.port), Bench::kPort);
    QCOMPARE(int(after.rate), saved);
}

// The finder finds a sensor at 2400 (with all rates), applies the rate and saves it, as the
// guide does: the next start opens the port at 2400 again.
void tst_e2e_settings::finderRateOpensAgain() {
    sim::SensorOptions options = sensorOptions();
    options.baud = 2400;
    Bench b(options);
    QVERIFY2(b.start(), b.sensor->lastError().c_str());
    client::Finder finder(&b.comm().link());
    QSignalSpy finished(&finder, &client::Finder::finished);
    client::Finder::Options o = FinderDialog::searchOptions(*b.window, true, false);
    o.rates = {2400}; // a pseudo-terminal carries any rate: the one the sensor is set to
    o.sweep = false;
    QVERIFY2(finder.start(o), qPrintable(finder.errorString()));
    QVERIFY(finished.wait(10000));
    QCOMPARE(finder.results().size(), 1);
    QCOMPARE(finder.results().first().rate, 2400);
    FinderDialog::applyToWindow(*b.window, finder.results().first());
    QString error;
    QVERIFY2(b.window->logic().ports().saveSettings(&error), qPrintable(error));
    QCOMPARE(int(CommSet::read(CommSet::readPath()).rate), 2400);

    b.window.reset();
    b.window = std::make_unique<frmMain>();
    b.window->setMessageSink([&b](const QString& text, const QString& title, MsgIcon icon) {
        b.messages << Message{text, title, icon};
    });
    b.window->load();
    QCOMPARE(b.messageTexts(), QStringList());
    QVERIFY(b.comm().PortOpen());
    QCOMPARE(b.comm().Settings(), QStringLiteral("2400,N,8,1"));
    b.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(b.window.get()));
    QVERIFY(b.click(ctl::comDoOnce));
    QTRY_COMPARE(boxes(b), kPh7);
}

QTEST_MAIN(tst_e2e_settings)
#include "tst_e2e_settings.moc"
