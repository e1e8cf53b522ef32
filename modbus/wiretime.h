#pragma once

#include <chrono>
#include <cstddef>

namespace phcom::modbus {

// Bits one character takes on the line: start bit, 8 data bits, stop bit (8N1).
constexpr int kBitsPerCharacter = 10;

// Returns the time one character takes at `baud` (rounded down to whole nanoseconds);
// zero when `baud` is 0 or less.
std::chrono::nanoseconds characterTime(int baud);

// Returns the time `count` characters take at `baud`, back to back; zero when `baud` is 0
// or less.
std::chrono::nanoseconds wireTime(std::size_t count, int baud);

// Returns the silence that ends a frame at `baud`: 3.5 characters (rounded down to whole
// microseconds), and at least `minimum`. For `baud` 0 or less, returns `minimum`.
std::chrono::microseconds
frameSilence(int baud, std::chrono::microseconds minimum = std::chrono::microseconds(0));

// How long a master waits for a reply before it counts the request as unanswered:
//
//   timeout = wire time of the request + wire time of the reply + margin, at least floor
//
// The wire times follow from the line rate (10 bits a character). The margin covers the
// sensor's turnaround and what the operating system and a USB adapter add on both ways
// (an adapter hands bytes over in bursts after a latency of a few ms). The window keeps
// the default floor of 100 ms; a scan over many addresses passes a lower floor.
struct TimeoutPolicy {
    std::chrono::milliseconds margin{50};
    std::chrono::milliseconds floor{100};
};

// Returns the reply timeout for a request of `requestBytes` answered by `replyBytes` at
// `baud`, by the formula above, rounded up to whole milliseconds. For `baud` 0 or less the
// wire times count as zero.
std::chrono::milliseconds replyTimeout(std::size_t requestBytes, std::size_t replyBytes, int baud,
                                       TimeoutPolicy policy = {});

} // namespace phcom::modbus
