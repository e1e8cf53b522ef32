#include "platform/safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace phcom::files {

namespace {

struct Named {
    int problem;
    const char* chinese; // translated in the "Files" context
    const char* english;
};

// The errors that mean the disk cannot take more, by name, and our own reasons.
constexpr std::array<Named, 11> kNamed{{
    {ENOSPC, QT_TRANSLATE_NOOP("Files", "磁盘已满（ENOSPC）"), "the disk is full (ENOSPC)"},
    {EDQUOT, QT_TRANSLATE_NOOP("Files", "已超出磁盘配额（EDQUOT）"),
     "the disk quota is used up (EDQUOT)"},
    {EFBIG, QT_TRANSLATE_NOOP("Files", "文件已达系统允许的最大大小（EFBIG）"),
     "the file has reached the largest size allowed (EFBIG)"},
    {EROFS, QT_TRANSLATE_NOOP("Files", "磁盘为只读（EROFS）"), "the disk is read-only (EROFS)"},
    {EIO, QT_TRANSLATE_NOOP("Files", "磁盘读写出错（EIO）"),
     "the disk failed to read or write (EIO)"},
    {NotRegular, QT_TRANSLATE_NOOP("Files", "不是普通文件（套接字或其他特殊文件），未打开"),
     "not a regular file (a socket or other special file), not opened"},
    {Fifo, QT_TRANSLATE_NOOP("Files", "是命名管道（FIFO）而不是普通文件，未打开"),
     "a named pipe (FIFO), not a regular file, not opened"},
    {Device, QT_TRANSLATE_NOOP("Files", "是设备而不是普通文件，未打开"),
     "a device, not a regular file, not opened"},
    {Folder, QT_TRANSLATE_NOOP("Files", "是文件夹而不是文件"), "a folder, not a file"},
    {TooLarge, QT_TRANSLATE_NOOP("Files", "文件过大，未读取"), "too large, not read"},
    {Symlink, QT_TRANSLATE_NOOP("Files", "是符号链接，为安全起见未使用"),
     "a symbolic link, not used for safety"},
}};

const Named* named(int problem) {
    for (const Named& n : kNamed)
        if (n.problem == problem)
            return &n;
    return nullptr;
}

// The problem of a file of this type, 0 for a regular file.
int typeProblem(mode_t mode) {
    if (S_ISREG(mode))
        return 0;
    if (S_ISDIR(mode))
        return Folder;
    if (S_ISFIFO(mode))
        return Fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return Device;
    return NotRegular;
}

} // namespace

QString problemText(int problem) {
    if (const Named* n = named(problem))
        return QCoreApplication::translate("Files", n->chinese);
    return qt_error_string(problem);
}

QString problemTextEnglish(int problem) {
    if (const Named* n = named(problem))
        return QString::fromLatin1(n->english);
    return QString::fromLocal8Bit(std::strerror(problem));
}

ReadResult readRegular(const QString& path, qint64 maxBytes,
                       const std::function<void(QByteArrayView)>& take) {
    ReadResult out;
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so that a FIFO opens at once (and is then refused) instead of waiting for
    // a writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        out.exists = errno != ENOENT && errno != ENOTDIR;
        out.problem = errno;
        return out;
    }
    out.exists = true;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        out.problem = errno;
    else
        out.problem = typeProblem(st.st_mode);
    if (out.problem == 0 && st.st_size > maxBytes)
        out.problem = TooLarge;
    // The file as large as it was at open: what is appended meanwhile (a writer, a file made
    // to grow as fast as it is read) is not read, so the read ends and stays within the limit.
    const qint64 size = out.problem == 0 ? qint64(st.st_size) : 0;
    for (qint64 done = 0; out.problem == 0 && done < size;) {
        char chunk[65536];
        const auto want = std::size_t(std::min<qint64>(qint64(sizeof chunk), size - done));
        const ssize_t n = ::read(fd, chunk, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            out.problem = errno;
        else if (n == 0)
            break; // it shrank meanwhile
        else {
            take(QByteArrayView(chunk, n));
            done += n;
        }
    }
    ::close(fd);
    return out;
}

ReadResult readRegular(const QString& path, qint64 maxBytes) {
    QByteArray bytes;
    ReadResult out =
        readRegular(path, maxBytes, [&bytes](QByteArrayView piece) { bytes.append(piece); });
    if (out.problem == 0)
        out.bytes = std::move(bytes);
    return out;
}

int openAppend(QFile& file, const QString& path, int createMode) {
    file.close();
    const QByteArray name = QFile::encodeName(path);
    const int fd =
        ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
               mode_t(createMode));
    if (fd < 0) {
        // A FIFO without a reader refuses a non-blocking open for writing with ENXIO, a
        // folder with EISDIR: name what lies there rather than the errno.
        const int error = errno;
        struct stat st {};
        if (::stat(name.constData(), &st) == 0 && typeProblem(st.st_mode) != 0)
            return typeProblem(st.st_mode);
        return error;
    }
    struct stat st {};
    int problem = ::fstat(fd, &st) == 0 ? typeProblem(st.st_mode) : errno;
    if (problem == 0 && ::fcntl(fd, F_SETFL, O_RDWR | O_APPEND) != 0)
        problem = errno;
    if (problem == 0 &&
        !file.open(fd, QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle))
        problem = EIO;
    if (problem != 0)
        ::close(fd);
    return problem;
}

int makePrivateFolder(const QString& path) {
    const QByteArray name = QFile::encodeName(QDir::cleanPath(path));
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return Symlink;
        return S_ISDIR(st.st_mode) ? 0 : typeProblem(st.st_mode);
    }
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path && !QFileInfo::exists(parent)) {
        if (const int problem = makePrivateFolder(parent))
            return problem;
    }
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return errno;
    // Whatever the umask let through, and a folder someone made in the meantime as ours.
    if (::lstat(name.constData(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return S_ISLNK(st.st_mode) ? Symlink : typeProblem(st.st_mode);
    return 0;
}

int writeAll(int fd, const char* bytes, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        bytes += n;
        size -= n;
    }
    return 0;
}

} // namespace phcom::files
