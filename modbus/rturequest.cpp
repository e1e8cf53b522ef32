/*
 * Builds 8-byte Modbus requests in two steps: a builder lays out bytes 0 to 5 and zeroes the last
 * two, then seal() computes the CRC, so a change to the first six bytes after sealing needs
 * another seal().
 */
#include "modbus/rturequest.h"

#include "modbus/crc16.h"

#include <span>

namespace phcom::modbus {

namespace {
constexpr std::uint8_t high(std::uint16_t w) {
    return static_cast<std::uint8_t>(w >> 8);
}
constexpr std::uint8_t low(std::uint16_t w) {
    return static_cast<std::uint8_t>(w & 0xFF);
}
} // namespace

Request readRequest(std::uint8_t address, std::uint8_t function, std::uint16_t start,
                    std::uint16_t count) {
    return {address, function, high(start), low(start), high(count), low(count), 0, 0};
}

Request writeRequest(std::uint8_t address, std::uint16_t reg, std::uint16_t value) {
    return {address, kFnWriteSingle, high(reg), low(reg), high(value), low(value), 0, 0};
}

Request addressQuery() {
    return {kAddressQueryTarget, kFnReadAddress, 0x02, 0x00, 0x00, 0x01, 0, 0};
}

std::uint16_t seal(Request& request) {
    const std::uint16_t crc = crc16(std::span(request).first(6));
    // Low byte first, unlike the data words: a CRC of 0x1234 goes out as 34 12.
    request[6] = low(crc);
    request[7] = high(crc);
    return crc;
}

} // namespace phcom::modbus
