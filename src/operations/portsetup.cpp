#include "portsetup.h"

#include "commset.h"
#include "controls.h"
#include "portmap.h"

namespace phcom {

QString portToolTip(const PortMap::Description& port) {
    return port.present ? port.text : msg::noDevice(port.text);
}

PortSetup::PortSetup(FormState& state, FormView& view, MSComm& comm)
    : st_(state), view_(view), comm_(comm) {}

void PortSetup::refreshPortToolTips() {
    for (int i = 0; i < view_.listCount(ctl::Combo1); ++i)
        view_.setListItemToolTip(ctl::Combo1, i, portToolTip(PortMap::describe(i + 1)));
}

void PortSetup::Form_Load() {
    const CommSet::Contents saved = CommSet::read(CommSet::readPath());
    st_.CommNum = saved.port;
    st_.CommRate = saved.rate;
    view_.setText(ctl::txtStationID, QStringLiteral("1"));
    refreshPortToolTips();

    bool usable = saved.status == CommSet::Status::Ok && saved.rate >= 0;
    if (usable)
        usable = comm_.setCommPort(st_.CommNum);
    comm_.setInputMode(1);
    comm_.setInputLen(0);
    comm_.setInBufferCount(0);
    comm_.setOutBufferCount(0);
    comm_.setSThreshold(0);
    comm_.setRThreshold(1);

    if (!usable) {
        // No usable settings: the window opens with no port chosen, at 9600 baud until the
        // operator saves a rate. A missing file is the first run and needs no message.
        if (saved.status != CommSet::Status::Missing)
            view_.messageBox(msg::portCannotOpen(st_.CommNum), msg::titleStartupError(),
                             MsgIcon::None);
        st_.CommRate = 9600;
        applySettings();
        st_.CommOK = false;
        return;
    }

    if (st_.CommRate == 0)
        st_.CommRate = 9600;
    applySettings();
    for (int k = 0; k < view_.listCount(ctl::Combo2); ++k) {
        if (view_.listItem(ctl::Combo2, k).toInt() == st_.CommRate)
            view_.setListIndex(ctl::Combo2, k);
    }
    const QString wanted = QStringLiteral("COM%1").arg(st_.CommNum);
    for (int i = 0; i < 25; ++i) {
        if (view_.listItem(ctl::Combo1, i) == wanted) {
            view_.setListIndex(ctl::Combo1, i);
            Combo1_Click();
            break;
        }
    }
}

bool PortSetup::applySettings() {
    return comm_.setSettings(QStringLiteral("%1,N,8,1").arg(st_.CommRate));
}

bool PortSetup::takeSelectedPort() {
    if (comm_.PortOpen())
        comm_.setPortOpen(false);
    const int index = view_.listIndex(ctl::Combo1);
    if (index < 0) {
        view_.messageBox(msg::choosePort());
        return false;
    }
    comm_.setCommPort(index + 1);
    st_.CommNum = qint16(comm_.CommPort());
    return true;
}

void PortSetup::openPort() {
    comm_.setPortOpen(true);
    OpenOnComm();
    st_.CommOK = true;
}

void PortSetup::OpenOnComm() {
    comm_.setRThreshold(1);
    comm_.setInputMode(1);
}

void PortSetup::Combo1_Click() {
    if (!takeSelectedPort())
        return;
    applySettings();
    if (comm_.PortOpen())
        return;
    openPort();
}

void PortSetup::cmdCom_Click() {
    if (!takeSelectedPort())
        return;
    const int rateIndex = view_.listIndex(ctl::Combo2);
    st_.CommRate = qint16(view_.listItem(ctl::Combo2, rateIndex < 0 ? 0 : rateIndex).toInt());
    applySettings();
    if (comm_.PortOpen()) {
        view_.messageBox(msg::portInUse(), msg::titleSystemInfo(), MsgIcon::Exclamation);
        return;
    }
    openPort();

    // A file that cannot be written is reported as such, and the old one stays as it was.
    QString error;
    if (!CommSet::write(CommSet::writePath(), st_.CommNum, st_.CommRate, &error)) {
        view_.messageBox(msg::settingsNotSaved(error), msg::titleSystemNotice(),
                         MsgIcon::Exclamation);
        return;
    }
    view_.messageBox(msg::settingsSaved(), msg::titleSystemNotice(), MsgIcon::None);
}

} // namespace phcom
