#pragma once

#include <QDialog>

class QComboBox;
class QLabel;

namespace phcom {

class frmMain;

// The line's parity and stop bits for the window ("串口参数"): 8N1 unless the operator
// chooses otherwise here or the finder found the sensor at another framing. Remembered in the
// window's settings file and used at every open and rate change from then on, as comm.set's
// port and rate are.

// Takes the framing saved last into the window and adds "串口参数..." to its tools menu.
void installLineSettings(frmMain& window);

// Uses `framing` ("E,8,1") for the window's port from now on and remembers it; the status
// line says what came of it. False when the port does not take it (it keeps the framing it
// had).
bool chooseFraming(frmMain& window, const QString& framing);

class LineSettingsDialog : public QDialog {
    Q_OBJECT
  public:
    explicit LineSettingsDialog(frmMain& window);

    // Applies the framing the lists name.
    bool apply();
    // "8E1", as the lists name it.
    QString chosen() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void showCurrent();

    frmMain& window_;
    QComboBox* parity_;
    QComboBox* stopBits_;
    QLabel* state_;
};

} // namespace phcom
