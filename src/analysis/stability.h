#pragma once

#include "analysis/sample.h"

#include <cstddef>
#include <deque>
#include <span>

namespace phcom::analysis {

// Largest slope (value units per minute) and largest peak-to-peak spread that still count as
// settled. Both limits are inclusive.
struct StabilityLimits {
    double slopePerMinute = 0.0;
    double spread = 0.0;
};

// How a verdict is reached over the trailing window [end - windowSeconds, end].
//
// The window counts as observed where consecutive observations lie at most
// maxGapFraction * windowSeconds apart, the window's two edges taken as observations too; a
// longer gap (polling paused or stopped, replies lost) is not observed. There is enough data
// when the window holds at least minPoints points and at least minCoverage of it is observed.
// With the defaults (30 s, 3 points, 80 %, gaps up to 6 s) polling at any interval up to 6 s
// gives a verdict once it has run for 24 s; a pause of more than 6 s inside the window, or
// one that goes on up to its end, gives "not enough data" and never a stale "settled".
struct StabilityParams {
    StabilityLimits limits;
    double windowSeconds = 30.0;
    std::size_t minPoints = 3;
    double minCoverage = 0.8;
    double maxGapFraction = 0.2;
};

inline constexpr StabilityParams kPhStability{.limits = {.slopePerMinute = 0.02, .spread = 0.02}};
inline constexpr StabilityParams kMvStability{.limits = {.slopePerMinute = 0.5, .spread = 1.0}};

enum class Verdict { NotEnoughData, Settled, Drifting };

struct Stability {
    Verdict verdict = Verdict::NotEnoughData;
    double slopePerMinute = 0.0; // least-squares slope of the points in the window
    double spread = 0.0;         // largest minus smallest value in the window
    std::size_t count = 0;       // points in the window
    double coverage = 0.0;       // observed share of the window, 0 to 1
};

// The verdict over the window ending at `end` (seconds, same origin as the series). The series
// must be in ascending time order; points after `end` are left out. Slope (0 with fewer than
// two distinct times) and spread are those of the points in the window, reported whatever the
// verdict. Settled: enough data, |slope| and spread within the limits. The spread limit allows
// for the rounding of the values (stored as float, read in steps of 0.01 pH), so a flicker
// over exactly two steps of 0.01 pH is within 0.02 pH.
Stability assessStability(std::span<const Sample> series, double end,
                          const StabilityParams& params);

// The same, with the window ending at the last point of the series.
Stability assessStability(std::span<const Sample> series, const StabilityParams& params);

// The verdicts of one channel as its readings come, for a recorder that keeps no trend store
// (phcom-cli's CSV): the same assessment over the points of the last window, which is all it
// keeps. Times in seconds, ascending.
class StabilityTracker {
  public:
    explicit StabilityTracker(const StabilityParams& params) : params_(params) {}
    void add(double t, double value);
    // The verdict over the window ending at `end`.
    Stability at(double end) const;

  private:
    StabilityParams params_;
    std::deque<Sample> points_;
};

} // namespace phcom::analysis
