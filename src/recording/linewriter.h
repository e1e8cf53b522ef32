#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QDateTime>
#include <QFile>
#include <QString>

namespace phcom::recording {

// Appends whole lines to a text file that must survive a crash or a full disk: the file is
// opened for appending and never truncated, each line goes to the system in one write and is
// flushed (and, when asked, synced to the disk), so a crash costs at most the line being
// written. The first write that fails (disk full, file removed, device gone) is undone to the
// last whole line and stops the writer; it then refuses every further line and errorString()
// says why. Lines end with CR LF.
//
// A file starts with a header: "# phcom <version>; <description>" and any further lines of
// the format, or only a column header. A new or empty file gets it; an existing one is
// appended to only when it starts with the same header (whatever the version), so a file of
// another kind is never written into. A file left ending inside a line gets its line ended
// first, so that the new lines stay whole.
//
// Only a regular file (or a new one) is opened, without ever blocking: a FIFO, a device or a
// folder at the path is refused with its name. A new file gets the permissions of
// setCreateMode() (0600 unless set), lowered by the umask.
class LineWriter {
  public:
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    bool isOpen() const { return file_.isOpen(); }
    QString fileName() const { return path_; }
    // Why the last open failed or why writing stopped; empty while all is well.
    QString errorString() const { return error_; }
    // The cause behind errorString(): a system error number or a files::Problem; 0 when the
    // failure has none (a file of another kind) or all is well.
    int errorNumber() const { return errorNumber_; }
    // Lines written since open, the header not counted.
    qint64 linesWritten() const { return lines_; }
    void close();

    // Test seam: the file size at which the disk counts as full (a write that would pass it
    // writes what fits and fails as on a full disk); negative for no limit.
    void setMaxBytes(qint64 bytes) { maxBytes_ = bytes; }
    // Sync every line to the disk (fsync), not only to the system.
    void setSyncEachLine(bool on) { sync_ = on; }
    // The permissions a new file is made with (before the umask).
    void setCreateMode(int mode) { createMode_ = mode; }

  protected:
    LineWriter(QString version, QByteArray description, QByteArrayList moreHeader = {});
    // A file whose header is only `columns` (no title line), compared as it is.
    explicit LineWriter(QByteArray columns);
    ~LineWriter();

    // Opens `path` for appending, writing the header to a new or empty file. Returns false
    // with errorString() when the file cannot be opened, is not of this kind, or the header
    // cannot be written.
    bool open(const QString& path);
    // Appends `line` (no line end) and its CR LF. Returns false when the writer is not open
    // or the line could not be written whole; then nothing of it stays in the file and the
    // writer is closed.
    bool writeLine(QByteArrayView line);

  private:
    bool writeWhole(QByteArrayView bytes);
    bool stop(const QString& reason, int cause = 0);
    int syncError(); // 0, or the system's error number
    bool sameKind(const QByteArrayList& lines) const;

    QByteArrayList header_;
    bool titled_ = true; // header_ starts with the "# phcom" line
    QFile file_;
    QString path_;
    QString error_;
    int errorNumber_ = 0;
    int createMode_ = 0600;
    qint64 maxBytes_ = -1;
    qint64 lines_ = 0;
    bool sync_ = false;
};

// "# phcom <version>; <description>", the first line of a file written by LineWriter.
QByteArray titleLine(const QString& version, QByteArrayView description);
// Whether `lines`, the first lines of a file, are `header` but for the version in the first.
bool sameHeader(const QByteArrayList& lines, const QByteArrayList& header);

// "2026-12-15T07:53:41.123Z"
QByteArray utcStamp(const QDateTime& time);
// "01 03 06 ..."
QByteArray hexBytes(QByteArrayView bytes);
// <folder>/phcom-YYYYMMDD-HHMMSS<suffix>, from the time as given (normally local time).
QString stampedPath(const QString& folder, const QDateTime& time, const QString& suffix);

} // namespace phcom::recording
