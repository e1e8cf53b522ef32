/*
 * Drives ElectrodeCheck, the step-by-step measurement of buffers, through scripted events and
 * looks at where it ends up. Every event carries its own time in seconds, so the tests need no
 * clock and run at once. A script is built by joining pieces from readings() and one(), and play()
 * turns it into calls on the check. A check that starts goes to Prompt, enter() moves it to
 * Measuring, and a settled or accepted voltage moves it back to Prompt for the next buffer or to
 * Done after the last. Cancelling ends it as Abandoned, and outcome() gives the figures of what
 * was taken.
 */
#include "commissioning/electrodecheck.h"

#include <QTest>

#include <cmath>
#include <vector>

using namespace phcom::commissioning;

namespace {

// One thing that happens to a check, at time t (seconds).
struct Event {
    // Only Read uses mv. Cancel has a time like the rest, but play() does not pass it on, because
    // cancel() takes none.
    enum Kind { Enter, Read, Tick, Down, Up, Accept, Cancel } kind;
    double t = 0;
    double mv = 0;
};
using Script = std::vector<Event>;

// Readings once a second from `from` to `to` inclusive, starting at `mv` and moving by
// `perSecond`.
Script readings(double from, double to, double mv, double perSecond = 0) {
    Script s;
    // Both ends are sent, so 0 to 7 is eight readings that span 7 s, and 0 to 8 is the shortest
    // steady series that spans the required 8 s.
    for (double t = from; t <= to; t += 1)
        s.push_back({Event::Read, t, mv + perSecond * (t - from)});
    return s;
}

// Appends without sorting: events are played in the order the pieces are joined, so the pieces
// must be written in order of time.
Script operator+(Script a, const Script& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Script one(Event::Kind kind, double t) {
    return {{kind, t, 0}};
}

// The voltage a sound electrode gives in a buffer (Nernst slope at 25 °C, 500 mV bias).
double nernstMv(double ph) {
    // Gives 500 mV at pH 7 and more in acid buffers. The bias has to equal zeroMv in twoBuffers(),
    // or the check would see it as an electrode offset.
    return 500 + kNernstSlopeAt25C * (7 - ph);
}

// Sets only what the tests depend on. The temperature and the settling rule keep their defaults.
CheckSettings twoBuffers() {
    CheckSettings s;
    s.buffers = {4.01, 9.18};
    s.zeroMv = 500;
    return s;
}

// Ignores what the calls return, so a script may contain events that the check turns down, such as
// an accept with nothing read.
void play(ElectrodeCheck& check, const Script& script) {
    for (const Event& e : script) {
        switch (e.kind) {
        case Event::Enter:
            check.enter(e.t);
            break;
        case Event::Read:
            check.reading(e.t, e.mv);
            break;
        case Event::Tick:
            check.tick(e.t);
            break;
        case Event::Down:
            check.linkDown(e.t);
            break;
        case Event::Up:
            check.linkUp(e.t);
            break;
        case Event::Accept:
            check.accept(e.t);
            break;
        case Event::Cancel:
            check.cancel();
            break;
        }
    }
}

} // namespace

// Needed for the types used as column values below, including the vectors and optionals, which are
// separate types to QVariant.
Q_DECLARE_METATYPE(Script)
Q_DECLARE_METATYPE(CheckPhase)
Q_DECLARE_METATYPE(std::vector<BufferReading>)
Q_DECLARE_METATYPE(std::optional<CheckEnd>)
Q_DECLARE_METATYPE(std::vector<double>)

class TestElectrodeCheck : public QObject {
    Q_OBJECT

  private slots:
    void steps_data();
    void steps();
    void startRefusals_data();
    void startRefusals();
    void statusWhileMeasuring_data();
    void statusWhileMeasuring();
    void wholeCheckGivesItsFigures();
};

// Each row: events from the start of a two-buffer check (4.01, 9.18; the default settling rule,
// under which a steady voltage read once a second is taken once its readings span 8 s) ->
// where the check stands, what it has taken, how it ended, when the link went down.
void TestElectrodeCheck::steps_data() {
    QTest::addColumn<Script>("script");
    QTest::addColumn<CheckPhase>("phase");
    QTest::addColumn<std::vector<BufferReading>>("taken");
    QTest::addColumn<std::optional<CheckEnd>>("end");
    QTest::addColumn<std::vector<double>>("losses");

    const double acid = nernstMv(4.01);
    const double alkaline = nernstMv(9.18);
    using Taken = std::vector<BufferReading>;
    const std::optional<CheckEnd> none;

    QTest::newRow("prompt: nothing read before the electrode is in")
        << readings(0, 60, acid) << CheckPhase::Prompt << Taken{} << none << std::vector<double>{};
    // The buffer is taken at 8 s. The readings from 9 to 40 s then arrive in Prompt and are
    // ignored, so the second buffer is not filled with the voltage of the first.
    QTest::newRow("settled: the buffer is taken, the next one asked for")
        << one(Event::Enter, 0) + readings(0, 40, acid) << CheckPhase::Prompt
        << Taken{{{4.01, acid}, false}} << none << std::vector<double>{};
    QTest::newRow("steady, but not yet long enough to show it")
        << one(Event::Enter, 0) + readings(0, 7, acid) << CheckPhase::Measuring << Taken{} << none
        << std::vector<double>{};
    // The tick moves the time on to 40 s, but the readings still span only 7 s, and elapsed time
    // alone must not complete the buffer.
    QTest::newRow("readings stop: nothing taken on what they said before")
        << one(Event::Enter, 0) + readings(0, 7, acid) + one(Event::Tick, 40)
        << CheckPhase::Measuring << Taken{} << none << std::vector<double>{};
    // 0.1 mV per second is 6 mV per minute, well over the limit of 0.5, so no length of time makes
    // it settle.
    QTest::newRow("a drifting voltage is never taken")
        << one(Event::Enter, 0) + readings(0, 120, acid, 0.1) << CheckPhase::Measuring << Taken{}
        << none << std::vector<double>{};
    // The six readings run from acid to acid + 5, and the value taken is their middle, acid + 2.5,
    // not the last one. The flag records that the voltage had not settled.
    QTest::newRow("accepted early: the latest readings, marked as such")
        << one(Event::Enter, 0) + readings(0, 5, acid, 1) + one(Event::Accept, 5)
        << CheckPhase::Prompt << Taken{{{4.01, acid + 2.5}, true}} << none << std::vector<double>{};
    // An accept without readings changes nothing, and the check keeps measuring.
    QTest::newRow("nothing to accept before a voltage is read")
        << one(Event::Enter, 0) + one(Event::Accept, 3) << CheckPhase::Measuring << Taken{} << none
        << std::vector<double>{};
    // Settling starts afresh for the second buffer: its readings count from 50 s, and the 8 s are
    // not carried over from the first.
    QTest::newRow("both buffers: done")
        << one(Event::Enter, 0) + readings(0, 40, acid) + one(Event::Enter, 50) +
               readings(50, 90, alkaline)
        << CheckPhase::Done << Taken{{{4.01, acid}, false}, {{9.18, alkaline}, false}} << none
        << std::vector<double>{};
    // The link goes down after 6 s of steady readings: the readings before the loss do not
    // count, and after it comes back at 10 s the voltage needs 8 s of readings again (taken at
    // 18 s, not at 12 s).
    QTest::newRow("link lost: nothing taken before it has settled anew")
        << one(Event::Enter, 0) + readings(0, 6, acid) + one(Event::Down, 6) + one(Event::Up, 10) +
               readings(10, 17, acid)
        << CheckPhase::Measuring << Taken{} << none << std::vector<double>{6};
    // One reading more than the row above: 10 to 18 s spans the full 8 s, so the buffer is taken.
    QTest::newRow("link lost, then settled again")
        << one(Event::Enter, 0) + readings(0, 6, acid) + one(Event::Down, 6) + one(Event::Up, 10) +
               readings(10, 18, acid)
        << CheckPhase::Prompt << Taken{{{4.01, acid}, false}} << none << std::vector<double>{6};
    // The link never comes back, so 58 s of steady readings neither settle the buffer nor give the
    // accept anything to take.
    QTest::newRow("readings while the link is down do not count, nor can they be accepted")
        << one(Event::Enter, 0) + one(Event::Down, 1) + readings(2, 60, acid) +
               one(Event::Accept, 60)
        << CheckPhase::Measuring << Taken{} << none << std::vector<double>{1};
    // The operator's cancel ends the check, but with the link down the reason recorded is the
    // link. The buffer already taken is kept.
    QTest::newRow("stopped while the link is down: ended by the link, nothing claimed")
        << one(Event::Enter, 0) + readings(0, 40, acid) + one(Event::Enter, 50) +
               one(Event::Down, 55) + one(Event::Cancel, 80)
        << CheckPhase::Abandoned << Taken{{{4.01, acid}, false}}
        << std::optional<CheckEnd>(CheckEnd::LinkLost) << std::vector<double>{55};
    QTest::newRow("stopped by the operator")
        << one(Event::Enter, 0) + readings(0, 5, acid) + one(Event::Cancel, 5)
        << CheckPhase::Abandoned << Taken{} << std::optional<CheckEnd>(CheckEnd::Cancelled)
        << std::vector<double>{};
    // The check was done at 58 s, so the loss at 95 s is not added to its list.
    QTest::newRow("a loss while no check runs is not the check's")
        << one(Event::Enter, 0) + readings(0, 40, acid) + one(Event::Enter, 50) +
               readings(50, 90, alkaline) + one(Event::Down, 95)
        << CheckPhase::Done << Taken{{{4.01, acid}, false}, {{9.18, alkaline}, false}} << none
        << std::vector<double>{};
}

void TestElectrodeCheck::steps() {
    QFETCH(Script, script);
    ElectrodeCheck check;
    // start() returns the refusal if there is one, so an empty result means that the check has
    // started.
    QVERIFY(!check.start(twoBuffers()));
    QCOMPARE(check.phase(), CheckPhase::Prompt);
    play(check, script);
    QTEST(check.phase(), "phase");
    QFETCH(std::vector<BufferReading>, taken);
    // The sizes are compared first because the loop indexes both lists, and a failed QCOMPARE
    // leaves the test before that.
    QCOMPARE(check.taken().size(), taken.size());
    for (size_t i = 0; i < taken.size(); ++i) {
        QCOMPARE(check.taken()[i].point.ph, taken[i].point.ph);
        // The voltage taken is computed from several readings, so it may differ from the expected
        // one by rounding.
        QVERIFY(std::abs(check.taken()[i].point.mv - taken[i].point.mv) < 1e-9);
        QCOMPARE(check.taken()[i].acceptedEarly, taken[i].acceptedEarly);
    }
    QTEST(check.end(), "end");
    QTEST(check.linkLosses(), "losses");
}

void TestElectrodeCheck::startRefusals_data() {
    QTest::addColumn<std::vector<double>>("buffers");
    QTest::addColumn<double>("temperature");
    QTest::addColumn<std::optional<Refusal>>("refusal");

    QTest::newRow("one buffer") << std::vector<double>{7.0} << 25.0
                                << std::optional<Refusal>(Refusal::TooFewBuffers);
    QTest::newRow("the same buffer twice")
        << std::vector<double>{7.0, 7.0} << 25.0 << std::optional<Refusal>(Refusal::SamePh);
    QTest::newRow("too close") << std::vector<double>{6.86, 7.0} << 25.0
                               << std::optional<Refusal>(Refusal::BuffersTooClose);
    QTest::newRow("too hot") << std::vector<double>{4.01, 9.18} << 120.0
                             << std::optional<Refusal>(Refusal::TemperatureOutOfRange);
    // The only row that is accepted. It takes the other branch of the test, where the running
    // check is replaced.
    QTest::newRow("three usual buffers")
        << std::vector<double>{4.01, 6.86, 9.18} << 25.0 << std::optional<Refusal>();
}

// A refused start leaves the check as it was, a check under way included.
void TestElectrodeCheck::startRefusals() {
    QFETCH(std::vector<double>, buffers);
    QFETCH(double, temperature);
    QFETCH(std::optional<Refusal>, refusal);

    ElectrodeCheck check;
    QVERIFY(!check.start(twoBuffers()));
    check.enter(0);
    // Brings the check into Measuring with a reading in hand, so that there is something a wrongly
    // handled start could destroy.
    check.reading(0, 600);
    CheckSettings s = twoBuffers();
    s.buffers = buffers;
    s.temperatureC = temperature;
    QCOMPARE(check.start(s), refusal);
    if (refusal) {
        // Phase and buffers must still be those of the first start, which means the new settings
        // are examined before any of them are stored.
        QCOMPARE(check.phase(), CheckPhase::Measuring);
        QCOMPARE(check.settings().buffers, twoBuffers().buffers);
    } else {
        // An accepted start drops the measurement under way and begins again at the first of the
        // new buffers.
        QCOMPARE(check.phase(), CheckPhase::Prompt);
        QCOMPARE(check.current(), 0);
        QCOMPARE(check.settings().buffers, buffers);
    }
}

Q_DECLARE_METATYPE(Waiting)

// What the operator is shown while the electrode sits in a buffer.
void TestElectrodeCheck::statusWhileMeasuring_data() {
    QTest::addColumn<Script>("script");
    QTest::addColumn<double>("at");
    QTest::addColumn<Waiting>("waiting");
    QTest::addColumn<double>("gathered");
    QTest::addColumn<double>("drift");
    QTest::addColumn<bool>("canAccept");
    QTest::addColumn<bool>("advise");

    QTest::newRow("just in") << one(Event::Enter, 0) << 0.0 << Waiting::Reading << 0.0 << 0.0
                             << false << false;
    // Accepting is possible as soon as there are readings, well before the 8 s are complete.
    QTest::newRow("gathering 5 of 8 s") << one(Event::Enter, 0) + readings(0, 5, 600) << 5.0
                                        << Waiting::Gathering << 5.0 << 0.0 << true << false;
    // 0.5 mV per second is 30 mV per minute. The gathered time stops at 8 s although the readings
    // cover 30, since no more than that is required.
    QTest::newRow("drifting 30 mV/min") << one(Event::Enter, 0) + readings(0, 30, 600, 0.5) << 30.0
                                        << Waiting::Drifting << 8.0 << 30.0 << true << false;
    // -0.05 mV per second is -3 mV per minute: the drift keeps its sign, and its size is what is
    // over the limit. At 60 s the advice is on, while in the row above it is still off at 30 s.
    QTest::newRow("a minute without settling: advice")
        << one(Event::Enter, 0) + readings(0, 60, 600, -0.05) << 60.0 << Waiting::Drifting << 8.0
        << -3.0 << true << true;
    // The five seconds gathered before the loss are gone, and with them the drift and the
    // possibility to accept.
    QTest::newRow("link down") << one(Event::Enter, 0) + readings(0, 5, 600) + one(Event::Down, 6)
                               << 20.0 << Waiting::LinkDown << 0.0 << 0.0 << false << false;
    // The time runs from the first reading at 21 s, not from the link's return at 20 s, so 5 s are
    // gathered at 26 s and not 6.
    QTest::newRow("link back: gathering from its first reading")
        << one(Event::Enter, 0) + readings(0, 5, 600) + one(Event::Down, 6) + one(Event::Up, 20) +
               readings(21, 26, 600)
        << 26.0 << Waiting::Gathering << 5.0 << 0.0 << true << false;
}

void TestElectrodeCheck::statusWhileMeasuring() {
    QFETCH(Script, script);
    QFETCH(double, at);
    QFETCH(double, drift);
    ElectrodeCheck check;
    QVERIFY(!check.start(twoBuffers()));
    play(check, script);
    // The time is passed in separately from the script, so a row can ask for the status later than
    // its last event.
    const MeasureStatus s = check.status(at);
    QTEST(s.waiting, "waiting");
    QTEST(s.gatheredSeconds, "gathered");
    QVERIFY2(std::abs(s.slopePerMinute - drift) < 1e-6,
             qPrintable(QString::number(s.slopePerMinute)));
    QTEST(s.canAccept, "canAccept");
    QTEST(s.advise, "advise");
    // The default settling rule is reported with every status, the link being down included, so
    // these two need no columns.
    QCOMPARE(s.minSeconds, 8.0);
    QCOMPARE(s.limitPerMinute, 0.5);
}

// Three buffers read in turn: the figures are those of the readings less the mV zero, and the
// same as the record's.
void TestElectrodeCheck::wholeCheckGivesItsFigures() {
    CheckSettings s = twoBuffers();
    s.buffers = {4.01, 6.86, 9.18};
    s.temperatureC = 25;
    ElectrodeCheck check;
    QVERIFY(!check.start(s));
    // Before anything is taken, the outcome is an ordinary refusal, so a caller can ask for it at
    // any point.
    QVERIFY(check.outcome().refusal == Refusal::TooFewBuffers);
    double t = 0;
    for (const double ph : s.buffers) {
        QCOMPARE(check.currentPh(), ph);
        QVERIFY(check.enter(t));
        // A slightly weak electrode: 95 % of the ideal slope, 5 mV off at pH 7.
        play(check, readings(t, t + 40, 505 + 0.95 * kNernstSlopeAt25C * (7 - ph)));
        // Leaves 20 s between the last reading in one buffer and the entry into the next, which
        // keeps the times rising.
        t += 60;
    }
    QCOMPARE(check.phase(), CheckPhase::Done);
    // With all buffers taken there is none left to enter, and the call reports this by returning
    // false.
    QVERIFY(!check.enter(t));
    const ElectrodeOutcome o = check.outcome();
    QVERIFY(o.result);
    QVERIFY(std::abs(o.result->slopePercent - 95) < 1e-6);
    // 505 mV at pH 7 less the zero of 500 leaves 5 mV. Without that subtraction the offset would
    // be 505 mV and the verdict could not be good.
    QVERIFY(std::abs(o.result->offsetMv - 5) < 1e-6);
    QCOMPARE(o.result->verdict, Verdict::Good);
    // Recomputes the outcome from the stored readings with the same temperature, default
    // thresholds and zero, and compares it as a whole, so the two ways to the figures can't drift
    // apart.
    QCOMPARE(o, checkReadings(check.taken(), 25, {}, 500));
}

// All times come from the scripts, so there are no timers and no application object is needed.
QTEST_APPLESS_MAIN(TestElectrodeCheck)
#include "tst_electrodecheck.moc"
