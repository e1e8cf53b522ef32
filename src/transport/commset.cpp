#include "transport/commset.h"
#include "platform/safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <unistd.h>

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

bool lineRate(int rate) {
    for (const qint16 standard : kLineRates)
        if (rate == standard)
            return true;
    return false;
}

Contents parse(const QByteArray& text) {
    Contents out;
    out.status = Status::Unusable;
    out.damage = Damage::NotNumbers;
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
    out.port = numbers[0];
    out.rate = numbers[1];
    if (out.port < 1)
        out.damage = Damage::PortOutOfRange;
    else if (out.rate != 0 && !lineRate(out.rate))
        out.damage = Damage::NotALineRate;
    else
        out.damage = Damage::None;
    out.status = out.damage == Damage::None ? Status::Ok : Status::Unusable;
    return out;
}

QString damageText(const Contents& c) {
    switch (c.damage) {
    case Damage::None:
        break;
    case Damage::Unreadable:
        return QCoreApplication::translate("Settings", "无法读取：%1")
            .arg(files::problemText(c.problem));
    case Damage::NotNumbers:
        return QCoreApplication::translate("Settings", "内容不是“端口号,波特率”两个数字");
    case Damage::PortOutOfRange:
        return QCoreApplication::translate("Settings", "端口号 %1 无效（应从 1 起）").arg(c.port);
    case Damage::NotALineRate:
        return QCoreApplication::translate("Settings", "波特率 %1 不是串口使用的速率").arg(c.rate);
    }
    return {};
}

QString damageTextEnglish(const Contents& c) {
    switch (c.damage) {
    case Damage::None:
        break;
    case Damage::Unreadable:
        return QStringLiteral("cannot be read: %1").arg(files::problemTextEnglish(c.problem));
    case Damage::NotNumbers:
        return QStringLiteral("it does not hold two numbers \"port,rate\"");
    case Damage::PortOutOfRange:
        return QStringLiteral("port number %1 is not a port (they start at 1)").arg(c.port);
    case Damage::NotALineRate:
        return QStringLiteral("rate %1 is not a rate serial lines use").arg(c.rate);
    }
    return {};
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
    const files::ReadResult file = files::readRegular(path, kMaxSize);
    if (!file.exists)
        return {};
    if (file.problem != 0)
        return {Status::Unusable, 0, 0, Damage::Unreadable, file.problem};
    return parse(file.bytes);
}

bool write(const QString& path, qint16 port, qint16 rate, QString* error) {
    const QByteArray line = QByteArray::number(port) + ',' + QByteArray::number(rate) + "\r\n";
    // A temporary file beside the target, renamed over it: rename() replaces a symbolic link
    // at `path` itself, where QSaveFile would write through it to the file it points to.
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    int problem = 0;
    const int fd = ::mkstemp(temporary.data()); // 0600
    if (fd < 0) {
        problem = errno;
    } else {
        problem = files::writeAll(fd, line.constData(), line.size());
        if (problem == 0 && ::fsync(fd) != 0)
            problem = errno;
        if (::close(fd) != 0 && problem == 0)
            problem = errno;
        if (problem == 0 && ::rename(temporary.constData(), QFile::encodeName(path).constData()))
            problem = errno;
        if (problem != 0)
            ::unlink(temporary.constData());
    }
    if (problem == 0)
        return true;
    if (error)
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path),
                                              files::problemText(problem));
    return false;
}

} // namespace phcom::CommSet
