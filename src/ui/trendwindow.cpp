/*
 * Keeps the trend dialog's chart, figures, verdict badges and recording line in step with the
 * session trend. redraw() is the centre: while following_ is set it takes a fresh stretch from
 * followSpan(), turns it into an index range of the part shown, and passes that range to
 * drawSeries() and showStats(). The timer, the span list, zooming and the sensor list all lead
 * there, some by way of resetZoom(). shownPart_ selects whose readings are drawn, whereas the
 * verdicts are asked of the session trend itself. chart_ may stay null, so code that touches it
 * checks first or runs behind such a check.
 */
#include "ui/trendwindow.h"

#include "operations/clock.h"
#include "session/replyrecording.h"
#include "session/sessiontrend.h"
#include "ui/trendchart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace phcom {

using analysis::Channel;
using analysis::IndexRange;
using analysis::Stability;
using analysis::Verdict;

namespace {

// The position in this array is the series number drawSeries() gives the chart, while series() and
// segments() pass int(channel). The order here and the values of the enum therefore have to agree.
constexpr Channel kChannels[] = {Channel::Ph, Channel::Mv, Channel::Ad};
// Slots of kChannels. kPh and kMv also index the two-element arrays verdict_, slope_ and spread_,
// so kAd must not be used with those.
constexpr int kPh = 0;
constexpr int kMv = 1;
constexpr int kAd = 2;

// The stretch shown when the session has no points yet.
constexpr qint64 kEmptySpanMs = 60'000;

// Every channel but pH yields mV, the AD value included; showVerdicts() asks for pH and mV only.
QString unitOf(Channel channel) {
    return channel == Channel::Ph ? QStringLiteral("pH") : QStringLiteral("mV");
}

// The box is made without a parent; the form layout it is added to gives it one.
QDoubleSpinBox* limitBox(const QString& name, double max, int decimals, double step,
                         const QString& suffix) {
    auto* box = new QDoubleSpinBox;
    box->setObjectName(name);
    box->setDecimals(decimals);
    // The smallest value is one unit of the last decimal shown, 0.001 for three decimals and 1 for
    // none, so a limit can never be set to zero.
    box->setRange(std::pow(10.0, -decimals), max);
    box->setSingleStep(step);
    box->setSuffix(suffix);
    // Without this each keystroke would count as a new value: typing 0.050 would pass through
    // shorter numbers and apply them as limits on the way.
    box->setKeyboardTracking(false);
    return box;
}

} // namespace

// Missing data outranks the verdict, so a settled verdict still gives a red badge while the link
// is down. A verdict that is neither settled nor drifting falls through to grey.
QString verdictStyleSheet(Verdict verdict, bool missing) {
    const char* background = missing                        ? "#b71c1c"
                             : verdict == Verdict::Settled  ? "#2e7d32"
                             : verdict == Verdict::Drifting ? "#e65100"
                                                            : "#757575";
    return QStringLiteral("QLabel { background: %1; color: white; border-radius: 3px;"
                          " padding: 1px 6px; font-weight: bold; }")
        .arg(QLatin1String(background));
}

QString verdictText(Channel channel, const Stability& s, const client::LinkStatus& link) {
    const QString unit = unitOf(channel);
    // Checked before the verdict, which may still rest on points read before the link went down.
    if (readingsStopped(link))
        return QCoreApplication::translate("Trend", "%1：%2（%3）")
            .arg(unit, noDataWord(), stoppedReason(link));
    const QString word = verdictWord(s.verdict);
    // Coverage is a fraction: 12 points with a coverage of 0.4 read as 12 and 40%. No slope is
    // shown in this case.
    if (s.verdict == Verdict::NotEnoughData)
        return QCoreApplication::translate("Trend", "%1：%2（%3 点，覆盖 %4%）")
            .arg(unit, word)
            .arg(s.count)
            .arg(qRound(s.coverage * 100));
    const int decimals = channel == Channel::Ph ? 3 : 2;
    // The slope is rounded to the decimals shown before its sign is chosen, so sign and digits
    // agree. For pH, 0.0034 becomes 3.4, then 3, then 0.003, shown as +0.003; 0.0004 becomes 0 and
    // gets no plus sign.
    const double scale = std::pow(10.0, decimals);
    const double slope = std::round(s.slopePerMinute * scale) / scale;
    // Rounding -0.0004 gives negative zero, which compares equal to 0 but would print as -0.000;
    // the plain 0.0 replaces it.
    const QString number = QString::number(slope == 0 ? 0.0 : slope, 'f', decimals);
    return QCoreApplication::translate("Trend", "%1：%2（斜率 %3 %1/min，峰峰值 %4 %1）")
        .arg(unit, word, slope > 0 ? QLatin1Char('+') + number : number,
             QString::number(s.spread, 'f', decimals));
}

QString chartMissingText(const QString& reason) {
    return QCoreApplication::translate(
               "Trend", "曲线图库未能加载，趋势窗口不画曲线；统计、稳定判定与记录照常可用。"
                        "\n\n%1")
        .arg(reason);
}

// Widgets are made and filled first and most signals connected afterwards, so that setting start
// values does not call redraw() on labels that do not exist yet. Nothing is drawn here; the first
// drawing comes with showEvent().
TrendWindow::TrendWindow(SessionTrend& trend, ReplyRecording& recording, QWidget* parent)
    : QDialog(parent), trend_(trend), recording_(recording) {
    setObjectName(QStringLiteral("frmTrend"));
    setWindowTitle(tr("趋势与稳定性"));
    resize(960, 680);

    span_ = new QComboBox;
    span_->setObjectName(QStringLiteral("cboSpan"));
    // The item data is the span in seconds, read by followSpan(); 0 stands for the whole session.
    span_->addItem(tr("最近 1 分钟"), 60);
    span_->addItem(tr("最近 5 分钟"), 300);
    span_->addItem(tr("最近 30 分钟"), 1800);
    span_->addItem(tr("全部"), 0);
    span_->setCurrentIndex(1);
    // As wide as its longest item in the language shown, not as on the first show.
    span_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    pause_ = new QPushButton(tr("暂停"));
    pause_->setObjectName(QStringLiteral("cmdPause"));
    pause_->setCheckable(true);
    auto* reset = new QPushButton(tr("复位缩放"));
    reset->setObjectName(QStringLiteral("cmdResetZoom"));
    showAd_ = new QCheckBox(tr("显示 AD 值"));
    showAd_->setObjectName(QStringLiteral("chkAd"));
    auto* clear = new QPushButton(tr("清除曲线"));
    clear->setObjectName(QStringLiteral("cmdClearTrend"));
    // Each sensor of the session has its own readings: the one now, or one before it.
    device_ = new QComboBox;
    device_->setObjectName(QStringLiteral("cboDevice"));
    // With this policy the width comes from the minimum contents length, which listDevices() sets
    // anew whenever it fills the list.
    device_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* deviceLabel = new QLabel(tr("传感器"));
    deviceLabel->setBuddy(device_);
    auto* devices = new QHBoxLayout;
    devices->addWidget(deviceLabel);
    devices->addWidget(device_);
    devices->addStretch();

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(tr("时间范围")));
    top->addWidget(span_);
    top->addWidget(pause_);
    top->addWidget(reset);
    top->addSpacing(12);
    top->addWidget(showAd_);
    top->addStretch();
    top->addWidget(clear);

    QWidget* chart = buildChart();

    stats_ = new QLabel;
    stats_->setObjectName(QStringLiteral("lblSpanStats"));
    stats_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (int i : {kPh, kMv}) {
        verdict_[i] = new QLabel;
        verdict_[i]->setObjectName(i == kPh ? QStringLiteral("lblPhStability")
                                            : QStringLiteral("lblMvStability"));
    }
    auto* verdicts = new QHBoxLayout;
    verdicts->addWidget(verdict_[kPh]);
    verdicts->addWidget(verdict_[kMv]);
    verdicts->addStretch();

    record_ = new QPushButton;
    record_->setObjectName(QStringLiteral("cmdRecord"));
    trafficLog_ = new QCheckBox(tr("同时保存通讯报文"));
    trafficLog_->setObjectName(QStringLiteral("chkTrafficLog"));
    recordState_ = new QLabel;
    recordState_->setObjectName(QStringLiteral("lblRecording"));
    recordState_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* close = new QPushButton(tr("关闭"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(record_);
    bottom->addWidget(trafficLog_);
    bottom->addWidget(recordState_, 1);
    bottom->addWidget(close);

    // Setting the layout on the window makes the window the parent of the widgets placed in it,
    // which is what deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(devices);
    layout->addLayout(top);
    layout->addWidget(chart, 1);
    layout->addWidget(stats_);
    layout->addLayout(verdicts);
    layout->addWidget(buildLimits());
    layout->addLayout(bottom);

    // Choosing another span also ends a pause or a zoom.
    connect(span_, &QComboBox::currentIndexChanged, this, &TrendWindow::resetZoom);
    // clicked, not toggled: setFollowing() changes the checked state from code, and that must not
    // come back into this handler.
    connect(pause_, &QPushButton::clicked, this, [this](bool paused) {
        if (paused)
            setFollowing(false);
        else
            resetZoom();
    });
    connect(reset, &QPushButton::clicked, this, &TrendWindow::resetZoom);
    connect(showAd_, &QCheckBox::toggled, this, &TrendWindow::redraw);
    // The button only clears the trend; the window resets itself on the cleared signal, so a clear
    // made elsewhere has the same effect.
    connect(clear, &QPushButton::clicked, &trend_, &SessionTrend::clear);
    connect(&trend_, &SessionTrend::cleared, this, [this] {
        // Set first, because listDevices() and resetZoom() both read it.
        shownPart_ = -1;
        listDevices();
        resetZoom();
    });
    connect(&trend_, &SessionTrend::deviceBegun, this, [this] {
        listDevices();
        // A window showing the sensor now moves on to the new one, leaving a pause or zoom. If an
        // earlier sensor was chosen, only the list changes and the view stays.
        if (shownPart_ < 0)
            resetZoom();
    });
    // activated comes only from the user's choice, so the setCurrentIndex() in listDevices() does
    // not start a redraw.
    connect(device_, &QComboBox::activated, this, [this](int index) {
        // The current part is kept as -1, not as its index, so that the window goes along when the
        // next sensor begins. With parts 0 to 2 and 2 current, choosing 2 stores -1 and choosing 0
        // stores 0.
        shownPart_ = index == trend_.currentPart() ? -1 : index;
        resetZoom();
    });
    listDevices();
    connect(&trend_, &SessionTrend::paramsChanged, this, &TrendWindow::showVerdicts);
    // At once, not at the next redraw: the badges never say settled of a sensor that is gone.
    connect(&trend_, &SessionTrend::linkChanged, this, [this] {
        // A hidden window catches up through the redraw in showEvent().
        if (isVisible())
            showVerdicts();
    });
    // The button only emits a request; its caption follows the actual state in showRecording(), so
    // a cancelled file choice leaves it as it was.
    connect(record_, &QPushButton::clicked, this, [this] {
        if (recording_.recording())
            emit stopRecordingRequested();
        else
            emit startRecordingRequested();
    });
    connect(trafficLog_, &QCheckBox::toggled, this, &TrendWindow::logTrafficChanged);
    connect(&recording_, &ReplyRecording::recordingChanged, this, &TrendWindow::showRecording);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    redraw_.setInterval(kRedrawMs);
    connect(&redraw_, &QTimer::timeout, this, &TrendWindow::redraw);
    // The record button and the state label have no text until this call.
    showRecording();
}

// An index outside the parts falls back to the current part, so callers need not check shownPart_
// themselves.
const SessionTrend::Part& TrendWindow::shownPart() const {
    const int last = trend_.partCount() - 1;
    return trend_.part(shownPart_ >= 0 && shownPart_ <= last ? shownPart_ : trend_.currentPart());
}

// The sensors of the session in the order they were met, the one now marked; the one shown
// selected.
void TrendWindow::listDevices() {
    device_->clear();
    // Rows are added in part order with none left out: the activated handler takes the row number
    // as the part index.
    for (int i = 0; i < trend_.partCount(); ++i) {
        const session::Device& d = trend_.part(i).device;
        QString label = d.known() ? d.label() : tr("（尚未连接传感器）");
        if (i == trend_.currentPart())
            label = tr("%1（当前）").arg(label);
        device_->addItem(label);
    }
    device_->setCurrentIndex(shownPart_ >= 0 ? shownPart_ : trend_.currentPart());
    // Wide enough for its longest item, whatever the font measures of the full-width marks.
    int longest = 0;
    for (int i = 0; i < device_->count(); ++i)
        longest = std::max(longest, int(device_->itemText(i).size()));
    device_->setMinimumContentsLength(longest + 2);
}

// The chart, or in its place why there is none.
QWidget* TrendWindow::buildChart() {
    // On failure the reason stays in chartError_, from which changeEvent() builds the message
    // again in another language.
    chart_ = makeTrendChart(this, &chartError_);
    if (!chart_) {
        auto* missing = new QLabel(this);
        missing->setObjectName(QStringLiteral("lblChartMissing"));
        missing->setAlignment(Qt::AlignCenter);
        missing->setWordWrap(true);
        missing->setTextInteractionFlags(Qt::TextSelectableByMouse);
        missing->setFrameShape(QFrame::StyledPanel);
        missing->setText(chartMissingText(chartError_));
        return missing;
    }
    nameChart();
    // A drag takes the same way as a call of zoomTo(), so it pauses as well.
    chart_->setZoomHandler(
        [this](const QDateTime& from, const QDateTime& to) { zoomTo(from, to); });
    return chart_->widget();
}

// The legend and the axis titles, in the language in use. The time axis is local time, its
// offset from UTC named, as every time a person reads.
void TrendWindow::nameChart() {
    // changeEvent() calls this whether or not there is a chart.
    if (!chart_)
        return;
    chart_->setNames(tr("pH"), tr("电压 (mV)"), tr("AD 值"),
                     tr("本地时间（UTC%1）").arg(clock::offsetText(QDateTime::currentDateTime())),
                     tr("拖动选择一段时间以放大，右键缩小；“复位缩放”回到所选时间范围"));
}

QWidget* TrendWindow::buildLimits() {
    auto* box = new QGroupBox(tr("稳定判据（斜率与峰峰值都不超过限值为稳定）"));
    window_ = limitBox(QStringLiteral("spnWindow"), 3600, 0, 5, tr(" s"));
    // limitBox() would allow 1 s here, as the box has no decimals; the judging window starts at 5
    // s.
    window_->setMinimum(5);
    slope_[kPh] = limitBox(QStringLiteral("spnPhSlope"), 5, 3, 0.005, QStringLiteral(" pH/min"));
    spread_[kPh] = limitBox(QStringLiteral("spnPhSpread"), 5, 3, 0.005, QStringLiteral(" pH"));
    slope_[kMv] = limitBox(QStringLiteral("spnMvSlope"), 500, 2, 0.1, QStringLiteral(" mV/min"));
    spread_[kMv] = limitBox(QStringLiteral("spnMvSpread"), 500, 2, 0.1, QStringLiteral(" mV"));

    // The values are loaded before the boxes are connected. applyLimits() writes every box, so a
    // connected window box would, on its first change, store the others' minimums, such as 0.001
    // for the pH slope, over the limits in use.
    window_->setValue(trend_.windowSeconds());
    for (int i : {kPh, kMv}) {
        const analysis::StabilityLimits& l = trend_.params(kChannels[i]).limits;
        slope_[i]->setValue(l.slopePerMinute);
        spread_[i]->setValue(l.spread);
    }
    for (QDoubleSpinBox* b : {window_, slope_[kPh], spread_[kPh], slope_[kMv], spread_[kMv]})
        connect(b, &QDoubleSpinBox::valueChanged, this, &TrendWindow::applyLimits);

    auto* row = new QHBoxLayout(box);
    auto* w = new QFormLayout;
    w->addRow(tr("判定窗口"), window_);
    auto* ph = new QFormLayout;
    ph->addRow(tr("pH 斜率 ≤"), slope_[kPh]);
    ph->addRow(tr("pH 峰峰值 ≤"), spread_[kPh]);
    auto* mv = new QFormLayout;
    mv->addRow(tr("mV 斜率 ≤"), slope_[kMv]);
    mv->addRow(tr("mV 峰峰值 ≤"), spread_[kMv]);
    row->addLayout(w);
    row->addSpacing(16);
    row->addLayout(ph);
    row->addSpacing(16);
    row->addLayout(mv);
    row->addStretch();
    return box;
}

// Writes all the boxes whichever one changed. The badges are left to the paramsChanged connection.
void TrendWindow::applyLimits() {
    trend_.setWindowSeconds(window_->value());
    for (int i : {kPh, kMv})
        trend_.setLimits(kChannels[i], {slope_[i]->value(), spread_[i]->value()});
}

// Live only while shown: a hidden window costs the polling nothing.
void TrendWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The timer's first tick comes only after kRedrawMs; until then the window would show what it
    // held when it was hidden.
    redraw();
    redraw_.start();
}

void TrendWindow::hideEvent(QHideEvent* event) {
    redraw_.stop();
    QDialog::hideEvent(event);
}

// The figures and verdicts under the chart are built texts: built again in the language just
// chosen, at once (a hidden window builds them when it is shown).
void TrendWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    nameChart();
    // The placeholder for an unknown sensor and the mark of the current one are translated texts
    // too.
    listDevices();
    // The label exists only when the chart could not be made; otherwise nothing is found and
    // nothing is done.
    if (auto* missing = findChild<QLabel*>(QStringLiteral("lblChartMissing")))
        missing->setText(chartMissingText(chartError_));
    if (isVisible())
        redraw();
}

const QLineSeries* TrendWindow::series(Channel channel) const {
    return chart_ ? chart_->series(int(channel)) : nullptr;
}

QList<QList<QPointF>> TrendWindow::segments(Channel channel) const {
    return chart_ ? chart_->segments(int(channel)) : QList<QList<QPointF>>();
}

// The stretch is kept as UTC epoch milliseconds; redraw() converts to local time just for the
// chart's axis.
QDateTime TrendWindow::shownFrom() const {
    return QDateTime::fromMSecsSinceEpoch(fromMs_, Qt::UTC);
}

QDateTime TrendWindow::shownTo() const {
    return QDateTime::fromMSecsSinceEpoch(toMs_, Qt::UTC);
}

bool TrendWindow::logTraffic() const {
    return trafficLog_->isChecked();
}

void TrendWindow::setLogTraffic(bool on) {
    // toggled is emitted only on a real change, so setting the same value again sends no
    // logTrafficChanged and two sides kept in step do not call each other endlessly.
    trafficLog_->setChecked(on);
}

// The button is checked exactly while the window does not follow, and its caption names what the
// next click does.
void TrendWindow::setFollowing(bool on) {
    following_ = on;
    pause_->setChecked(!on);
    pause_->setText(on ? tr("暂停") : tr("跟随"));
}

// Keeps shownPart_: with an earlier sensor chosen, the view returns to the end of that sensor's
// readings, not to the sensor now.
void TrendWindow::resetZoom() {
    setFollowing(true);
    redraw();
}

// Following must be off before the redraw, or followSpan() would overwrite the stretch just set.
void TrendWindow::zoomTo(const QDateTime& from, const QDateTime& to) {
    setFollowing(false);
    fromMs_ = from.toMSecsSinceEpoch();
    // The stretch is at least 1 ms long: equal ends of 5000 become 5000 to 5001, and an end before
    // the start is treated likewise.
    toMs_ = std::max(to.toMSecsSinceEpoch(), fromMs_ + 1);
    redraw();
}

// The newest span: up to now, or the whole session.
void TrendWindow::followSpan() {
    const QDateTime origin = shownPart().origin;
    // An earlier sensor's readings end where it was left.
    const bool earlier = shownPart_ >= 0 && shownPart_ != trend_.currentPart();
    // For the sensor now the end is the clock, not the last point, so the view moves on even when
    // no readings arrive.
    toMs_ = earlier && !shownPart().store.empty() ? toEpochMs(shownPart().store.back().ms)
                                                  : trend_.now().toMSecsSinceEpoch();
    const qint64 span = qint64(span_->currentData().toInt()) * 1000;
    // A span of 300 s starts 300,000 ms before the end. The whole session starts at the origin,
    // but at least 1 s before the end: an origin 200 ms back still gives 1000 ms. Without a valid
    // origin the empty span is used.
    if (span > 0)
        fromMs_ = toMs_ - span;
    else
        fromMs_ = origin.isValid() ? std::min(origin.toMSecsSinceEpoch(), toMs_ - 1000)
                                   : toMs_ - kEmptySpanMs;
}

// Store times are 32-bit milliseconds since the part's origin; the sum is made in 64 bits, as
// epoch milliseconds do not fit in 32.
qint64 TrendWindow::toEpochMs(std::uint32_t ms) const {
    return shownPart().origin.toMSecsSinceEpoch() + qint64(ms);
}

// Clamped before the cast, since one millisecond before the origin would otherwise wrap to
// 4294967295. All times before the origin become 0, so the caller has to tell that case apart
// itself.
std::uint32_t TrendWindow::toStoreMs(const QDateTime& time) const {
    return std::uint32_t(std::clamp<qint64>(shownPart().origin.msecsTo(time), 0, UINT32_MAX));
}

void TrendWindow::redraw() {
    if (following_)
        followSpan();
    const QDateTime from = shownFrom();
    const QDateTime to = shownTo();
    const analysis::TrendStore& store = shownPart().store;
    // A stretch that ends before the origin would have both ends clamped to 0 and could pick up a
    // point lying at the origin; it gets an empty range instead. An empty store is not searched
    // either.
    const bool before = store.empty() || to < shownPart().origin;
    const IndexRange range = before ? IndexRange{} : store.between(toStoreMs(from), toStoreMs(to));

    if (chart_) {
        chart_->setTimeRange(from.toLocalTime(), to.toLocalTime());
        drawSeries(range);
    }
    showStats(range);
    showVerdicts();
    showRecording();
}

// Each channel as at most four points per pixel column (and per piece of a column a gap cuts),
// one series a segment, its axis fitted to them (they hold every column's extremes, so the fit
// is that of all the points). An axis keeps its range while the points fit it well, so that
// it neither jumps nor is laid out again at every redraw; it is set before the points, which
// are then mapped once. Series left over from a redraw with more segments are emptied.
void TrendWindow::drawSeries(const IndexRange& range) {
    const int columns = chart_->columns();
    const bool ad = showAd_->isChecked();
    chart_->setAdShown(ad);
    // Least span of each axis, by slot: 0.1 for pH, 5 for mV and 20 for the AD value, so that a
    // nearly constant reading does not blow its noise up to the full height.
    const double minimumSpan[] = {0.1, 5.0, 20.0};
    const qint64 origin = toEpochMs(0);
    // Paused, or polling stopped and zoomed: the same points again need no drawing.
    const DrawnKey key{origin, fromMs_, toMs_, range.first, range.last, columns, ad};
    if (key == drawn_)
        return;
    drawn_ = key;
    QList<QList<QPointF>> lines[3];
    QList<TrendChart::Band> bands[3];
    for (int i : {kPh, kMv, kAd}) {
        // The slot's lists stay empty, and the last loop then removes an AD curve drawn earlier.
        if (i == kAd && !ad)
            continue;
        // Start values turned inside out, so that the first point sets both. Bands and lines share
        // them, and the axis fits both.
        double low = INFINITY;
        double high = -INFINITY;
        for (const std::vector<analysis::BandPoint>& band :
             shownPart().store.bands(kChannels[i], range, columns)) {
            TrendChart::Band drawn;
            for (const analysis::BandPoint& b : band) {
                // Point times are seconds since the origin, the chart's are epoch milliseconds: t
                // = 2.5 lies 2500 ms after the origin. A double holds values of this size exactly
                // to the millisecond.
                const double x = double(origin) + b.t * 1000.0;
                drawn.low.append(QPointF(x, b.low));
                drawn.high.append(QPointF(x, b.high));
                low = std::min(low, b.low);
                high = std::max(high, b.high);
            }
            bands[i].append(std::move(drawn));
        }
        for (const std::vector<analysis::Sample>& segment :
             shownPart().store.decimated(kChannels[i], range, columns)) {
            QList<QPointF> line;
            line.reserve(qsizetype(segment.size()));
            for (const analysis::Sample& s : segment) {
                // A value that is not a number has no place on the axis. It is left out, and its
                // neighbours in the segment are joined.
                if (std::isnan(s.value))
                    continue;
                line.append(QPointF(double(origin) + s.t * 1000.0, s.value));
                low = std::min(low, s.value);
                high = std::max(high, s.value);
            }
            if (!line.isEmpty())
                lines[i].append(std::move(line));
        }
        // Without a line there may have been no value at all, and infinite bounds must not reach
        // the axis; it keeps its range.
        if (!lines[i].isEmpty())
            chart_->fitAxis(i, low, high, minimumSpan[i]);
    }
    // Runs over every channel, drawn or not, so that empty lists replace what an earlier redraw
    // left.
    for (int i : {kPh, kMv, kAd}) {
        chart_->setBands(i, bands[i]);
        chart_->setLines(i, lines[i]);
    }
}

void TrendWindow::showStats(const IndexRange& range) {
    const auto ph = shownPart().store.stats(Channel::Ph, range);
    const auto mv = shownPart().store.stats(Channel::Mv, range);
    // The text shows both channels in one line, so both need figures. An empty range ends here
    // too.
    if (!ph || !mv) {
        stats_->setText(tr("所示时段内没有数据"));
        return;
    }
    // The point count is that of pH. Means get one decimal more than the extremes, for example
    // 7.01 and 7.03 with a mean of 7.023.
    stats_->setText(
        tr("所示时段 %1 点    pH 最小 %2  最大 %3  平均 %4    mV 最小 %5  最大 %6  平均 %7")
            .arg(ph->count)
            .arg(ph->min, 0, 'f', 2)
            .arg(ph->max, 0, 'f', 2)
            .arg(ph->mean, 0, 'f', 3)
            .arg(mv->min, 0, 'f', 0)
            .arg(mv->max, 0, 'f', 0)
            .arg(mv->mean, 0, 'f', 1));
}

// Not tied to the stretch or sensor shown: paused, zoomed or on an earlier sensor, the badges
// still judge the session's present state.
void TrendWindow::showVerdicts() {
    for (int i : {kPh, kMv}) {
        const Stability s = trend_.stability(kChannels[i]);
        verdict_[i]->setText(verdictText(kChannels[i], s, trend_.link()));
        // Restyling costs a polish of the label: only when the look changes.
        const QString style = verdictStyleSheet(s.verdict, trend_.dataMissing());
        if (verdict_[i]->styleSheet() != style)
            verdict_[i]->setStyleSheet(style);
    }
}

// Called on every redraw as well as on recordingChanged, because the number of lines written grows
// without a signal being handled here.
void TrendWindow::showRecording() {
    const bool on = recording_.recording();
    record_->setText(on ? tr("停止记录") : tr("开始记录..."));
    trafficLog_->setEnabled(!on); // asked for when a recording starts
    // The path tells the two idle states apart: one that is still set after stopping gives the
    // summary of the last recording, an empty one means there is none to report.
    const QString path = QDir::toNativeSeparators(recording_.recordPath());
    if (on)
        recordState_->setText(
            tr("正在记录到 %1，已写入 %2 行").arg(path).arg(recording_.linesWritten()));
    else if (!path.isEmpty())
        recordState_->setText(
            tr("记录已停止：%1 中保存了 %2 行").arg(path).arg(recording_.linesWritten()));
    else
        recordState_->setText(tr("未在记录"));
}

} // namespace phcom
