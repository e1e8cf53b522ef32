/*
 * Turns a judged result into a row of the CSV record, and keeps that record and an optional
 * traffic log open between start() and stop(). Rows come in through append() and raw bytes through
 * appendTraffic(); a failed write in either goes to fail(), which ends the recording before it
 * reports. active_ guards both paths: it is set only once the files asked for are open.
 */
#include "session/replyrecording.h"

#include "session/sessiontrend.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace phcom {

using analysis::Channel;
using analysis::Verdict;

SettledFlags settledFlagsAt(const SessionTrend& trend, const QDateTime& time) {
    const auto flag = [&](Channel channel) -> std::optional<bool> {
        const Verdict v = trend.stability(channel, time).verdict;
        // Too little data gives an empty flag, which is not the same as false, "not settled".
        if (v == Verdict::NotEnoughData)
            return std::nullopt;
        return v == Verdict::Settled;
    };
    return {flag(Channel::Ph), flag(Channel::Mv)};
}

recording::RecordRow recordRowOf(const client::Result& result, const session::Device& device,
                                 const SettledFlags& settled) {
    recording::RecordRow row;
    row.time = result.time;
    row.port = device.target;
    row.rate = device.rate;
    row.address = result.request[0];
    // Without a usable reading the four values stay at their defaults, while the verdict word and
    // the received bytes are still filled in.
    if (const std::optional<sensor::Reading> r = client::readingOf(result)) {
        row.ph = r->ph;
        row.mv = r->mv;
        row.ad = r->ad;
        row.fourth = r->fourth;
    }
    row.verdict = result.word();
    if (const auto ms = result.responseMs())
        row.responseMs = recording::responseMsOf(*ms);
    row.phSettled = settled.ph;
    row.mvSettled = settled.mv;
    row.raw = result.received;
    return row;
}

QString trafficLogPathFor(const QString& recordPath) {
    const QFileInfo info(recordPath);
    // Only the last suffix is dropped, so "run.1.csv" gives "run.1-traffic.log".
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-traffic.log"));
}

ReplyRecording::ReplyRecording(const QString& version, QObject* parent)
    : QObject(parent), csv_(version), traffic_(version) {}

bool ReplyRecording::start(const QString& recordPath, const QString& trafficPath, QString* error) {
    stop();
    if (!csv_.open(recordPath)) {
        *error = csv_.errorString();
        return false;
    }
    if (!trafficPath.isEmpty() && !traffic_.open(trafficPath)) {
        *error = traffic_.errorString();
        // active_ is still false here, so stop() would return early and leave the CSV open.
        csv_.close();
        return false;
    }
    recordPath_ = recordPath;
    trafficPath_ = trafficPath;
    active_ = true;
    emit recordingChanged(true);
    return true;
}

void ReplyRecording::stop() {
    if (!active_)
        return;
    // Cleared before the signal, so a slot that calls stop() again finds nothing to do.
    active_ = false;
    csv_.close();
    traffic_.close();
    emit recordingChanged(false);
}

void ReplyRecording::append(const recording::RecordRow& row) {
    if (active_ && !csv_.append(row))
        fail(csv_);
}

void ReplyRecording::appendTraffic(const QDateTime& time,
                                   recording::TrafficLog::Direction direction,
                                   const QByteArray& bytes) {
    if (bytes.isEmpty() || !loggingTraffic())
        return;
    if (!traffic_.append(time, direction, bytes))
        fail(traffic_);
}

void ReplyRecording::fail(const recording::LineWriter& writer) {
    const QString message = writer.errorString() + QLatin1Char('\n') +
                            tr("记录文件 %1 中已保存 %2 行测量数据。")
                                .arg(QDir::toNativeSeparators(recordPath_))
                                .arg(linesWritten());
    // recordingChanged(false) therefore comes before failed(), and a slot of failed() may start a
    // new recording.
    stop();
    emit failed(message);
}

} // namespace phcom
