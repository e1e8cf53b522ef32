#pragma once

#include "frame.h"

#include <QByteArray>

namespace phcom::test {

// Six request bytes followed by their CRC, low byte first: the frame as it must appear on
// the wire.
inline QByteArray sealed(const QByteArray& head) {
    const quint16 crc = crc16(reinterpret_cast<const quint8*>(head.constData()), 6);
    return head.left(6) + char(crc & 0xFF) + char(crc >> 8);
}

} // namespace phcom::test
