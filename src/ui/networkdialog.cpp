/*
 * Builds the gateway dialog, turns its fields into a target text for the window's MSComm, and
 * switches that object between network and serial port. Connecting and disconnecting take the same
 * path: stop cyclic reading, close the port, change the target, then open again. The widgets
 * themselves hold the values, and load() and save() carry them to and from the settings file.
 * showState() rewrites the state label from what MSComm reports, so a more specific message has to
 * be set after it.
 */
#include "ui/networkdialog.h"

#include "form/controls.h"
#include "ui/frmmain.h"
#include "ui/language.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

namespace phcom {

namespace {

const QString Group = QStringLiteral("network");
// 502 is the port registered for Modbus TCP.
constexpr int kDefaultPort = 502;
constexpr int kDefaultTimeoutMs = 1000;

} // namespace

NetworkDialog::NetworkDialog(frmMain& window) : QDialog(&window), window_(window) {
    setObjectName(QStringLiteral("frmNetwork"));
    setWindowTitle(tr("网络连接"));

    auto* intro = new QLabel(tr("通过网络网关（串口服务器）连接传感器。Modbus TCP 网关使用 "
                                "MBAP 报头；透传网关原样转发 RTU 帧（含 CRC）。"),
                             this);
    intro->setWordWrap(true);
    host_ = new QLineEdit(this);
    host_->setObjectName(QStringLiteral("txtHost"));
    host_->setPlaceholderText(QStringLiteral("192.168.1.200"));
    port_ = new QSpinBox(this);
    port_->setObjectName(QStringLiteral("spnTcpPort"));
    port_->setRange(1, 65535);
    mode_ = new QComboBox(this);
    mode_->setObjectName(QStringLiteral("cboMode"));
    // The item data, not the translated label, is what target() uses as the scheme and save()
    // stores. A changed key would no longer match what is already in a settings file.
    mode_->addItem(tr("Modbus TCP（MBAP）"), QStringLiteral("mbap"));
    mode_->addItem(tr("RTU over TCP（透传）"), QStringLiteral("tcp"));
    timeout_ = new QSpinBox(this);
    timeout_->setObjectName(QStringLiteral("spnTimeout"));
    timeout_->setRange(50, 60000);
    timeout_->setSingleStep(100);
    timeout_->setSuffix(QStringLiteral(" ms"));
    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("lblNetworkState"));
    state_->setWordWrap(true);
    // Two lines' room, so that the buttons stay where they are whatever the state says.
    state_->setMinimumHeight(2 * state_->fontMetrics().lineSpacing());

    auto* form = new QFormLayout;
    form->addRow(tr("主机："), host_);
    form->addRow(tr("端口："), port_);
    form->addRow(tr("方式："), mode_);
    form->addRow(tr("应答超时："), timeout_);

    connect_ = new QPushButton(tr("连接"), this);
    connect_->setObjectName(QStringLiteral("cmdConnect"));
    connect_->setDefault(true);
    disconnect_ = new QPushButton(tr("断开，回到串口"), this);
    disconnect_->setObjectName(QStringLiteral("cmdDisconnect"));
    auto* close = new QPushButton(tr("关闭"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(connect_);
    buttons->addWidget(disconnect_);
    buttons->addStretch();
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(state_);
    layout->addLayout(buttons);
    setFixedWidth(460);

    connect(connect_, &QPushButton::clicked, this, &NetworkDialog::connectGateway);
    connect(disconnect_, &QPushButton::clicked, this, &NetworkDialog::disconnectGateway);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // The link can also change from the window while the dialog is open; this keeps the label and
    // the disconnect button in step.
    connect(&window_.comm(), &MSComm::networkChanged, this, &NetworkDialog::showState);
    load();
    showState();
}

QString NetworkDialog::target() const {
    QString host = host_->text().trimmed();
    // A bare IPv6 address has colons of its own, which would run into the one before the port:
    // fe80::1 becomes [fe80::1]. Host names and IPv4 addresses pass unchanged.
    if (QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return QStringLiteral("%1://%2:%3")
        .arg(mode_->currentData().toString(), host)
        .arg(port_->value());
}

bool NetworkDialog::connectGateway() {
    if (host_->text().trimmed().isEmpty()) {
        state_->setText(tr("请输入网关的主机名或 IP 地址"));
        return false;
    }
    // Saved before the attempt, so the fields are remembered even when the gateway does not
    // answer.
    save();
    MSComm& comm = window_.comm();
    // Cyclic reading ends before the port is closed, so that no poll is left running while the
    // target changes.
    window_.logic().polling().cmdStopOnce_Click();
    comm.setPortOpen(false);
    const std::chrono::milliseconds timeout(timeout_->value());
    // A refused target returns here with the port already closed; the reason shows in the dialog.
    if (!comm.setNetwork(target(), timeout)) {
        state_->setText(tr("无法连接：%1").arg(comm.errorString()));
        return false;
    }
    // The port list names serial ports: none of them is in use now.
    window_.setListIndex(ctl::Combo1, -1);
    const bool opened = comm.setPortOpen(true);
    window_.logic().ports().OpenOnComm();
    // Set after OpenOnComm(), so that the flag ends up with the result of this open.
    window_.state().CommOK = opened;
    const QString to = comm.network();
    // setStatus() takes a function that makes the text. The values are captured by copy, so that
    // it can still run after this method has returned.
    if (opened) {
        window_.setStatus(
            [to, ms = timeout.count()] {
                return NetworkDialog::tr("网络连接已打开：%1，应答超时 %2 ms").arg(to).arg(ms);
            },
            Tone::Note);
    } else {
        const QString why = comm.lastOpenError().detail;
        window_.setStatus(
            [to, why] { return NetworkDialog::tr("网络连接 %1 无法打开：%2").arg(to, why); },
            Tone::Bad);
    }
    // showState() first writes the general "not open" text, and the reason then replaces it. The
    // other way round the reason would be lost.
    showState();
    if (!opened)
        state_->setText(tr("无法连接 %1：%2").arg(to, comm.lastOpenError().detail));
    return opened;
}

void NetworkDialog::disconnectGateway() {
    MSComm& comm = window_.comm();
    // Without a network target there is nothing to leave, and an open serial port is not
    // disturbed.
    if (comm.network().isEmpty())
        return;
    window_.logic().polling().cmdStopOnce_Click();
    comm.setPortOpen(false);
    // An empty target is how the rest of the dialog recognises serial operation, see showState().
    comm.setNetwork({}, {});
    window_.state().CommOK = false;
    showState();
    // Back to the serial port the window was on, at its settings, as choosing it in the port
    // list does (the status line says where it opened, or why it did not).
    const int port = comm.CommPort();
    // Ports count from 1 and list rows from 0, so port 3 selects row 2. A port outside the list is
    // not opened; the operator is asked to choose one instead.
    if (port >= 1 && port <= window_.listCount(ctl::Combo1)) {
        window_.setListIndex(ctl::Combo1, port - 1);
        window_.logic().ports().Combo1_Click();
        return;
    }
    window_.setStatus([] { return NetworkDialog::tr("已断开网络连接；请在端口列表中选择串口"); },
                      Tone::Note);
}

// The label as it stands, which after a failed connect is the error and not the text of
// showState().
QString NetworkDialog::stateText() const {
    return state_->text();
}

void NetworkDialog::showState() {
    // The reference is const, while PortOpen() is called through a cast that takes the const away.
    const MSComm& comm = window_.comm();
    const bool on = !comm.network().isEmpty();
    disconnect_->setEnabled(on);
    if (!on)
        state_->setText(tr("当前：串口（未使用网络连接）"));
    else if (const_cast<MSComm&>(comm).PortOpen())
        state_->setText(tr("当前：已连接 %1").arg(comm.network()));
    else
        state_->setText(tr("当前：%1（未打开）").arg(comm.network()));
}

void NetworkDialog::load() {
    if (!language::settingsUsable())
        return;
    QSettings s(language::settingsFile(), QSettings::IniFormat);
    s.beginGroup(Group);
    host_->setText(s.value(QStringLiteral("host")).toString());
    // The spin boxes clamp what they are given: a stored timeout of 10 loads as 50, and a port
    // that is not a number reads as 0 and becomes 1.
    port_->setValue(s.value(QStringLiteral("port"), kDefaultPort).toInt());
    // findData() gives -1 for an unknown mode; the first entry, Modbus TCP, is taken then.
    const int mode = mode_->findData(s.value(QStringLiteral("mode"), QStringLiteral("mbap")));
    mode_->setCurrentIndex(mode < 0 ? 0 : mode);
    timeout_->setValue(s.value(QStringLiteral("timeout_ms"), kDefaultTimeoutMs).toInt());
}

void NetworkDialog::save() const {
    if (!language::settingsUsable())
        return;
    QSettings s(language::settingsFile(), QSettings::IniFormat);
    s.beginGroup(Group);
    s.setValue(QStringLiteral("host"), host_->text().trimmed());
    s.setValue(QStringLiteral("port"), port_->value());
    s.setValue(QStringLiteral("mode"), mode_->currentData());
    s.setValue(QStringLiteral("timeout_ms"), timeout_->value());
}

} // namespace phcom
