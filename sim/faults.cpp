/*
 * Decides which replies of the simulated sensor go wrong, and how. chooseFault() picks a fault
 * from the plan and the reply's number; shapeReply() then turns the sound reply into what reaches
 * the line. Neither keeps state: the caller counts the replies and drops a plan reported as used
 * up.
 */
#include "sim/faults.h"

#include "modbus/crc16.h"
#include "modbus/rtureply.h"

#include <algorithm>

namespace phcom::sim {

namespace {

// Indexed by the numeric value of Fault, so the order must match the enum.
const char* const kFaultNames[kFaultKinds] = {
    "none",        "bad-crc", "wrong-address", "exception", "truncated",
    "extra-bytes", "noise",   "no-reply",      "split",     "hang-up",
};

Bytes garbage(Random& rng) {
    Bytes g(3);
    for (auto& b : g)
        b = static_cast<std::uint8_t>(rng.next());
    return g;
}

} // namespace

const char* faultName(Fault f) {
    int i = static_cast<int>(f);
    return i >= 0 && i < kFaultKinds ? kFaultNames[i] : "?";
}

std::optional<Fault> faultFromName(std::string_view name) {
    for (int i = 0; i < kFaultKinds; ++i)
        if (name == kFaultNames[i])
            return static_cast<Fault>(i);
    return std::nullopt;
}

FaultChoice chooseFault(const FaultPlan& plan, std::uint64_t reply, Random& rng) {
    const Fault kind = plan.kind;
    if (kind == Fault::None)
        return {};
    switch (plan.rate) {
    case FaultPlan::Rate::Once:
        return {kind, true};
    case FaultPlan::Rate::Every:
        // The test for 1 or less comes first and keeps a zero out of the modulo. With every = 3,
        // replies 3, 6 and 9 are hit.
        if (plan.every <= 1 || reply % std::uint64_t(plan.every) == 0)
            return {kind, false};
        return {};
    case FaultPlan::Rate::Probability:
        if (rng.uniform() < plan.probability)
            return {kind, false};
        return {};
    case FaultPlan::Rate::Next:
        // With every = 3, replies 1 to 3 get the fault, and the third also reports the plan used
        // up.
        return {kind, reply >= std::uint64_t(std::max(plan.every, 1))};
    }
    return {};
}

ShapedReply shapeReply(Fault fault, const Bytes& reply, std::span<const std::uint8_t> request,
                       std::chrono::milliseconds splitPause, Random& rng) {
    ShapedReply out;
    Bytes& first = out.first;
    first = reply;
    switch (fault) {
    case Fault::None:
        break;
    case Fault::BadCrc:
        first[first.size() - 2] ^= 0xFF;
        first[first.size() - 1] ^= 0xFF;
        break;
    case Fault::WrongAddress:
        // The old CRC is cut off so that appendCrc() can close the changed frame with a matching
        // one. Address 5 becomes 6, and 247 wraps to 1.
        first.resize(first.size() - 2);
        first[0] = static_cast<std::uint8_t>(first[0] % 247 + 1);
        modbus::appendCrc(first);
        break;
    case Fault::Exception:
        first = exceptionReply(reply[0], request[1], modbus::kServerDeviceFailure);
        break;
    case Fault::Truncated:
        first.resize(std::max<std::size_t>(1, first.size() - 3));
        break;
    case Fault::ExtraBytes: {
        const Bytes g = garbage(rng);
        first.insert(first.end(), g.begin(), g.end());
        break;
    }
    case Fault::Noise: {
        const Bytes g = garbage(rng);
        first.insert(first.begin(), g.begin(), g.end());
        break;
    }
    case Fault::NoReply:
        first.clear();
        break;
    case Fault::HangUp:
        first.clear();
        out.hangUp = true;
        break;
    case Fault::SplitReply:
        // The tail is copied before `first` is cut, or it would be lost. A 7-byte reply splits
        // into 3 and 4 bytes.
        out.second.assign(first.begin() + std::ptrdiff_t(first.size() / 2), first.end());
        first.resize(first.size() / 2);
        out.pause = splitPause;
        break;
    }
    return out;
}

} // namespace phcom::sim
