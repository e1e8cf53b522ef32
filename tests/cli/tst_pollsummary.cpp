// A poll's tally of response times: exact percentiles while few, within 1 % when many, and
// memory that does not grow with the number of polls (a poll may run for weeks).

#include "cli/pollsummary.h"

#include <QTest>
#include <malloc.h>
#include <random>

using phcom::cli::TimeTally;

namespace {
// Bytes of the heap in use now.
qint64 heapInUse() {
    return qint64(mallinfo2().uordblks);
}
} // namespace

class tst_pollsummary : public QObject {
    Q_OBJECT
  private slots:
    // Percentiles of a known spread of times (1 to n ms, shuffled), exact up to
    // TimeTally::kExact of them, within 1 % beyond.
    void percentiles_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("tolerance"); // relative
        QTest::newRow("one") << 1 << 0.0;
        QTest::newRow("as many as kept exactly") << int(TimeTally::kExact) << 0.0;
        QTest::newRow("one more") << int(TimeTally::kExact) + 1 << 0.01;
        QTest::newRow("a day at 1 s") << 86400 << 0.01;
    }
    void percentiles() {
        QFETCH(int, n);
        QFETCH(double, tolerance);
        std::vector<double> times;
        for (int i = 1; i <= n; ++i)
            times.push_back(double(i));
        std::shuffle(times.begin(), times.end(), std::mt19937(7));
        TimeTally t;
        QVERIFY(t.empty());
        QCOMPARE(t.percentile(50), 0.0);
        for (double v : times)
            t.add(v);
        QCOMPARE(t.max(), double(n));
        for (double p : {0.0, 50.0, 99.0, 100.0}) {
            const double exact = 1.0 + p / 100.0 * double(n - 1);
            const double got = t.percentile(p);
            QVERIFY2(std::abs(got - exact) <= tolerance * exact + 1e-9,
                     qPrintable(QStringLiteral("p%1: %2, not %3").arg(p).arg(got).arg(exact)));
        }
    }

    // 200,000 more polls take no more memory than the first few thousand did.
    void memoryFlat() {
        TimeTally t;
        for (int i = 0; i < 5000; ++i)
            t.add(5.0 + double(i % 97) / 10.0);
        const qint64 before = heapInUse();
        for (int i = 0; i < 200000; ++i)
            t.add(5.0 + double(i % 97) / 10.0);
        const qint64 grown = heapInUse() - before;
        QVERIFY2(grown < 16 * 1024, qPrintable(QStringLiteral("%1 bytes more").arg(grown)));
        QVERIFY(std::abs(t.percentile(50) - 9.8) < 0.1);
    }
};

QTEST_GUILESS_MAIN(tst_pollsummary)
#include "tst_pollsummary.moc"
