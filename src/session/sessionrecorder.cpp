/*
 * Keeps the commissioning journal of a running session and makes records from it or from a journal
 * file. Signals drive it: judged() counts a result and picks what is worth a line, deviceChanged()
 * notes the port, and lineEvent() counts line errors. All of them lead to held(), which starts the
 * timer for writeHeld(), where the statistics, the flush and the check for errors follow in that
 * order. The port, rate, framing and address last journalled are remembered, so that repeats add
 * no line. writeRecord() stands apart and needs only a record.
 */
#include "session/sessionrecorder.h"

#include "client/writecheck.h"
#include "commissioning/recordhtml.h"
#include "phcom/version.h"
#include "platform/safefile.h"
#include "records/library.h"
#include "sensor/calibration.h"
#include "sensor/sensormap.h"
#include "transport/serialtransport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>

namespace phcom {

using namespace commissioning;
using client::Operation;

namespace {

// How long a journal line waits at most before it is written.
constexpr int kWriteEveryMs = 1000;

// "8N1": data bits, parity, stop bits.
QString framingOf(const LineSettings& line) {
    // The text holds four fields parted by commas, with parity before data bits: "9600,N,8,1"
    // gives "8N1". Any other number of fields gives an empty string.
    const QStringList f = line.text().split(u',');
    return f.size() == 4 ? f[2] + f[1] + f[3] : QString();
}

// A file name for a new journal in `folder`: the time of day, this process, and a count when
// a window of the same process started a session within the same second.
QString newJournalPath(const QString& folder) {
    const QString stem =
        recording::stampedPath(folder, QDateTime::currentDateTime(),
                               QStringLiteral("-%1").arg(QCoreApplication::applicationPid()));
    QString path = stem + QStringLiteral(".jsonl");
    // The plain name is tried first, so a second journal with the same stem ends in "-2" and a
    // third in "-3".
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
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral(PHCOM_VERSION) : version;
}

namespace {

// The write check decides first. Only BadReply leaves the choice to the outcome, so that a short
// reply becomes Incomplete; an outcome without a case of its own counts as Mismatch.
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

ReplyVerdict writeVerdict(const client::Result& result) {
    // Asked first, because a failed port would otherwise be judged like a sensor that did not
    // answer as it should.
    if (result.portError)
        return ReplyVerdict::NotSent;
    return verdictOf(result.writeCheck().verdict, result.judgement.outcome);
}

QString SessionRecorder::defaultFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("sessions"));
}

SessionRecorder::SessionRecorder(session::Session& session, const QString& folder, QObject* parent)
    : QObject(parent), session_(session), journal_(toolVersion()) {
    // A result other than 0 is the error number. The journal is then never opened, but it still
    // takes every line below, which keeps the record in memory going.
    if (const int problem = files::makePrivateFolder(folder)) {
        folderError_ = QCoreApplication::translate("Commissioning", "会话日志文件夹 %1 不可用：%2")
                           .arg(QDir::toNativeSeparators(folder), files::problemText(problem));
    } else {
        journalPath_ = newJournalPath(folder);
        journal_.open(journalPath_);
    }
    // Set before the first line, so that the start of the session and its port wait for the first
    // timed write as well.
    journal_.holdLines(true);
    journal_.sessionStarted();
    // The session may have its device already, and deviceChanged tells only of later changes.
    notePort(session.device());
    held();
    connect(&session, &session::Session::judged, this, &SessionRecorder::judged);
    connect(&session, &session::Session::deviceChanged, this, &SessionRecorder::deviceChanged);
    connect(&session.link(), &client::SensorClient::lineEvent, this, &SessionRecorder::lineEvent);
    writeTimer_.setSingleShot(true);
    writeTimer_.setInterval(kWriteEveryMs);
    connect(&writeTimer_, &QTimer::timeout, this, &SessionRecorder::writeHeld);
    // Told from the event loop, once whoever shows it is connected.
    QTimer::singleShot(0, this, &SessionRecorder::checkJournal);
}

SessionRecorder::~SessionRecorder() {
    // The order matters: the last statistics belong before the end of the session, and only the
    // flush writes out the lines still held.
    journalStatistics();
    journal_.sessionEnded();
    journal_.flush();
}

QString SessionRecorder::journalError() const {
    // The folder's error goes first: in that case no journal was opened, so there is no file to
    // name.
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
    // Set before the signal, so that the failure is told once even though every later write checks
    // again.
    failureTold_ = true;
    emit journalFailed(journalError());
}

void SessionRecorder::held() {
    // A running timer is not started again, or a steady stream of lines would put off the write
    // for ever. Lines added at 0 ms and 900 ms both go out at about 1000 ms.
    if (!writeTimer_.isActive())
        writeTimer_.start();
}

void SessionRecorder::writeHeld() {
    journalStatistics();
    journal_.flush();
    checkJournal();
}

void SessionRecorder::journalStatistics() {
    const LinkStatistics now = statistics();
    // Compared with what the journal last took, so unchanged counts add no line.
    if (journal_.record().statistics != now)
        journal_.statisticsUpdated(now);
}

void SessionRecorder::lineEvent(Transport::LineEvent event) {
    switch (event) {
    case Transport::LineEvent::Break:
    case Transport::LineEvent::Frame:
    case Transport::LineEvent::Overrun:
    case Transport::LineEvent::RxOver:
    case Transport::LineEvent::Parity:
        // Only the count is kept here; it reaches the journal with the statistics of the next
        // write.
        ++lineErrors_;
        held();
        break;
    case Transport::LineEvent::Cts:
    case Transport::LineEvent::Dsr:
    case Transport::LineEvent::Cd:
        break;
    }
}

void SessionRecorder::deviceChanged(const session::Device& device) {
    notePort(device);
    held();
}

void SessionRecorder::judged(const session::Event& event) {
    const client::Result& r = event.result;
    // Left out before any counting, so that cancelled results and those of other askers touch
    // neither the statistics nor the journal.
    if (r.cancelled || (asker_ && r.owner != asker_))
        return;
    ++requests_;
    stats_.count(r.judgement);
    held();

    const bool ok = r.judgement.ok();
    switch (r.operation) {
    case Operation::ReadMeasurement:
        // One reading a second is plenty for the record's trend picture, and keeps the
        // journal of a shift polled at 50 ms small.
        if (const auto& reading = event.reading;
            reading && (!sinceReading_.isValid() || sinceReading_.elapsed() >= 1000)) {
            // The second runs from the last reading kept, not from a fixed beat: of readings at 0,
            // 400, 800, 1200 and 1600 ms, those at 0 and 1200 are journalled.
            sinceReading_.start();
            journal_.readingTaken(reading->ph, reading->mv);
        }
        // Only a good reply shows that the station asked is really the one answering.
        if (ok)
            noteAddress(r.request[0]);
        break;
    case Operation::ReadParameter:
        if (ok) {
            noteAddress(r.request[0]);
            // Rows outside the calibration table have no Parameter to be journalled under, and
            // front() needs at least one value.
            if (calibration::isRow(r.row) && !r.view.values.empty())
                journal_.parameterRead(Parameter(r.row), r.view.values.front());
        }
        break;
    case Operation::WriteParameter:
    case Operation::ChangeAddress:
        noteWrite(r);
        break;
    case Operation::ReadAddress:
        if (const auto station = client::reportedAddress(r))
            noteAddress(*station);
        break;
    case Operation::Raw:
        break;
    }
}

void SessionRecorder::notePort(const session::Device& device) {
    if (device.target.isEmpty())
        return;
    // A rate of 0 means a network, where there is no serial line to ask and the framing stays
    // empty.
    const SerialTransport* line = device.rate > 0 ? session_.link().serial() : nullptr;
    const QString framing = line ? framingOf(line->settings()) : QString();
    // deviceChanged also comes when only the station address moved; this keeps such a change from
    // being journalled as a port opened anew.
    if (device.target == port_ && device.rate == rate_ && framing == framing_)
        return;
    port_ = device.target;
    rate_ = device.rate;
    framing_ = framing;
    journal_.portOpened(port_, rate_, framing_);
}

void SessionRecorder::noteAddress(int address) {
    // address_ is empty at first, so the first address read always gets its line.
    if (address_ == address)
        return;
    address_ = address;
    journal_.addressRead(address);
}

void SessionRecorder::noteWrite(const client::Result& result) {
    const modbus::Request& request = result.request;
    const quint16 value = modbus::secondWord(request);
    const ReplyVerdict verdict = writeVerdict(result);
    if (sensor::isAddressChange(request)) {
        journal_.parameterWritten(Parameter::Address, value, verdict);
        // Any other verdict leaves the address as it was; the attempt itself is journalled above.
        // request[0] is the old address and value the new one.
        if (verdict == ReplyVerdict::Confirmed) {
            journal_.addressChanged(request[0], value);
            // Set by hand, so that the next read from the new address is not journalled as yet
            // another address.
            address_ = value;
        }
        return;
    }
    // The register written, less the base of the write registers, is the row: kWriteBase + 2 gives
    // row 2. Writes outside the table add no line.
    const int row = modbus::firstWord(request) - calibration::kWriteBase;
    if (calibration::isRow(row))
        journal_.parameterWritten(Parameter(row), value, verdict);
}

LinkStatistics SessionRecorder::statistics() const {
    LinkStatistics s;
    s.requests = qint64(requests_);
    s.validReplies = qint64(stats_.valid);
    s.crcErrors = qint64(stats_.crcErrors);
    s.wrongAddress = qint64(stats_.wrongAddress);
    s.exceptions = qint64(stats_.exceptions);
    s.noReply = qint64(stats_.noReply);
    s.lineErrors = qint64(lineErrors_);
    // Without a single timed reply there is no median or maximum, and both fields keep their
    // defaults.
    if (!stats_.responseMs.empty()) {
        s.responseMedianMs = stats_.medianMs();
        s.responseMaxMs = stats_.maxMs();
    }
    return s;
}

void SessionRecorder::electrodeChecked(const ElectrodeCheckRecord& check) {
    journal_.electrodeChecked(check);
    held();
}

void SessionRecorder::draw(Record& record) const {
    // A picture the record already has is kept, and nothing is drawn without a drawing function or
    // when there are neither points nor spans.
    if (draw_ && record.trendPng.isEmpty() && (!record.trend.empty() || !record.trendSpans.empty()))
        record.trendPng = draw_(record.trendSpans, record.trend);
}

Record SessionRecorder::record() {
    // Brings the statistics in the journal up to date before they are copied.
    writeHeld();
    // A copy: the end time and the picture set below do not reach the journal's own record, which
    // goes on growing.
    Record r = journal_.record();
    r.endedAt = QDateTime::currentDateTimeUtc();
    draw(r);
    return r;
}

std::optional<Record> SessionRecorder::recordOf(const QString& path, QString* error) const {
    std::optional<Record> record = recordFromJournal(path, error);
    if (record)
        draw(*record);
    return record;
}

bool writeRecord(const Record& record, const QString& htmlPath, QString* jsonPath, QString* error) {
    const QFileInfo html(htmlPath);
    *jsonPath = html.dir().filePath(html.completeBaseName() + QStringLiteral(".json"));
    // Both texts are made before a file is opened, and the size of each tells below whether it was
    // written whole.
    const QByteArray contents[] = {recordToHtml(record).toUtf8(), recordToJson(record)};
    // Unbuffered, so that a short write shows in write()'s result: both files are written
    // out in full (the disk's room taken) before either replaces what is at its name.
    QSaveFile page(htmlPath);
    QSaveFile data(*jsonPath);
    QSaveFile* const parts[] = {&page, &data};
    for (int i = 0; i < 2; ++i) {
        QSaveFile& file = *parts[i];
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
            file.write(contents[i]) != contents[i].size()) {
            *error = failure(file);
            // Both are given up whichever one failed; until commit() a QSaveFile leaves the file
            // at its name untouched.
            page.cancelWriting();
            data.cancelWriting();
            return false;
        }
    }
    // Asked before the commit, since afterwards there is a page at this name in either case.
    const bool hadPage = QFileInfo::exists(htmlPath);
    if (!page.commit()) {
        *error = failure(page);
        // The data has not taken its name yet, so giving it up leaves an earlier JSON file as it
        // was.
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

} // namespace phcom
