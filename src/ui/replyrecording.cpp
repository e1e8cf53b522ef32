/*
 * Keeps measurement results as rows of a record file while a recording runs and, when asked, the
 * raw bytes of both directions in a separate traffic log. start() opens the files and connects the
 * log to the cycle's trafficAdded signal; take() turns a measurement exchange into a row, with the
 * trend's settled flags added. A row or traffic entry that cannot be written ends the whole
 * recording through fail(), which closes both files before it emits failed().
 */
#include "ui/replyrecording.h"

#include "operations/reading.h"
#include "ui/sessiontrend.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace phcom {

using analysis::Channel;
using analysis::Verdict;

SettledFlags settledFlagsAt(const SessionTrend& trend, const QDateTime& time) {
    const auto flag = [&](Channel channel) -> std::optional<bool> {
        const Verdict v = trend.stability(channel, time).verdict;
        // Three answers are kept apart: too little data gives no value at all, so that a row does
        // not claim "not settled" about a trend that could not be judged yet.
        if (v == Verdict::NotEnoughData)
            return std::nullopt;
        return v == Verdict::Settled;
    };
    return {flag(Channel::Ph), flag(Channel::Mv)};
}

recording::RecordRow recordRowOf(const Exchange& exchange, const QString& port, int rate,
                                 const SettledFlags& settled) {
    recording::RecordRow row;
    row.time = exchange.time;
    row.port = port;
    row.rate = rate;
    row.address = exchange.request[0];
    if (const std::optional<Reading> r = readingOf(exchange)) {
        row.ph = r->ph;
        row.mv = r->mv;
        row.ad = r->ad;
        row.fourth = r->fourth;
    }
    row.verdict = outcomeWord(exchange.judgement);
    // Left unset without a reply, as the elapsed time then measures only the wait. The count is
    // divided by 1000 first: 2500 goes to responseMsOf() as 2.5.
    if (exchange.judgement.outcome != Outcome::NoReply)
        row.responseMs =
            recording::responseMsOf(double(exchange.judgement.elapsed.count()) / 1000.0);
    row.phSettled = settled.ph;
    row.mvSettled = settled.mv;
    row.raw = exchange.reply;
    return row;
}

QString trafficLogPathFor(const QString& recordPath) {
    const QFileInfo info(recordPath);
    // Only the last suffix is dropped: "run.1.csv" gives "run.1-traffic.log" in the same folder.
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-traffic.log"));
}

ReplyRecording::ReplyRecording(Cycle& cycle, const FormState& state, const SessionTrend& trend,
                               const QString& version, QObject* parent)
    : QObject(parent), cycle_(cycle), st_(state), trend_(trend), csv_(version), traffic_(version) {}

bool ReplyRecording::start(const QString& recordPath, const QString& trafficPath, QString* error) {
    // A recording under way ends here, before the new files are tried, so it stays ended even when
    // start() then returns false. `error` must not be null.
    stop();
    if (!csv_.open(recordPath)) {
        *error = csv_.errorString();
        return false;
    }
    if (!trafficPath.isEmpty() && !traffic_.open(trafficPath)) {
        *error = traffic_.errorString();
        csv_.close();
        return false;
    }
    recordPath_ = recordPath;
    trafficPath_ = trafficPath;
    active_ = true;
    if (traffic_.isOpen())
        trafficLive_ = connect(&cycle_, &Cycle::trafficAdded, this, &ReplyRecording::takeTraffic);
    emit recordingChanged(true);
    return true;
}

void ReplyRecording::stop() {
    if (!active_)
        return;
    // Cleared before the signal goes out, so a slot that calls stop() again returns at once.
    active_ = false;
    disconnect(trafficLive_);
    csv_.close();
    traffic_.close();
    emit recordingChanged(false);
}

void ReplyRecording::take(const Exchange& exchange) {
    if (!recording() || exchange.kind != Cycle::Measurement)
        return;
    const SettledFlags settled = settledFlagsAt(trend_, exchange.time);
    const QString port = QStringLiteral("COM%1").arg(st_.CommNum);
    if (!csv_.append(recordRowOf(exchange, port, cycle_.baud(), settled)))
        fail(csv_);
}

void ReplyRecording::takeTraffic(const TrafficEntry& entry) {
    if (entry.bytes.isEmpty() || !traffic_.isOpen())
        return;
    // Whatever is not a request is logged as a reply.
    const auto direction = entry.kind == TrafficEntry::Kind::Request
                               ? recording::TrafficLog::Direction::Request
                               : recording::TrafficLog::Direction::Reply;
    if (!traffic_.append(entry.time, direction, entry.bytes))
        fail(traffic_);
}

void ReplyRecording::fail(const recording::LineWriter& writer) {
    // Composed before stop() closes the writers, while the error text and the line count still
    // describe the recording that failed.
    const QString message = writer.errorString() + QLatin1Char('\n') +
                            tr("记录文件 %1 中已保存 %2 行测量数据。")
                                .arg(QDir::toNativeSeparators(recordPath_))
                                .arg(linesWritten());
    stop();
    emit failed(message);
}

} // namespace phcom
