/*
 * Runs the electrode check as a state machine driven by timed events. start sets up the first
 * buffer, enter begins measuring, and each reading or tick passes through evaluate, which calls
 * take once the series has settled; accept calls take early. take stores the value and moves to
 * the next Prompt or to Done. A lost link empties the series, so a buffer has to settle again from
 * readings made after the link returns.
 */
#include "commissioning/electrodecheck.h"

#include <algorithm>

namespace phcom::commissioning {

namespace {

bool underWay(CheckPhase phase) {
    return phase == CheckPhase::Prompt || phase == CheckPhase::Measuring;
}

} // namespace

std::optional<Refusal> ElectrodeCheck::start(const CheckSettings& settings) {
    std::vector<BufferPoint> nominal;
    for (const double ph : settings.buffers)
        nominal.push_back({ph, 0});
    // The voltages are still zero here, so only the refusal has meaning: it depends on the pH
    // values and the temperature alone. Nothing has been changed yet when it is returned.
    if (const auto refusal = checkElectrode(nominal, settings.temperatureC).refusal)
        return refusal;
    // linkDown_ is not reset with the rest, because whether the sensor answers does not depend on
    // the check.
    cancel();
    settings_ = settings;
    phase_ = CheckPhase::Prompt;
    current_ = 0;
    taken_.clear();
    series_.clear();
    losses_.clear();
    end_.reset();
    return std::nullopt;
}

bool ElectrodeCheck::enter(double t) {
    if (phase_ != CheckPhase::Prompt)
        return false;
    phase_ = CheckPhase::Measuring;
    series_.clear();
    enteredAt_ = t;
    evaluate(t);
    return true;
}

void ElectrodeCheck::reading(double t, double mv) {
    if (phase_ != CheckPhase::Measuring || linkDown_)
        return;
    series_.push_back({t, mv});
    evaluate(t);
}

void ElectrodeCheck::tick(double t) {
    evaluate(t);
}

void ElectrodeCheck::linkDown(double t) {
    if (linkDown_)
        return;
    linkDown_ = true;
    if (!underWay(phase_))
        return;
    // A loss during Prompt is recorded too, though there are no readings to drop then.
    losses_.push_back(t);
    series_.clear();
}

void ElectrodeCheck::linkUp(double t) {
    linkDown_ = false;
    evaluate(t);
}

bool ElectrodeCheck::accept(double t) {
    if (phase_ != CheckPhase::Measuring || linkDown_ || series_.empty())
        return false;
    // The mean of the latest readings, over the shortest span that could have shown it settled.
    const double from = t - settings_.settling.minSeconds;
    double sum = 0;
    int n = 0;
    for (const analysis::Sample& s : series_) {
        if (s.t >= from) {
            sum += s.value;
            ++n;
        }
    }
    take(n > 0 ? sum / n : series_.back().value, true);
    return true;
}

bool ElectrodeCheck::cancel() {
    if (!underWay(phase_))
        return false;
    phase_ = CheckPhase::Abandoned;
    // The link's state at this moment decides the reason, so linkDown_ must be up to date before
    // the call.
    end_ = linkDown_ ? CheckEnd::LinkLost : CheckEnd::Cancelled;
    series_.clear();
    return true;
}

double ElectrodeCheck::currentPh() const {
    return current_ < int(settings_.buffers.size()) ? settings_.buffers[current_] : 0.0;
}

MeasureStatus ElectrodeCheck::status(double t) const {
    MeasureStatus s;
    const SettlingRule& rule = settings_.settling;
    s.minSeconds = rule.minSeconds;
    s.limitPerMinute = rule.driftLimitPerMinute;
    if (phase_ == CheckPhase::Measuring)
        s.inBufferSeconds = std::max(0.0, t - enteredAt_);
    if (linkDown_) {
        s.waiting = Waiting::LinkDown;
        return s;
    }
    if (series_.empty())
        return s;
    s.canAccept = phase_ == CheckPhase::Measuring;
    s.gatheredSeconds = std::clamp(t - series_.front().t, 0.0, rule.minSeconds);
    const Settling st = assessSettling(series_, t, rule);
    s.slopePerMinute = st.driftPerMinute;
    s.boundPerMinute = st.driftBoundPerMinute;
    s.waiting = st.state == Settling::State::Gathering ? Waiting::Gathering : Waiting::Drifting;
    s.advise = s.canAccept && s.inBufferSeconds >= rule.adviseAfterSeconds;
    return s;
}

void ElectrodeCheck::evaluate(double t) {
    if (phase_ != CheckPhase::Measuring || linkDown_ || series_.empty())
        return;
    const Settling st = assessSettling(series_, t, settings_.settling);
    if (st.state == Settling::State::Settled)
        take(st.meanMv, false);
}

// The buffer's reading is in: on to the next buffer, or done.
void ElectrodeCheck::take(double mv, bool early) {
    taken_.push_back({{currentPh(), mv}, early});
    series_.clear();
    // After the last buffer current_ equals the number of buffers, and currentPh then returns 0.
    if (++current_ < int(settings_.buffers.size())) {
        phase_ = CheckPhase::Prompt;
    } else {
        phase_ = CheckPhase::Done;
    }
}

ElectrodeOutcome checkReadings(std::span<const BufferReading> readings, double temperatureC,
                               const Thresholds& thresholds, double zeroMv) {
    std::vector<BufferPoint> points;
    for (const BufferReading& b : readings)
        points.push_back({b.point.ph, b.point.mv - zeroMv});
    return checkElectrode(points, temperatureC, thresholds);
}

ElectrodeOutcome ElectrodeCheck::outcome() const {
    return checkReadings(taken_, settings_.temperatureC, settings_.thresholds, settings_.zeroMv);
}

} // namespace phcom::commissioning
