// The screenshots of a session polled for three days, for docs/: the trend window over the
// whole session (trend-week.png): the first two days folded into one span per 10 s, the last
// day but its final hour into one span a second, each drawn as a mean line with a pale band for
// its spread, the final hour as it came; the same window over the last three hours
// (trend-week-hours.png), where the spans of a second meet the readings as they came; and the
// record's trend picture of the same readings (record-week-trend.png). The readings are made
// up (a pH swinging with the day, a little noise, cyclic reading stopped for an hour on the
// first afternoon, for 20 minutes on the third morning and for 5 minutes in the final hour)
// and given to the session trend with their times, as three days of polling at 250 ms would
// (the record takes one a second, as the window gives it).
// Run under a virtual display (or with QT_QPA_PLATFORM=offscreen):
//
//   xvfb-run -a -s "-screen 0 1280x900x24" phcom-shot-week docs

#include "commissioning/commissioningrecord.h"
#include "session/sessiontrend.h"
#include "ui/frmmain.h"
#include "ui/trendpicture.h"
#include "ui/trendtools.h"
#include "ui/trendwindow.h"

#include "tools/shots/shotdesk.h"

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));

    phcom::shots::Desk desk;
    if (!desk.start("weekshot"))
        return 1;
    phcom::frmMain window;
    window.load();
    phcom::TrendTools& tools = *phcom::trendTools(window);
    phcom::SessionTrend& trend = tools.trend();

    const QDateTime start(QDate(2026, 12, 14), QTime(8, 0), Qt::UTC);
    constexpr qint64 kIntervalMs = 250;
    constexpr qint64 kDayMs = 24 * 3600 * 1000;
    const qint64 lastMs = 3 * kDayMs;
    const QDateTime end = start.addMSecs(lastMs);
    trend.setClock([end] { return end; });
    // Cyclic reading stopped: on the first afternoon, the third morning and in the final hour.
    const std::pair<qint64, qint64> stops[] = {{7 * 3600 * 1000, 8 * 3600 * 1000},
                                               {2 * kDayMs + 3600 * 1000, 2 * kDayMs + 4800 * 1000},
                                               {lastMs - 1800 * 1000, lastMs - 1500 * 1000}};
    phcom::commissioning::Record record;
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 0.02);
    const double pi = std::acos(-1.0);
    bool stopped = false;
    for (qint64 ms = 0; ms <= lastMs; ms += kIntervalMs) {
        const bool stop = std::ranges::any_of(
            stops, [ms](const auto& s) { return ms >= s.first && ms < s.second; });
        if (stop && !stopped)
            trend.markGap();
        stopped = stop;
        if (stop)
            continue;
        const double ph = 7.2 + 0.25 * std::sin(2 * pi * double(ms) / double(kDayMs)) + noise(rng);
        const double mv = 500 + 59.16 * (7 - ph) + 4 * noise(rng);
        const QDateTime time = start.addMSecs(ms);
        phcom::sensor::Reading reading;
        reading.ph = std::round(ph * 100) / 100;
        reading.mv = std::round(mv);
        reading.ad = std::round(mv * 65535 / 2500);
        trend.add(time, reading);
        if (ms % 1000 == 0)
            phcom::commissioning::addTrendPoint(record, {time, reading.ph, reading.mv});
    }
    const phcom::analysis::TrendStore& store = trend.store();
    std::printf("session trend: %zu spans of 10 s, %zu of a second, %zu readings as they came, "
                "%zu bytes\n",
                store.coarseCount(), store.reducedCount() - store.coarseCount(),
                store.size() - store.reducedCount(), store.bytesUsed());

    phcom::TrendWindow& trendWindow = tools.trendWindow();
    trendWindow.resize(1100, 640);
    trendWindow.show();
    trendWindow.zoomTo(start, end);
    phcom::shots::waitMs(300);
    trendWindow.redraw();
    phcom::shots::waitMs(300);
    bool ok = phcom::shots::save(trendWindow, out, QStringLiteral("trend-week.png"));
    trendWindow.zoomTo(end.addSecs(-3 * 3600), end);
    phcom::shots::waitMs(300);
    trendWindow.redraw();
    phcom::shots::waitMs(300);
    ok = phcom::shots::save(trendWindow, out, QStringLiteral("trend-week-hours.png")) && ok;

    const QString picture = out.filePath(QStringLiteral("record-week-trend.png"));
    const bool saved = phcom::trendImage(record.trendSpans, record.trend).save(picture);
    std::printf("%s %s (%zu spans, %zu readings)\n", saved ? "wrote" : "FAILED",
                qPrintable(picture), record.trendSpans.size(), record.trend.size());
    return ok && saved ? 0 : 1;
}
