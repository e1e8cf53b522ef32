#include "modbus/rtureply.h"

#include "modbus/crc16.h"

#include <algorithm>

namespace phcom::modbus {

namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint16_t word(Bytes f, std::size_t at) {
    return static_cast<std::uint16_t>(f[at] << 8 | f[at + 1]);
}

bool readsRegisters(std::uint8_t fn) {
    return fn == kFnReadHolding || fn == kFnReadInput;
}

bool readsBits(std::uint8_t fn) {
    return fn == 0x01 || fn == 0x02;
}

bool echoesWrite(std::uint8_t fn) {
    return fn == 0x05 || fn == kFnWriteSingle || fn == 0x0F || fn == 0x10;
}

bool writesAddress(const Request& r) {
    return r[1] == kFnWriteSingle && firstWord(r) == kAddressRegister;
}

bool isAddressQuery(const Request& r) {
    return r[0] == kAddressQueryTarget && r[1] == kFnReadAddress;
}

// Functions whose reply carries its byte count in byte 2: 5 + that count bytes in all.
bool countsBytes(std::uint8_t fn) {
    return readsRegisters(fn) || readsBits(fn) || fn == 0x0C || fn == 0x11 || fn == 0x14 ||
           fn == 0x15 || fn == 0x17;
}

// The length of a reply frame that starts at f[0], as far as its first bytes tell; 0 when
// its function gives no length (the frame ends where a valid CRC closes it).
std::size_t frameLength(Bytes f, const Request& r, std::size_t expected) {
    if (f.size() < 2)
        return expected;
    const std::uint8_t fn = f[1];
    if (fn & kExceptionBit)
        return 5;
    if (countsBytes(fn)) {
        if (f.size() >= 3)
            return 5 + std::size_t(f[2]);
        return fn == r[1] ? expected : 0;
    }
    if (fn == kFnWriteSingle && writesAddress(r))
        return f.size() >= 3 && f[2] != 0x01 ? 8 : 6;
    if (echoesWrite(fn) || fn == 0x08 || fn == 0x0B)
        return 8;
    if (fn == 0x16)
        return 10;
    if (fn == kFnReadAddress)
        return 6;
    return 0;
}

// The longest frame Modbus RTU has: address, 253 bytes of PDU, CRC.
constexpr std::size_t kMaxFrame = 256;

// The shortest run from f[0] on that a valid CRC closes (address, function and the CRC at
// least, kMaxFrame at most); 0 when none does.
std::size_t crcClosedLength(Bytes f) {
    const std::size_t last = std::min(f.size(), kMaxFrame);
    if (last < 4)
        return 0;
    std::uint16_t crc = crc16Add(crc16Add(0xFFFF, f[0]), f[1]);
    for (std::size_t n = 4; n <= last; ++n) {
        if (f[n - 2] == (crc & 0xFF) && f[n - 1] == (crc >> 8))
            return n;
        crc = crc16Add(crc, f[n - 2]);
    }
    return 0;
}

bool addressMatches(std::uint8_t a, const Request& r) {
    if (isAddressQuery(r))
        return a >= 1 && a <= 247;
    return a == r[0] || (writesAddress(r) && a == secondWord(r));
}

// Whether a frame could start at f[0]: the address and function asked.
bool plausibleHead(Bytes f, const Request& r) {
    return f.size() >= 2 && addressMatches(f[0], r) && (f[1] & ~kExceptionBit) == r[1];
}

ReplyView::Verdict verdictOf(const ReplyView& v) {
    using V = ReplyView::Verdict;
    if (!v.complete)
        return V::Incomplete;
    if (!v.crcOk)
        return V::BadCrc;
    if (!v.addressMatches)
        return V::OtherAddress;
    if (!v.functionMatches)
        return V::OtherFunction;
    if (v.exception)
        return V::Exception;
    if (!v.lengthAsExpected)
        return V::UnexpectedLength;
    return V::Ok;
}

ReplyView describe(Bytes bytes, std::size_t start, std::size_t length, const Request& r,
                   std::size_t expected, bool crcValid) {
    ReplyView v;
    v.noise = start;
    v.length = length;
    v.expected = expected;
    const std::size_t available = bytes.size() - start;
    v.complete = available >= length;
    v.missing = v.complete ? 0 : length - available;
    v.extra = v.complete ? available - length : 0;
    v.crcOk = crcValid;
    const Bytes f = bytes.subspan(start, std::min(length, available));
    if (f.size() >= 1) {
        v.address = f[0];
        v.addressMatches = addressMatches(f[0], r);
    }
    if (f.size() >= 2) {
        v.function = f[1];
        v.exception = (f[1] & kExceptionBit) != 0;
        v.functionMatches = (f[1] & ~kExceptionBit) == r[1];
    }
    if (v.exception && f.size() >= 3)
        v.exceptionCode = f[2];
    v.lengthAsExpected =
        v.exception ? length == 5
                    : expected == 0 || length == expected || (writesAddress(r) && length == 8);

    if (v.complete && !v.exception) {
        const std::uint8_t fn = v.function;
        if (readsRegisters(fn)) {
            for (std::size_t at = 3; at + 1 < length - 2; at += 2)
                v.values.push_back(word(f, at));
        } else if (echoesWrite(fn) && length == 8) {
            v.echoRegister = word(f, 2);
            v.echoValue = word(f, 4);
        } else if (fn == kFnReadAddress || (fn == kFnWriteSingle && length == 6)) {
            v.reportedAddress = f[3];
        }
    }
    v.verdict = verdictOf(v);
    return v;
}

} // namespace

std::string_view exceptionName(std::uint8_t code) {
    switch (code) {
    case kIllegalFunction:
        return "illegal-function";
    case kIllegalDataAddress:
        return "illegal-data-address";
    case kIllegalDataValue:
        return "illegal-data-value";
    case kServerDeviceFailure:
        return "server-device-failure";
    case kAcknowledge:
        return "acknowledge";
    case kServerBusy:
        return "server-busy";
    case kMemoryParityError:
        return "memory-parity-error";
    case kGatewayPathUnavailable:
        return "gateway-path-unavailable";
    case kGatewayTargetFailed:
        return "gateway-target-failed";
    default:
        return {};
    }
}

std::size_t expectedReplyLength(const Request& request) {
    const std::uint8_t fn = request[1];
    const std::uint16_t count = secondWord(request);
    if (readsRegisters(fn))
        return 5 + 2 * std::size_t(count);
    if (readsBits(fn))
        return 5 + (std::size_t(count) + 7) / 8;
    if (writesAddress(request) || fn == kFnReadAddress)
        return 6;
    if (echoesWrite(fn) || fn == 0x08 || fn == 0x0B)
        return 8;
    if (fn == 0x16)
        return 10;
    return 0;
}

ReplyView parseReply(std::span<const std::uint8_t> bytes, const Request& request) {
    const std::size_t expected = expectedReplyLength(request);
    // A frame whose length its first bytes tell, closed by a valid CRC there.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const Bytes rest = bytes.subspan(i);
        const std::size_t length = frameLength(rest, request, expected);
        if (length > 0 && length <= rest.size() && crcOk(rest.first(length)))
            return describe(bytes, i, length, request, expected, true);
    }
    // From the address asked: a frame of a function that tells no length, or one of the
    // function asked longer than it says, ends where a valid CRC closes it.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        const Bytes rest = bytes.subspan(i);
        if (!addressMatches(rest[0], request))
            continue;
        const std::size_t told = frameLength(rest, request, expected);
        if (told != 0 && !plausibleHead(rest, request))
            continue;
        const std::size_t closed = crcClosedLength(rest);
        if (closed > 0 && (told == 0 || closed > told))
            return describe(bytes, i, closed, request, expected, true);
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (plausibleHead(bytes.subspan(i), request)) {
            start = i;
            break;
        }
    }
    std::size_t length = frameLength(bytes.subspan(start), request, expected);
    if (length == 0) // no length told and no CRC closes it yet: at least one more byte
        length = std::max<std::size_t>(bytes.size() - start + 1, 4);
    return describe(bytes, start, length, request, expected, false);
}

} // namespace phcom::modbus
