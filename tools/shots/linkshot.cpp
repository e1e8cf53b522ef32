// The screenshots of a lost link for docs/: the window polls the virtual sensor on COM1 every
// 500 ms, the line goes away (docs/link-lost.png: the loss in the status line, the boxes grey,
// the lamp red), and a new line comes on the same COM1 a few seconds later (docs/link-back.png:
// reopened by itself, polling again), with the traffic view's lines of both
// (docs/traffic-link.png). Run under a virtual display:
//
//   cmake --build build-release --target phcom-shot-link
//   xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shot-link docs

#include "sim/virtualsensor.h"
#include "transport/commset.h"
#include "ui/frmmain.h"
#include "ui/language.h"
#include "ui/trafficwindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

void waitMs(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool save(QWidget& w, const QDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    const bool ok = w.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    phcom::language::apply(phcom::language::Chinese);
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
        std::fprintf(stderr, "linkshot: sensor: %s\n", sensor.lastError().c_str());
        return 1;
    }

    phcom::frmMain window;
    window.load();
    window.show();
    window.setText(QStringLiteral("txtTimerSet"), QStringLiteral("500"));
    window.logic().polling().cmdOneM_Click();
    waitMs(2500);

    // The box the next poll opens on the closed port is read and closed by the operator.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                box->accept();
    });
    closer.start(700);

    sensor.hangUp();
    waitMs(2000);
    bool ok = save(window, out, QStringLiteral("link-lost.png"));

    sensor.reconnect();
    waitMs(2500);
    ok = save(window, out, QStringLiteral("link-back.png")) && ok;

    phcom::TrafficWindow& traffic = window.trafficWindow();
    traffic.show();
    waitMs(800);
    ok = save(traffic, out, QStringLiteral("traffic-link.png")) && ok;

    window.logic().polling().cmdStopOnce_Click();
    sensor.stop();
    return ok ? 0 : 1;
}
