#include "transport/commset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <limits>

namespace phcom::CommSet {

namespace {
struct Overrides {
    QString dir;
    QString configDir;
};
Overrides& overrides() {
    static Overrides o;
    return o;
}

QString besideExecutable() {
    const QString& dir = overrides().dir;
    return QDir(dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir)
        .filePath(QStringLiteral("comm.set"));
}

// Empty when there is none.
QString inConfigDirectory() {
    const QString dir = overrides().dir.isEmpty()
                            ? QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
                            : overrides().configDir;
    return dir.isEmpty() ? QString() : QDir(dir).filePath(QStringLiteral("comm.set"));
}

// Whether a save can replace the file at `path`: its directory can be written, and a file
// already there can be too (a read-only one would make the save fail).
bool replaceable(const QString& path) {
    const QFileInfo file(path);
    return QFileInfo(file.absolutePath()).isWritable() && (!file.exists() || file.isWritable());
}

// Whether this is an installed copy: the executable lies in the directory the build installs
// programs to (/usr/bin for the package). Such a copy keeps its settings in the user's
// configuration directory even where it could write beside itself, as root can in /usr/bin;
// a copy in a build folder or any other folder keeps them beside itself.
bool installedCopy() {
#ifdef PHCOM_INSTALL_BINDIR
    if (!overrides().dir.isEmpty())
        return false;
    const QString installDir = QFileInfo(QStringLiteral(PHCOM_INSTALL_BINDIR)).canonicalFilePath();
    return !installDir.isEmpty() &&
           QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath() == installDir;
#else
    return false;
#endif
}

// Where a save goes: beside the executable when it can, else in the configuration directory.
QString saveTarget() {
    const QString beside = besideExecutable();
    const QString config = inConfigDirectory();
    return (replaceable(beside) && !installedCopy()) || config.isEmpty() ? beside : config;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}
} // namespace

void setDirectoryOverride(const QString& dir, const QString& configDir) {
    overrides() = {dir, configDir};
}

Contents parse(const QByteArray& text) {
    Contents out;
    out.status = Status::Unusable;
    qsizetype i = 0;
    const qsizetype n = text.size();
    qint16 numbers[2] = {0, 0};
    for (qint16& number : numbers) {
        while (i < n && (isBlank(text[i]) || isLineEnd(text[i])))
            ++i;
        bool negative = false;
        if (i < n && (text[i] == '-' || text[i] == '+'))
            negative = text[i++] == '-';
        qint64 value = 0;
        int digits = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + (text[i++] - '0');
            if (++digits > 6)
                return out;
        }
        if (digits == 0)
            return out;
        if (i < n && text[i] != ',' && !isBlank(text[i]) && !isLineEnd(text[i]))
            return out;
        if (negative)
            value = -value;
        if (value < std::numeric_limits<qint16>::min() ||
            value > std::numeric_limits<qint16>::max())
            return out;
        number = qint16(value);
        while (i < n && isBlank(text[i]))
            ++i;
        if (i < n && text[i] == ',')
            ++i;
    }
    out.status = Status::Ok;
    out.port = numbers[0];
    out.rate = numbers[1];
    return out;
}

QString readPath() {
    const QString saved = saveTarget();
    if (QFileInfo::exists(saved))
        return saved;
    const QString beside = besideExecutable();
    const QString other = saved == beside ? inConfigDirectory() : beside;
    return !other.isEmpty() && QFileInfo::exists(other) ? other : beside;
}

QString writePath() {
    const QString target = saveTarget();
    if (target != besideExecutable())
        QDir().mkpath(QFileInfo(target).absolutePath());
    return target;
}

Contents read(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return {Status::Unusable, 0, 0};
    // Never trust the size: read one byte more than the largest file we accept.
    const QByteArray text = file.read(kMaxSize + 1);
    if (text.size() > kMaxSize)
        return {Status::Unusable, 0, 0};
    return parse(text);
}

bool write(const QString& path, qint16 port, qint16 rate, QString* error) {
    const QByteArray line = QByteArray::number(port) + ',' + QByteArray::number(rate) + "\r\n";
    // Unbuffered, so that a short write (a full disk, a size limit) shows in write()'s
    // result: a buffered QSaveFile can commit the truncated file as if all went well.
    QSaveFile file(path);
    QString reason;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        reason = file.errorString();
    } else if (const qint64 written = file.write(line); written != line.size()) {
        reason = written < 0 ? file.errorString()
                             : QStringLiteral("只写入了 %1/%2 字节").arg(written).arg(line.size());
        file.cancelWriting();
    } else if (!file.commit()) {
        reason = file.errorString();
    }
    if (reason.isEmpty())
        return true;
    if (error)
        *error = reason;
    return false;
}

} // namespace phcom::CommSet
