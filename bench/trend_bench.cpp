// trend-bench: what the session trend and the trend window cost.
//
//   trend-bench cpu [--ports DIR] [--interval MS] [--phase-seconds S] [--rounds N]
//                   [--prefill-minutes M]
//       polling at 50 ms with the trend window closed and open in turn, in the order closed,
//       open, open, closed, closed, open, ... (N phases of each), so that a drift of
//       the machine's load falls on both alike. Each phase prints the CPU time of the process
//       and of the GUI thread as a share of one core, the polls made and the machine's load;
//       then the medians and their ratio. With --ports, against a sensor already linked at
//       DIR/COM1 (its CPU not counted); otherwise the virtual sensor runs in this process.
//       The trend starts with M minutes (default 10) of points, so that the span shown is
//       full from the first phase.
//   trend-bench memory [--hours H] [--interval MS]
//       the memory of H hours (default 8) of points at the interval (default 50 ms) in the
//       session trend, and the time the trend window takes to draw all of them.

#include "bench/benchutil.h"

#include "session/sessiontrend.h"
#include "sim/virtualsensor.h"
#include "transport/commset.h"
#include "ui/frmmain.h"
#include "ui/trendtools.h"
#include "ui/trendwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <map>
#include <sys/resource.h>

using phcom::frmMain;

namespace {

// "--key value" options after the mode.
std::map<std::string, std::string> options(int argc, char** argv) {
    std::map<std::string, std::string> out;
    for (int i = 2; i + 1 < argc; i += 2)
        out[std::string(argv[i]).substr(2)] = argv[i + 1];
    return out;
}

double option(const std::map<std::string, std::string>& o, const char* key, double fallback) {
    const auto it = o.find(key);
    return it == o.end() ? fallback : std::atof(it->second.c_str());
}

double cpuSeconds(int who) {
    rusage ru{};
    getrusage(who, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readLine().split(' ').value(0).toDouble() : -1;
}

void runFor(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// `points` readings `interval` ms apart up to `end`: a slow swing of 0.8 pH around 7 with
// the voltage and AD value that go with it, in the steps the sensor reports.
void fill(phcom::SessionTrend& trend, const QDateTime& end, std::size_t points, int interval) {
    const QDateTime start = end.addMSecs(-qint64(points - 1) * interval);
    for (std::size_t i = 0; i < points; ++i) {
        const double t = double(i) * interval / 1000.0;
        phcom::sensor::Reading r;
        r.ph = std::round((7.0 + 0.8 * std::sin(t / 600.0)) * 100) / 100;
        r.mv = std::round(500 + 59.16 * (7 - *r.ph));
        r.ad = std::round(*r.mv * 65535 / 2500);
        trend.add(start.addMSecs(qint64(i) * interval), r);
    }
}

double median(std::vector<double> v) {
    return bench::summarize(std::move(v)).median;
}

int cpu(const std::map<std::string, std::string>& o) {
    const int interval = int(option(o, "interval", 50));
    const double phase = option(o, "phase-seconds", 20);
    const int rounds = int(option(o, "rounds", 8));

    QTemporaryDir settings;
    QTemporaryDir ports;
    std::unique_ptr<phcom::sim::VirtualSensor> sensor;
    if (const auto it = o.find("ports"); it != o.end()) {
        qputenv("PHCOM_PORTS", QByteArray::fromStdString(it->second));
    } else {
        phcom::sim::SensorOptions so;
        so.linkPath = QDir(ports.path()).filePath(QStringLiteral("COM1")).toStdString();
        sensor = std::make_unique<phcom::sim::VirtualSensor>(so);
        if (!sensor->start()) {
            std::fprintf(stderr, "trend-bench: sensor: %s\n", sensor->lastError().c_str());
            return 1;
        }
        qputenv("PHCOM_PORTS", ports.path().toLocal8Bit());
    }
    QFile commSet(QDir(settings.path()).filePath(QStringLiteral("comm.set")));
    if (!commSet.open(QIODevice::WriteOnly) || commSet.write("1,19200\r\n") != 9)
        return 1;
    commSet.close();
    phcom::CommSet::setDirectoryOverride(settings.path());

    frmMain w;
    w.setMessageSink([](const QString& text, const QString&, phcom::MsgIcon) {
        std::fprintf(stderr, "trend-bench: message: %s\n", qPrintable(text));
    });
    w.load();
    w.show();
    if (!w.comm().PortOpen()) {
        std::fprintf(stderr, "trend-bench: the window did not open COM1\n");
        return 1;
    }
    w.setText(QStringLiteral("txtDataLength"), QStringLiteral("3"));
    w.setText(QStringLiteral("txtTimerSet"), QString::number(interval));
    // The span shown (5 min) full from the start, as after the first minutes of a shift.
    fill(phcom::trendTools(w)->trend(), QDateTime::currentDateTimeUtc(),
         std::size_t(option(o, "prefill-minutes", 10) * 60'000 / interval), interval);
    w.logic().polling().cmdOneM_Click();
    phcom::TrendWindow& trend = phcom::trendTools(w)->trendWindow();
    runFor(3); // warm up: the first points, the port settled

    std::vector<double> cpu[2], gui[2];
    const char* names[] = {"closed", "open"};
    for (int i = 0; i < 2 * rounds; ++i) {
        const int open = (i + 1) / 2 % 2; // closed, open, open, closed, closed, open, ...
        trend.setVisible(open != 0);
        runFor(0.5); // the window shown (or hidden) and drawn once before measuring
        const long polls0 = w.text(QStringLiteral("lblCounter")).toLong();
        const double load0 = loadAverage();
        const std::int64_t t0 = bench::nowNs();
        const double self0 = cpuSeconds(RUSAGE_SELF);
        const double thread0 = cpuSeconds(RUSAGE_THREAD);
        runFor(phase);
        const double wall = double(bench::nowNs() - t0) / 1e9;
        const double self = (cpuSeconds(RUSAGE_SELF) - self0) / wall * 100;
        const double thread = (cpuSeconds(RUSAGE_THREAD) - thread0) / wall * 100;
        cpu[open].push_back(self);
        gui[open].push_back(thread);
        std::printf("PHASE %d %s cpu=%.2f%% gui=%.2f%% polls=%ld points=%zu load=%.2f-%.2f\n",
                    i + 1, names[open], self, thread,
                    w.text(QStringLiteral("lblCounter")).toLong() - polls0,
                    phcom::trendTools(w)->trend().store().size(), load0, loadAverage());
        std::fflush(stdout);
    }
    w.logic().polling().cmdStopOnce_Click();
    for (int open : {0, 1}) {
        bench::printSummary(std::string("trend.cpu.") + names[open], cpu[open], "%core");
        bench::printSummary(std::string("trend.cpu_gui.") + names[open], gui[open], "%core");
    }
    bench::printValue("trend.cpu.open_over_closed", median(cpu[1]) / median(cpu[0]), "ratio");
    bench::printValue("trend.cpu_gui.open_over_closed", median(gui[1]) / median(gui[0]), "ratio");
    if (sensor)
        sensor->stop();
    return 0;
}

int memory(const std::map<std::string, std::string>& o) {
    const double hours = option(o, "hours", 8);
    const int interval = int(option(o, "interval", 50));
    const auto points = std::size_t(hours * 3600 * 1000 / interval);

    frmMain w; // not started up: no port, only the trend and its window
    phcom::SessionTrend& trend = phcom::trendTools(w)->trend();
    const QDateTime end = QDateTime::currentDateTimeUtc();
    const long rss0 = bench::statusKb("VmRSS");
    fill(trend, end, points, interval);
    const long rss1 = bench::statusKb("VmRSS");
    bench::printValue("trend.mem.points", double(trend.store().size()), "points");
    bench::printValue("trend.mem.store", double(trend.store().bytesUsed()) / 1048576.0, "MiB");
    bench::printValue("trend.mem.rss_growth", double(rss1 - rss0) / 1024.0, "MiB");

    // Drawing the whole session, as the window's timer does while it is shown.
    QDateTime now = end;
    trend.setClock([&now] { return now; });
    phcom::TrendWindow& window = phcom::trendTools(w)->trendWindow();
    window.findChild<QComboBox*>(QStringLiteral("cboSpan"))->setCurrentIndex(3);
    window.show();
    runFor(0.5);
    std::vector<double> ms;
    for (int i = 0; i < 20; ++i) {
        now = now.addMSecs(phcom::TrendWindow::kRedrawMs); // the time axis moves on
        const std::int64_t t0 = bench::nowNs();
        window.redraw();
        // The chart's scene and the window painted, not only the series replaced.
        for (int k = 0; k < 3; ++k)
            QCoreApplication::processEvents();
        ms.push_back(double(bench::nowNs() - t0) / 1e6);
    }
    bench::printSummary("trend.redraw_all", ms, "ms");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("phcom"));
    const std::string mode = argc > 1 ? argv[1] : "";
    const auto o = options(argc, argv);
    if (mode == "cpu")
        return cpu(o);
    if (mode == "memory")
        return memory(o);
    std::fprintf(stderr, "usage: trend-bench cpu|memory [--option value]...\n");
    return 2;
}
