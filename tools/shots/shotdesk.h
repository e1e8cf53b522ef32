#pragma once

// What the screenshot programs share: waiting on the event loop, saving a widget's picture,
// and a desk with comm.set naming COM1 at 19200 baud in a temporary folder and the virtual
// sensor on COM1 (a PHCOM_PORTS folder of its own).

#include "sim/virtualsensor.h"
#include "transport/commset.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace phcom::shots {

inline void waitMs(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Saves the picture of `w` as `name` in `dir`, and says so on stdout.
inline bool save(QWidget& w, const QDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    const bool ok = w.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// The screen over `area` of `w`'s screen, with whatever lies there (boxes and menus are windows
// of their own), saved as `name` in `dir`, and said so on stdout.
inline bool grabScreen(QWidget& w, const QRect& area, const QDir& dir, const QString& name) {
    const QPixmap shot = w.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString path = dir.filePath(name);
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

struct Desk {
    QTemporaryDir work;
    QString ports = QDir(work.path()).filePath(QStringLiteral("ports"));
    std::unique_ptr<sim::VirtualSensor> sensor;

    // Makes the folders and comm.set and starts the sensor (as `so` says, on COM1); false, with
    // the reason on stderr after `who`, when either fails.
    bool start(const char* who, sim::SensorOptions so = {}) {
        QDir().mkpath(ports);
        qputenv("PHCOM_PORTS", ports.toLocal8Bit());
        QFile commSet(QDir(work.path()).filePath(QStringLiteral("comm.set")));
        if (!commSet.open(QIODevice::WriteOnly) || commSet.write("1,19200\r\n") != 9) {
            std::fprintf(stderr, "%s: cannot write comm.set\n", who);
            return false;
        }
        commSet.close();
        CommSet::setDirectoryOverride(work.path());
        so.linkPath = QDir(ports).filePath(QStringLiteral("COM1")).toStdString();
        sensor = std::make_unique<sim::VirtualSensor>(so);
        if (!sensor->start()) {
            std::fprintf(stderr, "%s: sensor: %s\n", who, sensor->lastError().c_str());
            return false;
        }
        return true;
    }
};

} // namespace phcom::shots
