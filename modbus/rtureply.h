#pragma once

#include "modbus/rturequest.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace phcom::modbus {

// Exception codes a Modbus server reports in byte 2 of an exception reply.
constexpr std::uint8_t kIllegalFunction = 0x01;
constexpr std::uint8_t kIllegalDataAddress = 0x02;
constexpr std::uint8_t kIllegalDataValue = 0x03;
constexpr std::uint8_t kServerDeviceFailure = 0x04;
constexpr std::uint8_t kAcknowledge = 0x05;
constexpr std::uint8_t kServerBusy = 0x06;
constexpr std::uint8_t kMemoryParityError = 0x08;
constexpr std::uint8_t kGatewayPathUnavailable = 0x0A;
constexpr std::uint8_t kGatewayTargetFailed = 0x0B;

// Returns the short English name of an exception code, such as "illegal-data-address";
// for a code Modbus does not define, returns an empty text.
std::string_view exceptionName(std::uint8_t code);

// Returns the length in bytes of the reply that `request` asks for: 5 + 2 x count for a
// read of registers (functions 3 and 4), 5 + count / 8 rounded up for a read of bits (1 and
// 2), 8 for the echo of a write (5, 6, 15 and 16), of a diagnostic (8) and of the event
// counter (0x0B), 10 for a mask write (0x16), 6 for the address query (0x25) and for a
// write of the address register 0x0B00 (answered as [new, 06, 01, new, CRC], or by some
// sensors with the 8-byte echo). Returns 0 for a function whose reply length the request
// does not tell (0x11, 0x17, 0x2B and any other): that reply ends where its byte count says
// or a valid CRC closes it.
std::size_t expectedReplyLength(const Request& request);

// What a run of received bytes holds, read against the request they answer.
struct ReplyView {
    // How the reply stands, the first that applies from the top.
    enum class Verdict {
        Incomplete,       // more bytes are still to come
        BadCrc,           // complete, but its CRC is wrong
        OtherAddress,     // from another device than the one asked
        OtherFunction,    // with another function code than the one asked
        Exception,        // the device reports an exception
        UnexpectedLength, // a valid frame, longer or shorter than the request asks for
        Ok,               // the reply asked for (noise before it or bytes after it aside)
    };
    Verdict verdict = Verdict::Incomplete;

    bool complete = false;    // the whole frame is there
    std::size_t missing = 0;  // while incomplete, how many bytes are still expected
    std::size_t noise = 0;    // bytes before the frame
    std::size_t extra = 0;    // bytes after the frame (once complete)
    std::size_t length = 0;   // the frame's length: as its first bytes tell, else as expected
    std::size_t expected = 0; // expectedReplyLength() of the request (0: not told)
    bool crcOk = false;

    std::uint8_t address = 0;  // byte 0 of the frame (0 when nothing came)
    std::uint8_t function = 0; // byte 1, exception bit included
    bool exception = false;
    std::uint8_t exceptionCode = 0; // byte 2 of an exception reply
    // A complete read of registers (functions 3 and 4): the values, high-order byte first.
    std::vector<std::uint16_t> values;
    // A complete 8-byte echo of a write: the register and the value.
    std::uint16_t echoRegister = 0;
    std::uint16_t echoValue = 0;
    // A complete address query reply [a, 25, 01, a] or address change reply [n, 06, 01, n]:
    // the address the sensor reports (byte 3).
    std::optional<std::uint8_t> reportedAddress;

    bool addressMatches = false;  // from the device asked (any device for the address query)
    bool functionMatches = false; // the function asked, exception bit aside
    bool lengthAsExpected = false;
};

// Reads `bytes`, everything received so far in answer to `request`. The frame is the first
// run of bytes that forms a reply with a valid CRC, whatever its address or function. Its
// length follows from its function and first bytes: 5 for an exception, 5 + the byte count
// for a read (and the other functions that carry one), 6 or 8 for the address change (byte
// 2 tells), the fixed length of an echo. Failing that, a frame that starts with the address
// and function asked and that a valid CRC closes, where its function tells no length or
// beyond the length it tells: a reply of the wrong length is a length fault, not a CRC
// fault. When there is none, the frame is taken to start at the first bytes that carry the
// address and function asked (so that noise before a reply still coming is counted as
// noise), or else at the first byte. Returns the view; never fails.
ReplyView parseReply(std::span<const std::uint8_t> bytes, const Request& request);

} // namespace phcom::modbus
