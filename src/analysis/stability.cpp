/*
 * Decides whether the end of a measurement series has settled. assessStability cuts out the
 * trailing window by binary search, takes spread, least-squares slope and observed share from it,
 * and passes a verdict only when points and coverage suffice; otherwise the figures go out with
 * NotEnoughData. StabilityTracker feeds it from a deque that add() trims to one window length.
 */
#include "analysis/stability.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace phcom::analysis {

namespace {

// Least-squares slope per second, on times and values taken relative to their means so that
// large time offsets cost no precision.
double slopePerSecond(std::span<const Sample> points) {
    const double n = double(points.size());
    double meanT = 0.0;
    double meanV = 0.0;
    for (const Sample& s : points) {
        meanT += s.t;
        meanV += s.value;
    }
    meanT /= n;
    meanV /= n;
    double sxx = 0.0;
    double sxy = 0.0;
    for (const Sample& s : points) {
        const double dt = s.t - meanT;
        sxx += dt * dt;
        sxy += dt * (s.value - meanV);
    }
    // One point, or points all at one time, leave sxx at 0; the slope is then 0 rather than 0/0.
    return sxx > 0.0 ? sxy / sxx : 0.0;
}

// Adds up the steps from start through the points to end, skipping those over maxGap. With a
// window of 0 to 30 s, maxGap 6 and points at 5, 10, 20 and 26, it adds 5 + 5 + 6 + 4 = 20 s, a
// coverage of 0.67.
double observedSeconds(std::span<const Sample> points, double start, double end, double maxGap) {
    double observed = 0.0;
    double previous = start;
    for (const Sample& s : points) {
        if (s.t - previous <= maxGap)
            observed += s.t - previous;
        previous = s.t;
    }
    if (end - previous <= maxGap)
        observed += end - previous;
    return observed;
}

} // namespace

Stability assessStability(std::span<const Sample> series, double end,
                          const StabilityParams& params) {
    const double start = end - params.windowSeconds;
    const auto first = std::ranges::lower_bound(series, start, {}, &Sample::t);
    const auto last = std::ranges::upper_bound(first, series.end(), end, {}, &Sample::t);
    const std::span<const Sample> window(first, last);

    Stability out;
    out.count = window.size();
    if (window.empty() || params.windowSeconds <= 0.0)
        return out;

    const auto [low, high] = std::ranges::minmax(window, {}, &Sample::value);
    out.spread = high.value - low.value;
    out.slopePerMinute = slopePerSecond(window) * 60.0;
    out.coverage =
        observedSeconds(window, start, end, params.maxGapFraction * params.windowSeconds) /
        params.windowSeconds;

    if (out.count < params.minPoints || out.coverage < params.minCoverage)
        return out;
    // For values near 7 this allows about 0.000007, far below one step of 0.01.
    const double rounding = 1e-6 * std::max(std::abs(low.value), std::abs(high.value));
    const bool settled = std::abs(out.slopePerMinute) <= params.limits.slopePerMinute &&
                         out.spread <= params.limits.spread + rounding;
    out.verdict = settled ? Verdict::Settled : Verdict::Drifting;
    return out;
}

Stability assessStability(std::span<const Sample> series, const StabilityParams& params) {
    return series.empty() ? Stability{} : assessStability(series, series.back().t, params);
}

void StabilityTracker::add(double t, double value) {
    points_.push_back({t, value});
    // With a window of zero or more the point just added stays, so front() has a point to read.
    while (points_.front().t < t - params_.windowSeconds)
        points_.pop_front();
}

Stability StabilityTracker::at(double end) const {
    const std::vector<Sample> series(points_.begin(), points_.end());
    return assessStability(series, end, params_);
}

} // namespace phcom::analysis
