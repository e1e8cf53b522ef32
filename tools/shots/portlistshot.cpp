// The screenshot of the open port list for docs/: the window reads the virtual sensor on COM1,
// a second device is plugged in as COM3 while it runs, and the list, opened, marks both as
// present and the other fourteen as absent. Run under a virtual display (the list is a window
// of its own, so the picture is taken from the screen):
//
//   cmake --build build-release --target phcom-shot-ports
//   xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shot-ports docs

#include "sim/pty.h"
#include "sim/virtualsensor.h"
#include "transport/commset.h"
#include "ui/frmmain.h"

#include "tools/shots/shotdesk.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));

    phcom::shots::Desk desk;
    if (!desk.start("portlistshot"))
        return 1;
    phcom::sim::VirtualSensor& sensor = *desk.sensor;
    const QString& ports = desk.ports;

    phcom::frmMain window;
    window.load();
    window.show();
    window.logic().polling().cmdOneM_Click();
    phcom::shots::waitMs(1500);

    // A second adapter plugged in: nothing is clicked, the list follows by itself.
    phcom::sim::Pty adapter;
    if (!adapter.open() || !QFile::link(QString::fromStdString(adapter.slavePath),
                                        QDir(ports).filePath(QStringLiteral("COM3")))) {
        std::fprintf(stderr, "portlistshot: cannot plug in COM3\n");
        return 1;
    }
    phcom::shots::waitMs(1000);

    auto* list = window.findChild<QComboBox*>(QStringLiteral("Combo1"));
    list->showPopup();
    phcom::shots::waitMs(500);
    const QRect area = window.frameGeometry();
    const QPixmap shot =
        window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString path = out.filePath(QStringLiteral("port-list.png"));
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    list->hidePopup();
    window.logic().polling().cmdStopOnce_Click();
    sensor.stop();
    return ok ? 0 : 1;
}
