#include "analysis/stability.h"
#include "analysis/trendstore.h"

#include <QTest>

using namespace phcom::analysis;

Q_DECLARE_METATYPE(IndexRange)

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
    void wholeShift();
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

    const std::vector<Sample> drawn = store.decimated(Channel::Ph, store.all(), 800);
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

QTEST_APPLESS_MAIN(TestTrendStore)
#include "tst_trendstore.moc"
