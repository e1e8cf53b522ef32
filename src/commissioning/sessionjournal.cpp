#include "commissioning/sessionjournal.h"

#include <QFile>
#include <QJsonDocument>

namespace phcom::commissioning {

namespace {

// Folds one journal line into the record. Where an event states something that holds for the
// whole session (the port, the statistics, the picture, the note), the later one wins; where
// the record keeps "before" and "after" (the address, the calibration), the first event
// gives the one and the last the other. Events of unknown kinds are passed over.
bool apply(Record& record, const QJsonObject& line) {
    const QString event = line.value("event").toString();
    const QDateTime time = timeFromJson(line.value("t"));
    if (event == "session") {
        if (!record.startedAt.isValid())
            record.startedAt = time;
        record.toolVersion = line.value("toolVersion").toString();
    } else if (event == "port") {
        record.port = line.value("port").toString();
        record.baudRate = line.value("baudRate").toInt();
    } else if (event == "address") {
        if (!record.addressBefore)
            record.addressBefore = line.value("address").toInt();
    } else if (event == "address-change") {
        if (!record.addressBefore)
            record.addressBefore = line.value("from").toInt();
        record.addressAfter = line.value("to").toInt();
    } else if (event == "parameter") {
        const int row = line.value("row").toInt(-1);
        if (row < 0 || row >= kCalibrationRows)
            return false;
        const int reg = line.value("register").toInt();
        if (!record.calibrationStart.registers[row])
            record.calibrationStart.registers[row] = reg;
        record.calibrationEnd.registers[row] = reg;
    } else if (event == "write") {
        const auto entry = writeEntryFromJson(line.value("write").toObject());
        if (!entry)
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
        record.trend.push_back(*point);
    } else if (event == "trend") {
        record.trendPng = QByteArray::fromBase64(line.value("png").toString().toLatin1());
    } else if (event == "note") {
        record.note = line.value("note").toString();
    } else if (event == "end") {
        record.endedAt = time;
    }
    return true;
}

// Folds every event line of the file into `record`; returns how many lines were unreadable,
// or -1 when the file cannot be read. The "#" lines are the file's header.
int applyFile(Record& record, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    int skipped = 0;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject() ||
            !apply(record, document.object()))
            ++skipped;
    }
    return skipped;
}

} // namespace

SessionJournal::SessionJournal(const QString& toolVersion)
    : LineWriter(toolVersion, "commissioning journal, one JSON event a line"),
      toolVersion_(toolVersion) {}

bool SessionJournal::open(const QString& path) {
    if (!LineWriter::open(path))
        return false;
    record_ = {};
    applyFile(record_, path);
    return true;
}

bool SessionJournal::append(const QString& event, QJsonObject fields) {
    fields.insert("event", event);
    fields.insert("t", timeToJson(QDateTime::currentDateTime()));
    apply(record_, fields);
    return writeLine(QJsonDocument(fields).toJson(QJsonDocument::Compact));
}

bool SessionJournal::sessionStarted() {
    return append("session", {{"toolVersion", toolVersion_}});
}

bool SessionJournal::portOpened(const QString& port, int baudRate) {
    return append("port", {{"port", port}, {"baudRate", baudRate}});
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
    const WriteEntry entry{QDateTime::currentDateTime(), parameter, registerValue, reply};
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

std::optional<Record> SessionJournal::rebuild(const QString& path, int* skippedLines) {
    Record record;
    const int skipped = applyFile(record, path);
    if (skipped < 0)
        return std::nullopt;
    if (skippedLines)
        *skippedLines = skipped;
    return record;
}

} // namespace phcom::commissioning
