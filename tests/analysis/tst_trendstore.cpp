#include "analysis/stability.h"
#include "analysis/trendstore.h"

#include <QTest>
#include <cmath>
#include <cstring>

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
    void valuesKeptExactly_data();
    void valuesKeptExactly();
    void hourAndDayBoundaries_data();
    void hourAndDayBoundaries();
    void gapsNeverFoldedOver_data();
    void gapsNeverFoldedOver();
    void spansKeepTheirReadingsApart();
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

// Full-resolution readings across the block boundaries (nothing folded): every point where it
// was put, and the queries of the trend view over a shift of them.
void TestTrendStore::wholeShift() {
    constexpr std::size_t kPoints = 600000;
    constexpr std::size_t kSpike = 400001;
    TrendStore store(Folding{.fullMs = UINT32_MAX});
    for (std::size_t i = 0; i < kPoints; ++i) {
        const float ph = i == kSpike ? 9.0f : float((700 + i % 3) / 100.0);
        QVERIFY(store.append({std::uint32_t(i * 50), ph, float(i % 1000), float(i % 4096)}));
    }
    QCOMPARE(store.size(), kPoints);
    QCOMPARE(store.reducedCount(), std::size_t(0));
    QVERIFY(store.bytesUsed() <=
            (kPoints + TrendStore::kBlockPoints) * TrendStore::kPointBytes + 4096);

    for (const std::size_t i :
         {std::size_t(0), TrendStore::kBlockPoints - 1, TrendStore::kBlockPoints, kPoints - 1}) {
        QCOMPARE(store[i].ms, std::uint32_t(i * 50));
        QCOMPARE(store[i].mv, float(i % 1000));
        QCOMPARE(store[i].ad, float(i % 4096));
    }

    const IndexRange hour = store.between(3600000, 7200000);
    QCOMPARE(hour, (IndexRange{72000, 144001}));
    const auto mv = store.stats(Channel::Mv, hour);
    QVERIFY(mv);
    QCOMPARE(mv->count, std::size_t(72001));
    QCOMPARE(mv->min, 0.0);
    QCOMPARE(mv->max, 999.0);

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

void TestTrendStore::valuesKeptExactly_data() {
    QTest::addColumn<float>("ph");
    QTest::addColumn<float>("mv");
    QTest::addColumn<float>("ad");
    QTest::addColumn<bool>("coded"); // all three in two bytes each

    QTest::newRow("register steps") << float(7.01) << 512.0f << 13421.0f << true;
    QTest::newRow("the lowest and the highest step") << float(655.33) << 0.0f << 65533.0f << true;
    QTest::newRow("AD missing") << float(4.0) << 0.0f << float(NAN) << true;
    QTest::newRow("finer than a hundredth") << 7.001f << 512.0f << 1.0f << false;
    QTest::newRow("a step the code cannot hold") << 7.0f << 512.0f << 65534.0f << false;
    QTest::newRow("negative voltage") << 7.0f << -12.0f << 1.0f << false;
    QTest::newRow("a fraction of a millivolt") << 7.0f << 0.5f << 1.0f << false;
    QTest::newRow("infinite") << float(INFINITY) << 0.0f << 1.0f << false;
}

// Whatever comes in comes back bit for bit, as a reading and as a span's smallest and largest:
// register steps in two bytes a value, anything else at a higher cost.
void TestTrendStore::valuesKeptExactly() {
    QFETCH(float, ph);
    QFETCH(float, mv);
    QFETCH(float, ad);
    QFETCH(bool, coded);

    const auto same = [](float a, float b) {
        return std::isnan(a) ? std::isnan(b) : std::memcmp(&a, &b, sizeof a) == 0;
    };
    const Folding folding{.fullMs = 1000, .fineStepMs = 1000, .fineMs = 3000};
    TrendStore store(folding);
    TrendStore plain(folding); // the same readings in register steps
    QVERIFY(store.append({0, ph, mv, ad}));
    QVERIFY(plain.append({0, 7.0f, 1.0f, std::isnan(ad) ? ad : 1.0f}));
    const TrendPoint p = store[0];
    QVERIFY(same(p.ph, ph) && same(p.mv, mv) && same(p.ad, ad));
    QCOMPARE(store.bytesUsed() == plain.bytesUsed(), coded);

    // Folded into a fine span, then a coarse one of its own.
    for (const std::uint32_t ms : {12000u, 30000u}) {
        QVERIFY(store.append({ms, 7.0f, 1.0f, 1.0f}));
        QVERIFY(store.isReduced(0));
        const ReducedPoint r = store.reduced(0);
        QCOMPARE(r.count, 1u);
        const float values[3] = {ph, mv, ad};
        for (int c = 0; c < 3; ++c) {
            QVERIFY2(same(r.min[c], values[c]) && same(r.max[c], values[c]) &&
                         same(r.mean[c], values[c]),
                     qPrintable(QStringLiteral("channel %1 at %2 ms").arg(c).arg(ms)));
        }
    }
    QCOMPARE(store.coarseCount(), std::size_t(2));
}

namespace {

// A reading of the made-up series: pH wandering over 6.50 to 7.49, the voltage with it, AD
// missing where `adMissing` says.
TrendPoint madeUp(std::uint32_t ms, std::size_t i, bool adMissing) {
    const int ph = 650 + int((i * 37 + i / 7) % 100);
    return {ms, float(ph / 100.0), float(1000 - ph), adMissing ? NAN : float(i % 5000)};
}

// The readings a store was given, to hold its spans against.
struct Given {
    std::vector<TrendPoint> points;
    std::vector<bool> gapBefore;

    void add(TrendStore& store, const TrendPoint& p, bool gap) {
        if (gap)
            store.markGap();
        QVERIFY(store.append(p));
        points.push_back(p);
        gapBefore.push_back(gap);
    }
};

// Every span of the store is the readings given between its first and its last time, and
// holds no gap; the readings kept as they came are the rest, in order. A failed check
// reports through QTest and leaves `ok` false.
void checkAccounted(const TrendStore& store, const Given& given, bool& ok) {
    ok = false;
    std::size_t next = 0; // the first reading given not yet matched
    for (std::size_t i = 0; i < store.size(); ++i) {
        if (!store.isReduced(i)) {
            const TrendPoint p = store[i];
            const TrendPoint& g = given.points[next];
            QCOMPARE(p.ms, g.ms);
            QCOMPARE(p.ph, g.ph);
            QCOMPARE(store.startsSegment(i), i > 0 && bool(given.gapBefore[next]));
            ++next;
            continue;
        }
        const ReducedPoint r = store.reduced(i);
        QCOMPARE(r.firstMs, given.points[next].ms);
        QCOMPARE(r.startsSegment, i > 0 && bool(given.gapBefore[next]));
        QCOMPARE(store.startsSegment(i), r.startsSegment);
        float low[3] = {INFINITY, INFINITY, INFINITY};
        float high[3] = {-INFINITY, -INFINITY, -INFINITY};
        double sum[3] = {};
        for (std::uint32_t k = 0; k < r.count; ++k, ++next) {
            QVERIFY(next < given.points.size());
            const TrendPoint& g = given.points[next];
            QVERIFY(g.ms <= r.lastMs);
            QVERIFY2(k == 0 || !given.gapBefore[next], "a span holds a gap");
            const float values[3] = {g.ph, g.mv, g.ad};
            for (int c = 0; c < 3; ++c) {
                low[c] = std::min(low[c], values[c]);
                high[c] = std::max(high[c], values[c]);
                sum[c] += values[c];
            }
        }
        QCOMPARE(given.points[next - 1].ms, r.lastMs);
        for (int c = 0; c < 3; ++c) {
            if (std::isnan(sum[c])) {
                QVERIFY(std::isnan(r.min[c]) && std::isnan(r.max[c]) && std::isnan(r.mean[c]));
                continue;
            }
            QCOMPARE(r.min[c], low[c]);
            QCOMPARE(r.max[c], high[c]);
            QVERIFY(std::abs(r.mean[c] - sum[c] / r.count) <= 1e-5 * std::abs(high[c]) + 1e-6);
        }
    }
    QCOMPARE(next, given.points.size());
    ok = true;
}

} // namespace

void TestTrendStore::hourAndDayBoundaries_data() {
    QTest::addColumn<uint>("lastMs"); // a reading every 500 ms from 0 to this
    QTest::addColumn<int>("coarse");
    QTest::addColumn<int>("fine");
    QTest::addColumn<int>("full");

    constexpr uint kHour = 3600 * 1000;
    constexpr uint kDay = 24 * kHour;
    QTest::newRow("an hour") << kHour << 0 << 0 << 7201;
    QTest::newRow("an hour and half a second") << kHour + 500 << 0 << 0 << 7202;
    QTest::newRow("an hour and a second: the first second folds") << kHour + 1000 << 0 << 1 << 7201;
    QTest::newRow("an hour and 1.5 s") << kHour + 1500 << 0 << 1 << 7202;
    QTest::newRow("a day: the hour as it came, the rest in seconds") << kDay << 0 << 82800 << 7201;
    QTest::newRow("a day and 9.5 s: no whole 10 s yet") << kDay + 9500 << 0 << 82809 << 7202;
    QTest::newRow("a day and 10 s: the first 10 s fold") << kDay + 10000 << 1 << 82800 << 7201;
    QTest::newRow("two days") << 2 * kDay << 8640 << 82800 << 7201;
}

// Readings every 500 ms: every reading of the last hour kept as it came, then one span a
// second up to a day before the newest, then one per 10 s; the spans and readings together
// are every reading given, with their smallest, largest and mean values.
void TestTrendStore::hourAndDayBoundaries() {
    QFETCH(uint, lastMs);
    QFETCH(int, coarse);
    QFETCH(int, fine);
    QFETCH(int, full);

    TrendStore store;
    Given given;
    for (std::uint32_t ms = 0, i = 0; ms <= lastMs; ms += 500, ++i)
        given.add(store, madeUp(ms, i, false), false);
    QCOMPARE(int(store.coarseCount()), coarse);
    QCOMPARE(int(store.reducedCount() - store.coarseCount()), fine);
    QCOMPARE(int(store.size() - store.reducedCount()), full);

    // Every reading of the last hour as it came.
    const IndexRange hour = store.between(lastMs >= 3600000 ? lastMs - 3600000 : 0, lastMs);
    QVERIFY(!store.isReduced(hour.first));
    QCOMPARE(hour.size(), std::size_t(std::min(lastMs, 3600000u) / 500 + 1));
    // Each span within its step: a second, or 10 s where older than a day.
    for (std::size_t i = 0; i < store.reducedCount(); ++i) {
        const ReducedPoint r = store.reduced(i);
        const std::uint32_t step = i < store.coarseCount() ? 10000 : 1000;
        QCOMPARE(r.firstMs / step, r.lastMs / step);
        QCOMPARE(r.count, step / 500);
    }
    bool ok = false;
    checkAccounted(store, given, ok);
    QVERIFY(ok);
    const auto ph = store.stats(Channel::Ph, store.all());
    QVERIFY(ph);
    QCOMPARE(ph->count, given.points.size());
    const auto [low, high] = std::ranges::minmax(given.points, {}, &TrendPoint::ph);
    QCOMPARE(ph->min, double(low.ph));
    QCOMPARE(ph->max, double(high.ph));
}

void TestTrendStore::gapsNeverFoldedOver_data() {
    QTest::addColumn<Times>("gaps");  // ms of the readings a gap is marked before
    QTest::addColumn<Times>("pause"); // from and to (ms): no readings in between
    QTest::addColumn<uint>("lastMs");
    QTest::addColumn<int>("spans");

    // A reading every 250 ms; 2 s as they came, spans of a second up to 20 s, then of 10 s.
    // At 60 s: 4 coarse spans (0 to 40 s) and 18 fine ones (40 to 58 s) without a gap.
    QTest::newRow("no gap") << Times{} << Times{} << 60000u << 22;
    QTest::newRow("inside a second, in the fine spans") << Times{40500} << Times{} << 60000u << 23;
    QTest::newRow("on a second's boundary") << Times{41000} << Times{} << 60000u << 22;
    QTest::newRow("inside a coarse step, both sides fine spans of it, folded")
        << Times{5500} << Times{} << 60000u << 23;
    QTest::newRow("on a coarse boundary") << Times{10000} << Times{} << 60000u << 22;
    QTest::newRow("two in one second: a lone reading between")
        << Times{3250, 3500} << Times{} << 60000u << 24;
    QTest::newRow("before the first reading kept as it came")
        << Times{58000} << Times{} << 60000u << 22;
    QTest::newRow("just after it") << Times{58250} << Times{} << 60000u << 22;
    QTest::newRow("after a pause of readings")
        << Times{15000} << Times{12000, 15000} << 60000u << 23;
    QTest::newRow("a pause without a gap folds on")
        << Times{} << Times{12000, 15000} << 60000u << 22;
}

// A gap marked in the readings is never inside a span, fine or coarse, wherever it falls; the
// line and the band break there.
void TestTrendStore::gapsNeverFoldedOver() {
    QFETCH(Times, gaps);
    QFETCH(Times, pause);
    QFETCH(uint, lastMs);
    QFETCH(int, spans);

    TrendStore store({.fullMs = 2000, .fineStepMs = 1000, .fineMs = 20000, .coarseStepMs = 10000});
    Given given;
    for (std::uint32_t ms = 0, i = 0; ms <= lastMs; ms += 250, ++i) {
        if (!pause.isEmpty() && ms > pause[0] && ms < pause[1])
            continue;
        given.add(store, madeUp(ms, i, false), gaps.contains(ms));
        // Held against the readings as each fold is made, not only at the end.
        if (ms % 5000 == 0) {
            bool ok = false;
            checkAccounted(store, given, ok);
            QVERIFY2(ok, qPrintable(QStringLiteral("at %1 ms").arg(ms)));
        }
    }
    QCOMPARE(int(store.reducedCount()), spans);
    std::size_t starts = 0;
    for (std::size_t i = 0; i < store.size(); ++i)
        starts += store.startsSegment(i) ? 1 : 0;
    QCOMPARE(starts, std::size_t(gaps.size()));
    QCOMPARE(store.decimated(Channel::Ph, store.all(), 1000).size(), std::size_t(gaps.size() + 1));
    // The band breaks at each gap among the spans.
    std::size_t spanGaps = 0;
    for (std::size_t i = 1; i < store.reducedCount(); ++i)
        spanGaps += store.startsSegment(i) ? 1 : 0;
    QCOMPARE(store.bands(Channel::Ph, store.all(), 1000).size(), spanGaps + 1);
}

// A span holds readings with the same channels, and no more than it can count: a change of
// the registers read, or a crowd of readings in one step, starts another span of the step.
void TestTrendStore::spansKeepTheirReadingsApart() {
    TrendStore store({.fullMs = 2000, .fineStepMs = 1000, .fineMs = 20000, .coarseStepMs = 10000});
    Given given;
    std::size_t i = 0;
    // AD read for the first 3.5 s of a coarse step, not after.
    for (std::uint32_t ms = 0; ms < 10000; ms += 250, ++i)
        given.add(store, madeUp(ms, i, ms >= 3500), false);
    // 40,000 readings in the same millisecond.
    for (int k = 0; k < 40000; ++k, ++i)
        given.add(store, madeUp(10000, i, false), false);
    given.add(store, madeUp(40000, i, false), false);

    QCOMPARE(store.coarseCount(), std::size_t(4));
    QCOMPARE(store.reduced(0).count, 14u);
    QVERIFY(!std::isnan(store.reduced(0).mean[2]));
    QCOMPARE(store.reduced(1).count, 26u);
    QVERIFY(std::isnan(store.reduced(1).mean[2]));
    QCOMPARE(store.reduced(2).count, TrendStore::kMaxSpanCount);
    QCOMPARE(store.reduced(3).count, 40000u - TrendStore::kMaxSpanCount);
    QVERIFY(!store.startsSegment(3));
    bool ok = false;
    checkAccounted(store, given, ok);
    QVERIFY(ok);
}

void TestTrendStore::aWeekIsBounded_data() {
    QTest::addColumn<uint>("intervalMs");
    QTest::addColumn<double>("maxMegabytes");
    // The hour at 50 ms is 72,000 readings of 10 bytes (0.72 MB), the rest of the day 82,800
    // spans of a second, the six days before it 51,840 spans of 10 s, 32 bytes each (4.3 MB).
    QTest::newRow("50 ms") << 50u << 5.2;
    QTest::newRow("1 s") << 1000u << 4.5;
    // One or two readings a step: the spans take more than the readings would, but no more
    // than at any other rate.
    QTest::newRow("7 s") << 7000u << 2.2;
}

// A week of polling without a pause, the time standing in for the clock: memory within
// bounds, every reading counted, the newest hour and the verdict's window untouched.
void TestTrendStore::aWeekIsBounded() {
    QFETCH(uint, intervalMs);
    QFETCH(double, maxMegabytes);
    constexpr std::uint32_t kWeekMs = 7u * 24 * 3600 * 1000;
    constexpr std::uint32_t kHourMs = 3600 * 1000;

    TrendStore store;
    std::size_t appended = 0;
    std::uint32_t last = 0;
    for (std::uint32_t ms = 0; ms <= kWeekMs; ms += intervalMs, ++appended) {
        QVERIFY(store.append({ms, float((700 + ms % 3) / 100.0), 520.0f, float(ms % 1000)}));
        last = ms;
    }
    std::size_t readings = store.size() - store.reducedCount();
    for (std::size_t i = 0; i < store.reducedCount(); ++i)
        readings += store.reduced(i).count;
    QCOMPARE(readings, appended);
    QVERIFY2(double(store.bytesUsed()) < maxMegabytes * 1e6,
             qPrintable(QString::number(store.bytesUsed())));
    QVERIFY(store.bytesUsed() <=
            (store.size() - store.reducedCount() + 3 * TrendStore::kBlockPoints) *
                    TrendStore::kPointBytes +
                (store.reducedCount() + 3 * TrendStore::kBlockSpans) * TrendStore::kSpanBytes);

    const IndexRange hour = store.between(last - kHourMs, last);
    QVERIFY(!store.isReduced(hour.first));
    QCOMPARE(hour.size(), std::size_t(kHourMs / intervalMs + 1));
    QCOMPARE(store.back().ms, last);
    const auto ph = store.stats(Channel::Ph, store.all());
    QVERIFY(ph);
    QCOMPARE(ph->count, appended);
    QCOMPARE(ph->min, double(7.0f));
    QCOMPARE(ph->max, double(7.02f));
    QCOMPARE(store.decimated(Channel::Ph, store.all(), 800).size(), std::size_t(1));
}

// Readings of pH 1, 2, 3, ... a second apart, a minute kept as they came, spans of 10 s:
// the spans hold the smallest, largest and mean reading of their 10 s, the line and the
// figures run on across the boundary into the readings kept as they came.
void TestTrendStore::reducedStepsAcrossTheBoundary() {
    TrendStore store({.fullMs = 60000, .fineStepMs = 10000});
    for (std::uint32_t s = 0; s <= 100; ++s) {
        const float v = float(s + 1);
        QVERIFY(store.append({s * 1000, v, -v, s < 20 ? v : NAN}));
    }
    // The newest at 100 s: the steps before 40 s are folded, 40 s on kept.
    QCOMPARE(store.reducedCount(), std::size_t(4));
    QCOMPARE(store.size(), std::size_t(4 + 61));
    const ReducedPoint second = store.reduced(1); // 10 to 19 s: pH 11 to 20
    QCOMPARE(second.firstMs, 10000u);
    QCOMPARE(second.lastMs, 19000u);
    QCOMPARE(second.count, 10u);
    QCOMPARE(second.min[0], 11.0f);
    QCOMPARE(second.max[0], 20.0f);
    QCOMPARE(second.mean[0], 15.5f);
    QCOMPARE(second.min[1], -20.0f);
    QCOMPARE(second.mean[2], 15.5f);
    QVERIFY(std::isnan(store.reduced(2).mean[2])); // AD read no more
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

    TrendStore store({.fullMs = 60000, .fineStepMs = 10000});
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
