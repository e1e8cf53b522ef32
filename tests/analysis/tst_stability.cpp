/*
 * Checks how a series of timed readings is judged settled, drifting or too sparse, and the count,
 * slope and spread reported with that verdict. Table rows build synthetic series from small
 * functions of time, and each row goes once through assessStability with either the pH or the mV
 * limits. A separate test feeds one long series point by point into a StabilityTracker and demands
 * the verdict and count that a fresh assessment of everything added so far gives.
 */
#include "analysis/stability.h"

#include <QTest>
#include <cmath>
#include <functional>
#include <limits>

using namespace phcom::analysis;

using Series = QList<Sample>;
// Qt Test passes table cells as QVariant, so a type used with addColumn and QFETCH must be known
// to the meta-type system.
Q_DECLARE_METATYPE(Series)
Q_DECLARE_METATYPE(Verdict)

namespace {

// NaN is unequal even to itself, so cells holding this are recognised with std::isnan, not with
// ==.
constexpr double kAny = std::numeric_limits<double>::quiet_NaN();

// A point every `step` seconds from `from` to `to`, value f(t).
Series sampled(double from, double to, double step, const std::function<double(double)>& f) {
    Series out;
    // Each time is computed from i, so rounding errors do not add up, and the 1e-9 keeps a last
    // point that rounding puts just past `to`.
    for (int i = 0; from + i * step <= to + 1e-9; ++i)
        out.append({from + i * step, f(from + i * step)});
    return out;
}

// The series with the points strictly between `from` and `to` left out (polling paused).
Series without(Series s, double from, double to) {
    // `s` is a copy, so the caller's series stays whole. Both bounds survive: without(minute, 40,
    // 45) drops 41 to 44 and leaves a gap of 5 s.
    s.removeIf([&](const Sample& p) { return p.t > from && p.t < to; });
    return s;
}

// -1, 0 or +1, scattered over time but fixed for a given t, hitting each value every few
// seconds.
double jitter(double t) {
    // Times in the same tenth of a second share a value. The product below wraps modulo 2^32,
    // which is well defined for unsigned numbers.
    const auto k = std::uint32_t(std::lround(t * 10.0));
    return double((k * 2654435761u >> 13) % 3) - 1.0;
}

double flat(double) {
    return 7.00;
}
double step(double t) {
    return t < 60.0 ? 7.00 : 7.50;
}
std::function<double(double)> ramp(double perMinute) {
    return [=](double t) { return 7.00 + perMinute * t / 60.0; };
}

} // namespace

class TestStability : public QObject {
    Q_OBJECT
  private slots:
    void verdict_data();
    void verdict();
    void trackerKeepsOnlyWhatTheWindowNeeds();
};

void TestStability::verdict_data() {
    QTest::addColumn<Series>("series");
    QTest::addColumn<double>("end"); // NaN: the window ends at the last point
    QTest::addColumn<bool>("mV");
    QTest::addColumn<Verdict>("expected");
    // Points inside the window, both ends included: one a second from 30 to 60 s makes 31.
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("slope"); // per minute; NaN: not checked
    QTest::addColumn<double>("spread");

    const Series minute = sampled(0, 60, 1, flat);
    const auto settled = Verdict::Settled;
    const auto drifting = Verdict::Drifting;
    const auto unknown = Verdict::NotEnoughData;

    QTest::newRow("steady") << minute << kAny << false << settled << 31 << 0.0 << 0.0;
    QTest::newRow("slow ramp within the slope limit")
        << sampled(0, 60, 1, ramp(0.01)) << kAny << false << settled << 31 << 0.01 << 0.005;
    // 0.03 a minute over half a minute spreads 0.015, less than the 0.02 accepted below, so the
    // slope alone must decide.
    QTest::newRow("ramp over the slope limit, spread within")
        << sampled(0, 60, 1, ramp(0.03)) << kAny << false << drifting << 31 << 0.03 << 0.015;
    QTest::newRow("falling fast") << sampled(0, 60, 1, ramp(-0.1)) << kAny << false << drifting
                                  << 31 << -0.1 << 0.05;
    QTest::newRow("noisy but flat, one step")
        << sampled(0, 60, 1, [](double t) { return 7.00 + 0.01 * std::abs(jitter(t)); }) << kAny
        << false << settled << 31 << kAny << 0.01;
    QTest::newRow("noisy but flat, flicker over exactly the spread limit")
        << sampled(0, 60, 1, [](double t) { return 7.00 + 0.01 * jitter(t); }) << kAny << false
        << settled << 31 << kAny << 0.02;
    // As floats, 7.01 and 6.99 lie about 0.02000046 apart, so rounding alone must not turn the
    // verdict. The spread is left unchecked because it misses 0.02 by more than the 1e-9 allowed.
    QTest::newRow("same flicker stored as float")
        << sampled(0, 60, 1, [](double t) { return double(float(7.00 + 0.01 * jitter(t))); })
        << kAny << false << settled << 31 << kAny << kAny;
    QTest::newRow("noise beyond the spread limit")
        << sampled(0, 60, 1, [](double t) { return 7.00 + 0.02 * jitter(t); }) << kAny << false
        << drifting << 31 << kAny << 0.04;

    const Series stepped = sampled(0, 120, 1, step);
    QTest::newRow("step: settled before it")
        << stepped << 59.0 << false << settled << 31 << 0.0 << 0.0;
    QTest::newRow("step: drifting across it")
        << stepped << 70.0 << false << drifting << 31 << kAny << 0.5;
    // The window from 59 to 89 s still holds one reading of 7.00, the one at 59. Ending at 90 it
    // starts at 60, where the step is already over.
    QTest::newRow("step: drifting until the window has passed it")
        << stepped << 89.0 << false << drifting << 31 << kAny << 0.5;
    QTest::newRow("step: settled again once past it")
        << stepped << 90.0 << false << settled << 31 << 0.0 << 0.0;

    QTest::newRow("polling every 5 s")
        << sampled(0, 60, 5, flat) << kAny << false << settled << 7 << 0.0 << 0.0;
    QTest::newRow("a late reply, 5 s gap")
        << without(minute, 40, 45) << kAny << false << settled << 27 << 0.0 << 0.0;
    QTest::newRow("paused 7 s inside the window")
        << without(minute, 40, 47) << kAny << false << unknown << 25 << 0.0 << 0.0;
    QTest::newRow("paused 11 s inside the window")
        << without(minute, 40, 51) << kAny << false << unknown << 21 << 0.0 << 0.0;
    // The window runs from 40 to 70 s but the points end at 60: silence before its end counts
    // against the verdict just as a gap between points does.
    QTest::newRow("polling stopped 10 s ago")
        << minute << 70.0 << false << unknown << 21 << 0.0 << 0.0;
    QTest::newRow("polling stopped 5 s ago")
        << minute << 65.0 << false << settled << 26 << 0.0 << 0.0;
    // There is no gap here, yet the points cover too little of the window. Count, slope and spread
    // are still reported and checked.
    QTest::newRow("just started, 10 s of a 30 s window")
        << sampled(0, 10, 1, flat) << kAny << false << unknown << 11 << 0.0 << 0.0;
    QTest::newRow("two points") << sampled(29, 30, 1, flat) << kAny << false << unknown << 2 << 0.0
                                << 0.0;
    QTest::newRow("empty") << Series() << kAny << false << unknown << 0 << 0.0 << 0.0;

    const auto mvNoise = [](double t) { return 120.0 + 0.4 * jitter(t); };
    QTest::newRow("mV noise within the mV limits")
        << sampled(0, 60, 1, mvNoise) << kAny << true << settled << 31 << kAny << 0.8;
    QTest::newRow("same mV noise against the pH limits")
        << sampled(0, 60, 1, mvNoise) << kAny << false << drifting << 31 << kAny << 0.8;
    QTest::newRow("mV ramp 0.4 mV/min")
        << sampled(0, 60, 1, [](double t) { return 120.0 + 0.4 * t / 60.0; }) << kAny << true
        << settled << 31 << 0.4 << 0.2;
    // The spread of 0.5 is below the 0.8 accepted for the noise above, so only the slope can make
    // this drift.
    QTest::newRow("mV ramp 1 mV/min")
        << sampled(0, 60, 1, [](double t) { return 120.0 + t / 60.0; }) << kAny << true << drifting
        << 31 << 1.0 << 0.5;
}

void TestStability::verdict() {
    QFETCH(Series, series);
    QFETCH(double, end);
    QFETCH(bool, mV);
    QFETCH(Verdict, expected);
    QFETCH(int, count);
    QFETCH(double, slope);
    QFETCH(double, spread);

    const StabilityParams& params = mV ? kMvStability : kPhStability;
    // The span only borrows the points, so `series` must outlive it.
    const std::span<const Sample> points(series.constData(), std::size_t(series.size()));
    const Stability r =
        std::isnan(end) ? assessStability(points, params) : assessStability(points, end, params);

    QCOMPARE(r.verdict, expected);
    QCOMPARE(r.count, std::size_t(count));
    // An absolute tolerance, since QCOMPARE's relative one for doubles does not work around an
    // expected 0.
    if (!std::isnan(slope))
        QVERIFY2(std::abs(r.slopePerMinute - slope) < 1e-9,
                 qPrintable(QString::number(r.slopePerMinute)));
    if (!std::isnan(spread))
        QVERIFY2(std::abs(r.spread - spread) < 1e-9, qPrintable(QString::number(r.spread)));
}

// The tracker forgets the points before its window: its verdicts are those of the whole
// series, through settling, a step, a pause longer than the window allows and drift.
void TestStability::trackerKeepsOnlyWhatTheWindowNeeds() {
    using namespace phcom::analysis;
    StabilityTracker tracker(kPhStability);
    std::vector<Sample> all;
    int settled = 0;
    int drifting = 0;
    for (int i = 0; i < 400; ++i) {
        double t = i * 0.5;
        // The times jump from 124.5 to 145 s.
        if (i >= 250)
            t += 20; // a pause
        const double value = i < 150 ? 7.0 : i < 250 ? 7.5 : 7.5 + (i - 250) * 0.01;
        tracker.add(t, value);
        all.push_back({t, value});
        // The end also moves back: after t + 3 the next pass asks for t + 0.5, so a query must not
        // cost the tracker points that an earlier end still needs.
        for (const double end : {t, t + 3.0}) {
            const Stability kept = tracker.at(end);
            const Stability whole = assessStability(all, end, kPhStability);
            QCOMPARE(kept.verdict, whole.verdict);
            QCOMPARE(kept.count, whole.count);
            settled += whole.verdict == Verdict::Settled;
            drifting += whole.verdict == Verdict::Drifting;
        }
    }
    // Without these the comparisons could pass on NotEnoughData alone.
    QVERIFY(settled > 0);
    QVERIFY(drifting > 0);
}

QTEST_APPLESS_MAIN(TestStability)
#include "tst_stability.moc"
