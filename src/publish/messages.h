#pragma once

#include "recording/csvrecord.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace phcom::publish {

// One message for the broker. Everything goes with QoS 1.
struct Message {
    QString topic;
    QByteArray payload;
    bool retain = false;
    bool reading = false; // a reading: counted, and the first to go when the queue is full
};

// The words of the status topic: the poller runs and the sensor answers; the poller has
// ended (or vanished: the last will); the sensor does not answer; the line to it is gone.
namespace status {
inline constexpr const char* kOnline = "online";
inline constexpr const char* kOffline = "offline"; // also the last will
inline constexpr const char* kNotAnswering = "not answering";
inline constexpr const char* kLineLost = "line lost";
} // namespace status

// The status after a judged reading: "not answering" when no reply came, "line lost" when
// the port failed, else "online".
QString statusAfter(const recording::RecordRow& row);

// `name` as one level of a topic: every run of characters other than letters, digits, '.',
// '-' and '_' becomes one '_' ("tcp://10.0.0.5:502" gives "tcp_10.0.0.5_502"), so that no
// '/', '+' or '#' reaches the topic; "_" for an empty name.
QString topicLevel(const QString& name);

// phcom/<tag or port>/<address>: the topics of one sensor lie below it.
QString topicBase(const QString& tagOrPort, int address);
QString readingTopic(const QString& base);
QString statusTopic(const QString& base);
QString summaryTopic(const QString& base);

// A reading as one JSON object: its number in the run (`seq`, from 1), the time in ISO 8601
// UTC with ms, port (or connection), address, ph, mv, ad (null where the reply had none),
// verdict, response_ms (null without a reply), ph_settled and mv_settled (null without enough
// data for a verdict).
QByteArray readingPayload(const recording::RecordRow& row, qint64 seq);

// Home Assistant's MQTT discovery: a retained config message for a pH and a mV sensor entity
// of one device (the sensor at `address` behind `tagOrPort`), reading their state from the
// reading topic below `base` and their availability from its status topic.
QList<Message> discoveryMessages(const QString& base, const QString& tagOrPort, int address);

} // namespace phcom::publish
