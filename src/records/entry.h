#pragma once

#include "commissioning/commissioningrecord.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

// One commissioning record as the records library indexes it: who, where and when, the line,
// the address and calibration before and after, what was written, each electrode check, the
// link's figures, and where the record's two files are with their SHA-256. The record files
// stay the documents; an entry is made from them and can always be made again.
namespace phcom::records {

struct Entry {
    QString document;   // the document number: "<yyyyMMdd-HHmmss UTC>-<first 6 of jsonSha256>"
    QString jsonSha256; // of the record's JSON file, lower-case hex: the record's identity
    QString htmlSha256; // of its HTML page; "" when none lay beside the JSON
    QString jsonPath;
    QString htmlPath;
    QDateTime startedAt;
    QDateTime endedAt;
    QString toolVersion;
    commissioning::Identity identity;
    QString port;
    QString portDevice;
    int baudRate = 0;
    QString framing;
    std::optional<int> addressBefore;
    std::optional<int> addressAfter;
    commissioning::Calibration calibrationStart;
    commissioning::Calibration calibrationEnd;
    std::vector<commissioning::WriteEntry> writes;
    std::vector<commissioning::ElectrodeCheckRecord> electrodeChecks;
    std::optional<commissioning::LinkStatistics> statistics;
    int linkLosses = 0; // times the link went away during the session
    bool operator==(const Entry&) const = default;
};

// The lower-case hex SHA-256 of `bytes`.
QString sha256Hex(const QByteArray& bytes);

// The entry of `record` read from `jsonBytes` (the file at `jsonPath`), with its page at
// `htmlPath` whose bytes are `htmlBytes` ("" and empty when there is none).
Entry entryOf(const commissioning::Record& record, const QByteArray& jsonBytes,
              const QString& jsonPath, const QByteArray& htmlBytes = {},
              const QString& htmlPath = {});

// The verdict a record stands for: that of its last electrode check with figures; none when no
// check gave figures.
std::optional<commissioning::Verdict> verdictOf(const Entry& entry);

// The figures of the entry's last electrode check that gave some; null when none did.
const commissioning::ElectrodeResult* lastResult(const Entry& entry);

// A time as lists show it: local, to the minute ("2025-03-14 09:30"); "" when invalid.
QString shownTime(const QDateTime& time);

// What a list asks for. Texts match anywhere in the field, in any case; empty matches all.
struct Filter {
    QString tag; // serial number or tag
    QString customer;
    QString site;
    QString technician;
    QDate from; // first day (local time) of the session's start; invalid: no bound
    QDate to;   // last day
    std::optional<commissioning::Verdict> verdict;
    bool operator==(const Filter&) const = default;
};

// The entry as JSON: every field, times in UTC as the record files have them.
QJsonObject toJson(const Entry& entry);

// The verdict named by its key ("good", "clean-or-check", "replace"); none for anything else.
std::optional<commissioning::Verdict> verdictFromKey(const QString& key);

} // namespace phcom::records
