/*
 * Runs argument lists through parseArguments and compares what comes back with one line of text
 * per case. Qt Test fills a table from each slot ending in _data and then calls the slot of the
 * same name once per row, so accepted and refused hold only the comparison. Accepted calls go
 * through describe, which flattens the parsed Options into a line, while refused calls are judged
 * by their error text alone. An option missing from describe could be set by mistake without any
 * row noticing, so a new field needs its line there as well as rows in the tables.
 */
#include "cli/options.h"

#include <QTest>

using phcom::cli::Options;
using phcom::cli::parseArguments;

// phcom-cli's command line as read before anything runs: where options may stand, which forms
// of a value are taken, which options belong to which command, and the one-line refusals.
class tst_options : public QObject {
    Q_OBJECT

    // What a call asks for, written as the fields that differ from a call without options:
    // "read [extra words] port=COM4 json". Comparing it whole also shows an option that set
    // a field it should not have touched.
    static QString describe(const Options& o) {
        // A default-constructed Options stands for a call without options. Fields held against it
        // need no literal defaults here, so a changed default does not have to be copied into this
        // function.
        const Options d;
        QStringList parts;
        if (!o.command.isEmpty())
            parts << o.command;
        if (!o.args.isEmpty())
            parts << QLatin1Char('[') + o.args.join(QLatin1Char(' ')) + QLatin1Char(']');
        // A value equal to its default prints nothing, even when the option was given. A row that
        // wants to see such an option must therefore use another number than the default.
        const auto number = [&](const char* name, auto value, auto fallback) {
            if (value != fallback)
                parts << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(value);
        };
        // These fields know whether they were set, so whatever value was given is printed, with no
        // default to hide it. The name goes in before the value, so a percent sign in a port path
        // is never taken for a place marker.
        const auto optional = [&](const char* name, const auto& value) {
            if (value)
                parts << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(*value);
        };
        const auto flag = [&](const char* name, bool value) {
            if (value)
                parts << QLatin1String(name);
        };
        optional("port", o.port);
        optional("baud", o.baud);
        number("address", o.address, d.address);
        QStringList addresses;
        // A list of addresses and a single address live in separate fields: "1,5,247" prints as
        // addresses=1,5,247 and "5" as address=5. Printing both fields shows if the parser filled
        // the wrong one.
        for (const int a : o.addresses)
            addresses << QString::number(a);
        if (!addresses.isEmpty())
            parts << QStringLiteral("addresses=") + addresses.join(QLatin1Char(','));
        // Parity and stop bits print as one item as soon as either differs, so the one left alone
        // shows too: --parity=o alone gives line=8O1.
        if (o.parity != d.parity || o.stopBits != d.stopBits)
            parts << QStringLiteral("line=") + phcom::cli::framingText(o.parity, o.stopBits);
        flag("force", o.force);
        flag("all-framings", o.allFramings);
        optional("timeout", o.timeoutMs);
        number("retries", o.retries, d.retries);
        number("start", o.start, d.start);
        number("registers", o.registers, d.registers);
        optional("interval", o.intervalMs);
        optional("count", o.count);
        // An empty name counts as no file here. That loses nothing, since the parser refuses
        // --csv= with an error.
        if (!o.csv.isEmpty())
            parts << QStringLiteral("csv=") + o.csv;
        QStringList rates;
        for (const int r : o.rates)
            rates << QString::number(r);
        if (!rates.isEmpty())
            parts << QStringLiteral("rates=") + rates.join(QLatin1Char(','));
        number("from", o.from, d.from);
        number("to", o.to, d.to);
        flag("json", o.json);
        flag("verbose", o.verbose);
        flag("fast", o.fast);
        // Reconnecting is on unless switched off, so the test is inverted. Were the default to
        // become false, "no-reconnect" would turn up in every row.
        flag("no-reconnect", !o.reconnect);
        flag("crc", o.appendCrc);
        flag("fix-crc", o.fixCrc);
        flag("all-rates", o.allRates);
        flag("all", o.findAll);
        flag("help", o.help);
        flag("version", o.version);
        // The order of the parts is the order of the code above, not that of the command line.
        // Expected texts must follow it: the poll row gives --interval first but expects
        // start=65530 first.
        return parts.join(QLatin1Char(' '));
    }

  private slots:
    void accepted_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("call");

        // Where options stand and how their values are written.
        QTest::newRow("options before the command")
            << QStringList{"--port", "COM4", "--baud", "19200", "read"}
            << "read port=COM4 baud=19200";
        QTest::newRow("options after the command")
            << QStringList{"read", "--port", "COM4", "--baud", "19200"}
            << "read port=COM4 baud=19200";
        QTest::newRow("name=value")
            << QStringList{"read", "--port=/dev/ttyUSB0", "--address=35", "--json"}
            << "read port=/dev/ttyUSB0 address=35 json";
        // The two forms of writing are mixed on purpose: --address 3 is overridden by --address=4,
        // so both end in the same field.
        QTest::newRow("repeated option: the last counts")
            << QStringList{"read", "--address", "3", "--address=4"} << "read address=4";
        // The words are gathered in their order once options and their values are taken out: "set
        // offset", then --retries with its 1, then "12" gives [set offset 12].
        QTest::newRow("options between the words")
            << QStringList{"param", "--address", "2", "set", "offset", "--retries", "1", "12"}
            << "param [set offset 12] address=2 retries=1";

        // A negative number is a word, not an option.
        QTest::newRow("negative whole value")
            << QStringList{"param", "set", "offset", "-1"} << "param [set offset -1]";
        QTest::newRow("negative decimal value, options after it")
            << QStringList{"param", "set", "scale", "-0.5", "--address", "2"}
            << "param [set scale -0.5] address=2";
        // The --crc before the bare -- still acts as an option, the --json after it is kept as a
        // word, and the -- itself is dropped.
        QTest::newRow("after --, words only")
            << QStringList{"raw", "--crc", "--", "01", "--json"} << "raw [01 --json] crc";

        // Each command with its own options, numbers at the ends of their ranges.
        QTest::newRow("poll")
            << QStringList{"poll",       "--interval",  "1",     "--count",
                           "1000000000", "--csv",       "a.csv", "--start",
                           "65530",      "--registers", "6",     "--no-reconnect"}
            << "poll start=65530 registers=6 interval=1 count=1000000000 csv=a.csv no-reconnect";
        // Equal ends are a valid range, here the one address 5; only --from above --to is refused.
        // The rates keep the order they were typed in, 9600 before 2400, and are not sorted.
        QTest::newRow("scan") << QStringList{"scan",        "--rates",   "9600,2400", "--from",
                                             "5",           "--to",      "5",         "--all",
                                             "--all-rates", "--timeout", "60000"}
                              << "scan timeout=60000 rates=9600,2400 from=5 to=5 all-rates all";
        // The whole frame is one argument with spaces in it, as a quoted string arrives from a
        // shell. It is kept as text at this stage.
        QTest::newRow("raw") << QStringList{"raw",       "01 03 00 00 00 01 00 00",
                                            "--fix-crc", "--verbose",
                                            "--retries", "10"}
                             << "raw [01 03 00 00 00 01 00 00] retries=10 verbose fix-crc";
        QTest::newRow("poll, several addresses")
            << QStringList{"poll", "--address", "1,5,247"} << "poll addresses=1,5,247";
        QTest::newRow("poll, one address")
            << QStringList{"poll", "--address=5"} << "poll address=5";
        QTest::newRow("param set, forced")
            << QStringList{"param", "set", "offset", "300", "--force"}
            << "param [set offset 300] force";
        QTest::newRow("line settings")
            << QStringList{"read", "--parity", "Even", "--stop-bits", "2"} << "read line=8E2";
        QTest::newRow("parity by letter") << QStringList{"read", "--parity=o"} << "read line=8O1";
        QTest::newRow("scan, all framings")
            << QStringList{"scan", "--all-framings"} << "scan all-framings";
        // Two addresses with different roles: the 35 stays a word among the arguments, while
        // --address fills the address field.
        QTest::newRow("address set") << QStringList{"address", "set", "35", "--address", "247"}
                                     << "address [set 35] address=247";
        QTest::newRow("ports") << QStringList{"ports", "--json"} << "ports json";

        // Help and version answer before the call is checked as a whole.
        QTest::newRow("-h") << QStringList{"-h"} << "help";
        QTest::newRow("command --help") << QStringList{"read", "--help"} << "read help";
        // Here help stands where a command would, and the word after it becomes the command, so
        // the result is the same as for "poll --help".
        QTest::newRow("help COMMAND") << QStringList{"help", "poll"} << "poll help";
        // Without --help the same call is refused, as the row "interval and fast" shows. Both
        // options are still recorded.
        QTest::newRow("--help over a conflict")
            << QStringList{"poll", "--fast", "--interval", "5", "--help"}
            << "poll interval=5 fast help";
        QTest::newRow("--version") << QStringList{"--version"} << "version";
    }

    // The error is compared first because a failing QCOMPARE leaves the function: a call refused
    // by mistake then shows its refusal, not a puzzling difference in the options.
    void accepted() {
        QFETCH(QStringList, args);
        QFETCH(QString, call);
        const phcom::cli::Parsed p = parseArguments(args);
        QCOMPARE(p.error, QString());
        QCOMPARE(describe(p.options), call);
    }

    void refused_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");

        // Unknown words and forms.
        QTest::newRow("no command")
            << QStringList{}
            << "no command given (commands: ports, read, poll, param, address, scan, raw; see "
               "--help)";
        QTest::newRow("unknown command")
            << QStringList{"calibrate", "--port", "COM1"}
            << "unknown command 'calibrate' (commands: ports, read, poll, param, address, "
               "scan, raw)";
        QTest::newRow("unknown option")
            << QStringList{"read", "--frobnicate"} << "unknown option '--frobnicate' (see --help)";
        // The name is cut at the equals sign before it is looked up, so the message leaves out the
        // value.
        QTest::newRow("unknown option, = form") << QStringList{"read", "--frobnicate=1"}
                                                << "unknown option '--frobnicate' (see --help)";
        QTest::newRow("unknown short option")
            << QStringList{"read", "-x"} << "unknown option '-x' (see --help)";
        // The word is reported whole; it is not split into the short options -p, -o, -r and -t.
        QTest::newRow("long option with one dash")
            << QStringList{"read", "-port", "COM1"} << "unknown option '-port' (see --help)";
        QTest::newRow("flag with a value")
            << QStringList{"read", "--json=yes"} << "unexpected value after '--json'";
        QTest::newRow("value missing")
            << QStringList{"read", "--port"} << "missing value after '--port'";

        // An option of another command, before or after it.
        QTest::newRow("poll's option to read")
            << QStringList{"read", "--fast"} << "read takes no --fast (see phcom-cli read --help)";
        // Whether --fast fits can only be judged once the command is known, so the check has to
        // wait for the word that follows it.
        QTest::newRow("poll's option before read")
            << QStringList{"--fast", "read"} << "read takes no --fast (see phcom-cli read --help)";
        QTest::newRow("a line option to ports") << QStringList{"ports", "--port", "COM1"}
                                                << "ports takes no --port (see phcom-cli ports "
                                                   "--help)";
        QTest::newRow("--baud to scan") << QStringList{"scan", "--baud=9600"}
                                        << "scan takes no --baud: to search at 9600 baud only, "
                                           "give --rates 9600";
        QTest::newRow("--no-reconnect to read")
            << QStringList{"read", "--no-reconnect"}
            << "read takes no --no-reconnect (see phcom-cli read --help)";

        // Numbers out of range or not numbers; a negative one as an option's value.
        QTest::newRow("address 0") << QStringList{"read", "--address", "0"}
                                   << "--address takes a whole number from 1 to 247, not '0'";
        QTest::newRow("address 248") << QStringList{"read", "--address=248"}
                                     << "--address takes a whole number from 1 to 247, not '248'";
        // After an option that wants a value, -5 is taken as that value, so the refusal names the
        // range and not a missing value.
        QTest::newRow("negative option value")
            << QStringList{"read", "--timeout", "-5"}
            << "--timeout takes a whole number from 1 to 60000, not '-5'";
        QTest::newRow("decimal where a whole number goes")
            << QStringList{"read", "--retries", "1.5"}
            << "--retries takes a whole number from 0 to 10, not '1.5'";
        QTest::newRow("registers 8") << QStringList{"read", "--registers", "8"}
                                     << "--registers takes a whole number from 1 to 7, not '8'";
        QTest::newRow("count 0") << QStringList{"poll", "--count", "0"}
                                 << "--count takes a whole number from 1 to 1000000000, not '0'";
        // Each item of the list is checked by itself: 9600 passes and only 'fast' is named.
        QTest::newRow("a rate in the list")
            << QStringList{"scan", "--rates", "9600,fast"}
            << "--rates takes a whole number from 50 to 4000000, not 'fast'";
        QTest::newRow("empty file name")
            << QStringList{"poll", "--csv="} << "--csv takes a file name";
        QTest::newRow("empty port")
            << QStringList{"read", "--port="}
            << "--port takes COMn, a device path or a gateway's URL, not ''";
        QTest::newRow("several addresses to read")
            << QStringList{"read", "--address", "1,5"}
            << "only poll takes several addresses (--address 1,5,9)";
        QTest::newRow("an address twice")
            << QStringList{"poll", "--address", "1,5,1"} << "--address names 1 twice";
        // Empty items are kept when the list is split, so "1,,5" has three items and the middle
        // one fails the number check.
        QTest::newRow("an address in the list")
            << QStringList{"poll", "--address", "1,,5"}
            << "--address takes a whole number from 1 to 247, not ''";
        QTest::newRow("parity mark") << QStringList{"read", "--parity", "mark"}
                                     << "--parity takes none, even or odd, not 'mark'";
        QTest::newRow("stop bits 1.5") << QStringList{"read", "--stop-bits", "1.5"}
                                       << "--stop-bits takes a whole number from 1 to 2, not '1.5'";
        QTest::newRow("--force to read") << QStringList{"read", "--force"}
                                         << "read takes no --force (see phcom-cli read --help)";
        QTest::newRow("all framings and parity")
            << QStringList{"scan", "--all-framings", "--parity", "even"}
            << "scan takes --all-framings or --parity and --stop-bits, not both";

        // Options that exclude each other, and the words a command needs.
        QTest::newRow("interval and fast") << QStringList{"poll", "--fast", "--interval", "5"}
                                           << "poll takes --interval or --fast, not both";
        // The word AA is there so that the pair of options is the only thing to refuse; without it
        // the call would also lack its bytes.
        QTest::newRow("crc and fix-crc") << QStringList{"raw", "AA", "--crc", "--fix-crc"}
                                         << "raw takes --crc or --fix-crc, not both";
        QTest::newRow("from above to")
            << QStringList{"scan", "--from", "10", "--to", "5"} << "--from 10 lies above --to 5";
        // Each number is within its own range, but the last register would be 65535 + 2 - 1 =
        // 65536. The poll row above stops exactly at the limit: 65530 + 6 - 1 = 65535.
        QTest::newRow("registers past 65535")
            << QStringList{"read", "--start", "65535", "--registers", "2"}
            << "--start 65535 with --registers 2 passes register 65535";
        QTest::newRow("param without a name")
            << QStringList{"param", "get"} << "param wants 'get NAME' or 'set NAME VALUE'";
        QTest::newRow("address set without the new one")
            << QStringList{"address", "set"} << "address wants 'get' or 'set NEW'";
        QTest::newRow("raw without bytes")
            << QStringList{"raw", "--crc"}
            << "raw wants the bytes of a frame in hex, such as '01 03 00 00 00 01'";
        // The message shows that -7 was read as a word: as an option it would have been unknown,
        // like -x.
        QTest::newRow("a word too many")
            << QStringList{"read", "-7"} << "read takes no further words ('-7')";
    }

    // The text is compared whole, so a change of wording or of a range in the parser has to be
    // made in these rows too.
    void refused() {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        QCOMPARE(parseArguments(args).error, error);
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the moc output is included below, after
// the class it refers to. The guiless main creates a QCoreApplication, which needs no display.
QTEST_GUILESS_MAIN(tst_options)
#include "tst_options.moc"
