#pragma once

#include <array>
#include <cstdint>

namespace phcom::modbus {

// Function codes the sensor understands.
constexpr std::uint8_t kFnReadHolding = 0x03;
constexpr std::uint8_t kFnReadInput = 0x04;
constexpr std::uint8_t kFnWriteSingle = 0x06;
constexpr std::uint8_t kFnReadAddress = 0x25; // the sensor's own "who is there" query
// Set in the function code of a reply that reports an exception.
constexpr std::uint8_t kExceptionBit = 0x80;

// The address the "who is there" query goes to, and the register that holds the sensor's
// bus address (written with function 6).
constexpr std::uint8_t kAddressQueryTarget = 0xFA;
constexpr std::uint16_t kAddressRegister = 0x0B00;

// A request of 8 bytes: address, function, two data words high-order byte first, then the
// CRC low-order byte first. The builders below fill bytes 0 to 5 and leave the CRC bytes 0.
using Request = std::array<std::uint8_t, 8>;

// Returns the request for `count` registers from `start` with `function` (3 or 4 in
// Modbus, whatever the caller gives here): address, function, start, count.
Request readRequest(std::uint8_t address, std::uint8_t function, std::uint16_t start,
                    std::uint16_t count);

// Returns the request that writes `value` into register `reg` with function 6.
Request writeRequest(std::uint8_t address, std::uint16_t reg, std::uint16_t value);

// Returns the sensor's address query, FA 25 02 00 00 01 (the same every time).
Request addressQuery();

// Puts the CRC of bytes 0 to 5 into bytes 6 (low-order byte) and 7 (high-order byte).
// Returns the CRC.
std::uint16_t seal(Request& request);

// Returns the second data word (bytes 4 and 5): the register count of a read, the value of
// a write.
constexpr std::uint16_t secondWord(const Request& r) {
    return static_cast<std::uint16_t>(r[4] << 8 | r[5]);
}
// Returns the first data word (bytes 2 and 3): the start register of a read, the register
// of a write.
constexpr std::uint16_t firstWord(const Request& r) {
    return static_cast<std::uint16_t>(r[2] << 8 | r[3]);
}

} // namespace phcom::modbus
