#pragma once

#include <QStringList>
#include <QTextStream>

namespace phcom::cli {

// phcom-cli: runs the command `args` names (the arguments after the program name), with
// results on `out` and progress, traces and errors on `err`. Returns the exit code
// (options.h). Needs a QCoreApplication; runs its event loop while it waits.
int run(const QStringList& args, QTextStream& out, QTextStream& err);
// phcom-cli records ... (cli/records.cpp): `args` are the words after "records".
int runRecords(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace phcom::cli
