// phcom-cli as a technician or a script runs it: every command against the virtual sensor
// on a pseudo-terminal, exit codes, text and JSON output, bad arguments, faults, Ctrl-C.

#include "client/sensorclient.h"
#include "modbus/crc16.h"
#include "recording/csvrecord.h"
#include "rigs/rategate.h"
#include "sim/pty.h"
#include "tests/cli/netpeers.h"
#include "tests/support/farend.h"
#include "tests/support/sealed.h"
#include "tests/transport/peers.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace phcom;
using sim::Fault;

namespace {

constexpr int kAddress = 35;

sim::SensorOptions sensorOptions(int baud = 19200) {
    return test::frozenSensor(baud, kAddress);
}

// The line options of the sensor above, on COM1, with a wait for each reply long enough
// for a loaded machine.
QStringList line() {
    return {"--port",    "COM1", "--baud", "19200", "--address", QString::number(kAddress),
            "--timeout", "500"};
}

// The window's settings beside the program take the place of a test's own.
bool commSetBesideProgram() {
    return QFile::exists(QFileInfo(QStringLiteral(PHCOM_CLI_EXE)).dir().filePath("comm.set"));
}

struct Run {
    int code = -1;
    QString out;
    QString err;
    // The lines of stdout, each read as a JSON object.
    QList<QJsonObject> json() const {
        QList<QJsonObject> objects;
        for (const QString& l : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            objects << QJsonDocument::fromJson(l.toUtf8()).object();
        return objects;
    }
};

// phcom-cli with its own configuration folder (no comm.set but the one a test writes).
class Cli {
  public:
    Cli() {
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
    }
    QString configDir() const { return config_.path(); }
    void setEnv(const QString& name, const QString& value) { env_.insert(name, value); }

    // The program starts with Ctrl-C ignored, as a script's background job does.
    void ignoreInterrupt() {
        process_.setChildProcessModifier([] { ::signal(SIGINT, SIG_IGN); });
    }
    void start(const QStringList& args) {
        process_.setProcessEnvironment(env_);
        process_.start(QStringLiteral(PHCOM_CLI_EXE), args);
    }
    QProcess& process() { return process_; }

    // Waits on the event loop, while the program runs, for `text` on its stderr, `times` over.
    bool waitForErr(const QString& text, int times = 1, int timeoutMs = 10000) {
        return QTest::qWaitFor(
            [&] {
                err_ += process_.readAllStandardError();
                return QString::fromUtf8(err_).count(text) >= times;
            },
            timeoutMs);
    }

    // Waits on the event loop (the rate gate runs on it) for the program to end.
    Run finish(int timeoutMs = 30000) {
        if (process_.state() != QProcess::NotRunning) {
            QSignalSpy done(&process_, &QProcess::finished);
            if (!done.wait(timeoutMs))
                process_.kill();
        }
        Run r;
        r.code = process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
        r.out = QString::fromUtf8(process_.readAllStandardOutput());
        r.err = QString::fromUtf8(err_ + process_.readAllStandardError());
        return r;
    }
    Run run(const QStringList& args) {
        start(args);
        return finish();
    }

  private:
    QTemporaryDir config_;
    QProcessEnvironment env_;
    QProcess process_;
    QByteArray err_; // stderr read while the program ran
};

// The exit code a run ends with, the patterns its stdout and stderr match ("" for stderr:
// empty); an error is one line, unless `oneLine` is false (a trace, a scan's progress).
void expectRun(const Run& r, int code, const QString& out, const QString& err,
               bool oneLine = true) {
    QVERIFY2(r.code == code,
             qPrintable(QStringLiteral("exit %1\n%2%3").arg(r.code).arg(r.out, r.err)));
    QVERIFY2(QRegularExpression(out).match(r.out).hasMatch(), qPrintable(r.out));
    if (err.isEmpty())
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    else
        QVERIFY2(QRegularExpression(err).match(r.err).hasMatch(), qPrintable(r.err));
    QVERIFY(!oneLine || r.err.count(QLatin1Char('\n')) <= 1);
}

// phcom-cli against a far end at address 1 that answers each request with the next reply of
// `script` (nothing for an empty one), then as the virtual sensor at address 1 does.
struct Scripted {
    Run run;
    QList<QByteArray> requests;
};
Scripted againstScript(const QList<QByteArray>& script, const QStringList& args) {
    test::FarEnd far;
    if (!far.link(1))
        return {};
    for (const QByteArray& reply : script)
        far.reply(reply);
    far.serve();
    Cli cli;
    Scripted s{cli.run(args + QStringList{"--port", "COM1", "--baud", "19200", "--address", "1",
                                          "--timeout", "200"}),
               {}};
    s.requests = far.requests;
    return s;
}

// A multi-drop bus of pseudo-terminals: whatever one device writes, every other hears (the
// test's event loop carries it). Each device opens its own pty's slave side.
class PtyBus : public QObject {
  public:
    // A new drop on the bus: the device a program opens, empty when no pty could be made.
    QString drop() {
        auto pty = std::make_unique<sim::Pty>();
        if (!pty->open())
            return {};
        auto* notifier = new QSocketNotifier(pty->master, QSocketNotifier::Read, this);
        const int from = pty->master;
        QObject::connect(notifier, &QSocketNotifier::activated, this, [this, from] {
            char buf[512];
            const ssize_t n = ::read(from, buf, sizeof buf);
            for (const auto& other : ptys_)
                if (n > 0 && other->master != from) [[maybe_unused]]
                    const ssize_t w = ::write(other->master, buf, size_t(n));
        });
        ptys_.push_back(std::move(pty));
        return QString::fromStdString(ptys_.back()->slavePath);
    }

  private:
    std::vector<std::unique_ptr<sim::Pty>> ptys_;
};

// A program on the bus, stopped with the object; `ready` waits for a line of its output
// that starts with `readyLine`.
class BusDevice {
  public:
    BusDevice(const QString& program, const QStringList& args, const QString& readyLine) {
        process_.start(program, args);
        ready_ = QTest::qWaitFor(
                     [&] {
                         while (process_.canReadLine())
                             if (QString::fromUtf8(process_.readLine()).startsWith(readyLine))
                                 return true;
                         return process_.state() == QProcess::NotRunning;
                     },
                     10000) &&
                 process_.state() == QProcess::Running;
    }
    ~BusDevice() {
        process_.kill();
        process_.waitForFinished();
    }
    bool ready() const { return ready_; }

  private:
    QProcess process_;
    bool ready_ = false;
};

// A poll's run read back from its JSON or its text, numbers as printed: the verdict of each
// request in order, the summary's figures (sent, answered, missed, loss, errors, lost, gone
// in seconds, missed meanwhile), and the reports of the line's loss and return (event, cause;
// gone, missed) from stdout with --json, else from stderr.
struct PollRun {
    using Fields = QMap<QString, QString>;
    QStringList verdicts;
    Fields summary;
    QList<Fields> events;
    QStringList order; // --json: verdicts and events as they came
};

// The reports on stderr, one a line; any other line comes back as event "?".
QList<PollRun::Fields> reportsOf(const QString& err) {
    static const QRegularExpression lost(
        R"(^phcom-cli: \d\d:\d\d:\d\d\.\d{3} COM1 went away \((.+)\): (.+)$)");
    static const QRegularExpression back(
        R"(^phcom-cli: \d\d:\d\d:\d\d\.\d{3} COM1 is back after (\d+\.\d) s \(polls missed: (\d+)\), polling again$)");
    QList<PollRun::Fields> reports;
    for (const QString& l : err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (const auto m = lost.match(l); m.hasMatch())
            reports.append({{"event", "lost"}, {"cause", m.captured(1)}, {"then", m.captured(2)}});
        else if (const auto b = back.match(l); b.hasMatch())
            reports.append(
                {{"event", "reopened"}, {"gone", b.captured(1)}, {"missed", b.captured(2)}});
        else
            reports.append({{"event", "?"}, {"line", l}});
    }
    return reports;
}

QString seconds(const QJsonValue& ms) {
    return QString::number(ms.toDouble() / 1000.0, 'f', 1);
}

PollRun readPoll(const Run& r, bool json) {
    PollRun p;
    if (json) {
        for (const QJsonObject& o : r.json()) {
            if (o.contains("error") && o.contains("exit"))
                continue; // the run's failure, checked by its exit code
            if (o.contains("summary")) {
                const QJsonObject s = o["summary"].toObject();
                for (const char* key : {"sent", "answered", "missed"})
                    p.summary[key] = QString::number(s[key].toInteger());
                p.summary["missed meanwhile"] = p.summary["missed"];
                p.summary["lost"] = QString::number(s["line_lost"].toInteger());
                p.summary["gone"] = seconds(s["gone_ms"]);
                p.summary["loss"] = QString::number(s["loss_percent"].toDouble(), 'f', 1);
                QStringList errors;
                const QJsonObject e = s["errors"].toObject();
                for (auto it = e.begin(); it != e.end(); ++it)
                    errors << it.key() + QLatin1Char(' ') + QString::number(it->toInteger());
                p.summary["errors"] = errors.join(u", ");
            } else if (o.contains("event")) {
                PollRun::Fields e{{"event", o["event"].toString()}};
                if (o.contains("cause"))
                    e["cause"] = o["cause"].toString();
                if (o.contains("gone_ms")) {
                    e["gone"] = seconds(o["gone_ms"]);
                    e["missed"] = QString::number(o["missed"].toInteger());
                }
                p.events << e;
                p.order << e["event"];
            } else {
                p.verdicts << o["verdict"].toString();
                p.order << p.verdicts.last();
            }
        }
        return p;
    }
    static const QRegularExpression reading(
        R"(^\d\d:\d\d:\d\d\.\d{3} (?:.* )?\(([\w:-]+)(?:, [\d.]+ ms)?\)$)");
    for (const QString& l : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (const auto m = reading.match(l); m.hasMatch())
            p.verdicts << m.captured(1);
    const auto figures = [&](const char* pattern, const QStringList& keys) {
        const auto m = QRegularExpression(QLatin1String(pattern)).match(r.out);
        for (qsizetype i = 0; i < keys.size(); ++i)
            p.summary[keys[i]] = m.captured(int(i) + 1); // empty when the line is missing
    };
    figures(R"(\nsent (\d+), answered (\d+), missed (\d+), loss ([\d.]+) %\n)",
            {"sent", "answered", "missed", "loss"});
    figures(R"(\nerrors: (.*)\n)", {"errors"});
    figures(R"(\nline lost: (\d+), gone ([\d.]+) s in all, polls missed meanwhile: (\d+)\n)",
            {"lost", "gone", "missed meanwhile"});
    for (PollRun::Fields e : reportsOf(r.err)) {
        e.remove("then");
        p.events << e;
    }
    return p;
}

} // namespace

class tst_cli : public QObject {
    Q_OBJECT
  private slots:
    // Each command and each exit code, by what lands on stdout and stderr.
    void commands_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out"); // a pattern stdout matches
        QTest::addColumn<QString>("err"); // a pattern stderr matches ("" : stderr empty)
        const QStringList l = line();
        QTest::newRow("read") << QStringList{"read"} + l << 0
                              << R"(^ph=7\.00 mv=\d+ ad=\d+ \(ok, [\d.]+ ms\)\n$)"
                              << "";
        QTest::newRow("read four registers")
            << QStringList{"read", "--registers", "4"} + l << 0 << R"( fourth=\d+\.\d\d )"
            << "";
        QTest::newRow("read, no one at the address")
            << QStringList{"read", "--port", "COM1", "--baud", "19200", "--address", "3"} << 2
            << "^$"
            << R"(^phcom-cli: no reply from address 3 .*phcom-cli scan.*\n$)";
        QTest::newRow("param get scale")
            << QStringList{"param", "get", "scale"} + l << 0 << R"(^scale=1\.0000 \(ok)"
            << "";
        QTest::newRow("param set offset")
            << QStringList{"param", "set", "offset", "12"} + l << 0 << R"(^offset=12 written \(ok)"
            << "";
        QTest::newRow("param set outside the printed range")
            << QStringList{"param", "set", "scale", "6"} + l << 1 << "^$"
            << R"(^phcom-cli: 6 lies outside the range 0\.2000-5\.0000 printed for scale: not )"
               R"(written \(give --force to write it all the same\)\n$)";
        QTest::newRow("param set outside the printed range, forced")
            << QStringList{"param", "set", "scale", "6", "--force"} + l << 0
            << R"(^scale=6\.0000 written)"
            << R"(^phcom-cli: warning: 6 lies outside the range 0\.2000-5\.0000 printed for scale\n$)";
        QTest::newRow("param set, value refused")
            << QStringList{"param", "set", "scale", "7", "--force"} + l << 1 << "^$"
            << R"(^phcom-cli: 7 does not fit the register of scale \(scale takes 0\.0000 to )"
               R"(6\.5535\)\n$)";
        QTest::newRow("param set, not a number")
            << QStringList{"param", "set", "offset", "1,5"} + l << 1 << "^$"
            << "not a number";
        QTest::newRow("param, unknown name") << QStringList{"param", "get", "gain"} + l << 1 << "^$"
                                             << "no parameter 'gain'";
        QTest::newRow("address get")
            << QStringList{"address", "get"} + l << 0 << R"(^address=35 \(ok)"
            << "";
        QTest::newRow("address set out of range")
            << QStringList{"address", "set", "36"} + l << 1 << "^$"
            << "1 to 35";
        QTest::newRow("raw with crc appended")
            << QStringList{"raw", "23 03 00 00 00 01", "--crc"} + l << 0
            << R"(^sent:  23 03 00 00 00 01 82 88\nreply: 23 03 02 02 BC [0-9A-F ]+ \(ok, [\d.]+ ms\)\nregisters: 700\n$)"
            << "";
        QTest::newRow("raw with crc fixed")
            << QStringList{"raw", "230300000001FFFF", "--fix-crc"} + l << 0
            << "sent:  23 03 00 00 00 01 82 88"
            << "";
        QTest::newRow("raw, exception")
            << QStringList{"raw", "23 03 00 09 00 01", "--crc"} + l << 3 << R"(\(exception:02, )"
            << R"(^phcom-cli: the sensor answered exception 02 \(illegal-data-address\))";
        QTest::newRow("raw, bad crc: silence")
            << QStringList{"raw", "23 03 00 00 00 01 00 00", "--timeout", "50"} + l << 2
            << R"(reply: \(none\) \(no-reply\))"
            << "no reply";
        QTest::newRow("raw, not hex") << QStringList{"raw", "0x01"} + l << 1 << "^$"
                                      << "not a frame in hex";
        QTest::newRow("raw, a digit left out")
            << QStringList{"raw", "23 03 00 00 00 0", "--crc"} + l << 1 << "^$"
            << R"(^phcom-cli: '0' in '23 03 00 00 00 0' is not a byte: write each byte as two )";
        QTest::newRow("raw, three digits")
            << QStringList{"raw", "23", "03", "000", "00", "01", "--crc"} + l << 1 << "^$"
            << R"('000' in '23 03 000 00 01' is not a byte)";
        QTest::newRow("raw, one run of an odd length")
            << QStringList{"raw", "2303000000010", "--crc"} + l << 1 << "^$"
            << "not a frame in hex";
        QTest::newRow("port empty") << QStringList{"read", "--port", ""} << 1 << "^$"
                                    << "--port takes COMn, a device path or a gateway's URL";
        QTest::newRow("parity unknown") << QStringList{"read", "--parity", "mark"} + l << 1 << "^$"
                                        << "--parity takes none, even or odd, not 'mark'";
        QTest::newRow("parity on a pseudo-terminal")
            << QStringList{"read", "--parity", "even"} + l << 4 << "^$"
            << R"(^phcom-cli: .+ does not take 19200,E,8,1 \(a pseudo-terminal takes no parity\)\n$)";
        QTest::newRow("two stop bits")
            << QStringList{"read", "--stop-bits", "2"} + l << 0 << R"(^ph=7\.00 )"
            << "";
        QTest::newRow("parity through a gateway")
            << QStringList{"read", "--parity", "odd", "--port", "tcp://127.0.0.1:1"} << 1 << "^$"
            << "--parity and --stop-bits set a serial line, not a network gateway";
        QTest::newRow("baud through a gateway")
            << QStringList{"read", "--baud", "9600", "--port", "tcp://127.0.0.1:1"} << 1 << "^$"
            << R"(^phcom-cli: --baud set a serial line, not a network gateway)";
        QTest::newRow("all framings through a gateway")
            << QStringList{"scan", "--all-framings", "--port", "mbap://127.0.0.1:1"} << 1 << "^$"
            << R"(^phcom-cli: --all-framings, --all-rates and --rates set a serial line)";
        for (const char* target :
             {"tcp://127.0.0.1", "tcp://127.0.0.1:99999", "tcp://127.0.0.1:1/x"})
            QTest::addRow("gateway URL %s", target)
                << QStringList{"read", "--port", QString::fromLatin1(target)} << 1 << "^$"
                << R"(^phcom-cli: '.*' is not a network target: tcp://HOST:PORT or )"
                   R"(mbap://HOST\[:PORT\]\n$)";
        QTest::newRow("several addresses, not poll")
            << QStringList{"read", "--address", "1,5"} << 1 << "^$"
            << R"(only poll takes several addresses \(--address 1,5,9\))";
        QTest::newRow("port missing") << QStringList{"read", "--port", "COM9"} << 4 << "^$"
                                      << R"(^phcom-cli: COM9 stands for no device.*ports)";
        QTest::newRow("device missing")
            << QStringList{"read", "--port", "/nonexistent/tty"} << 4 << "^$"
            << "cannot open /nonexistent/tty";
        QTest::newRow("unknown option")
            << QStringList{"read", "--frobnicate"} << 1 << "^$"
            << R"(^phcom-cli: unknown option '--frobnicate' \(see --help\)\n$)";
        QTest::newRow("option of another command") << QStringList{"read", "--fast"} << 1 << "^$"
                                                   << "read takes no --fast";
        QTest::newRow("bad number") << QStringList{"read", "--address", "300"} << 1 << "^$"
                                    << "--address takes a whole number from 1 to 247";
        QTest::newRow("unknown command") << QStringList{"calibrate"} << 1 << "^$"
                                         << "unknown command 'calibrate'";
        QTest::newRow("no command") << QStringList{} << 1 << "^$"
                                    << "no command given";
        QTest::newRow("interval and fast")
            << QStringList{"poll", "--fast", "--interval", "5"} << 1 << "^$"
            << "--interval or --fast";
        QTest::newRow("no port given or saved") << QStringList{"read"} << 1 << "^$"
                                                << "no --port given";
        QTest::newRow("version") << QStringList{"--version"} << 0 << R"(^phcom-cli \d+\.\d+)"
                                 << "";
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Commands:"
                              << "";
        for (const char* c : {"ports", "read", "poll", "param", "address", "scan", "raw"})
            QTest::newRow(qPrintable(QStringLiteral("%1 --help").arg(QLatin1String(c))))
                << QStringList{QLatin1String(c), "--help"} << 0
                << QStringLiteral("^Usage: phcom-cli %1").arg(QLatin1String(c)) << "";
        QTest::newRow("help read") << QStringList{"help", "read"} << 0 << "^Usage: phcom-cli read"
                                   << "";
    }
    void commands() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        if (code == 1 && QString::fromLatin1(QTest::currentDataTag()).startsWith("no port") &&
            commSetBesideProgram())
            QSKIP("a comm.set lies beside the program: the test cannot choose its own");
        test::RateGate gate(sensorOptions());
        QVERIFY(gate.ok());
        Cli cli;
        const Run r = cli.run(args);
        expectRun(r, code, out, err);
    }

    // A read in JSON gives the sensor's registers, scaled, and the verdict.
    void readJson() {
        test::RateGate gate(sensorOptions());
        QVERIFY(gate.ok());
        const auto regs = gate.sensor().registers();
        Cli cli;
        const Run r = cli.run(QStringList{"read", "--json", "--registers", "4"} + line());
        QCOMPARE(r.code, 0);
        const auto objects = r.json();
        QCOMPARE(objects.size(), 1);
        const QJsonObject o = objects[0];
        QCOMPARE(o["verdict"].toString(), QStringLiteral("ok"));
        QCOMPARE(o["address"].toInt(), kAddress);
        QCOMPARE(o["baud"].toInt(), 19200);
        QCOMPARE(o["ph"].toDouble(), regs[0] / 100.0);
        QCOMPARE(o["mv"].toInt(), int(regs[1]));
        QCOMPARE(o["ad"].toInt(), int(regs[2]));
        QCOMPARE(o["fourth"].toDouble(), regs[3] / 100.0);
        QCOMPARE(o["sent"].toString(), QStringLiteral("23 03 00 00 00 04 42 8B"));
        QVERIFY(o["ms"].toDouble() > 0);
    }

    // Failures in JSON still give their object on stdout, beside the line on stderr.
    void faultsJson_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<int>("tries");
        QTest::newRow("exception")
            << int(Fault::Exception) << QStringList{} << 3 << "exception:04" << 1;
        QTest::newRow("bad crc") << int(Fault::BadCrc) << QStringList{} << 3 << "crc" << 1;
        QTest::newRow("bad crc, retried")
            << int(Fault::BadCrc) << QStringList{"--retries", "1"} << 0 << "ok" << 2;
        QTest::newRow("no reply") << int(Fault::NoReply) << QStringList{} << 2 << "no-reply" << 1;
        QTest::newRow("noise") << int(Fault::Noise) << QStringList{} << 0 << "noise" << 1;
    }
    void faultsJson() {
        QFETCH(int, fault);
        QFETCH(QStringList, extra);
        QFETCH(int, code);
        QFETCH(QString, verdict);
        QFETCH(int, tries);
        test::RateGate gate(sensorOptions());
        QVERIFY(gate.ok());
        gate.sensor().injectOnce(Fault(fault));
        Cli cli;
        const Run r = cli.run(QStringList{"read", "--json"} + extra + line());
        QCOMPARE(r.code, code);
        const auto objects = r.json();
        QCOMPARE(objects.size(), 1);
        QCOMPARE(objects[0]["verdict"].toString(), verdict);
        QCOMPARE(objects[0]["tries"].toInt(), tries);
        QCOMPARE(objects[0].contains("ph"), code == 0);
        QCOMPARE(r.err.isEmpty(), code == 0);
    }

    // Every failure under --json is one object on stdout, the last, with "error" (the line on
    // stderr) and "exit" (the status): added to the command's result where it has one.
    void failuresJson_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("silent"); // the sensor answers nothing
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("objects");
        QTest::addColumn<QString>("verdict"); // of the last object; "" for none
        const QStringList l = line();
        QTest::newRow("usage") << QStringList{"read", "--frobnicate", "--json"} << false << 1 << 1
                               << "";
        QTest::newRow("port missing")
            << QStringList{"read", "--json", "--port", "COM9"} << false << 4 << 1 << "";
        QTest::newRow("no reply") << QStringList{"read", "--json"} + l << true << 2 << 1
                                  << "no-reply";
        QTest::newRow("value refused")
            << QStringList{"param", "set", "scale", "-1", "--json"} + l << false << 1 << 1 << "";
        QTest::newRow("raw refused")
            << QStringList{"raw", "23 03 0", "--json"} + l << false << 1 << 1 << "";
        QTest::newRow("address not confirmed")
            << QStringList{"address", "get", "--json"} + l << true << 2 << 1 << "no-reply";
        QTest::newRow("scan finds nothing")
            << QStringList{"scan",  "--json", "--port", "COM1", "--rates",
                           "19200", "--from", "1",      "--to", "2"}
            << true << 2 << 1 << "";
        // Two readings and the summary before it.
        QTest::newRow("poll, nothing answers")
            << QStringList{"poll", "--json", "--count", "2", "--interval", "20"} + l << true << 2
            << 4 << "";
    }
    void failuresJson() {
        QFETCH(QStringList, args);
        QFETCH(bool, silent);
        QFETCH(int, code);
        QFETCH(int, objects);
        QFETCH(QString, verdict);
        test::RateGate gate(sensorOptions());
        QVERIFY(gate.ok());
        if (silent)
            gate.sensor().setFault(sim::FaultPlan::everyNth(Fault::NoReply, 1));
        Cli cli;
        const Run r = cli.run(args);
        QCOMPARE(r.code, code);
        const auto all = r.json();
        QCOMPARE(all.size(), objects);
        for (qsizetype i = 0; i + 1 < all.size(); ++i)
            QVERIFY(!all[i].contains("error"));
        const QJsonObject last = all.last();
        QCOMPARE(last["exit"].toInt(), code);
        const QStringList errLines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(!errLines.isEmpty());
        QVERIFY2(errLines.contains(QStringLiteral("phcom-cli: ") + last["error"].toString()),
                 qPrintable(r.err));
        QCOMPARE(last["verdict"].toString(), verdict);
    }

    // The sensor's exception and bad replies explained by what they mean, with no hint for
    // an option already given.
    void explained_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err");
        QTest::newRow("exception 04")
            << int(Fault::Exception) << QStringList{} << 3
            << R"(^phcom-cli: the sensor answered exception 04 \(server-device-failure\): it )"
               R"(failed while carrying the request out \(device failure\): check the sensor )";
        QTest::newRow("bad crc") << int(Fault::BadCrc) << QStringList{} << 3
                                 << R"(second device on the line, or try --retries\n$)";
        QTest::newRow("bad crc, retries given")
            << int(Fault::BadCrc) << QStringList{"--retries", "1"} << 3
            << R"(second device on the line\n$)";
    }
    void explained() {
        QFETCH(int, fault);
        QFETCH(QStringList, extra);
        QFETCH(int, code);
        QFETCH(QString, err);
        test::RateGate gate(sensorOptions());
        QVERIFY(gate.ok());
        gate.sensor().setFault(sim::FaultPlan::everyNth(Fault(fault), 1));
        Cli cli;
        expectRun(cli.run(QStringList{"read"} + extra + line()), code, "^$", err);
    }

    // A sensor slower than the timeout is told apart from a silent one: how late its reply
    // came, and a --timeout that would wait for it.
    void lateReplyIsTold() {
        auto o = sensorOptions();
        o.turnaroundMs = 150;
        test::RateGate gate(o);
        QVERIFY(gate.ok());
        Cli cli;
        const Run r = cli.run(QStringList{"read", "--port", "COM1", "--baud", "19200", "--address",
                                          QString::number(kAddress), "--timeout", "50"});
        expectRun(r, 2, "^$",
                  R"(^phcom-cli: no reply from address 35 .* within 50 ms, but one came late: 11 )"
                  R"(bytes 1[5-9]\d\.\d ms after the request .*try --timeout (250|300)\n$)");
        QVERIFY(!r.err.contains(QStringLiteral("wiring")));
    }

    // Functions whose reply length the request does not tell: the reply ends where a valid
    // CRC closes it, and a wrong length is a length fault, not a CRC fault.
    void rawUntoldLengths_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("verdict");
        const auto sealed = [](const char* hex) { return test::sealed(QByteArray::fromHex(hex)); };
        QTest::newRow("diagnostics echo")
            << sealed("010800001234") << sealed("010800001234") << 0 << "ok";
        QTest::newRow("diagnostics, too long")
            << sealed("010800001234") << sealed("0108000012345678") << 3 << "long";
        // (The far end takes every request as 8 bytes: these are cut to their first six.)
        QTest::newRow("server id") << sealed("011100000000") << sealed("0111030AFF01") << 0 << "ok";
        QTest::newRow("read/write registers")
            << sealed("011700000001") << sealed("01170200FF") << 0 << "ok";
        QTest::newRow("mask write")
            << sealed("0116000400F2") << sealed("0116000400F20025") << 0 << "ok";
        QTest::newRow("device identification")
            << sealed("012B0E010000") << sealed("012B0E01010000010003414243") << 0 << "ok";
    }
    void rawUntoldLengths() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        QFETCH(int, code);
        QFETCH(QString, verdict);
        const Scripted s =
            againstScript({reply}, {"raw", "--json", QString::fromLatin1(request.toHex(' '))});
        QCOMPARE(s.run.code, code);
        const auto objects = s.run.json();
        QCOMPARE(objects.size(), 1);
        QCOMPARE(objects[0]["verdict"].toString(), verdict);
        QCOMPARE(objects[0]["reply"].toString(), QString::fromLatin1(reply.toHex(' ')).toUpper());
    }

    void addressSetMovesTheSensor() {
        test::RateGate gate(sensorOptions());
        QVERIFY(gate.ok());
        Cli cli;
        const Run r = cli.run(QStringList{"address", "set", "7", "--json"} + line());
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json().value(0)["address"].toInt(), 7);
        QCOMPARE(gate.sensor().address(), 7);
        Cli again;
        QCOMPARE(again.run({"address", "get", "--port", "COM1", "--baud", "19200"}).out.left(10),
                 QStringLiteral("address=7 "));
    }

    // A write is reported done only when its reply confirms it: param set by the echo of the
    // register and value written; address set by the answer from the new address (or the
    // echo), then a read that the sensor answers at the new address. The address query's
    // reply must carry an address. Each in text (stdout, stderr, exit code) and in JSON.
    void writesConfirmed_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QList<QByteArray>>("script"); // the far end's replies, in order
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");      // a pattern stdout matches
        QTest::addColumn<QString>("err");      // a pattern stderr matches ("" : stderr empty)
        QTest::addColumn<QString>("verdict");  // in JSON
        QTest::addColumn<QString>("cameBack"); // in JSON ("" : absent)
        QTest::addColumn<bool>("readAtNew");   // a read at the new address 5 followed
        const auto s = [](const char* hex) { return test::sealed(QByteArray::fromHex(hex)); };
        const QByteArray none;

        const QStringList param{"param", "set", "offset", "12"};
        const QString paramNo = QStringLiteral(
            R"(^phcom-cli: offset=12 not confirmed by address 1: %1 \(reply: [0-9A-F ]+\)\n$)");
        QTest::newRow("param set: echo") << param << QList{s("01060A05000C")} << 0
                                         << R"(^offset=12 written \(ok, [\d.]+ ms\)\n$)"
                                         << ""
                                         << "ok"
                                         << "" << false;
        QTest::newRow("param set: echo of another value")
            << param << QList{s("01060A05000D")} << 3 << "^$"
            << paramNo.arg("echo carries value 13, not 12") << "mismatch"
            << "echo carries value 13, not 12" << false;
        QTest::newRow("param set: echo of another register")
            << param << QList{s("01060A04000C")} << 3 << "^$"
            << paramNo.arg("echo carries register 0x0A04, not 0x0A05") << "mismatch"
            << "echo carries register 0x0A04, not 0x0A05" << false;
        QTest::newRow("param set: exception")
            << param << QList{s("018602")} << 3 << "^$"
            << paramNo.arg(R"(exception 02 \(illegal data address\))") << "exception:02"
            << "exception 02 (illegal data address)" << false;
        QTest::newRow("param set: none") << param << QList{none} << 2 << "^$"
                                         << "^phcom-cli: no reply from address 1 "
                                         << "no-reply"
                                         << "no reply" << false;

        const QStringList change{"address", "set", "5"};
        const QString changeNo = QStringLiteral(
            R"(^phcom-cli: address change from 1 to 5 not confirmed: %1 \(reply: [0-9A-F ]+\)\n$)");
        const QString moved = R"(^address changed to 5, the sensor answered at 5\n$)";
        // The virtual sensor moves and answers from its new address.
        QTest::newRow("address set: short answer from the new address")
            << change << QList<QByteArray>{} << 0 << moved << ""
            << "ok"
            << "" << true;
        QTest::newRow("address set: echo, then answers at the new address")
            << change << QList{s("01060B000005"), s("05030602BC007B04D2")} << 0 << moved << ""
            << "ok"
            << "" << true;
        // A standard slave echoes the write and keeps answering at its old address.
        QTest::newRow("address set: echo, no answer at the new address")
            << change << QList{s("01060B000005")} << 2 << "^$"
            << R"(^phcom-cli: the change to address 5 was acknowledged, but the sensor did not answer at 5 \(no reply\))"
            << "ok"
            << "" << true;
        QTest::newRow("address set: echo of another value")
            << change << QList{s("01060B000007")} << 3 << "^$"
            << changeNo.arg("echo carries value 7, not 5") << "mismatch"
            << "echo carries value 7, not 5" << false;
        QTest::newRow("address set: echo of another register")
            << change << QList{s("01060A000005")} << 3 << "^$"
            << changeNo.arg("echo carries register 0x0A00, not 0x0B00") << "mismatch"
            << "echo carries register 0x0A00, not 0x0B00" << false;
        QTest::newRow("address set: short answer from the old address")
            << change << QList{s("01060101")} << 3 << "^$"
            << changeNo.arg("short reply from address 1, not the new address 5") << "mismatch"
            << "short reply from address 1, not the new address 5" << false;
        QTest::newRow("address set: short answer from another address")
            << change << QList{s("07060107")} << 3 << "^$"
            << changeNo.arg("short reply from address 7, not the new address 5") << "address"
            << "short reply from address 7, not the new address 5" << false;
        QTest::newRow("address set: short answer carrying another address")
            << change << QList{s("05060107")} << 3 << "^$"
            << changeNo.arg("short reply from address 5 carries address 7, not 5") << "mismatch"
            << "short reply from address 5 carries address 7, not 5" << false;
        QTest::newRow("address set: exception")
            << change << QList{s("018602")} << 3 << "^$"
            << changeNo.arg(R"(exception 02 \(illegal data address\))") << "exception:02"
            << "exception 02 (illegal data address)" << false;
        QTest::newRow("address set: none") << change << QList{none} << 2 << "^$"
                                           << "^phcom-cli: no reply from address 1 "
                                           << "no-reply"
                                           << "no reply" << false;

        const QStringList get{"address", "get"};
        const QString getNo = QStringLiteral(
            R"(^phcom-cli: no address in the reply to the address query: %1 \(reply: [0-9A-F ]+\)\n$)");
        QTest::newRow("address get")
            << get << QList<QByteArray>{} << 0 << R"(^address=1 \(ok, [\d.]+ ms\)\n$)"
            << ""
            << "ok"
            << "" << false;
        QTest::newRow("address get: byte 3 is not the sender")
            << get << QList{s("05250109")} << 3 << "^$"
            << getNo.arg("reply from address 5 carries address 9") << "mismatch"
            << "reply from address 5 carries address 9" << false;
        QTest::newRow("address get: CRC wrong") << get << QList{QByteArray::fromHex("052501050000")}
                                                << 3 << "^$" << getNo.arg("CRC wrong") << "crc"
                                                << "CRC wrong" << false;
        QTest::newRow("address get: none") << get << QList{none} << 2 << "^$"
                                           << "^phcom-cli: no reply from address "
                                           << "no-reply"
                                           << "no reply" << false;
    }
    void writesConfirmed() {
        QFETCH(QStringList, args);
        QFETCH(QList<QByteArray>, script);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(QString, verdict);
        QFETCH(QString, cameBack);
        QFETCH(bool, readAtNew);

        const Scripted text = againstScript(script, args);
        const Run& r = text.run;
        expectRun(r, code, out, err);
        if (QTest::currentTestFailed())
            return;
        // Nothing unconfirmed is followed by a read at the new address.
        if (!readAtNew) {
            QCOMPARE(text.requests.size(), 1);
        } else {
            QVERIFY(text.requests.size() >= 2);
            QCOMPARE(text.requests[1].toHex(),
                     test::sealed(QByteArray::fromHex("050300000003")).toHex());
        }

        const Scripted json = againstScript(script, args + QStringList{"--json"});
        QCOMPARE(json.run.code, code);
        const auto objects = json.run.json();
        QCOMPARE(objects.size(), 1);
        const QJsonObject o = objects[0];
        QCOMPARE(o["verdict"].toString(), verdict);
        QCOMPARE(o["came_back"].toString(), cameBack);
        QCOMPARE(o.contains("came_back"), !cameBack.isEmpty());
        if (args[0] == QLatin1String("address")) {
            QCOMPARE(o.contains("address"), code == 0);
            if (code == 0)
                QCOMPARE(o["address"].toInt(), args[1] == QLatin1String("set") ? 5 : 1);
            QCOMPARE(o.contains("answered_at_new"), readAtNew);
            if (readAtNew)
                QCOMPARE(o["answered_at_new"].toBool(), code == 0);
        } else {
            QCOMPARE(o.contains("value"), code == 0);
        }
    }

    void paramJson() {
        test::RateGate gate(sensorOptions());
        QVERIFY(gate.ok());
        QVERIFY(gate.sensor().setRegister(6, 12345));
        Cli cli;
        const Run r = cli.run(QStringList{"param", "get", "alkaline-scale", "--json"} + line());
        QCOMPARE(r.code, 0);
        const QJsonObject o = r.json().value(0);
        QCOMPARE(o["param"].toString(), QStringLiteral("alkaline-scale"));
        QCOMPARE(o["value"].toDouble(), 1.2345);
        QCOMPARE(o["register"].toInt(), 12345);
        Cli set;
        QCOMPARE(set.run(QStringList{"param", "set", "offset", "-1", "--force"} + line()).code, 0);
        QCOMPARE(gate.sensor().reg(5), quint16(65535));
    }

    // A value that stands for no register never reaches the sensor; one the window asks about
    // (outside the printed range, rounded, negative) only with --force.
    void paramSetChecked_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("reg");       // the register afterwards
        QTest::addColumn<quint16>("value"); // its value then
        QTest::addColumn<QString>("err");
        const QString unchanged = "^phcom-cli: %1\n$";
        QTest::newRow("offset -65535, forced")
            << QStringList{"offset", "-65535", "--force"} << 1 << 5 << quint16(0)
            << unchanged.arg(R"(-65535 does not fit the register of offset \(offset takes -32768 )"
                             R"(to 65535\))");
        QTest::newRow("offset -32769, forced")
            << QStringList{"offset", "-32769", "--force"} << 1 << 5 << quint16(0)
            << "-32769 does not fit the register of offset";
        QTest::newRow("offset 65536, forced")
            << QStringList{"offset", "65536", "--force"} << 1 << 5 << quint16(0)
            << "65536 does not fit the register of offset";
        QTest::newRow("scale -1, forced")
            << QStringList{"scale", "-1", "--force"} << 1 << 4 << quint16(10000)
            << unchanged.arg(R"(-1 is negative: a coefficient is never negative \(scale takes )"
                             R"(0\.0000 to 6\.5535\))");
        QTest::newRow("scale -0.0001, forced") << QStringList{"scale", "-0.0001", "--force"} << 1
                                               << 4 << quint16(10000) << "-0.0001 is negative";
        QTest::newRow("alkaline-scale 6.5536, forced")
            << QStringList{"alkaline-scale", "6.5536", "--force"} << 1 << 6 << quint16(10000)
            << "6.5536 does not fit the register of alkaline-scale";
        QTest::newRow("offset 12.5")
            << QStringList{"offset", "12.5"} << 1 << 5 << quint16(0)
            << unchanged.arg(R"(offset takes whole numbers: 12\.5 would be written as 12: not )"
                             R"(written \(give --force to write it all the same\))");
        QTest::newRow("offset 12.5, forced")
            << QStringList{"offset", "12.5", "--force"} << 0 << 5 << quint16(12)
            << R"(^phcom-cli: warning: offset takes whole numbers: 12\.5 would be written as 12\n$)";
        QTest::newRow("offset -1") << QStringList{"offset", "-1"} << 1 << 5 << quint16(0)
                                   << "-1 would be written as 65535 \\(its two's complement\\)";
        QTest::newRow("offset 251") << QStringList{"offset", "251"} << 1 << 5 << quint16(0)
                                    << "251 lies outside the range 0-250 printed for offset";
        QTest::newRow("offset 251, forced")
            << QStringList{"offset", "251", "--force"} << 0 << 5 << quint16(251) << "warning: 251";
        QTest::newRow("scale 0.2") << QStringList{"scale", "0.2"} << 0 << 4 << quint16(2000) << "";
    }
    void paramSetChecked() {
        QFETCH(QStringList, words);
        QFETCH(int, code);
        QFETCH(int, reg);
        QFETCH(quint16, value);
        QFETCH(QString, err);
        test::RateGate gate(sensorOptions());
        QVERIFY(gate.ok());
        Cli cli;
        const Run r = cli.run(QStringList{"param", "set"} + words + line());
        expectRun(r, code, code == 0 ? "written" : "^$", err);
        QCOMPARE(gate.sensor().reg(reg), value);
        QCOMPARE(gate.sensor().counters().requests, std::uint64_t(code == 0 ? 1 : 0));
    }

    // Polls to a count, each reading a JSON line, then the summary; recorded as CSV too.
    void pollCountJsonAndCsv() {
        test::RateGate gate(sensorOptions());
        QVERIFY(gate.ok());
        gate.sensor().setFault(sim::FaultPlan::everyNth(Fault::NoReply, 3));
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("poll.csv"));
        Cli cli;
        const Run r = cli.run(
            QStringList{"poll", "--count", "6", "--interval", "20", "--json", "--csv", csv} +
            line());
        QCOMPARE(r.code, 0);
        const auto objects = r.json();
        QCOMPARE(objects.size(), 7);
        QCOMPARE(objects[2]["verdict"].toString(), QStringLiteral("no-reply"));
        QCOMPARE(objects[3]["ph"].toDouble(), 7.0);
        const QJsonObject s = objects[6]["summary"].toObject();
        QCOMPARE(s["sent"].toInt(), 6);
        QCOMPARE(s["answered"].toInt(), 4);
        QCOMPARE(s["errors"].toObject()["no-reply"].toInt(), 2);
        QCOMPARE(s["loss_percent"].toDouble(), 100.0 * 2 / 6);
        QVERIFY(s["median_ms"].toDouble() > 0);
        QVERIFY(s["p99_ms"].toDouble() <= s["max_ms"].toDouble());
        const auto record = recording::readRecord(csv);
        QVERIFY2(record.error.isEmpty(), qPrintable(record.error));
        QCOMPARE(record.rows.size(), std::size_t(6));
        QCOMPARE(record.rows[0].verdict, QStringLiteral("ok"));
        QCOMPARE(record.rows[0].ph, std::optional<double>(7.0));
        QCOMPARE(record.rows[0].address, kAddress);
        QCOMPARE(record.rows[2].verdict, QStringLiteral("no-reply"));
        QVERIFY(!record.rows[2].responseMs);
        // The response time with the console's decimal, not rounded to whole ms.
        QVERIFY(record.rows[0].responseMs);
        QCOMPARE(*record.rows[0].responseMs, std::round(objects[0]["ms"].toDouble() * 10) / 10);

        // Standard readers take the first line as the header.
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {"-c",
                      "import csv,sys\nrows=list(csv.DictReader(open(sys.argv[1])))\n"
                      "print(len(rows), rows[0]['pH'], rows[0]['verdict'], rows[2]['verdict'])",
                      csv});
        if (!python.waitForFinished(10000))
            QSKIP("python3 is not there to read the CSV");
        QCOMPARE(python.readAllStandardOutput().trimmed(), QByteArray("6 7 ok no-reply"));
    }

    // The settled flags of --csv, by the window's rules: none until the window of 30 s is
    // covered, then the verdict of a steady reading.
    void pollCsvSettledFlags() {
        test::RateGate gate(sensorOptions());
        QVERIFY(gate.ok());
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("settled.csv"));
        Cli cli;
        const Run r = cli.run(
            QStringList{"poll", "--count", "54", "--interval", "500", "--csv", csv} + line());
        QCOMPARE(r.code, 0);
        const auto record = recording::readRecord(csv);
        QCOMPARE(record.rows.size(), std::size_t(54));
        QVERIFY(!record.rows.front().phSettled);
        QVERIFY(!record.rows.front().mvSettled);
        QCOMPARE(record.rows.back().phSettled, std::optional<bool>(true));
        QCOMPARE(record.rows.back().mvSettled, std::optional<bool>(true));
    }

    // Ctrl-C ends a poll with the summary and exit 0.
    // A FIFO given for --csv is refused at once (it used to hang before the first poll); a
    // file that reaches the system's size limit is named as such, not as an unknown error.
    void pollCsvRefusalsNamed() {
        test::RateGate gate(sensorOptions());
        QVERIFY(gate.ok());
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("fifo.csv"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        Cli cli;
        const Run r = cli.run(QStringList{"poll", "--csv", fifo} + line());
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("named pipe (FIFO)")), qPrintable(r.err));

        const QString csv = dir.filePath(QStringLiteral("limited.csv"));
        Cli limited;
        limited.process().setChildProcessModifier([] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{600, 600};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        const Run full =
            limited.run(QStringList{"poll", "--interval", "20", "--csv", csv} + line());
        QCOMPARE(full.code, 1);
        QVERIFY2(full.err.contains(QStringLiteral("recording into")) &&
                     full.err.contains(QStringLiteral("(EFBIG)")),
                 qPrintable(full.err));
        const auto record = recording::readRecord(csv);
        QVERIFY(record.error.isEmpty());
        QVERIFY(record.badLines.isEmpty());
        QVERIFY(!record.rows.empty());
    }

    void pollEndsOnCtrlC() {
        test::RateGate gate(sensorOptions());
        QVERIFY(gate.ok());
        Cli cli;
        cli.start(QStringList{"poll", "--interval", "20"} + line());
        // A fourth reply sent: the third has been judged (after the silence that ends it).
        QTRY_VERIFY_WITH_TIMEOUT(gate.sensor().counters().replies >= 4, 10000);
        ::kill(pid_t(cli.process().processId()), SIGINT);
        const Run r = cli.finish();
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QLatin1String("poll summary")), qPrintable(r.out));
        const auto m =
            QRegularExpression(R"(sent (\d+), answered (\d+), loss ([\d.]+) %)").match(r.out);
        QVERIFY(m.hasMatch());
        QVERIFY(m.captured(1).toInt() >= 3);
        QVERIFY(m.captured(2).toInt() >= 3);
        QVERIFY(r.out.contains(QLatin1String("errors: none")));
        QVERIFY(QRegularExpression(R"(median [\d.]+ ms, p99 [\d.]+ ms, max [\d.]+ ms)")
                    .match(r.out)
                    .hasMatch());
    }

    void pollNothingAnswers() {
        test::RateGate gate(sensorOptions());
        QVERIFY(gate.ok());
        Cli cli;
        const Run r = cli.run({"poll", "--fast", "--count", "3", "--timeout", "30", "--port",
                               "COM1", "--baud", "19200", "--address", "9"});
        QCOMPARE(r.code, 2);
        QVERIFY(r.out.contains(QLatin1String("sent 3, answered 0, loss 100.0 %")));
        QVERIFY(r.out.contains(QLatin1String("errors: no-reply 3")));
    }

    // Sensors sharing the line polled in turn (here one answering at 35, none at 36): a line
    // and a CSV row for each, told apart by the address; a summary for each; exit 2 naming
    // the one that never answered.
    void pollSeveralAddresses_data() {
        QTest::addColumn<bool>("json");
        QTest::newRow("text") << false;
        QTest::newRow("json") << true;
    }
    void pollSeveralAddresses() {
        QFETCH(bool, json);
        test::RateGate gate(sensorOptions());
        QVERIFY(gate.ok());
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("bus.csv"));
        Cli cli;
        QStringList args{"poll",  "--count",   "2",      "--interval", "50",
                         "--csv", csv,         "--port", "COM1",       "--baud",
                         "19200", "--address", "35,36",  "--timeout",  "200"};
        if (json)
            args << "--json";
        const Run r = cli.run(args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.endsWith(QLatin1String(
                     "phcom-cli: no valid answer from address 36 (no reply) in 2 polls\n")),
                 qPrintable(r.err));
        const QList<int> order{35, 36, 35, 36};
        const QStringList verdicts{"ok", "no-reply", "ok", "no-reply"};
        if (json) {
            const auto objects = r.json();
            QCOMPARE(objects.size(), 7);
            for (int i = 0; i < 4; ++i) {
                QCOMPARE(objects[i]["address"].toInt(), order[i]);
                QCOMPARE(objects[i]["verdict"].toString(), verdicts[i]);
            }
            QCOMPARE(objects[4]["address"].toInt(), 35);
            QCOMPARE(objects[4]["summary"]["answered"].toInt(), 2);
            QCOMPARE(objects[5]["address"].toInt(), 36);
            QCOMPARE(objects[5]["summary"]["sent"].toInt(), 2);
            QCOMPARE(objects[5]["summary"]["answered"].toInt(), 0);
            QVERIFY(objects[5]["summary"]["median_ms"].isNull());
            QCOMPARE(objects[6]["exit"].toInt(), 2);
        } else {
            static const QRegularExpression reading(
                R"(^\d\d:\d\d:\d\d\.\d{3} address (\d+): (?:ph=7\.00 .* )?\(([\w-]+)[,)])",
                QRegularExpression::MultilineOption);
            QList<int> addresses;
            QStringList seen;
            for (auto it = reading.globalMatch(r.out); it.hasNext();) {
                const auto m = it.next();
                addresses << m.captured(1).toInt();
                seen << m.captured(2);
            }
            QCOMPARE(addresses, order);
            QCOMPARE(seen, verdicts);
            QVERIFY(r.out.contains(QLatin1String(
                "--- COM1 at 19200 baud, address 35: poll summary ---\nsent 2, answered 2")));
            QVERIFY(r.out.contains(QLatin1String(
                "--- COM1 at 19200 baud, address 36: poll summary ---\nsent 2, answered 0, "
                "loss 100.0 %\nerrors: no-reply 2\nresponse time: none (nothing answered)")));
        }
        const auto record = recording::readRecord(csv);
        QVERIFY2(record.error.isEmpty(), qPrintable(record.error));
        QCOMPARE(record.rows.size(), std::size_t(4));
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(record.rows[std::size_t(i)].address, order[i]);
            QCOMPARE(record.rows[std::size_t(i)].verdict, verdicts[i]);
        }
    }

    // A record that cannot be written is said in English with its real cause, whatever the
    // locale, and without Qt's own warnings; nothing is polled when it cannot even start.
    void pollRecordFaults_data() {
        QTest::addColumn<QString>("csv"); // "DIR" stands for a folder of the test
        QTest::addColumn<QString>("err");
        QTest::newRow("a folder") << "DIR"
                                  << R"(^phcom-cli: cannot record into (.+): \1 is a folder: )"
                                     R"(--csv takes a file name, such as \1/poll\.csv\n$)";
        QTest::newRow("no such folder") << "DIR/none/poll.csv"
                                        << R"(: the folder .+/none does not exist\n$)";
        // A device is not a record file, however it would take the bytes (/dev/full: not at all).
        QTest::newRow("a device")
            << "/dev/full"
            << R"(^phcom-cli: cannot record into /dev/full: a device, not a regular file)";
    }
    void pollRecordFaults() {
        QFETCH(QString, csv);
        QFETCH(QString, err);
        if (csv == QLatin1String("/dev/full") && !QFileInfo::exists(csv))
            QSKIP("no /dev/full here");
        test::RateGate gate(sensorOptions());
        QVERIFY(gate.ok());
        QTemporaryDir dir;
        csv.replace(QLatin1String("DIR"), dir.path());
        Cli cli;
        cli.setEnv(QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8"));
        cli.setEnv(QStringLiteral("LC_ALL"), QStringLiteral("zh_CN.UTF-8"));
        const Run r = cli.run(QStringList{"poll", "--count", "1", "--csv", csv} + line());
        expectRun(r, 1, "^$", err);
        for (QChar c : r.err)
            QVERIFY2(c.unicode() < 128, qPrintable(r.err));
        QCOMPARE(gate.sensor().counters().requests, std::uint64_t(0));
    }

    // Ctrl-C ends a scan as cancelled, exit 130, not as "no sensor answered".
    void scanCancelled() {
        test::RateGate gate(sensorOptions());
        QVERIFY(gate.ok());
        gate.sensor().setFault(sim::FaultPlan::everyNth(Fault::NoReply, 1));
        Cli cli;
        cli.start({"scan", "--port", "COM1", "--rates", "19200", "--timeout", "50"});
        QVERIFY(cli.waitForErr(QStringLiteral("scan: 19200 baud, address")));
        ::kill(pid_t(cli.process().processId()), SIGINT);
        const Run r = cli.finish();
        QCOMPARE(r.code, 130);
        QVERIFY2(r.err.endsWith(QLatin1String("phcom-cli: scan cancelled (found 0)\n")),
                 qPrintable(r.err));
        QVERIFY(!r.err.contains(QLatin1String("no sensor answered")));
    }

    // The finder's line settings: 8N1 first, then 8E1, which a pseudo-terminal does not take
    // (a port error naming it); a sensor that answers at 8N1 is found there.
    void scanFramings_data() {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err");
        QTest::newRow("found at 8N1") << false << 0 << "scan: 1 found";
        QTest::newRow("8E1 next") << true << 4
                                  << R"(^scan: 19200 baud, address query, .*\n)"
                                     R"(phcom-cli: .+ does not take 19200,E,8,1\n$)";
    }
    void scanFramings() {
        QFETCH(bool, silent);
        QFETCH(int, code);
        QFETCH(QString, err);
        test::RateGate gate(sensorOptions());
        QVERIFY(gate.ok());
        if (silent)
            gate.sensor().setFault(sim::FaultPlan::everyNth(Fault::NoReply, 1));
        Cli cli;
        const Run r = cli.run({"scan", "--port", "COM1", "--rates", "19200", "--all-framings",
                               "--from", "1", "--to", "2", "--json"});
        expectRun(r, code, code == 0 ? R"("framing":"8N1")" : R"("exit":4)", err, false);
    }

    // The line goes away under a poll (the adapter pulled out at the third request on a
    // line, its device gone with it): the loss reported when it happens, the polls due while
    // the line is gone missed and counted as lost, then polling again on a new line as the
    // same COM1, or the end: at --count, at Ctrl-C, or at once with --no-reconnect, exit 4
    // while gone.
    void pollLineLost_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("losses");
        QTest::addColumn<QString>("afterLoss"); // "plug in", "Ctrl-C", or nothing
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("paceMs"); // the least time between missed polls (0: any)
        const QStringList every50{"--interval", "50", "--count", "40"};
        const QStringList every20{"--interval", "20", "--count", "10"};
        const QStringList json{"--json"};
        QTest::newRow("comes back") << every50 + json << 1 << "plug in" << 0 << 0;
        QTest::newRow("comes back, text") << every50 << 1 << "plug in" << 0 << 0;
        QTest::newRow("comes back twice") << every50 + json << 2 << "plug in" << 0 << 0;
        QTest::newRow("gone until the count") << every20 + json << 1 << QString() << 4 << 0;
        QTest::newRow("gone until the count, back to back")
            << QStringList{"--fast", "--count", "6", "--json"} << 1 << QString() << 4
            << client::SensorClient::kReconnectPollMs;
        QTest::newRow("Ctrl-C while gone")
            << QStringList{"--interval", "20"} << 1 << "Ctrl-C" << 4 << 0;
        QTest::newRow("no reconnect")
            << every20 + QStringList{"--no-reconnect", "--json"} << 1 << QString() << 4 << 0;
    }
    void pollLineLost() {
        QFETCH(QStringList, args);
        QFETCH(int, losses);
        QFETCH(QString, afterLoss);
        QFETCH(int, code);
        QFETCH(int, paceMs);
        const bool json = args.contains("--json");
        const bool reconnect = !args.contains("--no-reconnect");
        const bool back = afterLoss == QLatin1String("plug in");
        const qsizetype countAt = args.indexOf("--count");
        const qint64 count = countAt < 0 ? 0 : args.value(countAt + 1).toLongLong();

        test::FarEnd far;
        QVERIFY(far.link(1));
        for (int i = 0; i < losses; ++i) {
            far.inject(Fault::None);
            far.inject(Fault::None);
            far.inject(Fault::HangUp);
        }
        int requests = 0;
        far.answer = [&](const QByteArray& request) {
            if (++requests % 3 == 0 && requests <= 3 * losses)
                far.ports().unlink(1);
            return far.sensorAnswer(request);
        };
        far.serve();
        Cli cli;
        cli.start(QStringList{"poll"} + args +
                  QStringList{"--port", "COM1", "--baud", "19200", "--address", "1", "--timeout",
                              "1000"});
        for (int loss = 1; loss <= losses; ++loss) {
            QVERIFY(cli.waitForErr(QStringLiteral(" went away "), loss));
            if (back)
                QVERIFY(far.plugIn());
            else if (afterLoss == QLatin1String("Ctrl-C"))
                ::kill(pid_t(cli.process().processId()), SIGINT);
        }
        const Run r = cli.finish();
        QVERIFY2(r.code == code,
                 qPrintable(QStringLiteral("exit %1\n%2%3").arg(r.code).arg(r.out, r.err)));

        // On stderr, whatever the output: each loss with its cause and what comes next, and
        // each return.
        const auto reports = reportsOf(r.err);
        QCOMPARE(reports.size(), back ? 2 * losses : 1);
        for (qsizetype i = 0; i < reports.size(); ++i) {
            const bool lost = i % 2 == 0;
            QCOMPARE(reports[i]["event"],
                     lost ? QStringLiteral("lost") : QStringLiteral("reopened"));
            if (!lost)
                continue;
            QVERIFY(!reports[i]["cause"].isEmpty());
            QCOMPARE(reports[i]["then"], reconnect
                                             ? QStringLiteral("polling again when it comes back")
                                             : QStringLiteral("check the cable and the adapter"));
        }
        // Two answers and the request a loss cut short, as often as the line went away, then
        // only answers, on the new line.
        const QString tail = back ? QStringLiteral("ok( ok)*$") : QString();
        const PollRun p = readPoll(r, json);
        if (json) { // each report as an object as well, where it happened among the readings
            QCOMPARE(p.events.size(), reports.size());
            for (qsizetype i = 0; i < reports.size(); ++i)
                for (auto it = p.events[i].cbegin(); it != p.events[i].cend(); ++it)
                    QCOMPARE(it.value(), reports[i].value(it.key()));
            const QString outage = back ? "ok ok (lost port-error|port-error lost) reopened "
                                        : "ok ok (lost port-error|port-error lost)$";
            QVERIFY2(QRegularExpression(QLatin1Char('^') + outage.repeated(losses) + tail)
                         .match(p.order.join(' '))
                         .hasMatch(),
                     qPrintable(p.order.join(' ')));
        }
        const QString outage = back ? "ok ok port-error " : "ok ok port-error$";
        QVERIFY2(QRegularExpression(QLatin1Char('^') + outage.repeated(losses) + tail)
                     .match(p.verdicts.join(' '))
                     .hasMatch(),
                 qPrintable(p.verdicts.join(' ') + QLatin1Char('\n') + r.out));
        if (back) {
            QCOMPARE(far.requests.size(),
                     p.verdicts.size() - 1 - p.verdicts.lastIndexOf("port-error"));
            for (const QByteArray& request : far.requests)
                QCOMPARE(request.toHex(),
                         test::sealed(QByteArray::fromHex("010300000003")).toHex());
        }

        const qint64 sent = p.summary["sent"].toLongLong();
        const qint64 answered = p.summary["answered"].toLongLong();
        const qint64 missed = p.summary["missed"].toLongLong();
        QCOMPARE(sent, p.verdicts.size());
        QCOMPARE(answered, p.verdicts.count("ok"));
        QCOMPARE(p.summary["errors"], QStringLiteral("port-error %1").arg(losses));
        QCOMPARE(p.summary["lost"], QString::number(losses));
        QCOMPARE(p.summary["missed meanwhile"], p.summary["missed"]);
        QCOMPARE(p.summary["loss"],
                 QString::number(100.0 * double(sent + missed - answered) / double(sent + missed),
                                 'f', 1));
        if (!reconnect) {
            QCOMPARE(missed, 0);
            QVERIFY(sent < count); // ended at the loss
        } else if (count > 0) {
            QCOMPARE(sent + missed, count);
        }
        if (back) { // each return tells its outage, in which polls fell due; the summary all
            qint64 missedInAll = 0;
            for (qsizetype i = 1; i < p.events.size(); i += 2) {
                QVERIFY(p.events[i]["missed"].toLongLong() > 0);
                missedInAll += p.events[i]["missed"].toLongLong();
            }
            QCOMPARE(missedInAll, missed);
            if (json) {
                qint64 goneInAll = 0;
                QJsonObject summary;
                for (const QJsonObject& o : r.json()) {
                    goneInAll += o["gone_ms"].toInteger();
                    summary = o["summary"].toObject();
                }
                QCOMPARE(summary["gone_ms"].toInteger(), goneInAll);
            } else {
                QCOMPARE(p.events[1]["gone"], p.summary["gone"]);
            }
        }
        // Gone times are printed to a tenth of a second.
        QVERIFY2(p.summary["gone"].toDouble() * 1000 + 50 >= double((missed - 1) * paceMs),
                 qPrintable(p.summary["gone"]));
    }

    // A poll that runs late (unanswered: its timeout, then the watch for a late reply) is
    // followed by the next as soon as the line allows, and the pace goes on from there: the
    // polls that fell due meanwhile are not sent back to back to catch up.
    void pollOverdueKeepsPace() {
        test::FarEnd far;
        QVERIFY(far.link(1));
        far.inject(Fault::None);
        far.inject(Fault::NoReply);
        QElapsedTimer clock;
        clock.start();
        QList<qint64> at; // when each request reached the sensor
        far.answer = [&](const QByteArray& request) {
            at << clock.elapsed();
            return far.sensorAnswer(request);
        };
        far.serve();
        Cli cli;
        cli.start({"poll", "--interval", "300", "--count", "6", "--port", "COM1", "--baud", "19200",
                   "--address", "1", "--timeout", "200"});
        const Run r = cli.finish();
        QVERIFY2(r.code == 0,
                 qPrintable(QStringLiteral("exit %1\n%2%3").arg(r.code).arg(r.out, r.err)));
        QCOMPARE(at.size(), 6);
        // The late poll took its timeout and the watch after it, some 700 ms: two polls fell
        // due meanwhile. Only one of them goes at once.
        QVERIFY2(at[2] - at[1] >= 600, qPrintable(QString::number(at[2] - at[1])));
        for (qsizetype k = 2; k + 1 < at.size(); ++k)
            QVERIFY2(at[k + 1] - at[k] >= 200,
                     qPrintable(QStringLiteral("requests %1 and %2 %3 ms apart")
                                    .arg(k + 1)
                                    .arg(k + 2)
                                    .arg(at[k + 1] - at[k])));
    }

    // The line goes away under a poll that does not wait for it: the summary still comes,
    // and exit 4.
    void pollPortLost() {
        sim::VirtualSensor sensor(sensorOptions());
        QVERIFY(sensor.start());
        test::PortsDir ports;
        QVERIFY(ports.link(1, QString::fromStdString(sensor.devicePath())));
        sensor.setFault(sim::FaultPlan::everyNth(Fault::HangUp, 3));
        Cli cli;
        const Run r =
            cli.run(QStringList{"poll", "--fast", "--count", "10", "--no-reconnect"} + line());
        QCOMPARE(r.code, 4);
        QVERIFY2(r.out.contains(QLatin1String("sent 3, answered 2")), qPrintable(r.out));
        QVERIFY(r.out.contains(QLatin1String("port-error 1")));
        QVERIFY2(r.err.contains(QLatin1String("went away")), qPrintable(r.err));
    }

    void verboseTrace() {
        test::RateGate gate(sensorOptions());
        QVERIFY(gate.ok());
        Cli cli;
        const Run r = cli.run(QStringList{"read", "--verbose"} + line());
        QCOMPARE(r.code, 0);
        QVERIFY(QRegularExpression(R"(^\d\d:\d\d:\d\d\.\d{3} TX 23 03 00 00 00 03 03 49\n)")
                    .match(r.err)
                    .hasMatch());
        QVERIFY(QRegularExpression(R"(\d\d:\d\d:\d\d\.\d{3} RX 23)").match(r.err).hasMatch());
    }

    // Without --port and --baud, the port and rate saved for the window are used.
    void defaultsFromCommSet() {
        if (commSetBesideProgram())
            QSKIP("a comm.set lies beside the program: the test cannot choose its own");
        test::RateGate gate(sensorOptions(9600));
        QVERIFY(gate.ok());
        Cli cli;
        QVERIFY(QDir().mkpath(cli.configDir() + QStringLiteral("/phcom")));
        QFile f(cli.configDir() + QStringLiteral("/phcom/comm.set"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("1,9600\r\n");
        f.close();
        const Run r = cli.run({"address", "get", "--json"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json().value(0)["port"].toString(), QStringLiteral("COM1"));
        QCOMPARE(r.json().value(0)["baud"].toInt(), 9600);
    }

    // A damaged comm.set is said to be damaged, with where it is and what to do, and is not
    // guessed around (no 9600 in place of a rate the tool does not offer); the rate 0 of the
    // window's format stands for 9600, said so.
    void damagedCommSet_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("said");
        QTest::newRow("letters") << QByteArray("9,abc\r\n") << QStringLiteral("two numbers");
        QTest::newRow("huge rate") << QByteArray("9,99999999\r\n") << QStringLiteral("two numbers");
        QTest::newRow("semicolon") << QByteArray("9;19200\r\n") << QStringLiteral("two numbers");
        QTest::newRow("rate -1") << QByteArray("9,-1\r\n") << QStringLiteral("rate -1 is not");
        QTest::newRow("rate 1") << QByteArray("4,1\r\n") << QStringLiteral("rate 1 is not");
        QTest::newRow("port 0") << QByteArray("0,9600\r\n") << QStringLiteral("port number 0");
        QTest::newRow("FIFO") << QByteArray("<fifo>") << QStringLiteral("FIFO");
    }
    void damagedCommSet() {
        QFETCH(QByteArray, content);
        QFETCH(QString, said);
        if (commSetBesideProgram())
            QSKIP("a comm.set lies beside the program: the test cannot choose its own");
        Cli cli;
        QVERIFY(QDir().mkpath(cli.configDir() + QStringLiteral("/phcom")));
        const QString path = cli.configDir() + QStringLiteral("/phcom/comm.set");
        if (content == "<fifo>") {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const Run r = cli.run({"read"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("damaged")), qPrintable(r.err));
        QVERIFY2(r.err.contains(said), qPrintable(r.err));
        QVERIFY2(r.err.contains(path), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("--port")), qPrintable(r.err));
        // With both given, the file is not needed.
        QVERIFY(!cli.run({"read", "--port", "COM9", "--baud", "9600"}).err.contains("damaged"));
    }
    void rateZeroStandsFor9600() {
        if (commSetBesideProgram())
            QSKIP("a comm.set lies beside the program: the test cannot choose its own");
        Cli cli;
        QVERIFY(QDir().mkpath(cli.configDir() + QStringLiteral("/phcom")));
        QFile f(cli.configDir() + QStringLiteral("/phcom/comm.set"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("9,0\r\n");
        f.close();
        const Run r = cli.run({"read", "--json"});
        QVERIFY2(r.err.contains(QStringLiteral("is 0, which stands for 9600 baud")),
                 qPrintable(r.err));
    }

    void ports() {
        test::RateGate gate(sensorOptions());
        QVERIFY(gate.ok());
        Cli cli;
        const Run text = cli.run({"ports"});
        QCOMPARE(text.code, 0);
        const QStringList lines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 16);
        QVERIFY2(lines[0].startsWith(QLatin1String("COM1   ") + gate.ports().entry(1)),
                 qPrintable(lines[0]));
        QVERIFY(lines[0].endsWith(QLatin1String("present")));
        QCOMPARE(lines[1], QStringLiteral("COM2   -  absent"));
        Cli json;
        const auto objects = json.run({"ports", "--json"}).json();
        QCOMPARE(objects.size(), 16);
        QCOMPARE(objects[0]["present"].toBool(), true);
        QCOMPARE(objects[0]["target"].toString(), QFileInfo(gate.toolPath()).canonicalFilePath());
        QCOMPARE(objects[15]["present"].toBool(), false);
    }

    // Entries that are no serial device are not listed as present ports; PHCOM_PORTS that is
    // no folder is said, not silently an empty map.
    void portsNotSerial() {
        test::RateGate gate(sensorOptions());
        QVERIFY(gate.ok());
        QFile file(gate.ports().entry(2));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QDir().mkdir(gate.ports().entry(3)));
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), gate.ports().entry(4)));
        Cli cli;
        const Run r = cli.run({"ports"});
        QCOMPARE(r.code, 0);
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.value(0).endsWith(QLatin1String("  present")), qPrintable(r.out));
        for (int n : {1, 2, 3})
            QVERIFY2(lines.value(n).endsWith(QLatin1String("  not a serial device")),
                     qPrintable(lines.value(n)));
        Cli json;
        const auto objects = json.run({"ports", "--json"}).json();
        QCOMPARE(objects.value(3)["present"].toBool(true), false);
        QCOMPARE(objects.value(3)["serial"].toBool(true), false);
        QVERIFY(!objects.value(0).contains("serial"));

        Cli nowhere;
        nowhere.setEnv(QStringLiteral("PHCOM_PORTS"), QStringLiteral("/nonexistent"));
        const Run n = nowhere.run({"ports"});
        QCOMPARE(n.code, 1);
        QVERIFY2(n.err.endsWith(QLatin1String(
                     "phcom-cli: PHCOM_PORTS is set to /nonexistent, which is not a folder: no "
                     "COMn stands for a device; make the folder or unset PHCOM_PORTS\n")),
                 qPrintable(n.err));
        Cli read;
        read.setEnv(QStringLiteral("PHCOM_PORTS"), QStringLiteral("/nonexistent"));
        QCOMPARE(read.run({"read", "--port", "COM1"}).code, 1);
    }

    // The finder from the command line: results on stdout, progress on stderr.
    void scan_data() {
        QTest::addColumn<int>("baud");
        QTest::addColumn<bool>("garble");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("found at 14400") << 14400 << false << QStringList{"--timeout", "200"} << 0;
        QTest::newRow("one rate asked")
            << 19200 << false
            << QStringList{"--rates", "19200", "--from", "30", "--to", "40", "--timeout", "200"}
            << 0;
        QTest::newRow("nothing there")
            << 9600 << false << QStringList{"--rates", "19200", "--from", "1", "--to", "3"} << 2;
        QTest::newRow("only garbage")
            << 9600 << true << QStringList{"--rates", "19200", "--from", "1", "--to", "3"} << 3;
    }
    void scan() {
        QFETCH(int, baud);
        QFETCH(bool, garble);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        test::RateGate gate(sensorOptions(baud));
        QVERIFY(gate.ok());
        gate.setGarble(garble);
        Cli cli;
        const Run r = cli.run(QStringList{"scan", "--port", "COM1", "--json"} + args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(QLatin1String("scan: ")), qPrintable(r.err));
        const auto objects = r.json();
        if (code == 0) {
            QCOMPARE(objects.size(), 1);
            QCOMPARE(objects[0]["found"].toBool(), true);
            QCOMPARE(objects[0]["rate"].toInt(), baud);
            QCOMPARE(objects[0]["address"].toInt(), kAddress);
            QCOMPARE(objects[0]["ph"].toDouble(), 7.0);
        } else if (garble) {
            QCOMPARE(objects.size(), 2);
            QCOMPARE(objects[0]["found"].toBool(), false);
            QCOMPARE(objects[0]["bytes"].toString(), QStringLiteral("00 F8 80"));
            // --rates given: --all-rates would not widen it.
            QVERIFY(objects[1]["error"].toString().endsWith(
                "a device may be there with other line settings, try --all-framings"));
        } else {
            QCOMPARE(objects.size(), 1);
            QCOMPARE(objects[0]["exit"].toInt(), 2);
            QCOMPARE(objects[0]["error"].toString(),
                     QStringLiteral("no sensor answered: check wiring and power"));
        }
    }

    // Nothing found: --all-rates suggested only where it would widen the search.
    void scanHints_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("hint");
        QTest::newRow("the four rates") << QStringList{} << ", or try --all-rates";
        QTest::newRow("all rates") << QStringList{"--all-rates"} << "";
    }
    void scanHints() {
        QFETCH(QStringList, args);
        QFETCH(QString, hint);
        test::RateGate gate(sensorOptions());
        QVERIFY(gate.ok());
        gate.sensor().setFault(sim::FaultPlan::everyNth(Fault::NoReply, 1));
        Cli cli;
        const Run r =
            cli.run(QStringList{"scan", "--port", "COM1", "--from", "1", "--to", "1"} + args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.endsWith(
                     QStringLiteral("phcom-cli: no sensor answered: check wiring and power%1\n")
                         .arg(hint)),
                 qPrintable(r.err));
    }

    // Every command through a network gateway, RTU over TCP (ser2net in front of the far end
    // at address 1) and Modbus TCP (pymodbus): exit code and output; --verbose shows the bytes
    // as the socket carries them.
    void overGateway_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QString reading = R"(^ph=7\.00 mv=123 ad=1234 \(ok, [0-9.]+ ms\)\n$)";
        const QString summary = R"(--- %1://127\.0\.0\.1:\d+, address 1: poll summary ---\n)"
                                R"(sent 2, answered 2, loss 0\.0 %)";
        for (const char* kind : {"tcp", "mbap", "sim-tcp", "sim-mbap"}) {
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::addRow("%s, %s", kind, name) << QString::fromLatin1(kind);
            };
            row("read") << QStringList{"read"} << 0 << reading << "";
            row("param set") << QStringList{"param", "set", "scale", "1.5"} << 0
                             << R"(^scale=1\.5000 written \(ok)"
                             << "";
            row("poll") << QStringList{"poll", "--count", "2", "--interval", "50"} << 0
                        << summary.arg(QString::fromLatin1(kind).remove(QLatin1String("sim-")))
                        << "";
            // Modbus TCP carries no CRC: none typed, none shown.
            if (QByteArrayView(kind).endsWith("mbap"))
                row("raw") << QStringList{"raw", "01 03 00 01 00 01"} << 0
                           << R"(reply: 01 03 02 00 7B \(ok)"
                           << "";
            else
                row("raw") << QStringList{"raw", "01 03 00 01 00 01", "--crc"} << 0
                           << R"(reply: 01 03 02 00 7B .. .. \(ok)"
                           << "";
        }
        QTest::newRow("tcp, verbose") << "tcp" << QStringList{"read", "--verbose"} << 0 << reading
                                      << R"(TX 01 03 00 00 00 03 05 CB\n[0-9:.]+ RX 01 )";
        QTest::newRow("mbap, verbose")
            << "mbap" << QStringList{"read", "--verbose"} << 0 << reading
            << R"(TX 00 01 00 00 00 06 01 03 00 00 00 03\n[0-9:.]+ RX 00 01 00 00 00 09 01 03 06 02 BC)";
        // ser2net's far end answers the address query; pymodbus does not know it (an
        // exception from unit 0xFA), so the reads find it.
        QTest::newRow("tcp, scan")
            << "tcp" << QStringList{"scan"} << 0
            << R"(^found: tcp://127\.0\.0\.1:\d+, address 1 \(address query\))"
            << R"(scan: 1 found)";
        QTest::newRow("mbap, scan")
            << "mbap" << QStringList{"scan", "--to", "3"} << 0
            << R"(^something at mbap://.*\nfound: mbap://127\.0\.0\.1:\d+, address 1 \(read\))"
            << R"(scan: 1 found)";
        // Our gateway passes the address query on in either mode, as a serial device server
        // does; the far end answers it.
        for (const char* kind : {"sim-tcp", "sim-mbap"})
            QTest::addRow("%s, scan", kind)
                << QString::fromLatin1(kind) << QStringList{"scan"} << 0
                << R"(^found: (tcp|mbap)://127\.0\.0\.1:\d+, address 1 \(address query\))"
                << R"(scan: 1 found)";
        // The address change through either mode of our gateway: answered from the new
        // address, and read there.
        for (const char* kind : {"sim-tcp", "sim-mbap"})
            QTest::addRow("%s, address set", kind)
                << QString::fromLatin1(kind) << QStringList{"address", "set", "7"} << 0
                << R"(^address changed to 7, the sensor answered at 7)"
                << "";
        QTest::newRow("sim-mbap, verbose")
            << "sim-mbap" << QStringList{"read", "--verbose"} << 0 << reading
            << R"(TX 00 01 00 00 00 06 01 03 00 00 00 03\n[0-9:.]+ RX 00 01 00 00 00 09 01 03 06 02 BC)";
    }
    void overGateway() {
        QFETCH(QString, kind);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        START_GATEWAY(g, kind);
        Cli cli;
        expectRun(cli.run(args + QStringList{"--port", g.target}), code, out, err, false);
    }

    // phcom-sim with three sensors on its line, served as a Modbus TCP or RTU-over-TCP
    // gateway: scan --all says that more than one answered the address query and finds each,
    // with its own readings.
    void busBehindPhcomSim_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("modbus tcp") << "mbap";
        QTest::newRow("rtu over tcp") << "rtu";
    }
    void busBehindPhcomSim() {
        QFETCH(QString, mode);
        test::SimBus sim(QStringLiteral("1,5,9"), mode, {"--ph", "7,4,10"});
        const QString url = sim.url();
        QVERIFY(url.startsWith(mode == QLatin1String("mbap") ? "mbap://" : "tcp://"));
        Cli cli;
        const Run r = cli.run({"scan", "--all", "--to", "12", "--json", "--port", url});
        QCOMPARE(r.code, 0);
        QMap<int, double> found;
        bool several = false;
        for (const QJsonObject& o : r.json()) {
            if (o["found"].toBool())
                found.insert(o["address"].toInt(), o["ph"].toDouble());
            several = several || o["several"].toBool();
        }
        QCOMPARE(found, (QMap<int, double>{{1, 7.0}, {5, 4.0}, {9, 10.0}}));
        // A Modbus TCP gateway hands on one reply a request: the others' answers stay behind.
        QCOMPARE(several, mode == QLatin1String("rtu"));
    }

    // A gateway that is not there: a port error, in one line, with what to check.
    void gatewayRefused() {
        Cli cli;
        const QString target = QStringLiteral("mbap://127.0.0.1:%1").arg(test::freePort());
        expectRun(cli.run({"read", "--port", target}), 4, "^$",
                  "^phcom-cli: cannot open " + QRegularExpression::escape(target) +
                      ": .+: check the gateway's address and port");
    }

    // The first Ctrl-C ends every command within a second, whatever the peer does, with the
    // summary printed; also where the shell started the program with Ctrl-C ignored (a
    // script's background job). A request on the wire at that moment is counted.
    void ctrlCEnds_data() {
        QTest::addColumn<QString>("peer"); // "broker": a mute one; "gateway": a mute one
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ignored");
        QTest::addColumn<QString>("when"); // stdout or stderr text awaited; "" after 1 s
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        const QString summary = R"(poll summary ---\nsent \d+, answered \d+, loss)";
        QTest::newRow("poll --mqtt, broker mute, while it is waited for, ignored by the shell")
            << "broker" << QStringList{"poll", "--interval", "100"} << true << "" << 2 << summary;
        QTest::newRow("poll --mqtt, broker mute, while polling")
            << "broker" << QStringList{"poll", "--interval", "100"} << false << "out:3" << 4
            << summary;
        QTest::newRow("poll --mqtt --count 3, broker mute, in the wait at the end")
            << "broker" << QStringList{"poll", "--interval", "20", "--count", "3"} << false
            << "out:3" << 4 << summary;
        QTest::newRow("poll, gateway mute, request on the wire")
            << "gateway" << QStringList{"poll", "--timeout", "20000"} << false << "" << 2
            << R"(poll summary ---\nsent 1, answered 0, loss 0\.0 %\nerrors: none\n)"
               R"(interrupted: 1 request on the wire at Ctrl-C)";
        QTest::newRow("read, gateway a black hole, ignored by the shell")
            << "black hole" << QStringList{"read"} << true << "" << 130 << "^$";
        QTest::newRow("read, gateway mute, ignored by the shell")
            << "gateway" << QStringList{"read", "--timeout", "20000"} << true << "" << 130 << "^$";
    }
    void ctrlCEnds() {
        QFETCH(QString, peer);
        QFETCH(QStringList, args);
        QFETCH(bool, ignored);
        QFETCH(QString, when);
        QFETCH(int, code);
        QFETCH(QString, out);
        test::MutePeer mute;
        test::RateGate gate(sensorOptions());
        QVERIFY(gate.ok());
        Cli cli;
        if (ignored)
            cli.ignoreInterrupt();
        std::optional<test::BlackHole> hole;
        if (peer == QLatin1String("black hole"))
            hole.emplace();
        cli.start(args + (peer == QLatin1String("broker")
                              ? line() + QStringList{"--mqtt", mute.url("mqtt")}
                          : hole ? QStringList{"--port", hole->url("tcp")}
                                 : QStringList{"--port", mute.url("tcp")}));
        QByteArray seen;
        if (when.startsWith(QLatin1String("err:")))
            QVERIFY(cli.waitForErr(when.mid(4)));
        else if (when.startsWith(QLatin1String("out:")))
            QVERIFY(QTest::qWaitFor(
                [&] {
                    seen += cli.process().readAllStandardOutput();
                    return seen.count("(ok") >= when.mid(4).toInt();
                },
                10000));
        else
            QTest::qWait(1000);
        QCOMPARE(cli.process().state(), QProcess::Running);
        QElapsedTimer sinceSignal;
        sinceSignal.start();
        ::kill(pid_t(cli.process().processId()), SIGINT);
        Run r = cli.finish(15000);
        const qint64 tookMs = sinceSignal.elapsed();
        r.out.prepend(QString::fromUtf8(seen));
        // Within a second; twice that for a loaded machine, where the faults take 5 s or more.
        QVERIFY2(
            tookMs < 2000,
            qPrintable(
                QStringLiteral("ended %1 ms after Ctrl-C:\n%2%3").arg(tookMs).arg(r.out, r.err)));
        QVERIFY2(r.code == code, qPrintable(QString::number(r.code) + '\n' + r.out + r.err));
        QVERIFY2(QRegularExpression(out).match(r.out).hasMatch(), qPrintable(r.out));
    }

    // --csv takes the file named, never what a symbolic link planted there points to.
    void csvRefusesLinks_data() {
        QTest::addColumn<QString>("target"); // the link's target, in the test's folder
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("dangling link") << "elsewhere.csv" << false;
        QTest::newRow("link to an empty file") << "empty.csv" << true;
    }
    void csvRefusesLinks() {
        QFETCH(QString, target);
        QFETCH(bool, targetExists);
        test::RateGate gate(sensorOptions());
        QVERIFY(gate.ok());
        QTemporaryDir dir;
        const QString to = dir.filePath(target);
        if (targetExists) {
            QFile f(to);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString link = dir.filePath(QStringLiteral("poll.csv"));
        QVERIFY(QFile::link(to, link));
        Cli cli;
        const Run r = cli.run(
            QStringList{"poll", "--count", "2", "--interval", "20", "--csv", link} + line());
        expectRun(r, 1, "^$",
                  "^phcom-cli: cannot record into " + QRegularExpression::escape(link) + ": " +
                      QRegularExpression::escape(link) +
                      R"( is a symbolic link, not used for safety \(it points to .*\))");
        QCOMPARE(QFileInfo::exists(to), targetExists);
        QCOMPARE(QFileInfo(to).size(), 0);
    }

    // What goes wrong over a network gateway is said in one line, in the network's words:
    // a flood of garbage is cut to a readable length; silence and a lost connection are not
    // blamed on a cable.
    void networkFaultLines_data() {
        QTest::addColumn<qsizetype>("flood");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err");
        QTest::newRow("garbage flood")
            << qsizetype(12000) << 3
            << R"(^phcom-cli: bad reply \([\w:-]+\) on tcp://127\.0\.0\.1:\d+: )"
               R"((5A ){1023}5A \.\.\. \(\d+ bytes in all, the first )"
               R"(1024 shown\); check for noise)";
        QTest::newRow("silence") << qsizetype(0) << 2
                                 << R"(^phcom-cli: no reply from address 35 on tcp://127\.0\.0\.1:)"
                                    R"(\d+ within 300 ms \(tries: 1\): check that the gateway)";
    }
    void networkFaultLines() {
        QFETCH(qsizetype, flood);
        QFETCH(int, code);
        QFETCH(QString, err);
        test::MutePeer peer(flood);
        Cli cli;
        const Run r =
            cli.run({"read", "--address", "35", "--timeout", "300", "--port", peer.url("tcp")});
        expectRun(r, code, "^$", err);
        QVERIFY2(r.err.size() < 4200, qPrintable(QString::number(r.err.size())));
        QVERIFY(!r.err.contains(QLatin1String("cable")) &&
                !r.err.contains(QLatin1String("wiring and power:")));
    }

    // The address query never passes for a success where it is none: two sensors that both
    // answer it, a standard Modbus TCP device that does not know it (exception 01), and a
    // reply with more bytes than it should have, in any command.
    void notASuccess_data() {
        QTest::addColumn<QString>("peer"); // bus: phcom-sim with sensors 1 and 5; mbap; script
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err");
        QTest::newRow("address get, two sensors")
            << "bus" << QStringList{"address", "get"} << 3
            << R"(^phcom-cli: more than one device answered the address query \(addresses 1, 5\))";
        QTest::newRow("address get, two sensors, json")
            << "bus" << QStringList{"address", "get", "--json"} << 3
            << R"(^phcom-cli: more than one device answered)";
        QTest::newRow("address get, Modbus TCP server")
            << "mbap" << QStringList{"address", "get"} << 3
            << R"(^phcom-cli: the device at mbap://127\.0\.0\.1:\d+ answered the address query )"
               R"(with exception 01 \(ILLEGAL FUNCTION\))";
        QTest::newRow("read, long reply")
            << "script" << QStringList{"read"} << 3
            << R"(^phcom-cli: the reply came with more than it should \(long\))";
        QTest::newRow("param get, long reply")
            << "script" << QStringList{"param", "get", "scale"} << 3
            << R"(^phcom-cli: the reply came with more than it should \(long\))";
    }
    void notASuccess() {
        QFETCH(QString, peer);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, err);
        Run r;
        if (peer == QLatin1String("script")) {
            // The sensor's own reply with two bytes more behind it.
            const QByteArray reply =
                args.first() == QLatin1String("read")
                    ? QByteArray::fromHex("010306000100020003") + QByteArray::fromHex("0000")
                    : QByteArray::fromHex("01030227100000");
            std::vector<std::uint8_t> frame(reply.begin(), reply.end() - 2);
            modbus::appendCrc(frame);
            QByteArray whole(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
            r = againstScript({whole + QByteArray::fromHex("0000")}, args).run;
        } else if (peer == QLatin1String("bus")) {
            test::SimBus bus(QStringLiteral("1,5"), QStringLiteral("rtu"));
            QVERIFY(!bus.url().isEmpty());
            Cli cli;
            r = cli.run(args + QStringList{"--port", bus.url()});
        } else {
            START_GATEWAY(g, peer);
            Cli cli;
            r = cli.run(args + QStringList{"--port", g.target});
        }
        expectRun(r, code, args.contains("--json") ? R"(^\{.*"addresses":\[1,5\].*"exit":3)" : "^$",
                  err);
        QVERIFY(!r.out.contains(QLatin1String("address=")));
    }

    // raw over Modbus TCP: the frame typed without its CRC goes whole behind the header, and
    // the output shows what crossed the socket; a right CRC typed is left off (said), a wrong
    // one is data, never an "ok".
    void rawOverModbusTcp_data() {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QString wire = R"(^sent:  01 03 00 00 00 03 \(no CRC\)\n  socket: 00 01 00 00 00 )"
                             R"(06 01 03 00 00 00 03\nreply: 01 03 06 [0-9A-F ]{17} \(ok, )"
                             R"([\d.]+ ms\)\n  socket: 00 01 00 00 00 09 01 03 06 )";
        QTest::newRow("without CRC") << "01 03 00 00 00 03" << 0 << wire << "";
        QTest::newRow("with its CRC") << "01 03 00 00 00 03 05 CB" << 0 << wire
                                      << R"(^phcom-cli: the last two bytes typed are the frame's )"
                                         R"(CRC, left off: Modbus TCP carries none\n$)";
        QTest::newRow("with a wrong CRC")
            << "01 03 00 00 00 03 05 CC" << 1 << "^$"
            << R"(^phcom-cli: the last two bytes typed, 05 CC, are not the frame's CRC \(05 CB\))";
    }
    void rawOverModbusTcp() {
        QFETCH(QString, frame);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        START_GATEWAY(g, QStringLiteral("mbap"));
        Cli cli;
        const Run r = cli.run({"raw", frame, "--port", g.target});
        expectRun(r, code, out, err);
    }

    // scan finds a slave built on libmodbus wherever it sits in the sweep: such a slave takes
    // the frame after an unanswered request to another station for that station's reply.
    void scanFindsLibmodbusSlave_data() {
        QTest::addColumn<QString>("simAddresses"); // the virtual sensors on the bus too
        QTest::addColumn<QStringList>("range");
        QTest::addColumn<QList<int>>("found");
        QTest::newRow("after one silent address")
            << "" << QStringList{"--from", "19", "--to", "20"} << QList<int>{20};
        QTest::newRow("beside quick sensors")
            << "1,5" << QStringList{"--all", "--from", "1", "--to", "30"} << QList<int>{1, 5, 20};
    }
    void scanFindsLibmodbusSlave() {
#ifndef PHCOM_MODBUS_SLAVE_EXE
        QSKIP("libmodbus-dev is not installed (tools/setup-debian.sh test)");
#else
        QFETCH(QString, simAddresses);
        QFETCH(QStringList, range);
        QFETCH(QList<int>, found);
        PtyBus bus;
        const QString tool = bus.drop();
        BusDevice slave(QStringLiteral(PHCOM_MODBUS_SLAVE_EXE), {bus.drop(), "20"}, "ready");
        QVERIFY(slave.ready());
        std::optional<BusDevice> sensors;
        if (!simAddresses.isEmpty()) {
            sensors.emplace(
                QStringLiteral(PHCOM_SIM_EXE),
                QStringList{"--device", bus.drop(), "--address", simAddresses, "--frozen"},
                "device: ");
            QVERIFY(sensors->ready());
        }
        Cli cli;
        const Run r =
            cli.run(QStringList{"scan", "--rates", "19200", "--json", "--port", tool} + range);
        QList<int> seen;
        for (const QJsonObject& o : r.json())
            if (o["found"].toBool())
                seen << o["address"].toInt();
        std::sort(seen.begin(), seen.end());
        QVERIFY2(seen == found, qPrintable(r.out + r.err));
        QCOMPARE(r.code, 0);
#endif
    }
};

QTEST_GUILESS_MAIN(tst_cli)
#include "tst_cli.moc"
