#pragma once

// Judged results as the link gives them, for feeding a session without a sensor.

#include "client/judgement.h"
#include "client/result.h"
#include "modbus/crc16.h"
#include "modbus/rtureply.h"

#include <QDateTime>
#include <cmath>
#include <vector>

namespace phcom::test {

inline const QDateTime kStart = QDateTime(QDate(2026, 12, 18), QTime(8, 0), Qt::UTC);

inline QByteArray bytesOf(std::vector<std::uint8_t> frame, bool sealed = true) {
    if (sealed)
        modbus::appendCrc(frame);
    return QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
}

// A result as the link gives it: the request, what came back for it (read against it and
// judged), taken `atMs` after kStart.
inline client::Result judged(client::Operation op, modbus::Request request, const QByteArray& reply,
                             qint64 atMs, int row = -1) {
    modbus::seal(request);
    client::Result r;
    r.operation = op;
    r.row = row;
    r.start = modbus::firstWord(request);
    r.request = request;
    r.sent = QByteArray(reinterpret_cast<const char*>(request.data()), 8);
    r.received = reply;
    const auto* data = reinterpret_cast<const std::uint8_t*>(reply.constData());
    r.view = modbus::parseReply({data, std::size_t(reply.size())}, request);
    r.judgement = judge(r.view, request, std::chrono::milliseconds(12));
    r.time = kStart.addMSecs(atMs);
    return r;
}

// A read of pH, mV and AD at `address`, answered with `ph` (and a voltage that follows it).
inline client::Result reading(int address, double ph, qint64 atMs) {
    const auto p = std::uint16_t(std::lround(ph * 100));
    const auto mv = std::uint16_t(std::lround(400 + (7 - ph) * 59.16));
    return judged(client::Operation::ReadMeasurement, modbus::readRequest(quint8(address), 3, 0, 3),
                  bytesOf({quint8(address), 3, 6, quint8(p >> 8), quint8(p), quint8(mv >> 8),
                           quint8(mv), 0x04, 0xD2}),
                  atMs);
}

} // namespace phcom::test
