#pragma once

#include <QString>
#include <QtGlobal>

namespace phcom {

// The settings file comm.set: one line "port,rate" ended by CR LF, for example "4,19200".
namespace CommSet {

enum class Status {
    Ok,       // both numbers read, a port from 1 and a rate a serial line uses (or 0)
    Missing,  // no file (before the first save)
    Unusable, // a damaged file: see Damage
};

// What is wrong with a file that is there but cannot be used.
enum class Damage {
    None,
    Unreadable,     // cannot be read; `problem` says why (a files::Problem or errno)
    NotNumbers,     // empty, not two numbers, a number beyond a 16-bit signed integer
    PortOutOfRange, // a port number below 1
    NotALineRate,   // a rate no serial line uses (1, -1); 0 stands for 9600
};

struct Contents {
    Status status = Status::Missing;
    qint16 port = 0;
    qint16 rate = 0; // 0 stands for 9600
    Damage damage = Damage::None;
    int problem = 0; // with Damage::Unreadable
};

// The standard rates of serial lines that fit the file's 16-bit number: the tool's own (4800,
// 9600, 14400, 19200) and the others a sensor may be set to (2400, 1200, ...), which the
// finder finds with all rates and a save keeps. Any other rate is no line's: the file is
// damaged.
inline constexpr qint16 kLineRates[] = {50,   75,   110,  134,  150,  200,   300,  600,
                                        1200, 1800, 2400, 4800, 9600, 14400, 19200};
bool lineRate(int rate);

// Reads the first two numbers of the text, port first. A number may be preceded by blanks
// and ends at a comma, a blank or a line end, so "4,19200" and two numbers on separate
// lines are both accepted. A port below 1 or a rate no serial line uses makes the file
// damaged: nothing of it is used. A line rate outside the rate list (2400) is used as saved.
Contents parse(const QByteArray& text);

// What is wrong with a damaged file, in the window's words ("Settings" context) and in plain
// English for the command line; empty for a usable or missing one.
QString damageText(const Contents& contents);
QString damageTextEnglish(const Contents& contents);

// The file to read: the one a save goes to (writePath()) when it is there, so that a save is
// always read back; else the other one, beside the executable or in the user's
// configuration directory. Files larger than kMaxSize, and anything but a regular file (a
// FIFO, a device), are refused unread and without waiting.
QString readPath();
// The file to write: beside the executable when a file there can be written (its directory
// can be, and a file already there can be replaced), else in the user's configuration
// directory. An installed copy (in the directory the build installs programs to) always
// writes to the configuration directory.
QString writePath();
Contents read(const QString& path);

// Writes "port,rate\r\n" whole through a temporary file (0600) renamed over the old one, so a
// failed write leaves the old file as it was. A symbolic link at `path` is replaced by the
// file, never written through: the file it points to stays as it is. Returns false and the
// reason on failure.
bool write(const QString& path, qint16 port, qint16 rate, QString* error = nullptr);

// Directories used instead of the executable's and of the user's configuration directory
// (tests); with `dir` set and `configDir` empty there is no configuration directory. Empty
// restores the defaults.
void setDirectoryOverride(const QString& dir, const QString& configDir = QString());

constexpr qint64 kMaxSize = 4096;

} // namespace CommSet

} // namespace phcom
