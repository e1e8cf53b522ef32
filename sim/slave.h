#pragma once

#include "sim/model.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace phcom::sim {

using Bytes = std::vector<std::uint8_t>;

constexpr int kRegisterCount = 7;                  // holding registers 0 to 6
constexpr std::uint16_t kCalibrationBase = 0x0A04; // writes of registers 4..6 go to 0x0A04..6

// What the sensor made of one received frame.
enum class Disposition {
    Answered,     // a normal reply
    Exception,    // a five-byte exception reply
    BadCrc,       // the frame failed its CRC (noise, a damaged or truncated frame): silent
    OtherAddress, // addressed to another device: silent
    Broadcast,    // sent to address 0: carried out when it is a write, never answered
};
const char* dispositionName(Disposition d);

// The sensor's memory: its bus address, calibration registers and measurement model.
// Measurement registers 0..3 can be pinned to a fixed value, overriding the model.
struct SensorState {
    int address = 1;
    // How a write of the address register is answered: false, as the sensor does, in the
    // short form from the new address; true, as a standard Modbus slave echoes a write.
    bool standardAddressEcho = false;
    Calibration calibration;
    MeasurementModel model;
    std::array<std::optional<std::uint16_t>, 4> pinned;

    // Register values 0..6 as a read returns them now (without taking a new sample).
    std::array<std::uint16_t, kRegisterCount> registers() const;
    // Registers 4..6 set the calibration; 0..3 pin a measurement register. False for
    // any other register.
    bool setRegister(int reg, std::uint16_t value);
    // Hands registers 0..3 back to the model.
    void unpinAll() { pinned = {}; }
};

struct Response {
    Disposition disposition = Disposition::BadCrc;
    Bytes reply; // empty when the sensor stays silent
};

// The sensor's answer to one complete frame (CRC included), updating the state: function 3
// reads registers 0..6 (a read that covers any of 0..3 takes a new sample first); function 6
// writes 0x0A04..0x0A06 (echoed) or the address at 0x0B00 (1..247, answered from the new
// address as [new, 06, 01, new, CRC]); function 0x25 to address 0xFA (or to the sensor's
// own address) answers [address, 25, 01, address, CRC]. Unknown function, register or
// value: exception 01, 02 or 03.
Response respond(SensorState& state, std::span<const std::uint8_t> frame);

Bytes exceptionReply(std::uint8_t address, std::uint8_t function, std::uint8_t code);

// Cuts the received byte stream into frames. A frame ends as soon as its bytes form a
// request of known length with a valid CRC (8 bytes for every function but 0x0F/0x10,
// whose length follows from their byte count), so back-to-back requests are separated
// even when they arrive in one read. Bytes in front of a valid frame, and whatever is
// left after a silence on the line, come out as chunks of their own (which fail their CRC).
class FrameSplitter {
  public:
    using Clock = std::chrono::steady_clock;

    // The most bytes held while no frame is found in them: a runaway stream of noise is let
    // go of, but for what could still start a frame. Feed no more than room() at a time.
    static constexpr std::size_t kMaxHeld = 512;

    explicit FrameSplitter(std::chrono::microseconds silence) : silence_(silence) {}
    void setSilence(std::chrono::microseconds silence) { silence_ = silence; }
    std::chrono::microseconds silence() const { return silence_; }

    void feed(std::span<const std::uint8_t> bytes, Clock::time_point now);
    // The next frame or discarded chunk, if one is complete at `now`.
    std::optional<Bytes> next(Clock::time_point now);
    // When the bytes held now turn into a discarded chunk, unless more arrive.
    std::optional<Clock::time_point> deadline() const;
    std::size_t pending() const { return buffer_.size(); }
    // How many bytes may be fed before next() must let some go.
    std::size_t room() const { return buffer_.size() < kMaxHeld ? kMaxHeld - buffer_.size() : 0; }
    void clear() { buffer_.clear(); }

  private:
    Bytes take(std::size_t n);

    std::chrono::microseconds silence_;
    Bytes buffer_;
    Clock::time_point lastByte_{};
};

} // namespace phcom::sim
