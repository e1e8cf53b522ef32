// The screenshots of the file states for docs/: the box at start-up when comm.set is damaged
// (here a rate the tool does not offer), and the window whose session journal cannot be
// written (its folder a symbolic link), the status line and the tools menu saying so, and a
// first start with no port saved, the commissioning guide offered beside the window. Run
// under a virtual display (the box and the menu are windows of their own, so the pictures are
// taken from the screen):
//
//   cmake --build build-release --target phcom-shot-files
//   xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shot-files docs

#include "ui/frmmain.h"

#include "tools/shots/shotdesk.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("phcom"));
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));

    phcom::shots::Desk desk;
    if (!desk.start("filesshot"))
        return 1;
    // The journal's folder planted as a symbolic link; the data folder of this desk alone.
    const QString data = QDir(desk.work.path()).filePath(QStringLiteral("data"));
    qputenv("XDG_DATA_HOME", data.toLocal8Bit());
    QDir().mkpath(QDir(data).filePath(QStringLiteral("phcom")));
    QFile::link(desk.work.path(), QDir(data).filePath(QStringLiteral("phcom/sessions")));
    // comm.set damaged: a rate of 1 baud.
    QFile commSet(QDir(desk.work.path()).filePath(QStringLiteral("comm.set")));
    if (!commSet.open(QIODevice::WriteOnly) || commSet.write("1,1\r\n") != 5)
        return 1;
    commSet.close();

    phcom::frmMain window;
    window.show();
    bool ok = true;
    // The box of start-up is modal: taken from the screen while it is open, then closed.
    QTimer::singleShot(1200, &window, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QDialog*>(w);
            if (!box || !box->isVisible())
                continue;
            const QRect area = window.frameGeometry().united(box->frameGeometry());
            ok = phcom::shots::grabScreen(window, area, out,
                                          QStringLiteral("comm-set-damaged.png")) &&
                 ok;
            box->accept();
        }
    });
    window.load();
    phcom::shots::waitMs(800);

    QMenu* tools = window.toolsMenu();
    // Opened over the middle of the window, so that the status line below stays in view.
    tools->popup(window.mapToGlobal(QPoint(120, 250)));
    phcom::shots::waitMs(500);
    const QRect area = window.frameGeometry().united(tools->frameGeometry());
    ok = phcom::shots::grabScreen(window, area, out, QStringLiteral("journal-stopped.png")) && ok;
    tools->hide();

    // A first start, no port saved yet: the guide offered beside the window.
    window.hide();
    QFile::remove(commSet.fileName());
    qputenv("XDG_DATA_HOME",
            QDir(desk.work.path()).filePath(QStringLiteral("data2")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME",
            QDir(desk.work.path()).filePath(QStringLiteral("config")).toLocal8Bit());
    phcom::frmMain first;
    first.move(20, 20);
    first.show();
    first.load();
    phcom::shots::waitMs(800);
    if (auto* offer = first.findChild<QDialog*>(QStringLiteral("frmGuideOffer")))
        ok = phcom::shots::grabScreen(first, first.frameGeometry().united(offer->frameGeometry()),
                                      out, QStringLiteral("guide-offer.png")) &&
             ok;
    else
        ok = false;
    desk.sensor->stop();
    return ok ? 0 : 1;
}
