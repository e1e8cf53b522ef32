#include "app/commandline.h"

#include "phcom/version.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace phcom {

namespace {

// Options of QGuiApplication and QApplication that QApplication takes out of the arguments
// itself: those that take a value, and those that do not. Known here so that they pass.
const char* const QtValueOptions[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "title",         "name",
};
const char* const QtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

CommandLine refuse(const QString& why) {
    CommandLine c;
    c.action = CommandLine::Action::Refuse;
    c.error = QStringLiteral("phcom: %1 (see phcom --help)").arg(why);
    return c;
}

// The argument that named the option `name`, as it was typed: "-style", "--bogus=1".
QString typed(const QStringList& arguments, const QString& name) {
    for (const QString& arg : arguments) {
        if (arg == QLatin1String("--"))
            break;
        const QString bare = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        if (arg.startsWith(QLatin1Char('-')) && bare.section(QLatin1Char('='), 0, 0) == name)
            return arg;
    }
    return name;
}

// QCommandLineParser's own message as a clause of ours: "Missing value after '-style'." ->
// "missing value after '-style'".
QString clause(QString text) {
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // Qt's options come with one dash ("-platform NAME"), and so may ours.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QCommandLineOption simulate(QStringLiteral("simulate"));
    const QCommandLineOption lang(QStringLiteral("lang"), {}, QStringLiteral("en|zh"));
    const QCommandLineOption quitAfter(QStringLiteral("quit-after"), {}, QStringLiteral("MS"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"), {}, QStringLiteral("FILE"));
    parser.addOptions({help, version, simulate, lang, quitAfter, screenshot});
    for (const char* name : QtValueOptions)
        parser.addOption({QLatin1String(name), {}, QStringLiteral("VALUE")});
    for (const char* name : QtFlagOptions)
        parser.addOption(QCommandLineOption(QLatin1String(name)));

    // The parser reads the program's name first. It goes through every argument even after a
    // fault, so --help and --version answer whatever stands beside them.
    const bool parsed = parser.parse(QStringList{QStringLiteral("phcom")} + arguments);
    CommandLine c;
    if (parser.isSet(help)) {
        c.action = CommandLine::Action::Help;
        return c;
    }
    if (parser.isSet(version)) {
        c.action = CommandLine::Action::Version;
        return c;
    }
    // A value missing after one of our own options (the last word) is refused below, in the
    // words of that option's check: "--lang takes en or zh".
    const auto valueMissing = [&](const QCommandLineOption& o) {
        return parser.isSet(o) && parser.values(o).isEmpty();
    };
    if (!parsed && !valueMissing(lang) && !valueMissing(quitAfter) && !valueMissing(screenshot)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (unknown.isEmpty())
            return refuse(clause(parser.errorText()));
        return refuse(QStringLiteral("unknown option '%1'").arg(typed(arguments, unknown.first())));
    }
    if (!parser.positionalArguments().isEmpty())
        return refuse(
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    c.simulate = parser.isSet(simulate);
    if (parser.isSet(lang)) {
        c.language = parser.value(lang);
        if (c.language != QLatin1String("en") && c.language != QLatin1String("zh"))
            return refuse(QStringLiteral("--lang takes en or zh"));
    }
    if (parser.isSet(quitAfter)) {
        bool ok = false;
        c.quitAfterMs = parser.value(quitAfter).toInt(&ok);
        if (!ok || c.quitAfterMs < 0)
            return refuse(QStringLiteral("--quit-after takes a number of milliseconds"));
    }
    if (parser.isSet(screenshot)) {
        c.screenshot = parser.value(screenshot);
        if (c.screenshot.isEmpty())
            return refuse(QStringLiteral("--screenshot takes a file name"));
        if (c.quitAfterMs < 0)
            return refuse(QStringLiteral("--screenshot goes with --quit-after"));
    }
    // QApplication reads "-platform NAME" only, not "-platform=NAME".
    c.platformChosen = parser.isSet(QStringLiteral("platform")) &&
                       !typed(arguments, QStringLiteral("platform")).contains(QLatin1Char('='));
    return c;
}

QString helpText() {
    return QStringLiteral(
        R"(Usage: phcom [OPTION]...
The window with which a technician commissions a pH sensor that speaks Modbus RTU over a
serial line: it reads pH, electrode voltage and AD value once or cyclically, reads and
writes the calibration registers, reads and changes the bus address, and shows every
request and reply in hexadecimal.

Options:
      --simulate       start on the built-in virtual sensor instead of a serial device:
                       it stands as the saved COM port and cyclic reading starts at once
      --lang en|zh     the window's language for this run (default: the language last
                       chosen from the window's tools menu, else Chinese)
      --quit-after MS  close the window after MS milliseconds (for scripted checks)
      --screenshot FILE  with --quit-after: save a picture of the window to FILE (PNG)
                       just before it closes
  -h, --help           print this help and exit
  -v, --version        print the version and exit

Qt's own options (-platform NAME, -style NAME, -reverse, ...) are passed on to Qt.

Settings: the port and line rate are kept in comm.set, in ~/.config/phcom/ for an
installed copy (beside the executable for a build folder); the language in
~/.config/phcom/phcom.ini.
Environment: PHCOM_PORTS=DIR makes port n the entry COMn of DIR (a device or a link).
Serial devices usually belong to the group dialout: a user who is not in it cannot open
them (sudo adduser $USER dialout, then log in again).

Exit status: 0 when the window is closed, 1 when it cannot start (no display, the
virtual sensor cannot start, the picture cannot be saved), 2 on a bad option.
)");
}

QString versionText() {
    return QStringLiteral("phcom " PHCOM_VERSION "\n");
}

} // namespace phcom
