#include "analysis/stability.h"
#include "analysis/trendstore.h"

#include <QTest>
#include <cmath>

using namespace phcom::analysis;

Q_DECLARE_METATYPE(IndexRange)
using Times = QList<uint>;
using Lines = QList<Times>;
Q_DECLARE_METATYPE(Lines)

namespace {

TrendStore storeAt(std::initializer_list<std::uint32_t> times) {
    TrendStore store;
    float v = 0.0f;
    for (const std::uint32_t ms : times) {
        v += 1.0f;
        store.append({ms, v, -10.0f * v, 1000.0f + v});
    }
    return store;
}

} // namespace

class TestTrendStore : public QObject {
    Q_OBJECT
  private slots:
    void between_data();
    void between();
    void appendKeepsTimeOrder();
    void stats();
    void gapsCutTheLine_data();
    void gapsCutTheLine();
    void wholeShift();
    void aWeekIsBounded_data();
    void aWeekIsBounded();
    void reducedStepsAcrossTheBoundary();
    void gapsStayAfterReduction_data();
    void gapsStayAfterReduction();
};

void TestTrendStore::between_data() {
    QTest::addColumn<uint>("from");
    QTest::addColumn<uint>("to");
    QTest::addColumn<IndexRange>("expected");

    // Points at 100, 150, 200, 200, 250, 1100 ms.
    QTest::newRow("all") << 100u << 1100u << IndexRange{0, 6};
    QTest::newRow("wider than all") << 0u << 5000u << IndexRange{0, 6};
    QTest::newRow("bounds on points") << 150u << 200u << IndexRange{1, 4};
    QTest::newRow("bounds between points") << 160u << 1000u << IndexRange{2, 5};
    QTest::newRow("one time, two points") << 200u << 200u << IndexRange{2, 4};
    QTest::newRow("between two points") << 201u << 249u << IndexRange{4, 4};
    QTest::newRow("before all") << 0u << 99u << IndexRange{0, 0};
    QTest::newRow("after all") << 1101u << 9000u << IndexRange{6, 6};
    QTest::newRow("reversed") << 250u << 150u << IndexRange{0, 0};
}

void TestTrendStore::between() {
    QFETCH(uint, from);
    QFETCH(uint, to);
    QFETCH(IndexRange, expected);

    const TrendStore store = storeAt({100, 150, 200, 200, 250, 1100});
    const IndexRange r = store.between(from, to);
    QCOMPARE(r.size(), expected.size());
    if (!expected.empty())
        QCOMPARE(r, expected);
    QVERIFY(TrendStore().between(from, to).empty());
}

void TestTrendStore::appendKeepsTimeOrder() {
    TrendStore store = storeAt({100, 200});
    QVERIFY(!store.append({199, 9.0f, 0.0f, 0.0f}));
    QCOMPARE(store.size(), std::size_t(2));
    QCOMPARE(store.back().ph, 2.0f);
    QVERIFY(store.append({200, 9.0f, 0.0f, 0.0f}));
    QCOMPARE(store.size(), std::size_t(3));
    QCOMPARE(store.back().ph, 9.0f);
}

void TestTrendStore::stats() {
    // pH 1..5, mV -10..-50, AD 1001..1005.
    const TrendStore store = storeAt({0, 50, 100, 150, 200});
    const auto ph = store.stats(Channel::Ph, store.between(50, 150));
    QVERIFY(ph);
    QCOMPARE(ph->count, std::size_t(3));
    QCOMPARE(ph->min, 2.0);
    QCOMPARE(ph->max, 4.0);
    QCOMPARE(ph->mean, 3.0);

    const auto mv = store.stats(Channel::Mv, store.all());
    QVERIFY(mv);
    QCOMPARE(mv->min, -50.0);
    QCOMPARE(mv->max, -10.0);
    QCOMPARE(mv->mean, -30.0);

    const auto ad = store.stats(Channel::Ad, store.between(200, 900));
    QVERIFY(ad);
    QCOMPARE(ad->count, std::size_t(1));
    QCOMPARE(ad->min, 1005.0);
    QCOMPARE(ad->max, 1005.0);

    QVERIFY(!store.stats(Channel::Ph, store.between(300, 900)));
}

void TestTrendStore::gapsCutTheLine_data() {
    QTest::addColumn<Times>("times"); // 0 stands for a gap marked there (no point has time 0)
    QTest::addColumn<uint>("from");
    QTest::addColumn<uint>("to");
    QTest::addColumn<Lines>("lines"); // the segments drawn, as the times of their points

    QTest::newRow("no gap") << Times{100, 200, 300} << 0u << 9000u << Lines{{100, 200, 300}};
    QTest::newRow("one gap") << Times{100, 200, 0, 5000, 5100} << 0u << 9000u
                             << Lines{{100, 200}, {5000, 5100}};
    QTest::newRow("marked twice") << Times{100, 200, 0, 0, 5000} << 0u << 9000u
                                  << Lines{{100, 200}, {5000}};
    QTest::newRow("a lone point between two gaps")
        << Times{100, 0, 3000, 0, 6000, 6100} << 0u << 9000u << Lines{{100}, {3000}, {6000, 6100}};
    QTest::newRow("gap before the first point")
        << Times{0, 100, 200} << 0u << 9000u << Lines{{100, 200}};
    QTest::newRow("gap after the last point: nothing to cut yet")
        << Times{100, 200, 0} << 0u << 9000u << Lines{{100, 200}};
    QTest::newRow("range begins after the gap")
        << Times{100, 200, 0, 5000, 5100} << 4000u << 9000u << Lines{{5000, 5100}};
    QTest::newRow("range begins at the first point after the gap")
        << Times{100, 200, 0, 5000, 5100, 5200} << 5000u << 5100u << Lines{{5000, 5100}};
    QTest::newRow("range ends before the gap")
        << Times{100, 200, 0, 5000} << 0u << 4000u << Lines{{100, 200}};
    QTest::newRow("same time on both sides of the gap")
        << Times{100, 200, 0, 200, 300} << 0u << 9000u << Lines{{100, 200}, {200, 300}};
    QTest::newRow("empty range") << Times{100, 0, 200} << 150u << 190u << Lines{};
    Times first;
    Times second;
    for (uint ms = 100; ms <= 3000; ms += 100)
        first << ms;
    for (uint ms = 5000; ms <= 8000; ms += 100)
        second << ms;
    QTest::newRow("long segments")
        << first + Times{0} + second << 0u << 9000u << Lines{first, second};
}

// Where the readings stopped, the line breaks: whether every point is drawn or the points are
// thinned to a few columns.
void TestTrendStore::gapsCutTheLine() {
    QFETCH(Times, times);
    QFETCH(uint, from);
    QFETCH(uint, to);
    QFETCH(Lines, lines);

    TrendStore store;
    for (const uint ms : times) {
        if (ms == 0)
            store.markGap();
        else
            QVERIFY(store.append({ms, float(ms), 0.0f, 0.0f}));
    }
    const IndexRange range = store.between(from, to);
    const auto drawnTimes = [&](int columns) {
        Lines out;
        for (const std::vector<Sample>& segment : store.decimated(Channel::Ph, range, columns)) {
            out.append(Times{});
            for (const Sample& s : segment)
                out.back().append(uint(std::lround(s.t * 1000.0)));
        }
        return out;
    };
    QCOMPARE(drawnTimes(100), lines);
    // A single column keeps the ends of every segment (the values rise with time), once there
    // are more points than it holds.
    Lines ends;
    for (const Times& line : lines)
        ends.append(line.size() > 2 ? Times{line.front(), line.back()} : line);
    QCOMPARE(drawnTimes(1), range.size() > kPointsPerColumn ? ends : lines);
    // A gap marked after the last point cuts before the next one.
    QVERIFY(store.append({9999, 0.0f, 0.0f, 0.0f}));
    QCOMPARE(store.startsSegment(store.size() - 1), times.endsWith(0u));
    store.clear();
    QCOMPARE(store.gapCount(), std::size_t(0));
}

// An 8 h shift and more at 50 ms: memory within budget, every point where it was put across
// the block boundaries, and the queries of the trend view over it.
void TestTrendStore::wholeShift() {
    constexpr std::size_t kPoints = 600000;
    constexpr std::size_t kSpike = 400001;
    TrendStore store;
    for (std::size_t i = 0; i < kPoints; ++i) {
        const float ph = i == kSpike ? 9.0f : 7.0f + 0.01f * float(i % 3);
        QVERIFY(store.append({std::uint32_t(i * 50), ph, float(i % 1000), float(i)}));
    }
    QCOMPARE(store.size(), kPoints);
    QVERIFY2(store.bytesUsed() < 32u * 1000 * 1000, qPrintable(QString::number(store.bytesUsed())));
    QVERIFY(store.bytesUsed() <= kPoints * 17);

    for (const std::size_t i :
         {std::size_t(0), TrendStore::kBlockPoints - 1, TrendStore::kBlockPoints, kPoints - 1}) {
        QCOMPARE(store[i].ms, std::uint32_t(i * 50));
        QCOMPARE(store[i].ad, float(i));
    }

    const IndexRange hour = store.between(3600000, 7200000);
    QCOMPARE(hour, (IndexRange{72000, 144001}));
    const auto ad = store.stats(Channel::Ad, hour);
    QVERIFY(ad);
    QCOMPARE(ad->min, 72000.0);
    QCOMPARE(ad->max, 144000.0);
    QCOMPARE(ad->mean, 108000.0);

    const Segments segments = store.decimated(Channel::Ph, store.all(), 800);
    QCOMPARE(segments.size(), std::size_t(1));
    const std::vector<Sample>& drawn = segments.front();
    QVERIFY(drawn.size() <= 3200);
    const auto spike = std::ranges::find(drawn, 9.0, &Sample::value);
    QVERIFY(spike != drawn.end());
    QCOMPARE(spike->t, double(store[kSpike].ms) / 1000.0);

    // The last 30 s: pH flickering over 7.00 to 7.02 is settled.
    const std::uint32_t now = store.back().ms;
    const auto recent = store.samples(Channel::Ph, store.between(now - 30000, now));
    QCOMPARE(recent.size(), std::size_t(601));
    QCOMPARE(recent.back().t, double(now) / 1000.0);
    QCOMPARE(assessStability(recent, double(now) / 1000.0, kPhStability).verdict, Verdict::Settled);
}

void TestTrendStore::aWeekIsBounded_data() {
    QTest::addColumn<uint>("intervalMs");
    QTest::addColumn<double>("maxMegabytes");
    // The full day at 50 ms is 1,728,000 points of 16 bytes (27.6 MB), the six days before it
    // 51,840 steps of 52 bytes (2.7 MB).
    QTest::newRow("50 ms") << 50u << 31.0;
    QTest::newRow("1 s") << 1000u << 4.5;
    // One or two readings a step: the reduced days take more than the readings would, but no
    // more than at any other rate.
    QTest::newRow("7 s") << 7000u << 3.5;
}

// A week of polling without a pause, the time standing in for the clock: the last day at full
// resolution, the days before as one point a step, memory within bounds; the newest points
// and the verdict's window untouched.
void TestTrendStore::aWeekIsBounded() {
    QFETCH(uint, intervalMs);
    QFETCH(double, maxMegabytes);
    constexpr std::uint32_t kWeekMs = 7u * 24 * 3600 * 1000;
    constexpr std::uint32_t kDayMs = TrendStore::kFullResolutionMs;
    constexpr std::uint32_t kStep = TrendStore::kReducedStepMs;

    TrendStore store;
    std::size_t appended = 0;
    std::uint32_t last = 0;
    for (std::uint32_t ms = 0; ms <= kWeekMs; ms += intervalMs, ++appended) {
        QVERIFY(store.append({ms, 7.0f + float(ms % 3) * 0.01f, -20.0f, float(ms % 1000)}));
        last = ms;
    }
    // Reduced: every step before the last whole step a day before the newest point.
    const std::uint32_t cutoff = (last - kDayMs) / kStep * kStep;
    std::size_t steps = 0;
    std::size_t full = 0;
    for (std::uint32_t ms = 0, previousStep = UINT32_MAX; ms <= last; ms += intervalMs) {
        if (ms >= cutoff) {
            ++full;
        } else if (ms / kStep != previousStep) {
            ++steps;
            previousStep = ms / kStep;
        }
    }
    QCOMPARE(store.reducedCount(), steps);
    QCOMPARE(store.size(), steps + full);
    std::size_t readings = 0;
    for (std::size_t i = 0; i < store.reducedCount(); ++i)
        readings += store.reduced(i).count;
    QCOMPARE(readings + full, appended);
    QVERIFY2(double(store.bytesUsed()) < maxMegabytes * 1e6,
             qPrintable(QString::number(store.bytesUsed())));
    QVERIFY(store.bytesUsed() <= full * sizeof(TrendPoint) +
                                     3 * TrendStore::kBlockPoints * sizeof(TrendPoint) +
                                     steps * sizeof(ReducedPoint));

    // The newest day as it came, the reading of a day ago included.
    const IndexRange day = store.between(last - kDayMs, last);
    QVERIFY(!store.isReduced(day.first));
    QCOMPARE(day.size(), std::size_t(kDayMs / intervalMs + 1));
    QCOMPARE(store.back().ms, last);
    const auto ph = store.stats(Channel::Ph, store.all());
    QVERIFY(ph);
    QCOMPARE(ph->count, appended);
    QCOMPARE(ph->min, double(7.0f));
    QCOMPARE(ph->max, double(7.0f + 0.02f));
    QCOMPARE(store.decimated(Channel::Ph, store.all(), 800).size(), std::size_t(1));
}

// Readings of pH 1, 2, 3, ... a second apart, a minute kept at full resolution, steps of 10 s:
// the steps hold the smallest, largest and mean reading of their 10 s, the line and the
// figures run on across the boundary into the readings kept as they came.
void TestTrendStore::reducedStepsAcrossTheBoundary() {
    TrendStore store(60000, 10000);
    for (std::uint32_t s = 0; s <= 100; ++s) {
        const float v = float(s + 1);
        QVERIFY(store.append({s * 1000, v, -v, s % 2 ? NAN : v}));
    }
    // The newest at 100 s: the steps before 40 s are reduced, 40 s on kept.
    QCOMPARE(store.reducedCount(), std::size_t(4));
    QCOMPARE(store.size(), std::size_t(4 + 61));
    const ReducedPoint& second = store.reduced(1); // 10 to 19 s: pH 11 to 20
    QCOMPARE(second.firstMs, 10000u);
    QCOMPARE(second.lastMs, 19000u);
    QCOMPARE(second.count, 10u);
    QCOMPARE(second.min[0], 11.0f);
    QCOMPARE(second.max[0], 20.0f);
    QCOMPARE(second.mean[0], 15.5f);
    QCOMPARE(second.min[1], -20.0f);
    QCOMPARE(second.mean[2], 15.0f); // AD only on the even seconds: 11, 13, ..., 19
    QCOMPARE(store[1].ms, 14500u);
    QCOMPARE(store[1].ph, 15.5f);
    QCOMPARE(store[4].ms, 40000u);
    QCOMPARE(store[4].ph, 41.0f);

    // Figures over 20 s to 50 s: a whole step, a whole step, and 40 to 50 s as they came.
    const IndexRange range = store.between(20000, 50000);
    QCOMPARE(range, (IndexRange{2, 15}));
    const auto ph = store.stats(Channel::Ph, range);
    QVERIFY(ph);
    QCOMPARE(ph->count, std::size_t(31));
    QCOMPARE(ph->min, 21.0);
    QCOMPARE(ph->max, 51.0);
    QCOMPARE(ph->mean, 36.0);
    const auto all = store.stats(Channel::Mv, store.all());
    QCOMPARE(all->count, std::size_t(101));
    QCOMPARE(all->mean, -51.0);

    // One line through the steps' means and on; the band under the steps only.
    const Segments line = store.decimated(Channel::Ph, store.all(), 1000);
    QCOMPARE(line.size(), std::size_t(1));
    QCOMPARE(line.front().size(), store.size());
    QCOMPARE(line.front()[3].value, 35.5);
    QCOMPARE(line.front()[4].value, 41.0);
    const Bands band = store.bands(Channel::Ph, store.all(), 1000);
    QCOMPARE(band.size(), std::size_t(1));
    QCOMPARE(band.front(), (std::vector<BandPoint>{
                               {4.5, 1, 10}, {14.5, 11, 20}, {24.5, 21, 30}, {34.5, 31, 40}}));
    // Two columns: the first half of the time holds all four steps, merged.
    QCOMPARE(store.bands(Channel::Ph, store.all(), 2).front(),
             (std::vector<BandPoint>{{4.5, 1, 40}}));
    QVERIFY(store.bands(Channel::Ph, store.between(40000, 100000), 1000).empty());
    QCOMPARE(store.bands(Channel::Ph, store.between(30000, 100000), 1000).size(), std::size_t(1));
}

void TestTrendStore::gapsStayAfterReduction_data() {
    QTest::addColumn<Times>("times");         // seconds; 0 stands for a gap marked there
    QTest::addColumn<Times>("reduced");       // first second of each reduced point
    QTest::addColumn<Times>("startsSegment"); // indices that start a segment
    QTest::addColumn<int>("bands");

    QTest::newRow("no gap") << Times{1, 2, 3, 11, 12, 200} << Times{1, 11} << Times{} << 1;
    QTest::newRow("gap inside a step: two points")
        << Times{1, 2, 0, 5, 6, 200} << Times{1, 5} << Times{1} << 2;
    QTest::newRow("gap between steps")
        << Times{1, 2, 0, 31, 32, 200} << Times{1, 31} << Times{1} << 2;
    QTest::newRow("gap before the first reading kept as it came")
        << Times{1, 2, 0, 150, 200} << Times{1} << Times{1} << 1;
    QTest::newRow("gap before a reading not reduced yet")
        << Times{1, 2, 150, 0, 151, 200} << Times{1} << Times{2} << 1;
    QTest::newRow("a lone reading between two gaps")
        << Times{1, 0, 15, 0, 25, 200} << Times{1, 15, 25} << Times{1, 2} << 3;
}

// A pause marked in the readings breaks the line and the band wherever it falls once the
// readings around it are reduced (a minute kept at full resolution, steps of 10 s).
void TestTrendStore::gapsStayAfterReduction() {
    QFETCH(Times, times);
    QFETCH(Times, reduced);
    QFETCH(Times, startsSegment);
    QFETCH(int, bands);

    TrendStore store(60000, 10000);
    for (const uint s : times) {
        if (s == 0)
            store.markGap();
        else
            QVERIFY(store.append({s * 1000, float(s), 0.0f, 0.0f}));
    }
    Times firsts;
    for (std::size_t i = 0; i < store.reducedCount(); ++i)
        firsts << store.reduced(i).firstMs / 1000;
    QCOMPARE(firsts, reduced);
    Times starts;
    for (std::size_t i = 0; i < store.size(); ++i) {
        if (store.startsSegment(i))
            starts << uint(i);
    }
    QCOMPARE(starts, startsSegment);
    QCOMPARE(store.decimated(Channel::Ph, store.all(), 1000).size(),
             std::size_t(startsSegment.size() + 1));
    QCOMPARE(int(store.bands(Channel::Ph, store.all(), 1000).size()), bands);
}

QTEST_APPLESS_MAIN(TestTrendStore)
#include "tst_trendstore.moc"
