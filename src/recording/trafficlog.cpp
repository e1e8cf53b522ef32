/*
 * Formats each request or reply as one line and leaves the file, its header and the handling of
 * failures to the base class.
 */
#include "recording/trafficlog.h"

namespace phcom::recording {

TrafficLog::TrafficLog(const QString& version)
    : LineWriter(version, "traffic; TX request, RX reply, bytes in hex; time in UTC") {}

bool TrafficLog::append(const QDateTime& time, Direction direction, QByteArrayView bytes) {
    QByteArray line = utcStamp(time) + (direction == Direction::Request ? " TX" : " RX");
    // Without bytes the line ends at TX or RX, with no trailing blank.
    if (!bytes.isEmpty())
        line += ' ' + hexBytes(bytes);
    return writeLine(line);
}

QString defaultTrafficLogPath(const QString& folder, const QDateTime& time) {
    return stampedPath(folder, time, QStringLiteral("-traffic.log"));
}

} // namespace phcom::recording
