/*
 * Leads an operator through eight commissioning steps for one sensor on the main window's own
 * link, from the search to a saved record. The steps' pages lie in a stack indexed by step number;
 * goTo() moves between them and setResult() keeps each step's outcome with a function that makes
 * its text, so the text can be made again in another language. Requests go out through send() and
 * their answers return to finished(), which tells them apart by tag. Address and calibration
 * writes share one run, run_, which names the next request after each answer until writesEnded()
 * turns it into the step's result. What the steps gather is put together in record() when the
 * operator saves.
 */
#include "ui/guidedialog.h"

#include "form/controls.h"
#include "operations/formlogic.h"
#include "operations/mscomm.h"
#include "operations/portsetup.h"
#include "sensor/calibration.h"
#include "session/sessionrecorder.h"
#include "transport/commset.h"
#include "transport/portmap.h"
#include "ui/electrodedialog.h"
#include "ui/finderdialog.h"
#include "ui/frmmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace phcom {

using namespace commissioning;

namespace {

// A calibration read is sent as TagRead plus its row, so rows 0 to 2 carry tags 10 to 12 and
// finished() gets the row back by subtraction. The read tags must stay clear of TagWrites.
enum Tag { TagRead = 10, TagWrites = 40 };

// A function-local static, returned by reference so that setBufferPlayer() can assign to it. It
// belongs to the process and not to one dialog; while empty, there is no simulated sensor to act
// on.
std::function<void(double)>& bufferPlayer() {
    static std::function<void(double)> play;
    return play;
}

// Shared by all dialogs like the buffer player. Empty means that no folder was chosen, and
// saveRecord() then falls back to the documents folder.
QString& recordFolder() {
    static QString folder;
    return folder;
}

// buildIdentify() reads the technician's name from this file and rememberIdentity() writes it
// there, so both must take the path from here.
QString settingsFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("phcom.ini"));
}

const char* const kTechnicianKey = "guide/technician";

// Translated at each call and not stored, so refreshSteps() shows the titles in the language in
// use. The number in a title is the step's index plus one; a value without a case gets the title
// of the record step.
QString stepTitle(int step) {
    switch (step) {
    case GuideDialog::Find:
        return GuideDialog::tr("1 查找传感器");
    case GuideDialog::Identify:
        return GuideDialog::tr("2 传感器与现场");
    case GuideDialog::Address:
        return GuideDialog::tr("3 设备地址");
    case GuideDialog::CalibrationStart:
        return GuideDialog::tr("4 调试前校准参数");
    case GuideDialog::Electrode:
        return GuideDialog::tr("5 电极检查");
    case GuideDialog::Calibrate:
        return GuideDialog::tr("6 写入校准参数");
    case GuideDialog::CalibrationEnd:
        return GuideDialog::tr("7 调试后校准参数");
    default:
        break;
    }
    return GuideDialog::tr("8 调试记录");
}

// A pending step gets a wide blank in place of a mark, so that its title stays roughly in line
// with the marked ones in the list.
QString outcomeMark(GuideDialog::Outcome outcome) {
    switch (outcome) {
    case GuideDialog::Outcome::Done:
        return QStringLiteral("✓");
    case GuideDialog::Outcome::Skipped:
        return QStringLiteral("–");
    case GuideDialog::Outcome::Failed:
        return QStringLiteral("✗");
    case GuideDialog::Outcome::Pending:
        break;
    }
    return QStringLiteral("　");
}

QPushButton* button(const QString& name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a line edit
    // would then click one of them, for instance a write button.
    b->setAutoDefault(false);
    return b;
}

QLabel* wrapped(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

// The table is read-only and cannot be selected; showCalibration() fills it. Its height is fixed
// because it never scrolls: with a line spacing of 16 a row is 16 * 3 / 2 + 8 = 32 pixels, so
// three rows take 96, to which the header, the frame and 4 spare pixels are added.
QTableWidget* calibrationTable(const QString& name, QWidget* parent) {
    auto* t = new QTableWidget(kCalibrationRows, 3, parent);
    t->setObjectName(name);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    // Rows as tall as Chinese text needs, all three shown without scrolling.
    const int row = t->fontMetrics().lineSpacing() * 3 / 2 + 8;
    t->verticalHeader()->setDefaultSectionSize(row);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setFixedHeight(t->horizontalHeader()->sizeHint().height() + kCalibrationRows * row +
                      2 * t->frameWidth() + 4);
    return t;
}

// The text of a calibration register, or a "not read" text where there is none. goTo() fills the
// entry fields with this text and writeCalibration() compares against it to see what changed, so
// both must keep using the same function. The row number doubles as the Parameter value.
QString registerText(int row, const std::optional<int>& reg) {
    if (!reg)
        return GuideDialog::tr("未读出");
    return parameterText(static_cast<Parameter>(row), *reg);
}

} // namespace

// To be called before a dialog is built: buildElectrode() decides once, from whether a player is
// set, if the button for it is visible.
void GuideDialog::setBufferPlayer(std::function<void(double)> play) {
    bufferPlayer() = std::move(play);
}

// Read at each save, so a change takes effect on dialogs that are already open.
void GuideDialog::setRecordFolder(const QString& folder) {
    recordFolder() = folder;
}

// The dialog has no connection of its own: link_ and finder_ both work on the window's link, so
// the window's MSComm must outlive the dialog. The recorder may be null; it is tested before each
// use.
GuideDialog::GuideDialog(frmMain& window, SessionRecorder* recorder, QWidget* parent)
    : QDialog(parent), window_(window), recorder_(recorder), link_(window.comm().link()),
      finder_(&window.comm().link()) {
    setObjectName(QStringLiteral("frmGuide"));
    setWindowTitle(tr("调试向导"));

    steps_ = new QListWidget(this);
    steps_->setObjectName(QStringLiteral("lstSteps"));
    // The items start empty and get their texts from refreshSteps(), which expects one item for
    // each step.
    for (int s = 0; s < StepCount; ++s)
        steps_->addItem(QString());
    // The width comes from a fixed sample text, since the items are still empty here, and it stays
    // the same when the language changes.
    steps_->setFixedWidth(
        steps_->fontMetrics().horizontalAdvance(QStringLiteral("✓ 7 Calibration at the end")) + 24);
    // goTo() selects the row itself, which raises this signal again. It sets step_ first, so the
    // comparison here ends the loop.
    connect(steps_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row != step_)
            goTo(row);
    });

    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("lblStepTitle"));
    QFont big = title_->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    title_->setFont(big);
    pages_ = new QStackedWidget(this);
    // Each page scrolls where the screen is too small for it; the electrode check scrolls
    // within itself. The step's result and the buttons stay in sight.
    const auto scrolled = [this](QWidget* page) {
        auto* scroll = new QScrollArea(this);
        scroll->setWidget(page);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        return scroll;
    };
    // The pages must be added in the order of the step numbers, because goTo() uses the step as
    // the page index. Both calibration steps come from the same builder.
    pages_->addWidget(scrolled(buildFind()));
    pages_->addWidget(scrolled(buildIdentify()));
    pages_->addWidget(scrolled(buildAddress()));
    pages_->addWidget(scrolled(buildCalibrationRead(CalibrationStart)));
    pages_->addWidget(buildElectrode());
    pages_->addWidget(scrolled(buildCalibrate()));
    pages_->addWidget(scrolled(buildCalibrationRead(CalibrationEnd)));
    pages_->addWidget(scrolled(buildRecord()));
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("lblStepResult"));
    result_->setWordWrap(true);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // With the width ignored, a long result wraps within the space there is and does not force the
    // dialog to grow wider.
    result_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Three lines of Chinese (drawn in a taller fallback font) for a result that wraps.
    result_->setFixedHeight(3 * result_->fontMetrics().lineSpacing() * 3 / 2 + 8);
    result_->setMargin(4);

    back_ = button(QStringLiteral("cmdBack"), tr("上一步"), this);
    skip_ = button(QStringLiteral("cmdSkip"), tr("跳过"), this);
    next_ = button(QStringLiteral("cmdNext"), tr("下一步"), this);
    close_ = button(QStringLiteral("cmdClose"), tr("关闭"), this);
    connect(back_, &QPushButton::clicked, this, [this] { goTo(step_ - 1); });
    connect(next_, &QPushButton::clicked, this, [this] { goTo(step_ + 1); });
    // Only a pending step is marked as skipped; one that is done or has failed keeps its result. A
    // step still waiting for answers is pending too, and its final result later replaces the
    // skipped mark.
    connect(skip_, &QPushButton::clicked, this, [this] {
        if (outcomes_[step_] == Outcome::Pending)
            setResult(step_, Outcome::Skipped, [] { return tr("已跳过"); });
        goTo(step_ + 1);
    });
    connect(close_, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back_);
    buttons->addStretch();
    buttons->addWidget(skip_);
    buttons->addWidget(next_);
    buttons->addWidget(close_);
    auto* right = new QVBoxLayout;
    right->addWidget(title_);
    right->addWidget(pages_, 1);
    right->addWidget(result_);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(steps_);
    layout->addLayout(right, 1);

    // The link reports every finished request, those of other owners included; finished() picks
    // out the dialog's own.
    connect(&link_, &client::SensorClient::finished, this, &GuideDialog::finished);
    connect(&link_, &client::SensorClient::linkChanged, this, &GuideDialog::linkChanged);
    // Each progress report replaces the text of the find step and leaves it pending, whichever
    // page is in view. Address 0 stands for the stage in which the sensor is asked for its
    // address, other values for an address being tried.
    connect(&finder_, &client::Finder::progress, this, [this](const client::Finder::Progress& p) {
        setResult(Find, Outcome::Pending, [p] {
            return p.address == 0 ? tr("正在查找：%1 波特，地址查询").arg(p.rate)
                                  : tr("正在查找：%1 波特，地址 %2").arg(p.rate).arg(p.address);
        });
    });
    connect(&finder_, &client::Finder::finished, this, &GuideDialog::foundOrNot);
    // Must come after all pages and buttons exist: it writes to the port label, both calibration
    // tables, the step list and the buttons. goTo() then fills the list of lines.
    retranslate();
    goTo(Find);
}

QWidget* GuideDialog::buildFind() {
    auto* page = new QWidget(this);
    findPort_ = wrapped(QString(), page);
    findPort_->setObjectName(QStringLiteral("lblFindPort"));
    line_ = new QComboBox(page);
    line_->setObjectName(QStringLiteral("cboLine"));
    allRates_ = new QCheckBox(tr("所有波特率"), page);
    allRates_->setObjectName(QStringLiteral("chkAllRates"));
    // A search starts out with all rates and without the extra framings. foundOrNot() suggests
    // ticking the second box when data was seen on the line but no valid answer.
    allRates_->setChecked(true);
    allFramings_ = new QCheckBox(tr("也试 8E1 和 8N2"), page);
    allFramings_->setObjectName(QStringLiteral("chkAllFramings"));
    findButton_ = button(QStringLiteral("cmdFind"), tr("查找传感器"), page);
    connect(findButton_, &QPushButton::clicked, this, &GuideDialog::find);
    auto* form = new QFormLayout;
    form->addRow(tr("线路"), line_);
    form->addRow(QString(), allRates_);
    form->addRow(QString(), allFramings_);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(wrapped(tr("选择传感器所在的串口（●：设备在）或网络连接，按各种波特率和地址"
                                 "查找；找到后把线路和地址应用到主窗口并保存。"),
                              page));
    layout->addLayout(form);
    layout->addWidget(findPort_);
    layout->addWidget(findButton_, 0, Qt::AlignLeft);
    layout->addStretch();
    return page;
}

QWidget* GuideDialog::buildIdentify() {
    auto* page = new QWidget(this);
    // The order is fixed by use: record() copies the fields by index into the identity, and index
    // 4 is the technician both here and in rememberIdentity(). The names and identity_ must have
    // the same length, as one index runs over both.
    const std::array<const char*, 5> names{"txtSensorModel", "txtSerialNumber", "txtCustomer",
                                           "txtSite", "txtTechnician"};
    for (size_t i = 0; i < identity_.size(); ++i) {
        identity_[i] = new QLineEdit(page);
        identity_[i]->setObjectName(QString::fromLatin1(names[i]));
        identity_[i]->setMaxLength(80);
    }
    // The technician's name is the one field carried over from earlier sessions; the others start
    // empty.
    identity_[4]->setText(
        QSettings(settingsFile(), QSettings::IniFormat).value(kTechnicianKey).toString());
    notes_ = new QPlainTextEdit(page);
    notes_->setObjectName(QStringLiteral("txtNotes"));
    auto* form = new QFormLayout(page);
    form->addRow(tr("传感器型号"), identity_[0]);
    form->addRow(tr("序列号/位号"), identity_[1]);
    form->addRow(tr("客户"), identity_[2]);
    form->addRow(tr("现场"), identity_[3]);
    form->addRow(tr("调试人员"), identity_[4]);
    form->addRow(tr("备注"), notes_);
    return page;
}

QWidget* GuideDialog::buildAddress() {
    auto* page = new QWidget(this);
    currentAddress_ = new QLabel(page);
    currentAddress_->setObjectName(QStringLiteral("lblCurrentAddress"));
    newAddressBox_ = new QSpinBox(page);
    newAddressBox_->setObjectName(QStringLiteral("spnNewAddress"));
    // The same limits that showEvent() applies to the address typed in the main window, so an
    // address accepted there fits this box.
    newAddressBox_->setRange(1, 247);
    addressButton_ = button(QStringLiteral("cmdChangeAddress"), tr("写入并验证"), page);
    connect(addressButton_, &QPushButton::clicked, this, &GuideDialog::changeAddress);
    auto* row = new QHBoxLayout;
    row->addWidget(newAddressBox_);
    row->addWidget(addressButton_);
    row->addStretch();
    auto* form = new QFormLayout(page);
    form->addRow(QString(), wrapped(tr("需要时给传感器一个新地址：写入后在新地址上读一次，"
                                       "读到才算修改成功。不需要修改时跳过本步。"),
                                    page));
    form->addRow(tr("当前地址"), currentAddress_);
    form->addRow(tr("新地址"), row);
    return page;
}

// Builds the page for the calibration before or after, with object names that differ so each table
// and button can be found. The table is kept at index 0 for the start and 1 for the end, as
// showCalibration() expects.
QWidget* GuideDialog::buildCalibrationRead(int step) {
    auto* page = new QWidget(this);
    const bool start = step == CalibrationStart;
    auto* table = calibrationTable(
        start ? QStringLiteral("tblCalibrationStart") : QStringLiteral("tblCalibrationEnd"), page);
    calibrationTables_[start ? 0 : 1] = table;
    auto* read = button(start ? QStringLiteral("cmdReadStart") : QStringLiteral("cmdReadEnd"),
                        tr("重新读取"), page);
    // Reads again whatever the outcome so far, while goTo() reads by itself only when the step is
    // pending.
    connect(read, &QPushButton::clicked, this, [this, step] { readCalibration(step); });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(wrapped(start ? tr("进入本步时自动读出三个校准参数，作为调试前的状态。")
                                    : tr("进入本步时自动再读一次；与调试前不同的参数以黄色标出。"),
                              page));
    layout->addWidget(table);
    layout->addWidget(read, 0, Qt::AlignLeft);
    layout->addStretch();
    return page;
}

QWidget* GuideDialog::buildElectrode() {
    auto* page = new QWidget(this);
    electrode_ = new ElectrodeDialog(window_.logic(), page);
    // A QDialog is a window of its own even with a parent; the Qt::Widget flag makes it an
    // ordinary child that the page's layout can hold.
    electrode_->setWindowFlags(Qt::Widget);
    electrode_->setEmbedded(true);
    playBuffer_ = button(QStringLiteral("cmdPlayBuffer"), tr("模拟：放入缓冲液"), page);
    playBuffer_->setToolTip(tr("内置虚拟传感器：把电极放入当前要求的缓冲液并开始测量"));
    playBuffer_->setVisible(bool(bufferPlayer()));
    connect(playBuffer_, &QPushButton::clicked, this, &GuideDialog::playBuffer);
    // A completed check ends with a verdict or with a refusal. The refusal is dereferenced only
    // when there is no result, so one of the two has to be set. The recorder gets the whole check,
    // while the guide keeps only the outcome for its text.
    connect(electrode_, &ElectrodeDialog::checkCompleted, this,
            [this](const ElectrodeCheckRecord& check) {
                if (recorder_)
                    recorder_->electrodeChecked(check);
                const auto outcome = check.outcome;
                setResult(Electrode, outcome.result ? Outcome::Done : Outcome::Failed, [outcome] {
                    return tr("已完成：%1")
                        .arg(outcome.result ? verdictLabel(outcome.result->verdict)
                                            : refusalLabel(*outcome.refusal));
                });
            });
    // Deals only with a check that was abandoned; one that ran to its end is reported through
    // checkCompleted, and its result must not be overwritten here.
    connect(electrode_, &ElectrodeDialog::checkEnded, this, [this] {
        const auto& check = electrode_->check();
        if (check.phase() != CheckPhase::Abandoned)
            return;
        // The reason is taken now and captured as a value, since a later check in the same dialog
        // would change what end() gives when the text is made again.
        const bool linkLost = check.end() == CheckEnd::LinkLost;
        setResult(Electrode, Outcome::Failed, [linkLost] {
            return linkLost ? tr("未完成：链路中断，没有结果") : tr("未完成：检查已中止，没有结果");
        });
    });
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(electrode_, 1);
    layout->addWidget(playBuffer_, 0, Qt::AlignLeft);
    return page;
}

QWidget* GuideDialog::buildCalibrate() {
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    form->addRow(QString(), wrapped(tr("填入新的校准参数（预填调试前读出的值）。只写入改动了的"
                                       "参数；每次写入都核对应答回显并回读。"),
                                    page));
    for (int row = 0; row < kCalibrationRows; ++row) {
        values_[row] = new QLineEdit(page);
        values_[row]->setObjectName(QStringLiteral("txtNewValue(%1)").arg(row));
        const calibration::Range range = calibration::printedRange(row);
        // Scaled parameters show their range with four decimals, the others as whole numbers.
        const int decimals = calibration::isScaled(row) ? 4 : 0;
        values_[row]->setPlaceholderText(QStringLiteral("%1 – %2")
                                             .arg(range.low, 0, 'f', decimals)
                                             .arg(range.high, 0, 'f', decimals));
        form->addRow(parameterLabel(static_cast<Parameter>(row)), values_[row]);
    }
    // Ticking this lifts the check against the printed range in writeCalibration(). A value that
    // cannot be turned into a register value is refused all the same.
    outOfRange_ = new QCheckBox(tr("允许写入超出常用范围的值"), page);
    outOfRange_->setObjectName(QStringLiteral("chkOutOfRange"));
    writeButton_ = button(QStringLiteral("cmdWrite"), tr("写入并验证"), page);
    connect(writeButton_, &QPushButton::clicked, this, &GuideDialog::writeCalibration);
    form->addRow(QString(), outOfRange_);
    form->addRow(QString(), writeButton_);
    return page;
}

QWidget* GuideDialog::buildRecord() {
    auto* page = new QWidget(this);
    saveButton_ = button(QStringLiteral("cmdSaveRecord"), tr("保存记录"), page);
    openButton_ = button(QStringLiteral("cmdOpenRecord"), tr("打开记录"), page);
    // Stays disabled until a save has succeeded, because savedHtml_ is empty before that.
    openButton_->setEnabled(false);
    savedAt_ = wrapped(QString(), page);
    savedAt_->setObjectName(QStringLiteral("lblSavedAt"));
    savedAt_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    connect(saveButton_, &QPushButton::clicked, this, &GuideDialog::saveRecord);
    // The path is read at the click and not captured, so the button opens the record saved last.
    connect(openButton_, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(savedHtml_)); });
    auto* row = new QHBoxLayout;
    row->addWidget(saveButton_);
    row->addWidget(openButton_);
    row->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(wrapped(tr("保存调试记录（网页和 JSON）：传感器与现场、校准参数前后对比、"
                                 "写入及其验证、电极检查、链路中断与恢复、签字栏。"),
                              page));
    layout->addLayout(row);
    layout->addWidget(savedAt_);
    layout->addStretch();
    return page;
}

// Moves to a step: settles the step being left, shows the new page, then does what entering it
// calls for. A number out of range is ignored, so the back and next buttons can pass step_ - 1 and
// step_ + 1 unchecked.
void GuideDialog::goTo(int step) {
    if (step < 0 || step >= StepCount)
        return;
    // Identify has no button that finishes it, so its result is worked out on leaving. Fields
    // holding only blanks do not count.
    if (step_ == Identify && step != Identify) {
        rememberIdentity();
        const auto filled =
            std::count_if(identity_.begin(), identity_.end(),
                          [](const QLineEdit* e) { return !e->text().trimmed().isEmpty(); });
        // One filled field is enough for done. With the technician remembered from before and
        // nothing else typed, the result reads 1 / 5.
        if (filled > 0)
            setResult(Identify, Outcome::Done, [filled, of = int(identity_.size())] {
                return tr("已填写 %1 / %2 项").arg(filled).arg(of);
            });
        else if (outcomes_[Identify] == Outcome::Pending)
            setResult(Identify, Outcome::Skipped, [] { return tr("未填写"); });
    }
    // Set before the list row is selected; otherwise the row handler would see a different step
    // and call goTo() again.
    step_ = step;
    pages_->setCurrentIndex(step);
    steps_->setCurrentRow(step);
    if (step == Find || step == Address) {
        // Not during a search: fillLines() would rebuild the list and enable the find button again
        // while the finder still runs.
        if (!finder_.running())
            fillLines();
        showPort();
        currentAddress_->setText(QString::number(address()));
        newAddressBox_->setValue(address());
    }
    // A calibration that was read stays as it is when the operator comes back to the step. Writing
    // new values sets the end step back to pending, so that entering it reads again.
    if ((step == CalibrationStart || step == CalibrationEnd) && outcomes_[step] == Outcome::Pending)
        readCalibration(step);
    if (step == Calibrate) {
        for (int row = 0; row < kCalibrationRows; ++row) {
            // Only empty fields are filled, so what the operator typed survives going back and
            // forth. A register that was not read leaves its field empty.
            if (values_[row]->text().isEmpty() && start_.registers[row])
                values_[row]->setText(registerText(row, start_.registers[row]));
        }
    }
    // Needed even though the row was selected above: title, result text, colour and buttons all
    // depend on step_, and selecting the row changes none of them.
    refreshSteps();
    emit stepChanged(step);
}

// The one way for a step to get a result. The text is passed as a function, so refreshSteps() can
// call it again after a language change; whatever it needs must therefore be captured by value,
// not read later from members that may have changed.
void GuideDialog::setResult(int step, Outcome outcome, const ResultText& text) {
    outcomes_[step] = outcome;
    results_[step] = text;
    refreshSteps();
    emit stepResult(step);
    // The calibration the guide reads itself leads on to the next step once read: the
    // operator has nothing to do there. Every other result stays until the operator moves on.
    const bool leadsOn = step == CalibrationStart || step == CalibrationEnd;
    // Posted through the event loop, so the caller, usually finished(), completes its work before
    // the next step starts sending requests.
    if (outcome == Outcome::Done && leadsOn && step_ == step)
        QTimer::singleShot(0, this, [this, step] {
            // Checked again because the operator may have moved to another step before the timer
            // fired.
            if (step_ == step)
                goTo(step + 1);
        });
}

// Remakes everything that shows step state from outcomes_, results_ and step_. It keeps nothing of
// its own, so it can be called at any time after the constructor has made the widgets.
void GuideDialog::refreshSteps() {
    for (int s = 0; s < StepCount; ++s)
        steps_->item(s)->setText(outcomeMark(outcomes_[s]) + QLatin1Char(' ') + stepTitle(s));
    title_->setText(stepTitle(step_));
    result_->setText(resultText(step_));
    const char* style = "";
    switch (outcomes_[step_]) {
    case Outcome::Done:
        style = "background:#dff3e0;color:#1e6b2a;";
        break;
    case Outcome::Failed:
        style = "background:#f8d7da;color:#8a1c24;";
        break;
    // The style stays empty for these two, which clears the colour left by the step shown before.
    case Outcome::Skipped:
    case Outcome::Pending:
        break;
    }
    result_->setStyleSheet(QString::fromLatin1(style));
    // The back button is off at the first step, and next and skip are off at the last.
    back_->setEnabled(step_ > 0);
    next_->setEnabled(step_ < StepCount - 1);
    skip_->setEnabled(step_ < StepCount - 1);
}

// Fills in owner and tag for each request, which finished() relies on to recognise the answer.
// Queue lets readCalibration() hand over its reads one after another without waiting for answers.
// False means the link did not take the request, so no answer must be counted on.
bool GuideDialog::send(const std::function<bool(const client::Send&)>& request, int tag) {
    client::Send how;
    how.owner = this;
    how.tag = tag;
    how.whenBusy = client::WhenBusy::Queue;
    return request(how);
}

// Turns the link's states into pairs of lost and back for the record. Going from NotAnswering to
// Gone is still the same outage and adds nothing; the first state that is neither adds one Back
// entry. The cause is kept with the loss only.
void GuideDialog::linkChanged(const client::LinkStatus& status) {
    const bool down =
        status.state == client::LinkState::NotAnswering || status.state == client::LinkState::Gone;
    if (down == linkWasDown_)
        return;
    linkWasDown_ = down;
    linkEvents_.push_back({QDateTime::currentDateTime(),
                           down ? LinkEventKind::Lost : LinkEventKind::Back,
                           down ? status.cause : QString()});
}

// Step 1: the line chosen, opened in the window, searched at every rate (and framing) asked
// for; the first sensor found is applied to the window, and its port and rate saved.
void GuideDialog::find() {
    if (finder_.running())
        return;
    // The list's item data: a COM port number above 0, 0 for the window's network connection, -1
    // when no port was found. The find button is disabled for -1.
    const int port = line_->currentData().toInt();
    // The port is opened anew only if the window is on another port, has it closed or is on a
    // network; otherwise the open line is used as it is.
    if (port > 0 && (port != window_.comm().CommPort() || !window_.comm().PortOpen() ||
                     !window_.comm().network().isEmpty())) {
        if (!window_.logic().ports().usePort(port)) {
            setResult(Find, Outcome::Failed, [port] {
                return tr("COM%1 未能打开：请选择另一个串口，或检查它是否被其它程序占用").arg(port);
            });
            // Shows the ports again as they are now, with the window's own line selected if it is
            // present.
            fillLines();
            return;
        }
    }
    // The search runs on the window's own link: cyclic reading stops for it.
    window_.logic().polling().cmdStopOnce_Click();
    // Covers a line that was not opened above, such as a network connection that is closed at the
    // moment.
    if (!window_.comm().PortOpen() && !window_.comm().setPortOpen(true)) {
        setResult(Find, Outcome::Failed,
                  [error = link_.errorString()] { return tr("无法开始查找：%1").arg(error); });
        return;
    }
    // Built by the finder dialog's own function, so the guide searches in the same way as that
    // dialog does.
    const client::Finder::Options o =
        FinderDialog::searchOptions(window_, allRates_->isChecked(), allFramings_->isChecked());
    if (!finder_.start(o)) {
        setResult(Find, Outcome::Failed,
                  [error = finder_.errorString()] { return tr("无法开始查找：%1").arg(error); });
        return;
    }
    // Locked only once the search really runs; foundOrNot() unlocks both, whether the search found
    // something, found nothing or was cancelled.
    findButton_->setEnabled(false);
    line_->setEnabled(false);
    setResult(Find, Outcome::Pending, [] { return tr("正在查找……"); });
}

// Ends the search: on success the window takes over the sensor's line and address, and the guide
// uses that address from then on.
void GuideDialog::foundOrNot(bool cancelled) {
    findButton_->setEnabled(true);
    line_->setEnabled(true);
    const auto found = finder_.results();
    if (cancelled || found.isEmpty()) {
        // Data without a valid answer hints at a wrong framing, silence at wiring or power, so the
        // two cases get different advice. Both flags are captured, as the next search changes the
        // finder's state.
        const bool activity = !finder_.activity().isEmpty();
        setResult(Find, Outcome::Failed, [cancelled, activity] {
            return cancelled ? tr("查找已取消")
                   : activity ? tr("未找到有效应答，但线路上有数据：请勾选“也试 8E1 和 8N2”再查找")
                              : tr("未找到传感器：请检查接线和电源，或选择另一条线路再查找");
        });
        return;
    }
    const client::Finder::Found f = found.first();
    FinderDialog::applyToWindow(window_, f);
    address_ = f.address;
    // Finding a sensor fixes the address that the record gives as the one before commissioning,
    // replacing any kept from an earlier search.
    addressBefore_ = f.address;
    QString error;
    const bool network = !window_.comm().network().isEmpty();
    // On a network there are no port settings to save, and it counts as saved without the call. On
    // a serial port a failed save makes the step fail, though the sensor was found and applied;
    // the text says both.
    const bool saved = network || window_.logic().ports().saveSettings(&error);
    showPort();
    setResult(Find, saved ? Outcome::Done : Outcome::Failed,
              [line = portLine(), at = f.address, saved, network, error] {
                  if (!saved)
                      return tr("已找到：%1，地址 %2；已应用到主窗口，但未能保存：%3")
                          .arg(line())
                          .arg(at)
                          .arg(error);
                  return network
                             ? tr("已找到：%1，地址 %2；已应用到主窗口").arg(line()).arg(at)
                             : tr("已找到：%1，地址 %2；已应用到主窗口并保存").arg(line()).arg(at);
              });
}

// Step 3: the address change, counted as made only when the sensor answers at the new one.
void GuideDialog::changeAddress() {
    const int from = address();
    const int to = newAddressBox_->value();
    // Nothing is sent when the address would stay the same.
    if (to == from) {
        setResult(Address, Outcome::Skipped, [from] { return tr("地址未改：仍为 %1").arg(from); });
        return;
    }
    // Set only once, so several changes keep the first address: found at 1, changed to 5 and then
    // to 9, the record gives 1 before and 9 after.
    if (!addressBefore_)
        addressBefore_ = from;
    startWrites(Address, {{Parameter::Address, to}});
}

// Sends one read for each calibration row and returns; finished() collects the answers and sets
// the result after the last. The old values are cleared first, so a row that fails shows as not
// read and not with its earlier value.
void GuideDialog::readCalibration(int step) {
    readingFor_ = step;
    Calibration& target = step == CalibrationStart ? start_ : end_;
    target = {};
    readsPending_ = 0;
    for (int row = 0; row < kCalibrationRows; ++row) {
        const int a = address();
        // Only requests the link accepted are counted. Counting a rejected one would leave the
        // step waiting for an answer that never comes.
        if (send([&](const client::Send& how) { return link_.readParameter(a, row, how); },
                 TagRead + row))
            ++readsPending_;
    }
    showCalibration(step);
    // With nothing accepted there will be no answer to set the result, so it is set here. If just
    // some were accepted, finished() reports how many of the rows were read.
    if (readsPending_ == 0)
        setResult(step, Outcome::Failed,
                  [error = link_.errorString()] { return tr("未能读取：%1").arg(error); });
    else
        setResult(step, Outcome::Pending, [] { return tr("正在读取……"); });
}

// The built-in sensor's electrode into the buffer the check asks for, and its reading started:
// with the check itself when none runs yet (its first buffer is read from the start).
void GuideDialog::playBuffer() {
    if (!bufferPlayer())
        return;
    // Works the embedded dialog through its own buttons, found by object name, so the check goes
    // through the same path as for an operator. A button that is missing or disabled makes this do
    // nothing.
    const auto press = [this](const char* name) {
        if (auto* b = electrode_->findChild<QPushButton*>(QString::fromLatin1(name)))
            b->click();
    };
    const CheckPhase phase = electrode_->check().phase();
    // The electrode must not change buffer in the middle of a reading.
    if (phase == CheckPhase::Measuring)
        return;
    if (phase != CheckPhase::Prompt) {
        press("cmdStart");
        // The buffer wanted is known only once the check runs, hence start first and buffer
        // second. If the check did not start measuring, the simulated sensor is left alone.
        if (electrode_->check().phase() == CheckPhase::Measuring)
            bufferPlayer()(electrode_->check().currentPh());
        return;
    }
    // At a prompt the order is the other way round: the buffer goes in before the measurement
    // starts, so the reading is of the new buffer from its first value.
    bufferPlayer()(electrode_->check().currentPh());
    press("cmdMeasure");
}

// Step 6: each changed value, in the range printed for it (or allowed beyond it), written and
// verified by the echo and a read-back, one after another.
void GuideDialog::writeCalibration() {
    // All rows are checked before anything is sent: a single refused value stops the whole run,
    // and the result lists each refusal.
    std::vector<std::pair<Parameter, int>> toWrite;
    std::vector<ResultText> refused;
    for (int row = 0; row < kCalibrationRows; ++row) {
        const QString text = values_[row]->text().trimmed();
        // Empty fields and those still showing the value read at the start are left out. If a
        // register was not read at the start, its text is the "not read" one and whatever number
        // is typed counts as a change.
        if (text.isEmpty() || text == registerText(row, start_.registers[row]))
            continue;
        bool ok = false;
        // The C locale is used, so the decimal separator is a point whatever language the window
        // is in.
        const double value = QLocale::c().toDouble(text, &ok);
        const auto reg = ok ? calibration::registerValue(row, value) : std::nullopt;
        if (!reg) {
            refused.push_back([row] {
                return tr("%1：不是可写入的数值").arg(parameterLabel(static_cast<Parameter>(row)));
            });
            continue;
        }
        // The range is compared with the typed value and not with the register made from it.
        if (!calibration::printedRange(row).contains(value) && !outOfRange_->isChecked()) {
            refused.push_back([row, text] {
                return tr("%1：%2 超出常用范围，请确认后勾选“允许写入超出常用范围的值”")
                    .arg(parameterLabel(static_cast<Parameter>(row)), text);
            });
            continue;
        }
        // Two forms of the value are kept: the register value goes into run_ for comparison with
        // echo and read-back, and the typed value into entered_, because writeParameter() is
        // handed that one.
        toWrite.push_back({static_cast<Parameter>(row), int(*reg)});
        entered_[static_cast<Parameter>(row)] = value;
    }
    if (!refused.empty()) {
        setResult(Calibrate, Outcome::Failed, [refused] {
            QStringList texts;
            for (const auto& r : refused)
                texts << r();
            return texts.join(QStringLiteral("；"));
        });
        return;
    }
    if (toWrite.empty()) {
        setResult(Calibrate, Outcome::Skipped, [] { return tr("没有改动的参数，未写入"); });
        return;
    }
    startWrites(Calibrate, std::move(toWrite));
}

// Starts a run for the address or the calibration. runStep_ tells writesEnded() whose result to
// set and marks the dialog as busy for showEvent(); the step's button stays disabled until the run
// ends.
void GuideDialog::startWrites(int step, std::vector<std::pair<Parameter, int>> values) {
    runStep_ = step;
    run_.start(address(), std::move(values));
    (step == Address ? addressButton_ : writeButton_)->setEnabled(false);
    setResult(step, Outcome::Pending, [step, to = newAddressBox_->value()] {
        return step == Address ? tr("正在写入地址 %1……").arg(to) : tr("正在写入……");
    });
    // Must come after the pending result: if the first request cannot be sent, writesEnded() sets
    // the final result at once, and that has to be the last one set.
    sendNext();
}

// Sends the run's next request, or closes the run when there is none. One request is out at a
// time: finished() calls run_.next() again to learn which request was answered, so the run must
// not be moved on between sending and the answer.
void GuideDialog::sendNext() {
    const auto request = run_.next();
    if (!request) {
        writesEnded();
        return;
    }
    const int row = int(request->parameter);
    const bool sent = send(
        [&](const client::Send& how) {
            // A new address is proven by reading a measurement there, since any usable answer
            // shows that the sensor listens at it. The other parameters are read back themselves.
            if (request->kind == WriteRequest::Kind::ReadBack)
                return request->parameter == Parameter::Address
                           ? link_.readMeasurement(request->address, 0, 1, how)
                           : link_.readParameter(request->address, row, how);
            return request->parameter == Parameter::Address
                       ? link_.changeAddress(request->address, request->value, how)
                       : link_.writeParameter(request->address, row, entered_[request->parameter],
                                              how);
        },
        TagWrites);
    if (!sent) {
        // The run has to be told, so that it ends with the NotSent failure from which
        // writesEnded() makes its text.
        run_.notSent();
        writesEnded();
    }
}

// What the writes of a step came to: the step's result, and what the record keeps.
void GuideDialog::writesEnded() {
    // Taking the step and clearing it in one go makes a second call harmless and frees the dialog
    // for the next run.
    const int step = std::exchange(runStep_, -1);
    if (step < 0)
        return;
    (step == Address ? addressButton_ : writeButton_)->setEnabled(true);
    // The entries are kept for the record whether the run succeeded or not.
    writes_.insert(writes_.end(), run_.entries().begin(), run_.entries().end());
    if (run_.state() == WriteVerify::State::Done) {
        if (step == Address) {
            // Later requests must go to the new address, so it is taken over here and only after
            // the read-back succeeded. After a failure the guide stays with the old one.
            address_ = run_.address();
            addressAfter_ = address_;
            currentAddress_->setText(QString::number(address_));
            setResult(Address, Outcome::Done,
                      [to = address_] { return tr("地址已改为 %1，并已在新地址上读到").arg(to); });
            return;
        }
        // The calibration after is read again when the operator gets there.
        outcomes_[CalibrationEnd] = Outcome::Pending;
        setResult(Calibrate, Outcome::Done, [done = run_.verified()] {
            QStringList labels;
            for (const Parameter p : done)
                labels << parameterLabel(p);
            return tr("已写入并回读验证：%1").arg(labels.join(QStringLiteral("、")));
        });
        return;
    }
    const WriteFailure failure = run_.failure().value_or(WriteFailure{});
    ResultText text;
    const auto p = failure.parameter;
    switch (failure.kind) {
    case WriteFailure::Kind::NotSent:
        text = notSent();
        break;
    case WriteFailure::Kind::Refused:
        // For a refused address, what came back from the line is shown if there was something,
        // else the general label for the reply.
        text = p == Parameter::Address ? ResultText([reply = failure.reply, cameBack = cameBack_] {
            return tr("地址未改：%1").arg(cameBack.isEmpty() ? replyLabel(reply) : cameBack);
        })
                                       : ResultText([p, reply = failure.reply] {
                                             return tr("%1 未写入：%2")
                                                 .arg(parameterLabel(p), replyLabel(reply));
                                         });
        break;
    case WriteFailure::Kind::NoReadBack:
        // The write was acknowledged in these cases, so the texts say so: the sensor may hold the
        // new value although that could not be confirmed.
        text = p == Parameter::Address
                   ? ResultText([to = newAddressBox_->value()] {
                         return tr("写入已确认，但在新地址 %1 上没有读到传感器").arg(to);
                     })
                   : ResultText(
                         [p] { return tr("%1 写入已确认，但未能回读").arg(parameterLabel(p)); });
        break;
    case WriteFailure::Kind::ReadBackDiffers:
        text = [p, reg = failure.readBack.value_or(0)] {
            return tr("%1 回读为 %2，与写入值不同").arg(parameterLabel(p), parameterText(p, reg));
        };
        break;
    }
    setResult(step, Outcome::Failed, text);
}

// Handles the answers to the guide's own requests. Those for writes move the run on by one; those
// for calibration reads are counted down until the last has come.
void GuideDialog::finished(const client::Result& r) {
    if (r.owner != this)
        return;
    if (r.tag == TagWrites) {
        // Gives the request this answer belongs to, as the run has not moved on since it was sent.
        // Without one there is no run to advance and the answer is dropped.
        const auto request = run_.next();
        if (!request)
            return;
        if (request->kind == WriteRequest::Kind::Write) {
            // Kept in a member because writesEnded() builds the text for a refused address later,
            // when this result is gone.
            cameBack_ = r.writeCheck().cameBack;
            // The echoed register is passed on so the run can compare it with the value written.
            // For an address, or an answer without a register, none is passed.
            const auto echoed = client::parameterRegister(r);
            run_.written(QDateTime::currentDateTime(), writeVerdict(r),
                         request->parameter == Parameter::Address || !echoed
                             ? std::nullopt
                             : std::optional<int>(*echoed));
        } else if (request->parameter == Parameter::Address) {
            // The measurement answer holds no address register, so a usable answer from the new
            // address is itself reported as that address having been read back.
            run_.readBack(r.usable() ? std::optional<int>(request->address) : std::nullopt);
        } else {
            const auto reg = client::parameterRegister(r);
            run_.readBack(reg ? std::optional<int>(*reg) : std::nullopt);
        }
        sendNext();
        return;
    }
    if (r.tag >= TagRead && r.tag < TagRead + kCalibrationRows) {
        Calibration& target = readingFor_ == CalibrationStart ? start_ : end_;
        // An answer without a register, such as a timeout, leaves the row empty; it still counts
        // below, so the step comes to an end.
        if (const auto reg = client::parameterRegister(r))
            target.registers[r.tag - TagRead] = *reg;
        // The table and the result wait for the last answer. With three reads accepted, the first
        // two answers stop here.
        if (--readsPending_ > 0)
            return;
        showCalibration(readingFor_);
        const int read = int(std::count_if(target.registers.begin(), target.registers.end(),
                                           [](const auto& v) { return v.has_value(); }));
        if (read == kCalibrationRows)
            setResult(readingFor_, Outcome::Done, [] { return tr("三个参数均已读出"); });
        else
            setResult(readingFor_, Outcome::Failed, [read] {
                return tr("只读出 %1 / %2 个参数").arg(read).arg(kCalibrationRows);
            });
        return;
    }
}

// Both tables have the same three columns and are filled alike; the start page hides the last one.
void GuideDialog::showCalibration(int step) {
    QTableWidget* table = calibrationTables_[step == CalibrationStart ? 0 : 1];
    table->setHorizontalHeaderLabels({tr("参数"), tr("调试前"), tr("调试后")});
    for (int row = 0; row < kCalibrationRows; ++row) {
        // Both readings must be there: a register that was not read on one side is unknown, not
        // changed.
        const bool changed = start_.registers[row] && end_.registers[row] &&
                             *start_.registers[row] != *end_.registers[row];
        const QStringList cells{parameterLabel(static_cast<Parameter>(row)),
                                registerText(row, start_.registers[row]),
                                registerText(row, end_.registers[row])};
        for (int column = 0; column < 3; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (changed)
                item->setBackground(QColor(0xff, 0xf3, 0xcd));
            // The table owns its items and deletes the one it held in this cell, so filling it
            // repeatedly leaks nothing.
            table->setItem(row, column, item);
        }
    }
    table->setColumnHidden(2, step == CalibrationStart);
}

// Builds the record afresh from the recorder's data, or from an empty record without a recorder,
// and lays the guide's own findings over it. It changes no state and can be called at any step.
Record GuideDialog::record() const {
    Record r = recorder_ ? recorder_->record() : Record{};
    r.identity = {identity_[0]->text().trimmed(), identity_[1]->text().trimmed(),
                  identity_[2]->text().trimmed(), identity_[3]->text().trimmed(),
                  identity_[4]->text().trimmed()};
    r.note = notes_->toPlainText().trimmed();
    r.port = QStringLiteral("COM%1").arg(window_.comm().CommPort());
    r.portDevice = window_.comm().devicePath();
    // Rate and framing are given only for an open serial port; on a network or a closed port they
    // mean nothing and keep the values they had.
    if (link_.isOpen() && window_.comm().network().isEmpty()) {
        r.baudRate = link_.baud();
        r.framing = PortSetup::framingName(window_.logic().ports().framing());
    }
    // What the guide read itself stands for the calibration before and after.
    for (int row = 0; row < kCalibrationRows; ++row) {
        // Copied register by register, so a row the guide did not read keeps what the recorder had
        // for it.
        if (start_.registers[row])
            r.calibrationStart.registers[row] = start_.registers[row];
        if (end_.registers[row])
            r.calibrationEnd.registers[row] = end_.registers[row];
    }
    // The address the sensor was found at, or answered at before the guide changed it.
    if (addressBefore_)
        r.addressBefore = addressBefore_;
    if (addressAfter_)
        r.addressAfter = addressAfter_;
    r.writes.insert(r.writes.end(), writes_.begin(), writes_.end());
    // Writes from the recorder and from the guide are joined one after the other, so they are
    // sorted to stand in the order in which they were made.
    std::sort(r.writes.begin(), r.writes.end(),
              [](const WriteEntry& a, const WriteEntry& b) { return a.time < b.time; });
    r.linkEvents.insert(r.linkEvents.end(), linkEvents_.begin(), linkEvents_.end());
    return r;
}

void GuideDialog::saveRecord() {
    rememberIdentity();
    QString folder = recordFolder();
    // The folders are tried in turn: the one set, the documents folder if none is set, and the
    // home folder if there is still none or it cannot be created.
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = QDir::homePath();
    Record r = record();
    // Comes before writing, since it gives the path of the web page that writeRecord() needs; the
    // path of the JSON file comes back from writeRecord().
    const QString html = numberRecord(r, folder, QDateTime::currentDateTime());
    QString json;
    QString error;
    if (!writeRecord(r, html, &json, &error)) {
        setResult(MakeRecord, Outcome::Failed,
                  [error] { return tr("记录未能保存：%1").arg(error); });
        return;
    }
    // Taken over only after a successful save, so after a failed one the open button and the label
    // still refer to the record saved before.
    savedHtml_ = html;
    savedJson_ = json;
    openButton_->setEnabled(true);
    savedAt_->setText(QDir::toNativeSeparators(html) + QLatin1Char('\n') +
                      QDir::toNativeSeparators(json));
    setResult(MakeRecord, Outcome::Done, [] { return tr("记录已保存"); });
}

GuideDialog::ResultText GuideDialog::notSent() const {
    // The error is copied now, because the next request can change what the link reports.
    return [error = link_.errorString()] { return tr("未发送：%1").arg(error); };
}

void GuideDialog::rememberIdentity() const {
    const QString technician = identity_[4]->text().trimmed();
    // An emptied field does not erase the remembered name.
    if (!technician.isEmpty())
        QSettings(settingsFile(), QSettings::IniFormat).setValue(kTechnicianKey, technician);
}

// The window's line now, as its text is made in the language of the moment.
GuideDialog::ResultText GuideDialog::portLine() const {
    // All values are read here and captured by copy; the function returned depends neither on the
    // dialog nor on the link, only on the language when it is called.
    const QString network = window_.comm().network();
    const int port = window_.comm().CommPort();
    const bool open = link_.isOpen();
    const QString device = window_.comm().devicePath();
    // The rate of a closed port is not asked for; the 0 is never shown, because the text for a
    // closed port leaves the rate out.
    const int baud = open ? link_.baud() : 0;
    const QString framing = PortSetup::framingName(window_.logic().ports().framing());
    return [=] {
        // "COM4 = /dev/ttyUSB0，9600 波特 8N1" on a serial port, the gateway on a network.
        if (!network.isEmpty())
            return network;
        if (!open)
            return tr("COM%1（未打开）").arg(port);
        return tr("COM%1 = %2，%3 波特 %4").arg(port).arg(device).arg(baud).arg(framing);
    };
}

void GuideDialog::showPort() {
    findPort_->setText(tr("主窗口现在：%1，地址 %2").arg(portLine()()).arg(address()));
}

// The ports present, marked as in the window's port list, and the window's gateway when it is
// on one; the window's own line chosen when it is there, else the first port present.
void GuideDialog::fillLines() {
    const int current = window_.comm().CommPort();
    const QString network = window_.comm().network();
    // Clearing and filling the list moves its current index several times; the blocker keeps those
    // changes from being signalled.
    const QSignalBlocker blocker(line_);
    line_->clear();
    // Added first, so the combo box selects it by itself, and the test for the current port below
    // leaves it selected. Its data 0 makes find() use the connection as it is.
    if (!network.isEmpty())
        line_->addItem(tr("网络连接：%1").arg(network), 0);
    for (int port = 1; port <= int(ctl::portItems().size()); ++port) {
        const PortMap::Description d = PortMap::describe(port);
        if (!d.present)
            continue;
        line_->addItem(QStringLiteral("● COM%1  %2").arg(port).arg(d.text), port);
        // If the window's port is not present, the first item added stays selected.
        if (network.isEmpty() && port == current)
            line_->setCurrentIndex(line_->count() - 1);
    }
    if (line_->count() == 0)
        line_->addItem(tr("没有找到串口设备"), -1);
    findButton_->setEnabled(line_->currentData().toInt() != -1);
}

void GuideDialog::showEvent(QShowEvent* event) {
    // First shown: as large as it likes, within the screen it opens on.
    if (!sized_) {
        sized_ = true;
        // At least 900 by 680, but no more than 95 % of the free screen area: with 800 by 600 free
        // the dialog opens at 760 by 570. This is done once, so a size the operator chose later is
        // kept.
        const QSize want = sizeHint().expandedTo(QSize(900, 680));
        const QRect room =
            screen() ? screen()->availableGeometry() : QRect(0, 0, want.width(), want.height());
        resize(want.boundedTo(room.size() * 0.95));
    }
    // Opened again: from what the window has now, not from what an earlier search said.
    if (!finder_.running() && runStep_ < 0) {
        bool ok = false;
        const int a = window_.text(ctl::txtStationID).trimmed().toInt(&ok);
        // Text that is not a number from 1 to 247 is ignored and the guide keeps the address it
        // had.
        if (ok && a >= 1 && a <= 247)
            address_ = a;
        // A failure may no longer hold when the dialog is opened again, so it is cleared; a search
        // that succeeded stays done.
        if (outcomes_[Find] == Outcome::Failed)
            setResult(Find, Outcome::Pending, [] { return QString(); });
        fillLines();
        showPort();
        currentAddress_->setText(QString::number(address_));
        newAddressBox_->setValue(address_);
    }
    QDialog::showEvent(event);
}

// Makes the texts that depend on data again: the port line, both tables, and the step titles and
// results through their stored functions.
void GuideDialog::retranslate() {
    showPort();
    showCalibration(CalibrationStart);
    showCalibration(CalibrationEnd);
    refreshSteps();
}

void GuideDialog::changeEvent(QEvent* event) {
    // steps_ is tested because the event can arrive before the constructor has made the widgets
    // that retranslate() writes to.
    if (event->type() == QEvent::LanguageChange && steps_)
        retranslate();
    QDialog::changeEvent(event);
}

} // namespace phcom
