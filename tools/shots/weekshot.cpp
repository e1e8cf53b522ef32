// The screenshots of a session polled for three days, for docs/: the trend window over the
// whole session (trend-week.png), the first two days folded into one point per 10 s and drawn
// as a mean line with a pale band for their spread, the last day as it came; and the record's
// trend picture of the same readings (record-week-trend.png). The readings are made up (a pH
// swinging with the day, a little noise, cyclic reading stopped for an hour on the first day)
// and given to the session trend with their times, as three days of polling at 1 s would.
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
    const int seconds = 3 * 24 * 3600;
    const QDateTime end = start.addSecs(seconds);
    trend.setClock([end] { return end; });
    phcom::commissioning::Record record;
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 0.02);
    const double pi = std::acos(-1.0);
    for (int s = 0; s <= seconds; ++s) {
        // Cyclic reading stopped for an hour on the first afternoon.
        if (s >= 7 * 3600 && s < 8 * 3600) {
            if (s == 7 * 3600)
                trend.markGap();
            continue;
        }
        const double ph = 7.2 + 0.25 * std::sin(2 * pi * s / 86400.0) + noise(rng);
        const double mv = 500 + 59.16 * (7 - ph) + 4 * noise(rng);
        const QDateTime time = start.addSecs(s);
        phcom::sensor::Reading reading;
        reading.ph = std::round(ph * 100) / 100;
        reading.mv = std::round(mv);
        reading.ad = std::round(mv * 65535 / 2500);
        trend.add(time, reading);
        phcom::commissioning::addTrendPoint(record, {time, reading.ph, reading.mv});
    }

    phcom::TrendWindow& trendWindow = tools.trendWindow();
    trendWindow.resize(1100, 640);
    trendWindow.show();
    trendWindow.zoomTo(start, end);
    phcom::shots::waitMs(300);
    trendWindow.redraw();
    phcom::shots::waitMs(300);
    bool ok = phcom::shots::save(trendWindow, out, QStringLiteral("trend-week.png"));

    const QString picture = out.filePath(QStringLiteral("record-week-trend.png"));
    const bool saved = phcom::trendImage(record.trendSpans, record.trend).save(picture);
    std::printf("%s %s (%zu spans, %zu readings)\n", saved ? "wrote" : "FAILED",
                qPrintable(picture), record.trendSpans.size(), record.trend.size());
    return ok && saved ? 0 : 1;
}
