#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class QWidget;

namespace phcom {

namespace sim {
class VirtualSensor;
}
class frmMain;

// `phcom --simulate`: the virtual sensor on a pseudo-terminal inside this process, standing
// as the COM port that comm.set names (COM1 when it names none of the list), so that the
// tool can be tried and shown without hardware.
class Simulation : public QObject {
  public:
    Simulation();
    ~Simulation() override;

    // Starts the sensor and points PHCOM_PORTS at a private directory holding its port.
    // Call before the window's start-up. Returns false with a reason on failure.
    bool start(QString* error);

    // After start-up: opens the port if start-up did not, names the virtual sensor in the
    // caption (also after a switch of language) and starts cyclic reading, so that live
    // readings show at once.
    void attach(frmMain& window);

    int port() const { return port_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showInCaption(QWidget& window) const;
    // The electrode check: the virtual electrode goes into each buffer the check asks for (the
    // model held still at its pH), and back into the drifting sample when the check ends.
    void followElectrodeCheck(frmMain& window);
    void intoBuffer(double ph);
    void outOfBuffers();

    QTemporaryDir ports_;
    std::unique_ptr<sim::VirtualSensor> sensor_;
    int port_ = 1;
};

} // namespace phcom
