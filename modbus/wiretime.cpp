/*
 * Turns byte counts and a baud rate into waiting times for a serial master.
 */
#include "modbus/wiretime.h"

#include <algorithm>

namespace phcom::modbus {

std::chrono::nanoseconds characterTime(int baud) {
    if (baud <= 0)
        return std::chrono::nanoseconds(0);
    // LL makes the product long long: 10'000'000'000 does not fit a 32-bit int.
    return std::chrono::nanoseconds(kBitsPerCharacter * 1'000'000'000LL / baud);
}

std::chrono::nanoseconds wireTime(std::size_t count, int baud) {
    return characterTime(baud) * static_cast<long long>(count);
}

std::chrono::microseconds frameSilence(int baud, std::chrono::microseconds minimum) {
    // 3.5 characters of kBitsPerCharacter bits, in microseconds.
    const std::chrono::microseconds t{baud > 0 ? kBitsPerCharacter * 3'500'000LL / baud : 0};
    return std::max(t, minimum);
}

std::chrono::milliseconds replyTimeout(std::size_t requestBytes, std::size_t replyBytes, int baud,
                                       TimeoutPolicy policy) {
    const auto wire = wireTime(requestBytes + replyBytes, baud);
    // 8 + 7 bytes at 9600 baud take 15.6 ms, rounded up to 16; the default margin makes 66, which
    // the default floor lifts to 100.
    const auto total = std::chrono::ceil<std::chrono::milliseconds>(wire) + policy.margin;
    return std::max(total, policy.floor);
}

} // namespace phcom::modbus
