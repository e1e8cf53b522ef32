#pragma once

#include "client/sensorclient.h"
#include "sensor/reading.h"
#include "session/device.h"
#include "session/replyrecording.h"
#include "session/sessiontrend.h"

#include <QObject>
#include <QPointer>
#include <optional>

namespace phcom::publish {
class MqttPublisher;
}

namespace phcom::session {

// One judged result as every front end sees it: the result, the reading decoded once, and
// what the session made of it.
struct Event {
    client::Result result;
    // A usable measurement read's values (client::readingOf); what the trend, the record and
    // the publisher take.
    std::optional<sensor::Reading> reading;
    // What the reply to a measurement read holds by position, valid or not (noise and garbage
    // included, from the frame's first byte): what the window's value boxes show, greyed
    // unless the reply is the one asked for.
    std::optional<sensor::Reading> shown;
    // The settled flags at the time of a measurement read, its own reading included.
    SettledFlags settled;
    // The device the result belongs to.
    Device device;
};

// A session of work: one target (a serial port at its settings, or a gateway) and one station
// address at a time. It takes every judged result of the one link once, whichever front end
// asked for it (a search's probes aside), decodes a measurement read once, keeps the session
// trend and its stability verdicts, feeds the record (CSV) and the publisher, and tells its
// front ends one event per result, carrying all they show.
//
// The device follows what goes over the link: the target is set by the front end that opens
// the link (setTarget), the station address is the one each read or write is sent to, and a
// confirmed address change moves it to the new one. Changing either ends the part of the
// session that belonged to the sensor before: deviceChanged() tells the front ends (their
// values are stale at once), and the trend keeps each device's readings apart.
class Session : public QObject {
    Q_OBJECT
  public:
    explicit Session(client::SensorClient& link, const QString& version, QObject* parent = nullptr);
    ~Session() override;

    client::SensorClient& link() { return link_; }
    const Device& device() const { return device_; }

    // The line the link is on now: "COM4" (or a device path) at `rate`, or a gateway with
    // `rate` 0. The station address stays until a request names another.
    void setTarget(const QString& target, int rate);
    // The station address the front end is about to talk to (before the first reply comes).
    void setAddress(int address);

    SessionTrend& trend() { return trend_; }
    const SessionTrend& trend() const { return trend_; }
    ReplyRecording& recording() { return recording_; }

    // Where readings are published while it is running: the publisher's state decides; the
    // session only hands it each measurement row and the status after it. None by default.
    void setPublisher(publish::MqttPublisher* publisher);

    // The record's line of a measurement read, as the record and the publisher take it.
    recording::RecordRow rowOf(const Event& event) const;

    // Takes a judged result as if the link had judged it (the link's own results come by
    // themselves).
    void take(const client::Result& result);

  signals:
    // One per judged result, after the trend, the record and the publisher have taken it.
    void judged(const phcom::session::Event& event);
    // The session is with another device now (`before` is the one it was with).
    void deviceChanged(const phcom::session::Device& device, const phcom::session::Device& before);

  private:
    void setDevice(const Device& device);
    // The settled flags now, worked out again at most every kSettledRefreshSeconds (the
    // verdict looks at every point of its window: some 600 at 20 readings a second).
    SettledFlags settledAt(const QDateTime& time);
    static constexpr double kSettledRefreshSeconds = 0.25;

    client::SensorClient& link_;
    Device device_;
    SessionTrend trend_;
    ReplyRecording recording_;
    QPointer<publish::MqttPublisher> publisher_;
    QDateTime settledAt_;
    SettledFlags settled_;
};

} // namespace phcom::session

Q_DECLARE_METATYPE(phcom::session::Event)
