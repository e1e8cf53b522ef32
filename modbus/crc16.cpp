/*
 * Computes, appends and checks the Modbus RTU checksum; everything here rests on crc16Add(), so a
 * change there alters the frames built and the frames accepted alike.
 */
#include "modbus/crc16.h"

namespace phcom::modbus {

std::uint16_t crc16Add(std::uint16_t crc, std::uint8_t byte) {
    crc ^= byte;
    // The bit shifted out decides the XOR: 0x0001 becomes 0xA001, 0x0002 just 0x0001.
    for (int bit = 0; bit < 8; ++bit)
        crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                        : static_cast<std::uint16_t>(crc >> 1);
    return crc;
}

std::uint16_t crc16(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t b : bytes)
        crc = crc16Add(crc, b);
    return crc;
}

std::uint16_t crc16(const std::uint8_t* data, std::size_t length) {
    return crc16(std::span(data, length));
}

void appendCrc(std::vector<std::uint8_t>& frame) {
    const std::uint16_t crc = crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

bool crcOk(std::span<const std::uint8_t> frame) {
    // Also keeps size() - 2 below from wrapping around.
    if (frame.size() < 3)
        return false;
    const std::uint16_t crc = crc16(frame.first(frame.size() - 2));
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

} // namespace phcom::modbus
