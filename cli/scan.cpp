// phcom-cli scan: the finder over rates and addresses.

#include "cli/commands.h"
#include "cli/context.h"
#include "cli/interrupt.h"
#include "client/finder.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>

namespace phcom::cli {

// The finder searches on the link as Context::openLine() opened it; on a network gateway, which
// has no line rate, in one pass.
int runScan(Context& cx) {
    const QString& port = cx.port;
    client::Finder finder(&cx.client);
    client::Finder::Options fo;
    fo.rates = cx.o.rates;
    fo.allRates = cx.o.allRates;
    fo.findAll = cx.o.findAll;
    fo.first = cx.o.from;
    fo.last = cx.o.to;
    // allFramings is tested first, so it wins when a line was given too; with neither, fo.lines
    // stays as Options made it.
    if (cx.o.allFramings)
        fo.lines = {framed({}, u'N', 1), framed({}, u'E', 1), framed({}, u'N', 2)};
    else if (cx.o.lineGiven)
        fo.lines = {framed({}, cx.o.parity, cx.o.stopBits)};
    // Tests whether a timeout was given, not its value, so a given 0 is passed on as well.
    if (cx.o.timeoutMs)
        fo.fixedTimeout = std::chrono::milliseconds(*cx.o.timeoutMs);
    QElapsedTimer sinceProgress;
    int lastRate = 0;
    QObject::connect(&finder, &client::Finder::progress, [&](const client::Finder::Progress& p) {
        // A report is dropped when it has the rate of the last one printed and comes less than 500
        // ms after it; a new rate prints at once. The validity test lets the first report through
        // even at rate 0, which equals the starting lastRate.
        if (p.rate == lastRate && sinceProgress.isValid() && sinceProgress.elapsed() < 500)
            return;
        lastRate = p.rate;
        sinceProgress.start();
        // Progress and the closing summary go to err, apart from the text results on out. Address
        // 0 marks the address query here, and 1500 ms shows as 1.5 s.
        cx.err << tr("scan: %1, %2, %3 s, found %4")
                      .arg(cx.rateText(p.rate))
                      .arg(p.address == 0 ? tr("address query") : tr("address %1").arg(p.address))
                      .arg(double(p.elapsedMs) / 1000.0, 0, 'f', 1)
                      .arg(p.found)
               << Qt::endl;
    });
    QObject::connect(&finder, &client::Finder::found, [&](const client::Finder::Found& f) {
        if (cx.o.json) {
            QJsonObject j{{"found", true},        {"port", port},
                          {"rate", f.rate},       {"framing", framingOf(f.line)},
                          {"address", f.address}, {"by", f.byQuery ? "query" : "read"},
                          {"verdict", f.word},    {"elapsed_ms", f.elapsedMs}};
            // Readings land beside the fixed keys, and insert() replaces a key that exists, so
            // reading names must differ from the keys above.
            for (const auto& reading : f.readings)
                j.insert(reading.name, reading.value);
            cx.emitJson(j);
            return;
        }
        QStringList values;
        for (const auto& reading : f.readings)
            values << reading.name + QLatin1Char('=') + reading.text;
        cx.out << tr("found: %1, address %2 (%3)")
                      .arg(cx.rateText(f.line))
                      .arg(f.address)
                      .arg(f.byQuery ? tr("address query") : tr("read"))
               << (values.isEmpty() ? QString() : QStringLiteral(": ") + values.join(u' '))
               << Qt::endl;
    });
    QObject::connect(&finder, &client::Finder::somethingThere,
                     [&](const client::Finder::Activity& a) {
                         if (cx.o.json) {
                             cx.emitJson({{"found", false},
                                          {"port", port},
                                          {"rate", a.rate},
                                          {"framing", framingOf(a.line)},
                                          {"bytes", hex(a.bytes)},
                                          {"verdict", a.word}});
                             return;
                         }
                         cx.out << tr("something at %1: %2 (%3) but no valid answer: a "
                                      "device may be there with other line settings")
                                       .arg(cx.rateText(a.line))
                                       .arg(hex(a.bytes), a.word)
                                << Qt::endl;
                     });
    QObject::connect(&finder, &client::Finder::severalAnswered,
                     [&](int rate, const QList<int>& addresses) {
                         QStringList list;
                         for (int a : addresses)
                             list << QString::number(a);
                         if (cx.o.json) {
                             // fromStringList() makes the addresses JSON strings, not numbers: 1
                             // and 2 go out as "1" and "2".
                             cx.emitJson({{"several", true},
                                          {"port", port},
                                          {"rate", rate},
                                          {"addresses", QJsonArray::fromStringList(list)}});
                             return;
                         }
                         cx.out << tr("more than one device answered the address query at "
                                      "%1 (addresses %2): the address query needs a single "
                                      "sensor on the line; %3")
                                       .arg(cx.rateText(rate), list.join(u", "),
                                            cx.o.findAll ? tr("reading every address")
                                                         : tr("use --all to read every address"))
                                << Qt::endl;
                     });
    QEventLoop loop;
    bool cancelled = false;
    // quit() acts only on a running loop, so finished has to come after start() has returned and
    // exec() has begun; otherwise exec() would wait on. The flag is kept for the exit code below.
    QObject::connect(&finder, &client::Finder::finished, &loop, [&](bool c) {
        cancelled = c;
        loop.quit();
    });
    // From here an interrupt calls the finder's cancel(). The loop still ends only through
    // finished, so the summary and the exit code below are reached after a cancel too.
    cx.cancelOnInterrupt = false;
    QObject::connect(&cx.interrupt, &Interrupt::raised, &finder, &client::Finder::cancel);
    QElapsedTimer clock;
    clock.start();
    // Comes after the connections above, so signals emitted from the start on reach their
    // handlers. On failure the loop is not entered.
    if (!finder.start(fo))
        return cx.fail(kPortError, finder.errorString());
    loop.exec();
    // An error ends in kPortError before the results are counted, even when sensors were already
    // printed or the scan was cancelled.
    if (!finder.errorString().isEmpty())
        return cx.fail(kPortError, finder.errorString());
    const qsizetype found = finder.results().size();
    cx.err
        << tr("scan: %1 found in %2 s").arg(found).arg(double(clock.elapsed()) / 1000.0, 0, 'f', 1)
        << Qt::endl;
    // Tested before the count, so a cancelled scan fails even with sensors found; the message
    // gives their number.
    if (cancelled)
        return cx.fail(kCancelled, tr("scan cancelled (found %1)").arg(found));
    if (found > 0)
        return kDone;
    // Rates and framings are suggested only for a serial port, and --all-rates only when the user
    // neither set it nor named rates.
    const bool serial = cx.client.serial() != nullptr;
    const bool moreRates = serial && !cx.o.allRates && cx.o.rates.isEmpty();
    if (!finder.activity().isEmpty()) {
        // On a serial port with none of these options given, the message ends in ", try
        // --all-framings or --all-rates".
        QStringList tries;
        if (serial && !cx.o.allFramings && !cx.o.lineGiven)
            tries << QStringLiteral("--all-framings");
        if (moreRates)
            tries << QStringLiteral("--all-rates");
        return cx.fail(kBadReply,
                       tr("no sensor answered, but bytes came: a device may be there with "
                          "other line settings") +
                           (tries.isEmpty() ? QString() : tr(", try %1").arg(tries.join(u" or "))));
    }
    // Silence brings no hint about framings; that one is given only when bytes came.
    return cx.fail(kNoReply, tr("no sensor answered: check wiring and power") +
                                 (moreRates ? tr(", or try --all-rates") : QString()));
}

} // namespace phcom::cli
