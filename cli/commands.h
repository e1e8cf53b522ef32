#pragma once

#include <QStringList>

namespace phcom::cli {

class Context;

// Each command, in a file of its own (cli/<name>.cpp), over the shared Context.
int runPorts(Context& cx);
int runScan(Context& cx);
int runRead(Context& cx);
int runPoll(Context& cx);
int runParam(Context& cx);
int runAddress(Context& cx);
int runRaw(Context& cx);

struct Command {
    const char* name;
    // The port is opened (Context::openLine()) before run() is called.
    bool opensLine;
    int (*run)(Context& cx);
};

// The commands phcom-cli knows, in the order its help lists them. A new command is one row
// of this table (cli/commands.cpp), a file with its run function, and its options in
// cli/options.cpp.
const QList<Command>& commands();
const Command* findCommand(const QString& name);
QStringList commandNames();

} // namespace phcom::cli
