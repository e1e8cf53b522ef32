#pragma once

#include <QByteArray>
#include <QDateTime>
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
    QString verdict;        // replies and unanswered requests: the status line's text
    double responseMs = -1; // replies: the response time; -1 where there is none
};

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

    // One entry as a line of text: time, direction, bytes in hex, verdict.
    static QString line(const TrafficEntry& entry);
    // Every entry kept, one line each.
    QString text() const;

  private:
    std::size_t capacity_;
    std::deque<TrafficEntry> entries_;
    quint64 total_ = 0;
};

} // namespace phcom
