/*
 * Sorts incoming readings into one part per device and judges, from the current part alone,
 * whether a channel has settled over a trailing window. Points are kept as milliseconds from their
 * part's origin, and a verdict turns its window into the same milliseconds to pick the points it
 * needs. current_ indexes parts_, which holds at least one part between calls, so the methods use
 * parts_[current_] unchecked. The link state cuts across this: while it stops the readings, gaps
 * are marked and the verdict is overridden.
 */
#include "session/sessiontrend.h"

#include <QCoreApplication>
#include <algorithm>
#include <limits>

namespace phcom {

using analysis::Channel;

SessionTrend::SessionTrend(QObject* parent)
    : QObject(parent), clock_([] { return QDateTime::currentDateTimeUtc(); }) {
    parts_.push_back(std::make_unique<Part>());
}

void SessionTrend::add(const QDateTime& time, const sensor::Reading& reading) {
    if (!reading.ph || !reading.mv)
        return;
    Part& part = *parts_[current_];
    // The origin must be set before the offset is taken, so that the first point lands at 0 ms.
    if (part.store.empty())
        part.origin = time;
    const qint64 since = part.origin.msecsTo(time);
    const qint64 last = part.store.empty() ? 0 : qint64(part.store.back().ms);
    // Keeps times from running backwards within a part: with the last point at 5000 ms, a reading
    // timed at 3000 ms is stored at 5000. Past the 32-bit limit, about 49.7 days, times stay at
    // the maximum instead of wrapping.
    const auto ms = std::uint32_t(std::clamp<qint64>(since, last, UINT32_MAX));
    const float ad = reading.ad ? float(*reading.ad) : std::numeric_limits<float>::quiet_NaN();
    part.store.append({ms, float(*reading.ph), float(*reading.mv), ad});
}

void SessionTrend::clear() {
    // Copied by value, because device() refers into the part that the next line destroys.
    const session::Device now = device();
    parts_.clear();
    parts_.push_back(std::make_unique<Part>());
    parts_.back()->device = now;
    current_ = 0;
    emit cleared();
}

void SessionTrend::beginDevice(const session::Device& device) {
    if (device == this->device())
        return;
    Part& now = *parts_[current_];
    const auto seen = std::find_if(parts_.begin(), parts_.end(),
                                   [&](const auto& part) { return part->device == device; });
    if (seen != parts_.end()) {
        // A sensor met before (the next of several polled in turn, or the one the session
        // came back to): its readings go on in its own part; a part left without a point is
        // dropped.
        const Part* const next = seen->get();
        // Erasing shifts the indexes behind it and ends the life of `now`, so the target is held
        // by its address and looked up again. With an empty part at 0 current and the target at 1,
        // the target ends up at 0.
        if (now.store.empty())
            parts_.erase(parts_.begin() + std::ptrdiff_t(current_));
        current_ = std::size_t(std::distance(
            parts_.begin(), std::find_if(parts_.begin(), parts_.end(),
                                         [&](const auto& part) { return part.get() == next; })));
    } else if (now.store.empty() || !now.device.known()) {
        // Readings taken before the sensor was known (no address yet) are the first sensor's.
        now.device = device;
    } else {
        parts_.push_back(std::make_unique<Part>());
        parts_.back()->device = device;
        current_ = parts_.size() - 1;
    }
    emit deviceBegun();
}

void SessionTrend::markGap() {
    parts_[current_]->store.markGap();
}

void SessionTrend::setLink(const client::LinkStatus& link) {
    // Both old values are taken before link_ is replaced, since they are worked out from it.
    const bool wasMissing = dataMissing();
    const QString wasWhy = stoppedReason(link_);
    link_ = link;
    if (dataMissing() || link.state == client::LinkState::Closed)
        markGap();
    // The reason text carries the count of missed answers, so going from 2 to 3 misses emits the
    // signal although the data was missing already. Going from Open to Closed marks a gap but
    // emits nothing.
    if (dataMissing() != wasMissing || stoppedReason(link_) != wasWhy)
        emit linkChanged();
}

bool SessionTrend::dataMissing() const {
    return readingsStopped(link_);
}

double SessionTrend::secondsAt(const QDateTime& time) const {
    const QDateTime from = origin();
    return from.isValid() ? double(from.msecsTo(time)) / 1000.0 : 0.0;
}

const analysis::StabilityParams& SessionTrend::params(Channel channel) const {
    return channel == Channel::Mv ? mv_ : ph_;
}

void SessionTrend::setLimits(Channel channel, analysis::StabilityLimits limits) {
    (channel == Channel::Mv ? mv_ : ph_).limits = limits;
    emit paramsChanged();
}

void SessionTrend::setWindowSeconds(double seconds) {
    ph_.windowSeconds = mv_.windowSeconds = seconds;
    emit paramsChanged();
}

analysis::Stability SessionTrend::stability(Channel channel, const QDateTime& end) const {
    const analysis::StabilityParams& p = params(channel);
    const analysis::TrendStore& points = store();
    if (points.empty())
        return {};
    const double endSeconds = secondsAt(end);
    // A window longer than the session so far begins at the origin: an end at 10 s with a 30 s
    // window gives 0 to 10 s, an end at 100 s gives 70 to 100 s.
    const double startSeconds = std::max(0.0, endSeconds - p.windowSeconds);
    // Whole milliseconds, cut towards zero: the range holds every point of the window (and
    // perhaps one just before it, which assessStability leaves out).
    const auto toMs = [](double seconds) {
        return std::uint32_t(std::clamp(seconds * 1000.0, 0.0, double(UINT32_MAX)));
    };
    const analysis::IndexRange range = points.between(toMs(startSeconds), toMs(endSeconds));
    analysis::Stability s =
        analysis::assessStability(points.samples(channel, range), endSeconds, p);
    // Only the verdict is replaced; the other results still describe the stored points.
    if (dataMissing())
        s.verdict = analysis::Verdict::NotEnoughData;
    return s;
}

analysis::Stability SessionTrend::stability(Channel channel) const {
    return stability(channel, clock_());
}

void SessionTrend::setClock(std::function<QDateTime()> clock) {
    clock_ = std::move(clock);
}

QString verdictWord(analysis::Verdict verdict) {
    switch (verdict) {
    case analysis::Verdict::Settled:
        return QCoreApplication::translate("Trend", "稳定");
    case analysis::Verdict::Drifting:
        return QCoreApplication::translate("Trend", "漂移");
    case analysis::Verdict::NotEnoughData:
        break;
    }
    return QCoreApplication::translate("Trend", "数据不足");
}

bool readingsStopped(const client::LinkStatus& link) {
    return link.state == client::LinkState::NotAnswering || link.state == client::LinkState::Gone;
}

QString noDataWord() {
    return QCoreApplication::translate("Trend", "无数据");
}

QString stoppedReason(const client::LinkStatus& link) {
    switch (link.state) {
    case client::LinkState::NotAnswering:
        return QCoreApplication::translate("Trend", "传感器连续 %1 次无应答").arg(link.missedInRow);
    case client::LinkState::Gone:
        return link.cause.isEmpty()
                   ? QCoreApplication::translate("Trend", "链路中断")
                   : QCoreApplication::translate("Trend", "链路中断：%1").arg(link.cause);
    case client::LinkState::Closed:
    case client::LinkState::Open:
    case client::LinkState::Answering:
        break;
    }
    return {};
}

} // namespace phcom
