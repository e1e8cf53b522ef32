#pragma once

#include "sim/model.h"
#include "sim/slave.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace phcom::sim {

// Faults the sensor can put into a reply (or in place of it).
enum class Fault {
    None,
    BadCrc,       // the reply with both CRC bytes inverted
    WrongAddress, // the reply as if sent by the next address up (valid CRC)
    Exception,    // exception 04 (device failure) in place of the reply
    Truncated,    // the reply without its last three bytes (at least one byte is sent)
    ExtraBytes,   // three bytes of garbage after the reply
    Noise,        // three bytes of garbage before the reply
    NoReply,      // nothing at all
    SplitReply,   // the first half, a pause (splitPauseMs), then the rest
    HangUp,       // no reply; the line goes away (the pseudo-terminal's master side closes)
};
constexpr int kFaultKinds = 10;

// Names as used on the command line: "none", "bad-crc", "wrong-address", "exception",
// "truncated", "extra-bytes", "noise", "no-reply", "split", "hang-up".
const char* faultName(Fault f);
std::optional<Fault> faultFromName(std::string_view name);

// Which replies get a fault. Only frames the sensor would answer count as replies.
struct FaultPlan {
    enum class Rate { Once, Every, Probability, Next };
    Fault kind = Fault::None;
    Rate rate = Rate::Once;
    int every = 1; // Rate::Every: the Nth, 2Nth, ... reply from the time it is set; Rate::Next:
                   // the next N replies, then no more faults
    double probability = 0.0; // Rate::Probability: each reply with this chance (seeded)

    static FaultPlan once(Fault f) { return {f, Rate::Once, 1, 0.0}; }
    static FaultPlan everyNth(Fault f, int n) { return {f, Rate::Every, n, 0.0}; }
    static FaultPlan withProbability(Fault f, double p) { return {f, Rate::Probability, 1, p}; }
    static FaultPlan next(Fault f, int n) { return {f, Rate::Next, n, 0.0}; }
};

// The fault a plan puts into one reply.
struct FaultChoice {
    Fault fault = Fault::None;
    bool planUsedUp = false; // a once-plan that has just fired: the sensor drops it
};

// Returns what `plan` does to reply number `reply` (1 for the first reply since the plan was
// set). An every-Nth plan with N of 1 or less hits every reply. A probability plan draws one
// number from `rng`; no other plan touches it.
FaultChoice chooseFault(const FaultPlan& plan, std::uint64_t reply, Random& rng);

// A reply as it goes on the line.
struct ShapedReply {
    Bytes first;  // sent after the turnaround (nothing when empty)
    Bytes second; // when not empty: sent `pause` after `first`
    std::chrono::milliseconds pause{0};
    bool hangUp = false; // after sending (nothing), the line goes away
};

// Returns `reply`, the sensor's answer to `request` (both CRC included), as it goes out
// under `fault`. For any fault but None, `reply` must not be empty. ExtraBytes and Noise
// draw three bytes of garbage from `rng`; no other fault touches it. A SplitReply sends the
// first half (rounded down), then after `splitPause` the rest.
ShapedReply shapeReply(Fault fault, const Bytes& reply, std::span<const std::uint8_t> request,
                       std::chrono::milliseconds splitPause, Random& rng);

} // namespace phcom::sim
