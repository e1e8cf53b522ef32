#pragma once

#include "frame.h"

#include <QByteArray>

namespace phcom::test {

// The bytes followed by their CRC, low byte first: a request (six bytes in) or a reply as
// it must appear on the wire.
inline QByteArray sealed(const QByteArray& head) {
    const quint16 crc = crc16(reinterpret_cast<const quint8*>(head.constData()),
                              std::size_t(head.size()));
    return head + char(crc & 0xFF) + char(crc >> 8);
}

} // namespace phcom::test
