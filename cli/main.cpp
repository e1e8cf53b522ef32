// phcom-cli: the pH sensor's operations from the command line.

#include "cli/app.h"

#include <QCoreApplication>
#include <QTranslator>
#include <clocale>
#include <cstdio>

namespace {
// Qt's own warnings (a seek on a device that has none, a socket's notices) are not the
// program's to show: every fault it meets is said in one line of its own.
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}
} // namespace

int main(int argc, char* argv[]) {
    qInstallMessageHandler(quiet);
    QCoreApplication app(argc, argv);
    // The same name as the window, so that comm.set is looked for where the window keeps it.
    QCoreApplication::setApplicationName(QStringLiteral("phcom"));
    // English whatever the locale: the texts it shares with the window (a record file's
    // faults) are Chinese at their source.
    // The system's own words (strerror) in English too; characters stay as the locale has them.
    std::setlocale(LC_MESSAGES, "C");
    QTranslator english;
    if (english.load(QStringLiteral(":/i18n/phcom_en.qm")))
        QCoreApplication::installTranslator(&english);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return phcom::cli::run(app.arguments().mid(1), out, err);
}
