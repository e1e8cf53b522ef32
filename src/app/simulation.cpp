#include "app/simulation.h"

#include "form/controls.h"
#include "sim/control.h"
#include "sim/virtualsensor.h"
#include "transport/commset.h"
#include "ui/commissioningmenu.h"
#include "ui/electrodedialog.h"
#include "ui/frmmain.h"
#include "ui/guidedialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QTimer>

namespace phcom {

Simulation::Simulation() = default;
Simulation::~Simulation() {
    setElectrodeCheckWatcher({});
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
    showInCaption(window);
    // The window sets its caption again when the language changes; the note follows it.
    window.installEventFilter(this);
    window.logic().polling().cmdOneM_Click();
    followElectrodeCheck(window);
    // The guide's "模拟：放入缓冲液": the electrode into the buffer the check asks for, as an
    // operator would tell phcom-sim on its control input.
    GuideDialog::setBufferPlayer([this](double ph) {
        sim::control(*sensor_, "hold");
        sim::control(*sensor_, "ph " + std::to_string(ph));
    });
}

void Simulation::followElectrodeCheck(frmMain&) {
    setElectrodeCheckWatcher([this](ElectrodeDialog& check) {
        connect(&check, &ElectrodeDialog::bufferEntered, this, &Simulation::intoBuffer);
        connect(&check, &ElectrodeDialog::checkEnded, this, &Simulation::outOfBuffers);
    });
}

void Simulation::intoBuffer(double ph) {
    sensor_->setFrozen(true);
    sensor_->setSolutionPh(ph);
}

void Simulation::outOfBuffers() {
    sensor_->setFrozen(false);
    sensor_->setSolutionPh(sim::SensorOptions{}.solutionPh); // the sample, as at start
}

void Simulation::showInCaption(QWidget& window) const {
    const QString note =
        QCoreApplication::translate("Simulation", " — 已连接虚拟传感器 (virtual sensor, COM%1)")
            .arg(port_);
    if (!window.windowTitle().endsWith(note))
        window.setWindowTitle(window.windowTitle() + note);
}

bool Simulation::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // After the window has handled the event and set its own caption.
        QTimer::singleShot(0, watched,
                           [this, watched] { showInCaption(*static_cast<QWidget*>(watched)); });
    }
    return false;
}

} // namespace phcom
