#include "cli/commands.h"

namespace phcom::cli {

const QList<Command>& commands() {
    // One row a command: its name, whether it needs the line open, the function that runs it.
    static const QList<Command> table = {
        {"ports", false, runPorts},    // cli/ports.cpp
        {"read", true, runRead},       // cli/read.cpp
        {"poll", true, runPoll},       // cli/poll.cpp
        {"param", true, runParam},     // cli/param.cpp
        {"address", true, runAddress}, // cli/address.cpp
        {"scan", true, runScan},       // cli/scan.cpp
        {"raw", true, runRaw},         // cli/raw.cpp
    };
    return table;
}

const Command* findCommand(const QString& name) {
    for (const Command& c : commands())
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

QStringList commandNames() {
    QStringList names;
    for (const Command& c : commands())
        names << QString::fromLatin1(c.name);
    return names;
}

} // namespace phcom::cli
