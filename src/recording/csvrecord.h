#pragma once

#include "recording/linewriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace phcom::recording {

// One reply (or its absence) as recorded. Values not read are empty.
struct RecordRow {
    QDateTime time; // kept to the millisecond, written in UTC
    QString port;   // "COM1" or the device
    int rate = 0;
    int address = 0;
    std::optional<double> ph;
    std::optional<double> mv;
    std::optional<double> ad;
    std::optional<double> fourth;
    // A short word for the reply: ok, crc, address, function, exception:02, short, long, noise,
    // no-reply.
    QString verdict;
    std::optional<int> responseMs; // empty for no reply
    std::optional<bool> phSettled;
    std::optional<bool> mvSettled;
    QByteArray raw; // the bytes received

    friend bool operator==(const RecordRow&, const RecordRow&) = default;
};

// The column header line of the CSV.
QByteArray recordColumns();

// One row as a CSV line without its line end. Numbers are written in their shortest exact
// form, flags as 1 or 0, the reply as spaced hex; a text field is quoted when it holds a comma
// or a quote, and a line break in it becomes a blank.
QByteArray formatRecordLine(const RecordRow& row);
// The row of a line written by formatRecordLine; none when the line is not one.
std::optional<RecordRow> parseRecordLine(QByteArrayView line);

// <folder>/phcom-YYYYMMDD-HHMMSS.csv, from the time as given (normally local time).
QString defaultRecordPath(const QString& folder, const QDateTime& time);

// Records every reply as one line of a CSV file that a spreadsheet reads: a first line
// "# phcom <version>; ..." naming the units, the column header, then a line per reply.
// Writing follows LineWriter: appended, flushed line by line, stopped at the first failure.
class CsvRecorder : public LineWriter {
  public:
    explicit CsvRecorder(const QString& version);

    // Starts recording into `path` (see LineWriter::open).
    bool open(const QString& path) { return LineWriter::open(path); }
    // Returns true only when the line is in the file.
    bool append(const RecordRow& row) { return writeLine(formatRecordLine(row)); }
};

struct RecordFile {
    std::vector<RecordRow> rows;
    QList<int> badLines; // line numbers (from 1) not read as rows, a line cut short included
    QString error;       // the file could not be read or is not a record; empty otherwise
};

// Reads a record written by CsvRecorder, of any version.
RecordFile readRecord(const QString& path);
RecordFile parseRecord(const QByteArray& text);

} // namespace phcom::recording
