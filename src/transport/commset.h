#pragma once

#include <QString>
#include <QtGlobal>

namespace phcom {

// The settings file comm.set: one line "port,rate" ended by CR LF, for example "4,19200".
namespace CommSet {

enum class Status {
    Ok,       // both numbers read
    Missing,  // no file (before the first save)
    Unusable, // empty, not numeric, a number beyond a 16-bit signed integer, too large, ...
};

struct Contents {
    Status status = Status::Missing;
    qint16 port = 0;
    qint16 rate = 0;
};

// Reads the first two numbers of the text, port first. A number may be preceded by blanks
// and ends at a comma, a blank or a line end, so "4,19200" and two numbers on separate
// lines are both accepted.
Contents parse(const QByteArray& text);

// The file to read: the one a save goes to (writePath()) when it is there, so that a save is
// always read back; else the other one, beside the executable or in the user's
// configuration directory. Files larger than kMaxSize are refused unread.
QString readPath();
// The file to write: beside the executable when a file there can be written (its directory
// can be, and a file already there can be replaced), else in the user's configuration
// directory. An installed copy (in the directory the build installs programs to) always
// writes to the configuration directory.
QString writePath();
Contents read(const QString& path);

// Writes "port,rate\r\n" whole through a temporary file renamed over the old one, so a
// failed write leaves the old file as it was. Returns false and the reason on failure.
bool write(const QString& path, qint16 port, qint16 rate, QString* error = nullptr);

// Directories used instead of the executable's and of the user's configuration directory
// (tests); with `dir` set and `configDir` empty there is no configuration directory. Empty
// restores the defaults.
void setDirectoryOverride(const QString& dir, const QString& configDir = QString());

constexpr qint64 kMaxSize = 4096;

} // namespace CommSet

} // namespace phcom
