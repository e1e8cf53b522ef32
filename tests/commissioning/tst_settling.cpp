#include "commissioning/settling.h"

#include <QTest>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

using namespace phcom::commissioning;
using phcom::analysis::Sample;

namespace {

// An electrode in a buffer: the voltage it gives t seconds after it went in.
using Electrode = std::function<double(double t)>;

// Gaussian noise of standard deviation 1 from a fixed seed, the same on every platform.
class Noise {
  public:
    double next() {
        const double u1 = (double(step() >> 11) + 1.0) / 9007199254740993.0;
        const double u2 = double(step() >> 11) / 9007199254740992.0;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2 * M_PI * u2);
    }

  private:
    std::uint64_t step() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return state_;
    }
    std::uint64_t state_ = 0x2545F4914F6CDD1DULL;
};

Electrode noisy(Electrode e, double sigma) {
    auto noise = std::make_shared<Noise>();
    return [e, sigma, noise](double t) { return e(t) + sigma * noise->next(); };
}

// When the readings, one a second from the moment the electrode goes in, first show it settled
// (none within `until` seconds: empty), and the voltage taken then.
struct Taken {
    double at = 0;
    double mv = 0;
};
std::optional<Taken> firstSettled(const Electrode& electrode, double until,
                                  const std::vector<double>& silent = {}) {
    std::vector<Sample> series;
    const SettlingRule rule;
    for (double t = 0; t <= until; t += 1) {
        const double mv = electrode(t);
        if (std::find(silent.begin(), silent.end(), t) == silent.end())
            series.push_back({t, mv});
        const Settling s = assessSettling(series, t, rule);
        if (s.state == Settling::State::Settled)
            return Taken{t, s.meanMv};
    }
    return std::nullopt;
}

} // namespace

Q_DECLARE_METATYPE(Electrode)

class TestSettling : public QObject {
    Q_OBJECT

  private slots:
    void electrodes_data();
    void electrodes();
    void verdictWhileWaiting();
};

// Each row: a simulated electrode (its voltage once a second, from the moment it goes in) ->
// taken or refused within two minutes, and if taken: when (from, to, seconds) and the voltage
// it settles to. The limit is the default: 0.5 mV a minute.
void TestSettling::electrodes_data() {
    QTest::addColumn<Electrode>("electrode");
    QTest::addColumn<std::vector<double>>("silent"); // seconds with no reading
    QTest::addColumn<bool>("taken");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("settlesTo");

    const std::vector<double> none;
    const Electrode steady = [](double) { return 612.3; };
    QTest::newRow("steady: at the shortest span") << steady << none << true << 8.0 << 8.0 << 612.3;
    QTest::newRow("steady, flickering one step of 0.1 mV")
        << Electrode([](double t) { return 612.3 + 0.1 * (int(t) % 2); }) << none << true << 8.0
        << 12.0 << 612.35;
    QTest::newRow("settling in 10 s (time constant 2 s, 30 mV off)")
        << Electrode([](double t) { return 600 + 30 * std::exp(-t / 2); }) << none << true << 14.0
        << 24.0 << 600.0;
    QTest::newRow("slow exponential settling (time constant 10 s): when its slope is in")
        << Electrode([](double t) { return 600 + 30 * std::exp(-t / 10); }) << none << true << 59.0
        << 75.0 << 600.0;
    QTest::newRow("steady drift within the limit (0.3 mV/min)")
        << Electrode([](double t) { return 600 + 0.3 * t / 60; }) << none << true << 8.0 << 8.0
        << 600.0;
    QTest::newRow("steady drift beyond the limit (0.6 mV/min): refused")
        << Electrode([](double t) { return 600 + 0.6 * t / 60; }) << none << false << 0.0 << 0.0
        << 0.0;
    QTest::newRow("steady drift of a dying electrode (20 mV/min): refused")
        << Electrode([](double t) { return 600 - 20 * t / 60; }) << none << false << 0.0 << 0.0
        << 0.0;
    QTest::newRow("noisy (0.1 mV): needs a longer span to show it")
        << noisy(steady, 0.1) << none << true << 12.0 << 35.0 << 612.3;
    QTest::newRow("very noisy (0.6 mV): refused")
        << noisy(steady, 0.6) << none << false << 0.0 << 0.0 << 0.0;
    QTest::newRow("one step (electrode put in late): the shortest span after it")
        << Electrode([](double t) { return t < 5 ? 800.0 : 612.3; }) << none << true << 13.0 << 13.0
        << 612.3;
    QTest::newRow("step jumps of 3 mV every 6 s (a bubble, a loose cable): refused")
        << Electrode([](double t) { return 612.3 + 3 * (int(t / 6) % 2); }) << none << false << 0.0
        << 0.0 << 0.0;
    QTest::newRow("readings missing for 5 s: only those after the gap count")
        << steady << std::vector<double>{3, 4, 5, 6, 7} << true << 16.0 << 16.0 << 612.3;
}

void TestSettling::electrodes() {
    QFETCH(Electrode, electrode);
    QFETCH(std::vector<double>, silent);
    QFETCH(bool, taken);
    const auto t = firstSettled(electrode, 120, silent);
    if (t)
        qInfo("taken at %.0f s: %.3f mV", t->at, t->mv);
    QCOMPARE(bool(t), taken);
    if (!t)
        return;
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, settlesTo);
    QVERIFY2(t->at >= from && t->at <= to, qPrintable(QString::number(t->at)));
    QVERIFY2(std::abs(t->mv - settlesTo) <= 0.2, qPrintable(QString::number(t->mv, 'f', 3)));
}

// What an operator is shown while waiting: nothing before a span could show it, then the drift
// fitted over the readings and its bound; nothing from readings that have stopped.
void TestSettling::verdictWhileWaiting() {
    std::vector<Sample> series;
    for (int t = 0; t <= 40; ++t)
        series.push_back({double(t), 600 - 20 * t / 60.0});
    const SettlingRule rule;
    QCOMPARE(assessSettling({}, 0, rule).state, Settling::State::Gathering);
    QCOMPARE(assessSettling(series, 7, rule).state, Settling::State::Gathering);
    const Settling drifting = assessSettling(series, 40, rule);
    QCOMPARE(drifting.state, Settling::State::Drifting);
    QCOMPARE(drifting.spanSeconds, 30.0);
    QVERIFY(std::abs(drifting.driftPerMinute + 20) < 1e-9);
    QVERIFY(drifting.driftBoundPerMinute >= 20 - 1e-9);
    // The readings stopped at 40 s: at 50 s they say nothing.
    QCOMPARE(assessSettling(series, 50, rule).state, Settling::State::Gathering);
}

QTEST_APPLESS_MAIN(TestSettling)
#include "tst_settling.moc"
