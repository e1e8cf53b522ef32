#include "simulation.h"

#include "commset.h"
#include "controls.h"
#include "frmmain.h"
#include "virtualsensor.h"

#include <QCoreApplication>
#include <QDir>

namespace phcom {

Simulation::Simulation() = default;
Simulation::~Simulation() {
    if (sensor_)
        sensor_->stop();
}

bool Simulation::start(QString* error) {
    if (!ports_.isValid()) {
        *error = QStringLiteral("cannot create a directory for the virtual port");
        return false;
    }
    const CommSet::Contents saved = CommSet::read(CommSet::readPath());
    const bool savedOk = saved.status == CommSet::Status::Ok;
    port_ = savedOk && saved.port >= 1 && saved.port <= 16 ? saved.port : 1;
    const int rate = savedOk && saved.rate > 0 ? saved.rate : 19200;

    sim::SensorOptions options;
    options.baud = rate;
    options.reconnectMs = 1000; // a hung-up line comes back, as a re-plugged adapter would
    options.linkPath =
        QDir(ports_.path()).filePath(QStringLiteral("COM%1").arg(port_)).toStdString();
    sensor_ = std::make_unique<sim::VirtualSensor>(options);
    if (!sensor_->start()) {
        *error = QString::fromStdString(sensor_->lastError());
        return false;
    }
    qputenv("PHCOM_PORTS", QFile::encodeName(ports_.path()));
    return true;
}

void Simulation::attach(frmMain& window) {
    if (!window.comm().PortOpen()) {
        window.setListIndex(ctl::Combo1, port_ - 1);
        window.logic().ports().Combo1_Click();
    }
    window.setWindowTitle(
        window.windowTitle() +
        QCoreApplication::translate("Simulation", " — 已连接虚拟传感器 (virtual sensor, COM%1)")
            .arg(port_));
    window.logic().polling().cmdOneM_Click();
}

} // namespace phcom
