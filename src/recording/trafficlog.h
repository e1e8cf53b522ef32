#pragma once

#include "recording/linewriter.h"

namespace phcom::recording {

// Logs every request sent and every reply received as one line: UTC time, TX or RX, the bytes
// in spaced hex, e.g. "2026-12-15T07:53:41.123Z TX 01 03 00 00 00 04 44 09". Writing follows
// LineWriter: appended, flushed line by line, stopped at the first failure.
class TrafficLog : public LineWriter {
  public:
    enum class Direction { Request, Reply };

    explicit TrafficLog(const QString& version);

    bool open(const QString& path) { return LineWriter::open(path); }
    // Returns true only when the line is in the file.
    bool append(const QDateTime& time, Direction direction, QByteArrayView bytes);
};

// <folder>/phcom-YYYYMMDD-HHMMSS-traffic.log, from the time as given (normally local time).
QString defaultTrafficLogPath(const QString& folder, const QDateTime& time);

} // namespace phcom::recording
