/*
 * Turns the words after the program name into an Options record, or into a one-line usage error.
 * One table holds the name, commands and setter of every option. parseArguments registers the
 * table with QCommandLineParser, then walks it again to check that each given option fits the
 * command and to run its setter. Rules that span several options come after that, and the
 * command's own words are checked last. The command must be stored before the setters run, because
 * the one for --address reads it.
 */
#include "cli/options.h"

#include "cli/commands.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <functional>

namespace phcom::cli {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("phcom-cli", text);
}

// An option, the commands it belongs to ("" for every command) and how it is stored.
struct OptionDef {
    const char* name;
    const char* commands;
    // Returns an error text, empty when the value was taken. Each entry fills either this or
    // `flag`: parseArguments registers the option as taking a value when `set` is there, and calls
    // `flag` unchecked when it is not, so an entry with neither would throw
    // std::bad_function_call.
    std::function<QString(Options&, const QString&)> set; // null: a flag
    std::function<void(Options&)> flag;
};

// Reads a whole number in [lo, hi] into `out`; returns an error text otherwise.
template <typename T>
QString whole(const QString& name, const QString& text, qint64 lo, qint64 hi, T& out) {
    // Parsed as 64 bits so that the range is tested before the value is narrowed to T. An empty
    // text, "3.5" and a number too large for 64 bits all clear `ok`, and `out` then keeps its old
    // value.
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < lo || v > hi)
        return tr("--%1 takes a whole number from %2 to %3, not '%4'")
            .arg(name)
            .arg(lo)
            .arg(hi)
            .arg(text);
    // The cast loses nothing only as long as lo and hi fit in T, which the caller has to see to.
    out = T(v);
    return {};
}

// Stores a whole number in [lo, hi] into `field` (a number or an optional one).
template <typename T = int, typename Field>
std::function<QString(Options&, const QString&)> number(const char* name, Field Options::*field,
                                                        qint64 lo, qint64 hi) {
    // The closure keeps the pointer `name`, not a copy of its text, so pass a string literal or
    // something that lives as long as the table.
    return [=](Options& o, const QString& v) {
        // Read into a plain T first, since `field` may be a std::optional<T>, which whole() could
        // not fill by reference; assigning it below also marks the optional as given.
        T value{};
        const QString e = whole(QLatin1String(name), v, lo, hi, value);
        if (e.isEmpty())
            o.*field = value;
        return e;
    };
}

// Stores a text that may not be empty into `field` (a text or an optional one).
template <typename Field>
std::function<QString(Options&, const QString&)> text(const char* name, Field Options::*field) {
    return [=](Options& o, const QString& v) {
        // Stored before the test, so an empty value does reach the field, but the error returned
        // with it ends the parse.
        o.*field = v;
        return v.isEmpty() ? tr("--%1 takes a value").arg(QLatin1String(name)) : QString();
    };
}

// For the options that scan does not take: --baud, --address and --retries. The line options that
// scan shares spell out their list.
const char* const kLinked = "read poll param address raw";

// Built once, on the first call. The order of the entries matters a little: parseArguments applies
// options in this order, not as typed, so with two bad options the one listed first is reported.
const std::vector<OptionDef>& optionDefs() {
    static const std::vector<OptionDef> all = {
        {"port",
         "read poll param address scan raw",
         [](Options& o, const QString& v) {
             o.port = v;
             // Trimmed only for the test: blanks alone are refused, while any other value is kept
             // as typed.
             return v.trimmed().isEmpty()
                        ? tr("--port takes COMn, a device path or a gateway's URL, not ''")
                        : QString();
         },
         {}},
        {"baud", kLinked, number("baud", &Options::baud, 50, 4000000), {}},
        {"parity",
         "read poll param address scan raw",
         [](Options& o, const QString& v) {
             static const QHash<QString, QChar> names{{"none", u'N'}, {"n", u'N'},   {"even", u'E'},
                                                      {"e", u'E'},    {"odd", u'O'}, {"o", u'O'}};
             // Lower-cased first, so "Even" and "E" both give 'E', the letter framingText puts
             // between the data and stop bits.
             const auto it = names.constFind(v.toLower());
             if (it == names.cend())
                 return tr("--parity takes none, even or odd, not '%1'").arg(v);
             o.parity = *it;
             // Set even for "--parity none", which equals the default; the check against
             // --all-framings could not tell otherwise that the option was given.
             o.lineGiven = true;
             return QString();
         },
         {}},
        {"stop-bits",
         "read poll param address scan raw",
         [](Options& o, const QString& v) {
             o.lineGiven = true;
             return whole(QStringLiteral("stop-bits"), v, 1, 2, o.stopBits);
         },
         {}},
        {"address",
         kLinked,
         [](Options& o, const QString& v) {
             // Empty parts are kept and then fail as numbers, so "" and "1,,5" are refused, and a
             // list that passes has at least one address.
             const QStringList parts = v.split(QLatin1Char(','));
             // Relies on parseArguments having stored the command before any setter runs.
             if (parts.size() > 1 && o.command != QLatin1String("poll"))
                 return tr("only poll takes several addresses (--address 1,5,9)");
             // A repeated --address replaces the earlier list instead of adding to it.
             o.addresses.clear();
             for (const QString& part : parts) {
                 int a = 0;
                 if (const QString e = whole(QStringLiteral("address"), part, 1, 247, a);
                     !e.isEmpty())
                     return e;
                 // runPoll keeps one summary per address, so a repeated address would have its
                 // polls counted together.
                 if (o.addresses.contains(a))
                     return tr("--address names %1 twice").arg(a);
                 o.addresses << a;
             }
             // "1,5,9" gives address 1 and addresses {1,5,9}; "5" gives address 5 and an empty
             // list, from which runPoll makes a round of one.
             o.address = o.addresses.first();
             if (o.addresses.size() == 1)
                 o.addresses.clear();
             return QString();
         },
         {}},
        {"timeout",
         "read poll param address scan raw",
         number("timeout", &Options::timeoutMs, 1, 60000),
         {}},
        {"retries", kLinked, number("retries", &Options::retries, 0, 10), {}},
        {"json", "", {}, [](Options& o) { o.json = true; }},
        {"verbose", "read poll param address scan raw", {}, [](Options& o) { o.verbose = true; }},
        {"help", "", {}, [](Options& o) { o.help = true; }},
        {"version", "", {}, [](Options& o) { o.version = true; }},
        {"start", "read poll", number("start", &Options::start, 0, 65535), {}},
        {"registers", "read poll", number("registers", &Options::registers, 1, 7), {}},
        {"interval", "poll", number("interval", &Options::intervalMs, 1, 3600000), {}},
        {"fast", "poll", {}, [](Options& o) { o.fast = true; }},
        {"count", "poll", number<qint64>("count", &Options::count, 1, 1000000000), {}},
        {"csv",
         "poll",
         [](Options& o, const QString& v) {
             o.csv = v;
             return v.isEmpty() ? tr("--csv takes a file name") : QString();
         },
         {}},
        {"no-reconnect", "poll", {}, [](Options& o) { o.reconnect = false; }},
        {"force", "param", {}, [](Options& o) { o.force = true; }},
        {"mqtt", "poll", text("mqtt", &Options::mqtt), {}},
        {"mqtt-ca", "poll", text("mqtt-ca", &Options::mqttCa), {}},
        {"mqtt-user", "poll", text("mqtt-user", &Options::mqttUser), {}},
        {"mqtt-password",
         "poll",
         [](Options& o, const QString& v) {
             // An empty password is accepted and still counts as given, since the optional then
             // holds a value.
             o.mqttPassword = v;
             return QString();
         },
         {}},
        {"mqtt-password-file", "poll", text("mqtt-password-file", &Options::mqttPasswordFile), {}},
        {"mqtt-tag", "poll", text("mqtt-tag", &Options::mqttTag), {}},
        {"mqtt-discovery", "poll", {}, [](Options& o) { o.mqttDiscovery = true; }},
        {"mqtt-queue", "poll", number<qint64>("mqtt-queue", &Options::mqttQueue, 1, 10000000), {}},
        {"crc", "raw", {}, [](Options& o) { o.appendCrc = true; }},
        {"fix-crc", "raw", {}, [](Options& o) { o.fixCrc = true; }},
        {"all-rates", "scan", {}, [](Options& o) { o.allRates = true; }},
        {"all", "scan", {}, [](Options& o) { o.findAll = true; }},
        {"all-framings", "scan", {}, [](Options& o) { o.allFramings = true; }},
        {"rates",
         "scan",
         [](Options& o, const QString& v) {
             // The last --rates wins as a whole. Order and duplicates are kept as typed, and each
             // rate has the same limits as --baud.
             o.rates.clear();
             for (const QString& part : v.split(QLatin1Char(','))) {
                 int rate = 0;
                 const QString e = whole(QStringLiteral("rates"), part, 50, 4000000, rate);
                 if (!e.isEmpty())
                     return e;
                 o.rates << rate;
             }
             return QString();
         },
         {}},
        {"from", "scan", number("from", &Options::from, 1, 247), {}},
        {"to", "scan", number("to", &Options::to, 1, 247), {}},
    };
    return all;
}

// An empty `command` fits every option. parseArguments passes one for help, and also when no
// command was typed, so that --version can stand alone and a missing command gets its own message
// later.
bool belongs(const OptionDef& s, const QString& command) {
    const QString commands = QLatin1String(s.commands);
    return commands.isEmpty() || command.isEmpty() ||
           commands.split(QLatin1Char(' ')).contains(command);
}

// QCommandLineParser reads "-1" as the short option 1, but "-1", "-.5" and "-3e2" are values
// here ("param set offset -1"). Such words are hidden from it behind a mark and shown again
// when read back; one after an option that takes a value is that option's value either way.
const QChar kHidden(0xE000); // a private-use character: no one types it before a minus sign

QStringList hideNegatives(QStringList args) {
    static const QRegularExpression negative(QStringLiteral("^-[0-9.]"));
    for (QString& w : args) {
        // After "--" the parser takes every word as positional, so nothing there needs a mark.
        if (w == QLatin1String("--"))
            break;
        // Only a dash followed by a digit or a point is marked: "-1" and "-.5" are, "-x" and
        // "--port" are not. `args` is a copy, so the caller's words stay unmarked for typed().
        if (negative.match(w).hasMatch())
            w.prepend(kHidden);
    }
    return args;
}

QStringList shown(QStringList words) {
    for (QString& w : words)
        if (w.startsWith(kHidden))
            w.remove(0, 1);
    return words;
}

// An unknown option as it was typed: "--name" for a long one (without its value), the whole
// word for one with one dash ("-x", "-port"), where QCommandLineParser names each letter.
QString typed(const QStringList& args, const QString& name) {
    for (const QString& w : args) {
        if (w == QLatin1String("--"))
            break;
        // For "-port" the parser reports the letter "p", and the word holding it is returned. For
        // "--bogus=3" it reports "bogus", which normally matches no word with one dash, and the
        // last line gives "--bogus".
        if (!w.startsWith(QLatin1String("--")) && w.startsWith(QLatin1Char('-')) &&
            w.contains(name))
            return w;
    }
    return QLatin1String("--") + name;
}

// The words each command takes, checked once the options are read.
QString checkWords(const Options& o) {
    const QString& c = o.command;
    const QStringList& a = o.args;
    const auto none = [&]() {
        return a.isEmpty() ? QString() : tr("%1 takes no further words ('%2')").arg(c, a.first());
    };
    if (c == QLatin1String("ports") || c == QLatin1String("read") || c == QLatin1String("poll") ||
        c == QLatin1String("scan"))
        return none();
    // Only the verb and the number of words are checked. "param set scale abc" passes here and is
    // refused by runParam, which knows the names and reads the number.
    if (c == QLatin1String("param")) {
        if (a.size() == 2 && a[0] == QLatin1String("get"))
            return {};
        if (a.size() == 3 && a[0] == QLatin1String("set"))
            return {};
        return tr("param wants 'get NAME' or 'set NAME VALUE'");
    }
    if (c == QLatin1String("address")) {
        if (a.size() == 1 && a[0] == QLatin1String("get"))
            return {};
        if (a.size() == 2 && a[0] == QLatin1String("set"))
            return {};
        return tr("address wants 'get' or 'set NEW'");
    }
    if (c == QLatin1String("raw"))
        return a.isEmpty()
                   ? tr("raw wants the bytes of a frame in hex, such as '01 03 00 00 00 01'")
                   : QString();
    // A command that commandNames() lists but that has no rule above ends up here and may carry
    // any words.
    return {};
}

} // namespace

QString framingText(QChar parity, int stopBits) {
    return QStringLiteral("8%1%2").arg(parity).arg(stopBits);
}

// The first error ends the parse, and the options read so far are returned with it: look at
// `error` before using `options`.
Parsed parseArguments(const QStringList& args) {
    Parsed p;
    Options& o = p.options;
    QCommandLineParser parser;
    for (const OptionDef& s : optionDefs()) {
        QStringList names{QLatin1String(s.name)};
        if (names.first() == QLatin1String("help"))
            names << QStringLiteral("h");
        // A value name makes the parser expect a value; an empty one makes the option a flag.
        parser.addOption(
            QCommandLineOption(names, {}, s.set ? QStringLiteral("VALUE") : QString()));
    }
    // The parser reads the program's name first.
    if (!parser.parse(QStringList{QStringLiteral("phcom-cli")} + hideNegatives(args))) {
        const QStringList unknown = parser.unknownOptionNames();
        if (unknown.isEmpty()) { // a value missing at the end, or one given to a flag
            // "Missing value after '--port'." -> "missing value after '--port'"
            QString text = parser.errorText();
            if (text.endsWith(u'.'))
                text.chop(1);
            p.error = text.left(1).toLower() + text.mid(1);
        } else {
            // Given the original `args`, not the marked copy, so the message shows the word as
            // typed. Only the first unknown option is named.
            p.error = tr("unknown option '%1' (see --help)").arg(typed(args, unknown.first()));
        }
        return p;
    }
    const QStringList words = shown(parser.positionalArguments());
    // The first positional word is the command wherever it stands, so "--json read" and "read
    // --json" are the same. With no words this is empty and `args` stays empty too.
    o.command = words.value(0);
    o.args = words.mid(1);
    // An empty command goes on, because --help and --version need none; it is refused further
    // down.
    if (!o.command.isEmpty() && o.command != QLatin1String("help") &&
        !commandNames().contains(o.command)) {
        p.error =
            tr("unknown command '%1' (commands: %2)").arg(o.command, commandNames().join(u", "));
        return p;
    }
    // QCommandLineParser knows no commands: each option given is checked against the command
    // here, then each of its values (the last one counts).
    for (const OptionDef& s : optionDefs()) {
        const QString name = QLatin1String(s.name);
        if (!parser.isSet(name))
            continue;
        if (!belongs(s, o.command == QLatin1String("help") ? QString() : o.command)) {
            p.error = o.command == QLatin1String("scan") && name == QLatin1String("baud")
                          ? tr("scan takes no --baud: to search at %1 baud only, give --rates %1")
                                .arg(parser.value(name))
                          : tr("%1 takes no --%2 (see phcom-cli %1 --help)").arg(o.command, name);
            return p;
        }
        // A flag is applied once, however often it was typed.
        if (!s.set) {
            s.flag(o);
            continue;
        }
        // Values run in the order typed and the first bad one stops the parse: "--baud x --baud
        // 9600" is an error although the last value is good.
        for (const QString& value : shown(parser.values(name))) {
            p.error = s.set(o, value);
            if (!p.error.isEmpty())
                return p;
        }
    }
    // "help poll" becomes the command poll with `help` set; "help" alone leaves the command empty.
    // The name asked about is not checked, but the options given with it already were.
    if (o.command == QLatin1String("help")) {
        o.help = true;
        o.command = o.args.value(0);
        o.args.clear();
        return p;
    }
    // Past this point come only rules on combinations and words, which a call for help or the
    // version need not meet: "poll --fast --interval 5 --help" is accepted.
    if (o.help || o.version)
        return p;
    if (o.command.isEmpty()) {
        p.error = tr("no command given (commands: %1; see --help)").arg(commandNames().join(u", "));
        return p;
    }
    // Tests whether --interval was given, not its size; runPoll fills in its default of 1000 ms
    // later, so --fast alone passes.
    if (o.fast && o.intervalMs) {
        p.error = tr("poll takes --interval or --fast, not both");
        return p;
    }
    if (o.allFramings && o.lineGiven) {
        p.error = tr("scan takes --all-framings or --parity and --stop-bits, not both");
        return p;
    }
    // The plain strings count as given when not empty, which works because their setters refuse an
    // empty value; the user and password are optionals and are tested for presence.
    if (o.mqtt.isEmpty() &&
        (!o.mqttCa.isEmpty() || o.mqttUser || o.mqttPassword || !o.mqttPasswordFile.isEmpty() ||
         !o.mqttTag.isEmpty() || o.mqttDiscovery || o.mqttQueue)) {
        p.error = tr("the --mqtt-... options go with --mqtt URL");
        return p;
    }
    if (o.mqttPassword && !o.mqttPasswordFile.isEmpty()) {
        p.error = tr("poll takes --mqtt-password or --mqtt-password-file, not both");
        return p;
    }
    if (o.appendCrc && o.fixCrc) {
        p.error = tr("raw takes --crc or --fix-crc, not both");
        return p;
    }
    // Equal ends pass and leave one address. The defaults are 1 and 247, the limits of both
    // options, so giving just one of them cannot fail here.
    if (o.from > o.to) {
        p.error = tr("--from %1 lies above --to %2").arg(o.from).arg(o.to);
        return p;
    }
    // The last register read is start + registers - 1: 65533 with 3 ends at 65535 and passes,
    // 65534 with 3 is refused. The default of 3 counts too, so "--start 65534" alone is refused.
    if (o.start + o.registers > 65536) {
        p.error = tr("--start %1 with --registers %2 passes register 65535")
                      .arg(o.start)
                      .arg(o.registers);
        return p;
    }
    p.error = checkWords(o);
    return p;
}

} // namespace phcom::cli
