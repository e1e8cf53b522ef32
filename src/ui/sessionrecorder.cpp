#include "ui/sessionrecorder.h"

#include "client/writecheck.h"

#include "commissioning/recordhtml.h"
#include "operations/address.h"
#include "operations/reading.h"
#include "sensor/calibration.h"
#include "sensor/sensormap.h"
#include "ui/trendpicture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace phcom {

using namespace commissioning;

namespace {

constexpr qint64 kStatisticsEveryMs = 60 * 1000;

// A file name for a new journal in `folder`: the time of day, this process, and a count when
// a window of the same process started a session within the same second.
QString newJournalPath(const QString& folder) {
    const QString stem =
        recording::stampedPath(folder, QDateTime::currentDateTime(),
                               QStringLiteral("-%1").arg(QCoreApplication::applicationPid()));
    QString path = stem + QStringLiteral(".jsonl");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QStringLiteral("-%1.jsonl").arg(n);
    return path;
}

bool writeWhole(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    return false;
}

} // namespace

QString toolVersion() {
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral(PHCOM_VERSION) : version;
}

namespace {

ReplyVerdict verdictOf(client::WriteCheck::Verdict check, Outcome outcome) {
    switch (check) {
    case client::WriteCheck::Verdict::Verified:
        return ReplyVerdict::Confirmed;
    case client::WriteCheck::Verdict::Mismatch:
        return ReplyVerdict::Mismatch;
    case client::WriteCheck::Verdict::NoReply:
        return ReplyVerdict::NoReply;
    case client::WriteCheck::Verdict::BadReply:
        break;
    }
    switch (outcome) {
    case Outcome::Short:
        return ReplyVerdict::Incomplete;
    case Outcome::BadCrc:
        return ReplyVerdict::BadCrc;
    case Outcome::OtherAddress:
        return ReplyVerdict::WrongAddress;
    case Outcome::Exception:
        return ReplyVerdict::Exception;
    default:
        return ReplyVerdict::Mismatch;
    }
}

} // namespace

ReplyVerdict writeVerdict(const Exchange& exchange) {
    return verdictOf(client::checkWrite(exchange.request, exchange.view).verdict,
                     exchange.judgement.outcome);
}

ReplyVerdict writeVerdict(const client::Result& result) {
    if (result.portError)
        return ReplyVerdict::NotSent;
    return verdictOf(result.writeCheck().verdict, result.judgement.outcome);
}

QString SessionRecorder::defaultFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("sessions"));
}

SessionRecorder::SessionRecorder(FormState& state, Cycle& cycle, const QString& folder,
                                 QObject* parent)
    : QObject(parent), st_(state), cycle_(&cycle), journal_(toolVersion()) {
    QDir().mkpath(folder);
    journalPath_ = newJournalPath(folder);
    journal_.open(journalPath_);
    journal_.sessionStarted();
    cycleLineErrors_ = cycle.stats().lineErrors;
    sinceStatistics_.start();
    connect(&cycle, &Cycle::judged, this, &SessionRecorder::judged);
}

SessionRecorder::~SessionRecorder() {
    journalStatistics();
    journal_.sessionEnded();
}

void SessionRecorder::judged(const Exchange& exchange) {
    ++requests_;
    stats_.count(exchange.judgement);
    notePort();

    const bool ok = exchange.judgement.ok();
    switch (exchange.kind) {
    case Cycle::Measurement:
        // One reading a second is plenty for the record's trend picture, and keeps the
        // journal of a shift polled at 50 ms small.
        if (const auto reading = readingOf(exchange);
            reading && (!sinceReading_.isValid() || sinceReading_.elapsed() >= 1000)) {
            sinceReading_.start();
            journal_.readingTaken(reading->ph, reading->mv);
        }
        if (ok)
            noteAddress(exchange.request[0]);
        break;
    case Cycle::ParamRead:
        if (ok) {
            noteAddress(exchange.request[0]);
            noteParameterRead(exchange);
        }
        break;
    case Cycle::ParamWrite:
        noteWrite(exchange);
        break;
    case Cycle::Address:
        if (sensor::isAddressChange(exchange.request))
            noteWrite(exchange);
        else if (const auto station = stationFromReply(exchange.view, exchange.request))
            noteAddress(*station);
        break;
    default:
        break;
    }
    if (sinceStatistics_.hasExpired(kStatisticsEveryMs))
        journalStatistics();
}

void SessionRecorder::notePort() {
    const int baud = cycle_ ? cycle_->baud() : 0;
    if (st_.CommNum == port_ && baud == baud_)
        return;
    port_ = st_.CommNum;
    baud_ = baud;
    journal_.portOpened(QStringLiteral("COM%1").arg(port_), baud_);
}

void SessionRecorder::noteAddress(int address) {
    if (address_ == address)
        return;
    address_ = address;
    journal_.addressRead(address);
}

void SessionRecorder::noteParameterRead(const Exchange& exchange) {
    const modbus::ReplyView reply = exchange.view;
    if (!calibration::isRow(st_.ParamIndex) || reply.values.empty())
        return;
    journal_.parameterRead(Parameter(st_.ParamIndex), reply.values.front());
}

void SessionRecorder::noteWrite(const Exchange& exchange) {
    const Frame& request = exchange.request;
    const quint16 value = modbus::secondWord(request);
    const ReplyVerdict verdict = writeVerdict(exchange);
    if (sensor::isAddressChange(request)) {
        journal_.parameterWritten(Parameter::Address, value, verdict);
        if (verdict == ReplyVerdict::Confirmed) {
            journal_.addressChanged(request[0], value);
            address_ = value;
        }
        return;
    }
    const int row = modbus::firstWord(request) - calibration::kWriteBase;
    if (calibration::isRow(row))
        journal_.parameterWritten(Parameter(row), value, verdict);
}

void SessionRecorder::takeLineErrors() {
    if (!cycle_)
        return;
    // The cycle's count starts again with each start of cyclic reading.
    const quint64 now = cycle_->stats().lineErrors;
    lineErrors_ += now >= cycleLineErrors_ ? now - cycleLineErrors_ : now;
    cycleLineErrors_ = now;
}

LinkStatistics SessionRecorder::statistics() {
    takeLineErrors();
    LinkStatistics s;
    s.requests = qint64(requests_);
    s.validReplies = qint64(stats_.valid);
    s.crcErrors = qint64(stats_.crcErrors);
    s.wrongAddress = qint64(stats_.wrongAddress);
    s.exceptions = qint64(stats_.exceptions);
    s.noReply = qint64(stats_.noReply);
    s.lineErrors = qint64(lineErrors_);
    if (!stats_.responseMs.empty()) {
        s.responseMedianMs = stats_.medianMs();
        s.responseMaxMs = stats_.maxMs();
    }
    return s;
}

void SessionRecorder::journalStatistics() {
    const LinkStatistics now = statistics();
    if (journal_.record().statistics != now)
        journal_.statisticsUpdated(now);
    sinceStatistics_.restart();
}

void SessionRecorder::electrodeChecked(const ElectrodeCheckRecord& check) {
    journal_.electrodeChecked(check);
}

Record SessionRecorder::record() {
    journalStatistics();
    Record r = journal_.record();
    r.endedAt = QDateTime::currentDateTime();
    if (!r.trend.empty())
        r.trendPng = trendPng(r.trend);
    return r;
}

bool writeRecord(const Record& record, const QString& htmlPath, QString* jsonPath, QString* error) {
    const QFileInfo html(htmlPath);
    *jsonPath = html.dir().filePath(html.completeBaseName() + QStringLiteral(".json"));
    return writeWhole(htmlPath, recordToHtml(record).toUtf8(), error) &&
           writeWhole(*jsonPath, recordToJson(record), error);
}

std::optional<Record> recordFromJournal(const QString& path, QString* error) {
    auto record = SessionJournal::rebuild(path);
    if (!record) {
        *error = QCoreApplication::translate("Commissioning", "无法读取日志文件 %1")
                     .arg(QDir::toNativeSeparators(path));
        return std::nullopt;
    }
    if (!record->startedAt.isValid()) {
        *error = QCoreApplication::translate("Commissioning", "%1 不是调试会话日志")
                     .arg(QDir::toNativeSeparators(path));
        return std::nullopt;
    }
    if (record->trendPng.isEmpty() && !record->trend.empty())
        record->trendPng = trendPng(record->trend);
    return record;
}

} // namespace phcom
