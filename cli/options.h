#pragma once

#include "phcom/version.h" // PHCOM_VERSION, what --version prints

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace phcom::cli {

// Exit codes of phcom-cli.
enum Exit : int {
    kDone = 0,
    kUsage = 1,    // bad arguments, or a file that cannot be written
    kNoReply = 2,  // nothing came back
    kBadReply = 3, // a reply came, but not a valid one, or an exception
    kPortError = 4,
    kCancelled = 130, // Ctrl-C ended a scan, as a shell reports it
};

// The commands and options of one call.
struct Options {
    QString command; // ports, read, poll, param, address, scan, raw; empty with --version
    QStringList args;

    // Common.
    std::optional<QString> port;  // COMn or a device; default from comm.set
    std::optional<int> baud;      // default from comm.set
    QChar parity = u'N';          // N, E or O
    int stopBits = 1;             // 1 or 2
    bool lineGiven = false;       // --parity or --stop-bits given
    int address = 1;              // the first of addresses
    QList<int> addresses;         // poll: each in turn; empty: address alone
    std::optional<int> timeoutMs; // fixed timeout of each try; default by the line rate
    int retries = 0;
    bool json = false;
    bool verbose = false;
    bool help = false;
    bool version = false;

    // read, poll.
    int start = 0;
    int registers = 3;
    // poll.
    std::optional<int> intervalMs;
    bool fast = false;
    std::optional<qint64> count;
    QString csv;
    bool reconnect = true; // a line that went away is waited for; off: the poll ends there
    // param set.
    bool force = false; // a value outside the printed range, or rounded, written all the same
    // poll: the readings published to an MQTT broker (cli/mqtthook.h).
    QString mqtt; // mqtt://host[:port] or mqtts://host[:port]; empty: none
    QString mqttCa;
    std::optional<QString> mqttUser;     // else from PHCOM_MQTT_USER
    std::optional<QString> mqttPassword; // else from the file, or PHCOM_MQTT_PASSWORD
    QString mqttPasswordFile;            // its first line is the password
    QString mqttTag;                     // the topic's level after phcom/; empty: the port
    bool mqttDiscovery = false;
    std::optional<qint64> mqttQueue; // readings kept while the broker is away
    // raw.
    bool appendCrc = false;
    bool fixCrc = false;
    // scan.
    bool allRates = false;
    bool findAll = false;
    bool allFramings = false; // 8N1, then 8E1 and 8N2
    QList<int> rates;
    int from = 1;
    int to = 247;
};

struct Parsed {
    Options options;
    QString error; // a usage error, in one line; empty when the call is well-formed
};

// Reads the arguments after the program name. Options may stand before or after the
// command, as "--name value" or "--name=value"; a word such as "-1" or "-0.5" is a value,
// not an option. Checks that each option belongs to the command, that numbers are numbers
// in their range, and that the command has the words it needs.
Parsed parseArguments(const QStringList& args);

// "8N1", "8E1", "8N2": 8 data bits, the parity and the stop bits.
QString framingText(QChar parity, int stopBits);

// The help of a command (the program's when `command` is empty or unknown).
QString helpText(const QString& command);

} // namespace phcom::cli
