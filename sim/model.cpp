/*
 * Simulates a pH electrode in a solution and converts its voltage into register values. step()
 * advances the random state, while read() changes nothing: it adds swing, walk and timed drift
 * into a pH, turns that into a voltage and converts the voltage back under the calibration. Two
 * reads for the same time point therefore agree unless a step() or a setter comes between them.
 */
#include "sim/model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace phcom::sim {

namespace {

// Rounds and then clamps, so a negative voltage becomes 0 instead of wrapping round to a large
// register value.
std::uint16_t toRegister(double v) {
    return static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, 65535L));
}

// Keeps a random walk inside ±limit by reflecting it at the bounds.
double reflect(double v, double limit) {
    if (v > limit)
        return 2 * limit - v;
    if (v < -limit)
        return -2 * limit - v;
    return v;
}

} // namespace

std::uint64_t Random::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double Random::uniform() {
    return double(next() >> 11) * 0x1.0p-53;
}

MeasurementModel::MeasurementModel(std::uint64_t seed) : rng_(seed) {}

void MeasurementModel::step() {
    if (frozen_)
        return;
    ++sample_;
    // The order of these three draws matters: a seed repeats its readings only while the sequence
    // is consumed in the same way.
    walk_ = reflect(walk_ + 0.01 * rng_.symmetric(), 0.5);
    pressureWalk_ = reflect(pressureWalk_ + 0.01 * rng_.symmetric(), 0.5);
    noise_ = 0.3 * rng_.symmetric();
}

void MeasurementModel::setFrozen(bool frozen) {
    frozen_ = frozen;
}

void MeasurementModel::setDrift(double phPerMinute, std::chrono::steady_clock::time_point now) {
    // Folds in the drift at the old rate before the rate is replaced: 0.1 pH per minute for 3
    // minutes leaves a base of 0.3, from which the new rate goes on.
    driftBase_ = drifted(now);
    driftFrom_ = now;
    driftRate_ = phPerMinute;
}

double MeasurementModel::drifted(std::chrono::steady_clock::time_point now) const {
    if (driftRate_ == 0.0)
        return driftBase_;
    const double minutes = std::chrono::duration<double>(now - driftFrom_).count() / 60.0;
    return driftBase_ + driftRate_ * minutes;
}

void MeasurementModel::setSolutionPh(double ph) {
    centre_ = std::clamp(ph, 0.0, 14.0);
    driftBase_ = 0.0;
    driftFrom_ = std::chrono::steady_clock::now();
    sample_ = 0;
    walk_ = 0.0;
    noise_ = 0.0;
}

double MeasurementModel::solutionPh() const {
    if (frozen_)
        return centre_;
    double swing = 0.8 * std::sin(2 * std::numbers::pi * double(sample_ % 600) / 600.0);
    return std::clamp(centre_ + swing + walk_, 0.0, 14.0);
}

double MeasurementModel::phFromVoltage(double mv, const Calibration& cal) {
    double offset = static_cast<std::int16_t>(cal.neutralOffset);
    // At 440.84 mV with no offset raw is 8.0, and an alkaline coefficient of 11000 turns that into
    // 8.1.
    double raw = 7.0 + (kBias + offset - mv) / kNernstSlope;
    double ph = raw < 7.0 ? 7.0 - (7.0 - raw) * cal.acidScale / 10000.0
                          : 7.0 + (raw - 7.0) * cal.alkalineScale / 10000.0;
    return std::clamp(ph, 0.0, 14.0);
}

Readings MeasurementModel::read(const Calibration& cal) const {
    return read(cal, std::chrono::steady_clock::now());
}

Readings MeasurementModel::read(const Calibration& cal,
                                std::chrono::steady_clock::time_point now) const {
    const double ph = std::clamp(solutionPh() + drifted(now), 0.0, 14.0);
    const double slope = kNernstSlope * (temperature_ + 273.15) / 298.15 * slopePercent_ / 100.0;
    // At pH 4 with default settings and no noise e is 677.48 mV, which gives 400, 677 and 17759 in
    // registers 0 to 2.
    double e = bias_ + slope * (7.0 - ph) + (frozen_ ? 0.0 : noise_);
    Readings r;
    r.ph100 = toRegister(phFromVoltage(e, cal) * 100.0);
    r.millivolts = toRegister(e);
    r.ad = toRegister(e * 65535.0 / kAdFullScale);
    r.pressure = toRegister((kPressure + (frozen_ ? 0.0 : pressureWalk_)) * 100.0);
    return r;
}

} // namespace phcom::sim
