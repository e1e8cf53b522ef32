#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace phcom {

class frmMain;

// "网络连接": the window's link to a sensor behind a network gateway instead of a COM port.
// Host, TCP port, mode (Modbus TCP, or RTU frames passed through as they are) and the wait for
// each reply; remembered in the window's settings file. Connecting stops cyclic reading,
// closes the serial port and opens the gateway; the caption and the status line name it from
// then on. Disconnecting (or choosing a COM port in the window) goes back to the serial port.
class NetworkDialog : public QDialog {
    Q_OBJECT
  public:
    explicit NetworkDialog(frmMain& window);

    // The target the fields name: "mbap://HOST:PORT" or "tcp://HOST:PORT".
    QString target() const;
    // Opens the gateway the fields name for the window; false when it does not open (the
    // dialog and the status line say why).
    bool connectGateway();
    // Back to the serial port (closed; the operator chooses one).
    void disconnectGateway();
    QString stateText() const;

  private:
    void load();
    void save() const;
    void showState();

    frmMain& window_;
    QLineEdit* host_;
    QSpinBox* port_;
    QComboBox* mode_;
    QSpinBox* timeout_;
    QLabel* state_;
    QPushButton* connect_;
    QPushButton* disconnect_;
};

} // namespace phcom
