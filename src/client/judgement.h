#pragma once

#include "modbus/rtureply.h"

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <cstdint>
#include <vector>

namespace phcom {

// What became of one request, judged beside the decoding the window does anyway.
enum class Outcome {
    Ok,            // the reply asked for
    BadCrc,        // a whole reply whose CRC is wrong
    OtherAddress,  // a valid frame from another device
    OtherFunction, // a valid frame with another function code
    Exception,     // the device reports an exception
    Short,         // fewer bytes than the reply needs, and no more came in time
    Long,          // more bytes than the reply asked for
    Noise,         // the reply, with bytes before it
    NoReply,       // nothing within the timeout
    Dropped,       // what came is refused by the medium's own framing (`dropped` says why)
};

struct Judgement {
    Outcome outcome = Outcome::NoReply;
    std::uint8_t address = 0; // OtherAddress: the address the frame came from
    std::uint8_t expectedAddress = 0;
    std::uint8_t function = 0; // OtherFunction: the function code received
    std::uint8_t expectedFunction = 0;
    std::uint8_t exceptionCode = 0; // Exception
    std::size_t received = 0;       // bytes received in all
    std::size_t expected = 0;       // bytes the reply should have
    std::size_t noise = 0;          // bytes before the frame
    // Dropped: why, as a word: transaction (a Modbus TCP frame of a transaction never asked),
    // protocol (a header that is not Modbus TCP's), length (a length no frame has).
    QString dropped;
    // From the request's last byte handed to the driver to the reply's last byte taken in;
    // for NoReply the time waited.
    std::chrono::microseconds elapsed{0};

    bool ok() const { return outcome == Outcome::Ok; }
};

// Judges a parsed reply. A view still incomplete is judged Short (its bytes are all that
// came before the timeout) or NoReply when nothing came at all.
Judgement judge(const modbus::ReplyView& view, const modbus::Request& request,
                std::chrono::microseconds elapsed);

// A short machine word for a judgement, as recordings and the command line write it:
// ok, crc, address, function, exception:02, short, long, noise, no-reply, and dropped: with
// its reason (dropped:transaction, dropped:protocol, dropped:length).
QString outcomeWord(const Judgement& j);

// Link statistics since the last start of cyclic reading (or the tool's start).
struct LinkStats {
    quint64 requests = 0;
    quint64 valid = 0;
    quint64 crcErrors = 0;
    quint64 wrongAddress = 0;
    quint64 exceptions = 0;
    quint64 noReply = 0;
    quint64 otherFaults = 0; // another function, short, long, noise
    quint64 lineErrors = 0;  // framing, parity, overrun and break events of the port
    quint64 held = 0;        // poll ticks held back while a reply was still due
    // Response times of the replies taken in, valid or not: the latest kResponseWindow for
    // the median (a ring, so that counting a reply costs the same all shift long), the
    // maximum over all of them.
    std::vector<double> responseMs;
    std::size_t nextSlot = 0;
    double longestMs = 0;
    static constexpr std::size_t kResponseWindow = 1024;

    void count(const Judgement& j);
    double medianMs() const; // of the latest kResponseWindow replies; 0 without replies
    double maxMs() const;
};

} // namespace phcom
