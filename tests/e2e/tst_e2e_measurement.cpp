// The operator's day with the window against the virtual sensor on a pseudo-terminal: start-up
// from comm.set, single reads, cyclic reading and its counters, stopping.

#include "tests/e2e/e2ebench.h"

#include <QTimer>

using namespace phcom;
using namespace phcom::e2e;

namespace {

const QString kRead3 = QStringLiteral("01 03 00 00 00 03");

// The three boxes of the measurement panel as the registers 0..2 show in them.
QStringList boxesFor(const std::array<std::uint16_t, sim::kRegisterCount>& r) {
    auto hundredths = [](int v) {
        return QStringLiteral("%1.%2").arg(v / 100).arg(v % 100, 2, 10, QLatin1Char('0'));
    };
    return {hundredths(r[0]), QString::number(r[1]), QString::number(r[2])};
}

QStringList boxes(const Bench& b) {
    return {b.text(ctl::txtValue(0)), b.text(ctl::txtValue(1)), b.text(ctl::txtValue(2))};
}

} // namespace

class tst_e2e_measurement : public QObject {
    Q_OBJECT

  private slots:
    void startUpAndSingleRead();
    void cyclicReading();
};

void tst_e2e_measurement::startUpAndSingleRead() {
    Bench b;
    QVERIFY2(b.start(), b.sensor->lastError().c_str());

    // Start-up took COM4 at 19200 baud from comm.set and opened it; the lamp stays red.
    QCOMPARE(b.find<QComboBox>(ctl::Combo1)->currentText(), QStringLiteral("COM4"));
    QCOMPARE(b.find<QComboBox>(ctl::Combo1)->currentIndex(), 3);
    QCOMPARE(b.find<QComboBox>(ctl::Combo2)->currentText(), QStringLiteral("19200"));
    QCOMPARE(b.find<QComboBox>(ctl::Combo2)->currentIndex(), 3);
    QVERIFY(b.comm().PortOpen());
    QCOMPARE(b.comm().devicePath(), QString::fromStdString(b.sensor->devicePath()));
    QCOMPARE(b.comm().Settings(), QStringLiteral("19200,N,8,1"));
    QVERIFY(b.state().CommOK);
    QCOMPARE(b.state().CommNum, qint16(4));
    QCOMPARE(b.state().CommRate, qint16(19200));
    QCOMPARE(b.window->lamp(), Lamp::Red);
    QCOMPARE(b.text(ctl::txtStationID), QStringLiteral("1"));
    QCOMPARE(b.messageTexts(), QStringList());

    // A single read with the default fields: pH 7 of the frozen model.
    QSignalSpy events(&b.comm(), &MSComm::OnComm);
    QVERIFY(b.click(ctl::comDoOnce));
    QCOMPARE(b.window->lamp(), Lamp::Yellow);
    QCOMPARE(b.text(ctl::txtCommand), QStringLiteral("01 03 00 00 00 03 05 CB "));
    QCOMPARE(b.state().CmdKind, qint16(1));
    QCOMPARE(b.comm().RThreshold(), 11);
    QVERIFY(b.sensor->waitForRequests(1, kSensorWait));
    sim::Exchange ex = b.lastExchange();
    QCOMPARE(hexOf(ex.request), QStringLiteral("01 03 00 00 00 03 05 CB"));
    QCOMPARE(ex.disposition, sim::Disposition::Answered);
    QCOMPARE(hexOf(ex.reply), hexOf(frameOf("01 03 06 02 BC 01 F4 33 33")));
    QTRY_COMPARE(events.count(), 1);
    QCOMPARE(b.text(ctl::txtState), dumpOf(ex.reply));
    // The boxes and the lamp once the reply is judged, after the silence that ends it.
    QTRY_COMPARE(b.window->lamp(), Lamp::Green);
    QCOMPARE(boxes(b), (QStringList{"7.00", "500", "13107"}));
    QCOMPARE(b.text(ctl::txtValue(3)), QStringLiteral("0")); // three registers: box 3 untouched
    QCOMPARE(b.state().RecCount, 1);
    QCOMPARE(b.text(ctl::lblErrCounter), QStringLiteral("1"));

    // The solution changes: the next read shows what the sensor's registers now hold.
    b.sensor->setSolutionPh(4.25);
    const auto regs = b.sensor->registers();
    QCOMPARE(regs[0], std::uint16_t(425));
    QVERIFY(b.click(ctl::comDoOnce));
    QCOMPARE(b.window->lamp(), Lamp::Yellow);
    QCOMPARE(b.text(ctl::txtState), QString()); // the previous dump is wiped at once
    QVERIFY(b.sensor->waitForRequests(2, kSensorWait));
    QCOMPARE(hexOf(b.lastExchange().request), QStringLiteral("01 03 00 00 00 03 05 CB"));
    QTRY_COMPARE(events.count(), 2);
    QCOMPARE(b.text(ctl::txtState), dumpOf(b.lastExchange().reply));
    QCOMPARE(b.text(ctl::lblErrCounter), QStringLiteral("2"));
    QTRY_COMPARE(b.window->lamp(), Lamp::Green);
    QCOMPARE(boxes(b), boxesFor(regs));
    QCOMPARE(b.messageTexts(), QStringList());
}

void tst_e2e_measurement::cyclicReading() {
    Bench b;
    QVERIFY2(b.start(), b.sensor->lastError().c_str());
    QVERIFY(b.sensor->setRegister(0, 686));
    QVERIFY(b.sensor->setRegister(1, 508));
    QVERIFY(b.sensor->setRegister(2, 13324));

    QVERIFY(b.type(ctl::txtTimerSet, "100"));
    QVERIFY(b.click(ctl::cmdOneM));
    QCOMPARE(b.text(ctl::lblCounter), QStringLiteral("1"));
    QCOMPARE(b.text(ctl::lblErrCounter), QStringLiteral("1"));
    QCOMPARE(b.state().RecCount, 1);
    QTimer& timer = b.window->logic().polling().Timer2();
    QVERIFY(timer.isActive());
    QCOMPARE(timer.interval(), 100);

    // Five polls answered, then stop and let the last reply come in.
    constexpr std::uint64_t kPolls = 5;
    QTRY_VERIFY_WITH_TIMEOUT(b.handled() >= kPolls, 10000);
    QVERIFY(b.click(ctl::cmdStopOnce));
    QVERIFY(!timer.isActive());
    const int polls = b.text(ctl::lblCounter).toInt() - 1;
    QVERIFY2(polls >= int(kPolls), qPrintable(b.text(ctl::lblCounter)));
    QTRY_COMPARE(b.text(ctl::lblErrCounter), b.text(ctl::lblCounter));
    QCOMPARE(b.state().RecCount, polls + 1);
    QTRY_COMPARE(b.handled(), std::uint64_t(polls));

    // Every poll was the measurement read, and every one was answered.
    const Bytes request = frameOf(kRead3);
    for (const sim::Exchange& ex : b.sensor->log()) {
        QCOMPARE(hexOf(ex.request), hexOf(request));
        QCOMPARE(ex.disposition, sim::Disposition::Answered);
    }
    QCOMPARE(b.text(ctl::txtCommand), echoOf(request));
    QCOMPARE(b.text(ctl::txtState), dumpOf(b.lastExchange().reply));
    QTRY_COMPARE(b.window->lamp(), Lamp::Green);
    QTRY_COMPARE(boxes(b), (QStringList{"6.86", "508", "13324"}));
    QVERIFY(b.state().CommOK);
    QCOMPARE(b.messageTexts(), QStringList());
    // Stopping leaves the counters as they were.
    QCOMPARE(b.text(ctl::lblCounter), QString::number(polls + 1));
}

QTEST_MAIN(tst_e2e_measurement)
#include "tst_e2e_measurement.moc"
