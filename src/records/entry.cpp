/*
 * Condenses a commissioning record into an index entry and turns that entry into JSON. entryOf
 * hashes the file bytes it is given and copies the fields a list needs. The verdict is not a field
 * of the entry: verdictOf derives it through lastResult from the electrode checks, and toJson
 * writes that result beside them. verdictFromKey turns the written key back into a verdict.
 */
#include "records/entry.h"

#include <QCryptographicHash>
#include <QJsonArray>

namespace phcom::records {

using namespace commissioning;

QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The files are not opened here: the hashes are of the bytes passed in, so the caller must pass
// bytes and path of the same file.
Entry entryOf(const Record& record, const QByteArray& jsonBytes, const QString& jsonPath,
              const QByteArray& htmlBytes, const QString& htmlPath) {
    Entry e;
    // Needed before the document number, which may end in its first six digits. Example: a start
    // at 2025-03-14 08:30:05 UTC and a hash beginning 3fa9c1 give 20250314-083005-3fa9c1.
    e.jsonSha256 = sha256Hex(jsonBytes);
    // The record's own number where it carries one; an older record without it gets one made
    // from its start and its content.
    e.document = !record.documentNumber.isEmpty()
                     ? record.documentNumber
                     : record.startedAt.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                           QLatin1Char('-') + e.jsonSha256.left(6);
    e.jsonPath = jsonPath;
    // The path decides, not the bytes. Without this test a record with no page would get the hash
    // of empty input instead of an empty string.
    if (!htmlPath.isEmpty()) {
        e.htmlPath = htmlPath;
        e.htmlSha256 = sha256Hex(htmlBytes);
    }
    e.startedAt = record.startedAt;
    e.endedAt = record.endedAt;
    e.toolVersion = record.toolVersion;
    e.identity = record.identity;
    e.port = record.port;
    e.portDevice = record.portDevice;
    e.baudRate = record.baudRate;
    e.framing = record.framing;
    e.addressBefore = record.addressBefore;
    e.addressAfter = record.addressAfter;
    e.calibrationStart = record.calibrationStart;
    e.calibrationEnd = record.calibrationEnd;
    e.writes = record.writes;
    e.electrodeChecks = record.electrodeChecks;
    e.statistics = record.statistics;
    // Counts only the Lost events; other kinds of link event leave the figure as it is.
    e.linkLosses =
        int(std::count_if(record.linkEvents.begin(), record.linkEvents.end(),
                          [](const LinkEvent& l) { return l.kind == LinkEventKind::Lost; }));
    return e;
}

// Searches from the newest check back and skips those without a result. The pointer leads into
// `entry`, so it holds only while the entry lives and its checks are not changed.
const ElectrodeResult* lastResult(const Entry& entry) {
    for (auto c = entry.electrodeChecks.rbegin(); c != entry.electrodeChecks.rend(); ++c)
        if (c->outcome.result)
            return &*c->outcome.result;
    return nullptr;
}

std::optional<Verdict> verdictOf(const Entry& entry) {
    const ElectrodeResult* r = lastResult(entry);
    return r ? std::optional<Verdict>(r->verdict) : std::nullopt;
}

QString shownTime(const QDateTime& t) {
    return t.isValid() ? t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

QJsonObject toJson(const Entry& e) {
    // A missing value becomes JSON null, so the key stays in the object and a register keeps its
    // place in its array.
    auto optional = [](const std::optional<int>& v) { return v ? QJsonValue(*v) : QJsonValue(); };
    // Index 0 takes the registers at the start of the session, index 1 those at its end.
    QJsonArray calibration[2];
    for (int i = 0; i < kCalibrationRows; ++i) {
        calibration[0].append(optional(e.calibrationStart.registers[std::size_t(i)]));
        calibration[1].append(optional(e.calibrationEnd.registers[std::size_t(i)]));
    }
    QJsonArray writes;
    for (const WriteEntry& w : e.writes)
        writes.append(toJson(w));
    QJsonArray checks;
    for (const ElectrodeCheckRecord& c : e.electrodeChecks)
        checks.append(toJson(c));
    // Worked out anew at each call, so it cannot differ from the checks written with it.
    const auto verdict = verdictOf(e);
    return QJsonObject{
        {"document", e.document},
        {"jsonSha256", e.jsonSha256},
        {"htmlSha256", e.htmlSha256},
        {"jsonPath", e.jsonPath},
        {"htmlPath", e.htmlPath},
        {"startedAt", timeToJson(e.startedAt)},
        {"endedAt", timeToJson(e.endedAt)},
        {"toolVersion", e.toolVersion},
        {"sensorModel", e.identity.sensorModel},
        {"serialNumber", e.identity.serialNumber},
        {"customer", e.identity.customer},
        {"site", e.identity.site},
        {"technician", e.identity.technician},
        {"port", e.port},
        {"portDevice", e.portDevice},
        {"baudRate", e.baudRate},
        {"framing", e.framing},
        {"addressBefore", optional(e.addressBefore)},
        {"addressAfter", optional(e.addressAfter)},
        {"calibrationStart", calibration[0]},
        {"calibrationEnd", calibration[1]},
        {"writes", writes},
        {"electrodeChecks", checks},
        {"statistics", e.statistics ? QJsonValue(toJson(*e.statistics)) : QJsonValue()},
        {"linkLosses", e.linkLosses},
        {"verdict", verdict ? QJsonValue(verdictKey(*verdict)) : QJsonValue()},
    };
}

// Compares with what verdictKey gives, so the spelling of the keys is kept in one place; the match
// is exact, case included. A verdict added to the enum has to join this list too, or its key reads
// as none.
std::optional<Verdict> verdictFromKey(const QString& key) {
    for (Verdict v : {Verdict::Good, Verdict::CleanOrCheck, Verdict::Replace})
        if (verdictKey(v) == key)
            return v;
    return std::nullopt;
}

} // namespace phcom::records
