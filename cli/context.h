#pragma once

#include "cli/interrupt.h"
#include "cli/options.h"
#include "client/sensorclient.h"
#include "transport/serialtransport.h" // LineSettings

#include <QCoreApplication>
#include <QJsonObject>
#include <QTextStream>
#include <functional>
#include <optional>

namespace phcom::cli {

// The words phcom-cli says, in the translation context they are kept under.
inline QString tr(const char* text) {
    return QCoreApplication::translate("phcom-cli", text);
}

// Bytes as hex, two digits a byte, spaced.
QString hex(const QByteArray& b);
// The same for a line of its own on the terminal: no more than the first kDumpBytes, then how
// many there were in all (a flood of garbage stays one readable line).
inline constexpr qsizetype kDumpBytes = 1024;
QString hexCapped(const QByteArray& b);
// Now, to the millisecond, for a line on the terminal.
QString timeOfDay();
// Now, as the JSON objects carry it.
QString utcNow();
// Milliseconds with one decimal.
QString ms(double v);
// The exit code a single result ends a command with.
int exitOf(const client::Result& r);
// `line` with the parity and stop bits given (8 data bits).
LineSettings framed(LineSettings line, QChar parity, int stopBits);
QString framingOf(const LineSettings& line);
// Why COMn cannot stand for a device: PHCOM_PORTS set to something that is not a folder.
QString portsFolderProblem();

// What every command works with: its options, its two streams, the link to the sensor once
// openLine() has opened it, and the one result or failure it ends with under --json.
class Context {
  public:
    Context(Options options, QTextStream& out, QTextStream& err);

    // One line on stderr, prefixed with the program's name; the first is the "error" of
    // --json. Returns `code`.
    int fail(int code, const QString& message);
    // The one object a command ends with under --json (its failure added by finish()).
    void hold(const QJsonObject& object);
    void emitJson(const QJsonObject& object);
    // With --json the command's result, or its failure with "error" and "exit", as one object
    // on stdout; returns `code`.
    int finish(int code);
    // The "error" of --json where the failure was said already (or needs no line).
    void setError(const QString& message) { error_ = message; }

    // Opens the port the options or comm.set name, and sets the client up as the options
    // say. kDone, or the exit code after one line on stderr.
    int openLine();

    // Runs one operation; nothing when the client refused its arguments (reported).
    std::optional<client::Result> once(const std::function<bool()>& start);

    // The port, and its line rate (and framing other than 8N1) when it has one.
    QString where() const;
    // A rate the finder tried, or the port when it has none (a network gateway).
    QString rateText(int rate, QChar parity = u'N', int stopBits = 1) const;
    QString rateText(const LineSettings& line) const;

    // The common fields of a result's JSON object.
    QJsonObject resultJson(const client::Result& r) const;
    // resultJson() of a reply that must confirm the request (a write, the address query),
    // with what came back instead when it does not.
    QJsonObject confirmJson(const client::Result& r) const;
    // "(ok, 12.3 ms)".
    QString verdictText(const client::Result& r) const;
    // Says on stderr why a result is not usable, and what to do; returns its exit code.
    int explain(const client::Result& r);
    // Ends a command whose reply must confirm the request (a write, the address query):
    // kDone when it does; otherwise says on stderr what came back instead, after `what`.
    int unconfirmed(const client::Result& r, const QString& what);

    // The readings of a measurement reply, "pH=7.00 mV=1.2 AD=..." and as JSON.
    QString readingsText(const client::Result& r) const;
    QJsonObject readingsJson(const client::Result& r) const;

    const Options o;
    QTextStream& out;
    QTextStream& err;
    client::SensorClient client;
    QString port;
    int baud = 0; // 0 on a network gateway
    // Ctrl-C (or SIGTERM) for the whole run, also where the shell that started the program
    // ignores it (a script's background job): the first cancels the exchange under way and
    // sets `interrupted`; a command that waits connects to it to stop waiting.
    Interrupt interrupt;
    bool interrupted = false;
    // Off where a command cancels its own work (the finder's exchanges are its own).
    bool cancelOnInterrupt = true;

  private:
    bool lineSettings(QString& port, int& baud);
    void trace(bool sent, const QByteArray& bytes);

    std::optional<QJsonObject> held_;
    QString error_; // the first failure said
};

} // namespace phcom::cli
