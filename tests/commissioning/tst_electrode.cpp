/*
 * Checks the arithmetic and the limits of checkElectrode(), which turns buffer points and a
 * temperature into either a set of figures with a verdict or a refusal. Most cases are table rows:
 * a _data slot fills the columns, checkFetched() reads the inputs back by column name, and the
 * test slot compares the outcome. Expected figures are worked out independently of the code under
 * test, partly as literals and partly through readings(), which generates the voltages of a
 * perfectly straight electrode. The last test takes its buffers from bufferChoices() instead, to
 * show that what is offered can also be computed.
 */
#include "commissioning/electrode.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace phcom::commissioning;

// QtTest stores column values as QVariant, so these types have to be known to the meta-type
// system. The macro must stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(Thresholds)
Q_DECLARE_METATYPE(Verdict)
Q_DECLARE_METATYPE(Refusal)

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kAccepted = -1;

// Buffer points of an electrode with slope `s` (mV/pH) and offset `e0` (mV at pH 7).
QList<double> readings(const QList<double>& ph, double s, double e0) {
    QList<double> mv;
    // The voltage falls as the pH rises. With s = 59.16 and e0 = 20, pH 4 gives 20 + 3 * 59.16 =
    // 197.48 mV and pH 10 gives -157.48 mV, the literals used in the +20 mV row.
    for (double p : ph)
        mv << e0 - s * (p - 7);
    return mv;
}

// Pairs the lists by index and takes the count from ph, so mv must have at least as many entries.
std::vector<BufferPoint> points(const QList<double>& ph, const QList<double>& mv) {
    std::vector<BufferPoint> out;
    for (qsizetype i = 0; i < ph.size(); ++i)
        out.push_back({ph[i], mv[i]});
    return out;
}

// The check of the current data row's "ph", "mv" and "temperature".
ElectrodeOutcome checkFetched() {
    // QFETCH looks a column up by name and type in the current row, which is why it works in a
    // helper. A test that calls this needs all three columns with exactly these names and types.
    QFETCH(QList<double>, ph);
    QFETCH(QList<double>, mv);
    QFETCH(double, temperature);
    return checkElectrode(points(ph, mv), temperature);
}

// Uses an absolute tolerance because the relative comparison QCOMPARE makes for doubles is useless
// around an expected 0, such as most offsets and residuals here. It is a macro so that the message
// can show the expression and a failure returns from the test itself. A NaN fails it too.
#define COMPARE_NEAR(actual, expected, tolerance)                                                  \
    QVERIFY2(std::abs((actual) - (expected)) <= (tolerance),                                       \
             qPrintable(QString("%1 is %2, expected %3").arg(#actual).arg(actual).arg(expected)))

} // namespace

class TestElectrode : public QObject {
    Q_OBJECT

  private slots:
    void figuresAndVerdict_data();
    void figuresAndVerdict();
    void refusals_data();
    void refusals();
    void verdictFollowsThresholds_data();
    void verdictFollowsThresholds();
    void everyOfferedBufferSetIsAccepted();
};

void TestElectrode::figuresAndVerdict_data() {
    QTest::addColumn<QList<double>>("ph");
    QTest::addColumn<QList<double>>("mv");
    QTest::addColumn<double>("temperature");
    QTest::addColumn<double>("slope");
    QTest::addColumn<double>("nernst");
    QTest::addColumn<double>("percent");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("residual");
    QTest::addColumn<Verdict>("verdict");

    const QList<double> twoBuffers{4.01, 9.18};
    const QList<double> threeBuffers{4.01, 6.86, 9.18};
    // The readings are 59.16 * 2.99 = 176.8884 mV at pH 4.01 and -59.16 * 2.18 = -128.9688 mV at
    // pH 9.18.
    QTest::newRow("ideal, 25 °C, two buffers")
        << twoBuffers << QList<double>{176.8884, -128.9688} << 25.0 << 59.16 << 59.16 << 100.0
        << 0.0 << 0.0 << Verdict::Good;
    QTest::newRow("ideal, 25 °C, three buffers")
        << threeBuffers << QList<double>{176.8884, 8.2824, -128.9688} << 25.0 << 59.16 << 59.16
        << 100.0 << 0.0 << 0.0 << Verdict::Good;
    // The lower limit itself counts as good. The next two rows go below it: 94 % falls between
    // good and replace, 89 % is past the replace limit.
    QTest::newRow("95 % slope is still good")
        << twoBuffers << QList<double>{168.04398, -122.52036} << 25.0 << 56.202 << 59.16 << 95.0
        << 0.0 << 0.0 << Verdict::Good;
    QTest::newRow("94 % slope: clean or check")
        << twoBuffers << QList<double>{166.275096, -121.230672} << 25.0 << 55.6104 << 59.16 << 94.0
        << 0.0 << 0.0 << Verdict::CleanOrCheck;
    QTest::newRow("89 % slope: replace")
        << QList<double>{4, 10} << readings({4, 10}, 52.6524, 0) << 25.0 << 52.6524 << 59.16 << 89.0
        << 0.0 << 0.0 << Verdict::Replace;
    // 63.0 / 59.16 is 106.49 %. Too steep a slope never leads to replacement here, only to
    // checking.
    QTest::newRow("slope above 105 %: check the buffers")
        << QList<double>{4, 10} << readings({4, 10}, 63.0, 0) << 25.0 << 63.0 << 59.16 << 106.49
        << 0.0 << 0.0 << Verdict::CleanOrCheck;
    QTest::newRow("offset +20 mV: clean or check")
        << QList<double>{4, 10} << QList<double>{197.48, -157.48} << 25.0 << 59.16 << 59.16 << 100.0
        << 20.0 << 0.0 << Verdict::CleanOrCheck;
    // The offset is judged by its size, whatever its sign, and the limit of 15 mV is still good.
    QTest::newRow("offset -15 mV is still good")
        << QList<double>{4, 10} << QList<double>{162.48, -192.48} << 25.0 << 59.16 << 59.16 << 100.0
        << -15.0 << 0.0 << Verdict::Good;
    QTest::newRow("offset +31 mV: replace")
        << QList<double>{4, 10} << QList<double>{208.48, -146.48} << 25.0 << 59.16 << 59.16 << 100.0
        << 31.0 << 0.0 << Verdict::Replace;
    // The slope keeps its sign, so swapped wires give -100 % and land below the replace limit
    // instead of passing as an ideal electrode.
    QTest::newRow("wired backwards: replace")
        << twoBuffers << QList<double>{-176.8884, 128.9688} << 25.0 << -59.16 << 59.16 << -100.0
        << 0.0 << 0.0 << Verdict::Replace;
    // The same outer readings: two buffers give the line through them, a third buffer off
    // that line moves the least-squares offset and shows as the residual.
    QTest::newRow("two buffers: the line through both")
        << QList<double>{4, 10} << QList<double>{177, -177} << 25.0 << 59.0 << 59.16 << 99.73 << 0.0
        << 0.0 << Verdict::Good;
    // The pH values average 7, so the offset is the mean reading, (177 + 6 - 177) / 3 = 2 mV. The
    // slope stays 354 / 6 = 59. The line misses the points by -2, 4 and -2 mV, and the largest
    // size, 4, is the residual.
    QTest::newRow("three buffers: least squares")
        << QList<double>{4, 7, 10} << QList<double>{177, 6, -177} << 25.0 << 59.0 << 59.16 << 99.73
        << 2.0 << 4.0 << Verdict::Good;
    // The ideal slope grows with absolute temperature: 59.16 * 310.15 / 298.15 = 61.5411 mV/pH.
    QTest::newRow("ideal at 37 °C") << twoBuffers << readings(twoBuffers, 61.5411, 0) << 37.0
                                    << 61.5411 << 61.5411 << 100.0 << 0.0 << 0.0 << Verdict::Good;
    // The same voltages as in the first row, but measured against the steeper ideal slope of 37
    // °C: 59.16 / 61.5411 is 96.13 %.
    QTest::newRow("25 °C slope read at 37 °C")
        << twoBuffers << QList<double>{176.8884, -128.9688} << 37.0 << 59.16 << 61.5411 << 96.13
        << 0.0 << 0.0 << Verdict::Good;
    QTest::newRow("0 °C, the lowest accepted")
        << twoBuffers << readings(twoBuffers, 54.1994, 0) << 0.0 << 54.1994 << 54.1994 << 100.0
        << 0.0 << 0.0 << Verdict::Good;
    // The temperature is accepted, and the verdict comes from the slope alone: the ideal is
    // 74.0418 mV/pH at 100 °C, of which 59.16 is only 79.90 %.
    QTest::newRow("100 °C, the highest accepted")
        << twoBuffers << readings(twoBuffers, 59.16, 0) << 100.0 << 59.16 << 74.0418 << 79.90 << 0.0
        << 0.0 << Verdict::Replace;
    // The spacing limit is inclusive. Its counterpart is the refused row with 0.99 pH.
    QTest::newRow("buffers exactly 1 pH apart are accepted")
        << QList<double>{4.01, 5.01} << QList<double>{176.8884, 117.7284} << 25.0 << 59.16 << 59.16
        << 100.0 << 0.0 << 0.0 << Verdict::Good;
}

void TestElectrode::figuresAndVerdict() {
    const ElectrodeOutcome outcome = checkFetched();
    // An outcome holds either a refusal or a result. Both are checked before the result is
    // dereferenced, since QVERIFY leaves the test when it fails.
    QVERIFY(!outcome.refusal);
    QVERIFY(outcome.result);
    const ElectrodeResult& r = *outcome.result;
    QFETCH(double, slope);
    QFETCH(double, nernst);
    QFETCH(double, percent);
    QFETCH(double, offset);
    QFETCH(double, residual);
    COMPARE_NEAR(r.slopeMvPerPh, slope, 0.001);
    COMPARE_NEAR(r.nernstMvPerPh, nernst, 0.0001);
    // The percentages in the table are rounded to two decimals, so the tolerance is half of the
    // last digit.
    COMPARE_NEAR(r.slopePercent, percent, 0.005);
    COMPARE_NEAR(r.offsetMv, offset, 0.001);
    COMPARE_NEAR(r.maxResidualMv, residual, 0.001);
    QTEST(r.verdict, "verdict");
}

void TestElectrode::refusals_data() {
    QTest::addColumn<QList<double>>("ph");
    QTest::addColumn<QList<double>>("mv");
    QTest::addColumn<double>("temperature");
    QTest::addColumn<Refusal>("refusal");

    QTest::newRow("no buffer") << QList<double>{} << QList<double>{} << 25.0
                               << Refusal::TooFewBuffers;
    QTest::newRow("one buffer") << QList<double>{7.0} << QList<double>{0.0} << 25.0
                                << Refusal::TooFewBuffers;
    // Equal values are also closer than 1 pH, but they have their own refusal, and that one must
    // win.
    QTest::newRow("the same buffer twice")
        << QList<double>{6.86, 6.86} << QList<double>{8.0, 9.0} << 25.0 << Refusal::SamePh;
    QTest::newRow("both neutral buffers, 0.14 pH apart")
        << QList<double>{6.86, 7.00} << QList<double>{8.3, 0.0} << 25.0 << Refusal::BuffersTooClose;
    QTest::newRow("0.99 pH apart") << QList<double>{4.01, 5.0} << QList<double>{177.0, 118.0}
                                   << 25.0 << Refusal::BuffersTooClose;
    // Every pair counts, not just the outermost: 4.01 and 9.18 alone would be accepted, but the
    // repeated 9.18 refuses the whole set. The row after it does the same with 6.86 and 7.00.
    QTest::newRow("three buffers, two the same")
        << QList<double>{4.01, 9.18, 9.18} << QList<double>{177.0, -129.0, -129.0} << 25.0
        << Refusal::SamePh;
    QTest::newRow("three buffers, two close")
        << QList<double>{4.01, 6.86, 7.00} << QList<double>{177.0, 8.3, 0.0} << 25.0
        << Refusal::BuffersTooClose;
    QTest::newRow("below 0 °C") << QList<double>{4.01, 9.18} << QList<double>{177.0, -129.0} << -0.1
                                << Refusal::TemperatureOutOfRange;
    QTest::newRow("above 100 °C") << QList<double>{4.01, 9.18} << QList<double>{177.0, -129.0}
                                  << 100.1 << Refusal::TemperatureOutOfRange;
    // A NaN compares false with both ends of a range, so it needs a test of its own and must not
    // be reported as out of range.
    QTest::newRow("temperature not a number")
        << QList<double>{4.01, 9.18} << QList<double>{177.0, -129.0} << kNaN << Refusal::NotANumber;
    QTest::newRow("reading not a number")
        << QList<double>{4.01, 9.18} << QList<double>{177.0, kNaN} << 25.0 << Refusal::NotANumber;
    // The voltages fit a normal electrode at these pH values, so only the range of the pH can
    // cause the refusal. The same goes for the next row.
    QTest::newRow("pH above 14") << QList<double>{4.01, 14.5} << QList<double>{177.0, -444.0}
                                 << 25.0 << Refusal::PhOutOfRange;
    QTest::newRow("pH below 0") << QList<double>{-1.0, 7.0} << QList<double>{473.0, 0.0} << 25.0
                                << Refusal::PhOutOfRange;
}

void TestElectrode::refusals() {
    const ElectrodeOutcome outcome = checkFetched();
    QVERIFY(!outcome.result);
    QVERIFY(outcome.refusal);
    QTEST(*outcome.refusal, "refusal");
}

void TestElectrode::verdictFollowsThresholds_data() {
    QTest::addColumn<double>("slope"); // mV/pH at 25 °C, so 59.16 is 100 %
    QTest::addColumn<double>("offset");
    QTest::addColumn<Thresholds>("thresholds");
    QTest::addColumn<Verdict>("verdict");

    const double s93 = 59.16 * 0.93;
    const double s88 = 59.16 * 0.88;
    QTest::newRow("93 %, default limits") << s93 << 0.0 << Thresholds{} << Verdict::CleanOrCheck;
    // Only the first number differs from the usual limits, the lowest slope that is good. The
    // others are the highest good slope, the largest good offset, the slope below which to
    // replace, and the offset above which to replace.
    QTest::newRow("93 %, good from 92 %")
        << s93 << 0.0 << Thresholds{92, 105, 15, 90, 30} << Verdict::Good;
    QTest::newRow("88 %, replace below 85 %")
        << s88 << 0.0 << Thresholds{95, 105, 15, 85, 30} << Verdict::CleanOrCheck;
    // 25 mV is past the good limit of 15 as well as the replace limit of 20, and the more severe
    // verdict wins.
    QTest::newRow("offset 25 mV, replace above 20 mV")
        << 59.16 << 25.0 << Thresholds{95, 105, 15, 90, 20} << Verdict::Replace;
    // The same offset with the good limit raised to exactly 25, which includes the limit itself.
    QTest::newRow("offset 25 mV, good up to 25 mV")
        << 59.16 << 25.0 << Thresholds{95, 105, 25, 90, 30} << Verdict::Good;
    QTest::newRow("110 %, good up to 115 %")
        << 59.16 * 1.1 << 0.0 << Thresholds{95, 115, 15, 90, 30} << Verdict::Good;
}

void TestElectrode::verdictFollowsThresholds() {
    QFETCH(double, slope);
    QFETCH(double, offset);
    QFETCH(Thresholds, thresholds);

    // The points lie on one straight line, so the fit returns the row's slope and offset, and the
    // verdict depends on nothing but these and the thresholds.
    const QList<double> ph{4.01, 6.86, 9.18};
    const ElectrodeOutcome outcome =
        checkElectrode(points(ph, readings(ph, slope, offset)), 25.0, thresholds);
    QVERIFY(outcome.result);
    QTEST(outcome.result->verdict, "verdict");
}

// Whatever combination of the offered buffers the operator picks, two or three of them, the
// check computes: no offered pair is closer than the spacing it insists on.
void TestElectrode::everyOfferedBufferSetIsAccepted() {
    const auto& offered = bufferChoices();
    // Guards the three subscripts below, which take the groups in the order acid, neutral,
    // alkaline.
    QCOMPARE(offered.size(), size_t(3));
    for (double acid : offered[0]) {
        for (double neutral : offered[1]) {
            for (double alkaline : offered[2]) {
                for (const QList<double>& ph :
                     {QList<double>{acid, neutral, alkaline}, QList<double>{acid, neutral},
                      QList<double>{neutral, alkaline}, QList<double>{acid, alkaline}}) {
                    const auto outcome = checkElectrode(points(ph, readings(ph, 59.16, 0)), 25.0);
                    // The message names all three buffers of the round even when the set that
                    // failed was only a pair of them.
                    QVERIFY2(
                        outcome.result,
                        qPrintable(
                            QString("buffers %1, %2, %3").arg(acid).arg(neutral).arg(alkaline)));
                    QCOMPARE(outcome.result->verdict, Verdict::Good);
                }
            }
        }
    }
}

// No application object is created, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestElectrode)
#include "tst_electrode.moc"
