/*
 * Publishes the session's readings to an MQTT broker and shows how that goes in the window's
 * footer and in a dialog. installMqtt() makes one MqttPublishing for the window, which owns the
 * publisher and lends it to the session; the dialog is made at first use and steers it through
 * start() and stop(). State changes of the publisher run MqttPublishing::refresh(), which updates
 * the footer and emits changed(), on which the dialog refreshes itself. Publishing belongs to the
 * window, so closing the dialog does not end it.
 */
#include "ui/mqttpublishing.h"

#include "form/causes.h"
#include "form/controls.h"
#include "operations/cycle.h"
#include "session/replyrecording.h"
#include "session/sessiontrend.h"
#include "ui/frmmain.h"
#include "ui/trendtools.h"

#include <QCheckBox>
#include <QColor>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace phcom {

using publish::MqttPublisher;

namespace {

// Between the footer's state and what lies on its either side, in pixels.
constexpr int kGap = 6;

QString settingsFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("phcom.ini"));
}

// The line of the session: COMn, or the gateway.
QString portName(frmMain& window) {
    // A non-empty target is used as it is; otherwise port 3 gives "COM3".
    const QString target = window.logic().session().device().target;
    return target.isEmpty() ? QStringLiteral("COM%1").arg(window.state().CommNum) : target;
}

// The station address of the session; 1 before any request named one.
int stationAddress(frmMain& window) {
    const int a = window.logic().session().device().address;
    // Values outside 1 to 247 give 1 too, so 0 and 248 both become 1.
    return a >= 1 && a <= 247 ? a : 1;
}

} // namespace

MqttSettings loadMqttSettings() {
    QSettings s(settingsFile(), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("mqtt"));
    MqttSettings m;
    // The default address comes from the struct itself; the other texts are empty when their keys
    // are missing.
    m.url = s.value(QStringLiteral("url"), m.url).toString();
    m.caFile = s.value(QStringLiteral("ca")).toString();
    m.user = s.value(QStringLiteral("user")).toString();
    m.tag = s.value(QStringLiteral("tag")).toString();
    m.discovery = s.value(QStringLiteral("discovery"), false).toBool();
    return m;
}

void saveMqttSettings(const MqttSettings& m) {
    // The password is no part of these values: start() takes it separately, and it is not written
    // to the file.
    QSettings s(settingsFile(), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("mqtt"));
    s.setValue(QStringLiteral("url"), m.url);
    s.setValue(QStringLiteral("ca"), m.caFile);
    s.setValue(QStringLiteral("user"), m.user);
    s.setValue(QStringLiteral("tag"), m.tag);
    s.setValue(QStringLiteral("discovery"), m.discovery);
}

// --- MqttPublishing ------------------------------------------------------------------------

MqttPublishing::MqttPublishing(frmMain& window) : QObject(&window), window_(window) {
    setObjectName(QStringLiteral("mqttPublishing"));
    window.logic().session().setPublisher(&publisher_);
    connect(&window.logic().session(), &session::Session::judged, this,
            [this](const session::Event& e) {
                // The session has the publisher itself; this handler only brings the display up to
                // date, and only for events that carry a reading.
                if (active() && e.reading)
                    refresh();
            });
    connect(&window.comm().link(), &client::SensorClient::lost, this,
            [this] { publisher_.setStatus(QString::fromLatin1(publish::status::kLineLost)); });
    connect(&publisher_, &MqttPublisher::stateChanged, this, &MqttPublishing::refresh);

    // In the footer row, at the free right end of the status line, before the tools button.
    const auto* status = window.findChild<QWidget*>(ctl::lblStatus);
    // Both widgets must already be in the window when this object is made, since the label takes
    // its place and colours from them.
    const auto* tools = window.findChild<QWidget*>(ctl::cmdTools);
    footer_ = new QLabel(&window);
    footer_->setObjectName(QStringLiteral("lblMqtt"));
    footer_->setTextFormat(Qt::PlainText);
    footer_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // In the status line's own colours; the status line ends where it begins (refresh()).
    footer_->setPalette(status->palette());
    footer_->setAutoFillBackground(true);
    // The width of 0 sets the right edge only; refresh() keeps that edge and lets the label grow
    // to the left.
    footer_->setGeometry(tools->x() - kGap, status->y(), 0, status->height());
    footer_->hide();
    // A new language words the state anew, and its width with it.
    footer_->installEventFilter(this);
}

bool MqttPublishing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == footer_ && event->type() == QEvent::LanguageChange)
        refresh();
    return QObject::eventFilter(watched, event);
}

MqttPublishing::~MqttPublishing() {
    // The window is half gone: nothing it shows hears of the stop.
    blockSignals(true);
    // blockSignals() silences this object only, so the publisher's signal has to be cut as well;
    // otherwise stop() could run refresh() on a window that is being destroyed.
    disconnect(&publisher_, nullptr, this, nullptr);
    publisher_.stop();
}

bool MqttPublishing::start(const MqttSettings& settings, const QString& password, QString* error) {
    const auto broker = publish::parseBrokerUrl(settings.url.trimmed(), error);
    if (!broker)
        return false;
    publish::PublisherSettings s;
    s.broker = *broker;
    s.caFile = settings.caFile;
    s.user = settings.user;
    s.password = password;
    // Tag and address are read once here, so the base topic handed to the publisher does not
    // follow later changes of the session's port or address.
    const QString tag = tagFor(settings.tag);
    const int address = stationAddress(window_);
    s.base = publish::topicBase(tag, address);
    if (!publisher_.start(s, error))
        return false;
    if (settings.discovery)
        for (const publish::Message& m : publish::discoveryMessages(s.base, tag, address))
            publisher_.publish(m);
    refresh();
    return true;
}

QString MqttPublishing::tagFor(const QString& tag) const {
    // A tag of blanks on port 3 gives "COM3", and " tank " gives "tank".
    return tag.trimmed().isEmpty() ? portName(window_) : tag.trimmed();
}

QString MqttPublishing::baseFor(const QString& tag) const {
    // Follows the same rules as start(), so the dialog can show the topic before publishing
    // begins.
    return publish::topicBase(tagFor(tag), stationAddress(window_));
}

void MqttPublishing::stop(int waitMs) {
    if (!active())
        return;
    // The counts are taken before finish() because they go into the summary handed to it: 120
    // readings, 2 queued and none dropped give {"mqtt":{"dropped":0,"queued":2,"readings":120}}.
    const MqttPublisher::Counts c = publisher_.counts();
    const QJsonObject summary{
        {"mqtt",
         QJsonObject{{"readings", c.readings}, {"queued", c.queued}, {"dropped", c.dropped}}}};
    publisher_.finish(QJsonDocument(summary).toJson(QJsonDocument::Compact), waitMs);
    refresh();
}

QString MqttPublishing::stateText() const {
    const qsizetype waiting = publisher_.waiting();
    switch (publisher_.state()) {
    case MqttPublisher::State::Off:
        return tr("MQTT 未发布");
    case MqttPublisher::State::Connecting:
        return tr("MQTT 正在连接");
    case MqttPublisher::State::Connected:
        // Up to kWindow waiting messages are not mentioned; a backlog is named only above that.
        return waiting > MqttPublisher::kWindow ? tr("MQTT 已连接，补发 %1 条").arg(waiting)
                                                : tr("MQTT 已连接");
    case MqttPublisher::State::Away:
        return tr("MQTT 服务器不在，排队 %1 条").arg(waiting);
    case MqttPublisher::State::Refused:
        // A refusal that is not about the certificate is taken as one of the login, and the
        // wording depends on whether a user name was given.
        if (publisher_.refusal() == MqttPublisher::Refusal::Certificate)
            return tr("MQTT 服务器证书未通过检查");
        return publisher_.settings().user.isEmpty() ? tr("MQTT 服务器拒绝匿名登录")
                                                    : tr("MQTT 用户或密码被拒绝");
    }
    return {};
}

void MqttPublishing::refresh() {
    const MqttPublisher::State s = publisher_.state();
    const bool shown = s != MqttPublisher::State::Off;
    // The text must be set first, because the width below is measured from it.
    footer_->setText(stateText());
    // As wide as its text, at the right end of the status line, which ends before it.
    const int right = footer_->x() + footer_->width();
    const int width = footer_->fontMetrics().horizontalAdvance(footer_->text()) +
                      2 * footer_->fontMetrics().averageCharWidth();
    footer_->setGeometry(right - width, footer_->y(), width, footer_->height());
    footer_->setVisible(shown);
    window_.setStatusEnd(shown ? footer_->x() - kGap : 0);
    // Green when connected, red for a refusal, orange for the rest. Off gets orange too, but the
    // label is hidden then.
    const char* colour = s == MqttPublisher::State::Connected ? "#2e7d32"
                         : s == MqttPublisher::State::Refused ? "#c62828"
                                                              : "#e65100";
    QPalette palette = footer_->palette();
    palette.setColor(QPalette::WindowText, QColor(QLatin1String(colour)));
    footer_->setPalette(palette);
    footer_->setToolTip(msg::cause(publisher_.lastError()));
    emit changed();
}

// --- MqttDialog ----------------------------------------------------------------------------

MqttDialog::MqttDialog(MqttPublishing& publishing, QWidget* parent)
    : QDialog(parent), publishing_(publishing) {
    setObjectName(QStringLiteral("frmMqtt"));
    setWindowTitle(tr("发布到 MQTT"));
    const MqttSettings saved = loadMqttSettings();

    url_ = new QLineEdit(saved.url);
    url_->setObjectName(QStringLiteral("txtMqttUrl"));
    url_->setPlaceholderText(QStringLiteral("mqtt://host:1883"));
    ca_ = new QLineEdit(saved.caFile);
    ca_->setObjectName(QStringLiteral("txtMqttCa"));
    ca_->setPlaceholderText(tr("mqtts:// 时使用，空则用系统证书"));
    auto* browse = new QToolButton;
    browse->setText(tr("浏览..."));
    connect(browse, &QToolButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, tr("CA 证书文件"), ca_->text(),
                                                       tr("证书 (*.pem *.crt);;所有文件 (*)"));
        if (!f.isEmpty())
            ca_->setText(f);
    });
    auto* caRow = new QHBoxLayout;
    caRow->addWidget(ca_);
    caRow->addWidget(browse);
    user_ = new QLineEdit(saved.user);
    user_->setObjectName(QStringLiteral("txtMqttUser"));
    // The environment can supply the password; it is not stored, so without that it has to be
    // typed again in each run.
    password_ = new QLineEdit(qEnvironmentVariable("PHCOM_MQTT_PASSWORD"));
    password_->setObjectName(QStringLiteral("txtMqttPassword"));
    password_->setEchoMode(QLineEdit::Password);
    password_->setPlaceholderText(tr("不保存"));
    tag_ = new QLineEdit(saved.tag);
    tag_->setObjectName(QStringLiteral("txtMqttTag"));
    tag_->setPlaceholderText(tr("空则用端口名"));
    discovery_ = new QCheckBox(tr("Home Assistant 自动发现"));
    discovery_->setObjectName(QStringLiteral("chkMqttDiscovery"));
    discovery_->setChecked(saved.discovery);
    topic_ = new QLabel;
    topic_->setObjectName(QStringLiteral("lblMqttTopic"));
    topic_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* form = new QFormLayout;
    form->addRow(tr("服务器地址"), url_);
    form->addRow(tr("CA 证书文件"), caRow);
    form->addRow(tr("用户名"), user_);
    form->addRow(tr("密码"), password_);
    form->addRow(tr("主题名称"), tag_);
    form->addRow(QString(), discovery_);
    form->addRow(tr("读数主题"), topic_);

    state_ = new QLabel;
    state_->setObjectName(QStringLiteral("lblMqttState"));
    state_->setWordWrap(true);
    counts_ = new QLabel;
    counts_->setObjectName(QStringLiteral("lblMqttCounts"));
    counts_->setWordWrap(true);

    start_ = new QPushButton(tr("开始发布"));
    start_->setObjectName(QStringLiteral("cmdMqttStart"));
    stop_ = new QPushButton(tr("停止发布"));
    stop_->setObjectName(QStringLiteral("cmdMqttStop"));
    auto* close = new QPushButton(tr("关闭"));
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(start_, QDialogButtonBox::ActionRole);
    buttons->addButton(stop_, QDialogButtonBox::ActionRole);
    buttons->addButton(close, QDialogButtonBox::RejectRole);
    // Hiding keeps the dialog and its typed password for the next opening, and publishing goes on.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    connect(start_, &QPushButton::clicked, this, &MqttDialog::startClicked);
    // Connected directly, the button's checked flag would be passed as waitMs; the lambda drops
    // it, so the default wait applies.
    connect(stop_, &QPushButton::clicked, this, [this] { publishing_.stop(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(state_);
    layout->addWidget(counts_);
    layout->addWidget(buttons);
    setMinimumWidth(460);

    connect(&publishing_, &MqttPublishing::changed, this, &MqttDialog::refresh);
    // While nothing is being published, the topic shown follows the tag as it is typed.
    connect(tag_, &QLineEdit::textChanged, this, &MqttDialog::refresh);
    refresh();
}

MqttSettings MqttDialog::fields() const {
    MqttSettings s;
    // The password is left out here; startClicked() reads it untrimmed, as spaces may belong to
    // it.
    s.url = url_->text().trimmed();
    s.caFile = ca_->text().trimmed();
    s.user = user_->text().trimmed();
    s.tag = tag_->text().trimmed();
    s.discovery = discovery_->isChecked();
    return s;
}

void MqttDialog::startClicked() {
    const MqttSettings s = fields();
    QString error;
    if (!publishing_.start(s, password_->text(), &error)) {
        // refresh() is not called here, since it would replace this message with the publisher's
        // state.
        state_->setText(msg::cause(error));
        return;
    }
    // Saved only after a successful start, so a mistyped address does not replace the one saved
    // before.
    saveMqttSettings(s);
    refresh();
}

void MqttDialog::refresh() {
    const bool on = publishing_.active();
    // start() has already taken its settings, so edits while publishing would have no effect; the
    // fields are locked until it stops.
    for (QWidget* w : {static_cast<QWidget*>(url_), static_cast<QWidget*>(ca_),
                       static_cast<QWidget*>(user_), static_cast<QWidget*>(password_),
                       static_cast<QWidget*>(tag_), static_cast<QWidget*>(discovery_)})
        w->setEnabled(!on);
    start_->setEnabled(!on);
    stop_->setEnabled(on);
    // While publishing, the topic in use is shown; otherwise the one that a start would use now.
    topic_->setText(
        publish::readingTopic(on ? publishing_.baseTopic() : publishing_.baseFor(tag_->text())));
    const QString why = msg::cause(publishing_.publisher().lastError());
    // Both values go into one arg() call, so a percent sign in the cause is not taken for a
    // placeholder.
    state_->setText(why.isEmpty() ? publishing_.stateText()
                                  : tr("%1：%2").arg(publishing_.stateText(), why));
    const MqttPublisher::Counts c = publishing_.publisher().counts();
    counts_->setText(tr("读数 %1，已送达 %2；服务器不在时排队 %3，补发 %4，丢弃 %5（队列 %6 条）")
                         .arg(c.readings)
                         .arg(c.delivered)
                         .arg(c.queued)
                         .arg(c.late)
                         .arg(c.dropped)
                         .arg(publishing_.publisher().settings().queueLimit));
}

void installMqtt(frmMain& window) {
    // The window is its parent and deletes it, so the pointer needs no other owner.
    auto* publishing = new MqttPublishing(window);
    QAction* action = window.toolsMenu()->addAction(MqttDialog::tr("发布到 MQTT..."));
    action->setObjectName(QStringLiteral("actMqtt"));
    QObject::connect(action, &QAction::triggered, publishing, [publishing, &window] {
        auto* dialog = window.findChild<MqttDialog*>(QStringLiteral("frmMqtt"));
        if (!dialog)
            dialog = new MqttDialog(*publishing, &window);
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    });
}

} // namespace phcom
