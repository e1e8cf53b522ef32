// The screenshots of a lost link for docs/: the window polls the virtual sensor on COM1 every
// 500 ms, the line goes away (docs/link-lost.png: the loss in the status line, the boxes grey,
// the lamp red), and a new line comes on the same COM1 a few seconds later (docs/link-back.png:
// reopened by itself, polling again), with the traffic view's lines of both
// (docs/traffic-link.png) and the electrode check as the line went away
// (docs/electrode-link-lost.png). Run under a virtual display:
//
//   cmake --build build-release --target phcom-shot-link
//   xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shot-link docs

#include "sim/virtualsensor.h"
#include "transport/commset.h"
#include "ui/electrodedialog.h"
#include "ui/frmmain.h"
#include "ui/language.h"
#include "ui/trafficwindow.h"

#include "tools/shots/shotdesk.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    phcom::language::apply(phcom::language::Chinese);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));

    phcom::shots::Desk desk;
    if (!desk.start("linkshot"))
        return 1;
    phcom::sim::VirtualSensor& sensor = *desk.sensor;

    phcom::frmMain window;
    window.load();
    window.show();
    window.setText(QStringLiteral("txtTimerSet"), QStringLiteral("500"));
    window.logic().polling().cmdOneM_Click();
    phcom::shots::waitMs(2500);

    // The box the next poll opens on the closed port is read and closed by the operator.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                box->accept();
    });
    closer.start(700);

    // The electrode check in its first buffer when the line goes away.
    phcom::ElectrodeDialog check(window.logic(), &window);
    check.show();
    check.findChild<QPushButton*>(QStringLiteral("cmdStart"))->click();
    check.findChild<QPushButton*>(QStringLiteral("cmdMeasure"))->click();
    phcom::shots::waitMs(2500);

    sensor.hangUp();
    phcom::shots::waitMs(2000);
    bool ok = phcom::shots::save(window, out, QStringLiteral("link-lost.png"));
    ok = phcom::shots::save(check, out, QStringLiteral("electrode-link-lost.png")) && ok;
    check.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
    check.hide();

    sensor.reconnect();
    phcom::shots::waitMs(2500);
    ok = phcom::shots::save(window, out, QStringLiteral("link-back.png")) && ok;

    phcom::TrafficWindow& traffic = window.trafficWindow();
    traffic.show();
    phcom::shots::waitMs(800);
    ok = phcom::shots::save(traffic, out, QStringLiteral("traffic-link.png")) && ok;

    window.logic().polling().cmdStopOnce_Click();
    sensor.stop();
    return ok ? 0 : 1;
}
