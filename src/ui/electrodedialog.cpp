#include "ui/electrodedialog.h"

#include "operations/formlogic.h"
#include "operations/reading.h"
#include "ui/sessiontrend.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace phcom {

using namespace commissioning;

namespace {

// What the sensor reports for 0 mV at the electrode: the bias of its front end, so that the
// voltage stays positive over the whole pH range.
constexpr double kDefaultZeroMv = 500;
constexpr int kDefaultHoldSeconds = 10;
constexpr int kTickMs = 200;

QString phText(double ph) {
    return QString::number(ph, 'f', 2);
}

QDoubleSpinBox* spinBox(const QString& name, double low, double high, int decimals,
                        const QString& suffix, QWidget* parent) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(low, high);
    box->setDecimals(decimals);
    box->setSuffix(suffix);
    return box;
}

QPushButton* button(const QString& name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QLabel* label(const QString& name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}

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

ElectrodeDialog::ElectrodeDialog(FormLogic& logic, QWidget* parent)
    : QDialog(parent), logic_(&logic) {
    setObjectName(QStringLiteral("frmElectrode"));
    setWindowTitle(tr("电极检查"));

    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setText(tr("关闭"));
    close->button(QDialogButtonBox::Close)->setAutoDefault(false);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildSetup());
    layout->addWidget(buildMeasurement());
    layout->addWidget(buildResult());
    layout->addWidget(close);

    tick_.setInterval(kTickMs);
    connect(&tick_, &QTimer::timeout, this, &ElectrodeDialog::evaluate);
    connect(&logic.cycle(), &Cycle::judged, this, &ElectrodeDialog::judged);
    connect(&logic.cycle().comm().link(), &client::SensorClient::linkChanged, this,
            &ElectrodeDialog::onLinkChanged);
    temperature_->setValue(25);
    zero_->setValue(kDefaultZeroMv);
    hold_->setValue(kDefaultHoldSeconds);
    restoreDefaultThresholds();
    setStep(Step::Setup);
}

QWidget* ElectrodeDialog::buildSetup() {
    setup_ = new QGroupBox(tr("检查设置"), this);

    count_ = new QComboBox(setup_);
    count_->setObjectName(QStringLiteral("cboBufferCount"));
    count_->addItems({QStringLiteral("2"), QStringLiteral("3")});
    auto* bufferRow = new QHBoxLayout;
    for (int slot = 0; slot < int(buffers_.size()); ++slot) {
        auto* box = new QComboBox(setup_);
        box->setObjectName(QStringLiteral("cboBuffer(%1)").arg(slot));
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        for (const double ph : bufferChoices()[slot])
            box->addItem(phText(ph));
        auto* validator = new QDoubleValidator(0, 14, 2, box);
        validator->setLocale(QLocale::c()); // read back with QLocale::c() in bufferPh()
        box->lineEdit()->setValidator(validator);
        box->setToolTip(tr("可选常用缓冲液，也可输入其它 pH 值"));
        bufferRow->addWidget(box);
        buffers_[slot] = box;
    }
    connect(count_, &QComboBox::currentIndexChanged, this, [this] { setStep(step_); });

    temperature_ =
        spinBox(QStringLiteral("spnTemperature"), 0, 100, 1, QStringLiteral(" °C"), setup_);
    zero_ = spinBox(QStringLiteral("spnZeroMv"), -2500, 2500, 1, QStringLiteral(" mV"), setup_);
    zero_->setToolTip(tr("电极电位为 0 mV 时传感器报告的电压（前端偏置），计算前从读数中扣除"));
    hold_ = new QSpinBox(setup_);
    hold_->setObjectName(QStringLiteral("spnHold"));
    hold_->setRange(0, 600);
    hold_->setSuffix(QStringLiteral(" s"));
    hold_->setToolTip(tr("电压读数稳定并保持这段时间后自动读取"));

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

    const auto row = [this](std::initializer_list<QWidget*> widgets) {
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
    form->addRow(tr("温度"), row({temperature_}));
    form->addRow(tr("mV 零点"), row({zero_}));
    form->addRow(tr("稳定后保持"), row({hold_}));
    form->addRow(tr("良好"), row({text(tr("斜率")), goodMinSlope_, text(tr("至")), goodMaxSlope_,
                                  text(tr("且 |零点| ≤")), goodMaxOffset_}));
    form->addRow(tr("需更换"), row({text(tr("斜率 <")), replaceSlope_, text(tr("或 |零点| >")),
                                    replaceOffset_, defaults}));
    form->addRow(QString(), text(tr("介于两者之间：需清洗或检查")));
    return setup_;
}

QWidget* ElectrodeDialog::buildMeasurement() {
    auto* group = new QGroupBox(tr("测量"), this);
    prompt_ = label(QStringLiteral("lblPrompt"), group);
    QFont big = prompt_->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    prompt_->setFont(big);
    note_ = label(QStringLiteral("lblNote"), group);
    note_->setWordWrap(true);

    mv_ = label(QStringLiteral("lblMv"), group);
    ph_ = label(QStringLiteral("lblPh"), group);
    stable_ = label(QStringLiteral("lblStability"), group);
    holding_ = label(QStringLiteral("lblHold"), group);
    for (QLabel* l : {mv_, ph_, stable_})
        l->setMinimumWidth(90);
    auto* live = new QHBoxLayout;
    live->addWidget(new QLabel(tr("电压"), group));
    live->addWidget(mv_);
    live->addWidget(new QLabel(tr("pH"), group));
    live->addWidget(ph_);
    live->addWidget(new QLabel(tr("稳定性"), group));
    live->addWidget(stable_);
    live->addWidget(holding_, 1);

    start_ = button(QStringLiteral("cmdStart"), tr("开始检查"), group);
    measure_ = button(QStringLiteral("cmdMeasure"), tr("开始测量"), group);
    accept_ = button(QStringLiteral("cmdAccept"), tr("提前接受"), group);
    accept_->setToolTip(tr("不等读数稳定，立即取当前读数（记录中会注明）"));
    cancel_ = button(QStringLiteral("cmdCancel"), tr("中止"), group);
    connect(start_, &QPushButton::clicked, this, &ElectrodeDialog::start);
    connect(measure_, &QPushButton::clicked, this, &ElectrodeDialog::measure);
    connect(accept_, &QPushButton::clicked, this, [this] { take(true); });
    connect(cancel_, &QPushButton::clicked, this, &ElectrodeDialog::cancel);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start_);
    buttons->addStretch();
    buttons->addWidget(measure_);
    buttons->addWidget(accept_);
    buttons->addWidget(cancel_);

    readings_ = new QTableWidget(0, 3, group);
    readings_->setObjectName(QStringLiteral("tblReadings"));
    readings_->setHorizontalHeaderLabels({tr("缓冲液 pH"), tr("读数 (mV)"), tr("读取")});
    readings_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    readings_->verticalHeader()->hide();
    readings_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    readings_->setSelectionMode(QAbstractItemView::NoSelection);
    // Room for three buffers without scrolling.
    readings_->setFixedHeight(readings_->horizontalHeader()->sizeHint().height() +
                              3 * readings_->verticalHeader()->defaultSectionSize() +
                              2 * readings_->frameWidth());
    readings_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* layout = new QVBoxLayout(group);
    layout->addWidget(prompt_);
    layout->addWidget(note_);
    layout->addLayout(live);
    layout->addLayout(buttons);
    layout->addWidget(readings_);
    return group;
}

QWidget* ElectrodeDialog::buildResult() {
    auto* group = new QGroupBox(tr("结果"), this);
    result_ = label(QStringLiteral("lblResult"), group);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    verdict_ = label(QStringLiteral("lblVerdict"), group);
    verdict_->setMargin(4);
    limits_ = label(QStringLiteral("lblThresholds"), group);
    limits_->setWordWrap(true);
    auto* layout = new QVBoxLayout(group);
    auto* line = new QHBoxLayout;
    line->addWidget(result_, 1);
    line->addWidget(verdict_);
    layout->addLayout(line);
    layout->addWidget(limits_);
    return group;
}

void ElectrodeDialog::restoreDefaultThresholds() {
    const Thresholds t;
    goodMinSlope_->setValue(t.goodMinSlopePercent);
    goodMaxSlope_->setValue(t.goodMaxSlopePercent);
    goodMaxOffset_->setValue(t.goodMaxOffsetMv);
    replaceSlope_->setValue(t.replaceBelowSlopePercent);
    replaceOffset_->setValue(t.replaceAboveOffsetMv);
}

Thresholds ElectrodeDialog::thresholds() const {
    return {goodMinSlope_->value(), goodMaxSlope_->value(), goodMaxOffset_->value(),
            replaceSlope_->value(), replaceOffset_->value()};
}

int ElectrodeDialog::bufferCount() const {
    return count_->currentIndex() == 1 ? 3 : 2;
}

std::optional<double> ElectrodeDialog::bufferPh(int slot) const {
    bool ok = false;
    const double ph = QLocale::c().toDouble(buffers_[slot]->currentText().trimmed(), &ok);
    return ok ? std::optional<double>(ph) : std::nullopt;
}

double ElectrodeDialog::now() const {
    return double(clock_.nsecsElapsed()) / 1e9;
}

// Which controls are open to the operator at each step: the settings while no check runs,
// the measurement once the electrode is in a buffer.
void ElectrodeDialog::setStep(Step step) {
    step_ = step;
    const bool idle = step == Step::Setup || step == Step::Done;
    setup_->setEnabled(idle);
    buffers_[2]->setEnabled(bufferCount() == 3);
    start_->setEnabled(idle);
    measure_->setEnabled(step == Step::Prompt);
    accept_->setEnabled(step == Step::Measuring && !series_.empty());
    cancel_->setEnabled(!idle);
    if (step != Step::Measuring) {
        tick_.stop();
        holding_->clear();
        stable_->clear();
    }
}

void ElectrodeDialog::start() {
    std::vector<double> phs;
    for (int slot = 0; slot < bufferCount(); ++slot) {
        const auto ph = bufferPh(slot);
        if (!ph) {
            note_->setText(tr("缓冲液 %1 的 pH 不是有效数字。").arg(slot + 1));
            return;
        }
        phs.push_back(*ph);
    }
    // The nominal values alone decide whether the buffers can give a slope.
    std::vector<BufferPoint> nominal;
    for (const double ph : phs)
        nominal.push_back({ph, 0});
    if (const auto refusal = checkElectrode(nominal, temperature_->value()).refusal) {
        note_->setText(refusalLabel(*refusal));
        return;
    }

    phs_ = std::move(phs);
    current_ = 0;
    taken_.clear();
    readings_->setRowCount(0);
    result_->clear();
    verdict_->clear();
    verdict_->setStyleSheet(QString());
    limits_->clear();
    last_.reset();
    pollingBefore_ = logic_ && logic_->polling().Timer2().isActive();
    keepPolling();
    showPrompt();
}

void ElectrodeDialog::showPrompt() {
    prompt_->setText(tr("请将电极放入缓冲液 pH %1").arg(phText(phs_[current_])));
    note_->setText(tr("第 %1 / %2 种缓冲液：冲洗并擦干电极后放入，然后点击“开始测量”。")
                       .arg(current_ + 1)
                       .arg(phs_.size()));
    setStep(Step::Prompt);
}

void ElectrodeDialog::measure() {
    series_.clear();
    settledSince_.reset();
    clock_.start();
    note_->setText(tr("读数稳定并保持 %1 s 后自动读取；也可提前接受。").arg(hold_->value()));
    setStep(Step::Measuring);
    emit bufferEntered(phs_[current_]);
    tick_.start();
    evaluate();
}

void ElectrodeDialog::judged(const Exchange& exchange) {
    const auto reading = readingOf(exchange);
    if (!reading)
        return;
    ph_->setText(reading->ph ? phText(*reading->ph) : tr("—"));
    if (!reading->mv) {
        mv_->setText(tr("—"));
        if (step_ == Step::Measuring || step_ == Step::Prompt)
            note_->setText(tr("读数中没有电极电压：请在主窗口将数据长度设为 2 或以上。"));
        return;
    }
    mv_->setText(QStringLiteral("%1 mV").arg(*reading->mv, 0, 'f', 0));
    if (step_ != Step::Measuring)
        return;
    series_.push_back({now(), *reading->mv});
    accept_->setEnabled(true);
    evaluate();
}

bool ElectrodeDialog::linkDown() const {
    return logic_ && readingsStopped(logic_->cycle().comm().link().linkStatus());
}

// The live values are those of a sensor that answers: while it does not, they are blanked and
// nothing can be accepted. When the link comes back the check needs cyclic reading again.
void ElectrodeDialog::onLinkChanged() {
    if (linkDown()) {
        mv_->setText(tr("—"));
        ph_->setText(tr("—"));
        accept_->setEnabled(false);
    } else if (step_ == Step::Prompt || step_ == Step::Measuring) {
        keepPolling();
    }
    evaluate();
}

void ElectrodeDialog::evaluate() {
    if (step_ != Step::Measuring)
        return;
    if (linkDown()) {
        settledSince_.reset();
        stable_->setText(noDataWord());
        holding_->setText(stoppedReason(logic_->cycle().comm().link().linkStatus()));
        return;
    }
    const double t = now();
    const analysis::Stability s = analysis::assessStability(series_, t, stability_);
    switch (s.verdict) {
    case analysis::Verdict::NotEnoughData:
        stable_->setText(tr("数据不足"));
        break;
    case analysis::Verdict::Settled:
        stable_->setText(tr("稳定"));
        break;
    case analysis::Verdict::Drifting:
        stable_->setText(tr("漂移 %1 mV/min").arg(s.slopePerMinute, 0, 'f', 1));
        break;
    }
    if (s.verdict != analysis::Verdict::Settled) {
        settledSince_.reset();
        holding_->setText(tr("等待稳定"));
        return;
    }
    if (!settledSince_)
        settledSince_ = t;
    const double held = t - *settledSince_;
    holding_->setText(tr("已稳定 %1 / %2 s").arg(held, 0, 'f', 0).arg(hold_->value()));
    if (held >= hold_->value())
        take(false);
}

// The buffer's reading: the mean voltage over the hold time (the latest reading when none
// falls in it).
void ElectrodeDialog::take(bool early) {
    if (step_ != Step::Measuring || series_.empty())
        return;
    const double from = now() - hold_->value();
    double sum = 0;
    int n = 0;
    for (const analysis::Sample& s : series_) {
        if (s.t >= from) {
            sum += s.value;
            ++n;
        }
    }
    const double mv = n > 0 ? sum / n : series_.back().value;
    taken_.push_back({{phs_[current_], mv}, early});

    const int row = readings_->rowCount();
    readings_->insertRow(row);
    readings_->setItem(row, 0, new QTableWidgetItem(phText(phs_[current_])));
    readings_->setItem(row, 1, new QTableWidgetItem(QString::number(mv, 'f', 1)));
    readings_->setItem(row, 2, new QTableWidgetItem(early ? tr("未稳定即接受") : tr("稳定")));

    if (++current_ < int(phs_.size()))
        showPrompt();
    else
        finish();
}

void ElectrodeDialog::finish() {
    const ElectrodeCheckRecord check = makeElectrodeCheck(
        QDateTime::currentDateTime(), taken_, temperature_->value(), thresholds(), zero_->value());
    last_ = check;
    prompt_->setText(tr("检查完成"));
    note_->setText(tr("可将电极放回样品中。"));
    limits_->setText(thresholdsText(check.thresholds));
    if (const auto& r = check.outcome.result) {
        QString text = tr("斜率 %1 mV/pH，为 %2 °C 时理论斜率 %3 mV/pH 的 %4 %\n零点（pH 7）%5 mV")
                           .arg(r->slopeMvPerPh, 0, 'f', 2)
                           .arg(check.temperatureC, 0, 'f', 1)
                           .arg(r->nernstMvPerPh, 0, 'f', 2)
                           .arg(r->slopePercent, 0, 'f', 1)
                           .arg(r->offsetMv, 0, 'f', 1);
        if (check.buffers.size() > 2)
            text += tr("，最大偏差 %1 mV").arg(r->maxResidualMv, 0, 'f', 1);
        result_->setText(text);
        verdict_->setText(verdictLabel(r->verdict));
        verdict_->setStyleSheet(QString::fromLatin1(verdictStyle(r->verdict)) +
                                QStringLiteral("font-weight:bold;padding:4px 10px;"));
    } else if (check.outcome.refusal) {
        result_->setText(tr("无法计算：%1").arg(refusalLabel(*check.outcome.refusal)));
    }
    setStep(Step::Done);
    restorePolling();
    emit checkCompleted(check);
    emit checkEnded();
}

void ElectrodeDialog::cancel() {
    prompt_->setText(tr("检查已中止"));
    note_->clear();
    setStep(Step::Setup);
    restorePolling();
    emit checkEnded();
}

void ElectrodeDialog::hideEvent(QHideEvent* event) {
    if (step_ == Step::Prompt || step_ == Step::Measuring)
        cancel();
    QDialog::hideEvent(event);
}

// Cyclic reading runs for the check: started here when the window does not run it (or no
// longer does), and when the check ends left as it was before the check: running again if it
// ran, stopped if it did not.
void ElectrodeDialog::keepPolling() {
    if (!logic_ || logic_->polling().Timer2().isActive())
        return;
    logic_->polling().cmdOneM_Click();
    if (!logic_->polling().Timer2().isActive())
        note_->setText(tr("主窗口的循环读数未能启动：请检查定时时长。"));
}

void ElectrodeDialog::restorePolling() {
    if (!logic_)
        return;
    Polling& polling = logic_->polling();
    if (pollingBefore_ && !polling.Timer2().isActive()) {
        polling.cmdOneM_Click();
        if (!polling.Timer2().isActive())
            note_->setText(tr("主窗口的循环读数未能恢复：请检查定时时长。"));
    } else if (!pollingBefore_ && polling.Timer2().isActive()) {
        polling.cmdStopOnce_Click();
    }
}

} // namespace phcom
