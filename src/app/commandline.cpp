#include "app/commandline.h"

#include "phcom/version.h"

namespace phcom {

namespace {

// Options of QGuiApplication and QApplication that QApplication takes out of the arguments
// itself: those that take a value, and those that do not.
const QStringList QtValueOptions = {
    QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"),    QStringLiteral("session"),
    QStringLiteral("display"),         QStringLiteral("geometry"),
    QStringLiteral("style"),           QStringLiteral("stylesheet"),
    QStringLiteral("title"),           QStringLiteral("name"),
};
const QStringList QtFlagOptions = {
    QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
    QStringLiteral("dograb"),  QStringLiteral("sync"),
};

CommandLine refuse(const QString& why) {
    CommandLine c;
    c.action = CommandLine::Action::Refuse;
    c.error = QStringLiteral("phcom: %1 (see phcom --help)").arg(why);
    return c;
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine c;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-"))
            return refuse(QStringLiteral("unexpected argument '%1'").arg(arg));
        // "--name=value" or "--name value"; Qt's options also come with one dash.
        QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        QString value;
        bool hasValue = false;
        if (const qsizetype eq = name.indexOf(QLatin1Char('=')); eq >= 0) {
            value = name.mid(eq + 1);
            name.truncate(eq);
            hasValue = true;
        }
        auto takeValue = [&]() -> bool {
            if (hasValue)
                return true;
            if (i + 1 >= arguments.size())
                return false;
            value = arguments[++i];
            hasValue = true;
            return true;
        };

        if (name == QLatin1String("h") || name == QLatin1String("help")) {
            c.action = CommandLine::Action::Help;
            return c;
        }
        if (name == QLatin1String("v") || name == QLatin1String("version")) {
            c.action = CommandLine::Action::Version;
            return c;
        }
        if (name == QLatin1String("simulate") && !hasValue) {
            c.simulate = true;
        } else if (name == QLatin1String("lang")) {
            if (!takeValue() || (value != QLatin1String("en") && value != QLatin1String("zh")))
                return refuse(QStringLiteral("--lang takes en or zh"));
            c.language = value;
        } else if (name == QLatin1String("quit-after")) {
            bool ok = false;
            const int ms = takeValue() ? value.toInt(&ok) : -1;
            if (!ok || ms < 0)
                return refuse(QStringLiteral("--quit-after takes a number of milliseconds"));
            c.quitAfterMs = ms;
        } else if (name == QLatin1String("screenshot")) {
            if (!takeValue() || value.isEmpty())
                return refuse(QStringLiteral("--screenshot takes a file name"));
            c.screenshot = value;
        } else if (QtValueOptions.contains(name)) {
            if (!takeValue())
                return refuse(QStringLiteral("option '%1' needs a value").arg(arg));
        } else if (QtFlagOptions.contains(name) && !hasValue) {
            // QApplication's own
        } else {
            return refuse(QStringLiteral("unknown option '%1'").arg(arg));
        }
    }
    if (!c.screenshot.isEmpty() && c.quitAfterMs < 0)
        return refuse(QStringLiteral("--screenshot goes with --quit-after"));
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
