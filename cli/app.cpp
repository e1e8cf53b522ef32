#include "cli/app.h"

#include "cli/commands.h"
#include "cli/context.h"

#include <QJsonDocument>

namespace phcom::cli {

int run(const QStringList& args, QTextStream& out, QTextStream& err) {
    // records has subcommands and options of its own (cli/records.cpp).
    if (args.value(0) == QLatin1String("records"))
        return runRecords(args.mid(1), out, err);
    const Parsed p = parseArguments(args);
    if (!p.error.isEmpty()) {
        err << "phcom-cli: " << p.error << Qt::endl;
        // --json asked for, though the words around it were not understood.
        if (args.mid(0, args.indexOf(QStringLiteral("--"))).contains(QStringLiteral("--json")))
            out << QJsonDocument(QJsonObject{{"error", p.error}, {"exit", kUsage}})
                       .toJson(QJsonDocument::Compact)
                << Qt::endl;
        return kUsage;
    }
    if (p.options.version) {
        out << "phcom-cli " << PHCOM_VERSION << Qt::endl;
        return kDone;
    }
    if (p.options.help) {
        out << helpText(p.options.command) << Qt::flush;
        return kDone;
    }
    const Command* command = findCommand(p.options.command);
    if (!command) // parseArguments() knows the same table
        return kUsage;
    Context cx(p.options, out, err);
    if (command->opensLine)
        if (const int e = cx.openLine(); e != kDone)
            return cx.finish(e);
    return cx.finish(command->run(cx));
}

} // namespace phcom::cli
