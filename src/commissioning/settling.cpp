/*
 * Judges whether a run of readings has settled by fitting a straight line to the latest ones and
 * testing first its drift, then its spread. assessSettling() walks back from the newest reading
 * and adds each one to running sums, so fit() gets the line of every longer span without going
 * over the points again. The first span that passes both tests ends the walk. Otherwise the
 * figures of the longest span fitted are returned. Nothing is kept between calls.
 */
#include "commissioning/settling.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace phcom::commissioning {

namespace {

// Running sums of the points from some index to the latest, times taken from the latest.
struct Sums {
    double n = 0, x = 0, y = 0, xx = 0, xy = 0, yy = 0;
    void add(double t, double v) {
        n += 1;
        x += t;
        y += v;
        xx += t * t;
        xy += t * v;
        yy += v * v;
    }
};

struct Fit {
    double slope = 0; // a second
    double slopeError = 0;
    // The fitted value at the latest reading, since times are counted from there.
    double intercept = 0;
    double noise = 0;
};

Fit fit(const Sums& s) {
    Fit f;
    const double sxx = s.xx - s.x * s.x / s.n;
    const double sxy = s.xy - s.x * s.y / s.n;
    const double syy = s.yy - s.y * s.y / s.n;
    // Points that all share one time have no slope; the zeros of Fit are returned instead of a
    // division by zero.
    if (sxx <= 0)
        return f;
    f.slope = sxy / sxx;
    f.intercept = (s.y - f.slope * s.x) / s.n;
    // Rounding can push the difference just below zero, which would make the square root NaN.
    const double sse = std::max(0.0, syy - f.slope * sxy);
    // A line takes up two degrees of freedom, so two points show no noise at all.
    const double variance = s.n > 2 ? sse / (s.n - 2) : 0.0;
    f.noise = std::sqrt(variance);
    f.slopeError = std::sqrt(variance / sxx);
    return f;
}

} // namespace

Settling assessSettling(std::span<const analysis::Sample> series, double now,
                        const SettlingRule& rule) {
    Settling out;
    auto end = series.end();
    while (end != series.begin() && (end - 1)->t > now)
        --end;
    if (end == series.begin())
        return out;
    const auto points = series.first(std::size_t(end - series.begin()));
    const double last = points.back().t;
    // Readings that stopped say nothing about now.
    if (now - last > rule.maxGapSeconds)
        return out;
    // A maxSeconds below minSeconds would end the walk before any span was long enough.
    const double longest = std::max(rule.maxSeconds, rule.minSeconds);

    Sums sums;
    std::optional<Settling> longestSeen;
    for (std::size_t i = points.size(); i-- > 0;) {
        const analysis::Sample& p = points[i];
        if (i + 1 < points.size() && points[i + 1].t - p.t > rule.maxGapSeconds)
            break;
        const double span = last - p.t;
        if (span > longest)
            break;
        sums.add(p.t - last, p.value);
        // Both must hold: with the default rule and a reading every 3 s, the span of 9 s has only
        // 4 points, so the first fit is made at 12 s.
        if (span < rule.minSeconds || sums.n < rule.minPoints)
            continue;
        const Fit f = fit(sums);
        Settling s;
        s.state = Settling::State::Drifting;
        s.spanSeconds = span;
        s.driftPerMinute = f.slope * 60;
        // A slope of 0.004 mV/s with an error of 0.002 and a margin of 1.65 gives (0.004 + 0.0033)
        // * 60 = 0.438 mV a minute, within a limit of 0.5.
        s.driftBoundPerMinute = (std::abs(f.slope) + rule.margin * f.slopeError) * 60;
        s.noiseMv = f.noise;
        s.meanMv = sums.y / sums.n;
        // The spread about the line only where the drift passes: it is the costly part.
        if (s.driftBoundPerMinute <= rule.driftLimitPerMinute) {
            double low = 0, high = 0;
            for (std::size_t k = i; k < points.size(); ++k) {
                const double residual =
                    points[k].value - (f.intercept + f.slope * (points[k].t - last));
                // The first residual sets both ends, so the initial zeros never widen the spread.
                low = k == i ? residual : std::min(low, residual);
                high = k == i ? residual : std::max(high, residual);
            }
            s.spreadMv = high - low;
            if (s.spreadMv <= rule.spreadLimit) {
                s.state = Settling::State::Settled;
                return s;
            }
        }
        // Overwritten by each longer span, so the longest one is left at the end.
        longestSeen = s;
    }
    return longestSeen ? *longestSeen : out;
}

} // namespace phcom::commissioning
