#include "operations/portsetup.h"

#include "form/causes.h"
#include "form/controls.h"
#include "transport/commset.h"
#include "transport/portmap.h"
#include "transport/serialtransport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <chrono>
#include <utility>

namespace phcom {

namespace {

// How long the port list waits after a change where devices come and go, for the rest of
// the burst (a device node, then its permissions and links), before it looks again.
constexpr std::chrono::milliseconds kPortsSettle{250};

// The directories where the devices of ports 1 to `count` come and go: /dev, and with
// PHCOM_PORTS its directory and the directories its links point into (a pseudo-terminal's
// /dev/pts). Only those that exist.
QStringList portDirectories(int count) {
    QStringList dirs;
#ifndef Q_OS_WIN
    dirs << QStringLiteral("/dev");
    const QString ports = qEnvironmentVariable("PHCOM_PORTS");
    if (!ports.isEmpty()) {
        dirs << ports;
        for (int n = 1; n <= count; ++n) {
            const QFileInfo entry(QDir(ports).filePath(QStringLiteral("COM%1").arg(n)));
            if (entry.isSymLink())
                dirs << QFileInfo(entry.symLinkTarget()).absolutePath();
        }
    }
    dirs.removeDuplicates();
    dirs.removeIf([](const QString& dir) { return !QFileInfo(dir).isDir(); });
#else
    Q_UNUSED(count);
#endif
    return dirs;
}

} // namespace

QString portToolTip(const PortMap::Description& port) {
    return port.present ? port.text : msg::noDevice(port.text);
}

QString openFailureText(int port, const MSComm::OpenError& error, const QString& settings) {
    using Failure = MSComm::OpenFailure;
    const QString head = QCoreApplication::translate("Status", "串口端口COM%1无法打开：").arg(port);
    const QString& device = error.device;
    switch (error.reason) {
    case Failure::NoDevice:
        return head + (device.isEmpty()
                           ? QCoreApplication::translate("Status", "没有对应的设备")
                           : QCoreApplication::translate("Status", "设备 %1 不存在").arg(device));
    case Failure::Busy:
        return head + QCoreApplication::translate("Status", "%1 正被其他程序占用").arg(device);
    case Failure::PermissionDenied:
#ifdef Q_OS_LINUX
        return head + QCoreApplication::translate(
                          "Status", "没有访问 %1 的权限：当前用户不在 dialout 组。"
                                    "请执行 sudo usermod -aG dialout $USER，然后重新登录")
                          .arg(device);
#else
        return head + QCoreApplication::translate("Status", "没有访问 %1 的权限").arg(device);
#endif
    case Failure::SettingsRefused:
        return head +
               QCoreApplication::translate("Status", "%1 不接受设置 %2").arg(device, settings);
    case Failure::None:
    case Failure::Other:
        break;
    }
    return head + (error.detail.isEmpty() ? device
                                          : QCoreApplication::translate("Status", "%1（%2）")
                                                .arg(device, msg::cause(error.detail)));
}

PortSetup::PortSetup(FormState& state, FormView& view, MSComm& comm)
    : st_(state), view_(view), comm_(comm) {
    settle_.setSingleShot(true);
    settle_.setInterval(kPortsSettle);
    settle_.callOnTimeout([this] { refreshPortList(); });
}

PortSetup::~PortSetup() = default;

void PortSetup::refreshPortList() {
    for (int i = 0; i < view_.listCount(ctl::Combo1); ++i) {
        const PortMap::Description port = PortMap::describe(i + 1);
        view_.setListItemToolTip(ctl::Combo1, i, portToolTip(port));
        view_.setListItemPresent(ctl::Combo1, i, port.present);
    }
    if (watcher_)
        updateWatch(); // a link may point somewhere else now
}

void PortSetup::watchPorts() {
    if (watcher_)
        return;
    watcher_ = std::make_unique<QFileSystemWatcher>();
    // The first change of a burst starts the wait; the rest fall into it. Changes that do not
    // stop (other programs opening pseudo-terminals all the time) still let the list refresh.
    QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, &settle_, [this] {
        if (!settle_.isActive())
            settle_.start();
    });
    updateWatch();
}

void PortSetup::updateWatch() {
    const QStringList wanted = portDirectories(view_.listCount(ctl::Combo1));
    const QStringList watched = watcher_->directories();
    QStringList gone;
    for (const QString& dir : watched) {
        if (!wanted.contains(dir))
            gone << dir;
    }
    QStringList added;
    for (const QString& dir : wanted) {
        if (!watched.contains(dir))
            added << dir;
    }
    if (!gone.isEmpty())
        watcher_->removePaths(gone);
    if (!added.isEmpty())
        watcher_->addPaths(added);
}

void PortSetup::Form_Load() {
    const QString settingsPath = CommSet::readPath();
    const CommSet::Contents saved = CommSet::read(settingsPath);
    const bool fromFile = saved.status == CommSet::Status::Ok;
    st_.CommNum = fromFile ? saved.port : 0;
    st_.CommRate = fromFile ? saved.rate : 0;
    view_.setText(ctl::txtStationID, QStringLiteral("1"));
    refreshPortList();
    watchPorts();

    bool usable = fromFile;
    if (usable)
        usable = comm_.setCommPort(st_.CommNum);
    comm_.setInputMode(1);
    comm_.setInputLen(0);
    comm_.setInBufferCount(0);
    comm_.setOutBufferCount(0);
    comm_.setSThreshold(0);
    comm_.setRThreshold(1);

    if (!usable) {
        // No usable settings: the window opens with no port chosen, at 9600 baud, which the
        // rate list shows and a save stores until the operator chooses another rate. A
        // missing file is the first run and needs no message; a damaged one is named with
        // what is wrong with it, and the next save replaces it.
        if (saved.status == CommSet::Status::Unusable)
            view_.messageBox(msg::settingsDamaged(settingsPath, CommSet::damageText(saved)),
                             msg::titleStartupError(), MsgIcon::None);
        else if (fromFile)
            view_.messageBox(msg::portCannotOpen(st_.CommNum), msg::titleStartupError(),
                             MsgIcon::None);
        st_.CommRate = 9600;
        applySettings();
        selectRate();
        st_.CommOK = false;
        return;
    }

    if (st_.CommRate == 0)
        st_.CommRate = 9600;
    applySettings();
    selectRate();
    const QString wanted = QStringLiteral("COM%1").arg(st_.CommNum);
    for (int i = 0; i < 25; ++i) {
        if (view_.listItem(ctl::Combo1, i) == wanted) {
            view_.setListIndex(ctl::Combo1, i);
            Combo1_Click();
            // A saved port that does not open is not shown as chosen (the status line says
            // why), and nothing polls it.
            if (!comm_.PortOpen()) {
                view_.setListIndex(ctl::Combo1, -1);
                st_.CommOK = false;
            }
            break;
        }
    }
}

void PortSetup::selectRate() {
    for (int k = 0; k < view_.listCount(ctl::Combo2); ++k) {
        if (view_.listItem(ctl::Combo2, k).toInt() == st_.CommRate)
            view_.setListIndex(ctl::Combo2, k);
    }
}

bool PortSetup::applySettings() {
    return comm_.setSettings(QStringLiteral("%1,%2").arg(st_.CommRate).arg(framing_));
}

bool PortSetup::setFraming(const QString& framing) {
    const auto line = LineSettings::parse(QStringLiteral("9600,") + framing);
    if (!line || !QStringLiteral("NEO").contains(line->parity) || line->dataBits != 8 ||
        line->stopBits == LineSettings::StopBits::OneAndHalf)
        return false;
    const QString before = std::exchange(framing_, line->text().section(u',', 1));
    if (!comm_.PortOpen() || !comm_.network().isEmpty())
        return true;
    const int rate = comm_.baudRate();
    if (comm_.setSettings(QStringLiteral("%1,%2").arg(rate).arg(framing_)))
        return true;
    framing_ = before;
    comm_.setSettings(QStringLiteral("%1,%2").arg(rate).arg(framing_));
    return false;
}

QString PortSetup::framingName(const QString& framing) {
    const QStringList f = framing.split(u',');
    return f.size() == 3 ? f[1] + f[0] + f[2] : framing;
}

bool PortSetup::takeSelectedPort() {
    if (comm_.PortOpen())
        comm_.setPortOpen(false);
    // A COM port chosen leaves the network gateway the window may be on.
    comm_.setNetwork({}, {});
    const int index = view_.listIndex(ctl::Combo1);
    if (index < 0 || view_.text(ctl::Combo1) != view_.listItem(ctl::Combo1, index)) {
        view_.messageBox(msg::choosePort());
        return false;
    }
    comm_.setCommPort(index + 1);
    st_.CommNum = qint16(comm_.CommPort());
    return true;
}

bool PortSetup::openPort() {
    const bool opened = comm_.setPortOpen(true);
    OpenOnComm();
    st_.CommOK = true;
    if (opened)
        view_.setStatus(
            [port = st_.CommNum, device = comm_.devicePath(), settings = comm_.Settings()] {
                return QCoreApplication::translate("Status", "串口端口COM%1已打开：%2，%3")
                    .arg(port)
                    .arg(device, settings);
            },
            Tone::Note);
    else
        view_.setStatus(
            [port = st_.CommNum, error = comm_.lastOpenError(), settings = comm_.Settings()] {
                return openFailureText(port, error, settings);
            },
            Tone::Bad);
    return opened;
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

bool PortSetup::usePort(int port) {
    if (port < 1 || port > view_.listCount(ctl::Combo1))
        return false;
    view_.setListIndex(ctl::Combo1, port - 1);
    view_.setText(ctl::Combo1, view_.listItem(ctl::Combo1, port - 1));
    Combo1_Click();
    return comm_.PortOpen() && comm_.CommPort() == port;
}

bool PortSetup::saveSettings(QString* error) {
    st_.CommNum = qint16(comm_.CommPort());
    return CommSet::write(CommSet::writePath(), st_.CommNum, st_.CommRate, error);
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
    // A port that does not open is not a link: the settings are saved all the same, and the
    // operator is told that the port did not open (the status line says why).
    const bool opened = openPort();
    if (!opened) {
        st_.CommOK = false;
        view_.bringToFront(Lamp::Red);
    }

    // A file that cannot be written is reported as such, and the old one stays as it was.
    QString error;
    if (!CommSet::write(CommSet::writePath(), st_.CommNum, st_.CommRate, &error)) {
        view_.messageBox(msg::settingsNotSaved(error), msg::titleSystemNotice(),
                         MsgIcon::Exclamation);
        return;
    }
    if (opened)
        view_.messageBox(msg::settingsSaved(), msg::titleSystemNotice(), MsgIcon::None);
    else
        view_.messageBox(msg::settingsSavedPortNotOpen(st_.CommNum), msg::titleSystemNotice(),
                         MsgIcon::Exclamation);
}

} // namespace phcom
