#pragma once

#include <QString>
#include <QStringList>

namespace phcom {

// What phcom is asked to do by its command line. Read before the application object exists,
// so that --help, --version and a mistyped option answer without a display.
struct CommandLine {
    enum class Action {
        Run,     // start the window
        Help,    // print helpText() and end with status 0
        Version, // print versionText() and end with status 0
        Refuse,  // print `error` (one line) and end with status 2
    };
    Action action = Action::Run;
    bool simulate = false; // --simulate
    QString language;      // --lang: "en", "zh", or empty for the saved choice
    int quitAfterMs = -1;  // --quit-after MS: close the window after MS ms; -1 never
    QString screenshot;    // --screenshot FILE: save a picture of the window when quitting
    // Qt's -platform NAME: the display plugin is named, so no display needs to be found.
    bool platformChosen = false;
    QString error;
};

// Reads the arguments after the program's name, as "--name value", "--name=value" or with one
// dash. Qt's own options (-platform NAME, -style NAME, -reverse, ...) are let through for
// QApplication; anything else unknown is refused. --help and --version win over the rest.
CommandLine parseCommandLine(const QStringList& arguments);

QString helpText();    // the --help page, English, ending with a newline
QString versionText(); // "phcom VERSION\n"

} // namespace phcom
