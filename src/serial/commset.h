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

// The file to read: beside the executable, or, when there is none there, the one kept in
// the user's configuration directory. Files larger than kMaxSize are refused unread.
QString readPath();
// The file to write: beside the executable when that directory can be written, else in
// the user's configuration directory.
QString writePath();
Contents read(const QString& path);

// Writes "port,rate\r\n" whole through a temporary file renamed over the old one, so a
// failed write leaves the old file as it was. Returns false and the reason on failure.
bool write(const QString& path, qint16 port, qint16 rate, QString* error = nullptr);

// Directory used instead of the executable's (tests); empty restores the default.
void setDirectoryOverride(const QString& dir);

constexpr qint64 kMaxSize = 4096;

} // namespace CommSet

} // namespace phcom
