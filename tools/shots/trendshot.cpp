// The screenshots of the trend window for docs/: the window polls the virtual sensor while an
// electrode taken from a pH 4.01 buffer settles in a pH 6.86 one, a recording runs, and after
// a little over a minute the trend window is taken (trend.png). Then the sensor stops
// answering for a while, answers again, and stops again: the trend window is taken once more
// (trend-gap.png), with the gap in the line and the badges saying that the data is missing.
// Run under a virtual display (or with QT_QPA_PLATFORM=offscreen):
//
//   xvfb-run -a -s "-screen 0 1280x900x24" phcom-shot-trend docs [main-window.png [gap.png]]
//
// The main window is taken with the first picture, and with the second one too when asked.

#include "recording/csvrecord.h"
#include "session/replyrecording.h"
#include "sim/virtualsensor.h"
#include "transport/commset.h"
#include "ui/frmmain.h"
#include "ui/trendtools.h"
#include "ui/trendwindow.h"

#include "tools/shots/shotdesk.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

constexpr double kFrom = 4.01; // the buffer the electrode comes from
constexpr double kTo = 6.86;   // the buffer it settles in
constexpr double kTauS = 7.0;  // time constant of the electrode's response
constexpr int kRunMs = 75'000; // how long the window polls before the picture
// Then: no answer, answers again, no answer again until the second picture.
constexpr int kSilentMs = 12'000;
constexpr int kBackMs = 25'000;
constexpr int kSilentAgainMs = 4'000;

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));

    phcom::shots::Desk desk;
    if (!desk.start("trendshot"))
        return 1;
    phcom::sim::VirtualSensor& sensor = *desk.sensor;
    // The electrode's response, with the noise of the last digit.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-0.6, 0.6);
    QElapsedTimer clock;
    clock.start();
    QTimer electrode;
    QObject::connect(&electrode, &QTimer::timeout, [&] {
        const double t = double(clock.elapsed()) / 1000.0;
        const double ph = kTo + (kFrom - kTo) * std::exp(-t / kTauS);
        const double mv = 500 + 59.16 * (7 - ph) + noise(rng);
        sensor.setRegister(0, std::uint16_t(std::lround(ph * 100 + noise(rng) / 1.2)));
        sensor.setRegister(1, std::uint16_t(std::lround(mv)));
        sensor.setRegister(2, std::uint16_t(std::lround(mv * 65535 / 2500)));
    });
    electrode.start(50);

    phcom::frmMain window;
    window.load();
    window.show();
    window.setText(QStringLiteral("txtDataLength"), QStringLiteral("3"));
    window.setText(QStringLiteral("txtTimerSet"), QStringLiteral("100"));
    window.logic().polling().cmdOneM_Click();

    phcom::TrendTools& tools = *phcom::trendTools(window);
    QString error;
    const QString record =
        phcom::recording::defaultRecordPath(desk.work.path(), QDateTime::currentDateTime());
    if (!tools.recording().start(record, QString(), &error)) {
        std::fprintf(stderr, "trendshot: %s\n", qPrintable(error));
        return 1;
    }
    phcom::TrendWindow& trend = tools.trendWindow();
    trend.findChild<QComboBox*>(QStringLiteral("cboSpan"))->setCurrentIndex(3);
    trend.show();
    trend.move(window.geometry().topRight() + QPoint(16, 0));
    phcom::shots::waitMs(kRunMs);
    trend.redraw();
    phcom::shots::waitMs(300);

    // Beside each picture of the trend, the main window's when a path is given for it.
    const QDir beside;
    bool ok = phcom::shots::save(trend, out, QStringLiteral("trend.png"));
    if (argc > 2)
        ok = phcom::shots::save(window, beside, QString::fromLocal8Bit(argv[2])) && ok;

    const auto silent = [&](int ms) {
        sensor.setFault(phcom::sim::FaultPlan::everyNth(phcom::sim::Fault::NoReply, 1));
        phcom::shots::waitMs(ms);
    };
    silent(kSilentMs);
    sensor.setFault({});
    phcom::shots::waitMs(kBackMs);
    silent(kSilentAgainMs);
    trend.redraw();
    phcom::shots::waitMs(300);
    ok = phcom::shots::save(trend, out, QStringLiteral("trend-gap.png")) && ok;
    if (argc > 3)
        ok = phcom::shots::save(window, beside, QString::fromLocal8Bit(argv[3])) && ok;
    window.logic().polling().cmdStopOnce_Click();
    tools.recording().stop();
    sensor.stop();
    return ok ? 0 : 1;
}
