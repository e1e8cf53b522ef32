#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

class QFile;

// Opening the tool's files without being fooled by what lies at their path: only regular files
// (or new ones) are read or written, nothing ever blocks (a FIFO in place of a file is refused
// at once, not waited on), reads stop at a size limit, and the reasons come back named.
namespace phcom::files {

// Why a file could not be used: a system error number (errno), or one of these.
enum Problem : int {
    NotRegular = -1, // a FIFO, a device, a socket: not a file the tool reads or writes
    Folder = -2,     // a folder where a file was expected
    TooLarge = -3,   // larger than the reader accepts
    Symlink = -4,    // a symbolic link where the tool keeps a folder of its own
    Fifo = -5,       // a FIFO (named pipe)
    Device = -6,     // a character or block device
};

// The reason in the window's words, translated in the "Files" context: the full-disk family
// by name (ENOSPC, EDQUOT, EFBIG, EROFS, EIO), the system's text otherwise.
QString problemText(int problem);
// The same in plain English, for the command line.
QString problemTextEnglish(int problem);

struct ReadResult {
    bool exists = false;
    int problem = 0; // 0 when `bytes` holds the whole file
    QByteArray bytes;
    bool ok() const { return exists && problem == 0; }
};

// Reads the regular file at `path` (a link to one is followed) whole, as large as it was when
// opened, when that is at most `maxBytes`: bytes appended while it is read are left unread.
// Never blocks: a FIFO or a device is refused unread.
ReadResult readRegular(const QString& path, qint64 maxBytes);
// The same without keeping the file: `take` gets it in order, in pieces of at most 64 KiB, and
// the result's `bytes` stay empty. When the read fails part way, `take` has had the part read.
ReadResult readRegular(const QString& path, qint64 maxBytes,
                       const std::function<void(QByteArrayView)>& take);

// Opens `path` for reading and appending (writes always go to the end), creating it with
// permissions `createMode` (then lowered by the umask) when missing. Refuses, without
// blocking, anything that is not a regular file. On success `file` holds the open descriptor
// (closed with it; its fileName() is empty) and 0 is returned; otherwise the problem.
int openAppend(QFile& file, const QString& path, int createMode);

// Makes the folder `path` (and its parents) for the tool's own files, readable by the user
// only (0700). An existing folder is taken as it is; a symbolic link or a file at `path` is
// refused (Symlink, NotRegular). 0 on success.
int makePrivateFolder(const QString& path);

// Writes `bytes` at the end of the descriptor's file in as many writes as it takes; 0, or
// the system error of the write that failed.
int writeAll(int fd, const char* bytes, qint64 size);

} // namespace phcom::files
