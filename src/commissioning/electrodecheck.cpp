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
    if (const auto refusal = checkElectrode(nominal, settings.temperatureC).refusal)
        return refusal;
    cancel();
    settings_ = settings;
    phase_ = CheckPhase::Prompt;
    current_ = 0;
    taken_.clear();
    series_.clear();
    settledSince_.reset();
    losses_.clear();
    end_.reset();
    return std::nullopt;
}

bool ElectrodeCheck::enter(double t) {
    if (phase_ != CheckPhase::Prompt)
        return false;
    phase_ = CheckPhase::Measuring;
    series_.clear();
    settledSince_.reset();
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
    losses_.push_back(t);
    series_.clear();
    settledSince_.reset();
}

void ElectrodeCheck::linkUp(double t) {
    linkDown_ = false;
    evaluate(t);
}

bool ElectrodeCheck::accept(double t) {
    if (phase_ != CheckPhase::Measuring || linkDown_ || series_.empty())
        return false;
    take(t, true);
    return true;
}

bool ElectrodeCheck::cancel() {
    if (!underWay(phase_))
        return false;
    phase_ = CheckPhase::Abandoned;
    end_ = linkDown_ ? CheckEnd::LinkLost : CheckEnd::Cancelled;
    series_.clear();
    settledSince_.reset();
    return true;
}

double ElectrodeCheck::currentPh() const {
    return current_ < int(settings_.buffers.size()) ? settings_.buffers[current_] : 0.0;
}

MeasureStatus ElectrodeCheck::status(double t) const {
    MeasureStatus s;
    s.windowSeconds = settings_.stability.windowSeconds;
    s.holdSeconds = settings_.holdSeconds;
    if (linkDown_) {
        s.waiting = Waiting::LinkDown;
        return s;
    }
    if (series_.empty())
        return s;
    s.canAccept = phase_ == CheckPhase::Measuring;
    s.gatheredSeconds = std::clamp(t - series_.front().t, 0.0, s.windowSeconds);
    const analysis::Stability st = analysis::assessStability(series_, t, settings_.stability);
    s.slopePerMinute = st.slopePerMinute;
    switch (st.verdict) {
    case analysis::Verdict::NotEnoughData:
        s.waiting = Waiting::Gathering;
        break;
    case analysis::Verdict::Drifting:
        s.waiting = Waiting::Drifting;
        break;
    case analysis::Verdict::Settled:
        s.waiting = Waiting::Holding;
        s.heldSeconds = settledSince_ ? t - *settledSince_ : 0.0;
        break;
    }
    return s;
}

void ElectrodeCheck::evaluate(double t) {
    if (phase_ != CheckPhase::Measuring || linkDown_ || series_.empty())
        return;
    const analysis::Stability st = analysis::assessStability(series_, t, settings_.stability);
    if (st.verdict != analysis::Verdict::Settled) {
        settledSince_.reset();
        return;
    }
    if (!settledSince_)
        settledSince_ = t;
    if (t - *settledSince_ >= settings_.holdSeconds)
        take(t, false);
}

// The buffer's reading: the mean voltage over the hold time (the latest reading when none
// falls in it).
void ElectrodeCheck::take(double t, bool early) {
    const double from = t - settings_.holdSeconds;
    double sum = 0;
    int n = 0;
    for (const analysis::Sample& s : series_) {
        if (s.t >= from) {
            sum += s.value;
            ++n;
        }
    }
    const double mv = n > 0 ? sum / n : series_.back().value;
    taken_.push_back({{currentPh(), mv}, early});
    series_.clear();
    settledSince_.reset();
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
