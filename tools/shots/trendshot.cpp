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
#include "sim/virtualsensor.h"
#include "transport/commset.h"
#include "ui/frmmain.h"
#include "ui/replyrecording.h"
#include "ui/trendtools.h"
#include "ui/trendwindow.h"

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

void waitMs(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));

    QTemporaryDir work;
    const QString ports = QDir(work.path()).filePath(QStringLiteral("ports"));
    QDir().mkpath(ports);
    qputenv("PHCOM_PORTS", ports.toLocal8Bit());
    QFile commSet(QDir(work.path()).filePath(QStringLiteral("comm.set")));
    if (!commSet.open(QIODevice::WriteOnly) || commSet.write("1,19200\r\n") != 9)
        return 1;
    commSet.close();
    phcom::CommSet::setDirectoryOverride(work.path());

    phcom::sim::SensorOptions so;
    so.linkPath = QDir(ports).filePath(QStringLiteral("COM1")).toStdString();
    phcom::sim::VirtualSensor sensor(so);
    if (!sensor.start()) {
        std::fprintf(stderr, "trendshot: sensor: %s\n", sensor.lastError().c_str());
        return 1;
    }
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
        phcom::recording::defaultRecordPath(work.path(), QDateTime::currentDateTime());
    if (!tools.recording().start(record, QString(), &error)) {
        std::fprintf(stderr, "trendshot: %s\n", qPrintable(error));
        return 1;
    }
    phcom::TrendWindow& trend = tools.trendWindow();
    trend.findChild<QComboBox*>(QStringLiteral("cboSpan"))->setCurrentIndex(3);
    trend.show();
    trend.move(window.geometry().topRight() + QPoint(16, 0));
    waitMs(kRunMs);
    trend.redraw();
    waitMs(300);

    bool ok = true;
    const auto save = [&](QWidget& w, const QString& path) {
        const bool saved = w.grab().save(path);
        std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
        ok = ok && saved;
    };
    save(trend, out.filePath(QStringLiteral("trend.png")));
    if (argc > 2)
        save(window, QString::fromLocal8Bit(argv[2]));

    const auto silent = [&](int ms) {
        sensor.setFault(phcom::sim::FaultPlan::everyNth(phcom::sim::Fault::NoReply, 1));
        waitMs(ms);
    };
    silent(kSilentMs);
    sensor.setFault({});
    waitMs(kBackMs);
    silent(kSilentAgainMs);
    trend.redraw();
    waitMs(300);
    save(trend, out.filePath(QStringLiteral("trend-gap.png")));
    if (argc > 3)
        save(window, QString::fromLocal8Bit(argv[3]));
    window.logic().polling().cmdStopOnce_Click();
    tools.recording().stop();
    sensor.stop();
    return ok ? 0 : 1;
}
