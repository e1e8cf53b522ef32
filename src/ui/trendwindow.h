#pragma once

#include "analysis/stability.h"
#include "analysis/trendstore.h"
#include "client/sensorclient.h"
#include "session/sessiontrend.h"

#include <QDateTime>
#include <QDialog>
#include <QTimer>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QAreaSeries;
class QLineSeries;
class QPushButton;

namespace phcom {

class ReplyRecording;
class TrendChart;

// A channel's verdict as the trend window shows it, e.g. "pH：稳定（斜率 +0.003 pH/min，
// 峰峰值 0.010 pH）", or "pH：数据不足（12 点，覆盖 40%）"; while `link` stops the readings,
// "pH：无数据（传感器连续 3 次无应答）".
QString verdictText(analysis::Channel channel, const analysis::Stability& stability,
                    const client::LinkStatus& link = {});
// The look of a verdict's badge: green when settled, orange when drifting, grey without
// enough data, red while the data is missing.
QString verdictStyleSheet(analysis::Verdict verdict, bool missing = false);
// What the trend window and the tools menu say when the chart library cannot be loaded, with
// the loader's reason.
QString chartMissingText(const QString& reason);

// The trend of the session: pH and mV on two axes against the time of day, the AD value on a
// third on demand, over the last 1, 5 or 30 minutes or the whole session. It follows the
// newest points until paused; dragging across the chart zooms into a stretch of time (and
// pauses), Reset returns to the span and follows again. Below the chart: smallest, largest and
// mean of the stretch shown, the stability verdict of pH and mV with their limits, and the
// recording's start, stop and state. Each sensor of the session has a trend of its own: the
// window shows the sensor now, or one chosen from those the session was with before.
//
// Drawing is bounded whatever the length of the session: the chart gets at most four points
// per pixel column of each series (first, smallest, largest, last of the column), redrawn by
// a timer every kRedrawMs while the window is shown, never per reply. Where the readings
// stopped (the link went down, cyclic reading stopped) the line breaks: each segment of a
// channel is a series of its own, the first one named in the legend.
//
// The chart comes from the chart library (TrendChart), loaded when the first trend window is
// made. Without it the window shows why in place of the chart; figures, verdicts, limits and
// recording work as ever.
class TrendWindow : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kRedrawMs = 1000;

    TrendWindow(SessionTrend& trend, ReplyRecording& recording, QWidget* parent = nullptr);

    // Whether the window follows the newest points (not paused, not zoomed).
    bool following() const { return following_; }
    // The stretch of time shown.
    QDateTime shownFrom() const;
    QDateTime shownTo() const;
    // Whether the chart library was loaded; if not, why (chartError()).
    bool hasChart() const { return chart_ != nullptr; }
    const QString& chartError() const { return chartError_; }
    // The series drawn for a channel: the one named in the legend, which holds its first
    // segment (null without the chart).
    const QLineSeries* series(analysis::Channel channel) const;
    // The points drawn for a channel, segment by segment, oldest first.
    QList<QList<QPointF>> segments(analysis::Channel channel) const;

    // Redraws chart, figures and verdicts now, as the timer does.
    void redraw();
    // Shows the stretch [from, to] and pauses, as a drag across the chart does.
    void zoomTo(const QDateTime& from, const QDateTime& to);
    // Back to the span, following.
    void resetZoom();

    // Whether the traffic log is asked for with the next recording.
    bool logTraffic() const;
    void setLogTraffic(bool on);

  signals:
    // The operator asked to start recording (a file is to be chosen) or to stop.
    void startRecordingRequested();
    void stopRecordingRequested();
    void logTrafficChanged(bool on);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QWidget* buildChart();
    void nameChart();
    QWidget* buildLimits();
    void setFollowing(bool on);
    void followSpan();
    void drawSeries(const analysis::IndexRange& range);
    void showStats(const analysis::IndexRange& range);
    void showVerdicts();
    void showRecording();
    void applyLimits();
    // The readings drawn: the sensor now's, or the earlier one chosen.
    const SessionTrend::Part& shownPart() const;
    void listDevices();
    qint64 toEpochMs(std::uint32_t ms) const;
    std::uint32_t toStoreMs(const QDateTime& time) const;

    SessionTrend& trend_;
    ReplyRecording& recording_;
    QTimer redraw_;

    QComboBox* device_;
    int shownPart_ = -1; // an earlier sensor's part; -1: the sensor now
    QComboBox* span_;
    QPushButton* pause_;
    QCheckBox* showAd_;
    TrendChart* chart_ = nullptr; // owned by its widget, a child of this window
    QString chartError_;
    QLabel* stats_;
    QLabel* verdict_[2];
    QDoubleSpinBox* window_;
    QDoubleSpinBox* slope_[2];
    QDoubleSpinBox* spread_[2];
    QPushButton* record_;
    QCheckBox* trafficLog_;
    QLabel* recordState_;

    // What the series show now: the origin and stretch, the points drawn from, the columns.
    struct DrawnKey {
        qint64 origin = 0, from = 0, to = 0;
        std::size_t first = 0, last = 0;
        int columns = 0;
        bool ad = false;
        friend bool operator==(const DrawnKey&, const DrawnKey&) = default;
    };
    DrawnKey drawn_;
    bool following_ = true;
    // The stretch shown, in ms of the store's origin (while paused or zoomed).
    qint64 fromMs_ = 0;
    qint64 toMs_ = 0;
};

} // namespace phcom
