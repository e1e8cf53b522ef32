// phcom-cli: the pH sensor's operations from the command line.

#include "cli/app.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // The same name as the window, so that comm.set is looked for where the window keeps it.
    QCoreApplication::setApplicationName(QStringLiteral("phcom"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    return phcom::cli::run(app.arguments().mid(1), out, err);
}
