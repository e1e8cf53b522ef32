#include "ui/trendwindow.h"

#include "operations/clock.h"
#include "ui/replyrecording.h"
#include "ui/sessiontrend.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeAxis>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace phcom {

using analysis::Channel;
using analysis::IndexRange;
using analysis::Stability;
using analysis::Verdict;

namespace {

constexpr Channel kChannels[] = {Channel::Ph, Channel::Mv, Channel::Ad};
constexpr int kPh = 0;
constexpr int kMv = 1;
constexpr int kAd = 2;

// The stretch shown when the session has no points yet.
constexpr qint64 kEmptySpanMs = 60'000;

const QColor kColours[] = {QColor(0x1565c0), QColor(0xc62828), QColor(0x6d4c41)};

// A series that carries on a channel's line after a gap: its name is the first series'.
void hideFromLegend(QChart* chart, QAbstractSeries* series) {
    for (QLegendMarker* marker : chart->legend()->markers(series))
        marker->setVisible(false);
}

QString unitOf(Channel channel) {
    return channel == Channel::Ph ? QStringLiteral("pH") : QStringLiteral("mV");
}

QDoubleSpinBox* limitBox(const QString& name, double max, int decimals, double step,
                         const QString& suffix) {
    auto* box = new QDoubleSpinBox;
    box->setObjectName(name);
    box->setDecimals(decimals);
    box->setRange(std::pow(10.0, -decimals), max);
    box->setSingleStep(step);
    box->setSuffix(suffix);
    box->setKeyboardTracking(false);
    return box;
}

} // namespace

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
    if (readingsStopped(link))
        return QCoreApplication::translate("Trend", "%1：%2（%3）")
            .arg(unit, noDataWord(), stoppedReason(link));
    const QString word = verdictWord(s.verdict);
    if (s.verdict == Verdict::NotEnoughData)
        return QCoreApplication::translate("Trend", "%1：%2（%3 点，覆盖 %4%）")
            .arg(unit, word)
            .arg(s.count)
            .arg(qRound(s.coverage * 100));
    const int decimals = channel == Channel::Ph ? 3 : 2;
    const double scale = std::pow(10.0, decimals);
    const double slope = std::round(s.slopePerMinute * scale) / scale;
    const QString number = QString::number(slope == 0 ? 0.0 : slope, 'f', decimals);
    return QCoreApplication::translate("Trend", "%1：%2（斜率 %3 %1/min，峰峰值 %4 %1）")
        .arg(unit, word, slope > 0 ? QLatin1Char('+') + number : number,
             QString::number(s.spread, 'f', decimals));
}

TrendWindow::TrendWindow(SessionTrend& trend, ReplyRecording& recording, QWidget* parent)
    : QDialog(parent), trend_(trend), recording_(recording) {
    setObjectName(QStringLiteral("frmTrend"));
    setWindowTitle(tr("趋势与稳定性"));
    resize(960, 680);

    span_ = new QComboBox;
    span_->setObjectName(QStringLiteral("cboSpan"));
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

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(tr("时间范围")));
    top->addWidget(span_);
    top->addWidget(pause_);
    top->addWidget(reset);
    top->addSpacing(12);
    top->addWidget(showAd_);
    top->addStretch();
    top->addWidget(clear);

    buildChart();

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

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(view_, 1);
    layout->addWidget(stats_);
    layout->addLayout(verdicts);
    layout->addWidget(buildLimits());
    layout->addLayout(bottom);

    connect(span_, &QComboBox::currentIndexChanged, this, &TrendWindow::resetZoom);
    connect(pause_, &QPushButton::clicked, this, [this](bool paused) {
        if (paused)
            setFollowing(false);
        else
            resetZoom();
    });
    connect(reset, &QPushButton::clicked, this, &TrendWindow::resetZoom);
    connect(showAd_, &QCheckBox::toggled, this, &TrendWindow::redraw);
    connect(clear, &QPushButton::clicked, &trend_, &SessionTrend::clear);
    connect(&trend_, &SessionTrend::cleared, this, &TrendWindow::resetZoom);
    connect(&trend_, &SessionTrend::paramsChanged, this, &TrendWindow::showVerdicts);
    // At once, not at the next redraw: the badges never say settled of a sensor that is gone.
    connect(&trend_, &SessionTrend::linkChanged, this, [this] {
        if (isVisible())
            showVerdicts();
    });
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
    showRecording();
}

void TrendWindow::buildChart() {
    chart_ = new QChart;
    chart_->legend()->setAlignment(Qt::AlignTop);
    chart_->setMargins(QMargins(4, 4, 4, 4));

    timeAxis_ = new QDateTimeAxis;
    timeAxis_->setFormat(QStringLiteral("HH:mm:ss"));
    timeAxis_->setTickCount(7);
    chart_->addAxis(timeAxis_, Qt::AlignBottom);

    const Qt::Alignment sides[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight};
    const char* formats[] = {"%.2f", "%.0f", "%.0f"};
    for (int i : {kPh, kMv, kAd}) {
        valueAxis_[i] = new QValueAxis;
        valueAxis_[i]->setLabelFormat(QLatin1String(formats[i]));
        valueAxis_[i]->setLinePenColor(kColours[i]);
        valueAxis_[i]->setLabelsColor(kColours[i]);
        valueAxis_[i]->setTitleBrush(kColours[i]);
        chart_->addAxis(valueAxis_[i], sides[i]);
        addSeries(i);
    }
    nameChart();
    series_[kAd].front()->setVisible(false);
    valueAxis_[kAd]->setVisible(false);
    valueAxis_[kPh]->setRange(6, 8);
    valueAxis_[kMv]->setRange(-100, 100);

    view_ = new QChartView(chart_);
    view_->setObjectName(QStringLiteral("chartTrend"));
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setRubberBand(QChartView::HorizontalRubberBand);
    view_->setToolTip(tr("拖动选择一段时间以放大，右键缩小；“复位缩放”回到所选时间范围"));
    connect(timeAxis_, &QDateTimeAxis::rangeChanged, this, &TrendWindow::onAxisChanged);
}

// The legend and the axis titles, in the language in use. The time axis is local time, its
// offset from UTC named, as every time a person reads.
void TrendWindow::nameChart() {
    const QString names[] = {tr("pH"), tr("电压 (mV)"), tr("AD 值")};
    for (int i : {kPh, kMv, kAd}) {
        valueAxis_[i]->setTitleText(names[i]);
        series_[i].front()->setName(names[i]);
    }
    timeAxis_->setTitleText(
        tr("本地时间（UTC%1）").arg(clock::offsetText(QDateTime::currentDateTime())));
}

// A series for the next segment of a channel, drawn as its first one; only the first is named
// in the legend.
QLineSeries* TrendWindow::addSeries(int channel) {
    auto* series = new QLineSeries;
    QPen pen(kColours[channel]);
    pen.setWidthF(1.2);
    series->setPen(pen);
    chart_->addSeries(series);
    series->attachAxis(timeAxis_);
    series->attachAxis(valueAxis_[channel]);
    if (!series_[channel].empty()) {
        series->setVisible(series_[channel].front()->isVisible());
        hideFromLegend(chart_, series);
    }
    series_[channel].push_back(series);
    return series;
}

// The spread of the folded readings (older than a day) of a channel behind its mean line,
// one area a segment; areas left over from a redraw with more segments are emptied.
void TrendWindow::drawBands(int channel, const analysis::Bands& bands, qint64 origin) {
    while (bands_[channel].size() < bands.size()) {
        auto* area = new QAreaSeries(new QLineSeries, new QLineSeries);
        QColor pale = kColours[channel];
        pale.setAlpha(60);
        area->setBrush(pale);
        area->setPen(Qt::NoPen);
        chart_->addSeries(area);
        area->attachAxis(timeAxis_);
        area->attachAxis(valueAxis_[channel]);
        hideFromLegend(chart_, area);
        bands_[channel].push_back(area);
    }
    for (std::size_t k = 0; k < bands_[channel].size(); ++k) {
        QList<QPointF> upper;
        QList<QPointF> lower;
        if (k < bands.size()) {
            for (const analysis::BandPoint& b : bands[k]) {
                const double x = double(origin) + b.t * 1000.0;
                upper.append(QPointF(x, b.high));
                lower.append(QPointF(x, b.low));
            }
        }
        bands_[channel][k]->upperSeries()->replace(upper);
        bands_[channel][k]->lowerSeries()->replace(lower);
    }
}

QWidget* TrendWindow::buildLimits() {
    auto* box = new QGroupBox(tr("稳定判据（斜率与峰峰值都不超过限值为稳定）"));
    window_ = limitBox(QStringLiteral("spnWindow"), 3600, 0, 5, tr(" s"));
    window_->setMinimum(5);
    slope_[kPh] = limitBox(QStringLiteral("spnPhSlope"), 5, 3, 0.005, QStringLiteral(" pH/min"));
    spread_[kPh] = limitBox(QStringLiteral("spnPhSpread"), 5, 3, 0.005, QStringLiteral(" pH"));
    slope_[kMv] = limitBox(QStringLiteral("spnMvSlope"), 500, 2, 0.1, QStringLiteral(" mV/min"));
    spread_[kMv] = limitBox(QStringLiteral("spnMvSpread"), 500, 2, 0.1, QStringLiteral(" mV"));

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

void TrendWindow::applyLimits() {
    trend_.setWindowSeconds(window_->value());
    for (int i : {kPh, kMv})
        trend_.setLimits(kChannels[i], {slope_[i]->value(), spread_[i]->value()});
}

// Live only while shown: a hidden window costs the polling nothing.
void TrendWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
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
    if (isVisible())
        redraw();
}

const QLineSeries* TrendWindow::series(Channel channel) const {
    return series_[int(channel)].front();
}

QList<QList<QPointF>> TrendWindow::segments(Channel channel) const {
    QList<QList<QPointF>> out;
    for (const QLineSeries* s : series_[int(channel)]) {
        if (s->count() > 0)
            out.append(s->points());
    }
    return out;
}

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
    trafficLog_->setChecked(on);
}

void TrendWindow::setFollowing(bool on) {
    following_ = on;
    pause_->setChecked(!on);
    pause_->setText(on ? tr("暂停") : tr("跟随"));
}

void TrendWindow::resetZoom() {
    setFollowing(true);
    redraw();
}

void TrendWindow::zoomTo(const QDateTime& from, const QDateTime& to) {
    setFollowing(false);
    fromMs_ = from.toMSecsSinceEpoch();
    toMs_ = std::max(to.toMSecsSinceEpoch(), fromMs_ + 1);
    redraw();
}

// A drag across the chart (or a right click, zooming out) has set the time axis.
void TrendWindow::onAxisChanged(const QDateTime& from, const QDateTime& to) {
    if (!settingAxis_)
        zoomTo(from, to);
}

// The newest span: up to now, or the whole session.
void TrendWindow::followSpan() {
    const QDateTime origin = trend_.origin();
    toMs_ = trend_.now().toMSecsSinceEpoch();
    const qint64 span = qint64(span_->currentData().toInt()) * 1000;
    if (span > 0)
        fromMs_ = toMs_ - span;
    else
        fromMs_ = origin.isValid() ? std::min(origin.toMSecsSinceEpoch(), toMs_ - 1000)
                                   : toMs_ - kEmptySpanMs;
}

qint64 TrendWindow::toEpochMs(std::uint32_t ms) const {
    return trend_.origin().toMSecsSinceEpoch() + qint64(ms);
}

std::uint32_t TrendWindow::toStoreMs(const QDateTime& time) const {
    return std::uint32_t(std::clamp<qint64>(trend_.origin().msecsTo(time), 0, UINT32_MAX));
}

void TrendWindow::redraw() {
    if (following_)
        followSpan();
    const QDateTime from = shownFrom();
    const QDateTime to = shownTo();
    const analysis::TrendStore& store = trend_.store();
    const bool before = store.empty() || to < trend_.origin();
    const IndexRange range = before ? IndexRange{} : store.between(toStoreMs(from), toStoreMs(to));

    {
        const QScopedValueRollback setting(settingAxis_, true);
        timeAxis_->setRange(from.toLocalTime(), to.toLocalTime());
    }
    drawSeries(range);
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
    const int columns = std::max(1, int(chart_->plotArea().width()));
    const bool ad = showAd_->isChecked();
    if (series_[kAd].front()->isVisible() != ad) {
        for (QLineSeries* s : series_[kAd])
            s->setVisible(ad);
        for (std::size_t k = 1; k < series_[kAd].size(); ++k)
            hideFromLegend(chart_, series_[kAd][k]);
    }
    valueAxis_[kAd]->setVisible(ad);
    const double minimumSpan[] = {0.1, 5.0, 20.0};
    const qint64 origin = toEpochMs(0);
    // Paused, or polling stopped and zoomed: the same points again need no drawing.
    const DrawnKey key{origin, fromMs_, toMs_, range.first, range.last, columns, ad};
    if (key == drawn_)
        return;
    drawn_ = key;
    QList<QList<QPointF>> lines[3];
    for (int i : {kPh, kMv, kAd}) {
        if (i == kAd && !ad)
            continue;
        double low = INFINITY;
        double high = -INFINITY;
        const analysis::Bands bands = trend_.store().bands(kChannels[i], range, columns);
        for (const std::vector<analysis::BandPoint>& band : bands) {
            for (const analysis::BandPoint& b : band) {
                low = std::min(low, b.low);
                high = std::max(high, b.high);
            }
        }
        drawBands(i, bands, origin);
        for (const std::vector<analysis::Sample>& segment :
             trend_.store().decimated(kChannels[i], range, columns)) {
            QList<QPointF> line;
            line.reserve(qsizetype(segment.size()));
            for (const analysis::Sample& s : segment) {
                if (std::isnan(s.value))
                    continue;
                line.append(QPointF(double(origin) + s.t * 1000.0, s.value));
                low = std::min(low, s.value);
                high = std::max(high, s.value);
            }
            if (!line.isEmpty())
                lines[i].append(std::move(line));
        }
        if (lines[i].isEmpty())
            continue;
        const double span = std::max(high - low, minimumSpan[i]);
        QValueAxis* axis = valueAxis_[i];
        if (low < axis->min() || high > axis->max() || axis->max() - axis->min() > 4 * span) {
            const double mid = (low + high) / 2;
            axis->setRange(mid - 0.6 * span, mid + 0.6 * span);
            axis->applyNiceNumbers();
        }
    }
    if (!ad)
        drawBands(kAd, {}, origin);
    for (int i : {kPh, kMv, kAd}) {
        while (series_[i].size() < std::size_t(lines[i].size()))
            addSeries(i);
        for (std::size_t k = 0; k < series_[i].size(); ++k) {
            if (k < std::size_t(lines[i].size()))
                series_[i][k]->replace(lines[i][qsizetype(k)]);
            else if (series_[i][k]->count() > 0)
                series_[i][k]->clear();
        }
    }
}

void TrendWindow::showStats(const IndexRange& range) {
    const auto ph = trend_.store().stats(Channel::Ph, range);
    const auto mv = trend_.store().stats(Channel::Mv, range);
    if (!ph || !mv) {
        stats_->setText(tr("所示时段内没有数据"));
        return;
    }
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

void TrendWindow::showRecording() {
    const bool on = recording_.recording();
    record_->setText(on ? tr("停止记录") : tr("开始记录..."));
    trafficLog_->setEnabled(!on); // asked for when a recording starts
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
