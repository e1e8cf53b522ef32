// The screenshots of publishing to MQTT for docs/: the window polls the virtual sensor on COM1
// every 500 ms and publishes to Debian's mosquitto started on a loopback port; the dialog
// "发布到 MQTT..." with the state and counts (docs/mqtt.png), the footer while connected
// (docs/mqtt-window.png), then the broker stopped: the dialog and the footer while the
// readings wait (docs/mqtt-away.png). Run under a virtual display:
//
//   cmake --build build-release --target phcom-shot-mqtt
//   xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shot-mqtt docs

#include "ui/frmmain.h"
#include "ui/language.h"
#include "ui/mqttpublishing.h"

#include "tools/shots/shotdesk.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    phcom::language::apply(phcom::language::Chinese);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));

    phcom::shots::Desk desk;
    if (!desk.start("mqttshot"))
        return 1;
    // The dialog's settings are the shot's own.
    qputenv("XDG_CONFIG_HOME",
            QDir(desk.work.path()).filePath(QStringLiteral("config")).toLocal8Bit());

    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess broker;
    broker.start(QStringLiteral("/usr/sbin/mosquitto"), {"-p", QString::number(port)});
    if (!broker.waitForStarted()) {
        std::fprintf(stderr, "mqttshot: mosquitto did not start\n");
        return 1;
    }
    phcom::shots::waitMs(500);

    phcom::frmMain window;
    window.load();
    window.show();
    window.setText(QStringLiteral("txtTimerSet"), QStringLiteral("500"));
    window.logic().polling().cmdOneM_Click();
    phcom::shots::waitMs(1000);

    QAction* action = nullptr;
    for (QAction* a : window.toolsMenu()->actions())
        if (a->objectName() == QLatin1String("actMqtt"))
            action = a;
    if (!action) {
        std::fprintf(stderr, "mqttshot: no actMqtt in the tools menu\n");
        return 1;
    }
    action->trigger();
    auto* dialog = window.findChild<QWidget*>(QStringLiteral("frmMqtt"));
    dialog->findChild<QLineEdit*>(QStringLiteral("txtMqttUrl"))
        ->setText(QStringLiteral("mqtt://127.0.0.1:%1").arg(port));
    dialog->findChild<QLineEdit*>(QStringLiteral("txtMqttTag"))->setText(QStringLiteral("bench-3"));
    dialog->findChild<QPushButton*>(QStringLiteral("cmdMqttStart"))->click();
    phcom::shots::waitMs(4000);
    bool ok = phcom::shots::save(*dialog, out, QStringLiteral("mqtt.png"));
    ok = phcom::shots::save(window, out, QStringLiteral("mqtt-window.png")) && ok;

    broker.terminate();
    broker.waitForFinished(5000);
    phcom::shots::waitMs(4000);
    ok = phcom::shots::save(*dialog, out, QStringLiteral("mqtt-away.png")) && ok;
    ok = phcom::shots::save(window, out, QStringLiteral("mqtt-away-window.png")) && ok;

    window.logic().polling().cmdStopOnce_Click();
    desk.sensor->stop();
    return ok ? 0 : 1;
}
