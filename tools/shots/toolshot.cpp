// Screenshots of the tool windows for docs/ and the user guide, against the virtual sensor:
// the traffic view (traffic.png), a faulty frame unfolded among the faults only
// (traffic-detail.png) and the newest frame unfolded in the view's last row
// (traffic-last-unfolded.png), the list of sessions to make a record from (sessions.png), the
// window with the keyboard focus on a button (window-focus.png) and the trend window in English
// (trend-en.png). Run under a virtual display with tools/shots.sh.

#include "commissioning/sessionjournal.h"
#include "session/sessionrecorder.h"
#include "ui/frmmain.h"
#include "ui/language.h"
#include "ui/sessionlist.h"
#include "ui/trafficwindow.h"
#include "ui/trendwindow.h"

#include "tools/shots/shotdesk.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

using namespace phcom;

namespace {

// Two earlier sessions beside the one going on: one ended cleanly, one cut short.
void earlierSessions(const QString& folder) {
    QDir().mkpath(folder);
    const struct {
        const char* name;
        const char* port;
        int address;
        bool ended;
    } sessions[] = {{"20261216-091500-1.jsonl", "COM3", 12, true},
                    {"20261216-143000-2.jsonl", "COM1", 35, false}};
    for (const auto& s : sessions) {
        commissioning::SessionJournal journal(QStringLiteral("shots"));
        journal.open(QDir(folder).filePath(QLatin1String(s.name)));
        journal.sessionStarted();
        journal.portOpened(QLatin1String(s.port), 9600);
        journal.addressRead(s.address);
        if (s.ended)
            journal.sessionEnded();
        shots::waitMs(30);
    }
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit()); // the sessions shown are these
    QApplication app(argc, argv);
    language::apply(language::Chinese);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));

    shots::Desk desk;
    if (!desk.start("shot-tools"))
        return 1;
    earlierSessions(SessionRecorder::defaultFolder());
    frmMain window;
    window.load();
    window.show();
    shots::waitMs(1500);

    const sim::Fault faults[] = {
        sim::Fault::None,      sim::Fault::BadCrc,  sim::Fault::None, sim::Fault::WrongAddress,
        sim::Fault::Exception, sim::Fault::NoReply, sim::Fault::None};
    for (sim::Fault f : faults) {
        desk.sensor->setFault(sim::FaultPlan::once(f));
        window.logic().measurement().comDoOnce_Click();
        shots::waitMs(f == sim::Fault::NoReply ? 600 : 300);
    }
    desk.sensor->setFault({});
    window.logic().polling().cmdOneM_Click();
    shots::waitMs(3000);
    window.logic().polling().cmdStopOnce_Click();

    TrafficWindow& traffic = window.trafficWindow();
    traffic.resize(1000, 560);
    traffic.show();
    shots::waitMs(800);
    bool ok = shots::save(traffic, out, QStringLiteral("traffic.png"));

    traffic.setFilter({TrafficWindow::Filter::Mode::Faults, {}});
    QTreeWidget* view = traffic.view();
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = view->topLevelItem(i);
        if (item->text(3) == className(TrafficClass::BadCrc)) {
            item->setExpanded(true);
            view->setCurrentItem(item);
            view->scrollToItem(item, QAbstractItemView::PositionAtTop);
            break;
        }
    }
    shots::waitMs(300);
    ok = shots::save(traffic, out, QStringLiteral("traffic-detail.png")) && ok;

    // The newest frame, in the view's last row, unfolded: its fields come into sight.
    traffic.setFilter({});
    traffic.setFollowing(true);
    shots::waitMs(300);
    QTreeWidgetItem* newest = view->topLevelItem(view->topLevelItemCount() - 1);
    view->setCurrentItem(newest);
    newest->setExpanded(true);
    shots::waitMs(300);
    ok = shots::save(traffic, out, QStringLiteral("traffic-last-unfolded.png")) && ok;
    traffic.hide();

    SessionListDialog sessions(SessionRecorder::defaultFolder(),
                               window.findChild<SessionRecorder*>()->journalPath(), &window);
    sessions.show();
    shots::waitMs(500);
    ok = shots::save(sessions, out, QStringLiteral("sessions.png")) && ok;
    sessions.hide();

    window.activateWindow();
    window.findChild<QPushButton*>(QStringLiteral("cmdOneM"))->setFocus(Qt::TabFocusReason);
    shots::waitMs(300);
    ok = shots::save(window, out, QStringLiteral("window-focus.png")) && ok;

    window.toolsMenu()->findChild<QAction*>(QStringLiteral("actTrend"))->trigger();
    language::apply(language::English);
    auto* trend = window.findChild<TrendWindow*>();
    shots::waitMs(1200);
    ok = trend && shots::save(*trend, out, QStringLiteral("trend-en.png")) && ok;
    return ok ? 0 : 1;
}
