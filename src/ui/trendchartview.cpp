// The chart library of the trend window (phcom_trendchart): the trend drawn with Qt Charts.
// It is loaded when the trend window is first made, and uses nothing of the tool but the
// TrendChart interface.

#include "ui/trendchart.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScopedValueRollback>
#include <QValueAxis>
#include <algorithm>
#include <type_traits>
#include <vector>

namespace phcom {
namespace {

constexpr int kPh = 0;
constexpr int kMv = 1;
constexpr int kAd = 2;

const QColor kColours[] = {QColor(0x1565c0), QColor(0xc62828), QColor(0x6d4c41)};

// A series that carries on a channel's line after a gap: its name is the first series'.
void hideFromLegend(QChart* chart, QAbstractSeries* series) {
    for (QLegendMarker* marker : chart->legend()->markers(series))
        marker->setVisible(false);
}

class ChartView final : public QChartView, public TrendChart {
  public:
    explicit ChartView(QWidget* parent) : QChartView(new QChart, parent), chart_(chart()) {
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
        series_[kAd].front()->setVisible(false);
        valueAxis_[kAd]->setVisible(false);
        valueAxis_[kPh]->setRange(6, 8);
        valueAxis_[kMv]->setRange(-100, 100);

        setObjectName(QStringLiteral("chartTrend"));
        setRenderHint(QPainter::Antialiasing);
        setRubberBand(QChartView::HorizontalRubberBand);
        QObject::connect(timeAxis_, &QDateTimeAxis::rangeChanged, this,
                         [this](const QDateTime& from, const QDateTime& to) {
                             if (!settingAxis_ && zoomed_)
                                 zoomed_(from, to);
                         });
    }

    QWidget* widget() override { return this; }

    void setNames(const QString& ph, const QString& mv, const QString& ad, const QString& timeTitle,
                  const QString& toolTip) override {
        const QString names[] = {ph, mv, ad};
        for (int i : {kPh, kMv, kAd}) {
            valueAxis_[i]->setTitleText(names[i]);
            series_[i].front()->setName(names[i]);
        }
        timeAxis_->setTitleText(timeTitle);
        setToolTip(toolTip);
    }

    int columns() const override { return std::max(1, int(chart_->plotArea().width())); }

    void setTimeRange(const QDateTime& from, const QDateTime& to) override {
        const QScopedValueRollback setting(settingAxis_, true);
        timeAxis_->setRange(from, to);
    }

    void setAdShown(bool on) override {
        if (series_[kAd].front()->isVisible() != on) {
            for (QLineSeries* s : series_[kAd])
                s->setVisible(on);
            for (std::size_t k = 1; k < series_[kAd].size(); ++k)
                hideFromLegend(chart_, series_[kAd][k]);
        }
        valueAxis_[kAd]->setVisible(on);
    }

    // Set before the points, which are then mapped once; kept while the points fit it well,
    // so that it neither jumps nor is laid out again at every redraw.
    void fitAxis(int channel, double low, double high, double minimumSpan) override {
        const double span = std::max(high - low, minimumSpan);
        QValueAxis* axis = valueAxis_[channel];
        if (low < axis->min() || high > axis->max() || axis->max() - axis->min() > 4 * span) {
            const double mid = (low + high) / 2;
            axis->setRange(mid - 0.6 * span, mid + 0.6 * span);
            axis->applyNiceNumbers();
        }
    }

    void setLines(int channel, const QList<QList<QPointF>>& lines) override {
        std::vector<QLineSeries*>& pool = series_[channel];
        while (pool.size() < std::size_t(lines.size()))
            addSeries(channel);
        for (std::size_t k = 0; k < pool.size(); ++k) {
            if (k < std::size_t(lines.size()))
                pool[k]->replace(lines[qsizetype(k)]);
            else if (pool[k]->count() > 0)
                pool[k]->clear();
        }
    }

    void setBands(int channel, const QList<Band>& bands) override {
        std::vector<QAreaSeries*>& pool = bands_[channel];
        while (pool.size() < std::size_t(bands.size())) {
            auto* area = new QAreaSeries(new QLineSeries, new QLineSeries);
            // An area series does not own the lines that bound it.
            area->upperSeries()->setParent(area);
            area->lowerSeries()->setParent(area);
            QColor pale = kColours[channel];
            pale.setAlpha(60);
            area->setBrush(pale);
            area->setPen(Qt::NoPen);
            chart_->addSeries(area);
            area->attachAxis(timeAxis_);
            area->attachAxis(valueAxis_[channel]);
            hideFromLegend(chart_, area);
            pool.push_back(area);
        }
        for (std::size_t k = 0; k < pool.size(); ++k) {
            const bool drawn = k < std::size_t(bands.size());
            pool[k]->upperSeries()->replace(drawn ? bands[qsizetype(k)].high : QList<QPointF>());
            pool[k]->lowerSeries()->replace(drawn ? bands[qsizetype(k)].low : QList<QPointF>());
        }
    }

    const QLineSeries* series(int channel) const override { return series_[channel].front(); }

    QList<QList<QPointF>> segments(int channel) const override {
        QList<QList<QPointF>> out;
        for (const QLineSeries* s : series_[channel]) {
            if (s->count() > 0)
                out.append(s->points());
        }
        return out;
    }

    void setTimeFormat(const QString& format) override { timeAxis_->setFormat(format); }

    void setPointsShown(bool on) override {
        pointsShown_ = on;
        for (auto& pool : series_)
            for (QLineSeries* s : pool)
                s->setPointsVisible(on);
    }

    void setZoomHandler(ZoomHandler handler) override { zoomed_ = std::move(handler); }

  private:
    // A series for the next segment of a channel, drawn as its first one; only the first is
    // named in the legend.
    void addSeries(int channel) {
        auto* series = new QLineSeries;
        QPen pen(kColours[channel]);
        pen.setWidthF(1.2);
        series->setPen(pen);
        chart_->addSeries(series);
        series->attachAxis(timeAxis_);
        series->attachAxis(valueAxis_[channel]);
        series->setPointsVisible(pointsShown_);
        if (!series_[channel].empty()) {
            series->setVisible(series_[channel].front()->isVisible());
            hideFromLegend(chart_, series);
        }
        series_[channel].push_back(series);
    }

    QChart* chart_;
    QDateTimeAxis* timeAxis_;
    QValueAxis* valueAxis_[3];
    // Each channel's series, one a segment; the pool grows to the most segments shown.
    std::vector<QLineSeries*> series_[3];
    // Each channel's spread where the older readings are folded, a pale band a segment.
    std::vector<QAreaSeries*> bands_[3];
    ZoomHandler zoomed_;
    bool settingAxis_ = false; // the axis range is being set here, not by a zoom
    bool pointsShown_ = false;
};

} // namespace
} // namespace phcom

extern "C" Q_DECL_EXPORT phcom::TrendChart* phcom_make_trend_chart_3(QWidget* parent) {
    return new phcom::ChartView(parent);
}

static_assert(std::is_same_v<decltype(&phcom_make_trend_chart_3), phcom::MakeTrendChart>);
