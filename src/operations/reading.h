#pragma once

#include "operations/cycle.h"

#include <optional>

namespace phcom {

// The measurement a valid reply to a measurement read holds, for the trend, the recording
// and the electrode check. Each value is there when the read covered its register.
struct Reading {
    std::optional<double> ph;     // register 0 / 100
    std::optional<double> mv;     // register 1
    std::optional<double> ad;     // register 2
    std::optional<double> fourth; // register 3 / 100
};

// The reading of a judged measurement read; nothing when the reply was not valid or held
// no measurement register.
std::optional<Reading> readingOf(const Exchange& exchange);

} // namespace phcom
