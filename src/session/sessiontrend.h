#pragma once

#include "analysis/stability.h"
#include "analysis/trendstore.h"
#include "client/sensorclient.h"
#include "sensor/reading.h"
#include "session/device.h"

#include <QDateTime>
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace phcom {

// The measurements of the session: every valid measurement read that holds a pH and a
// voltage adds a point (the AD value too when the read covered it), whether or not a window
// shows them, so the trend window opens on the session so far. Keeping a reading costs 10
// bytes and no drawing, and the older ones are folded into spans (analysis::TrendStore); the
// trend window redraws on its own timer.
//
// The stability verdicts over the trailing window are asked for here, with the limits the
// operator set in the trend window, so that the trend window, the mark in the main window
// and the recording give the same verdict.
//
// The readings of each device are kept apart (beginDevice): each sensor the session was with
// has a part of its own, with its own time origin, so that no line and no statistics run
// across two sensors; the part of the sensor now is the current one. A sensor met again (the
// next of several polled in turn on one line) goes on in its part.
//
// The trend follows the link (setLink). While the sensor does not answer or its device is gone
// no readings come: the data is missing (dataMissing()), and the last readings say nothing of
// the sensor now, so no verdict is settled or drifting. Wherever the readings stop (the link
// goes down or closes, cyclic reading stops: markGap()) the store keeps a gap, and the line is
// drawn in segments around it.
class SessionTrend : public QObject {
    Q_OBJECT
  public:
    explicit SessionTrend(QObject* parent = nullptr);

    // Adds the reading taken at `time` (UTC) to the device's part. A reading without pH or
    // voltage is left out; one without AD is kept with NaN for it. A time before the last
    // point's counts as the last point's (the system clock was set back).
    void add(const QDateTime& time, const sensor::Reading& reading);
    // Forgets every point of every part; the next one starts a new time origin.
    void clear();
    // The readings from now on are `device`'s: they go on in its part when it has one, else a
    // part of its own begins, unless the part now has no point yet or belongs to no known sensor
    // (it is then `device`'s).
    void beginDevice(const session::Device& device);

    // One device's readings.
    struct Part {
        session::Device device;
        analysis::TrendStore store;
        QDateTime origin; // of its first point
    };
    // The parts in the order their sensors were first met; never empty.
    int partCount() const { return int(parts_.size()); }
    const Part& part(int index) const { return *parts_[std::size_t(index)]; }
    // The part of the device now.
    int currentPart() const { return int(current_); }
    const session::Device& device() const { return parts_[current_]->device; }
    // The readings stopped after the last point (cyclic reading stopped, say): no line joins
    // it to the next one.
    void markGap();

    // How the link to the sensor stands now. A link that stops the readings (readingsStopped)
    // marks a gap. Every change of the data being missing, or of why, is told by linkChanged().
    void setLink(const client::LinkStatus& link);
    const client::LinkStatus& link() const { return link_; }
    // Whether the readings are missing because the link is down.
    bool dataMissing() const;

    // The readings of the device now.
    const analysis::TrendStore& store() const { return parts_[current_]->store; }
    // The time of the device's first point (invalid before it), from which its times count.
    QDateTime origin() const { return parts_[current_]->origin; }
    // Seconds from the origin to `time`.
    double secondsAt(const QDateTime& time) const;

    // The limits and window of the verdicts; the window length is shared by both channels.
    const analysis::StabilityParams& params(analysis::Channel channel) const;
    void setLimits(analysis::Channel channel, analysis::StabilityLimits limits);
    void setWindowSeconds(double seconds);
    double windowSeconds() const { return ph_.windowSeconds; }

    // The verdict over the window ending at `end`; with no argument, now (see setClock):
    // points stop coming when polling stops, and a window they no longer fill says so. While
    // the data is missing the verdict is "not enough data", whatever the points before say;
    // once readings come again they are judged as before.
    analysis::Stability stability(analysis::Channel channel, const QDateTime& end) const;
    analysis::Stability stability(analysis::Channel channel) const;

    // Test seam: the clock that says what "now" is (UTC); the system clock by default.
    void setClock(std::function<QDateTime()> clock);
    QDateTime now() const { return clock_(); }

  signals:
    // The points were cleared.
    void cleared();
    // A part of another device began.
    void deviceBegun();
    // The limits or the window of the verdicts changed.
    void paramsChanged();
    // The data went missing, came back, or is missing for another reason.
    void linkChanged();

  private:
    std::vector<std::unique_ptr<Part>> parts_;
    std::size_t current_ = 0;
    client::LinkStatus link_;
    analysis::StabilityParams ph_ = analysis::kPhStability;
    analysis::StabilityParams mv_ = analysis::kMvStability;
    std::function<QDateTime()> clock_;
};

// The verdict of a channel in a few words of the window's language: "稳定", "漂移" or
// "数据不足".
QString verdictWord(analysis::Verdict verdict);

// Whether no readings come while the link stands so: the sensor does not answer, or its device
// went away. (A closed port is the operator's doing: nothing is polled then.)
bool readingsStopped(const client::LinkStatus& link);
// What is shown in place of a verdict while readingsStopped(): "无数据".
QString noDataWord();
// Why the readings stopped, in a few words of the window's language: "传感器连续 3 次无应答" or
// "链路中断：<the system's cause>"; empty while readings can come.
QString stoppedReason(const client::LinkStatus& link);

} // namespace phcom
