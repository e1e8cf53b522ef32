/*
 * Searches the window's serial line or network connection for sensors and carries a chosen one
 * over to the main window. startSearch prepares the port and the options and starts the finder,
 * whose signals then drive the rest: progress fills the bar, findings go to the log and the list,
 * and finished sets the buttons, the result text and the port. The finder works on the window's
 * own link, so the dialog remembers in closeAfter_ whether it opened the port itself. The rows of
 * the list stand for the positions in the finder's results, which is how applyFound picks the
 * sensor to hand to applyToWindow.
 */
#include "ui/finderdialog.h"

#include "form/causes.h"
#include "form/controls.h"
#include "operations/portsetup.h"
#include "ui/frmmain.h"
#include "ui/linesettings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace phcom {

// The window is both the parent and the source of the link the finder keeps a pointer to, so it
// has to outlive the dialog.
FinderDialog::FinderDialog(frmMain& window)
    : QDialog(&window), window_(window), finder_(&window.comm().link()) {
    setObjectName(QStringLiteral("frmFinder"));
    setWindowTitle(tr("查找传感器"));
    resize(560, 380);

    auto* intro = new QLabel(tr("依次以各波特率发送地址查询（0xFA 功能码 0x25），"
                                "未找到时再逐个读取地址 1-247。"),
                             this);
    intro->setWordWrap(true);
    allRates_ = new QCheckBox(tr("也试 2400、38400、57600、115200"), this);
    allRates_->setObjectName(QStringLiteral("chkAllRates"));
    sweep_ = new QCheckBox(tr("地址查询无应答时逐个读取地址，从"), this);
    sweep_->setObjectName(QStringLiteral("chkSweep"));
    sweep_->setChecked(true);
    first_ = new QSpinBox(this);
    first_->setObjectName(QStringLiteral("spnFirstAddress"));
    last_ = new QSpinBox(this);
    last_->setObjectName(QStringLiteral("spnLastAddress"));
    // Raising the minimum to 1 also lifts a spin box's initial 0 to 1, so the first address needs
    // no value of its own; only the last one is set, to 247.
    for (QSpinBox* box : {first_, last_})
        box->setRange(1, 247);
    last_->setValue(247);
    auto* range = new QHBoxLayout;
    range->addWidget(sweep_);
    range->addWidget(first_);
    range->addWidget(new QLabel(tr("至"), this));
    range->addWidget(last_);
    range->addStretch();
    allFramings_ = new QCheckBox(tr("也试 8E1 和 8N2"), this);
    allFramings_->setObjectName(QStringLiteral("chkAllFramings"));
    findAll_ = new QCheckBox(tr("查找全部（同一总线上的多个传感器）"), this);
    findAll_->setObjectName(QStringLiteral("chkFindAll"));
    found_ = new QListWidget(this);
    found_->setObjectName(QStringLiteral("lstFound"));
    // Room for about five rows: with a line spacing of 16 pixels the limit is 88. More findings
    // scroll, and the spare height of the dialog goes to the log, which alone has a stretch
    // factor.
    found_->setMaximumHeight(5 * found_->fontMetrics().lineSpacing() + 8);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("barProgress"));
    result_ = new QLabel(tr("尚未查找"), this);
    result_->setObjectName(QStringLiteral("lblResult"));
    result_->setWordWrap(true);
    log_ = new QPlainTextEdit(this);
    log_->setObjectName(QStringLiteral("txtFinderLog"));
    log_->setReadOnly(true);
    log_->setMaximumBlockCount(500);

    start_ = new QPushButton(tr("开始查找"), this);
    start_->setObjectName(QStringLiteral("cmdFind"));
    cancel_ = new QPushButton(tr("取消"), this);
    cancel_->setObjectName(QStringLiteral("cmdCancelFind"));
    cancel_->setEnabled(false);
    apply_ = new QPushButton(tr("应用到主窗口"), this);
    apply_->setObjectName(QStringLiteral("cmdApplyFound"));
    apply_->setEnabled(false);
    auto* close = new QPushButton(tr("关闭"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start_);
    buttons->addWidget(cancel_);
    buttons->addStretch();
    buttons->addWidget(apply_);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(allRates_);
    layout->addWidget(allFramings_);
    layout->addLayout(range);
    layout->addWidget(findAll_);
    layout->addWidget(progress_);
    layout->addWidget(result_);
    layout->addWidget(found_);
    layout->addWidget(log_, 1);
    layout->addLayout(buttons);

    connect(start_, &QPushButton::clicked, this, &FinderDialog::startSearch);
    // Cancel goes straight to the finder; the buttons, the result text and the port are put back
    // only when finished arrives in onFinished.
    connect(cancel_, &QPushButton::clicked, &finder_, &client::Finder::cancel);
    connect(apply_, &QPushButton::clicked, this, &FinderDialog::applyFound);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(&finder_, &client::Finder::progress, this, &FinderDialog::onProgress);
    connect(&finder_, &client::Finder::found, this, &FinderDialog::onFound);
    connect(&finder_, &client::Finder::somethingThere, this, &FinderDialog::onSomething);
    connect(&finder_, &client::Finder::finished, this, &FinderDialog::onFinished);
    connect(&finder_, &client::Finder::severalAnswered, this, &FinderDialog::onSeveral);
    // Rows appear while the search is still running, when the apply button is disabled but a
    // double click is not; applyFound therefore checks for a running search itself.
    connect(found_, &QListWidget::itemDoubleClicked, this, &FinderDialog::applyFound);
}

// The cancel runs in the destructor's body, while the labels, the buttons and window_ still exist,
// so a finished signal raised during it can still be handled by onFinished.
FinderDialog::~FinderDialog() {
    if (finder_.running())
        finder_.cancel();
}

bool FinderDialog::startSearch() {
    if (finder_.running())
        return false;
    const int port = window_.comm().CommPort();
    // The search runs on the window's own link: cyclic reading stops for it, and a port the
    // window has not opened is opened for it and closed again afterwards.
    window_.logic().polling().cmdStopOnce_Click();
    // True only when this call opened the port. A port that was already open skips setPortOpen and
    // stays open afterwards; one that fails to open leaves nothing to close, and the finder's
    // start is tried all the same.
    closeAfter_ = !window_.comm().PortOpen() && window_.comm().setPortOpen(true);

    client::Finder::Options o =
        searchOptions(window_, allRates_->isChecked(), allFramings_->isChecked());
    o.sweep = sweep_->isChecked();
    o.findAll = findAll_->isChecked();
    o.first = first_->value();
    // A reversed range shrinks to its first address: 50 to 10 becomes 50 to 50.
    o.last = std::max(first_->value(), last_->value());
    const QString network = window_.comm().network();
    searching_ = network.isEmpty()
                     ? QStringLiteral("COM%1 = %2").arg(port).arg(window_.comm().devicePath())
                     : network;
    log_->clear();
    found_->clear();
    apply_->setEnabled(false);
    result_->setText(tr("正在查找 %1 ...").arg(searching_));
    // A start that fails is cleaned up here, with the start button still enabled; after a
    // successful one the port is given back by onFinished.
    if (!finder_.start(o)) {
        result_->setText(tr("无法开始查找：%1").arg(msg::cause(finder_.errorString())));
        restorePort();
        return false;
    }
    start_->setEnabled(false);
    cancel_->setEnabled(true);
    return true;
}

// A rate of 0 gives an empty text, so the messages that begin with it simply leave the baud rate
// out, as for a sensor reached over the network.
QString FinderDialog::rateText(int rate) const {
    return rate > 0 ? tr("%1 波特，").arg(rate) : QString();
}

// Address 0 marks the address query, which names no single device; other values are the address
// being read. At 9600 baud and address 17 the bar reads "9600 波特，地址 17" after the connection's
// name.
void FinderDialog::onProgress(const client::Finder::Progress& p) {
    progress_->setMaximum(p.steps);
    progress_->setValue(p.step);
    progress_->setFormat(
        p.address == 0
            ? tr("%1：%2地址查询，%3 ms").arg(searching_, rateText(p.rate)).arg(p.elapsedMs)
            : tr("%1：%2地址 %3，%4 ms")
                  .arg(searching_, rateText(p.rate))
                  .arg(p.address)
                  .arg(p.elapsedMs));
}

// Writes to the log only: the options stay as they are, and the operator has to tick the box and
// start another search.
void FinderDialog::onSeveral(int rate, const QList<int>& addresses) {
    QStringList list;
    for (int a : addresses)
        list << QString::number(a);
    note(tr("%1有不止一台设备应答了地址查询（地址 %2）：地址查询只适用于线上只有一个传感器；"
            "请勾选“查找全部”逐个读取地址")
             .arg(rateText(rate), list.join(QStringLiteral("、"))));
}

// Each reading brings its own leading space, so a sensor without readings leaves no trailing gap.
// Address 5 at 9600 with a reading pH=7.01 becomes "9600 波特，地址 5 pH=7.01".
void FinderDialog::onFound(const client::Finder::Found& f) {
    QString readings;
    for (const sensor::Register& r : f.readings)
        readings += QStringLiteral(" %1=%2").arg(r.name, r.text);
    const QString line = tr("%1地址 %2%3").arg(rateText(f.rate)).arg(f.address).arg(readings);
    note(tr("找到传感器：%1（%2）").arg(line, msg::verdict(f.word)));
    // Giving the list to the constructor already appends the item, so count() - 1 is its own row,
    // 0 for the first. Sorting the list would break the match between rows and results.
    auto* item = new QListWidgetItem(line, found_);
    item->setData(Qt::UserRole, int(found_->count() - 1));
    if (found_->count() == 1)
        found_->setCurrentRow(0);
}

void FinderDialog::onSomething(const client::Finder::Activity& a) {
    note(tr("%1线路上有数据，但不是有效应答（%2）").arg(rateText(a.rate), msg::verdict(a.word)));
}

void FinderDialog::onFinished(bool cancelled) {
    start_->setEnabled(true);
    cancel_->setEnabled(false);
    const QList<client::Finder::Found> found = finder_.results();
    progress_->setValue(progress_->maximum());
    progress_->setFormat(cancelled ? tr("%1：已取消").arg(searching_)
                                   : tr("%1：查找结束").arg(searching_));
    // Findings are looked at before cancellation and errors, so sensors found before a search was
    // cancelled or broke off can still be applied.
    if (found.size() > 1) {
        result_->setText(
            tr("找到 %1 个传感器：请在列表中选择一个，再按“应用到主窗口”").arg(found.size()));
        apply_->setEnabled(true);
    } else if (!found.isEmpty()) {
        const auto& f = found.first();
        result_->setText(tr("找到传感器：%1地址 %2").arg(rateText(f.rate)).arg(f.address));
        apply_->setEnabled(true);
    } else if (cancelled) {
        result_->setText(tr("查找已取消"));
    } else if (!finder_.errorString().isEmpty()) {
        result_->setText(tr("查找中断：%1").arg(msg::cause(finder_.errorString())));
    } else {
        // Activity that was no valid answer changes the advice from wiring and power to the line
        // settings.
        result_->setText(finder_.activity().isEmpty()
                             ? tr("未找到传感器：请检查接线和电源")
                             : tr("未找到有效应答，但线路上有数据：请检查线路设置"));
    }
    restorePort();
}

// Clearing the flag makes a second call harmless: the port is closed at most once for each time
// the dialog opened it.
void FinderDialog::restorePort() {
    if (closeAfter_)
        window_.comm().setPortOpen(false);
    closeAfter_ = false;
}

// Fills in only the port, the rates and the framings; startSearch adds the sweep, its range and
// the find-all choice. Extra framings are left out over a network.
client::Finder::Options FinderDialog::searchOptions(frmMain& window, bool allRates,
                                                    bool allFramings) {
    client::Finder::Options o;
    o.port = QStringLiteral("COM%1").arg(window.comm().CommPort());
    o.allRates = allRates;
    if (allFramings && window.comm().network().isEmpty()) {
        LineSettings even, twoStops;
        even.parity = u'E';
        twoStops.stopBits = LineSettings::StopBits::Two;
        o.lines = {LineSettings{}, even, twoStops};
    }
    return o;
}

void FinderDialog::applyFound() {
    const QList<client::Finder::Found> found = finder_.results();
    if (found.isEmpty() || finder_.running())
        return;
    // With no row selected currentRow() is -1, which becomes 0, the first finding. The check for
    // an empty result has to come before, since the upper bound would otherwise be -1.
    const int chosen = std::clamp(found_->currentRow(), 0, int(found.size() - 1));
    applyToWindow(window_, found[chosen]);
    close();
}

void FinderDialog::applyToWindow(frmMain& window, const client::Finder::Found& f) {
    window.setText(ctl::txtStationID, QString::number(f.address));
    window.setText(ctl::txtSetID(0), QString::number(f.address));
    // A rate above 0 means the sensor answered on a serial line, so rate and framing are taken
    // over too; otherwise only the address is applied.
    if (f.rate > 0) {
        FormState& st = window.state();
        bool listed = false;
        for (int k = 0; k < window.listCount(ctl::Combo2); ++k) {
            if (window.listItem(ctl::Combo2, k).toInt() == f.rate) {
                window.setListIndex(ctl::Combo2, k);
                listed = true;
            }
        }
        // CommRate holds 16 bits with a sign: 9600 fits, while 38400 would turn into -27136, so
        // higher rates reach the port only through setSettings below.
        if (f.rate <= 32767)
            st.CommRate = qint16(f.rate);
        // The framing it answered at, then the rate with it.
        const QString framing = f.line.text().section(u',', 1);
        chooseFraming(window, framing);
        // The framing part comes from the window's port logic rather than from f, so chooseFraming
        // has to run before this.
        window.comm().setSettings(
            QStringLiteral("%1,%2").arg(f.rate).arg(window.logic().ports().framing()));
        const QString name = PortSetup::framingName(framing);
        // A rate the rate list does not hold is used, but the save button saves the list's
        // choice (4800 with none): the status line does not promise what a save keeps.
        window.setStatus(
            [rate = f.rate, address = f.address, name, listed] {
                if (!listed)
                    return tr("已应用：%1 波特 %3，地址 %2（波特率列表中没有此速率）")
                        .arg(rate)
                        .arg(address)
                        .arg(name);
                // The usual 8N1 is not mentioned; another framing is named after the rate, as in
                // "9600 波特 8E1，地址 5". The placeholders are filled by number, so the address comes
                // second in the calls though it stands last in the text.
                return name == QLatin1String("8N1")
                           ? tr("已应用：%1 波特，地址 %2；按“保存设置”可保存波特率")
                                 .arg(rate)
                                 .arg(address)
                           : tr("已应用：%1 波特 %3，地址 %2；按“保存设置”可保存波特率")
                                 .arg(rate)
                                 .arg(address)
                                 .arg(name);
            },
            Tone::Good);
    } else {
        // The network name and the address are captured as copies, so the text can still be built
        // after f is gone.
        window.setStatus(
            [to = window.comm().network(), address = f.address] {
                return tr("已应用：%1，地址 %2").arg(to).arg(address);
            },
            Tone::Good);
    }
}

QString FinderDialog::resultText() const {
    return result_->text();
}

void FinderDialog::note(const QString& line) {
    log_->appendPlainText(line);
}

} // namespace phcom
