/*
 * Steps through a list of register writes, each in two phases told apart by reading_: write, then
 * read back. next() only describes the request that is due; written(), readBack() and notSent()
 * move the run on, and the first failure ends it. While the state is Running, current_ is a valid
 * index into values_. Results that arrive out of turn are ignored.
 */
#include "commissioning/writeverify.h"

namespace phcom::commissioning {

void WriteVerify::start(int address, std::vector<std::pair<Parameter, int>> values) {
    address_ = address;
    values_ = std::move(values);
    current_ = 0;
    reading_ = false;
    entries_.clear();
    failure_.reset();
    state_ = values_.empty() ? State::Done : State::Running;
}

std::optional<WriteRequest> WriteVerify::next() const {
    if (state_ != State::Running)
        return std::nullopt;
    const auto& [parameter, value] = values_[current_];
    WriteRequest r;
    r.kind = reading_ ? WriteRequest::Kind::ReadBack : WriteRequest::Kind::Write;
    r.parameter = parameter;
    // Changing the address from 1 to 5 is written to 1 and read back at 5; address_ itself stays 1
    // until that answer is in.
    r.value = value;
    // An address change is read back at the new address; everything else at the current one.
    r.address = reading_ && parameter == Parameter::Address ? value : address_;
    return r;
}

void WriteVerify::notSent() {
    if (state_ != State::Running)
        return;
    // No entry is added here: an unsent write leaves no trace in entries_, and an unsent read-back
    // leaves its entry without a value.
    fail({WriteFailure::Kind::NotSent, values_[current_].first, ReplyVerdict::NotSent, {}});
}

void WriteVerify::written(const QDateTime& at, ReplyVerdict reply, std::optional<int> echoed) {
    if (state_ != State::Running || reading_)
        return;
    const auto& [parameter, value] = values_[current_];
    // Recorded before the reply is judged, so a refused write is kept too. The echoed value, where
    // there is one, takes the place of the value asked for.
    entries_.push_back({at, parameter, echoed.value_or(value), reply});
    if (reply != ReplyVerdict::Confirmed) {
        fail({WriteFailure::Kind::Refused, parameter, reply, {}});
        return;
    }
    reading_ = true;
}

void WriteVerify::readBack(std::optional<int> value) {
    if (state_ != State::Running || !reading_)
        return;
    const auto& [parameter, written] = values_[current_];
    // The last entry is the write being checked: written() added it just before setting reading_.
    WriteEntry& entry = entries_.back();
    entry.readBack = value;
    if (!value) {
        fail({WriteFailure::Kind::NoReadBack, parameter, entry.reply, {}});
        return;
    }
    if (*value != written) {
        fail({WriteFailure::Kind::ReadBackDiffers, parameter, entry.reply, value});
        return;
    }
    // Moved only after the comparison, so a failed address change leaves the old address in use.
    if (parameter == Parameter::Address)
        address_ = written;
    reading_ = false;
    if (++current_ == values_.size())
        state_ = State::Done;
}

std::vector<Parameter> WriteVerify::verified() const {
    std::vector<Parameter> done;
    for (const WriteEntry& e : entries_) {
        // Needs the read-back as well as the echo, so the write still in progress is not listed.
        if (e.reply == ReplyVerdict::Confirmed && e.readBack && *e.readBack == e.registerValue)
            done.push_back(e.parameter);
    }
    return done;
}

void WriteVerify::fail(WriteFailure failure) {
    failure_ = failure;
    state_ = State::Failed;
    reading_ = false;
}

} // namespace phcom::commissioning
