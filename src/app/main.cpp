#include "frmmain.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstring>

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

    // TODO(--simulate): start the virtual sensor on a pseudo-terminal here and make it the
    // port the window opens, before load() runs start-up.

    phcom::frmMain window;
    window.load();
    window.show();
    return app.exec();
}
