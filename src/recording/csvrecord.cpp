/*
 * Turns the record of one reply into a CSV line and back, and reads whole files of two column
 * layouts. A row to be written passes through formatRecordLine into the writer's writeLine. On the
 * way back, readRecord loads the bytes, parseRecord picks the layout from the header, and
 * parseLine rebuilds one row per line. Fields are known by position alone, so the column names,
 * their counts, the list in formatRecordLine and the indexes in parseLine have to change together.
 */
#include "recording/csvrecord.h"
#include "platform/safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <cmath>
#include <utility>

namespace phcom::recording {

namespace {

// Serves both as the header a new file gets and as the text parseRecord compares with, so renaming
// a column makes existing files with this header unreadable.
const QByteArray kColumns = "time_utc,port,rate_baud,address,pH,mV,AD_counts,fourth,verdict,"
                            "response_ms,pH_settled,mV_settled,tool,raw_hex,raw_bytes";
// The number of names in kColumns; parseLine refuses a line with any other number of fields.
constexpr qsizetype kColumnCount = 15;
// Files of the versions before 1.5: a title line naming the units, then these columns.
const QByteArray kOldDescription =
    "pH in pH; mV in mV; AD in counts; response in ms; time in UTC; one line per reply";
// The first twelve columns stand in the same order as in kColumns, so parseLine reads indexes 0 to
// 11 alike for both layouts. Index 12 is the reply's bytes here and the tool there.
const QByteArray kOldColumns =
    "time,port,rate,address,pH,mV,AD,fourth,verdict,response_ms,pH_settled,mV_settled,raw";
constexpr qsizetype kOldColumnCount = 13;

// Line breaks are replaced even inside text that gets quoted, because parseRecord cuts the content
// at each LF before any quotes are looked at. Example: a"b,c is written as "a""b,c".
QByteArray text(const QString& s) {
    QByteArray out = s.toUtf8();
    out.replace('\r', ' ').replace('\n', ' ');
    if (!out.contains(',') && !out.contains('"'))
        return out;
    out.replace("\"", "\"\"");
    return '"' + out + '"';
}

// An empty field keeps a missing value apart from a measured 0.
QByteArray number(const std::optional<double>& v) {
    return v ? QByteArray::number(*v, 'g', QLocale::FloatingPointShortest) : QByteArray();
}

QByteArray flag(const std::optional<bool>& v) {
    return v ? QByteArray(*v ? "1" : "0") : QByteArray();
}

// Fields of a CSV line; none when a quote is left open or stray.
std::optional<QByteArrayList> split(QByteArrayView line) {
    QByteArrayList fields;
    QByteArray field;
    // `quoted` holds while inside quotes; `wasQuoted` stays set until the next comma, so that text
    // after a closing quote is noticed. Example: "a""b",c gives the fields a"b and c.
    bool quoted = false;
    bool wasQuoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"')
                field += c;
            else if (i + 1 < line.size() && line[i + 1] == '"')
                field += line[++i];
            else
                quoted = false;
        } else if (c == ',') {
            fields.append(std::exchange(field, {}));
            wasQuoted = false;
        } else if (c == '"' && field.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == '"' || wasQuoted) {
            // A quote in the middle of an unquoted field, or anything but a comma after a closing
            // quote.
            return std::nullopt;
        } else {
            field += c;
        }
    }
    if (quoted)
        return std::nullopt;
    // No comma follows the last field, so it is added here. An empty line therefore yields one
    // empty field, which the column count then refuses.
    fields.append(field);
    return fields;
}

// Reads an empty field as none; false when it is neither empty nor a finite number.
bool optionalNumber(const QByteArray& field, std::optional<double>& out) {
    if (field.isEmpty())
        return true;
    bool ok = false;
    out = field.toDouble(&ok);
    return ok && std::isfinite(*out);
}

// Expects `out` to be none on entry, as in a fresh row: a field such as "2" leaves it none and so
// returns false.
bool optionalFlag(const QByteArray& field, std::optional<bool>& out) {
    if (field == "1" || field == "0")
        out = field == "1";
    return field.isEmpty() || out.has_value();
}

// Appends to `out`, which must come in empty. The early return is needed because splitting an
// empty field gives one empty piece, which the two-digit check would refuse.
bool hex(const QByteArray& field, QByteArray& out) {
    if (field.isEmpty())
        return true;
    for (const QByteArray& pair : field.split(' ')) {
        bool ok = false;
        const uint byte = pair.toUInt(&ok, 16);
        if (pair.size() != 2 || !ok)
            return false;
        out += char(byte);
    }
    return true;
}

} // namespace

QByteArray recordColumns() {
    return kColumns;
}

// Example: 12.34 becomes 123.4, rounds to 123 and returns 12.3. formatRecordLine writes the value
// as it gets it, so rounding has to happen before.
double responseMsOf(double ms) {
    return std::round(ms * 10.0) / 10.0;
}

// Only port, verdict and tool go through text(): the other fields are numbers, flags, a time stamp
// or hex, none of which can hold a comma or a quote.
QByteArray formatRecordLine(const RecordRow& row) {
    const QByteArrayList fields = {utcStamp(row.time),
                                   text(row.port),
                                   QByteArray::number(row.rate),
                                   QByteArray::number(row.address),
                                   number(row.ph),
                                   number(row.mv),
                                   number(row.ad),
                                   number(row.fourth),
                                   text(row.verdict),
                                   number(row.responseMs),
                                   flag(row.phSettled),
                                   flag(row.mvSettled),
                                   text(row.tool),
                                   hexBytes(row.raw),
                                   QByteArray::number(row.raw.size())};
    return fields.join(',');
}

namespace {

// The row of a line of either version; `current` for the columns of recordColumns().
std::optional<RecordRow> parseLine(QByteArrayView line, bool current) {
    while (line.endsWith('\r'))
        line.chop(1);
    const auto fields = split(line);
    if (!fields || fields->size() != (current ? kColumnCount : kOldColumnCount))
        return std::nullopt;
    const QByteArrayList& f = *fields;
    RecordRow row;
    if (current) {
        // The line check: a line cut inside raw_hex or raw_bytes has no count or a count
        // that differs from the bytes it holds.
        bool countOk = false;
        const int count = f[14].toInt(&countOk);
        // Comparing the text as well refuses a count spelt differently from how it is written:
        // "03" converts to 3 but is not "3".
        if (!countOk || f[14] != QByteArray::number(count) || !hex(f[13], row.raw) ||
            row.raw.size() != count)
            return std::nullopt;
        row.tool = QString::fromUtf8(f[12]);
    } else if (!hex(f[12], row.raw)) {
        return std::nullopt;
    }
    row.time = QDateTime::fromString(QString::fromLatin1(f[0]), Qt::ISODateWithMs);
    row.port = QString::fromUtf8(f[1]);
    bool rateOk = false;
    bool addressOk = false;
    row.rate = f[2].toInt(&rateOk);
    row.address = f[3].toInt(&addressOk);
    row.verdict = QString::fromUtf8(f[8]);
    // Stops at the first field that fails and may leave `row` half filled; such a row is not
    // returned.
    const bool ok = row.time.isValid() && rateOk && addressOk && optionalNumber(f[4], row.ph) &&
                    optionalNumber(f[5], row.mv) && optionalNumber(f[6], row.ad) &&
                    optionalNumber(f[7], row.fourth) && optionalNumber(f[9], row.responseMs) &&
                    optionalFlag(f[10], row.phSettled) && optionalFlag(f[11], row.mvSettled);
    return ok ? std::optional(row) : std::nullopt;
}

} // namespace

std::optional<RecordRow> parseRecordLine(QByteArrayView line) {
    return parseLine(line, true);
}

QString defaultRecordPath(const QString& folder, const QDateTime& time) {
    return stampedPath(folder, time, QStringLiteral(".csv"));
}

CsvRecorder::CsvRecorder(const QString& version)
    : LineWriter(kColumns), tool_(QStringLiteral("phcom ") + version) {
    // Has to be set before open(), which hands the mode on when it makes the file.
    setCreateMode(0644);
}

bool CsvRecorder::append(RecordRow row) {
    if (row.tool.isEmpty())
        row.tool = tool_;
    return writeLine(formatRecordLine(row));
}

RecordFile parseRecord(const QByteArray& content) {
    RecordFile out;
    QByteArrayList lines = content.split('\n');
    // The piece after the last LF is empty when the file ends with a whole line; otherwise it is a
    // line cut short. It is dropped from `lines` either way and reported at the end.
    const bool cutShort = !lines.isEmpty() && !lines.back().isEmpty();
    lines.removeLast();
    for (QByteArray& line : lines)
        while (line.endsWith('\r'))
            line.chop(1);
    qsizetype first = 1;
    bool current = true;
    // The version can be left empty here because sameHeader ignores it.
    if (sameHeader(lines, {titleLine(QString(), kOldDescription), kOldColumns})) {
        first = 2;
        current = false;
    } else if (lines.isEmpty() || lines.front() != kColumns) {
        out.error = QCoreApplication::translate("Recorder", "这不是 phcom 的记录文件。");
        return out;
    }
    for (qsizetype i = first; i < lines.size(); ++i) {
        if (auto row = parseLine(lines[i], current))
            out.rows.push_back(std::move(*row));
        else
            out.badLines.append(int(i) + 1);
    }
    // The cut line is no longer in `lines`: with a header and two whole rows the size is 3, and
    // the cut line is number 4.
    if (cutShort)
        out.badLines.append(int(lines.size()) + 1);
    return out;
}

RecordFile readRecord(const QString& path) {
    const files::ReadResult file = files::readRegular(path, kMaxRecordBytes);
    if (!file.ok()) {
        RecordFile out;
        out.error = QCoreApplication::translate("Recorder", "无法读取记录文件 %1：%2")
                        .arg(QDir::toNativeSeparators(path), files::problemText(file.problem));
        return out;
    }
    return parseRecord(file.bytes);
}

} // namespace phcom::recording
