#include "app/commandline.h"
#include "app/simulation.h"
#include "ui/frmmain.h"
#include "ui/language.h"

#include "phcom/version.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <optional>

namespace {

// On X11 and Wayland desktops Qt aborts when it finds no display; say what to do instead.
bool displayMissing(const phcom::CommandLine& command) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return !command.platformChosen && qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
           qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
#else
    Q_UNUSED(command);
    return false;
#endif
}

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const phcom::CommandLine command = phcom::parseCommandLine(arguments);
    switch (command.action) {
    case phcom::CommandLine::Action::Help:
        std::fputs(phcom::helpText().toLocal8Bit().constData(), stdout);
        return 0;
    case phcom::CommandLine::Action::Version:
        std::fputs(phcom::versionText().toLocal8Bit().constData(), stdout);
        return 0;
    case phcom::CommandLine::Action::Refuse:
        std::fprintf(stderr, "%s\n", command.error.toLocal8Bit().constData());
        return 2;
    case phcom::CommandLine::Action::Run:
        break;
    }

    if (displayMissing(command)) {
        std::fputs("phcom: no display found (DISPLAY is not set); run it on a desktop, or "
                   "headless under xvfb-run: xvfb-run phcom\n",
                   stderr);
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("phcom"));
    QApplication::setApplicationVersion(QStringLiteral(PHCOM_VERSION));
    // The desktop entry's name: a desktop (Wayland above all) matches the window to it, its
    // name and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(PHCOM_APP_ID));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/phcom/images/phcom.png")));
    // Before anything shows a text, so that a later switch finds every text shown.
    if (!phcom::language::apply(phcom::language::choose(command.language)))
        std::fputs("phcom: the English translation cannot be loaded; the window stays Chinese\n",
                   stderr);

    std::optional<phcom::Simulation> simulation;
    if (command.simulate) {
        simulation.emplace();
        QString error;
        if (!simulation->start(&error)) {
            std::fprintf(stderr, "phcom: cannot start the virtual sensor: %s\n", qPrintable(error));
            return 1;
        }
    }

    phcom::frmMain window;
    // Set before start-up, whose message box (a damaged comm.set) would otherwise hold it.
    // The time may come while a box runs an event loop of its own, even before app.exec():
    // exit() ends every running loop, and the code is kept so that the program ends with it
    // rather than going on into app.exec() (which would forget the request).
    std::optional<int> quitCode;
    if (command.quitAfterMs >= 0) {
        QTimer::singleShot(command.quitAfterMs, &app, [&] {
            quitCode = 0;
            if (!command.screenshot.isEmpty() && !window.grab().save(command.screenshot)) {
                std::fprintf(stderr, "phcom: cannot save the picture to %s\n",
                             qPrintable(command.screenshot));
                quitCode = 1;
            }
            QApplication::closeAllWindows();
            QApplication::exit(*quitCode);
        });
    }
    window.load();
    if (quitCode)
        return *quitCode;
    if (simulation)
        simulation->attach(window);
    window.show();
    const int code = app.exec();
    return quitCode.value_or(code);
}
