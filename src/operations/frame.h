#pragma once

#include "form/formstate.h"

#include "modbus/crc16.h"
#include "modbus/rturequest.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstddef>
#include <type_traits>

namespace phcom {

// An 8-byte Modbus RTU request: address, function, two data words high byte first, then
// the CRC low byte first. Every request starts from eight zero bytes.
using Frame = modbus::Request;
static_assert(std::is_same_v<Frame, std::array<quint8, 8>>);

// The CRC over raw bytes, for callers that check frames of their own.
using modbus::crc16;

// CRC of cmdstring[0..j] into state.HiByte (low-order byte, sent first) and state.LoByte
// (high-order byte, sent second). j must be smaller than the length of cmdstring. Also
// returns the CRC.
quint16 Crc16(const quint8* cmdstring, int j, FormState& state);

// Puts the CRC of bytes 0 to 5 into bytes 6 and 7, through HiByte and LoByte.
void sealFrame(Frame& frame, FormState& state);

// A byte as exactly two uppercase hexadecimal digits: 10 gives "0A".
QString FormatHex(quint8 bb);

// The eight bytes, each as two digits followed by one space (24 characters).
QString echoLine(const Frame& frame);

// Each received byte as one space followed by two digits (3 characters a byte).
QString replyDump(const QByteArray& bytes);

// Request heads (bytes 0 to 5; the CRC bytes are left 0 for sealFrame).
// Read of `count` registers from `start` (measurement read, parameter read).
Frame readRequest(quint8 address, quint8 function, quint8 start, quint8 count);
// Write of one register with function 6 (parameter write, address change).
Frame writeRequest(quint8 address, quint16 reg, quint16 value);
// The fixed address query FA 25 02 00 00 01.
Frame addressQuery();

} // namespace phcom
