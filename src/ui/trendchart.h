#pragma once

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QString>
#include <functional>

class QLineSeries;
class QWidget;

namespace phcom {

// The chart of the trend window: pH, mV and the AD value (channels 0, 1, 2) on three value
// axes against the time of day, one line series per segment of a channel.
//
// It lives in a library of its own (phcom_trendchart), loaded when the trend window is first
// made, so that the chart library is neither loaded nor mapped at start-up. The library knows
// nothing of the rest of the tool: everything it shows is handed to it through this
// interface, which holds only virtual functions and inline code.
class TrendChart {
  public:
    virtual ~TrendChart() = default;

    // The widget to lay out; it owns this chart (deleting it deletes the chart).
    virtual QWidget* widget() = 0;

    // The legend and axis titles (pH, mV, AD), the time axis' title and the tooltip.
    virtual void setNames(const QString& ph, const QString& mv, const QString& ad,
                          const QString& timeTitle, const QString& toolTip) = 0;
    // Pixel columns across the plot area: how many points are worth drawing.
    virtual int columns() const = 0;
    // The stretch of time shown; not reported as a zoom.
    virtual void setTimeRange(const QDateTime& from, const QDateTime& to) = 0;
    // Whether the AD value's series and axis are shown.
    virtual void setAdShown(bool on) = 0;
    // Fits a channel's axis to points between low and high, at least minimumSpan wide; an axis
    // keeps its range while the points fit it well.
    virtual void fitAxis(int channel, double low, double high, double minimumSpan) = 0;
    // A channel's points, segment by segment; segments left over from before are emptied.
    virtual void setLines(int channel, const QList<QList<QPointF>>& lines) = 0;
    // A channel's spread where older readings are folded (min and max at each time), a pale
    // band behind its line, segment by segment; bands left over from before are emptied.
    struct Band {
        QList<QPointF> low;
        QList<QPointF> high;
    };
    virtual void setBands(int channel, const QList<Band>& bands) = 0;

    // The series named in the legend for a channel, which holds its first segment.
    virtual const QLineSeries* series(int channel) const = 0;
    // The points drawn for a channel, segment by segment, oldest first.
    virtual QList<QList<QPointF>> segments(int channel) const = 0;

    // The time axis' label format (QDateTime's, "HH:mm:ss" by default): dates for a history
    // over months.
    virtual void setTimeFormat(const QString& format) = 0;
    // Whether each point is marked as well as joined (a few measurements far apart).
    virtual void setPointsShown(bool on) = 0;

    // Called when the operator sets the time axis: a drag across the chart, a right click.
    using ZoomHandler = std::function<void(const QDateTime& from, const QDateTime& to)>;
    virtual void setZoomHandler(ZoomHandler handler) = 0;
};

// The entry point of the chart library, looked up by name: makes a chart whose widget has
// `parent`. Its name carries the version of this interface.
using MakeTrendChart = TrendChart* (*)(QWidget* parent);
inline constexpr char kMakeTrendChartSymbol[] = "phcom_make_trend_chart_3";

// A new chart from the chart library, loaded on the first call that finds it; or null with
// the reason in `error` when the library cannot be loaded. It is looked for in the folder
// named by PHCOM_TREND_MODULE_DIR when that is set (and only there), else beside the program,
// then in the installed folder (<libdir>/phcom).
TrendChart* makeTrendChart(QWidget* parent, QString* error);

} // namespace phcom
