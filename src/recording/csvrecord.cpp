#include "recording/csvrecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <utility>

namespace phcom::recording {

namespace {

const QByteArray kDescription =
    "pH in pH; mV in mV; AD in counts; response in ms; time in UTC; one line per reply";
const QByteArray kColumns =
    "time,port,rate,address,pH,mV,AD,fourth,verdict,response_ms,pH_settled,mV_settled,raw";
constexpr qsizetype kColumnCount = 13;

QByteArray text(const QString& s) {
    QByteArray out = s.toUtf8();
    out.replace('\r', ' ').replace('\n', ' ');
    if (!out.contains(',') && !out.contains('"'))
        return out;
    out.replace("\"", "\"\"");
    return '"' + out + '"';
}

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
            return std::nullopt;
        } else {
            field += c;
        }
    }
    if (quoted)
        return std::nullopt;
    fields.append(field);
    return fields;
}

// Reads an empty field as none; false when it is neither empty nor a number.
template <class T> bool optionalNumber(const QByteArray& field, std::optional<T>& out) {
    if (field.isEmpty())
        return true;
    bool ok = false;
    if constexpr (std::is_same_v<T, double>)
        out = field.toDouble(&ok);
    else
        out = field.toInt(&ok);
    return ok;
}

bool optionalFlag(const QByteArray& field, std::optional<bool>& out) {
    if (field == "1" || field == "0")
        out = field == "1";
    return field.isEmpty() || out.has_value();
}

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
                                   row.responseMs ? QByteArray::number(*row.responseMs) : "",
                                   flag(row.phSettled),
                                   flag(row.mvSettled),
                                   hexBytes(row.raw)};
    return fields.join(',');
}

std::optional<RecordRow> parseRecordLine(QByteArrayView line) {
    const auto fields = split(line);
    if (!fields || fields->size() != kColumnCount)
        return std::nullopt;
    const QByteArrayList& f = *fields;
    RecordRow row;
    row.time = QDateTime::fromString(QString::fromLatin1(f[0]), Qt::ISODateWithMs);
    row.port = QString::fromUtf8(f[1]);
    bool rateOk = false;
    bool addressOk = false;
    row.rate = f[2].toInt(&rateOk);
    row.address = f[3].toInt(&addressOk);
    row.verdict = QString::fromUtf8(f[8]);
    const bool ok = row.time.isValid() && rateOk && addressOk && optionalNumber(f[4], row.ph) &&
                    optionalNumber(f[5], row.mv) && optionalNumber(f[6], row.ad) &&
                    optionalNumber(f[7], row.fourth) && optionalNumber(f[9], row.responseMs) &&
                    optionalFlag(f[10], row.phSettled) && optionalFlag(f[11], row.mvSettled) &&
                    hex(f[12], row.raw);
    return ok ? std::optional(row) : std::nullopt;
}

QString defaultRecordPath(const QString& folder, const QDateTime& time) {
    return stampedPath(folder, time, QStringLiteral(".csv"));
}

CsvRecorder::CsvRecorder(const QString& version) : LineWriter(version, kDescription, {kColumns}) {}

RecordFile parseRecord(const QByteArray& content) {
    RecordFile out;
    QByteArrayList lines = content.split('\n');
    const bool cutShort = !lines.isEmpty() && !lines.back().isEmpty();
    lines.removeLast();
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    if (!sameHeader(lines, {titleLine(QString(), kDescription), kColumns})) {
        out.error = QCoreApplication::translate("Recorder", "这不是 phcom 的记录文件。");
        return out;
    }
    for (qsizetype i = 2; i < lines.size(); ++i) {
        if (auto row = parseRecordLine(lines[i]))
            out.rows.push_back(std::move(*row));
        else
            out.badLines.append(int(i) + 1);
    }
    if (cutShort)
        out.badLines.append(int(lines.size()) + 1);
    return out;
}

RecordFile readRecord(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        RecordFile out;
        out.error = QCoreApplication::translate("Recorder", "无法读取记录文件 %1：%2")
                        .arg(QDir::toNativeSeparators(path), file.errorString());
        return out;
    }
    return parseRecord(file.readAll());
}

} // namespace phcom::recording
