#pragma once

#include "client/judgement.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <deque>

namespace phcom {

// One line of the traffic of a session: a request written, a reply judged, bytes that came
// when no reply was due, or a request that went unanswered.
struct TrafficEntry {
    // Event: the link opened, went away or came back, or the result of an operation.
    enum class Kind { Request, Reply, Stray, NoReply, Event };
    QDateTime time; // UTC
    Kind kind = Kind::Request;
    QByteArray bytes;
    QString verdict;               // replies and unanswered requests: the status line's text
    double responseMs = -1;        // replies: the response time; -1 where there is none
    Outcome outcome = Outcome::Ok; // replies and unanswered requests: the judgement
};

// What an entry is, as the traffic view colours and filters it.
enum class TrafficClass {
    Request,
    Good,         // the reply asked for
    BadCrc,       // a whole reply with a wrong CRC
    OtherAddress, // a reply from another device
    Exception,    // the device reported an exception
    NoReply,      // nothing came in time
    Late,         // bytes that came when no reply was due: a reply too late, or noise
    OtherFault,   // another function, too short, too long, noise before the reply
    Event,        // the port opened, closed, went away, came back; a result
};
inline constexpr int kTrafficClasses = int(TrafficClass::Event) + 1;

TrafficClass classify(const TrafficEntry& entry);
// Whether entries of that class are faults of the link.
bool isFault(TrafficClass c);
// The name of a class, in the language in use.
QString className(TrafficClass c);

// One field of a frame, unfolded: "功能码" / "03" / "读保持寄存器".
struct TrafficField {
    QString name;
    QString value;    // as on the wire, in hex
    QString meaning;  // what it means for this sensor ("" when nothing more to say)
    bool bad = false; // wrong: a CRC that does not match, an exception
};

// The fields of `entry`'s bytes. A reply is read against `request`, the request written
// before it (empty when unknown): the registers it asked for give the values their meaning.
QList<TrafficField> unfold(const TrafficEntry& entry, const QByteArray& request = {});

// Whether `bytes` holds `needle` as a run of bytes (an empty needle is found nowhere).
bool containsBytes(const QByteArray& bytes, const QByteArray& needle);

// The traffic of a session, newest last, keeping the latest `capacity` entries.
class TrafficLog {
  public:
    explicit TrafficLog(std::size_t capacity = 10000) : capacity_(capacity) {}

    void add(TrafficEntry entry);
    void clear() { entries_.clear(); }
    const std::deque<TrafficEntry>& entries() const { return entries_; }
    std::size_t capacity() const { return capacity_; }
    // Entries added since the start, dropped ones included.
    quint64 total() const { return total_; }

    // Who reads the time of a line: a person (local time with offset) or a program reading
    // a saved file (UTC with "Z").
    enum class Stamp { Person, Machine };
    // The kind of an entry as a line names it: "发送", "接收", "多余", "超时", "事件".
    static QString kindText(TrafficEntry::Kind kind);
    // One entry as a line of text: time, direction, bytes in hex, verdict.
    static QString line(const TrafficEntry& entry, Stamp stamp = Stamp::Person);
    // The first line of a saved traffic file: what it holds and that its times are UTC.
    static QString fileHeader();
    // Every entry kept, one line each, as a file: the header, then UTC times.
    QString fileText() const;

  private:
    std::size_t capacity_;
    std::deque<TrafficEntry> entries_;
    quint64 total_ = 0;
};

} // namespace phcom
