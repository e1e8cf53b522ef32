#include "analysis/decimate.h"

#include <QTest>
#include <cmath>
#include <map>

using namespace phcom::analysis;

namespace {

// A slowly wandering pH at 50 ms with a 100 s pause after the first half (empty columns), one
// single-sample spike up and one down.
struct Trace {
    std::vector<Sample> points;
    std::size_t spike = 0;
    std::size_t dip = 0;
};

Trace trace(std::size_t count) {
    Trace out;
    out.spike = count / 2 + 7;
    out.dip = count / 3;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = double(i) * 0.05 + (i > count / 2 ? 100.0 : 0.0);
        out.points.push_back({t, 7.0 + 0.2 * std::sin(double(i) * 0.001) + 0.003 * double(i % 7)});
    }
    if (count > 2) {
        out.points[out.spike].value = 9.0;
        out.points[out.dip].value = 5.0;
    }
    return out;
}

struct Range {
    double low = INFINITY;
    double high = -INFINITY;
    friend bool operator==(const Range&, const Range&) = default;
};

// Smallest and largest value per pixel column, the columns cut as the time range of `span`
// divided into `columns` equal parts.
std::map<int, Range> columnRanges(const std::vector<Sample>& points,
                                  const std::vector<Sample>& span, int columns) {
    const double t0 = span.front().t;
    const double width = span.back().t - t0;
    std::map<int, Range> out;
    for (const Sample& p : points) {
        const int column = std::min(columns - 1, int((p.t - t0) * columns / width));
        Range& r = out[column];
        r.low = std::min(r.low, p.value);
        r.high = std::max(r.high, p.value);
    }
    return out;
}

// Whether every point of `part` is a point of `whole`, in the same order.
bool isSubsequence(const std::vector<Sample>& part, const std::vector<Sample>& whole) {
    auto next = whole.begin();
    for (const Sample& p : part) {
        next = std::find(next, whole.end(), p);
        if (next == whole.end())
            return false;
        ++next;
    }
    return true;
}

} // namespace

class TestDecimate : public QObject {
    Q_OBJECT
  private slots:
    void decimate_data();
    void decimate();
    void segments_data();
    void segments();
};

void TestDecimate::decimate_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("columns");

    QTest::newRow("no points") << 0 << 100;
    QTest::newRow("fewer than the bound") << 300 << 100;
    QTest::newRow("exactly the bound") << 400 << 100;
    QTest::newRow("one over the bound") << 401 << 100;
    QTest::newRow("a shift at 50 ms on a narrow chart") << 200000 << 137;
    QTest::newRow("a shift on a wide chart") << 200000 << 1920;
    QTest::newRow("one column") << 1000 << 1;
    QTest::newRow("no columns") << 1000 << 0;
}

void TestDecimate::decimate() {
    QFETCH(int, count);
    QFETCH(int, columns);

    const Trace in = trace(std::size_t(count));
    const std::vector<Sample> out = phcom::analysis::decimate(in.points, columns);

    if (columns <= 0) {
        QVERIFY(out.empty());
        return;
    }
    if (std::size_t(count) <= kPointsPerColumn * std::size_t(columns)) {
        QCOMPARE(out, in.points);
        return;
    }
    QVERIFY(out.size() <= kPointsPerColumn * std::size_t(columns));
    QCOMPARE(out.front(), in.points.front());
    QCOMPARE(out.back(), in.points.back());
    QVERIFY(std::ranges::find(out, in.points[in.spike]) != out.end());
    QVERIFY(std::ranges::find(out, in.points[in.dip]) != out.end());
    QVERIFY(isSubsequence(out, in.points));
    QVERIFY(columnRanges(out, in.points, columns) == columnRanges(in.points, in.points, columns));
}

void TestDecimate::segments_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("maxGap");
    QTest::addColumn<int>("runs"); // segments expected

    // The trace's points are 50 ms apart, with a pause of 100 s halfway.
    QTest::newRow("a shift, the pause breaks the line") << 200000 << 137 << 5.0 << 2;
    QTest::newRow("a shift, the pause within the limit") << 200000 << 137 << 150.0 << 1;
    QTest::newRow("few points, the pause breaks the line") << 300 << 100 << 5.0 << 2;
    QTest::newRow("every point alone") << 10 << 100 << 0.01 << 10;
    QTest::newRow("thinned, every point alone") << 10 << 1 << 0.01 << 10;
    QTest::newRow("no columns") << 1000 << 0 << 5.0 << 0;
}

// A series cut where the readings paused: each segment thinned on its own, its ends and every
// column's extremes kept, no line across the pause.
void TestDecimate::segments() {
    QFETCH(int, count);
    QFETCH(int, columns);
    QFETCH(double, maxGap);
    QFETCH(int, runs);

    const Trace in = trace(std::size_t(count));
    // The runs of the trace between its pauses.
    Segments whole;
    for (std::size_t i = 0; i < in.points.size(); ++i) {
        if (i == 0 || in.points[i].t - in.points[i - 1].t > maxGap)
            whole.emplace_back();
        whole.back().push_back(in.points[i]);
    }

    const Segments out = phcom::analysis::decimate(in.points, columns, maxGap);
    QCOMPARE(int(out.size()), runs);
    if (out.empty())
        return;
    QCOMPARE(out.size(), whole.size());
    std::size_t kept = 0;
    for (std::size_t k = 0; k < out.size(); ++k) {
        QCOMPARE(out[k].front(), whole[k].front());
        QCOMPARE(out[k].back(), whole[k].back());
        QVERIFY(isSubsequence(out[k], whole[k]));
        QVERIFY(columnRanges(out[k], in.points, columns) ==
                columnRanges(whole[k], in.points, columns));
        kept += out[k].size();
    }
    QVERIFY(kept <= std::max(std::size_t(count),
                             kPointsPerColumn * (std::size_t(columns) + out.size() - 1)));
}

QTEST_APPLESS_MAIN(TestDecimate)
#include "tst_decimate.moc"
