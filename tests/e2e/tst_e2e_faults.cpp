// A sensor that misbehaves once: what the window counts and shows for each kind of bad reply,
// and that the next request works again. A line that hangs up during cyclic reading, and
// polling that resumes once the operator chooses the port again.

#include "tests/e2e/e2ebench.h"

#include <QTimer>

using namespace phcom;
using namespace phcom::e2e;

Q_DECLARE_METATYPE(phcom::sim::Fault)

namespace {

const Bytes kRead3 = frameOf(QStringLiteral("01 03 00 00 00 03"));

using Registers = std::array<int, 3>;
constexpr Registers kBefore{686, 508, 13324};
constexpr Registers kFaulty{412, 675, 17695};
constexpr Registers kAfter{1013, 289, 7575};

QString hundredths(int v) {
    return QStringLiteral("%1.%2").arg(v / 100).arg(v % 100, 2, 10, QLatin1Char('0'));
}

// The four boxes of the measurement panel; box 3 is below the visible area.
QStringList boxes(const Bench& b) {
    return {b.text(ctl::txtValue(0)), b.text(ctl::txtValue(1)), b.text(ctl::txtValue(2)),
            b.text(ctl::txtValue(3))};
}

// The boxes after a read of registers 0..2 that held `r`; box 3 keeps its text.
QStringList shown(const Registers& r, const QString& box3 = QStringLiteral("0")) {
    return {hundredths(r[0]), QString::number(r[1]), QString::number(r[2]), box3};
}

bool pin(sim::VirtualSensor& s, const Registers& r) {
    return s.setRegister(0, std::uint16_t(r[0])) && s.setRegister(1, std::uint16_t(r[1])) &&
           s.setRegister(2, std::uint16_t(r[2]));
}

} // namespace

class tst_e2e_faults : public QObject {
    Q_OBJECT

  private slots:
    void faultyReply_data();
    void faultyReply();
    void hangUpWhilePolling();
};

void tst_e2e_faults::faultyReply_data() {
    QTest::addColumn<sim::Fault>("fault");
    // Communication events the faulty reply raises: 1 when it reaches the 11 bytes the read
    // waits for, 0 when it stays shorter.
    QTest::addColumn<int>("events");
    // What the boxes show afterwards: "reply" the registers of the reply, "old" what they
    // held before.
    QTest::addColumn<QString>("boxes");

    QTest::newRow("bad-crc") << sim::Fault::BadCrc << 1 << "reply";
    QTest::newRow("wrong-address") << sim::Fault::WrongAddress << 1 << "reply";
    // Five bytes never reach the threshold; the exception is taken (and counted) at once.
    QTest::newRow("exception") << sim::Fault::Exception << 1 << "old";
    QTest::newRow("truncated") << sim::Fault::Truncated << 0 << "old";
    QTest::newRow("no-reply") << sim::Fault::NoReply << 0 << "old";
    // 14 bytes; the leftover after the event is too short for another one.
    QTest::newRow("extra-bytes") << sim::Fault::ExtraBytes << 1 << "reply";
    // Three bytes of noise before the reply: the boxes show the reply the judgement found
    // behind them (marked stale).
    QTest::newRow("noise") << sim::Fault::Noise << 1 << "reply";
    // The event waits for the second half.
    QTest::newRow("split") << sim::Fault::SplitReply << 1 << "reply";
}

void tst_e2e_faults::faultyReply() {
    QFETCH(sim::Fault, fault);
    QFETCH(int, events);
    QFETCH(QString, boxes);

    Bench b;
    QVERIFY2(b.start(), b.sensor->lastError().c_str());
    QSignalSpy onComm(&b.comm(), &MSComm::OnComm);

    // A good read first.
    QVERIFY(pin(*b.sensor, kBefore));
    QVERIFY(b.click(ctl::comDoOnce));
    QVERIFY(b.sensor->waitForRequests(1, kSensorWait));
    QTRY_COMPARE(onComm.count(), 1);
    // Painted once the reply is judged, after the silence that ends it.
    QTRY_COMPARE(::boxes(b), shown(kBefore));

    // The faulty one.
    QVERIFY(pin(*b.sensor, kFaulty));
    b.sensor->injectOnce(fault);
    QVERIFY(b.click(ctl::comDoOnce));
    QCOMPARE(b.text(ctl::txtCommand), echoOf(kRead3));
    QCOMPARE(b.text(ctl::txtState), QString());
    QVERIFY(b.sensor->waitForRequests(2, kSensorWait));
    const sim::Exchange bad = b.lastExchange();
    QCOMPARE(hexOf(bad.request), hexOf(kRead3));
    QCOMPARE(bad.fault, fault);

    // The exception is taken without a receive event of the serial control.
    const int raised = fault == sim::Fault::Exception ? events - 1 : events;
    if (fault == sim::Fault::Exception) {
        QTRY_COMPARE(b.state().RecCount, 1 + events);
        QCOMPARE(b.text(ctl::txtState), dumpOf(bad.reply));
        QCOMPARE(b.comm().InBufferCount(), 0);
        QCOMPARE(b.window->lamp(), Lamp::Red);
        QVERIFY(b.text(ctl::lblStatus).startsWith(QStringLiteral("设备返回异常 04")));
    } else if (events > 0) {
        QTRY_COMPARE(onComm.count(), 1 + events);
        // The handler took what was there when the 11th byte had come: the reply's first
        // 11 bytes or more of them, as they were sent.
        const QString dump = b.text(ctl::txtState);
        const std::size_t taken = std::size_t(dump.size() / 3);
        QVERIFY2(taken >= 11 && taken <= bad.reply.size(), qPrintable(dump));
        QCOMPARE(dump, dumpOf(prefix(bad.reply, taken)));
        // Shown and decoded as ever; the lamp says whether it is the reply asked for (a reply
        // split by a pause is, once whole).
        QTRY_COMPARE(b.window->lamp(), fault == sim::Fault::SplitReply ? Lamp::Green : Lamp::Red);
    } else {
        // Shorter than the threshold: the bytes wait in the buffer, nothing is raised; the
        // lamp stays yellow until the reply's timeout, then turns red.
        QTRY_COMPARE(b.comm().InBufferCount(), int(bad.reply.size()));
        QCOMPARE(b.text(ctl::txtState), QString());
        QTRY_COMPARE(b.window->lamp(), Lamp::Red);
    }
    Bench::settle();
    QCOMPARE(onComm.count(), 1 + raised);
    QCOMPARE(b.state().RecCount, 1 + events);
    QCOMPARE(b.text(ctl::lblErrCounter), QString::number(1 + events));
    QCOMPARE(::boxes(b), boxes == "reply" ? shown(kFaulty) : shown(kBefore));
    const QString box3 = ::boxes(b).at(3);

    // The next read finds the line clean: what was left of the faulty reply is discarded.
    QVERIFY(pin(*b.sensor, kAfter));
    QVERIFY(b.click(ctl::comDoOnce));
    QVERIFY(b.sensor->waitForRequests(3, kSensorWait));
    const sim::Exchange next = b.lastExchange();
    QCOMPARE(hexOf(next.request), hexOf(kRead3));
    QCOMPARE(next.fault, sim::Fault::None);
    QCOMPARE(next.disposition, sim::Disposition::Answered);
    QTRY_COMPARE(onComm.count(), 2 + raised);
    QCOMPARE(b.text(ctl::txtState), dumpOf(next.reply));
    QTRY_COMPARE(b.window->lamp(), Lamp::Green);
    QCOMPARE(::boxes(b), shown(kAfter, box3));
    QCOMPARE(b.state().RecCount, 2 + events);
    QCOMPARE(b.text(ctl::lblErrCounter), QString::number(2 + events));
    QVERIFY(b.state().CommOK);
    QVERIFY(b.comm().PortOpen());
    QCOMPARE(b.messageTexts(), QStringList());
    QCOMPARE(b.sensor->counters().fault(fault), std::uint64_t(1));
}

void tst_e2e_faults::hangUpWhilePolling() {
    Bench b;
    QVERIFY2(b.start(), b.sensor->lastError().c_str());
    QVERIFY(pin(*b.sensor, kBefore));

    // The communication events, and the lamp and reply dump right after each was handled.
    QList<int> kinds;
    Lamp lampAfterClosing = Lamp::Green;
    QString dumpAfterClosing = QStringLiteral("?");
    connect(&b.comm(), &MSComm::OnComm, this, [&] {
        kinds << b.comm().CommEvent();
        if (kinds.last() != MSComm::comEvReceive) {
            lampAfterClosing = b.window->lamp();
            dumpAfterClosing = b.text(ctl::txtState);
        }
    });
    auto polls = [&] { return b.text(ctl::lblCounter).toInt(); };

    QVERIFY(b.type(ctl::txtTimerSet, "100"));
    QVERIFY(b.click(ctl::cmdOneM));
    QTRY_VERIFY(b.handled() >= 2);

    // The line goes away at the next poll.
    b.sensor->injectOnce(sim::Fault::HangUp);
    QTRY_COMPARE(b.sensor->counters().fault(sim::Fault::HangUp), std::uint64_t(1));
    QVERIFY(!b.sensor->lineUp());
    QCOMPARE(hexOf(b.lastExchange().request), hexOf(kRead3));
    QVERIFY(b.lastExchange().reply.empty());

    // The port closes and that is counted once; the poll after it reports the closed port,
    // turns the lamp red and clears the link flag. Polling is then held, the timer runs on.
    QTRY_COMPARE(b.messageTexts(), QStringList{msg::portClosed()});
    QCOMPARE(b.messages.first().title, msg::appTitle());
    QVERIFY(!b.comm().PortOpen());
    QVERIFY(!b.state().CommOK);
    QCOMPARE(b.window->lamp(), Lamp::Red);
    QCOMPARE(kinds.count(int(MSComm::comEvReceive)), kinds.size() - 1);
    QVERIFY(kinds.last() != MSComm::comEvReceive);
    // That event left the dump the poll had left (empty); the lamp turned red with the link.
    QCOMPARE(lampAfterClosing, Lamp::Red);
    QCOMPARE(dumpAfterClosing, QString());
    QCOMPARE(b.text(ctl::txtState), QString());
    QCOMPARE(b.text(ctl::txtCommand), echoOf(kRead3));
    const std::uint64_t sent = b.handled();      // every poll sent, the one that hung up included
    QCOMPARE(b.state().RecCount, 1 + int(sent)); // sent - 1 replies and the closing
    QCOMPARE(polls(), 1 + int(sent) + 1);        // and the poll that found the port closed
    QCOMPARE(b.text(ctl::lblErrCounter), QString::number(b.state().RecCount));

    QTimer& timer = b.window->logic().polling().Timer2();
    QVERIFY(timer.isActive());
    QSignalSpy ticks(&timer, &QTimer::timeout);
    QVERIFY(ticks.wait(2000));
    QVERIFY(ticks.wait(2000));
    QCOMPARE(polls(), 1 + int(sent) + 1);
    QCOMPARE(b.handled(), sent);
    QCOMPARE(b.messages.size(), 1);

    // The sensor comes back on a new pseudo-terminal, COM4 now stands for it; the operator
    // chooses COM4 again and polling resumes by itself.
    const std::string secondLine = b.sensor->reconnect();
    QVERIFY(!secondLine.empty());
    QCOMPARE(QFile::symLinkTarget(b.ports.entry(Bench::kPort)), QString::fromStdString(secondLine));
    QCOMPARE(b.sensor->lineGeneration(), 2);
    QVERIFY(pin(*b.sensor, kAfter));
    QVERIFY(b.choosePort(Bench::kPort));
    QVERIFY(b.comm().PortOpen());
    QCOMPARE(b.comm().devicePath(), QString::fromStdString(secondLine));
    QVERIFY(b.state().CommOK);
    QTRY_VERIFY(b.handled() >= sent + 3);
    QVERIFY(b.click(ctl::cmdStopOnce));
    QVERIFY(!timer.isActive());

    // Every poll on the new line is answered: the events stay one behind the polls, for the
    // poll that found the port closed.
    QTRY_COMPARE(b.state().RecCount, polls() - 1);
    QTRY_COMPARE(b.handled(), std::uint64_t(polls() - 2));
    QCOMPARE(b.text(ctl::lblErrCounter), QString::number(polls() - 1));
    QCOMPARE(kinds.size() - kinds.count(int(MSComm::comEvReceive)), 1);
    const sim::Exchange last = b.lastExchange();
    QCOMPARE(hexOf(last.request), hexOf(kRead3));
    QCOMPARE(last.disposition, sim::Disposition::Answered);
    QCOMPARE(b.text(ctl::txtState), dumpOf(last.reply));
    QCOMPARE(boxes(b), shown(kAfter));
    QTRY_COMPARE(b.window->lamp(), Lamp::Green);
    QCOMPARE(b.messages.size(), 1);
}

QTEST_MAIN(tst_e2e_faults)
#include "tst_e2e_faults.moc"
