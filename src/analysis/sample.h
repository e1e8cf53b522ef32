#pragma once

namespace phcom::analysis {

// One measurement of one channel: time in seconds (from any fixed origin) and its value.
struct Sample {
    double t = 0.0;
    double value = 0.0;

    friend bool operator==(const Sample&, const Sample&) = default;
};

} // namespace phcom::analysis
