/*
 * Lets the operator choose parity and stop bits for the window's port and remembers the choice.
 * installLineSettings() loads the saved framing into the port setup at start and adds the menu
 * entry that opens the dialog. The dialog changes the framing through chooseFraming(), which saves
 * only what the port accepted. The port setup holds the valid value; the dialog's lists are filled
 * from it at each show and after each apply.
 */
#include "ui/linesettings.h"

#include "operations/portsetup.h"
#include "ui/frmmain.h"
#include "ui/language.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace phcom {

namespace {

const char* const kFramingKey = "line/framing";

QString savedFraming() {
    if (!language::settingsUsable())
        return {};
    return QSettings(language::settingsFile(), QSettings::IniFormat).value(kFramingKey).toString();
}

void saveFraming(const QString& framing) {
    if (language::settingsUsable())
        QSettings(language::settingsFile(), QSettings::IniFormat).setValue(kFramingKey, framing);
}

} // namespace

void installLineSettings(frmMain& window) {
    if (const QString saved = savedFraming(); !saved.isEmpty())
        window.logic().ports().setFraming(saved); // a damaged entry leaves 8N1
    QAction* entry = window.toolsMenu()->addAction(LineSettingsDialog::tr("串口参数..."));
    entry->setObjectName(QStringLiteral("actLineSettings"));
    QObject::connect(entry, &QAction::triggered, &window, [&window] {
        // Closing the dialog only hides it, so the one made first is found here and used again.
        auto* dialog = window.findChild<LineSettingsDialog*>();
        if (!dialog)
            dialog = new LineSettingsDialog(window);
        dialog->show();
        dialog->raise();
    });
}

bool chooseFraming(frmMain& window, const QString& framing) {
    PortSetup& ports = window.logic().ports();
    const QString name = PortSetup::framingName(framing);
    if (!ports.setFraming(framing)) {
        // Read after the refusal, this is the framing still in force, and nothing is saved. The
        // texts are captured by value so that the lambda does not depend on this function's
        // locals.
        const QString kept = PortSetup::framingName(ports.framing());
        window.setStatus(
            [name, kept, port = window.comm().CommPort()] {
                return LineSettingsDialog::tr("串口 COM%1 不接受 %2，仍为 %3")
                    .arg(port)
                    .arg(name, kept);
            },
            Tone::Bad);
        return false;
    }
    // The port setup's own form is saved rather than the argument, so the file holds what is in
    // force.
    saveFraming(ports.framing());
    window.setStatus([name] { return LineSettingsDialog::tr("串口参数：%1，已保存").arg(name); },
                     Tone::Good);
    return true;
}

LineSettingsDialog::LineSettingsDialog(frmMain& window) : QDialog(&window), window_(window) {
    setObjectName(QStringLiteral("frmLineSettings"));
    setWindowTitle(tr("串口参数"));
    parity_ = new QComboBox(this);
    parity_->setObjectName(QStringLiteral("cboParity"));
    // The data letters go into the framing string and do not change with the language; the labels
    // do.
    parity_->addItem(tr("无 (N)"), QStringLiteral("N"));
    parity_->addItem(tr("偶 (E)"), QStringLiteral("E"));
    parity_->addItem(tr("奇 (O)"), QStringLiteral("O"));
    stopBits_ = new QComboBox(this);
    stopBits_->setObjectName(QStringLiteral("cboStopBits"));
    stopBits_->addItem(QStringLiteral("1"), QStringLiteral("1"));
    stopBits_->addItem(QStringLiteral("2"), QStringLiteral("2"));
    auto* note = new QLabel(tr("多数传感器为 8N1（无校验，1 个停止位）。只在传感器要求时更改；"
                               "不知道时，可在“查找传感器”中勾选“也试 8E1 和 8N2”。"),
                            this);
    note->setWordWrap(true);
    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("lblLineState"));
    state_->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(tr("数据位"), new QLabel(QStringLiteral("8"), this));
    form->addRow(tr("校验位"), parity_);
    form->addRow(tr("停止位"), stopBits_);
    auto* buttons = new QDialogButtonBox(this);
    // The apply role does not close the dialog, so the result can be read in state_.
    QPushButton* apply = buttons->addButton(tr("应用"), QDialogButtonBox::ApplyRole);
    apply->setObjectName(QStringLiteral("cmdApplyLine"));
    QPushButton* close = buttons->addButton(tr("关闭"), QDialogButtonBox::RejectRole);
    connect(apply, &QPushButton::clicked, this, &LineSettingsDialog::apply);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(state_);
    layout->addWidget(buttons);
    setMinimumWidth(380);
}

QString LineSettingsDialog::chosen() const {
    // Parity E and 1 stop bit give "8E1"; this form is for display, while apply() builds "E,8,1"
    // for the port.
    return QStringLiteral("8%1%2").arg(parity_->currentData().toString(),
                                       stopBits_->currentData().toString());
}

bool LineSettingsDialog::apply() {
    const QString framing = QStringLiteral("%1,8,%2").arg(parity_->currentData().toString(),
                                                          stopBits_->currentData().toString());
    const bool ok = chooseFraming(window_, framing);
    showCurrent();
    if (!ok)
        state_->setText(
            tr("串口不接受 %1，仍为 %2")
                .arg(chosen(), PortSetup::framingName(window_.logic().ports().framing())));
    return ok;
}

void LineSettingsDialog::showEvent(QShowEvent* event) {
    // The framing may have changed since the dialog was last open, as chooseFraming() can be
    // called without it.
    showCurrent();
    QDialog::showEvent(event);
}

void LineSettingsDialog::showCurrent() {
    // "E,8,1" gives E at index 0 and 1 at index 2. A missing or unknown part makes findData()
    // return -1, which max() turns into the first entry, N or 1.
    const QStringList f = window_.logic().ports().framing().split(u',');
    parity_->setCurrentIndex(std::max(0, parity_->findData(f.value(0))));
    stopBits_->setCurrentIndex(std::max(0, stopBits_->findData(f.value(2))));
    state_->setText(tr("当前：%1").arg(PortSetup::framingName(window_.logic().ports().framing())));
}

} // namespace phcom
