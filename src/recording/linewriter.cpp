#include "recording/linewriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cerrno>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace phcom::recording {

namespace {

const QByteArray kTool = "# phcom ";

// The first line without its version: "# phcom 1.0; pH in pH" -> "; pH in pH".
QByteArrayView afterVersion(QByteArrayView first) {
    if (!first.startsWith(kTool))
        return {};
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

QString stampedPath(const QString& folder, const QDateTime& time, const QString& suffix) {
    return QDir(folder).filePath(QStringLiteral("phcom-") +
                                 time.toString(QStringLiteral("yyyyMMdd-HHmmss")) + suffix);
}

LineWriter::LineWriter(QString version, QByteArray description, QByteArrayList moreHeader)
    : header_(std::move(moreHeader)) {
    header_.prepend(titleLine(version, description));
}

LineWriter::~LineWriter() = default;

void LineWriter::close() {
    file_.close();
}

bool LineWriter::open(const QString& path) {
    close();
    error_.clear();
    lines_ = 0;
    file_.setFileName(path);

    QFile existing(path);
    const bool existed = existing.exists();
    bool lineOpen = false; // the file ends inside a line, a write cut short
    if (existing.size() > 0) {
        QByteArrayList lines;
        if (existing.open(QIODevice::ReadOnly)) {
            while (lines.size() < header_.size() && !existing.atEnd())
                lines.append(existing.readLine().trimmed());
            char last = '\n';
            lineOpen =
                existing.seek(existing.size() - 1) && existing.getChar(&last) && last != '\n';
        }
        if (!sameHeader(lines, header_))
            return stop(QCoreApplication::translate(
                            "Recorder", "%1 不是 phcom 的同类记录文件，未写入，请另选文件。")
                            .arg(QDir::toNativeSeparators(path)));
    }

    if (!file_.open(QIODevice::Append | QIODevice::Unbuffered))
        return stop(QCoreApplication::translate("Recorder", "无法打开记录文件 %1：%2")
                        .arg(QDir::toNativeSeparators(path), file_.errorString()));
    if (lineOpen)
        return writeWhole("\r\n");
    if (file_.size() == 0 && !writeWhole(header_.join("\r\n") + "\r\n")) {
        if (!existed)
            QFile::remove(path);
        return false;
    }
    return true;
}

bool LineWriter::writeLine(QByteArrayView line) {
    if (!file_.isOpen()) {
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
    const qint64 room =
        maxBytes_ < 0 ? bytes.size() : qBound(qint64(0), maxBytes_ - before, qint64(bytes.size()));
    const qint64 written = file_.write(bytes.data(), room);
    QString why;
    if (room < bytes.size() && written == room)
        why = qt_error_string(ENOSPC);
    else if (written != bytes.size() || !file_.flush())
        why = file_.errorString();
    else if (const int error = syncError())
        why = qt_error_string(error);
    if (!why.isEmpty()) {
        file_.resize(before);
        return stop(
            QCoreApplication::translate("Recorder", "写入记录文件 %1 失败：%2。记录已停止。")
                .arg(QDir::toNativeSeparators(file_.fileName()), why));
    }
    if (!QFileInfo::exists(file_.fileName()))
        return stop(
            QCoreApplication::translate("Recorder", "记录文件 %1 已被删除或移走，记录已停止。")
                .arg(QDir::toNativeSeparators(file_.fileName())));
    return true;
}

int LineWriter::syncError() {
    if (!sync_)
        return 0;
#ifdef Q_OS_WIN
    const int failed = _commit(file_.handle());
#else
    const int failed = ::fsync(file_.handle());
#endif
    return failed == 0 ? 0 : errno;
}

bool LineWriter::stop(const QString& reason) {
    error_ = reason;
    close();
    return false;
}

} // namespace phcom::recording
