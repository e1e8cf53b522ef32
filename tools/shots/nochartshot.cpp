// The screenshots of the trend window without its chart library, for docs/: the message box
// of the first opening over the window (trend-no-chart-message.png), the trend window with the
// reason in place of its chart (trend-no-chart.png) and the tools menu's entry saying so
// (trend-no-chart-menu.png). The library is looked for in an empty folder. Run under a virtual
// display (the box and the menu are windows of their own, so those are taken from the screen):
//
//   cmake --build build-release --target phcom-shot-nochart
//   xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shot-nochart docs

#include "ui/frmmain.h"
#include "ui/trendwindow.h"

#include "tools/shots/shotdesk.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("phcom"));
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));

    phcom::shots::Desk desk;
    if (!desk.start("nochartshot"))
        return 1;
    const QString empty = QDir(desk.work.path()).filePath(QStringLiteral("lib"));
    QDir().mkpath(empty);
    qputenv("PHCOM_TREND_MODULE_DIR", empty.toLocal8Bit());

    phcom::frmMain window;
    window.load();
    window.show();
    phcom::shots::waitMs(800);

    bool ok = true;
    bool told = false;
    // The box is modal: taken from the screen while it is open, then closed.
    QTimer::singleShot(800, &window, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            told = true;
            const QRect area = window.frameGeometry().united(box->frameGeometry());
            ok = phcom::shots::grabScreen(window, area, out,
                                          QStringLiteral("trend-no-chart-message.png")) &&
                 ok;
            box->accept();
        }
    });
    window.findChild<QAction*>(QStringLiteral("actTrend"))->trigger();
    if (!told) {
        std::fprintf(stderr, "nochartshot: no message box came\n");
        ok = false;
    }

    auto* trend = window.findChild<phcom::TrendWindow*>();
    trend->move(window.geometry().topLeft() + QPoint(60, 40));
    phcom::shots::waitMs(600);
    ok = phcom::shots::save(*trend, out, QStringLiteral("trend-no-chart.png")) && ok;
    trend->hide();

    QMenu* tools = window.toolsMenu();
    tools->popup(window.mapToGlobal(QPoint(120, 250)));
    phcom::shots::waitMs(500);
    ok = phcom::shots::grabScreen(window, window.frameGeometry().united(tools->frameGeometry()),
                                  out, QStringLiteral("trend-no-chart-menu.png")) &&
         ok;
    tools->hide();
    desk.sensor->stop();
    return ok ? 0 : 1;
}
