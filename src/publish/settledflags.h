#pragma once

#include "analysis/sample.h"
#include "analysis/stability.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace phcom::publish {

// The settled flags of a stream of readings where no session trend keeps them (phcom-cli):
// the stability verdict of pH and mV over their trailing window, as the window's trend gives
// it, the reading's own value included. The verdict looks at every point of the window (some
// 9000 at poll --fast): it is worked out again once kRefreshSeconds have passed, and the
// readings in between carry the last one.
class SettledTracker {
  public:
    static constexpr double kRefreshSeconds = 0.25;

    struct Flags {
        std::optional<bool> ph;
        std::optional<bool> mv;
    };
    // Takes a reading at `seconds` (any fixed origin, ascending), its values where it has
    // them, and returns the verdicts then (none without enough data).
    Flags take(double seconds, std::optional<double> ph, std::optional<double> mv);

  private:
    struct Channel {
        std::vector<analysis::Sample> samples; // from `first` on: the window
        std::size_t first = 0;
        std::optional<double> judgedAt;
        std::optional<bool> settled;
        std::optional<bool> take(double seconds, std::optional<double> value,
                                 const analysis::StabilityParams& params);
    };
    Channel ph_;
    Channel mv_;
};

} // namespace phcom::publish
