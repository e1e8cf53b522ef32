#include "frmmain.h"
#include "simulation.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// On X11 and Wayland desktops Qt aborts when it finds no display; say what to do instead.
bool displayMissing(int argc, char** argv) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return false;
    }
    return qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
           qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return false;
#endif
}

} // namespace

int main(int argc, char** argv) {
    if (displayMissing(argc, argv)) {
        std::fputs("phcom: no display found (DISPLAY is not set); run it on a desktop, or "
                   "headless under xvfb-run: xvfb-run phcom\n",
                   stderr);
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("phcom"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/phcom/images/phcom.png")));

    std::optional<phcom::Simulation> simulation;
    if (QApplication::arguments().contains(QStringLiteral("--simulate"))) {
        simulation.emplace();
        QString error;
        if (!simulation->start(&error)) {
            std::fprintf(stderr, "phcom: cannot start the virtual sensor: %s\n", qPrintable(error));
            return 1;
        }
    }

    phcom::frmMain window;
    window.load();
    if (simulation)
        simulation->attach(window);
    window.show();
    return app.exec();
}
