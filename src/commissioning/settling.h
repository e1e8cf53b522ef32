#pragma once

#include "analysis/sample.h"

#include <span>

// Whether an electrode's voltage in a buffer has settled, judged on the evidence of its recent
// readings rather than after a fixed wait: the drift is fitted over the latest readings, and the
// reading is taken as soon as the drift is shown to be within the limit with the noise that the
// readings themselves show (the fitted drift plus a margin of its standard error). A steady
// voltage is taken after the shortest span; a noisy one needs a longer span to show it; one that
// drifts by more than the limit is never taken. Plain C++, no clock.
namespace phcom::commissioning {

struct SettlingRule {
    double driftLimitPerMinute = 0.5; // mV a minute, inclusive (the trend's mV limit)
    double spreadLimit = 1.0;         // mV, peak to peak about the fitted line, inclusive
    double minSeconds = 8;            // the shortest span of readings that can show it
    double maxSeconds = 30;           // the longest span looked at
    int minPoints = 5;
    double maxGapSeconds = 4;       // a longer gap between readings: those before it do not count
    double margin = 1.65;           // standard errors of the drift added to it (one-sided 95 %)
    double adviseAfterSeconds = 60; // unsettled this long: the operator is told what to do
};

struct Settling {
    enum class State {
        Gathering, // not yet a span of readings long enough to show anything
        Drifting,  // the drift or the noise is not shown to be within the limits
        Settled,   // shown within the limits: take `meanMv`
    };
    State state = State::Gathering;
    double spanSeconds = 0;         // of the readings the verdict rests on
    double driftPerMinute = 0;      // fitted over them
    double driftBoundPerMinute = 0; // |drift| plus the margin of its standard error
    double noiseMv = 0;             // standard deviation about the fitted line
    double spreadMv = 0;            // peak to peak about the fitted line (where the drift passed)
    double meanMv = 0;              // the mean of those readings
};

// The verdict at `now` over `series` (ascending times, seconds; points after `now` left out).
// Every span of the latest readings from minSeconds to maxSeconds long is looked at, shortest
// first; the first one that shows the drift within the limit settles it. Without one, the
// verdict is Drifting with the figures of the longest span (Gathering while none is long
// enough).
Settling assessSettling(std::span<const analysis::Sample> series, double now,
                        const SettlingRule& rule);

} // namespace phcom::commissioning
