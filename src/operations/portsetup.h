#pragma once

#include "form/formstate.h"
#include "form/formview.h"
#include "operations/mscomm.h"
#include "transport/portmap.h"

#include <QTimer>
#include <memory>

class QFileSystemWatcher;

namespace phcom {

// The tooltip of a port list item: the device it stands for, or that none is present.
QString portToolTip(const PortMap::Description& port);

// Why port `port` could not be opened at `settings`, as the status line says it.
QString openFailureText(int port, const MSComm::OpenError& error, const QString& settings);

// Start-up and the choice of port and rate: the port list (Combo1), the rate list (Combo2),
// the save button (cmdCom) and comm.set.
class PortSetup {
  public:
    PortSetup(FormState& state, FormView& view, MSComm& comm);
    ~PortSetup();

    // Reads comm.set, configures MSComm1, selects the saved rate and port; selecting the
    // port runs Combo1_Click, which opens it. From then on the port list follows the devices
    // as they come and go (watchPorts()).
    void Form_Load();
    // Reopens the port on the selected item at the rate last read or saved.
    void Combo1_Click();
    // Opens the selected port at the selected rate and saves both in comm.set.
    void cmdCom_Click();
    // Arms the receive event for every byte, right after each open.
    void OpenOnComm();

    // Another tool's choice of port: selects item COM`port` in the port list and opens it at
    // the rate in use, as the operator's click on the item does. False when the list has no
    // such item or the port did not open (the status line says why).
    bool usePort(int port);
    // Saves the port and rate in use in comm.set as the save button does, without its message
    // boxes: false with the reason in `error` when the file could not be written.
    bool saveSettings(QString* error);

    // The line's parity, data and stop bits ("N,8,1" unless the operator chose otherwise),
    // used with the rate at every open and rate change. setFraming() refuses a text that is
    // not parity N, E or O, 8 data bits and 1 or 2 stop bits, and applies a good one to the
    // open port at once; false when refused or when the port does not take it (the port then
    // stays at the framing it had).
    QString framing() const { return framing_; }
    bool setFraming(const QString& framing);
    // "8N1", "8E1", "8N2": how a framing is usually written.
    static QString framingName(const QString& framing);

    // Marks the items of the port list whose device is present now, and names the device
    // behind each in its tooltip.
    void refreshPortList();
    // Refreshes the port list shortly after a device comes or goes: watches /dev, and the
    // PHCOM_PORTS directory with the directories its links point into, and wakes only when
    // one of them changes. Called by Form_Load; calling it again does nothing more.
    void watchPorts();

  private:
    // Closes the port and takes the selected item as CommPort; false when nothing is
    // selected, or the list shows typed text instead of the item (the operator has been told).
    bool takeSelectedPort();
    bool applySettings();
    // Selects the rate list's item of CommRate, when it has one.
    void selectRate();
    // Opens the port, arms it and sets CommOK; the status line says where it opened, or why
    // it did not. Returns whether it opened.
    bool openPort();
    // Watches the directories where the port list's devices come and go now.
    void updateWatch();

    FormState& st_;
    FormView& view_;
    MSComm& comm_;
    std::unique_ptr<QFileSystemWatcher> watcher_; // none until watchPorts()
    QTimer settle_; // one refresh for a burst of changes (a device and its links, udev's chmod)
    QString framing_ = QStringLiteral("N,8,1");
};

} // namespace phcom
