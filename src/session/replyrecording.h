#pragma once

#include "client/result.h"
#include "recording/csvrecord.h"
#include "recording/trafficlog.h"
#include "session/device.h"

#include <QObject>
#include <optional>

namespace phcom {

class SessionTrend;

// What the settled columns of a line say: the verdict of each channel at the time of the
// reply, none where there was not enough data for one.
struct SettledFlags {
    std::optional<bool> ph;
    std::optional<bool> mv;
};

// The settled flags of the trend's channels at `time`.
SettledFlags settledFlagsAt(const SessionTrend& trend, const QDateTime& time);

// The line of the record for one judged measurement read: the time it was judged, the device
// (its line, line rate and station address), the values of a usable reply, the verdict word,
// the response time in ms to 0.1 ms (none without a reply), the settled flags and every byte
// received.
recording::RecordRow recordRowOf(const client::Result& result, const session::Device& device,
                                 const SettledFlags& settled);

// <folder>/<name>-traffic.log beside the record <folder>/<name>.csv.
QString trafficLogPathFor(const QString& recordPath);

// Recording of the session's measurement reads: one line of CSV per judged measurement read
// (a reply of any kind, or none), and optionally every request and reply in a traffic log
// beside it. Both files are appended to and flushed line by line. The first write that fails
// stops the recording, files closed, and failed() says so with the lines kept.
class ReplyRecording : public QObject {
    Q_OBJECT
  public:
    explicit ReplyRecording(const QString& version, QObject* parent = nullptr);

    // Starts recording into `recordPath`, and the traffic into `trafficPath` unless it is
    // empty; a recording under way is stopped first. Returns false, with the reason in
    // *error and nothing recording, when a file cannot be opened.
    bool start(const QString& recordPath, const QString& trafficPath, QString* error);
    // Stops recording; the lines written stay in the files.
    void stop();

    bool recording() const { return active_; }
    bool loggingTraffic() const { return active_ && traffic_.isOpen(); }
    QString recordPath() const { return recordPath_; }
    QString trafficPath() const { return trafficPath_; }
    // Lines of the record written whole since start, header not counted; kept after a stop.
    qint64 linesWritten() const { return csv_.linesWritten(); }

    // Writes a line while recording.
    void append(const recording::RecordRow& row);
    // Writes a request or a reply to the traffic log while it is kept.
    void appendTraffic(const QDateTime& time, recording::TrafficLog::Direction direction,
                       const QByteArray& bytes);

    // Test seams: the writers, to make a full disk with setMaxBytes().
    recording::CsvRecorder& recorder() { return csv_; }
    recording::TrafficLog& trafficLog() { return traffic_; }

  signals:
    // Recording began or ended (by stop() or by a failure).
    void recordingChanged(bool recording);
    // Writing failed and the recording stopped: why, which file, and how many lines were
    // kept.
    void failed(const QString& message);

  private:
    void fail(const recording::LineWriter& writer);

    recording::CsvRecorder csv_;
    recording::TrafficLog traffic_;
    QString recordPath_;
    QString trafficPath_;
    bool active_ = false;
};

} // namespace phcom
