#pragma once

#include "commissioning/commissioningrecord.h"

#include <QDateTime>

#include <optional>
#include <vector>

// Writing to the sensor as a commissioning makes it: each value written, its echo judged, then
// read back and compared; an address change counts as made only once the sensor answers at the
// new address. Plain steps with no link and no widgets: the front end sends what `next()` asks
// for and hands back what came of it, and the steps keep what the record says of every write.
namespace phcom::commissioning {

// What the front end is to send next.
struct WriteRequest {
    enum class Kind {
        Write,    // write `value` to `parameter` at `address` (the new address for Address)
        ReadBack, // read `parameter` at `address`; for Address: any read at the new address
    };
    Kind kind = Kind::Write;
    Parameter parameter = Parameter::RangeScaling;
    int value = 0;   // the register value to write (the new address for Address)
    int address = 1; // the station address to send to
    bool operator==(const WriteRequest&) const = default;
};

// Why a run of writes stopped short.
struct WriteFailure {
    enum class Kind {
        NotSent,        // the request could not go out
        Refused,        // the reply was not the echo of the write (`reply` says what it was)
        NoReadBack,     // confirmed, but nothing usable came back when read
        ReadBackDiffers // read back as `readBack`, not as written
    };
    Kind kind = Kind::NotSent;
    Parameter parameter = Parameter::RangeScaling;
    ReplyVerdict reply = ReplyVerdict::NotSent;
    std::optional<int> readBack;
    bool operator==(const WriteFailure&) const = default;
};

class WriteVerify {
  public:
    enum class State { Idle, Running, Done, Failed };

    // Begins writing `values` (parameter and register value, in this order) to the sensor at
    // `address`, dropping a run under way. An Address entry is the new address; the writes after
    // it go to the new address. Nothing to write is Done at once.
    void start(int address, std::vector<std::pair<Parameter, int>> values);
    // The request to send now; empty unless running.
    std::optional<WriteRequest> next() const;
    // The request asked for could not go out.
    void notSent();
    // The reply to the write asked for, judged, with the register value it echoed (if any).
    void written(const QDateTime& at, ReplyVerdict reply, std::optional<int> echoed);
    // What the read-back asked for gave: the register value, or for an address change the
    // address that answered; empty when nothing usable came.
    void readBack(std::optional<int> value);

    State state() const { return state_; }
    const std::optional<WriteFailure>& failure() const { return failure_; }
    // Every write made so far in this run, with its echo and read-back, as the record keeps it.
    const std::vector<WriteEntry>& entries() const { return entries_; }
    // The parameters written and verified in this run, in order.
    std::vector<Parameter> verified() const;
    // The station address the sensor answers at now (moved by a verified address change).
    int address() const { return address_; }

  private:
    void fail(WriteFailure failure);

    State state_ = State::Idle;
    int address_ = 1;
    std::vector<std::pair<Parameter, int>> values_;
    std::size_t current_ = 0;
    bool reading_ = false; // the current value is written and confirmed; reading it back
    std::vector<WriteEntry> entries_;
    std::optional<WriteFailure> failure_;
};

} // namespace phcom::commissioning
