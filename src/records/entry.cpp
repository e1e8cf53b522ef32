#include "records/entry.h"

#include <QCryptographicHash>

namespace phcom::records {

using namespace commissioning;

QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

Entry entryOf(const Record& record, const QByteArray& jsonBytes, const QString& jsonPath,
              const QByteArray& htmlBytes, const QString& htmlPath) {
    Entry e;
    e.jsonSha256 = sha256Hex(jsonBytes);
    e.document = record.startedAt.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                 QLatin1Char('-') + e.jsonSha256.left(6);
    e.jsonPath = jsonPath;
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
    e.linkLosses =
        int(std::count_if(record.linkEvents.begin(), record.linkEvents.end(),
                          [](const LinkEvent& l) { return l.kind == LinkEventKind::Lost; }));
    return e;
}

std::optional<Verdict> verdictOf(const Entry& entry) {
    for (auto c = entry.electrodeChecks.rbegin(); c != entry.electrodeChecks.rend(); ++c)
        if (c->outcome.result)
            return c->outcome.result->verdict;
    return std::nullopt;
}

std::optional<Verdict> verdictFromKey(const QString& key) {
    for (Verdict v : {Verdict::Good, Verdict::CleanOrCheck, Verdict::Replace})
        if (verdictKey(v) == key)
            return v;
    return std::nullopt;
}

} // namespace phcom::records
