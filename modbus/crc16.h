#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace phcom::modbus {

// CRC-16/MODBUS of `bytes`: reflected polynomial 0xA001, initial value 0xFFFF, no final
// XOR, computed bit by bit. Returns the CRC; on the wire its low-order byte goes first.
// Returns 0xFFFF for no bytes.
std::uint16_t crc16(std::span<const std::uint8_t> bytes);

// The CRC `crc` (of the bytes so far) carried on over one more byte: crc16() of a run is
// crc16Add() over its bytes from 0xFFFF.
std::uint16_t crc16Add(std::uint16_t crc, std::uint8_t byte);

// The same over `length` bytes from `data`.
std::uint16_t crc16(const std::uint8_t* data, std::size_t length);

// Appends the CRC of all bytes of `frame` to it, low-order byte first.
void appendCrc(std::vector<std::uint8_t>& frame);

// Returns true when the last two bytes of `frame` are the CRC of the bytes before them
// (low-order byte first); false when they are not, or when `frame` has fewer than 3 bytes.
bool crcOk(std::span<const std::uint8_t> frame);

} // namespace phcom::modbus
