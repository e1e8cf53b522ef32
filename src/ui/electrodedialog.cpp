/*
 * Leads the operator through an electrode check: the electrode goes into two or three buffers, the
 * voltages read there are fed to check_, and a finished check becomes a record with slope, offset
 * and verdict. Button presses, judged readings, link changes and the timer each drive check_, then
 * hand the earlier phase to advanced(), which builds the record, redraws, gives cyclic reading
 * back and emits the signals. The render methods draw from the state held, so they may be
 * repeated. start() notes in pollingBefore_ whether the window was reading cyclically before
 * turning that on, since restorePolling() relies on it at the end.
 */
#include "ui/electrodedialog.h"

#include "operations/formlogic.h"
#include "session/sessiontrend.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace phcom {

using namespace commissioning;

namespace {

// What the sensor reports for 0 mV at the electrode: the bias of its front end, so that the
// voltage stays positive over the whole pH range.
constexpr double kDefaultZeroMv = 500;
// Five times a second while a buffer is measured, check_ is given the time and the status is
// redrawn, even when no reading comes in.
constexpr int kTickMs = 200;

// QString::number() writes a point whatever the system's locale, so 7 becomes "7.00" and a list
// entry made here can be read back by bufferPh(), which parses with the C locale.
QString phText(double ph) {
    return QString::number(ph, 'f', 2);
}

// The range has to be set before a value is: Qt's own upper limit of 99.99 would cut the default
// zero of 500 mV. Values outside low to high are clamped, not refused.
QDoubleSpinBox* spinBox(const QString& name, double low, double high, int decimals,
                        const QString& suffix, QWidget* parent) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(low, high);
    box->setDecimals(decimals);
    box->setSuffix(suffix);
    return box;
}

// Inside a QDialog a push button is auto-default unless told otherwise, and Return pressed in a
// field would click it. With that off, finishing a pH or a lot number cannot start or stop a
// check.
QPushButton* button(const QString& name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// A label whose text changes as the check goes on: it takes the room the layout gives it and
// never widens the dialog, so that the buttons stay where they are.
QLabel* label(const QString& name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

// Room for `lines` lines of text, so that a wrapped text does not move what is below it.
void fixLines(QLabel* l, int lines) {
    // The height below is whole-number arithmetic, multiplied before it is divided: two lines at a
    // spacing of 16 px without margin give 2 * 16 * 3 / 2 = 48 px.
    l->setWordWrap(true);
    // Chinese text is drawn in a fallback font taller than the label's own: room for that.
    l->setFixedHeight(lines * l->fontMetrics().lineSpacing() * 3 / 2 + 2 * l->margin());
    // A label centres its text vertically by default; at the top, a one-line text begins where a
    // two-line one does.
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// The start of a style sheet, which renderResult() extends with font and padding; the closing
// semicolon is needed for that. Replace shares the red return after the switch with a value
// outside the enum, so the function has a result on each path.
const char* verdictStyle(Verdict verdict) {
    switch (verdict) {
    case Verdict::Good:
        return "background:#dff3e0;color:#1e6b2a;";
    case Verdict::CleanOrCheck:
        return "background:#fff3cd;color:#7a5b00;";
    case Verdict::Replace:
        break;
    }
    return "background:#f8d7da;color:#8a1c24;";
}

} // namespace

// The three builders run first because they create the widgets that the rest sets and render()
// draws. The order matters again at setCurrentIndex(1): it changes the index from 0, and the
// signal connected in buildSetup() calls render() from inside the constructor.
ElectrodeDialog::ElectrodeDialog(FormLogic& logic, QWidget* parent)
    : QDialog(parent), logic_(&logic) {
    setObjectName(QStringLiteral("frmElectrode"));
    setWindowTitle(tr("电极检查"));

    close_ = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close_->button(QDialogButtonBox::Close)->setText(tr("关闭"));
    close_->button(QDialogButtonBox::Close)->setAutoDefault(false);
    // Closing goes through reject(), which hides the dialog, and hideEvent() then cancels a check
    // still running.
    connect(close_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The check scrolls where the screen is too small for it (a laptop at 200 %); the close
    // button stays in sight.
    auto* content = new QWidget(this);
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(buildSetup());
    inner->addWidget(buildMeasurement());
    inner->addWidget(buildResult());
    inner->addStretch();
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("scrElectrode"));
    scroll_->setWidget(content);
    // The content follows the width of the scroll area, so the labels that give up their own width
    // wrap instead of being cut off at the side.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll_, 1);
    layout->addWidget(close_);

    tick_.setInterval(kTickMs);
    connect(&tick_, &QTimer::timeout, this, &ElectrodeDialog::tick);
    connect(&logic.cycle(), &Cycle::judged, this, &ElectrodeDialog::judged);
    connect(&logic.cycle().comm().link(), &client::SensorClient::linkChanged, this,
            &ElectrodeDialog::onLinkChanged);
    temperature_->setValue(25);
    zero_->setValue(kDefaultZeroMv);
    // The rule's minimum is cut to whole seconds for the spin box, which also holds it within 2 to
    // 600.
    hold_->setValue(int(SettlingRule{}.minSeconds));
    count_->setCurrentIndex(1); // three buffers
    restoreDefaultThresholds();
    clock_.start();
    // linkChanged() tells of later changes alone; a dialog made while the line is already down has
    // to pass that on itself.
    if (linkDown())
        check_.linkDown(now());
    renderTable();
    render();
}

// For a host window that has its own way to close. The button alone goes: hiding the dialog still
// cancels a running check.
void ElectrodeDialog::setEmbedded(bool embedded) {
    close_->setVisible(!embedded);
}

// Creates the settings and wires them, but leaves values to the constructor. setup_ comes first
// since the inputs take it as parent, and hiding or disabling it in render() covers them together.
QWidget* ElectrodeDialog::buildSetup() {
    setup_ = new QGroupBox(tr("检查设置"), this);

    count_ = new QComboBox(setup_);
    count_->setObjectName(QStringLiteral("cboBufferCount"));
    count_->addItems({QStringLiteral("2"), QStringLiteral("3")});
    auto* bufferRow = new QHBoxLayout;
    auto* lotRow = new QHBoxLayout;
    // One pH box and one lot field per slot, sharing the index: buffers_[1] and lots_[1] belong to
    // the same bottle. The third pair is made as well and merely disabled for a check with two
    // buffers.
    for (int slot = 0; slot < int(buffers_.size()); ++slot) {
        auto* box = new QComboBox(setup_);
        box->setObjectName(QStringLiteral("cboBuffer(%1)").arg(slot));
        box->setEditable(true);
        // A typed pH stays in the field without joining the list of common buffers.
        box->setInsertPolicy(QComboBox::NoInsert);
        for (const double ph : bufferChoices()[slot])
            box->addItem(phText(ph));
        // The validator limits typing, yet an empty field can still stand there, so start() must
        // check again what bufferPh() gives.
        auto* validator = new QDoubleValidator(0, 14, 2, box);
        validator->setLocale(QLocale::c()); // read back with QLocale::c() in bufferPh()
        box->lineEdit()->setValidator(validator);
        box->setToolTip(tr("可选常用缓冲液，也可输入其它 pH 值"));
        bufferRow->addWidget(box);
        buffers_[slot] = box;

        auto* lot = new QLineEdit(setup_);
        lot->setObjectName(QStringLiteral("txtBufferLot(%1)").arg(slot));
        lot->setMaxLength(40);
        lot->setToolTip(tr("缓冲液瓶上的批号，写入调试记录"));
        lotRow->addWidget(lot);
        lots_[slot] = lot;
    }
    // Connected after addItems(), which moves the index from -1 to 0: render() would otherwise run
    // before the labels and buttons of the other two groups exist.
    connect(count_, &QComboBox::currentIndexChanged, this, &ElectrodeDialog::render);

    temperature_ =
        spinBox(QStringLiteral("spnTemperature"), 0, 100, 1, QStringLiteral(" °C"), setup_);
    zero_ = spinBox(QStringLiteral("spnZeroMv"), -2500, 2500, 1, QStringLiteral(" mV"), setup_);
    zero_->setToolTip(tr("电极电位为 0 mV 时传感器报告的电压（前端偏置），计算前从读数中扣除"));
    hold_ = new QSpinBox(setup_);
    hold_->setObjectName(QStringLiteral("spnMinSeconds"));
    hold_->setRange(2, 600);
    hold_->setSuffix(QStringLiteral(" s"));
    hold_->setToolTip(tr("读数至少覆盖这段时间，且其漂移连同噪声证明在限值内时自动读取"));

    goodMinSlope_ =
        spinBox(QStringLiteral("spnGoodMinSlope"), 0, 200, 0, QStringLiteral(" %"), setup_);
    goodMaxSlope_ =
        spinBox(QStringLiteral("spnGoodMaxSlope"), 0, 200, 0, QStringLiteral(" %"), setup_);
    goodMaxOffset_ =
        spinBox(QStringLiteral("spnGoodMaxOffset"), 0, 500, 0, QStringLiteral(" mV"), setup_);
    replaceSlope_ =
        spinBox(QStringLiteral("spnReplaceBelowSlope"), 0, 200, 0, QStringLiteral(" %"), setup_);
    replaceOffset_ =
        spinBox(QStringLiteral("spnReplaceAboveOffset"), 0, 500, 0, QStringLiteral(" mV"), setup_);
    auto* defaults = button(QStringLiteral("cmdDefaults"), tr("恢复默认阈值"), setup_);
    connect(defaults, &QPushButton::clicked, this, &ElectrodeDialog::restoreDefaultThresholds);

    // Lines the widgets up at their natural width; the stretch at the end takes the spare room and
    // keeps them to the left.
    const auto row = [](std::initializer_list<QWidget*> widgets) {
        auto* box = new QHBoxLayout;
        for (QWidget* w : widgets)
            box->addWidget(w);
        box->addStretch();
        return box;
    };
    const auto text = [this](const QString& t) { return new QLabel(t, setup_); };
    auto* form = new QFormLayout(setup_);
    form->addRow(tr("缓冲液数量"), row({count_}));
    form->addRow(tr("缓冲液 pH"), bufferRow);
    form->addRow(tr("批号"), lotRow);
    form->addRow(tr("温度"), row({temperature_}));
    form->addRow(tr("mV 零点"), row({zero_}));
    form->addRow(tr("最短判定时间"), row({hold_}));
    form->addRow(tr("良好"), row({text(tr("斜率")), goodMinSlope_, text(tr("至")), goodMaxSlope_,
                                  text(tr("且 |零点| ≤")), goodMaxOffset_}));
    form->addRow(tr("需更换"), row({text(tr("斜率 <")), replaceSlope_, text(tr("或 |零点| >")),
                                    replaceOffset_, defaults}));
    form->addRow(QString(), text(tr("介于两者之间：需清洗或检查")));
    return setup_;
}

// Creates the prompt, the live values, the buttons and the table. Which buttons may be pressed is
// not decided here but in render() and renderStatus(), from the phase of the check.
QWidget* ElectrodeDialog::buildMeasurement() {
    auto* group = new QGroupBox(tr("测量"), this);
    prompt_ = label(QStringLiteral("lblPrompt"), group);
    // font() gives a copy, so the changed font has to be set again. Scaling keeps to the system's
    // size: 9 pt becomes 11.7 pt.
    QFont big = prompt_->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    prompt_->setFont(big);
    note_ = label(QStringLiteral("lblNote"), group);
    fixLines(note_, 2);

    mv_ = label(QStringLiteral("lblMv"), group);
    ph_ = label(QStringLiteral("lblPh"), group);
    stable_ = label(QStringLiteral("lblStability"), group);
    holding_ = label(QStringLiteral("lblHold"), group);
    // What the wait is for, the advice after a minute, or why the line is down, which can run
    // long ("链路中断：" and the system's words): under the live values, the whole width, room
    // for two lines.
    holding_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    fixLines(holding_, 2);
    // Fixes a live value's width so that its neighbours do not shift as digits change. A sample 60
    // px wide gives 60 * 5 / 4 + 8 = 83 px. The samples are not translated, so the width does not
    // depend on the language.
    const auto fixWidth = [](QLabel* l, const QString& widest) {
        l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        l->setFixedWidth(l->fontMetrics().horizontalAdvance(widest) * 5 / 4 + 8);
    };
    fixWidth(mv_, QStringLiteral("0000 mV"));
    fixWidth(ph_, QStringLiteral("00.00"));
    fixWidth(stable_, QStringLiteral("Gathering data 30/30 s"));
    auto* live = new QHBoxLayout;
    live->addWidget(new QLabel(tr("电压"), group));
    live->addWidget(mv_);
    live->addWidget(new QLabel(tr("pH"), group));
    live->addWidget(ph_);
    live->addWidget(new QLabel(tr("稳定性"), group));
    live->addWidget(stable_);
    live->addStretch(1);

    start_ = button(QStringLiteral("cmdStart"), tr("开始检查"), group);
    measure_ = button(QStringLiteral("cmdMeasure"), tr("开始测量"), group);
    accept_ = button(QStringLiteral("cmdAccept"), tr("提前接受"), group);
    accept_->setToolTip(tr("不等读数稳定，立即取当前读数（记录中会注明）"));
    cancel_ = button(QStringLiteral("cmdCancel"), tr("中止"), group);
    connect(start_, &QPushButton::clicked, this, &ElectrodeDialog::start);
    connect(measure_, &QPushButton::clicked, this, &ElectrodeDialog::measure);
    connect(accept_, &QPushButton::clicked, this, &ElectrodeDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &ElectrodeDialog::cancel);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start_);
    buttons->addStretch();
    buttons->addWidget(measure_);
    buttons->addWidget(accept_);
    buttons->addWidget(cancel_);

    readings_ = new QTableWidget(0, 3, group);
    readings_->setObjectName(QStringLiteral("tblReadings"));
    readings_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    readings_->verticalHeader()->hide();
    readings_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    readings_->setSelectionMode(QAbstractItemView::NoSelection);
    // Room for three buffers without scrolling.
    readings_->setFixedHeight(readings_->horizontalHeader()->sizeHint().height() +
                              3 * readings_->verticalHeader()->defaultSectionSize() +
                              2 * readings_->frameWidth());
    // A check has at most three buffers and the fixed height holds header and three rows, so no
    // reading is out of reach without a scroll bar.
    readings_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* layout = new QVBoxLayout(group);
    layout->addWidget(prompt_);
    layout->addWidget(note_);
    layout->addLayout(live);
    layout->addWidget(holding_);
    layout->addLayout(buttons);
    layout->addWidget(readings_);
    return group;
}

// Creates empty labels; renderResult() fills them once a check is done and clears them when a new
// one starts.
QWidget* ElectrodeDialog::buildResult() {
    auto* group = new QGroupBox(tr("结果"), this);
    result_ = label(QStringLiteral("lblResult"), group);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fixLines(result_, 3); // two lines that a narrow screen may wrap into three
    verdict_ = new QLabel(group);
    verdict_->setObjectName(QStringLiteral("lblVerdict"));
    verdict_->setMargin(4);
    verdict_->setAlignment(Qt::AlignCenter);
    // The 40 px beyond the text cover the 10 px of padding on either side from renderResult() and
    // the bold letters, which run wider than the plain ones measured here.
    verdict_->setFixedWidth(
        verdict_->fontMetrics().horizontalAdvance(QStringLiteral("Clean or check")) + 40);
    limits_ = label(QStringLiteral("lblThresholds"), group);
    fixLines(limits_, 2);
    auto* layout = new QVBoxLayout(group);
    auto* line = new QHBoxLayout;
    line->addWidget(result_, 1);
    line->addWidget(verdict_);
    layout->addLayout(line);
    layout->addWidget(limits_);
    return group;
}

// A default-made Thresholds carries the standard limits, so they are kept in one place. The boxes
// have no decimals: a limit with a fraction would be rounded on its way in.
void ElectrodeDialog::restoreDefaultThresholds() {
    const Thresholds t;
    goodMinSlope_->setValue(t.goodMinSlopePercent);
    goodMaxSlope_->setValue(t.goodMaxSlopePercent);
    goodMaxOffset_->setValue(t.goodMaxOffsetMv);
    replaceSlope_->setValue(t.replaceBelowSlopePercent);
    replaceOffset_->setValue(t.replaceAboveOffsetMv);
}

// The values are matched to the fields of Thresholds by position. As they are all plain numbers, a
// changed order would still compile and swap limits silently.
Thresholds ElectrodeDialog::thresholds() const {
    return {goodMinSlope_->value(), goodMaxSlope_->value(), goodMaxOffset_->value(),
            replaceSlope_->value(), replaceOffset_->value()};
}

int ElectrodeDialog::bufferCount() const {
    return count_->currentIndex() == 1 ? 3 : 2;
}

// Gives nothing when the text is no number, such as an empty field. Surrounding blanks are
// ignored, and the decimal sign is a point in each locale.
std::optional<double> ElectrodeDialog::bufferPh(int slot) const {
    bool ok = false;
    const double ph = QLocale::c().toDouble(buffers_[slot]->currentText().trimmed(), &ok);
    return ok ? std::optional<double>(ph) : std::nullopt;
}

// Seconds since the dialog was made, the one time base for the calls to check_: 1,500,000,000 ns
// give 1.5. It is elapsed time, so setting the system's clock does not stretch or shorten a wait;
// the record's date is taken separately.
double ElectrodeDialog::now() const {
    return double(clock_.nsecsElapsed()) / 1e9;
}

// Collects the settings, has check_ accept them and goes straight on to the first buffer. A bad pH
// or a refusal returns before last_, pollingBefore_ or cyclic reading is touched. With the link
// down the first measurement is not begun here; the operator does so with the measure button once
// the link is back.
void ElectrodeDialog::start() {
    failure_.clear();
    CheckSettings settings;
    // Slots beyond the chosen count are not read: with two buffers, whatever stands in the third
    // field can neither stop the check nor enter it.
    for (int slot = 0; slot < bufferCount(); ++slot) {
        const auto ph = bufferPh(slot);
        if (!ph) {
            failure_ = tr("缓冲液 %1 的 pH 不是有效数字。").arg(slot + 1);
            render();
            return;
        }
        settings.buffers.push_back(*ph);
    }
    settings.temperatureC = temperature_->value();
    settings.zeroMv = zero_->value();
    settings.thresholds = thresholds();
    settings.settling = settling_;
    // Comes after the copy of settling_, so that the operator's minimum time replaces the one in
    // it while the rest of the rule stays.
    settings.settling.minSeconds = hold_->value();
    if (const auto refusal = check_.start(settings)) {
        failure_ = refusalLabel(*refusal);
        render();
        return;
    }
    // The old record has to go before the redraw below, or its result could be taken for that of
    // the new check.
    last_.reset();
    // Read before keepPolling(): afterwards the timer may be running because of this check, and
    // restorePolling() would leave it on in a window that was not reading.
    pollingBefore_ = logic_ && logic_->polling().Timer2().isActive();
    keepPolling();
    renderTable();
    render();
    // The electrode is in the first buffer as the check starts: its reading begins at once.
    if (!check_.linkIsDown())
        measure();
}

// Enters the buffer now due, either from start() or by the button. When check_ does not allow it,
// nothing is emitted and the timer stays as it is. The timer starts before advanced(), which stops
// it again if the phase is not Measuring.
void ElectrodeDialog::measure() {
    const CheckPhase before = check_.phase();
    if (!check_.enter(now()))
        return;
    emit bufferEntered(check_.currentPh());
    tick_.start();
    advanced(before, int(check_.taken().size()));
}

// Whether check_ took the reading is not asked: advanced() sees it from the phase and the count.
// If nothing changed, the texts are just drawn again.
void ElectrodeDialog::accept() {
    const CheckPhase before = check_.phase();
    const int taken = int(check_.taken().size());
    check_.accept(now());
    advanced(before, taken);
}

// Also called by hideEvent(), with or without a check running; where check_ has nothing to cancel,
// no signal goes out and cyclic reading is left alone.
void ElectrodeDialog::cancel() {
    const CheckPhase before = check_.phase();
    if (!check_.cancel())
        return;
    advanced(before, int(check_.taken().size()));
}

void ElectrodeDialog::tick() {
    const CheckPhase before = check_.phase();
    const int taken = int(check_.taken().size());
    check_.tick(now());
    advanced(before, taken);
}

// Takes the readings of the window's own cycle, so the live values also move while no check runs.
// Phase and count are noted before check_ gets the voltage, since that one call may take the
// buffer and end the check.
void ElectrodeDialog::judged(const session::Event& event) {
    const auto& reading = event.reading;
    if (!reading || linkDown())
        return; // a reading judged after the line went is not a live value
    ph_->setText(reading->ph ? phText(*reading->ph) : tr("—"));
    noVoltage_ = !reading->mv;
    mv_->setText(reading->mv ? QStringLiteral("%1 mV").arg(*reading->mv, 0, 'f', 0) : tr("—"));
    const CheckPhase before = check_.phase();
    const int taken = int(check_.taken().size());
    // A reading without a voltage is held back; passed on as 0 mV it would count as a measured
    // point. advanced() still follows, so that the note about the missing voltage appears.
    if (reading->mv)
        check_.reading(now(), *reading->mv);
    advanced(before, taken);
}

bool ElectrodeDialog::linkDown() const {
    return logic_ && readingsStopped(logic_->cycle().comm().link().linkStatus());
}

// The live values are those of a sensor that answers: while it does not, they are blanked.
// When the link comes back the check needs cyclic reading again.
void ElectrodeDialog::onLinkChanged() {
    const CheckPhase before = check_.phase();
    const int taken = int(check_.taken().size());
    if (linkDown()) {
        check_.linkDown(now());
        mv_->setText(tr("—"));
        ph_->setText(tr("—"));
    } else {
        check_.linkUp(now());
        // A running check alone asks for cyclic reading; an idle dialog leaves the window as it
        // is. This comes before advanced() so that a failure to start is in the note it draws.
        if (before == CheckPhase::Prompt || before == CheckPhase::Measuring)
            keepPolling();
    }
    advanced(before, taken);
}

// The common end of each step: compares the state before with the state now. From Measuring with
// two readings to Done with three, for example, it stops the timer, makes the record, redraws
// table and texts, restores cyclic reading and emits checkCompleted(), then checkEnded(). An
// abandoned check emits checkEnded() alone. Callers must note the phase before they touch check_,
// or the end goes unnoticed.
void ElectrodeDialog::advanced(CheckPhase before, int takenBefore) {
    const CheckPhase phase = check_.phase();
    const bool ended = (before == CheckPhase::Prompt || before == CheckPhase::Measuring) &&
                       (phase == CheckPhase::Done || phase == CheckPhase::Abandoned);
    if (phase != CheckPhase::Measuring)
        tick_.stop();
    if (phase == CheckPhase::Done && ended) {
        ElectrodeCheckRecord record = makeElectrodeCheck(
            QDateTime::currentDateTime(), check_.taken(), check_.settings().temperatureC,
            check_.settings().thresholds, check_.settings().zeroMv);
        // Lots are matched to buffers by position. They are read at the end, which is sound
        // because the settings are hidden and disabled while the check runs.
        for (int slot = 0; slot < int(record.buffers.size()); ++slot)
            record.lots.push_back(lots_[slot]->text().trimmed());
        // Set before render(), as renderResult() shows a finished check only when last_ holds its
        // record.
        last_ = record;
    }
    // Ticks come through here too, so the table is rebuilt just when a reading was added or the
    // check ended.
    if (int(check_.taken().size()) != takenBefore || ended)
        renderTable();
    render();
    if (!ended)
        return;
    // Before the signals: a slot that starts the next check at once would otherwise note this
    // check's cyclic reading as the window's own.
    restorePolling();
    if (phase == CheckPhase::Done) // once the settings are back above it and laid out
        QTimer::singleShot(100, this, [this] {
            // The settings box has just been shown again, so the layout is brought up to date
            // first; scrolling by the old positions would miss the result. With the dialog as
            // context, the timer's call is dropped if the dialog is gone by then.
            scroll_->widget()->layout()->activate();
            scroll_->ensureWidgetVisible(limits_, 0, 0);
        });
    if (last_ && phase == CheckPhase::Done)
        emit checkCompleted(*last_);
    emit checkEnded();
}

// Every text of the dialog from where the check stands: called after each event and after a
// change of language.
void ElectrodeDialog::render() {
    const CheckPhase phase = check_.phase();
    // Setup, Done and Abandoned count as idle: settings can be edited and a check started. In
    // Prompt and Measuring the buffers are being worked through.
    const bool idle = phase != CheckPhase::Prompt && phase != CheckPhase::Measuring;
    setup_->setEnabled(idle);
    // While the buffers are read the measurement has the room; the settings come back when the
    // check ends, and a finished check is scrolled to its result.
    setup_->setVisible(idle);
    buffers_[2]->setEnabled(bufferCount() == 3);
    lots_[2]->setEnabled(bufferCount() == 3);
    start_->setEnabled(idle);
    measure_->setEnabled(phase == CheckPhase::Prompt && !check_.linkIsDown());
    cancel_->setEnabled(!idle);

    const int count = int(check_.settings().buffers.size());
    QString prompt;
    QString note;
    switch (phase) {
    case CheckPhase::Setup:
        break;
    case CheckPhase::Prompt:
        prompt = tr("请将电极放入缓冲液 pH %1").arg(phText(check_.currentPh()));
        note = tr("第 %1 / %2 种缓冲液：冲洗并擦干电极后放入，然后点击“开始测量”。")
                   .arg(check_.current() + 1)
                   .arg(count);
        break;
    case CheckPhase::Measuring:
        prompt = tr("请将电极放入缓冲液 pH %1").arg(phText(check_.currentPh()));
        note = tr("读数稳定后自动读取（至少 %1 s）；也可提前接受。")
                   .arg(check_.settings().settling.minSeconds, 0, 'f', 0);
        break;
    case CheckPhase::Done:
        prompt = tr("检查完成");
        note = tr("可将电极放回样品中。");
        break;
    case CheckPhase::Abandoned:
        if (check_.end() == CheckEnd::LinkLost) {
            prompt = tr("检查未完成：链路中断");
            note = tr("传感器无应答时中止，未得出结果。恢复连接后可重新开始检查。");
        } else {
            prompt = tr("检查已中止");
        }
        break;
    }
    // The later assignment wins: a missing voltage replaces the phase's advice while a check runs,
    // and a failure replaces both. A failure stays until start() clears it.
    if (noVoltage_ && !idle)
        note = tr("读数中没有电极电压：请在主窗口将数据长度设为 2 或以上。");
    if (!failure_.isEmpty())
        note = failure_;
    prompt_->setText(prompt);
    note_->setText(note);
    renderStatus();
    renderResult();
}

void ElectrodeDialog::renderStatus() {
    const MeasureStatus s = check_.status(now());
    accept_->setEnabled(check_.phase() == CheckPhase::Measuring && s.canAccept);
    // With the link up there is nothing to wait for outside a measurement. With it down the switch
    // is still reached, so the reason can be shown in other phases as well.
    if (check_.phase() != CheckPhase::Measuring && !check_.linkIsDown()) {
        stable_->clear();
        holding_->clear();
        return;
    }
    // Each case sets or clears both labels, so no text from an earlier state is left beside a new
    // one.
    switch (s.waiting) {
    case Waiting::LinkDown:
        stable_->setText(noDataWord());
        holding_->setText(logic_ ? stoppedReason(logic_->cycle().comm().link().linkStatus())
                                 : QString());
        return;
    case Waiting::Reading:
        stable_->setText(tr("等待读数"));
        holding_->clear();
        return;
    case Waiting::Gathering:
        stable_->setText(
            tr("收集数据 %1/%2 s").arg(s.gatheredSeconds, 0, 'f', 0).arg(s.minSeconds, 0, 'f', 0));
        holding_->setText(tr("等待稳定"));
        return;
    case Waiting::Drifting:
        stable_->setText(tr("漂移 %1 mV/min").arg(s.slopePerMinute, 0, 'f', 1));
        holding_->setText(
            s.advise ? tr("%1 s 未稳定（漂移 %2 mV/min，限值 ±%3 mV/min）：请冲洗电极，检查液接界和"
                          "电缆后重试；仍不稳定请更换电极")
                           .arg(s.inBufferSeconds, 0, 'f', 0)
                           .arg(s.slopePerMinute, 0, 'f', 1)
                           .arg(s.limitPerMinute, 0, 'f', 1)
                     : tr("等待稳定"));
        return;
    }
}

// Rebuilds the table whole, in the order the buffers were taken. The headers are set each time for
// a change of language; the table owns its items and deletes those replaced or cut off by the row
// count.
void ElectrodeDialog::renderTable() {
    readings_->setHorizontalHeaderLabels({tr("缓冲液 pH"), tr("读数 (mV)"), tr("读取")});
    const auto& taken = check_.taken();
    readings_->setRowCount(int(taken.size()));
    for (int row = 0; row < int(taken.size()); ++row) {
        const BufferReading& b = taken[row];
        readings_->setItem(row, 0, new QTableWidgetItem(phText(b.point.ph)));
        readings_->setItem(row, 1, new QTableWidgetItem(QString::number(b.point.mv, 'f', 1)));
        readings_->setItem(row, 2,
                           new QTableWidgetItem(b.acceptedEarly ? tr("未稳定即接受") : tr("稳定")));
    }
}

void ElectrodeDialog::renderResult() {
    // Both are needed: last_ outlives the phase it was made in, and the phase alone has no
    // figures.
    const bool done = check_.phase() == CheckPhase::Done && last_;
    if (!done) {
        result_->clear();
        verdict_->clear();
        verdict_->setStyleSheet(QString());
        limits_->clear();
        return;
    }
    const ElectrodeCheckRecord& check = *last_;
    limits_->setText(thresholdsText(check.thresholds));
    // A finished check may have a refusal in place of a result, when the readings allow no
    // calculation; the reason is then shown without a verdict. With a result, a slope of 56.20
    // mV/pH against the theoretical 59.16 at 25 °C reads as 95.0 %.
    if (const auto& r = check.outcome.result) {
        QString text = tr("斜率 %1 mV/pH，为 %2 °C 时理论斜率 %3 mV/pH 的 %4 %\n零点（pH 7）%5 mV")
                           .arg(r->slopeMvPerPh, 0, 'f', 2)
                           .arg(check.temperatureC, 0, 'f', 1)
                           .arg(r->nernstMvPerPh, 0, 'f', 2)
                           .arg(r->slopePercent, 0, 'f', 1)
                           .arg(r->offsetMv, 0, 'f', 1);
        // Two points fix a line exactly, so a largest deviation says something from the third
        // buffer on.
        if (check.buffers.size() > 2)
            text += tr("，最大偏差 %1 mV").arg(r->maxResidualMv, 0, 'f', 1);
        result_->setText(text);
        verdict_->setText(verdictLabel(r->verdict));
        verdict_->setStyleSheet(QString::fromLatin1(verdictStyle(r->verdict)) +
                                QStringLiteral("font-weight:bold;padding:4px 10px;"));
    } else if (check.outcome.refusal) {
        result_->setText(tr("无法计算：%1").arg(refusalLabel(*check.outcome.refusal)));
        verdict_->clear();
        verdict_->setStyleSheet(QString());
    }
}

void ElectrodeDialog::changeEvent(QEvent* event) {
    // Qt sends this when a translator is installed or removed. Phase and readings are untouched,
    // so a running check goes on in the new language.
    if (event->type() == QEvent::LanguageChange) {
        renderTable();
        render();
    }
    QDialog::changeEvent(event);
}

// A hidden dialog cannot prompt for the next buffer, so its check ends here, which also stops the
// timer and gives cyclic reading back.
void ElectrodeDialog::hideEvent(QHideEvent* event) {
    cancel();
    QDialog::hideEvent(event);
}

// Cyclic reading runs for the check: started here when the window does not run it (or no
// longer does), and when the check ends left as it was before the check: running again if it
// ran, stopped if it did not.
void ElectrodeDialog::keepPolling() {
    if (!logic_ || logic_->polling().Timer2().isActive())
        return;
    // Starts reading as the window's own button would. The timer is looked at afterwards because
    // that is how a refused start shows.
    logic_->polling().cmdOneM_Click();
    if (!logic_->polling().Timer2().isActive())
        failure_ = tr("主窗口的循环读数未能启动：请检查定时时长。");
}

void ElectrodeDialog::restorePolling() {
    if (!logic_)
        return;
    Polling& polling = logic_->polling();
    // Acts only where the state differs from before: stopped meanwhile but running earlier, it is
    // started; running but stopped earlier, it is stopped. In the other two cases nothing is
    // pressed.
    if (pollingBefore_ && !polling.Timer2().isActive()) {
        polling.cmdOneM_Click();
        if (!polling.Timer2().isActive())
            failure_ = tr("主窗口的循环读数未能恢复：请检查定时时长。");
    } else if (!pollingBefore_ && polling.Timer2().isActive()) {
        polling.cmdStopOnce_Click();
    }
}

} // namespace phcom
