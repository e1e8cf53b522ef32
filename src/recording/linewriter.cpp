/*
 * Keeps a text file of whole lines behind a header that tells its kind. open() writes the header
 * to an empty file or checks the one it finds, and writeLine() then adds lines through
 * writeWhole(), which cuts the file back to its earlier size when a write fails. Failures in
 * opening or writing end in stop(), which keeps the reason and closes the file; an open file_ is
 * thus the sign that writing may go on. The free functions build the titles, stamps and names that
 * the formats share.
 */
#include "recording/linewriter.h"
#include "platform/safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cerrno>

#include <unistd.h>

namespace phcom::recording {

namespace {

const QByteArray kTool = "# phcom ";

// The first line without its version: "# phcom 1.0; pH in pH" -> "; pH in pH".
QByteArrayView afterVersion(QByteArrayView first) {
    if (!first.startsWith(kTool))
        return {};
    // The description is taken from the first semicolon on, so the version itself must not hold
    // one.
    const qsizetype semicolon = first.indexOf(';');
    return semicolon < 0 ? QByteArrayView() : first.sliced(semicolon);
}

} // namespace

QByteArray titleLine(const QString& version, QByteArrayView description) {
    return kTool + version.toUtf8() + "; " + description.toByteArray();
}

bool sameHeader(const QByteArrayList& lines, const QByteArrayList& header) {
    if (lines.size() < header.size() || header.isEmpty())
        return false;
    const QByteArrayView description = afterVersion(header.front());
    // An empty description has to be refused: two lines that are not titles would both give an
    // empty view and count as equal.
    if (description.isEmpty() || afterVersion(lines.front()) != description)
        return false;
    for (qsizetype i = 1; i < header.size(); ++i)
        if (lines[i] != header[i])
            return false;
    return true;
}

QByteArray utcStamp(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs).toLatin1();
}

QByteArray hexBytes(QByteArrayView bytes) {
    return bytes.toByteArray().toHex(' ').toUpper();
}

// The name is exact to the second, so two calls within one second give the same path.
QString stampedPath(const QString& folder, const QDateTime& time, const QString& suffix) {
    return QDir(folder).filePath(QStringLiteral("phcom-") +
                                 time.toString(QStringLiteral("yyyyMMdd-HHmmss")) + suffix);
}

LineWriter::LineWriter(QString version, QByteArray description, QByteArrayList moreHeader)
    : header_(std::move(moreHeader)) {
    header_.prepend(titleLine(version, description));
}

LineWriter::LineWriter(QByteArray columns) : header_{std::move(columns)}, titled_(false) {}

LineWriter::~LineWriter() = default;

void LineWriter::close() {
    file_.close();
}

bool LineWriter::sameKind(const QByteArrayList& lines) const {
    if (titled_)
        return sameHeader(lines, header_);
    return lines.size() >= header_.size() && lines.mid(0, header_.size()) == header_;
}

bool LineWriter::open(const QString& path) {
    close();
    error_.clear();
    errorNumber_ = 0;
    lines_ = 0;
    path_ = path;

    // Asked before openAppend, which may make the file; afterwards it could not be told whether
    // the file is new.
    const bool existed = QFileInfo::exists(path);
    if (const int problem = files::openAppend(file_, path, createMode_))
        return stop(QCoreApplication::translate("Recorder", "无法打开记录文件 %1：%2")
                        .arg(QDir::toNativeSeparators(path), files::problemText(problem)),
                    problem);

    const qint64 size = file_.size();
    bool lineOpen = false; // the file ends inside a line, a write cut short
    if (size > 0) {
        // The whole header has to fit in these first 4096 bytes, line ends included, for an
        // existing file to be recognised.
        QByteArray start(int(qMin<qint64>(size, 4096)), '\0');
        const ssize_t got = ::pread(file_.handle(), start.data(), size_t(start.size()), 0);
        // A failed read returns -1 and leaves no bytes, so the file is then refused as one of
        // another kind.
        start.truncate(qMax<qsizetype>(got, 0));
        QByteArrayList lines = start.split('\n');
        lines.removeLast(); // a line without its end (or nothing)
        // Drops the CR, so a header saved with bare LF line ends matches too.
        for (QByteArray& line : lines)
            line = line.trimmed();
        char last = '\n';
        lineOpen = ::pread(file_.handle(), &last, 1, size - 1) == 1 && last != '\n';
        // A file that breaks off inside its header is refused as well, since the unfinished line
        // was dropped above.
        if (!sameKind(lines)) {
            file_.close();
            return stop(QCoreApplication::translate(
                            "Recorder", "%1 不是 phcom 的同类记录文件，未写入，请另选文件。")
                            .arg(QDir::toNativeSeparators(path)));
        }
    }

    // Ends the broken line without counting it in lines_. The file is not empty here, so no header
    // is due.
    if (lineOpen)
        return writeWhole("\r\n");
    if (size == 0 && !writeWhole(header_.join("\r\n") + "\r\n")) {
        // Removes only a file that this call made; one that was there empty stays.
        if (!existed)
            QFile::remove(path);
        return false;
    }
    return true;
}

bool LineWriter::writeLine(QByteArrayView line) {
    if (!file_.isOpen()) {
        // After a failure the first reason is kept; this text is for a writer that was not opened
        // or was closed normally.
        if (error_.isEmpty())
            error_ = QCoreApplication::translate("Recorder", "记录文件未打开。");
        return false;
    }
    if (!writeWhole(line.toByteArray() + "\r\n"))
        return false;
    ++lines_;
    return true;
}

bool LineWriter::writeWhole(QByteArrayView bytes) {
    const qint64 before = file_.size();
    // Example: with a limit of 100, a file of 95 bytes and a line of 10, room is 5. Those 5 bytes
    // are written, the error becomes ENOSPC and the file is cut back to 95.
    const qint64 room =
        maxBytes_ < 0 ? bytes.size() : qBound(qint64(0), maxBytes_ - before, qint64(bytes.size()));
    int error = files::writeAll(file_.handle(), bytes.data(), room);
    if (error == 0 && room < bytes.size())
        error = ENOSPC;
    if (error == 0)
        error = syncError();
    if (error != 0) {
        // Take back what went in of the line, so that the file ends with a whole one.
        if (::ftruncate(file_.handle(), before) != 0 && error == 0)
            error = errno;
        return stop(
            QCoreApplication::translate("Recorder", "写入记录文件 %1 失败：%2。记录已停止。")
                .arg(QDir::toNativeSeparators(path_), files::problemText(error)),
            error);
    }
    // A removed file still takes writes through its open descriptor, so the write alone would not
    // show that the path is gone.
    if (!QFileInfo::exists(path_))
        return stop(
            QCoreApplication::translate("Recorder", "记录文件 %1 已被删除或移走，记录已停止。")
                .arg(QDir::toNativeSeparators(path_)),
            ENOENT);
    return true;
}

int LineWriter::syncError() {
    if (!sync_)
        return 0;
    return ::fsync(file_.handle()) == 0 ? 0 : errno;
}

// Returns false so that callers can pass it straight on as their own result.
bool LineWriter::stop(const QString& reason, int cause) {
    error_ = reason;
    errorNumber_ = cause;
    close();
    return false;
}

} // namespace phcom::recording
