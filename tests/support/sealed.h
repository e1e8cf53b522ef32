#pragma once

#include "modbus/crc16.h"

#include <QByteArray>
#include <span>

namespace phcom::test {

// The bytes followed by their CRC, low byte first: a request (six bytes in) or a reply as
// it must appear on the wire.
inline QByteArray sealed(const QByteArray& head) {
    const quint16 crc = modbus::crc16(std::span(
        reinterpret_cast<const std::uint8_t*>(head.constData()), std::size_t(head.size())));
    return head + char(crc & 0xFF) + char(crc >> 8);
}

} // namespace phcom::test
