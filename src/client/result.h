#pragma once

#include "client/judgement.h"
#include "client/writecheck.h"
#include "modbus/rtureply.h"
#include "modbus/rturequest.h"
#include "sensor/reading.h"

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <chrono>
#include <optional>
#include <vector>

namespace phcom::client {

// What a request asked of the sensor.
enum class Operation {
    Raw,             // a frame given byte for byte
    ReadMeasurement, // function 3 from a start register
    ReadParameter,   // one calibration row
    WriteParameter,
    ReadAddress,   // the address query to 0xFA
    ChangeAddress, // a write of register 0x0B00
};

// One request and what became of it, after any retries.
struct Result {
    Operation operation = Operation::Raw;
    int row = -1;              // ReadParameter, WriteParameter: the calibration row
    quint16 start = 0;         // ReadMeasurement: the first register asked for
    QByteArray sent;           // the bytes written (the last try)
    modbus::Request request{}; // the first eight of them, as the reply is read against them
    QByteArray received;       // every byte that came in answer (the last try), noise included
    modbus::ReplyView view;    // `received` read against `request`
    Judgement judgement;       // the verdict, as the window's status line has it
    int tries = 0;
    std::chrono::milliseconds timeout{0}; // of each try
    bool portError = false;               // the port was closed, could not be written or went away
    bool cancelled = false;
    bool cut = false;            // judged early: a request of the same owner was sent in its place
    const void* owner = nullptr; // who asked (SensorClient::Send)
    int tag = 0;                 // the asker's own mark
    bool probe = false;          // a search's try (Send::probe)
    bool poll = false;           // a request of cyclic reading (Send::poll)
    QDateTime time;              // UTC, when it was judged
    QString error;               // portError: why
    // Bytes of the last try beyond what the line can carry in its wait: counted, not kept.
    std::size_t dropped = 0;
    // An unanswered request (Settings::lateWatch): what came after its deadline, and when the
    // first of it came, counted from the request's last byte handed to the driver.
    QByteArray late;
    std::chrono::microseconds lateAt{0};

    // The reply asked for came (noise before it or bytes after it aside) and confirms the
    // request (writeCheck()): its values can be used, a write is done.
    bool usable() const;
    // Whether the reply confirms the request: a write by the echo of what was written, an
    // address change by the answer from the new address, the address query by an address
    // (checkWrite()). A port error or a cancelled request leaves no reply to check.
    WriteCheck writeCheck() const;
    // A short word for the verdict: the judgement's (ok, crc, address, function,
    // exception:02, short, long, noise, no-reply, dropped:transaction, ...), mismatch for the reply
    // asked for that does not confirm the request, or port-error, cancelled.
    QString word() const;
    // The response time in ms of the last try, when bytes came; nothing otherwise.
    std::optional<double> responseMs() const;
};

// What a usable measurement read carries, decoded once (sensor::decodeReading from the
// reply's first byte); nothing for another result.
std::optional<sensor::Reading> readingOf(const Result& r);
// Its registers; none for another result.
std::vector<sensor::Register> readingsOf(const Result& r);
// What the reply to a measurement read holds by position, whether or not it is valid: the
// reply read from the frame's first byte (noise before it left out), as the window shows it.
std::optional<sensor::Reading> readingByPosition(const Result& r);

// The calibration rows by name: scale (0), offset (1), alkaline-scale (2); -1 for another.
int parameterRow(const QString& name);
QString parameterName(int row);

// A usable parameter read: the value shown (register / 10000 on scaled rows) and its raw
// register; a usable write: the value echoed back.
std::optional<double> parameterValue(const Result& r);
std::optional<quint16> parameterRegister(const Result& r);

// A usable address query: the address the sensor reports (byte 3); a usable address change:
// the new address.
std::optional<int> reportedAddress(const Result& r);

} // namespace phcom::client

Q_DECLARE_METATYPE(phcom::client::Result)
