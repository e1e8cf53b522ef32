#include "commissioning/sessionjournal.h"

#include "platform/safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <cerrno>
#include <cmath>

namespace phcom::commissioning {

namespace {

// A whole number within [low, high], or none.
std::optional<int> integer(const QJsonValue& v, int low, int high) {
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!(d >= low && d <= high) || d != std::floor(d))
        return std::nullopt;
    return int(d);
}

constexpr int kMaxRegister = 0xFFFF;
constexpr int kMaxAddress = 0xFF;
constexpr int kMaxBaud = 10'000'000;

// Folds one journal line into the record; false, with nothing changed, when the line is not
// an event this journal writes (a field missing or out of its range). Where an event states
// something that holds for the whole session (the port, the statistics, the picture, the
// note), the later one wins; where the record keeps "before" and "after" (the address, the
// calibration), the first event gives the one and the last the other. Events of unknown kinds
// are passed over.
bool apply(Record& record, const QJsonObject& line) {
    const QString event = line.value("event").toString();
    const QDateTime time = timeFromJson(line.value("t"));
    if (event == "session") {
        if (!record.startedAt.isValid())
            record.startedAt = time;
        record.toolVersion = line.value("toolVersion").toString();
    } else if (event == "port") {
        const auto baud = integer(line.value("baudRate"), 0, kMaxBaud);
        if (!baud || !line.value("port").isString())
            return false;
        record.port = line.value("port").toString();
        record.baudRate = *baud;
        record.framing = framingOr8N1(line.value("framing"));
    } else if (event == "address") {
        const auto address = integer(line.value("address"), 0, kMaxAddress);
        if (!address)
            return false;
        if (!record.addressBefore)
            record.addressBefore = address;
    } else if (event == "address-change") {
        const auto from = integer(line.value("from"), 0, kMaxAddress);
        const auto to = integer(line.value("to"), 0, kMaxAddress);
        if (!from || !to)
            return false;
        if (!record.addressBefore)
            record.addressBefore = from;
        record.addressAfter = to;
    } else if (event == "parameter") {
        const auto row = integer(line.value("row"), 0, kCalibrationRows - 1);
        const auto reg = integer(line.value("register"), 0, kMaxRegister);
        if (!row || !reg)
            return false;
        if (!record.calibrationStart.registers[*row])
            record.calibrationStart.registers[*row] = reg;
        record.calibrationEnd.registers[*row] = reg;
    } else if (event == "write") {
        const auto entry = writeEntryFromJson(line.value("write").toObject());
        if (!entry || entry->registerValue > kMaxRegister)
            return false;
        record.writes.push_back(*entry);
    } else if (event == "electrode") {
        const auto check = electrodeCheckFromJson(line.value("check").toObject());
        if (!check)
            return false;
        record.electrodeChecks.push_back(*check);
    } else if (event == "statistics") {
        const auto statistics = statisticsFromJson(line.value("statistics").toObject());
        if (!statistics)
            return false;
        record.statistics = statistics;
    } else if (event == "reading") {
        const auto point = trendPointFromJson(line);
        if (!point)
            return false;
        addTrendPoint(record, *point);
    } else if (event == "trend") {
        record.trendPng = QByteArray::fromBase64(line.value("png").toString().toLatin1());
    } else if (event == "note") {
        record.note = line.value("note").toString();
    } else if (event == "end") {
        record.endedAt = time;
    }
    return true;
}

} // namespace

namespace {

// The line numbers of lines passed over that the record lists: what a reader can act on. A
// file of nothing but bad lines would otherwise make the record as long as the file.
constexpr qsizetype kMaxSkippedListed = 1000;

// Folds a journal into a record line by line, keeping nothing of a line once it is read: what
// reading costs is what the record keeps.
class JournalParser {
  public:
    // Takes the next piece of the file; a line may end in a later piece.
    void feed(QByteArrayView piece) {
        for (;;) {
            const qsizetype end = piece.indexOf('\n');
            if (end < 0) {
                partial_.append(piece);
                return;
            }
            if (partial_.isEmpty()) {
                line(piece.first(end));
            } else {
                partial_.append(piece.first(end));
                line(partial_);
                partial_.clear();
            }
            piece = piece.sliced(end + 1);
        }
    }

    JournalReading finish() {
        line(partial_); // the last line, whether or not a newline ends it
        partial_.clear();
        source_.endedEarly = !record_.endedAt.isValid();
        JournalReading out;
        out.lines = number_;
        if (source_.endedEarly || !source_.skippedLines.isEmpty())
            record_.journal = source_;
        out.record = std::move(record_);
        return out;
    }

  private:
    void line(QByteArrayView raw) {
        ++number_;
        const QByteArrayView text = raw.trimmed();
        if (text.isEmpty() || text.startsWith('#'))
            return;
        // Every event names its kind: a line without one is passed over unparsed, so that a file
        // of lines that hold nothing costs little more than reading it.
        if (!text.contains(kEventKey)) {
            skipped();
            return;
        }
        QJsonParseError error;
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), text.size()), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject() ||
            !apply(record_, document.object())) {
            skipped();
            return;
        }
        const QDateTime time = timeFromJson(document.object().value("t"));
        if (time.isValid())
            source_.lastEventAt = time;
        source_.lastLine = number_;
    }

    void skipped() {
        if (source_.skippedLines.size() < kMaxSkippedListed)
            source_.skippedLines.append(number_);
    }

    static constexpr QByteArrayView kEventKey{"\"event\""};
    Record record_;
    JournalSource source_;
    QByteArray partial_;
    int number_ = 0;
};

} // namespace

JournalReading SessionJournal::parse(const QByteArray& text) {
    JournalParser parser;
    parser.feed(text);
    return parser.finish();
}

JournalReading SessionJournal::read(const QString& path) {
    JournalParser parser;
    const files::ReadResult file = files::readRegular(
        path, kMaxJournalBytes, [&parser](QByteArrayView piece) { parser.feed(piece); });
    if (!file.ok()) {
        JournalReading out;
        out.problem = file.exists ? file.problem : ENOENT;
        return out;
    }
    return parser.finish();
}

SessionJournal::SessionJournal(const QString& toolVersion)
    : LineWriter(toolVersion, "commissioning journal, one JSON event a line"),
      toolVersion_(toolVersion) {}

SessionJournal::~SessionJournal() {
    flush();
}

bool SessionJournal::open(const QString& path) {
    if (!LineWriter::open(path))
        return false;
    JournalReading before = read(path);
    record_ = before.record ? std::move(*before.record) : Record{};
    record_.journal.reset();
    return true;
}

bool SessionJournal::append(const QString& event, QJsonObject fields) {
    fields.insert("event", event);
    fields.insert("t", timeToJson(QDateTime::currentDateTimeUtc()));
    apply(record_, fields);
    const QByteArray line = QJsonDocument(fields).toJson(QJsonDocument::Compact);
    if (!hold_ || !isOpen())
        return writeLine(line);
    if (!held_.isEmpty())
        held_ += "\r\n";
    held_ += line;
    return true;
}

bool SessionJournal::flush() {
    if (held_.isEmpty())
        return isOpen();
    // One write: the lines held are one line to the writer, whose line end closes the last.
    return writeLine(std::exchange(held_, {}));
}

bool SessionJournal::sessionStarted() {
    return append("session", {{"toolVersion", toolVersion_}});
}

bool SessionJournal::portOpened(const QString& port, int baudRate, const QString& framing) {
    QJsonObject fields{{"port", port}, {"baudRate", baudRate}};
    if (!framing.isEmpty())
        fields.insert("framing", framing);
    return append("port", fields);
}

bool SessionJournal::addressRead(int address) {
    return append("address", {{"address", address}});
}

bool SessionJournal::addressChanged(int from, int to) {
    return append("address-change", {{"from", from}, {"to", to}});
}

bool SessionJournal::parameterRead(Parameter row, int registerValue) {
    return append("parameter", {{"row", static_cast<int>(row)}, {"register", registerValue}});
}

bool SessionJournal::parameterWritten(Parameter parameter, int registerValue, ReplyVerdict reply) {
    const WriteEntry entry{QDateTime::currentDateTimeUtc(), parameter, registerValue, reply};
    return append("write", {{"write", toJson(entry)}});
}

bool SessionJournal::electrodeChecked(const ElectrodeCheckRecord& check) {
    return append("electrode", {{"check", toJson(check)}});
}

bool SessionJournal::statisticsUpdated(const LinkStatistics& statistics) {
    return append("statistics", {{"statistics", toJson(statistics)}});
}

bool SessionJournal::readingTaken(std::optional<double> ph, std::optional<double> mv) {
    if (!ph && !mv)
        return false;
    QJsonObject fields;
    if (ph)
        fields.insert("ph", *ph);
    if (mv)
        fields.insert("mv", *mv);
    return append("reading", fields);
}

bool SessionJournal::trendPictureTaken(const QByteArray& png) {
    return append("trend", {{"png", QString::fromLatin1(png.toBase64())}});
}

bool SessionJournal::noteSet(const QString& note) {
    return append("note", {{"note", note}});
}

bool SessionJournal::sessionEnded() {
    return append("end", {});
}

std::optional<Record> recordFromJournal(const QString& path, QString* error) {
    JournalReading reading = SessionJournal::read(path);
    if (!reading.record) {
        *error = QCoreApplication::translate("Commissioning", "无法读取日志文件 %1：%2")
                     .arg(QDir::toNativeSeparators(path), files::problemText(reading.problem));
        return std::nullopt;
    }
    if (!reading.record->startedAt.isValid()) {
        *error = QCoreApplication::translate("Commissioning", "%1 不是调试会话日志")
                     .arg(QDir::toNativeSeparators(path));
        return std::nullopt;
    }
    return std::move(reading.record);
}

} // namespace phcom::commissioning
