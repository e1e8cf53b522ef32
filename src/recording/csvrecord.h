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
    std::optional<double> responseMs; // to 0.1 ms as the console shows it; empty for no reply
    std::optional<bool> phSettled;
    std::optional<bool> mvSettled;
    QString tool;   // what wrote the line: "phcom <version>"
    QByteArray raw; // the bytes received

    friend bool operator==(const RecordRow&, const RecordRow&) = default;
};

// The column header, the file's first line. The units are in the column names (time_utc,
// rate_baud, AD_counts, response_ms); each line names the tool that wrote it in `tool`; the
// last column, raw_bytes, counts the bytes of raw_hex, so a line cut short anywhere in its
// last two fields is told from a whole one.
QByteArray recordColumns();

// A response time as the record keeps it: in ms to one decimal, as the console shows it.
double responseMsOf(double ms);

// One row as a CSV line without its line end. Numbers are written in their shortest exact
// form, flags as 1 or 0, the reply as spaced hex; a text field is quoted when it holds a comma
// or a quote, and a line break in it becomes a blank.
QByteArray formatRecordLine(const RecordRow& row);
// The row of a line written by formatRecordLine; none when the line is not one (a line cut
// short included). Line ends (any number of CRs) are left out.
std::optional<RecordRow> parseRecordLine(QByteArrayView line);

// <folder>/phcom-YYYYMMDD-HHMMSS.csv, from the time as given (normally local time).
QString defaultRecordPath(const QString& folder, const QDateTime& time);

// Records every reply as one line of a CSV file that a spreadsheet, Python's csv.DictReader
// or pandas reads as it is: the column header first, then a line per reply. Writing follows
// LineWriter: appended, flushed line by line, stopped at the first failure. A new file is
// made 0644 at most (the operator chose where it goes).
class CsvRecorder : public LineWriter {
  public:
    explicit CsvRecorder(const QString& version);

    // Starts recording into `path` (see LineWriter::open).
    bool open(const QString& path) { return LineWriter::open(path); }
    // Returns true only when the line is in the file. A row without `tool` is stamped with
    // this recorder's.
    bool append(RecordRow row);

  private:
    QString tool_;
};

struct RecordFile {
    std::vector<RecordRow> rows;
    QList<int> badLines; // line numbers (from 1) not read as rows, a line cut short included
    QString error;       // the file could not be read or is not a record; empty otherwise
};

// Reads a record written by CsvRecorder, of any version (also the older files that start with
// a "# phcom" line). Files larger than kMaxRecordBytes, and anything but a regular file, are
// refused unread.
constexpr qint64 kMaxRecordBytes = qint64(1) << 30;
RecordFile readRecord(const QString& path);
RecordFile parseRecord(const QByteArray& text);

} // namespace phcom::recording
