/*
 * Passes each result of the link through the session in a fixed order: the device is brought up to
 * date, the reading joins the trend, the settled flags are taken, the row goes to the record and
 * the publisher, and judged() comes last. Device changes meet in setDevice(), which also starts a
 * new part of the trend and drops the cached flags. Everything works on device_, so the order of
 * the steps in take() decides which device a reading is counted for.
 */
#include "session/session.h"

#include "publish/messages.h"
#include "publish/mqttpublisher.h"
#include "sensor/sensormap.h"

namespace phcom::session {

using client::Operation;

namespace {
// The station a result was sent to, when it names one: the address query goes to every
// sensor, a raw frame to whatever its bytes say.
std::optional<int> stationOf(const client::Result& r) {
    switch (r.operation) {
    case Operation::ReadMeasurement:
    case Operation::ReadParameter:
    case Operation::WriteParameter:
    case Operation::ChangeAddress:
        return int(r.request[0]);
    case Operation::ReadAddress:
    case Operation::Raw:
        break;
    }
    return std::nullopt;
}
} // namespace

Session::Session(client::SensorClient& link, const QString& version, QObject* parent)
    : QObject(parent), link_(link), recording_(version) {
    // linkChanged tells only of later changes, so the state at the start is handed over here.
    trend_.setLink(link.linkStatus());
    connect(&link, &client::SensorClient::linkChanged, &trend_, &SessionTrend::setLink);
    connect(&link, &client::SensorClient::finished, this, &Session::take);
}

Session::~Session() = default;

void Session::setTarget(const QString& target, int rate) {
    Device next = device_;
    next.target = target;
    next.rate = rate;
    setDevice(next);
}

void Session::setAddress(int address) {
    if (!sensor::isBusAddress(address))
        return;
    Device next = device_;
    next.address = address;
    setDevice(next);
}

void Session::setDevice(const Device& device) {
    // Each request sets its address again; without this test every result would begin a new device
    // in the trend.
    if (device == device_)
        return;
    const Device before = std::exchange(device_, device);
    trend_.beginDevice(device_);
    // An invalid time makes settledAt() work the flags out anew, so the new device does not
    // inherit those of the one before.
    settledAt_ = {};
    emit deviceChanged(device_, before);
}

void Session::setPublisher(publish::MqttPublisher* publisher) {
    publisher_ = publisher;
}

SettledFlags Session::settledAt(const QDateTime& time) {
    // Flags worked out at 10.00 s still serve at 10.24 s and are renewed at 10.25 s. A time before
    // the cached one renews them too.
    if (!settledAt_.isValid() || settledAt_ > time ||
        double(settledAt_.msecsTo(time)) / 1000.0 >= kSettledRefreshSeconds) {
        settled_ = settledFlagsAt(trend_, time);
        settledAt_ = time;
    }
    return settled_;
}

recording::RecordRow Session::rowOf(const Event& event) const {
    return recordRowOf(event.result, event.device, event.settled);
}

void Session::take(const client::Result& result) {
    if (result.probe)
        return;
    if (result.cancelled) { // nothing came of it; the asker still hears of its end
        emit judged({result, {}, {}, {}, device_});
        return;
    }
    // Done before the reading is added, so that the reading lands in the trend of the station that
    // sent it.
    if (const auto station = stationOf(result))
        setAddress(*station);
    Event event;
    event.result = result;
    if (result.operation == Operation::ReadMeasurement) {
        event.shown = client::readingByPosition(result);
        event.reading = client::readingOf(result);
        if (event.reading)
            trend_.add(result.time, *event.reading);
        event.settled = settledAt(result.time);
    }
    // Copied before a confirmed address change moves device_ below, so the event of that change
    // still carries the old address.
    event.device = device_;
    if (result.operation == Operation::ReadMeasurement) {
        const bool publishing =
            publisher_ && publisher_->state() != publish::MqttPublisher::State::Off;
        if (recording_.recording() || publishing) {
            const recording::RecordRow row = rowOf(event);
            recording_.append(row);
            if (publishing) {
                publisher_->publishReading(row);
                publisher_->setStatus(publish::statusAfter(row));
            }
        }
    }
    // A confirmed address change: the sensor answers at its new address from now on.
    if (result.operation == Operation::ChangeAddress)
        if (const auto address = client::reportedAddress(result))
            setAddress(*address);
    emit judged(event);
}

} // namespace phcom::session
