// The virtual sensor's faults as pure functions, without a line or a thread: which replies a
// plan hits, and what each fault makes of a reply.

#include "modbus/rtureply.h"
#include "sim/faults.h"
#include "tests/support/simtestutil.h"

#include <QTest>

using namespace phcom::sim;
using namespace phcom::simtest;
using phcom::modbus::ReplyView;
using std::chrono::milliseconds;

Q_DECLARE_METATYPE(phcom::sim::FaultPlan)

namespace {

// Runs `plan` over `replies` replies as the sensor does (a once-plan that fires is dropped):
// 'x' for a reply with the plan's fault, '.' for one without, '?' for any other fault.
QString pattern(FaultPlan plan, int replies, Random& rng) {
    QString out;
    for (int n = 1; n <= replies; ++n) {
        const FaultChoice c = chooseFault(plan, std::uint64_t(n), rng);
        out += c.fault == Fault::None ? QLatin1Char('.')
               : c.fault == plan.kind ? QLatin1Char('x')
                                      : QLatin1Char('?');
        if (c.planUsedUp)
            plan = {};
    }
    return out;
}

// The reply of a frozen sensor at address 1 to a read of registers 0..2.
const QString kRead3 = QStringLiteral("01 03 00 00 00 03");
const QString kReply3 = QStringLiteral("01 03 06 02 BC 01 F4 33 33");

} // namespace

class TestSimFaults : public QObject {
    Q_OBJECT

  private slots:
    void plans_data();
    void plans();
    void probabilityHitsItsRate_data();
    void probabilityHitsItsRate();
    void onlyProbabilityDraws();
    void shapes_data();
    void shapes();
    void wrongAddressWrapsAt247();
};

void TestSimFaults::plans_data() {
    QTest::addColumn<FaultPlan>("plan");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << FaultPlan{} << ".......";
    QTest::newRow("none with an every rate")
        << FaultPlan{Fault::None, FaultPlan::Rate::Every, 1, 0.0} << ".......";
    QTest::newRow("once") << FaultPlan::once(Fault::NoReply) << "x......";
    QTest::newRow("every reply") << FaultPlan::everyNth(Fault::BadCrc, 1) << "xxxxxxx";
    QTest::newRow("every 3rd") << FaultPlan::everyNth(Fault::Noise, 3) << "..x..x.";
    QTest::newRow("every 0th counts as every reply")
        << FaultPlan::everyNth(Fault::Noise, 0) << "xxxxxxx";
    QTest::newRow("probability 0") << FaultPlan::withProbability(Fault::HangUp, 0.0) << ".......";
    QTest::newRow("probability 1") << FaultPlan::withProbability(Fault::HangUp, 1.0) << "xxxxxxx";
}

void TestSimFaults::plans() {
    QFETCH(FaultPlan, plan);
    QFETCH(QString, expected);
    Random rng(1);
    QCOMPARE(pattern(plan, int(expected.size()), rng), expected);
    // A once-plan is used up by the reply it hits, and only by that one.
    const FaultChoice first = chooseFault(plan, 1, rng);
    QCOMPARE(first.planUsedUp, plan.rate == FaultPlan::Rate::Once && plan.kind != Fault::None);
}

void TestSimFaults::probabilityHitsItsRate_data() {
    QTest::addColumn<double>("probability");
    QTest::addColumn<quint64>("seed");
    QTest::newRow("0.1, seed 1") << 0.1 << quint64(1);
    QTest::newRow("0.5, seed 1") << 0.5 << quint64(1);
    QTest::newRow("0.5, seed 7") << 0.5 << quint64(7);
    QTest::newRow("0.9, seed 42") << 0.9 << quint64(42);
}

// With a fixed seed the hits are the same on every run; over 10000 replies they come within
// 2 % of the rate (about six standard deviations at 0.5), so a skewed draw shows.
void TestSimFaults::probabilityHitsItsRate() {
    QFETCH(double, probability);
    QFETCH(quint64, seed);
    constexpr int kReplies = 10000;
    Random rng(seed), again(seed);
    const FaultPlan plan = FaultPlan::withProbability(Fault::NoReply, probability);
    const QString hits = pattern(plan, kReplies, rng);
    const double rate = double(hits.count(QLatin1Char('x'))) / kReplies;
    QVERIFY2(qAbs(rate - probability) < 0.02, qPrintable(QString::number(rate)));
    QCOMPARE(pattern(plan, kReplies, again), hits);
}

// The garbage of faults comes from the same generator: a plan that does not draw must leave
// it where it was, so that a seed gives the same garbage whatever the plan.
void TestSimFaults::onlyProbabilityDraws() {
    const FaultPlan plans[] = {FaultPlan{}, FaultPlan::once(Fault::Noise),
                               FaultPlan::everyNth(Fault::Noise, 2),
                               FaultPlan::withProbability(Fault::Noise, 0.5)};
    for (const FaultPlan& plan : plans) {
        Random rng(5), untouched(5);
        chooseFault(plan, 1, rng);
        if (plan.rate == FaultPlan::Rate::Probability)
            untouched.next();
        QCOMPARE(rng.next(), untouched.next());
    }
}

void TestSimFaults::shapes_data() {
    // Expected bytes as hex patterns: "gg" stands for a garbage byte, which must be the next
    // value of the generator; the second part goes out after the pause.
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<bool>("hangUp");
    // What a master makes of the bytes (first and second together).
    QTest::addColumn<int>("verdict");

    const Bytes good = frameOf(kReply3);
    const QString reply = hexOf(good);
    const QString badCrc =
        reply.left(reply.size() - 6) + " " +
        hexOf(Bytes{std::uint8_t(good[9] ^ 0xFF), std::uint8_t(good[10] ^ 0xFF)});
    using V = ReplyView::Verdict;
    auto row = [](Fault f) -> QTestData& { return QTest::newRow(faultName(f)) << int(f); };

    row(Fault::None) << reply << "" << 0 << false << int(V::Ok);
    row(Fault::BadCrc) << badCrc << "" << 0 << false << int(V::BadCrc);
    row(Fault::WrongAddress) << hexOf(frameOf("02 03 06 02 BC 01 F4 33 33")) << "" << 0 << false
                             << int(V::OtherAddress);
    row(Fault::Exception) << hexOf(frameOf("01 83 04")) << "" << 0 << false << int(V::Exception);
    row(Fault::Truncated) << reply.left(reply.size() - 9) << "" << 0 << false << int(V::Incomplete);
    row(Fault::ExtraBytes) << reply + " gg gg gg"
                           << "" << 0 << false << int(V::Ok);
    row(Fault::Noise) << "gg gg gg " + reply << "" << 0 << false << int(V::Ok);
    row(Fault::NoReply) << ""
                        << "" << 0 << false << int(V::Incomplete);
    row(Fault::SplitReply) << reply.left(14) << reply.mid(15) << 40 << false << int(V::Ok);
    row(Fault::HangUp) << ""
                       << "" << 0 << true << int(V::Incomplete);
}

void TestSimFaults::shapes() {
    QFETCH(int, fault);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, pauseMs);
    QFETCH(bool, hangUp);
    QFETCH(int, verdict);

    Random rng(3), garbage(3);
    const Bytes request = frameOf(kRead3);
    const ShapedReply out =
        shapeReply(Fault(fault), frameOf(kReply3), request, milliseconds(40), rng);

    QString expected = first;
    for (qsizetype at = expected.indexOf(QLatin1String("gg")); at >= 0;
         at = expected.indexOf(QLatin1String("gg")))
        expected.replace(at, 2, hexOf(Bytes{std::uint8_t(garbage.next())}));
    QCOMPARE(hexOf(out.first), expected);
    QCOMPARE(hexOf(out.second), second);
    QCOMPARE(out.pause, milliseconds(pauseMs));
    QCOMPARE(out.hangUp, hangUp);
    // The generator moved on by exactly the garbage drawn.
    QCOMPARE(rng.next(), garbage.next());

    Bytes wire = out.first;
    wire.insert(wire.end(), out.second.begin(), out.second.end());
    phcom::modbus::Request asked{};
    std::copy_n(request.begin(), asked.size(), asked.begin());
    QCOMPARE(int(phcom::modbus::parseReply(wire, asked).verdict), verdict);
}

void TestSimFaults::wrongAddressWrapsAt247() {
    Random rng(1);
    const ShapedReply out = shapeReply(Fault::WrongAddress, frameOf("F7 25 01 F7"),
                                       frameOf("FA 25 02 00 00 01"), milliseconds(0), rng);
    QCOMPARE(hexOf(out.first), hexOf(frameOf("01 25 01 F7")));
}

QTEST_GUILESS_MAIN(TestSimFaults)
#include "tst_simfaults.moc"
