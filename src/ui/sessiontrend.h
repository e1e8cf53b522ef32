#pragma once

#include "analysis/stability.h"
#include "analysis/trendstore.h"
#include "operations/reading.h"

#include <QDateTime>
#include <QObject>
#include <functional>

namespace phcom {

// The measurements of the session: every valid measurement read that holds a pH and a
// voltage adds a point (the AD value too when the read covered it), whether or not a window
// shows them, so the trend window opens on the session so far. Keeping a point costs 16
// bytes and no drawing; the trend window redraws on its own timer.
//
// The stability verdicts over the trailing window are asked for here, with the limits the
// operator set in the trend window, so that the trend window, the mark in the main window
// and the recording give the same verdict.
class SessionTrend : public QObject {
    Q_OBJECT
  public:
    explicit SessionTrend(QObject* parent = nullptr);

    // Adds the reading of a judged measurement read (Cycle::judged); other exchanges add
    // nothing.
    void take(const Exchange& exchange);
    // Adds the reading taken at `time` (UTC). A reading without pH or voltage is left out;
    // one without AD is kept with NaN for it. A time before the last point's counts as the
    // last point's (the system clock was set back).
    void add(const QDateTime& time, const Reading& reading);
    // Forgets every point; the next one starts a new time origin.
    void clear();

    const analysis::TrendStore& store() const { return store_; }
    // The time of the first point (invalid before it), from which point times count.
    QDateTime origin() const { return origin_; }
    // Seconds from the origin to `time`.
    double secondsAt(const QDateTime& time) const;

    // The limits and window of the verdicts; the window length is shared by both channels.
    const analysis::StabilityParams& params(analysis::Channel channel) const;
    void setLimits(analysis::Channel channel, analysis::StabilityLimits limits);
    void setWindowSeconds(double seconds);
    double windowSeconds() const { return ph_.windowSeconds; }

    // The verdict over the window ending at `end`; with no argument, now (see setClock):
    // points stop coming when polling stops, and a window they no longer fill says so.
    analysis::Stability stability(analysis::Channel channel, const QDateTime& end) const;
    analysis::Stability stability(analysis::Channel channel) const;

    // Test seam: the clock that says what "now" is (UTC); the system clock by default.
    void setClock(std::function<QDateTime()> clock);
    QDateTime now() const { return clock_(); }

  signals:
    // The points were cleared.
    void cleared();
    // The limits or the window of the verdicts changed.
    void paramsChanged();

  private:
    analysis::TrendStore store_;
    QDateTime origin_;
    analysis::StabilityParams ph_ = analysis::kPhStability;
    analysis::StabilityParams mv_ = analysis::kMvStability;
    std::function<QDateTime()> clock_;
};

// The verdict of a channel in a few words of the window's language: "稳定", "漂移" or
// "数据不足".
QString verdictWord(analysis::Verdict verdict);

} // namespace phcom
