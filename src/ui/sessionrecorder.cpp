/*
 * Follows a commissioning session and writes what happened to a journal, from which the record is
 * made. Judged exchanges arrive from the cycle in judged(), which counts them and hands readings,
 * parameter reads, writes and changes of port or address to journal_; a timer adds the link
 * statistics. record() gives the session so far, and recordFromJournal() rebuilds a record from a
 * journal file. writeRecord() saves a record as an HTML page with a JSON file beside it. A journal
 * failure is told once, by checkJournal().
 */
#include "ui/sessionrecorder.h"

#include "client/writecheck.h"

#include "commissioning/recordhtml.h"
#include "operations/address.h"
#include "operations/cycle.h"
#include "operations/portsetup.h"
#include "phcom/version.h"
#include "platform/safefile.h"
#include "records/library.h"
#include "sensor/calibration.h"
#include "sensor/sensormap.h"
#include "ui/trendpicture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>

namespace phcom {

using namespace commissioning;

namespace {

// Statistics are looked at this often but journalled only when they differ from the last ones, so
// an idle link adds nothing to the journal.
constexpr int kStatisticsEveryMs = 1000;

// A file name for a new journal in `folder`: the time of day, this process, and a count when
// a window of the same process started a session within the same second.
QString newJournalPath(const QString& folder) {
    const QString stem =
        recording::stampedPath(folder, QDateTime::currentDateTime(),
                               QStringLiteral("-%1").arg(QCoreApplication::applicationPid()));
    QString path = stem + QStringLiteral(".jsonl");
    // Counting starts at 2, the first name being number one: when "x-4711.jsonl" is taken,
    // "x-4711-2.jsonl" is tried next.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QStringLiteral("-%1.jsonl").arg(n);
    return path;
}

// Why `file` failed, a full disk named.
QString failure(const QSaveFile& file) {
    const QString why = file.error() == QFileDevice::ResourceError ? files::problemText(ENOSPC)
                                                                   : file.errorString();
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file.fileName()), why);
}

} // namespace

QString toolVersion() {
    // The version built in stands in when the application has set none.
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
    // A bad reply leaves the switch, so that the outcome below can say what was bad about it; the
    // other verdicts are final as they are.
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

ReplyVerdict writeVerdict(const client::Result& result) {
    // Comes first: after a port error there is no reply to check the write against.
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
    // A nonzero result is an error number. The journal is then left unopened, but the recorder
    // goes on feeding it and journalError() reports the folder.
    if (const int problem = files::makePrivateFolder(folder)) {
        folderError_ = QCoreApplication::translate("Commissioning", "会话日志文件夹 %1 不可用：%2")
                           .arg(QDir::toNativeSeparators(folder), files::problemText(problem));
    } else {
        journalPath_ = newJournalPath(folder);
        journal_.open(journalPath_);
    }
    journal_.sessionStarted();
    // The starting point for takeLineErrors(): errors the cycle counted before this session are
    // not charged to it.
    cycleLineErrors_ = cycle.stats().lineErrors;
    connect(&cycle, &Cycle::judged, this, &SessionRecorder::judged);
    statisticsTimer_.setInterval(kStatisticsEveryMs);
    connect(&statisticsTimer_, &QTimer::timeout, this, &SessionRecorder::journalStatistics);
    statisticsTimer_.start();
    // Told from the event loop, once whoever shows it is connected.
    QTimer::singleShot(0, this, &SessionRecorder::checkJournal);
}

SessionRecorder::~SessionRecorder() {
    // Goes before the end of the session, or the counts since the last timer tick would be lost
    // from the journal. A process that dies never gets here, and its journal lacks the end.
    journalStatistics();
    journal_.sessionEnded();
}

QString SessionRecorder::journalError() const {
    // The folder's error outranks the journal's own, being the cause when no file was opened. An
    // empty result means that nothing failed.
    if (!folderError_.isEmpty())
        return folderError_;
    if (journal_.errorNumber() != 0)
        return QStringLiteral("%1：%2").arg(QDir::toNativeSeparators(journal_.fileName()),
                                            files::problemText(journal_.errorNumber()));
    return journal_.errorString();
}

void SessionRecorder::checkJournal() {
    if (failureTold_ || journalError().isEmpty())
        return;
    // Set before the signal, so that a slot leading back here cannot have the failure told twice.
    failureTold_ = true;
    emit journalFailed(journalError());
}

void SessionRecorder::judged(const session::Event& event) {
    const client::Result& exchange = event.result;
    ++requests_;
    stats_.count(exchange.judgement);
    // Before the exchange itself is noted, so that the journal names a new port ahead of what was
    // read over it.
    notePort();

    const bool ok = exchange.judgement.ok();
    switch (exchange.tag) {
    case Cycle::Measurement:
        // One reading a second is plenty for the record's trend picture, and keeps the
        // journal of a shift polled at 50 ms small.
        if (const auto& reading = event.reading;
            reading && (!sinceReading_.isValid() || sinceReading_.elapsed() >= 1000)) {
            // Restarted only when a reading is kept, so the second runs from the last one
            // journalled: at a poll every 50 ms, about one in twenty goes in.
            sinceReading_.start();
            journal_.readingTaken(reading->ph, reading->mv);
        }
        // The address asked counts as the sensor's only once a good reply has come from it.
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
        // Two kinds of exchange share this tag: a change of address is a write, and anything else
        // is a query whose reply may name the station. No station in the reply leaves the known
        // address alone.
        if (sensor::isAddressChange(exchange.request))
            noteWrite(exchange);
        else if (const auto station = stationFromReply(exchange.view, exchange.request))
            noteAddress(*station);
        break;
    default:
        break;
    }
    checkJournal();
}

void SessionRecorder::notePort() {
    const int baud = cycle_ ? cycle_->baud() : 0;
    // Runs for each judged exchange, but journals only a change of port number or baud rate.
    if (st_.CommNum == port_ && baud == baud_)
        return;
    port_ = st_.CommNum;
    baud_ = baud;
    // Everything after the first comma of the settings goes to framingName(): "9600,n,8,1" gives
    // "n,8,1".
    journal_.portOpened(QStringLiteral("COM%1").arg(port_), baud_,
                        cycle_ ? PortSetup::framingName(cycle_->comm().Settings().section(u',', 1))
                               : QString());
}

void SessionRecorder::noteAddress(int address) {
    if (address_ == address)
        return;
    address_ = address;
    journal_.addressRead(address);
}

void SessionRecorder::noteParameterRead(const client::Result& exchange) {
    const modbus::ReplyView reply = exchange.view;
    // The row comes from the form's ParamIndex and not from the request, so the index must still
    // be the one the read was made for. Rows outside the calibration table are not journalled.
    if (!calibration::isRow(st_.ParamIndex) || reply.values.empty())
        return;
    journal_.parameterRead(Parameter(st_.ParamIndex), reply.values.front());
}

void SessionRecorder::noteWrite(const client::Result& exchange) {
    const modbus::Request& request = exchange.request;
    const quint16 value = modbus::secondWord(request);
    const ReplyVerdict verdict = writeVerdict(exchange);
    if (sensor::isAddressChange(request)) {
        journal_.parameterWritten(Parameter::Address, value, verdict);
        // The write is journalled whatever its verdict, but only a confirmed one moves the session
        // to the new address: request[0] is still the old one. With address_ set here, the next
        // good reading from the new address is no news to noteAddress().
        if (verdict == ReplyVerdict::Confirmed) {
            journal_.addressChanged(request[0], value);
            address_ = value;
        }
        return;
    }
    // The register's distance from kWriteBase is the table row: kWriteBase + 3 is row 3. Writes
    // that land outside the table are left out.
    const int row = modbus::firstWord(request) - calibration::kWriteBase;
    if (calibration::isRow(row))
        journal_.parameterWritten(Parameter(row), value, verdict);
}

void SessionRecorder::takeLineErrors() {
    if (!cycle_)
        return;
    // The cycle's count starts again with each start of cyclic reading.
    const quint64 now = cycle_->stats().lineErrors;
    // A count below the last one seen means a restart, so all of it is new. From 7 to 9 adds 2;
    // from 7 to 3 adds 3.
    lineErrors_ += now >= cycleLineErrors_ ? now - cycleLineErrors_ : now;
    cycleLineErrors_ = now;
}

LinkStatistics SessionRecorder::statistics() {
    // Brings the line errors up to date first, so asking for statistics also moves the recorder's
    // own count on.
    takeLineErrors();
    LinkStatistics s;
    s.requests = qint64(requests_);
    s.validReplies = qint64(stats_.valid);
    s.crcErrors = qint64(stats_.crcErrors);
    s.wrongAddress = qint64(stats_.wrongAddress);
    s.exceptions = qint64(stats_.exceptions);
    s.noReply = qint64(stats_.noReply);
    s.lineErrors = qint64(lineErrors_);
    // Without a timed reply there is no median or maximum to take, and the two fields keep their
    // defaults.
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
    checkJournal();
}

void SessionRecorder::electrodeChecked(const ElectrodeCheckRecord& check) {
    journal_.electrodeChecked(check);
    checkJournal();
}

Record SessionRecorder::record() {
    // Brings the journal's record up to the moment before it is copied.
    journalStatistics();
    Record r = journal_.record();
    // Set on the copy only: the session itself goes on, and its journal gets no end from this.
    r.endedAt = QDateTime::currentDateTime();
    if (!r.trend.empty() || !r.trendSpans.empty())
        r.trendPng = trendPng(r.trendSpans, r.trend);
    return r;
}

bool writeRecord(const Record& record, const QString& htmlPath, QString* jsonPath, QString* error) {
    const QFileInfo html(htmlPath);
    *jsonPath = html.dir().filePath(html.completeBaseName() + QStringLiteral(".json"));
    const QByteArray contents[] = {recordToHtml(record).toUtf8(), recordToJson(record)};
    // Unbuffered, so that a short write shows in write()'s result: both files are written
    // out in full (the disk's room taken) before either replaces what is at its name.
    QSaveFile page(htmlPath);
    QSaveFile data(*jsonPath);
    QSaveFile* const parts[] = {&page, &data};
    // Nothing is replaced in this loop. If either file cannot be opened or written in full, both
    // are cancelled and what was at the two names stays.
    for (int i = 0; i < 2; ++i) {
        QSaveFile& file = *parts[i];
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
            file.write(contents[i]) != contents[i].size()) {
            *error = failure(file);
            page.cancelWriting();
            data.cancelWriting();
            return false;
        }
    }
    // Has to be asked before the commit; afterwards a page exists either way, and the clean-up
    // below could not tell a new one from one that replaced an older.
    const bool hadPage = QFileInfo::exists(htmlPath);
    // The page goes first: if its commit fails, the data file is still uncommitted and can simply
    // be cancelled.
    if (!page.commit()) {
        *error = failure(page);
        data.cancelWriting();
        return false;
    }
    if (!data.commit()) {
        *error = failure(data);
        if (!hadPage) // no page without its data
            QFile::remove(htmlPath);
        return false;
    }
    records::enterSaved(htmlPath, *jsonPath); // a failure is said on its own; the record stands
    return true;
}

std::optional<Record> recordFromJournal(const QString& path, QString* error) {
    const JournalReading reading = SessionJournal::read(path);
    if (!reading.record) {
        *error = QCoreApplication::translate("Commissioning", "无法读取日志文件 %1：%2")
                     .arg(QDir::toNativeSeparators(path), files::problemText(reading.problem));
        return std::nullopt;
    }
    std::optional<Record> record = reading.record;
    // A file can be read and still hold no session; a valid start time is what tells a session
    // journal from other files.
    if (!record->startedAt.isValid()) {
        *error = QCoreApplication::translate("Commissioning", "%1 不是调试会话日志")
                     .arg(QDir::toNativeSeparators(path));
        return std::nullopt;
    }
    // The picture is drawn again from the journalled points when the record carries none; with no
    // points either, it stays empty.
    if (record->trendPng.isEmpty() && (!record->trend.empty() || !record->trendSpans.empty()))
        record->trendPng = trendPng(record->trendSpans, record->trend);
    return record;
}

} // namespace phcom
