/*
 * Plays the Modbus RTU side of the sensor: it cuts received bytes into chunks and works out the
 * reply to each. FrameSplitter collects bytes through feed() and hands out frames or rejected
 * bytes through next(), which is to be called until it returns nothing. respond() checks the CRC
 * and the address of such a chunk, applies it to a SensorState and returns the reply with its CRC,
 * or an empty one for silence.
 */
#include "sim/slave.h"

#include "modbus/crc16.h"
#include "modbus/rtureply.h"

namespace phcom::sim {

using namespace modbus;

namespace {

std::uint16_t word(std::span<const std::uint8_t> f, std::size_t at) {
    return static_cast<std::uint16_t>(f[at] << 8 | f[at + 1]);
}

Bytes finish(Bytes frame) {
    appendCrc(frame);
    return frame;
}

Response answer(Bytes reply) {
    return {Disposition::Answered, finish(std::move(reply))};
}

Response fail(std::uint8_t address, std::uint8_t function, std::uint8_t code) {
    return {Disposition::Exception, exceptionReply(address, function, code)};
}

// For address 5 and function 6 this gives 05 06 01 05 and the CRC.
Bytes addressReply(std::uint8_t address, std::uint8_t function) {
    return finish({address, function, 0x01, address});
}

// Length of a request starting at `f[0]`, as far as it can be told from its first bytes.
std::size_t requestLength(std::span<const std::uint8_t> f) {
    // Byte 6 is the byte count, with 7 bytes up to and including it and 2 of CRC after the data: a
    // write of two registers carries 4 data bytes and is 13 long.
    if (f.size() >= 7 && (f[1] == 0x0F || f[1] == 0x10))
        return 9 + std::size_t(f[6]);
    return 8;
}

} // namespace

const char* dispositionName(Disposition d) {
    switch (d) {
    case Disposition::Answered:
        return "answered";
    case Disposition::Exception:
        return "exception";
    case Disposition::BadCrc:
        return "bad-crc";
    case Disposition::OtherAddress:
        return "other-address";
    case Disposition::Broadcast:
        return "broadcast";
    }
    return "?";
}

Bytes exceptionReply(std::uint8_t address, std::uint8_t function, std::uint8_t code) {
    return finish({address, static_cast<std::uint8_t>(function | kExceptionBit), code});
}

std::array<std::uint16_t, kRegisterCount> SensorState::registers() const {
    std::array<std::uint16_t, 4> measured = model.read(calibration).registers();
    std::array<std::uint16_t, kRegisterCount> regs{};
    for (int i = 0; i < 4; ++i)
        regs[i] = pinned[i].value_or(measured[i]);
    regs[4] = calibration.acidScale;
    regs[5] = calibration.neutralOffset;
    regs[6] = calibration.alkalineScale;
    return regs;
}

bool SensorState::setRegister(int reg, std::uint16_t value) {
    switch (reg) {
    case 0:
    case 1:
    case 2:
    case 3:
        pinned[reg] = value;
        return true;
    case 4:
        calibration.acidScale = value;
        return true;
    case 5:
        calibration.neutralOffset = value;
        return true;
    case 6:
        calibration.alkalineScale = value;
        return true;
    default:
        return false;
    }
}

Response respond(SensorState& state, std::span<const std::uint8_t> frame) {
    // Address, function and CRC take 4 bytes, so the reads of frame[0] and frame[1] below stay in
    // range.
    if (frame.size() < 4 || !crcOk(frame))
        return {Disposition::BadCrc, {}};
    const std::uint8_t to = frame[0];
    const std::uint8_t fn = frame[1];
    const auto own = static_cast<std::uint8_t>(state.address);

    // Comes before the address check, because the asker does not know the address yet and learns
    // it from the reply.
    if (to == kAddressQueryTarget && fn == kFnReadAddress)
        return {Disposition::Answered, addressReply(own, kFnReadAddress)};
    const bool broadcast = to == 0;
    if (to != own && !broadcast)
        return {Disposition::OtherAddress, {}};

    Response r;
    if (fn == kFnReadHolding) {
        if (frame.size() != 8)
            r = fail(own, fn, kIllegalDataValue);
        else {
            const int start = word(frame, 2);
            const int count = word(frame, 4);
            // The count is judged before the range: 0 registers give an illegal value, while 3
            // registers from register 5 reach 8, past the 7 there are, and give an illegal
            // address.
            if (count < 1 || count > 125)
                r = fail(own, fn, kIllegalDataValue);
            else if (start + count > kRegisterCount)
                r = fail(own, fn, kIllegalDataAddress);
            else {
                // The step comes before the registers are copied, so one reply holds values of a
                // single sample. A read of the calibration alone leaves the model where it is.
                if (start < 4)
                    state.model.step();
                const auto regs = state.registers();
                Bytes reply{own, fn, static_cast<std::uint8_t>(2 * count)};
                for (int i = start; i < start + count; ++i) {
                    reply.push_back(static_cast<std::uint8_t>(regs[i] >> 8));
                    reply.push_back(static_cast<std::uint8_t>(regs[i] & 0xFF));
                }
                r = answer(std::move(reply));
            }
        }
    } else if (fn == kFnWriteSingle) {
        // Shorter frames must not be indexed this far; the zeros are never used, as the size is
        // refused first.
        const std::uint16_t reg = frame.size() == 8 ? word(frame, 2) : 0;
        const std::uint16_t value = frame.size() == 8 ? word(frame, 4) : 0;
        if (frame.size() != 8)
            r = fail(own, fn, kIllegalDataValue);
        else if (reg >= kCalibrationBase && reg < kCalibrationBase + 3) {
            // A write to 0x0A05 lands in register 5, where a read then finds it.
            state.setRegister(4 + (reg - kCalibrationBase), value);
            r = {Disposition::Answered, Bytes(frame.begin(), frame.end())};
        } else if (reg == kAddressRegister) {
            if (value < 1 || value > 247)
                r = fail(own, fn, kIllegalDataValue);
            else {
                // From here on the sensor answers to the new address only; `own` still holds the
                // old one.
                state.address = value;
                r = {Disposition::Answered,
                     state.standardAddressEcho
                         ? Bytes(frame.begin(), frame.end())
                         : addressReply(static_cast<std::uint8_t>(value), kFnWriteSingle)};
            }
        } else
            r = fail(own, fn, kIllegalDataAddress);
    } else if (fn == kFnReadAddress) {
        r = {Disposition::Answered, addressReply(own, kFnReadAddress)};
    } else {
        r = fail(own, fn, kIllegalFunction);
    }

    // Decided last, so that a broadcast write has already taken effect when its reply is dropped.
    if (broadcast)
        return {Disposition::Broadcast, {}};
    return r;
}

void FrameSplitter::feed(std::span<const std::uint8_t> bytes, Clock::time_point now) {
    // An empty feed must not restart the silence that lastByte_ measures.
    if (bytes.empty())
        return;
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    lastByte_ = now;
}

Bytes FrameSplitter::take(std::size_t n) {
    Bytes out(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(n));
    buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(n));
    return out;
}

std::optional<Bytes> FrameSplitter::next(Clock::time_point now) {
    const std::span<const std::uint8_t> all(buffer_);
    // Tries each start position, since noise may precede a request. With 3 stray bytes before a
    // valid frame, this call returns the 3 bytes and the next call finds the frame at position 0.
    for (std::size_t i = 0; i + 8 <= all.size(); ++i) {
        const auto rest = all.subspan(i);
        for (std::size_t len : {std::size_t(8), requestLength(rest)}) {
            if (len <= rest.size() && crcOk(rest.first(len)))
                return take(i > 0 ? i : len);
        }
    }
    // A runaway stream of noise: let go of all but what could still start a frame.
    if (buffer_.size() >= kMaxHeld)
        return take(buffer_.size() - 8);
    // Reached only when no valid frame is held, so the silence never cuts into a complete request.
    if (!buffer_.empty() && now - lastByte_ >= silence_)
        return take(buffer_.size());
    return std::nullopt;
}

std::optional<FrameSplitter::Clock::time_point> FrameSplitter::deadline() const {
    if (buffer_.empty())
        return std::nullopt;
    return lastByte_ + silence_;
}

} // namespace phcom::sim
