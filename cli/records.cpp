// phcom-cli records: the commissioning records library from the command line.
//
//   records list [filters] [--json | --csv] [--team URL]
//   records show DOC [--json]
//   records history TAG [--json] [--team URL]
//   records import DIR
//   records rebuild [DIR...]
//   records export --csv
//   records push --team URL
//
// Every subcommand takes --library FILE (default: records.sqlite in the data folder).

#include "cli/app.h"
#include "cli/options.h"
#include "records/history.h"
#include "records/library.h"
#include "records/team.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

namespace phcom::cli {

namespace {

using namespace records;
using commissioning::Verdict;

// The command line's own texts are English (those of the library come translated).
QString en(const char* text) {
    return QString::fromUtf8(text);
}

// Goes to out when help is asked for and to err after a mistake, so a wrong call puts no usage
// text among the results.
const char* const kUsageText =
    "usage: phcom-cli records list [--tag T] [--customer C] [--site S] [--technician T]\n"
    "                              [--from YYYY-MM-DD] [--to YYYY-MM-DD]\n"
    "                              [--verdict good|clean-or-check|replace]\n"
    "                              [--json | --csv] [--team URL]\n"
    "       phcom-cli records show DOC [--json]\n"
    "       phcom-cli records history TAG [--json] [--team URL]\n"
    "       phcom-cli records import DIR\n"
    "       phcom-cli records rebuild [DIR...]   (default: the Documents folder)\n"
    "       phcom-cli records export --csv\n"
    "       phcom-cli records push --team URL\n"
    "Every command takes --library FILE (default: records.sqlite in the data folder).\n"
    "The team library is postgresql://user@host[:port]/database[?sslmode=...]; its password\n"
    "comes from PGPASSWORD or ~/.pgpass, never from the command line.\n";

// The command line after parsing. A non-empty error means that parsing stopped there and the other
// fields may be half filled, so runRecords looks at it first.
struct Args {
    QString command;
    QStringList words;
    QString library;
    QString team;
    Filter filter;
    bool json = false;
    bool csv = false;
    QString error;
};

// Walks the words once: options may stand anywhere, the first plain word becomes the command and
// the later ones its words. 'history T1 --json' gives the command history, the words {T1} and json
// true. Whether the words suit the command is left to Records::exec.
Args parse(const QStringList& args) {
    Args a;
    a.library = defaultLibraryPath();
    // Read before the options so that --team overrides it. With the variable set, list and history
    // use the team library without --team, and --team with an empty value leads back to the local
    // one.
    a.team = qEnvironmentVariable("PHCOM_RECORDS_TEAM");
    // Each option here needs a branch of its own below: one without it would end in the last else
    // and be read as a date.
    const QStringList valued = {"--library",    "--team", "--tag", "--customer", "--site",
                                "--technician", "--from", "--to",  "--verdict"};
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& w = args[i];
        if (w == QLatin1String("--json"))
            a.json = true;
        else if (w == QLatin1String("--csv"))
            a.csv = true;
        else if (valued.contains(w)) {
            // For 'list --tag' i is 1 and the size 2, so there is no next word to take.
            if (i + 1 >= args.size()) {
                a.error = en("%1 needs a value").arg(w);
                return a;
            }
            // The next word is the value whatever it looks like, so '--tag --json' looks for a tag
            // named --json. The increment keeps the loop from reading it again as a word of its
            // own.
            const QString v = args[++i];
            if (w == QLatin1String("--library"))
                a.library = v;
            else if (w == QLatin1String("--team"))
                a.team = v;
            else if (w == QLatin1String("--tag"))
                a.filter.tag = v;
            else if (w == QLatin1String("--customer"))
                a.filter.customer = v;
            else if (w == QLatin1String("--site"))
                a.filter.site = v;
            else if (w == QLatin1String("--technician"))
                a.filter.technician = v;
            else if (w == QLatin1String("--verdict")) {
                // An unknown key leaves the filter as if no verdict had been asked for, so it is
                // refused rather than quietly listing everything.
                a.filter.verdict = verdictFromKey(v);
                if (!a.filter.verdict)
                    a.error = en("--verdict takes good, clean-or-check or replace");
            } else {
                // Only --from and --to get here. A day that does not exist, such as 2023-02-30, is
                // refused like a misspelt one; the invalid date is still stored, but the error
                // ends the parse before it is used.
                const QDate d = QDate::fromString(v, Qt::ISODate);
                if (!d.isValid())
                    a.error = en("%1 takes a date as YYYY-MM-DD").arg(w);
                (w == QLatin1String("--from") ? a.filter.from : a.filter.to) = d;
            }
        } else if (w.startsWith(QLatin1String("--")))
            a.error = en("records takes no %1").arg(w);
        else if (a.command.isEmpty())
            a.command = w;
        else
            a.words << w;
        // Stops at the first mistake, so a later one cannot overwrite its message.
        if (!a.error.isEmpty())
            return a;
    }
    return a;
}

// One CSV field, quoted only when a comma, a quote or a line break in it would otherwise break up
// the row. Quotes inside are doubled: 5, "new" becomes "5, ""new""".
QString csvField(const QString& text) {
    if (!text.contains(QRegularExpression(QStringLiteral("[\",\r\n]"))))
        return text;
    // replace changes the string it is called on, so it works on a copy.
    return QLatin1Char('"') + QString(text).replace(u'"', QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// The registers of a calibration in row order, parted by slashes. A register without a value shows
// as a dash and keeps its place, so that two calibrations can be compared place by place.
QString calibrationText(const commissioning::Calibration& c) {
    QStringList parts;
    for (int row = 0; row < commissioning::kCalibrationRows; ++row) {
        const auto& v = c.registers[std::size_t(row)];
        parts << (v ? commissioning::parameterText(commissioning::Parameter(row), *v)
                    : QStringLiteral("-"));
    }
    return parts.join(QStringLiteral(" / "));
}

// The dash tells a missing number from a 0.
QString optionalText(const std::optional<int>& v) {
    return v ? QString::number(*v) : QStringLiteral("-");
}

// Carries out one parsed command. exec picks the method, source picks the library that list and
// history read, results go to out_, and errors and side notes go to err_. The int handed back up
// through exec is the exit code. The streams are held by reference and must outlive the object.
class Records {
  public:
    Records(Args args, QTextStream& out, QTextStream& err)
        : a_(std::move(args)), out_(out), err_(err) {}

    // show, history and import need exactly one word and export needs --csv; without that they
    // match no branch and end at the usage text, like an unknown command.
    int exec() {
        const QString& c = a_.command;
        // rebuild comes before the open because it is given the path of the library and not
        // local_, which stays closed.
        if (c == QLatin1String("rebuild"))
            return rebuildLibrary();
        // Done for list and history on the team library as well, so a local library that does not
        // open stops them too.
        if (!local_.open(a_.library))
            return fail(local_.errorString());
        if (c == QLatin1String("list"))
            return list();
        if (c == QLatin1String("show") && a_.words.size() == 1)
            return show();
        if (c == QLatin1String("history") && a_.words.size() == 1)
            return history();
        if (c == QLatin1String("import") && a_.words.size() == 1)
            return import();
        // Reads the local library even when a team address is set; the filters of the command line
        // apply here as they do to list.
        if (c == QLatin1String("export") && a_.csv)
            return writeCsv(local_.list(a_.filter), true);
        if (c == QLatin1String("push"))
            return pushToTeam();
        err_ << kUsageText << Qt::flush;
        return kUsage;
    }

  private:
    // Returns kUsage so that a caller can report and leave in one statement; the failures reported
    // this way share that exit code.
    int fail(const QString& why) {
        err_ << "phcom-cli records: " << why << Qt::endl;
        return kUsage;
    }

    // The library to read: the team's with --team on list and history, else the local one.
    Library* source() {
        // The address may come from the environment and then be set for each command, so the
        // command is tested too: show, for one, stays with the local library.
        if (a_.team.isEmpty() || a_.command == QLatin1String("push") ||
            (a_.command != QLatin1String("list") && a_.command != QLatin1String("history")))
            return &local_;
        QString why;
        const auto address = parseTeamUrl(a_.team, &why);
        if (!address) {
            // The reason is reported here, so a caller that gets a null pointer only returns
            // kUsage and adds no second message.
            fail(why);
            return nullptr;
        }
        if (!team_.open(*address)) {
            fail(team_.errorString());
            return nullptr;
        }
        // The library belongs to team_, a member that lasts for the whole command; the caller must
        // not delete it.
        return &team_.library();
    }

    int list() {
        Library* from = source();
        if (!from)
            return kUsage;
        const std::vector<Entry> entries = from->list(a_.filter);
        // An empty list may mean that nothing matched or that reading failed; errorString, asked
        // after the call, tells which.
        if (!from->errorString().isEmpty())
            return fail(from->errorString());
        // Tested before json, so with both options CSV is written.
        if (a_.csv)
            return writeCsv(entries, false);
        if (a_.json) {
            QJsonArray array;
            for (const Entry& e : entries)
                array.append(toJson(e));
            out_ << QJsonDocument(array).toJson(QJsonDocument::Indented) << Qt::flush;
            return kDone;
        }
        for (const Entry& e : entries) {
            // Either of the two may be missing for an entry; the slope or the verdict is then left
            // out of its line.
            const auto* r = lastResult(e);
            const auto verdict = verdictOf(e);
            out_ << e.document << "  " << shownTime(e.startedAt) << "  "
                 << (e.identity.serialNumber.isEmpty() ? QStringLiteral("-")
                                                       : e.identity.serialNumber)
                 << "  " << e.identity.customer << " / " << e.identity.site << "  "
                 << e.identity.technician << "  "
                 << (r ? QStringLiteral("%1 %").arg(r->slopePercent, 0, 'f', 1) : QString())
                 << (verdict ? QStringLiteral(" ") + commissioning::verdictLabel(*verdict)
                             : QString())
                 << '\n';
        }
        // The count goes to err_, so that out_ carries nothing but record lines for the next
        // program in a pipe.
        err_ << en("records: %1").arg(entries.size()) << Qt::endl;
        return kDone;
    }

    // Writes a head row and one row for each entry: the first 12 columns for list, 19 more with
    // everything set, for export. head and row are filled separately, so a column added to one
    // must be added to the other at the same place, or the values slide under the wrong names.
    int writeCsv(const std::vector<Entry>& entries, bool everything) {
        QStringList head = {
            "document", "started",    "ended",   "sensor_model",  "serial",          "customer",
            "site",     "technician", "verdict", "slope_percent", "slope_mv_per_ph", "offset_mv"};
        if (everything)
            head << QStringList{"port",
                                "port_device",
                                "baud",
                                "framing",
                                "address_before",
                                "address_after",
                                "calibration_start",
                                "calibration_end",
                                "writes",
                                "checks",
                                "requests",
                                "valid_replies",
                                "crc_errors",
                                "no_reply",
                                "link_losses",
                                "json_path",
                                "json_sha256",
                                "html_path",
                                "html_sha256"};
        out_ << head.join(u',') << '\n';
        for (const Entry& e : entries) {
            const auto* r = lastResult(e);
            const auto verdict = verdictOf(e);
            // Gives an empty field rather than 0.00 when there is no result. The calls below still
            // test r themselves, because their argument is worked out before the lambda can look
            // at r.
            auto number = [r](double v) { return r ? QString::number(v, 'f', 2) : QString(); };
            QStringList row = {e.document,
                               timeToJsonText(e.startedAt),
                               timeToJsonText(e.endedAt),
                               e.identity.sensorModel,
                               e.identity.serialNumber,
                               e.identity.customer,
                               e.identity.site,
                               e.identity.technician,
                               verdict ? commissioning::verdictKey(*verdict) : QString(),
                               number(r ? r->slopePercent : 0),
                               number(r ? r->slopeMvPerPh : 0),
                               number(r ? r->offsetMv : 0)};
            if (everything) {
                // Without statistics the four counts taken from them stay empty, which is not the
                // same as 0. The link losses are a field of the entry itself and are written
                // either way.
                const auto& s = e.statistics;
                row << e.port << e.portDevice << QString::number(e.baudRate) << e.framing
                    << optionalText(e.addressBefore) << optionalText(e.addressAfter)
                    << calibrationText(e.calibrationStart) << calibrationText(e.calibrationEnd)
                    << QString::number(e.writes.size()) << QString::number(e.electrodeChecks.size())
                    << (s ? QString::number(s->requests) : QString())
                    << (s ? QString::number(s->validReplies) : QString())
                    << (s ? QString::number(s->crcErrors) : QString())
                    << (s ? QString::number(s->noReply) : QString())
                    << QString::number(e.linkLosses) << e.jsonPath << e.jsonSha256 << e.htmlPath
                    << e.htmlSha256;
            }
            // Quoting comes last and runs over the whole row, so a column added above cannot miss
            // it. The join below relies on it to keep commas inside their fields.
            for (QString& f : row)
                f = csvField(f);
            out_ << row.join(u',') << '\n';
        }
        out_ << Qt::flush;
        return kDone;
    }

    static QString timeToJsonText(const QDateTime& t) { return commissioning::timeToJson(t); }

    // Prints one record in full. It searches local_ directly and does not ask source, so a team
    // address has no effect here.
    int show() {
        const auto e = local_.find(a_.words.front());
        if (!e)
            return fail(en("no record %1 (or more than one starts so)").arg(a_.words.front()));
        if (a_.json) {
            out_ << QJsonDocument(toJson(*e)).toJson(QJsonDocument::Indented) << Qt::flush;
            return kDone;
        }
        const auto& id = e->identity;
        out_ << en("document      %1").arg(e->document) << '\n'
             << en("started       %1").arg(shownTime(e->startedAt)) << '\n'
             << en("ended         %1").arg(shownTime(e->endedAt)) << '\n'
             << en("sensor        %1, %2").arg(id.sensorModel, id.serialNumber) << '\n'
             << en("customer      %1, %2").arg(id.customer, id.site) << '\n'
             << en("technician    %1").arg(id.technician) << '\n'
             << en("port          %1 = %2, %3 %4")
                    .arg(e->port, e->portDevice)
                    .arg(e->baudRate)
                    .arg(e->framing)
             << '\n'
             << en("address       %1 -> %2")
                    .arg(optionalText(e->addressBefore), optionalText(e->addressAfter))
             << '\n'
             << en("calibration   %1 -> %2")
                    .arg(calibrationText(e->calibrationStart), calibrationText(e->calibrationEnd))
             << '\n';
        for (const auto& w : e->writes)
            out_ << en("written       %1 %2 = %3 (%4)")
                        .arg(shownTime(w.time), commissioning::parameterLabel(w.parameter),
                             commissioning::parameterText(w.parameter, w.registerValue),
                             commissioning::replyLabel(w.reply))
                 << '\n';
        for (const auto& c : e->electrodeChecks) {
            QStringList buffers;
            // lots can be shorter than buffers, hence the index test before it is read. The lot is
            // filled in last, so that a %1 within its text is not taken for a place still to fill.
            for (std::size_t i = 0; i < c.buffers.size(); ++i)
                buffers << QStringLiteral("pH %1 %2 mV%3")
                               .arg(c.buffers[i].point.ph, 0, 'f', 2)
                               .arg(c.buffers[i].point.mv, 0, 'f', 1)
                               .arg(i < c.lots.size() && !c.lots[i].isEmpty()
                                        ? QStringLiteral(" lot ") + c.lots[i]
                                        : QString());
            out_ << en("electrode     %1  %2").arg(shownTime(c.time), buffers.join(u';')) << '\n';
            // With a result the slope line follows, otherwise the refusal if there is one; with
            // neither, the line of buffers stands alone.
            if (const auto& r = c.outcome.result)
                out_ << en("              slope %1 mV/pH (%2 %), offset %3 mV: %4")
                            .arg(r->slopeMvPerPh, 0, 'f', 2)
                            .arg(r->slopePercent, 0, 'f', 1)
                            .arg(r->offsetMv, 0, 'f', 1)
                            .arg(commissioning::verdictLabel(r->verdict))
                     << '\n';
            else if (c.outcome.refusal)
                out_ << "              " << commissioning::refusalLabel(*c.outcome.refusal) << '\n';
        }
        // The losses are shown only together with the statistics: without them there is no link
        // line.
        if (const auto& s = e->statistics)
            out_ << en("link          %1 requests, %2 valid, %3 CRC errors, %4 no reply, "
                       "%5 losses")
                        .arg(s->requests)
                        .arg(s->validReplies)
                        .arg(s->crcErrors)
                        .arg(s->noReply)
                        .arg(e->linkLosses)
                 << '\n';
        out_ << en("files         %1 (sha256 %2)").arg(e->jsonPath, e->jsonSha256) << '\n';
        if (!e->htmlPath.isEmpty())
            out_ << en("              %1 (sha256 %2)").arg(e->htmlPath, e->htmlSha256) << '\n';
        out_ << Qt::flush;
        return kDone;
    }

    // The entries the chosen library has for the tag go through historyOf, which parts them into
    // checks and calibrations; the estimate is made from the checks alone. Both are ready before
    // the output form is chosen, so JSON and text tell the same.
    int history() {
        Library* from = source();
        if (!from)
            return kUsage;
        const QString tag = a_.words.front();
        const History h = historyOf(tag, from->sensor(tag));
        const Estimate estimate = estimateCrossing(h.checks);
        // Comes before the test for an empty history: with --json a tag without checks or
        // calibrations gives empty arrays and kDone, where the text form fails.
        if (a_.json) {
            QJsonArray checks;
            for (const CheckPoint& c : h.checks)
                checks.append(QJsonObject{{"time", commissioning::timeToJson(c.time)},
                                          {"document", c.document},
                                          {"slopePercent", c.slopePercent},
                                          {"slopeMvPerPh", c.slopeMvPerPh},
                                          {"offsetMv", c.offsetMv},
                                          {"verdict", commissioning::verdictKey(c.verdict)}});
            QJsonArray calibrations;
            for (const CalibrationPoint& c : h.calibrations) {
                QJsonArray registers;
                // A missing register becomes null instead of being skipped, so the later ones keep
                // their index.
                for (const auto& v : c.calibration.registers)
                    registers.append(v ? QJsonValue(*v) : QJsonValue());
                calibrations.append(QJsonObject{{"time", commissioning::timeToJson(c.time)},
                                                {"document", c.document},
                                                {"registers", registers}});
            }
            QJsonObject est{{"checks", estimate.checks},
                            {"percentPerYear", estimate.percentPerYear},
                            {"spreadPercent", estimate.spreadPercent},
                            {"text", estimateText(estimate)}};
            // The key is absent for the other kinds of estimate, so whoever reads the JSON has to
            // test for it; the text is there for all of them.
            if (estimate.kind == Estimate::Kind::Crossing)
                est.insert("crossing", commissioning::timeToJson(estimate.crossing));
            out_ << QJsonDocument(QJsonObject{{"tag", tag},
                                              {"checks", checks},
                                              {"calibrations", calibrations},
                                              {"estimate", est}})
                        .toJson(QJsonDocument::Indented)
                 << Qt::flush;
            return kDone;
        }
        // One of the two is enough: a sensor with calibrations but no checks is still shown, and
        // the estimate then has no checks to go by.
        if (h.checks.empty() && h.calibrations.empty())
            return fail(en("no record of %1").arg(tag));
        for (const CheckPoint& c : h.checks)
            out_ << shownTime(c.time) << "  "
                 << en("slope %1 % (%2 mV/pH), offset %3 mV  %4  %5")
                        .arg(c.slopePercent, 0, 'f', 1)
                        .arg(c.slopeMvPerPh, 0, 'f', 2)
                        .arg(c.offsetMv, 0, 'f', 1)
                        .arg(commissioning::verdictLabel(c.verdict), c.document)
                 << '\n';
        for (const CalibrationPoint& c : h.calibrations)
            out_ << shownTime(c.time) << "  "
                 << en("calibration %1  %2").arg(calibrationText(c.calibration), c.document)
                 << '\n';
        out_ << estimateText(estimate) << Qt::endl;
        return kDone;
    }

    // Shared by import and rebuild. Each refused file goes to err_ with its reason, and the counts
    // go to out_. Refusals alone do not change the exit code, which both callers take from
    // report.error.
    void sayRefusals(const ImportReport& report) {
        for (const auto& r : report.refused)
            err_ << en("refused %1: %2").arg(QDir::toNativeSeparators(r.path), r.reason)
                 << Qt::endl;
        out_ << en("added %1, skipped %2 (already in the library), refused %3")
                    .arg(report.added)
                    .arg(report.skipped)
                    .arg(report.refused.size())
             << Qt::endl;
    }

    int import() {
        const ImportReport report = importFolder(local_, a_.words.front());
        // Printed before the error is looked at, so that the counts are told even when the import
        // failed.
        sayRefusals(report);
        return report.error.isEmpty() ? kDone : fail(report.error);
    }

    int rebuildLibrary() {
        QStringList folders = a_.words;
        if (folders.isEmpty()) {
            const QString documents =
                QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            // The path Qt names for Documents need not exist, so the home folder is searched when
            // it does not.
            folders << (QDir(documents).exists() ? documents : QDir::homePath());
        }
        QString keptAs;
        const ImportReport report = rebuild(a_.library, folders, &keptAs);
        // rebuild fills keptAs when it has put a former library aside. This is told before the
        // outcome, so the user learns the name even if the rebuild failed.
        if (!keptAs.isEmpty())
            err_ << en("the former library is kept as %1").arg(QDir::toNativeSeparators(keptAs))
                 << Qt::endl;
        sayRefusals(report);
        return report.error.isEmpty() ? kDone : fail(report.error);
    }

    // Sends records from local_, which exec has opened, to the team library. The address is
    // checked before team_ is opened, so a missing or malformed URL fails without a connection
    // being tried.
    int pushToTeam() {
        if (a_.team.isEmpty())
            return fail(en("push needs --team URL (or PHCOM_RECORDS_TEAM)"));
        QString why;
        const auto address = parseTeamUrl(a_.team, &why);
        if (!address)
            return fail(why);
        if (!team_.open(*address))
            return fail(team_.errorString() + en(" (the records stay queued)"));
        const PushReport report = push(local_, team_);
        out_ << en("pushed %1, already there %2, still queued %3")
                    .arg(report.sent)
                    .arg(report.alreadyThere)
                    .arg(report.waiting)
             << Qt::endl;
        // Records still queued do not by themselves make the push a failure; report.error alone
        // decides.
        return report.error.isEmpty() ? kDone : fail(report.error);
    }

    Args a_;
    QTextStream& out_;
    QTextStream& err_;
    // Opened by exec for the commands other than rebuild.
    Library local_;
    // Opened only in source and pushToTeam, so a command that stays local needs no team server.
    TeamLibrary team_;
};

} // namespace

// Help, mistakes in the options and a missing command are settled here in that order, before a
// Records object exists, so none of them opens a library.
int runRecords(const QStringList& args, QTextStream& out, QTextStream& err) {
    // --help counts anywhere, even where an option would take it as its value, but help only as
    // the first word, so it can still be a tag or a folder. value(0) gives an empty string when
    // there are no words, where args[0] would be out of range.
    if (args.contains(QStringLiteral("--help")) || args.value(0) == QLatin1String("help")) {
        out << kUsageText << Qt::flush;
        return kDone;
    }
    Args a = parse(args);
    if (!a.error.isEmpty()) {
        err << "phcom-cli records: " << a.error << '\n' << kUsageText << Qt::flush;
        return kUsage;
    }
    if (a.command.isEmpty()) {
        err << kUsageText << Qt::flush;
        return kUsage;
    }
    // The temporary object lives until exec has returned. a is moved from here and must not be
    // read afterwards.
    return Records(std::move(a), out, err).exec();
}

} // namespace phcom::cli
