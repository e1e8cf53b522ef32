#pragma once

#include "commissioning/electrodecheck.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// The commissioning record of one session with the sensor: where and when, the calibration
// before and after, every write, the electrode checks, the link's figures and a trend picture.
// Written as JSON (to be read back) and as an HTML page (to be printed); both carry the same
// content.
namespace phcom::commissioning {

// The sensor's writable settings: the three calibration rows (in their row order) and the bus
// address.
enum class Parameter { RangeScaling, NeutralOffset, AlkalineScaling, Address };
inline constexpr int kCalibrationRows = 3;

// Register values of the calibration rows as read; a row not read is empty. Rows 0 and 2 hold
// the coefficient x 10000, row 1 the offset itself.
struct Calibration {
    std::array<std::optional<int>, kCalibrationRows> registers;
    bool operator==(const Calibration&) const = default;
};

// What came back for a write.
enum class ReplyVerdict {
    Confirmed,    // the sensor echoed the write
    Mismatch,     // a valid reply that is not the echo of the write
    Exception,    // an exception reply
    BadCrc,       // a reply with a wrong CRC
    WrongAddress, // a reply from another address
    NoReply,      // nothing within the timeout
    NotSent,      // the port was closed, nothing went out
    Incomplete,   // part of a reply, the rest never came
};

struct WriteEntry {
    QDateTime time;
    Parameter parameter = Parameter::RangeScaling;
    int registerValue = 0; // as sent; the address itself for Parameter::Address
    ReplyVerdict reply = ReplyVerdict::Confirmed;
    // The register value read back after the write (the address answered at, for an address
    // change); empty when none was read.
    std::optional<int> readBack = std::nullopt;
    bool operator==(const WriteEntry&) const = default;
};

struct ElectrodeCheckRecord {
    QDateTime time;
    std::vector<BufferReading> buffers; // mV as the sensor reported them
    double temperatureC = 25;
    Thresholds thresholds;
    // What the sensor reports for 0 mV at the electrode (its front end's bias): the check
    // fits the readings less this.
    double zeroMv = 0;
    ElectrodeOutcome outcome; // as computed at the time of the check
    // The lot number of each buffer, in the order of `buffers` ("" where none was given; empty
    // when none were asked for).
    std::vector<QString> lots;
    bool operator==(const ElectrodeCheckRecord&) const = default;
};

// A check of `buffers` at `temperatureC`, the readings taken relative to `zeroMv`, judged now
// with `thresholds`.
ElectrodeCheckRecord makeElectrodeCheck(const QDateTime& time, std::vector<BufferReading> buffers,
                                        double temperatureC, const Thresholds& thresholds = {},
                                        double zeroMv = 0);

// One measurement of the session, for its trend: each value there when the read covered it.
struct TrendPoint {
    QDateTime time;
    std::optional<double> ph;
    std::optional<double> mv;
    bool operator==(const TrendPoint&) const = default;
};

// Readings older than a day before the latest are kept folded, one span for each 10 s of the
// clock (a span never bridges a pause of more than kTrendSpanPauseMs, so the picture still
// shows where the readings stopped): a session polled for a week keeps its first days at a
// tenth of the readings.
constexpr qint64 kTrendFullResolutionMs = qint64(24) * 3600 * 1000;
constexpr qint64 kTrendSpanMs = 10 * 1000;
constexpr qint64 kTrendSpanPauseMs = 5 * 1000;

// One channel over a span: smallest, largest and mean value, and of how many readings (0: none
// had the channel).
struct TrendSpread {
    double min = 0;
    double max = 0;
    double mean = 0;
    int count = 0;
    bool operator==(const TrendSpread&) const = default;
};

// The readings of one span, folded.
struct TrendSpan {
    QDateTime from; // the first reading's time
    QDateTime to;   // the last one's
    int count = 0;  // readings
    TrendSpread ph;
    TrendSpread mv;
    bool operator==(const TrendSpan&) const = default;
};

struct LinkStatistics {
    qint64 requests = 0;
    qint64 validReplies = 0;
    qint64 crcErrors = 0;
    qint64 wrongAddress = 0;
    qint64 exceptions = 0;
    qint64 noReply = 0;
    qint64 lineErrors = 0;
    std::optional<double> responseMedianMs; // empty before the first reply
    std::optional<double> responseMaxMs;
    bool operator==(const LinkStatistics&) const = default;
};

// How a record rebuilt from a journal stands against it: where the journal stops when it does
// not end with the end of the session (a crash, a full disk), and the lines passed over.
struct JournalSource {
    bool endedEarly = false;
    QDateTime lastEventAt; // the time of the last event read
    int lastLine = 0;      // its line in the journal
    QList<int> skippedLines;
    bool operator==(const JournalSource&) const = default;
};

// Who and what the record is about, as the technician entered them.
struct Identity {
    QString sensorModel;
    QString serialNumber; // serial number or tag
    QString customer;
    QString site;
    QString technician;
    bool operator==(const Identity&) const = default;
};

// The link going away and coming back, as the operator saw it.
enum class LinkEventKind { Lost, Back };
struct LinkEvent {
    QDateTime time;
    LinkEventKind kind = LinkEventKind::Lost;
    QString cause; // why it went away ("" when the sensor only stopped answering)
    bool operator==(const LinkEvent&) const = default;
};

struct Record {
    // Names this record and no other: "PHC-20261218-052311-SN0117" (when it was made, and the
    // sensor's serial number or the port where there is one); also in its file names.
    QString documentNumber;
    QDateTime startedAt;
    QDateTime endedAt; // invalid when the session did not end normally
    QString toolVersion;
    QString port;
    QString portDevice; // what the port stands for ("/dev/ttyUSB0", "tcp 10.0.0.5:502"); "" when
                        // unknown
    int baudRate = 0;
    QString framing = QStringLiteral("8N1"); // data bits, parity and stop bits
    Identity identity;
    std::optional<int> addressBefore; // the sensor's address when first known
    std::optional<int> addressAfter;  // after an address change; empty when none was made
    Calibration calibrationStart;     // the first read of each row
    Calibration calibrationEnd;       // the last read of each row
    std::vector<WriteEntry> writes;
    std::vector<ElectrodeCheckRecord> electrodeChecks;
    std::optional<LinkStatistics> statistics;
    std::vector<TrendSpan> trendSpans; // the older measurements folded, oldest first
    std::vector<TrendPoint> trend;     // the measurements since, oldest first
    QByteArray trendPng;               // empty when no picture was taken
    QString note;
    std::optional<JournalSource> journal; // for a record rebuilt from a journal
    std::vector<LinkEvent> linkEvents;    // oldest first
    bool operator==(const Record&) const = default;
};

// Appends a measurement to the record's trend. The readings that have become older than
// kTrendFullResolutionMs before it are folded into trendSpans, a few minutes' worth at a time
// (whole spans of the clock, so a span is never folded in two goes).
void addTrendPoint(Record& record, const TrendPoint& point);

// A document number for a record made at `at` (local time) about `tag` (a serial number or a
// port; characters other than letters, digits, '-' and '_' dropped, at most 24 kept).
QString documentNumber(const QDateTime& at, const QString& tag);
// Gives `record` the document number of one made at `at` (tagged with its serial number, else
// its port), "-2", "-3" ... added where a record of that number is in `folder` already, and
// returns the path of its page there: "<folder>/phcom-record-<number>.html".
QString numberRecord(Record& record, const QString& folder, const QDateTime& at);

// The port as a person reads it: "COM4 = /dev/ttyUSB0, 9600 8N1" (the parts there are).
QString portText(const Record& record);
// A framing read from a file ("8N1", "8E1", "7O2", "8N1.5"); 8N1, which every record before
// the framing was kept stood for, for anything else.
QString framingOr8N1(const QJsonValue& value);

// The names and texts shown for the values above (translatable, Chinese by default).
QString parameterLabel(Parameter parameter);
QString replyLabel(ReplyVerdict reply);
QString verdictLabel(Verdict verdict);
// The verdict's key in JSON ("good", "clean-or-check", "replace"), also a style class.
QString verdictKey(Verdict verdict);
QString refusalLabel(Refusal refusal);
// The limits of the verdict in one sentence, saying whether they are the defaults.
QString thresholdsText(const Thresholds& thresholds);

// A register value in the parameter's own units: the coefficient rows divided by 10000.
double parameterValue(Parameter parameter, int registerValue);
// The same as the window shows it: "1.0000" for the coefficient rows, plain digits otherwise.
QString parameterText(Parameter parameter, int registerValue);

// JSON of the parts that the journal also writes line by line.
QJsonObject toJson(const WriteEntry& entry);
QJsonObject toJson(const ElectrodeCheckRecord& check);
QJsonObject toJson(const LinkStatistics& statistics);
QJsonObject toJson(const TrendPoint& point);
QJsonObject toJson(const TrendSpan& span);
// Each returns nothing when the object lacks a field the part needs or names an unknown value.
std::optional<WriteEntry> writeEntryFromJson(const QJsonObject& object);
std::optional<ElectrodeCheckRecord> electrodeCheckFromJson(const QJsonObject& object);
std::optional<LinkStatistics> statisticsFromJson(const QJsonObject& object);
std::optional<TrendPoint> trendPointFromJson(const QJsonObject& object);
std::optional<TrendSpan> trendSpanFromJson(const QJsonObject& object);

// Times travel as UTC with milliseconds ("2025-03-14T01:30:05.000Z"); invalid as "".
QString timeToJson(const QDateTime& time);
QDateTime timeFromJson(const QJsonValue& value);

// The "format" a record's JSON document names itself with.
inline constexpr char kRecordFormat[] = "phcom-commissioning-record";

// The whole record as a JSON document, and read back. Reading returns nothing, with the
// reason in *error when given, for text that is not such a document.
QByteArray recordToJson(const Record& record);
std::optional<Record> recordFromJson(const QByteArray& json, QString* error = nullptr);

} // namespace phcom::commissioning
