// phcom-bench: the window under measurement, driven the way an operator would drive it
// (through the click handlers), with its serial port on a pseudo-terminal.
//
//   phcom-bench roundtrip --ports DIR [--reads N] [--idle-ms MS] [--name NAME]
//       single measurement reads against a sensor already linked at DIR/COM1: from the
//       handler of the click to the return of the reply handler
//   phcom-bench latency [--reads N]
//       plays the sensor itself on a pseudo-terminal: from just before the 11-byte reply
//       is written to the moment txtValue(0) shows the new value
//   phcom-bench poll --interval MS (--polls N | --seconds S) [--regs K] [--baud B]
//       [--ports DIR | --turnaround MS|auto --no-pacing --adapter MS --fault-rate P --seed S]
//       [--faults KIND:P,...] [--rss-every S] [--mem-at N] [--paint-every] [--name NAME]
//       cyclic reading; with --ports against an outside sensor, otherwise against the
//       virtual sensor in this process (whose log and counters are compared with the
//       window's counters); --paint-every paints every reading as it comes, also when
//       polling faster than the paint pace (as the window did before it had one)
//   phcom-bench startup [--ports DIR]
//       start-up as main() does it; prints "SHOWN <ns>" at the window's first paint
//   phcom-bench idle --ports DIR [--no-blink] [--inactive]
//       start-up as main() does it, then idle until killed; with --inactive another
//       window is shown and made active, as when the operator works in another program

#include "bench/benchutil.h"

#include "analysis/trendstore.h"
#include "client/judgement.h"
#include "commissioning/commissioningrecord.h"
#include "operations/cycle.h"
#include "operations/frame.h"
#include "operations/measurement.h"
#include "sim/pty.h"
#include "sim/virtualsensor.h"
#include "transport/commset.h"
#include "ui/frmmain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLineEdit>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using phcom::Cycle;
using phcom::frmMain;
using phcom::Judgement;
using phcom::MSComm;
using phcom::Outcome;
using phcom::outcomeWord;
namespace sim = phcom::sim;

namespace {

// Command line: the mode, then "--key value" (or "--key=value") pairs and "--flag" switches.
struct Args {
    std::map<std::string, std::string> values;
    std::string get(const std::string& key, const std::string& fallback = {}) const {
        auto it = values.find(key);
        return it == values.end() ? fallback : it->second;
    }
    int num(const std::string& key, int fallback) const {
        auto it = values.find(key);
        return it == values.end() ? fallback : std::atoi(it->second.c_str());
    }
    double real(const std::string& key, double fallback) const {
        auto it = values.find(key);
        return it == values.end() ? fallback : std::atof(it->second.c_str());
    }
    bool has(const std::string& key) const { return values.count(key) != 0; }
};

// Every option of every mode, as the comment at the top of this file lists them. A mistyped
// one, a number that is none or a stray word ends the program with status 2, before a run
// measures something else than was asked.
Args parseArgs(int argc, char** argv) {
    enum Kind { Flag, Text, Number };
    static const std::pair<const char*, Kind> options[] = {
        {"ports", Text},        {"name", Text},        {"turnaround", Text},   {"reads", Number},
        {"idle-ms", Number},    {"interval", Number},  {"polls", Number},      {"seconds", Number},
        {"regs", Number},       {"baud", Number},      {"rss-every", Number},  {"mem-at", Number},
        {"adapter", Number},    {"seed", Number},      {"fault-rate", Number}, {"no-show", Flag},
        {"count-paints", Flag}, {"no-samples", Flag},  {"no-pacing", Flag},    {"no-blink", Flag},
        {"inactive", Flag},     {"paint-every", Flag}, {"faults", Text},
    };
    QCommandLineParser parser;
    for (const auto& [name, kind] : options)
        parser.addOption({QLatin1String(name), {}, kind == Flag ? QString() : QStringLiteral("V")});
    QStringList words;
    for (int i = 0; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    const auto refuse = [](const QString& why) {
        std::fprintf(stderr, "phcom-bench: %s\n", qPrintable(why));
        std::exit(2);
    };
    if (!parser.parse(words))
        refuse(parser.errorText());
    if (parser.positionalArguments().size() > 1)
        refuse(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments()[1]));
    Args a;
    for (const auto& [name, kind] : options) {
        const QString key = QLatin1String(name);
        if (!parser.isSet(key))
            continue;
        const QString value = kind == Flag ? QStringLiteral("1") : parser.value(key);
        bool ok = true;
        if (kind == Number)
            value.toDouble(&ok);
        if (!ok)
            refuse(QStringLiteral("--%1 takes a number, not '%2'").arg(key, value));
        a.values.emplace(name, value.toStdString());
    }
    return a;
}

double rusageSeconds(int who) {
    rusage ru{};
    getrusage(who, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Line times of 8N1 characters (10 bits each), in milliseconds.
double charsMs(int chars, int baud) {
    return chars * 10.0 * 1000.0 / baud;
}
// The silence that ends an RTU frame: 3.5 characters, fixed at 1.75 ms above 19200 baud.
double t35Ms(int baud) {
    return baud > 19200 ? 1.75 : charsMs(1, baud) * 3.5;
}

// The window with comm.set naming COM1 at `baud`, started up and shown, the measurement
// boxes set for a read of `regs` registers from register 0 of address 1.
struct Window {
    QTemporaryDir settingsDir;
    std::unique_ptr<frmMain> w;
    int messages = 0;
    QString lastMessage;
    std::function<void(const QString&)> onMessage;

    bool open(int baud, int regs) {
        QFile f(QDir(settingsDir.path()).filePath(QStringLiteral("comm.set")));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(QStringLiteral("1,%1\r\n").arg(baud).toLatin1());
        f.close();
        phcom::CommSet::setDirectoryOverride(settingsDir.path());
        w = std::make_unique<frmMain>();
        w->setMessageSink([this](const QString& text, const QString&, phcom::MsgIcon) {
            ++messages;
            lastMessage = text;
            if (onMessage)
                onMessage(text);
        });
        w->load();
        w->show();
        w->setText(QStringLiteral("txtStationID"), QStringLiteral("1"));
        w->setText(QStringLiteral("txtFunID"), QStringLiteral("3"));
        w->setText(QStringLiteral("txtStartID"), QStringLiteral("0"));
        w->setText(QStringLiteral("txtDataLength"), QString::number(regs));
        if (!w->comm().PortOpen()) {
            std::fprintf(stderr, "phcom-bench: the window did not open COM1 (%s)\n",
                         qPrintable(lastMessage));
            return false;
        }
        return true;
    }
    QLineEdit* edit(const char* name) const {
        return w->findChild<QLineEdit*>(QString::fromLatin1(name));
    }
};

QByteArray parseDump(const QString& dump) {
    QByteArray bytes;
    for (const QString& h : dump.split(u' ', Qt::SkipEmptyParts))
        bytes.append(char(h.toUInt(nullptr, 16)));
    return bytes;
}

// Whether `bytes` are a well-formed reply of address 1 to a read of `regs` registers from
// register 0, and the boxes hold its values (as the operations set them: polling faster than
// the paint pace, they reach the screen up to PacedView::kPaintMs later).
bool decodedCorrectly(const Window& win, const QByteArray& bytes, int regs) {
    // Bytes after a complete reply (taken in the same read) do not change what is shown.
    const qsizetype len = 5 + 2 * regs;
    if (bytes.size() < len || quint8(bytes[0]) != 1 || quint8(bytes[1]) != 3 ||
        quint8(bytes[2]) != 2 * regs)
        return false;
    const quint16 crc =
        phcom::crc16(reinterpret_cast<const quint8*>(bytes.constData()), std::size_t(len - 2));
    if (quint8(bytes[len - 2]) != (crc & 0xFF) || quint8(bytes[len - 1]) != (crc >> 8))
        return false;
    auto reg = [&](int r) {
        return quint16(quint8(bytes[3 + 2 * r]) * 256 + quint8(bytes[4 + 2 * r]));
    };
    if (win.w->logic().view().text(QStringLiteral("txtValue(0)")) != phcom::fixedPoint(reg(0), 2))
        return false;
    if (regs >= 2 &&
        win.w->logic().view().text(QStringLiteral("txtValue(1)")) != QString::number(reg(1)))
        return false;
    if (regs >= 3 &&
        win.w->logic().view().text(QStringLiteral("txtValue(2)")) != QString::number(reg(2)))
        return false;
    return true;
}

void setPorts(const std::string& dir) {
    qputenv("PHCOM_PORTS", QByteArray::fromStdString(dir));
}

// ---------------------------------------------------------------------------------------
// roundtrip: click to reply handled, against an outside sensor

int roundtrip(const Args& a) {
    setPorts(a.get("ports"));
    const int reads = a.num("reads", 1000);
    const int idleMs = a.num("idle-ms", 0);
    const std::string name = a.get("name", "phcom");
    Window win;
    if (!win.open(a.num("baud", 19200), 3))
        return 1;
    if (a.has("no-show"))
        win.w->hide();
    std::vector<double> us, clickUs, waitUs, replyUs;
    for (auto* v : {&us, &clickUs, &waitUs, &replyUs})
        v->reserve(std::size_t(reads));
    int failures = 0, bad = 0;
    std::int64_t t0 = 0, tSent = 0, tReady = 0;
    // The port's readyRead, after MSComm's own handler: the reply has been read from the
    // device and the communication event is queued.
    auto* port = win.w->comm().findChild<QSerialPort*>();
    QObject::connect(port, &QSerialPort::readyRead, [&] {
        if (tReady == 0)
            tReady = bench::nowNs();
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);

    std::function<void()> next = [&] {
        if (int(us.size()) + failures >= reads) {
            QCoreApplication::quit();
            return;
        }
        watchdog.start(1000);
        tReady = 0;
        t0 = bench::nowNs();
        win.w->logic().measurement().comDoOnce_Click();
        tSent = bench::nowNs();
    };
    auto schedule = [&] {
        if (idleMs > 0)
            QTimer::singleShot(idleMs, Qt::PreciseTimer, next);
        else
            QMetaObject::invokeMethod(qApp, next, Qt::QueuedConnection);
    };
    // Connected after the window's own reply handler, so it runs when that one returns.
    QObject::connect(&win.w->comm(), &MSComm::OnComm, [&] {
        if (win.w->comm().CommEvent() != MSComm::comEvReceive || !watchdog.isActive())
            return;
        const std::int64_t t1 = bench::nowNs();
        watchdog.stop();
        if (decodedCorrectly(win, parseDump(win.w->text(QStringLiteral("txtState"))), 3)) {
            us.push_back(double(t1 - t0) / 1e3);
            clickUs.push_back(double(tSent - t0) / 1e3);
            if (tReady != 0) {
                waitUs.push_back(double(tReady - tSent) / 1e3);
                replyUs.push_back(double(t1 - tReady) / 1e3);
            }
        } else
            ++bad;
        schedule();
    });
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        ++failures;
        schedule();
    });
    // With --count-paints: which widgets are painted, per read (where the time goes).
    struct PaintCounter : QObject {
        std::map<QString, int> counts;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                QString n = o->objectName();
                if (n.isEmpty())
                    n = QString::fromLatin1(o->metaObject()->className());
                counts[n]++;
            }
            return QObject::eventFilter(o, e);
        }
    } paints;
    if (a.has("count-paints")) {
        for (QWidget* c : win.w->findChildren<QWidget*>())
            c->installEventFilter(&paints);
        win.w->installEventFilter(&paints);
    }
    QMetaObject::invokeMethod(qApp, next, Qt::QueuedConnection);
    QApplication::exec();
    for (const auto& [widget, n] : paints.counts)
        std::printf("PAINTS %s %.2f per read\n", qPrintable(widget), double(n) / reads);
    bench::printSummary(name, us, "us");
    bench::printValue(name + ".failed", failures + bad, "reads");
    // Where the round trip goes: the click handler (frame built, written), the wait until
    // the port has read the reply, and from there to the reply handler's return.
    bench::printSummary(name + ".phase.click_handler", clickUs, "us");
    bench::printSummary(name + ".phase.until_readyRead", waitUs, "us");
    bench::printSummary(name + ".phase.readyRead_to_handled", replyUs, "us");
    return 0;
}

// ---------------------------------------------------------------------------------------
// latency: last reply byte written to box updated, with our own sensor on the master side

int latency(const Args& a) {
    const int reads = a.num("reads", 1000);
    sim::Pty pty;
    if (!pty.open()) {
        std::perror("openpty");
        return 1;
    }
    QTemporaryDir ports;
    const QString link = QDir(ports.path()).filePath(QStringLiteral("COM1"));
    if (!QFile::link(QString::fromStdString(pty.slavePath), link))
        return 1;
    setPorts(ports.path().toStdString());

    std::atomic<std::int64_t> written{0};
    std::atomic<bool> stop{false};
    std::thread sensor([&] {
        std::uint8_t buf[64];
        std::size_t have = 0;
        unsigned count = 0;
        while (!stop) {
            pollfd p{pty.master, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = ::read(pty.master, buf + have, sizeof buf - have);
            if (n <= 0)
                continue;
            have += std::size_t(n);
            if (have < 8)
                continue;
            have = 0;
            // pH alternating between 7.00 and 7.01, so that every reply changes the box.
            std::uint8_t reply[11] = {1,    3,    6,    0x02, std::uint8_t(0xBC + (count++ & 1)),
                                      0x00, 0x10, 0x03, 0xE8};
            const quint16 crc = phcom::crc16(reply, 9);
            reply[9] = std::uint8_t(crc & 0xFF);
            reply[10] = std::uint8_t(crc >> 8);
            written.store(bench::nowNs());
            [[maybe_unused]] ssize_t w = ::write(pty.master, reply, sizeof reply);
        }
    });

    Window win;
    if (!win.open(19200, 3)) {
        stop = true;
        sensor.join();
        return 1;
    }
    if (a.has("no-show"))
        win.w->hide();
    const std::string name = a.get("name", "latency");
    std::vector<double> shown, handled;
    shown.reserve(std::size_t(reads));
    handled.reserve(std::size_t(reads));
    std::int64_t stamp = 0;
    bool waiting = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    int failures = 0;
    std::function<void()> next = [&] {
        if (int(handled.size()) + failures >= reads) {
            QCoreApplication::quit();
            return;
        }
        waiting = true;
        watchdog.start(1000);
        win.w->logic().measurement().comDoOnce_Click();
    };
    QObject::connect(win.edit("txtValue(0)"), &QLineEdit::textChanged, [&] {
        if (waiting) {
            stamp = bench::nowNs();
            shown.push_back(double(stamp - written.load()) / 1e3);
        }
    });
    QObject::connect(&win.w->comm(), &MSComm::OnComm, [&] {
        if (win.w->comm().CommEvent() != MSComm::comEvReceive || !waiting)
            return;
        handled.push_back(double(bench::nowNs() - written.load()) / 1e3);
        waiting = false;
        watchdog.stop();
        QMetaObject::invokeMethod(qApp, next, Qt::QueuedConnection);
    });
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        ++failures;
        waiting = false;
        QMetaObject::invokeMethod(qApp, next, Qt::QueuedConnection);
    });
    QMetaObject::invokeMethod(qApp, next, Qt::QueuedConnection);
    QApplication::exec();
    stop = true;
    sensor.join();
    bench::printSummary(name + ".box", shown, "us");
    bench::printSummary(name + ".handler_return", handled, "us");
    bench::printValue(name + ".failed", failures, "reads");
    return 0;
}

// ---------------------------------------------------------------------------------------
// poll: cyclic reading, with the window's and the sensor's accounts compared poll by poll

constexpr sim::Fault kAllFaults[] = {
    sim::Fault::BadCrc,    sim::Fault::WrongAddress, sim::Fault::Exception,
    sim::Fault::Truncated, sim::Fault::ExtraBytes,   sim::Fault::Noise,
    sim::Fault::NoReply,   sim::Fault::SplitReply,   sim::Fault::HangUp,
};

struct ToolPoll {
    std::int64_t tick = 0;
    int receives = 0;
    bool good = false;
    std::int64_t decodedAt = 0;
    int outcome = -1; // the window's verdict (Outcome), -1 while none came
};

constexpr int kOutcomes = int(Outcome::NoReply) + 1;

// The verdict a reply with this fault must get: the fault named for what it did to the bytes.
// A reply cut in two is still whole within the wait; a line that hangs up answers nothing.
Outcome expectedOutcome(sim::Fault f) {
    switch (f) {
    case sim::Fault::None:
    case sim::Fault::SplitReply:
        return Outcome::Ok;
    case sim::Fault::BadCrc:
        return Outcome::BadCrc;
    case sim::Fault::WrongAddress:
        return Outcome::OtherAddress;
    case sim::Fault::Exception:
        return Outcome::Exception;
    case sim::Fault::Truncated:
        return Outcome::Short;
    case sim::Fault::ExtraBytes:
        return Outcome::Long;
    case sim::Fault::Noise:
        return Outcome::Noise;
    case sim::Fault::NoReply:
    case sim::Fault::HangUp:
        return Outcome::NoReply;
    }
    return Outcome::NoReply;
}

std::string outcomeName(int outcome) {
    if (outcome < 0)
        return "none";
    Judgement j;
    j.outcome = Outcome(outcome);
    return outcomeWord(j).section(u':', 0, 0).toStdString(); // "exception", not "exception:00"
}

struct SensorEx {
    std::uint64_t index = 0;
    sim::Fault fault = sim::Fault::None;
    std::int64_t doneAt = 0; // the sensor's exchange callback: its reply written
};

// Outcome of every request, from the window's record matched with the sensor's log.
struct Ledger {
    std::uint64_t answered = 0;         // no fault, decoded correctly
    std::uint64_t lostToFault[16] = {}; // by the fault in its own reply
    std::uint64_t goodDespite[16] = {}; // fault in the reply, decoded correctly all the same
    std::uint64_t collateral[16] = {};  // no fault, lost within 3 replies after a fault
    std::uint64_t unexplained = 0;      // no fault and no recent fault, not decoded
    std::uint64_t lastFaultIndex = 0;
    sim::Fault lastFault = sim::Fault::None;
    // The window's verdicts by the fault the sensor put in the reply (None: no fault), the
    // column kOutcomes for polls that got none; and those that are not the fault's own.
    std::uint64_t verdicts[sim::kFaultKinds][kOutcomes + 1] = {};
    std::uint64_t judgedWrongly = 0;

    void take(const ToolPoll& t, const SensorEx& s) {
        verdicts[int(s.fault)][t.outcome < 0 ? kOutcomes : t.outcome]++;
        if (t.outcome != int(expectedOutcome(s.fault)))
            ++judgedWrongly;
        if (s.fault != sim::Fault::None) {
            lastFaultIndex = s.index;
            lastFault = s.fault;
            (t.good ? goodDespite : lostToFault)[int(s.fault)]++;
        } else if (t.good) {
            ++answered;
        } else if (lastFaultIndex != 0 && s.index - lastFaultIndex <= 3) {
            collateral[int(lastFault)]++;
        } else {
            ++unexplained;
        }
    }
};

// The command line of poll.
struct PollOptions {
    int intervalMs = 50;
    int maxPolls = 0;   // stop after this many polls (0: no limit) ...
    double seconds = 0; // ... or after this long (0: no limit)
    int regs = 3;
    int baud = 19200;
    std::string name;
    bool outsideSensor = false; // a sensor already linked at ports/COM1, not one of ours
    std::string ports;
    bool show = true;        // false: the window hidden, nothing painted
    bool paintEvery = false; // every reading painted as it comes, whatever the interval
    double rssEvery = 0;
    int memAt = 0;
    bool keepSamples = true;
    // The virtual sensor of this process.
    bool pacing = true;
    int adapterMs = 0;      // replies handed over as by a USB adapter with this latency
    std::string turnaround; // milliseconds, or "auto"
    std::uint64_t seed = 1;
    double faultRate = 0;
    // --faults KIND:P,KIND:P...: each reply gets at most one of these faults, KIND with the
    // chance P (in place of --fault-rate's one random kind of all).
    std::vector<std::pair<sim::Fault, double>> faultMix;

    static PollOptions parse(const Args& a) {
        PollOptions o;
        o.intervalMs = a.num("interval", 50);
        o.maxPolls = a.num("polls", 0);
        o.seconds = a.real("seconds", 0);
        o.regs = a.num("regs", 3);
        o.baud = a.num("baud", 19200);
        o.name = a.get("name", "poll");
        o.outsideSensor = a.has("ports");
        o.ports = a.get("ports");
        o.show = !a.has("no-show");
        o.paintEvery = a.has("paint-every");
        o.rssEvery = a.real("rss-every", 0);
        o.memAt = a.num("mem-at", 0);
        o.keepSamples = !a.has("no-samples");
        o.pacing = !a.has("no-pacing");
        o.adapterMs = a.num("adapter", 0);
        o.turnaround = a.get("turnaround", "auto");
        o.seed = std::uint64_t(a.num("seed", 1));
        o.faultRate = a.real("fault-rate", 0);
        for (const QString& item :
             QString::fromStdString(a.get("faults")).split(u',', Qt::SkipEmptyParts)) {
            const QStringList kv = item.split(u':');
            const auto kind = sim::faultFromName(kv.value(0).toStdString());
            bool ok = false;
            const double p = kv.value(1).toDouble(&ok);
            if (kv.size() != 2 || !kind || !ok || p <= 0 || p > 1) {
                std::fprintf(stderr, "phcom-bench: --faults: '%s' is not KIND:CHANCE\n",
                             qPrintable(item));
                std::exit(2);
            }
            o.faultMix.emplace_back(*kind, p);
            o.faultRate += p;
        }
        if (o.faultRate > 1) {
            std::fprintf(stderr, "phcom-bench: --faults: the chances add up to more than 1\n");
            std::exit(2);
        }
        return o;
    }
    // Room for the samples of a run, so that keeping them does not reallocate on the way.
    std::size_t expectedPolls() const { return std::size_t(maxPolls > 0 ? maxPolls : 4096) + 16; }
};

// The line the window polls: an outside sensor linked at --ports, or the virtual sensor of this
// process on a pseudo-terminal, linked as COM1 in a directory of its own, whose replies are
// logged to be matched with the window's polls.
struct PollLine {
    QTemporaryDir ports;
    std::mutex exMutex;
    std::deque<SensorEx> exchanges; // replies not matched with a poll yet, under exMutex
    double turnaround = 0;          // the sensor's, in ms; 0 for an outside sensor
    std::mt19937 rng;               // draws the kind of the next fault, on the sensor's thread
    // Declared last, so that it stops before the log it writes to goes.
    std::unique_ptr<sim::VirtualSensor> sensor;

    // Points PHCOM_PORTS at the line, having started the sensor where it is ours. Returns
    // false, with the reason printed, when the sensor does not start.
    bool open(const PollOptions& o) {
        if (o.outsideSensor) {
            setPorts(o.ports);
            return true;
        }
        sim::SensorOptions so;
        so.baud = o.baud;
        so.pacing = o.pacing;
        so.adapterLatencyMs = o.adapterMs;
        // "auto": the request's own time on the line and the silence that ends it, which a
        // pseudo-terminal (delivering the request at once) leaves out.
        turnaround = o.turnaround == "auto" ? std::ceil(charsMs(8, o.baud) + t35Ms(o.baud) - 1e-9)
                                            : std::atof(o.turnaround.c_str());
        so.turnaroundMs = int(turnaround);
        so.seed = o.seed;
        so.reconnectMs = 1000;
        so.linkPath = QDir(ports.path()).filePath(QStringLiteral("COM1")).toStdString();
        sensor = std::make_unique<sim::VirtualSensor>(so);
        rng.seed(std::mt19937::result_type(so.seed));
        // With a mix, the fault of the next reply (or none) is drawn after each exchange;
        // otherwise the next fault, when one comes, is of a kind drawn at random.
        const auto planNext = [this, faultRate = o.faultRate, mix = o.faultMix] {
            if (mix.empty()) {
                const auto kind = kAllFaults[rng() % std::size(kAllFaults)];
                sensor->setFault(sim::FaultPlan::withProbability(kind, faultRate));
                return;
            }
            double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
            for (const auto& [kind, chance] : mix) {
                if (u < chance) {
                    sensor->setFault(sim::FaultPlan::once(kind));
                    return;
                }
                u -= chance;
            }
            sensor->setFault(sim::FaultPlan{});
        };
        if (o.faultRate > 0)
            planNext();
        sensor->setExchangeCallback(
            [this, planNext, faultRate = o.faultRate](const sim::Exchange& ex) {
                {
                    std::lock_guard lock(exMutex);
                    exchanges.push_back({ex.index, ex.fault, bench::nowNs()});
                }
                if (faultRate > 0)
                    planNext();
            });
        if (!sensor->start()) {
            std::fprintf(stderr, "phcom-bench: sensor: %s\n", sensor->lastError().c_str());
            return false;
        }
        setPorts(ports.path().toStdString());
        return true;
    }
};

// The run's clock and CPU time, from just before the first click to the end of the event loop.
struct RunCost {
    std::int64_t start = 0;
    double elapsed = 0;   // s
    double cpuSelf = 0;   // s, the process
    double cpuThread = 0; // s, the GUI thread alone
    rusage ru0{}, ru1{};

    void begin() {
        start = bench::nowNs();
        getrusage(RUSAGE_SELF, &ru0);
        cpuSelf0 = rusageSeconds(RUSAGE_SELF);
        cpuThread0 = rusageSeconds(RUSAGE_THREAD);
    }
    void end() {
        elapsed = secondsSinceStart();
        cpuSelf = rusageSeconds(RUSAGE_SELF) - cpuSelf0;
        cpuThread = rusageSeconds(RUSAGE_THREAD) - cpuThread0;
        getrusage(RUSAGE_SELF, &ru1);
    }
    double secondsSinceStart() const { return double(bench::nowNs() - start) / 1e9; }

  private:
    double cpuSelf0 = 0, cpuThread0 = 0;
};

// What a run of polling leaves: the window's polls matched with the sensor's replies, the
// counts and samples taken on the way, and what is read once it is over.
struct PollRecord {
    const bool keepSamples;
    std::deque<ToolPoll> toolPending; // polls sent, not matched with the sensor's reply yet
    Ledger ledger;
    std::uint64_t sent = 0, unsent = 0, receives = 0, goodTotal = 0;
    std::uint64_t paints = 0; // held readings brought to the screen (PacedView::paints)
    std::uint64_t noReplyBeforeNextTick = 0, noReplyLateTick = 0, noReplyEarlyTick = 0;
    std::int64_t lateTicks = 0; // ticks that came more than 10 ms after their time
    int recoveries = 0;         // the port chosen again after a loss
    int cameBack = 0;           // losses the link came back from by itself
    // Samples in milliseconds, kept unless --no-samples.
    std::vector<double> wireMs, tickMs, sensorDoneMs, handledAfterMs, lostLate;
    std::vector<std::pair<double, long>> rss; // (s into the run, VmRSS in kB)
    long memAtKb = -1, memAnonKb = -1;        // VmHWM and RssAnon after --mem-at polls
    RunCost cost;
    // Read once polling is over.
    long pollCounter = 0, eventCounter = 0;
    int messages = 0;
    long peakRssKb = -1;
    std::optional<sim::SensorCounters> sensorCounters; // when faults were injected

    explicit PollRecord(const PollOptions& o) : keepSamples(o.keepSamples) {
        if (keepSamples) {
            for (auto* v : {&wireMs, &tickMs, &sensorDoneMs, &handledAfterMs})
                v->reserve(o.expectedPolls());
        }
        rss.reserve(4096);
    }
    std::uint64_t polls() const { return sent + unsent; }

    // Matches the oldest polls with the sensor's replies to them, keeping the last three
    // open (a reply may still come) unless `flush`. An outside sensor keeps no log: its
    // polls are only let go.
    void match(PollLine& line, bool flush) {
        std::lock_guard lock(line.exMutex);
        while (!toolPending.empty() && !line.exchanges.empty() &&
               (flush || toolPending.size() > 3)) {
            const ToolPoll& t = toolPending.front();
            const SensorEx& x = line.exchanges.front();
            ledger.take(t, x);
            // Which side was late: the reply finished by the sensor, or its handling here.
            if (keepSamples && x.fault == sim::Fault::None) {
                sensorDoneMs.push_back(double(x.doneAt - t.tick) / 1e6);
                if (t.good)
                    handledAfterMs.push_back(double(t.decodedAt - x.doneAt) / 1e6);
                else if (lostLate.size() < 50)
                    lostLate.push_back(double(x.doneAt - t.tick) / 1e6);
            }
            toolPending.pop_front();
            line.exchanges.pop_front();
        }
        if (!line.sensor) {
            while (toolPending.size() > (flush ? 0u : 3u))
                toolPending.pop_front();
        }
    }
};

// The window started up on COM1 with the poll interval set, hidden with --no-show.
bool openPollingWindow(Window& win, const PollOptions& o) {
    if (!win.open(o.baud, o.regs))
        return false;
    win.w->setText(QStringLiteral("txtTimerSet"), QString::number(o.intervalMs));
    if (!o.show)
        win.w->hide(); // nothing painted: what polling costs without drawing
    return true;
}

// Starts the window's cyclic reading and watches it until the run is over: at each tick,
// whether a poll was counted and sent and how late the tick came; at each reply, whether the
// boxes show it. A lost line is answered as an operator would, by choosing the port again.
class PollMeter : public QObject {
  public:
    PollMeter(const PollOptions& o, Window& win, PollLine& line, PollRecord& r)
        : o_(o), win_(win), w_(*win.w), line_(line), r_(r),
          lastCounter_(w_.text(QStringLiteral("lblCounter"))) {
        win_.onMessage = [this](const QString&) {
            QTimer::singleShot(1500, this, [this] { recover(); });
        };
        w_.logic().polling().Timer2().installEventFilter(this);
        // Both after the window's own handlers, connected when it was made. The window handles
        // its ticks from the event queue, so the tick is looked at from there too, after it.
        connect(
            &w_.logic().polling().Timer2(), &QTimer::timeout, this, [this] { ticked(); },
            Qt::QueuedConnection);
        connect(&w_.comm(), &MSComm::OnComm, this, [this] { received(); });
        connect(&w_.logic().cycle(), &Cycle::judged, this, [this](const phcom::session::Event& ev) {
            const phcom::client::Result& ex = ev.result;
            if (ex.poll && !r_.toolPending.empty() && r_.toolPending.back().outcome < 0)
                r_.toolPending.back().outcome = int(ex.judgement.outcome);
            // A measurement's reply is shown once it is judged.
            if (ex.poll)
                checkShown();
        });
        if (o_.rssEvery > 0) {
            connect(&rssTimer_, &QTimer::timeout, this, [this] { sampleRss(); });
            rssTimer_.start(int(o_.rssEvery * 1000));
        }
    }
    ~PollMeter() override {
        win_.onMessage = nullptr;
        w_.logic().polling().Timer2().removeEventFilter(this);
    }
    PollMeter(const PollMeter&) = delete;
    PollMeter& operator=(const PollMeter&) = delete;

    // Returns when polling has stopped and the event loop has ended.
    void run() {
        QTimer::singleShot(0, this, [this] {
            r_.cost.begin();
            r_.rss.emplace_back(0.0, bench::statusKb("VmRSS"));
            w_.logic().polling().cmdOneM_Click();
            if (o_.paintEvery)
                w_.logic().view().setPaced(false);
        });
        QApplication::exec();
        r_.cost.end();
        r_.rss.emplace_back(r_.cost.elapsed, bench::statusKb("VmRSS"));
    }

  protected:
    // The tick as it arrives, before the window's own handler runs.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Timer)
            tickAt_ = bench::nowNs();
        return QObject::eventFilter(o, e);
    }

  private:
    // After the window's handler of the tick: was a poll counted, and was it sent? Read from
    // what the operations set, not from the screen, which polling faster than the paint pace
    // shows later.
    void ticked() {
        const QString counter = w_.logic().view().text(QStringLiteral("lblCounter"));
        if (counter == lastCounter_ || finishing_)
            return;
        lastCounter_ = counter;
        timeTick();
        if (w_.logic().cycle().awaiting()) {
            ++r_.sent;
            countUnansweredBefore();
            r_.toolPending.push_back({tickAt_, 0, false});
        } else {
            ++r_.unsent;
        }
        r_.match(line_, false);
        const std::uint64_t polls = r_.polls();
        if (o_.memAt > 0 && polls == std::uint64_t(o_.memAt) + 1) {
            r_.memAtKb = bench::statusKb("VmHWM");
            r_.memAnonKb = bench::statusKb("RssAnon");
        }
        if ((o_.maxPolls > 0 && polls >= std::uint64_t(o_.maxPolls)) ||
            (o_.seconds > 0 && r_.cost.secondsSinceStart() >= o_.seconds))
            finish();
    }

    // The tick's distance from the one before, and whether it came late.
    void timeTick() {
        if (r_.keepSamples && lastTick_ != 0)
            r_.tickMs.push_back(double(tickAt_ - lastTick_) / 1e6);
        if (lastTick_ != 0 && tickAt_ - lastTick_ > std::int64_t(o_.intervalMs + 10) * 1'000'000)
            ++r_.lateTicks;
        lastTick_ = tickAt_;
    }

    // The poll before got no reply before this tick re-armed the port: was this tick late,
    // the window having been held up (by the machine's load)?
    void countUnansweredBefore() {
        if (r_.toolPending.empty() || r_.toolPending.back().receives != 0)
            return;
        ++r_.noReplyBeforeNextTick;
        const std::int64_t gap = tickAt_ - r_.toolPending.back().tick;
        if (gap > std::int64_t(o_.intervalMs) * 1'500'000)
            ++r_.noReplyLateTick;
        // Qt's precise timer keeps its schedule: the tick after a late one comes early.
        if (gap < std::int64_t(o_.intervalMs) * 800'000)
            ++r_.noReplyEarlyTick;
    }

    // After the window's handler of the communication event: do the boxes show the reply?
    void received() {
        if (w_.comm().CommEvent() != MSComm::comEvReceive || r_.toolPending.empty())
            return;
        ++r_.receives;
        ++r_.toolPending.back().receives;
        checkShown();
    }

    // Whether the boxes show the reply to the poll under way; counted once a poll.
    void checkShown() {
        if (r_.toolPending.empty())
            return;
        ToolPoll& p = r_.toolPending.back();
        if (!p.good &&
            decodedCorrectly(win_, parseDump(w_.logic().view().text(QStringLiteral("txtState"))),
                             o_.regs)) {
            p.good = true;
            p.decodedAt = bench::nowNs();
            ++r_.goodTotal;
            if (r_.keepSamples)
                r_.wireMs.push_back(double(bench::nowNs() - p.tick) / 1e6);
        }
    }

    void sampleRss() {
        r_.rss.emplace_back(r_.cost.secondsSinceStart(), bench::statusKb("VmRSS"));
        if (line_.sensor)
            line_.sensor->clearLog(); // the sensor's own log would grow the process
    }

    // The operator's answer to a lost line: choose the port again, unless the link has come
    // back by itself meanwhile (choosing the port then would cut short the poll under way).
    void recover() {
        if (w_.comm().link().linkStatus().state != phcom::client::LinkState::Gone) {
            ++r_.cameBack;
            return;
        }
        ++r_.recoveries;
        w_.setListIndex(QStringLiteral("Combo1"), 0);
        w_.logic().ports().Combo1_Click();
    }

    void finish() {
        finishing_ = true;
        w_.logic().polling().cmdStopOnce_Click();
        QTimer::singleShot(std::max(300, 2 * o_.intervalMs), qApp, &QCoreApplication::quit);
    }

    const PollOptions& o_;
    Window& win_;
    frmMain& w_;
    PollLine& line_;
    PollRecord& r_;
    std::int64_t tickAt_ = 0, lastTick_ = 0;
    QString lastCounter_;
    bool finishing_ = false;
    QTimer rssTimer_;
};

// What is left to read once polling is over: the last polls matched, the window's counters,
// the peak memory and, where faults were injected, the sensor's own counts (stopped first).
void collectFigures(const PollOptions& o, const Window& win, PollLine& line, PollRecord& r) {
    r.match(line, true);
    r.pollCounter = win.w->text(QStringLiteral("lblCounter")).toLong();
    r.paints = win.w->logic().view().paints();
    r.eventCounter = win.w->text(QStringLiteral("lblErrCounter")).toLong();
    r.messages = win.messages;
    r.peakRssKb = bench::statusKb("VmHWM");
    if (line.sensor && o.faultRate > 0) {
        line.sensor->stop();
        r.sensorCounters = line.sensor->counters();
    }
}

void printPollCounts(const std::string& name, const PollRecord& r) {
    const std::uint64_t polls = r.polls();
    bench::printValue(name + ".polls", double(polls), "polls");
    bench::printValue(name + ".polls_sent", double(r.sent), "polls");
    bench::printValue(name + ".decoded", double(r.goodTotal), "polls");
    bench::printValue(name + ".answered_fraction", polls ? double(r.goodTotal) / double(polls) : 0,
                      "");
    bench::printValue(name + ".receive_events", double(r.receives), "events");
    // Paints of the readings held while polling fast, a poll (none when every reading is
    // painted as it comes).
    bench::printValue(name + ".held_paints_per_poll", polls ? double(r.paints) / double(polls) : 0,
                      "paints");
    bench::printValue(name + ".lblCounter", double(r.pollCounter), "");
    bench::printValue(name + ".lblErrCounter", double(r.eventCounter), "");
    bench::printValue(name + ".messages", r.messages, "boxes");
    bench::printValue(name + ".no_reply_before_next_tick", double(r.noReplyBeforeNextTick),
                      "polls");
    bench::printValue(name + ".no_reply_next_tick_late", double(r.noReplyLateTick), "polls");
    bench::printValue(name + ".no_reply_next_tick_early", double(r.noReplyEarlyTick), "polls");
    bench::printValue(name + ".ticks_over_10ms_late", double(r.lateTicks), "ticks");
}

// The process's user and system time and how often it slept and woke, per poll.
void printCostPerPoll(const std::string& name, const PollRecord& r) {
    const rusage& ru0 = r.cost.ru0;
    const rusage& ru = r.cost.ru1;
    auto sec = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    const double n = r.polls() ? double(r.polls()) : 1.0;
    bench::printValue(name + ".cpu_user_per_poll", (sec(ru.ru_utime) - sec(ru0.ru_utime)) * 1e6 / n,
                      "us");
    bench::printValue(name + ".cpu_system_per_poll",
                      (sec(ru.ru_stime) - sec(ru0.ru_stime)) * 1e6 / n, "us");
    bench::printValue(name + ".wakeups_per_poll", double(ru.ru_nvcsw - ru0.ru_nvcsw) / n,
                      "switches");
    bench::printValue(name + ".major_page_faults", double(ru.ru_majflt - ru0.ru_majflt), "faults");
}

void printPollSamples(const std::string& name, const PollLine& line, const PollRecord& r) {
    if (!r.keepSamples)
        return;
    bench::printSummary(name + ".poll_on_wire", r.wireMs, "ms");
    bench::printSummary(name + ".tick_interval", r.tickMs, "ms");
    if (!line.sensor)
        return;
    // From the tick to the sensor's last reply byte, and from there to the boxes updated;
    // for fault-free polls that were not decoded, when the sensor finished their reply.
    bench::printSummary(name + ".sensor_reply_done_after_tick", r.sensorDoneMs, "ms");
    bench::printSummary(name + ".decoded_after_sensor_done", r.handledAfterMs, "ms");
    std::printf("LOST %s", name.c_str());
    for (double v : r.lostLate)
        std::printf(" %.1f", v);
    std::printf(" (ms from the tick to the sensor's last reply byte)\n");
}

// What the line allows at best, against which the poll on the wire is read.
void printLineMinima(const PollOptions& o, const PollLine& line) {
    const int baud = o.baud;
    const double minReply = charsMs(8, baud) + t35Ms(baud) + charsMs(5 + 2 * o.regs, baud);
    bench::printValue(o.name + ".physical_min_request_to_reply", minReply, "ms");
    bench::printValue(o.name + ".physical_min_cycle", minReply + t35Ms(baud), "ms");
    // The virtual sensor hands each byte over at the start of its character time, so the
    // last one arrives one character time before it would have ended on a line.
    bench::printValue(o.name + ".sensor_min_request_to_reply",
                      line.turnaround + charsMs(4 + 2 * o.regs, baud), "ms");
    bench::printValue(o.name + ".sensor_turnaround", line.turnaround, "ms");
}

void printRunCost(const PollOptions& o, const PollRecord& r) {
    const std::string& name = o.name;
    const RunCost& c = r.cost;
    bench::printValue(name + ".elapsed", c.elapsed, "s");
    bench::printValue(name + ".cpu_process", c.cpuSelf, "s");
    bench::printValue(name + ".cpu_gui_thread", c.cpuThread, "s");
    bench::printValue(name + ".cpu_process_per_hour", c.cpuSelf * 3600 / c.elapsed, "s/h");
    bench::printValue(name + ".cpu_gui_thread_per_hour", c.cpuThread * 3600 / c.elapsed, "s/h");
    bench::printValue(name + ".peak_rss", double(r.peakRssKb), "kB");
    if (o.memAt > 0) {
        const std::string after = "_after_" + std::to_string(o.memAt) + "_polls";
        bench::printValue(name + ".peak_rss" + after, double(r.memAtKb), "kB");
        bench::printValue(name + ".rss_anon" + after, double(r.memAnonKb), "kB");
    }
}

// Growth from 1/6 of the run (the tenth minute of an hour) to the end.
void printRssGrowth(const std::string& name, const PollRecord& r) {
    const double from = std::min(600.0, r.cost.elapsed / 6);
    long base = -1;
    for (const auto& [t, kb] : r.rss) {
        if (base < 0 && t >= from)
            base = kb;
    }
    std::printf("RSS %s", name.c_str());
    for (const auto& [t, kb] : r.rss)
        std::printf(" %.0f:%ld", t, kb);
    std::printf("\n");
    bench::printValue(name + ".rss_from", from, "s");
    bench::printValue(name + ".rss_at_from", double(base), "kB");
    bench::printValue(name + ".rss_end", double(r.rss.back().second), "kB");
    bench::printValue(name + ".rss_growth", double(r.rss.back().second - base), "kB");

    // The slope from there (least squares), and a week projected from the rates measured:
    // RSS at the end of the session trend's first hour (measured, or on the slope in a
    // shorter run), then for the rest of the first day the slope less the readings the trend
    // and the record stop keeping, plus the trend's spans of a fine step; beyond the day the
    // same with the trend's and the record's spans of 10 s.
    double n = 0, st = 0, sk = 0, stt = 0, stk = 0;
    for (const auto& [t, kb] : r.rss) {
        if (t < from)
            continue;
        const double h = t / 3600;
        n += 1;
        st += h;
        sk += double(kb);
        stt += h * h;
        stk += h * double(kb);
    }
    const double slope =
        n > 1 && n * stt - st * st > 0 ? (n * stk - st * sk) / (n * stt - st * st) : 0;
    const double readings = r.cost.elapsed > 0 ? double(r.goodTotal) / r.cost.elapsed : 0;
    using phcom::analysis::TrendStore;
    const phcom::analysis::Folding folding;
    const double fullHours = folding.fullMs / 3.6e6;
    const double dayHours = folding.fineMs / 3.6e6;
    // kB an hour: every reading, then a span a step (or a reading, when they come slower).
    const auto spans = [&](std::uint32_t stepMs) {
        return std::min(readings * 3600, 3.6e6 / stepMs) * TrendStore::kSpanBytes / 1024;
    };
    const double trendFull = readings * 3600 * TrendStore::kPointBytes / 1024;
    const double trendFine = spans(folding.fineStepMs);
    const double trendCoarse = spans(folding.coarseStepMs);
    const double recordFirst =
        std::min(1.0, readings) * 3600 * sizeof(phcom::commissioning::TrendPoint) / 1024;
    const double recordAfter = 3600.0 * 1000 / phcom::commissioning::kTrendSpanMs *
                               sizeof(phcom::commissioning::TrendSpan) / 1024;
    const double other = std::max(0.0, slope - trendFull - recordFirst);
    double atHour = double(base) + slope * (fullHours - from / 3600);
    if (r.cost.elapsed >= fullHours * 3600 - 30) {
        for (const auto& [t, kb] : r.rss) {
            if (t <= fullHours * 3600)
                atHour = double(kb);
        }
    }
    const double week = atHour + (other + trendFine + recordFirst) * (dayHours - fullHours) +
                        (other + trendCoarse + recordAfter) * (7 * 24 - dayHours);
    bench::printValue(name + ".rss_slope", slope, "kB/h");
    bench::printValue(name + ".readings_per_second", readings, "readings/s");
    bench::printValue(name + ".trend_kb_per_hour_first_hour", trendFull, "kB/h");
    bench::printValue(name + ".trend_kb_per_hour_to_a_day", trendFine, "kB/h");
    bench::printValue(name + ".trend_kb_per_hour_after", trendCoarse, "kB/h");
    bench::printValue(name + ".record_kb_per_hour_first_day", recordFirst, "kB/h");
    bench::printValue(name + ".record_kb_per_hour_after", recordAfter, "kB/h");
    bench::printValue(name + ".other_kb_per_hour", other, "kB/h");
    bench::printValue(name + ".rss_at_hour", atHour, "kB");
    bench::printValue(name + ".projected_rss_7d", week, "kB");
    bench::printValue(name + ".projected_growth_hour_to_7d", week - atHour, "kB");
    // Of that growth, what the trend and the record keep by design.
    bench::printValue(name + ".projected_trend_hour_to_7d",
                      trendFine * (dayHours - fullHours) + trendCoarse * (7 * 24 - dayHours), "kB");
    bench::printValue(name + ".projected_record_hour_to_7d",
                      recordFirst * (dayHours - fullHours) + recordAfter * (7 * 24 - dayHours),
                      "kB");
}

// Every poll accounted for: answered, lost to a named fault (in its own reply or in one of the
// three before), or not sent because the line was down.
void printFaultLedger(const std::string& name, const PollLine& line, const PollRecord& r,
                      const sim::SensorCounters& c) {
    const Ledger& ledger = r.ledger;
    bench::printValue(name + ".sensor_requests", double(c.requests), "frames");
    bench::printValue(name + ".sensor_replies", double(c.replies), "replies");
    bench::printValue(name + ".sensor_ignored", double(c.ignored), "frames");
    std::uint64_t faults = 0;
    for (sim::Fault f : kAllFaults) {
        faults += c.fault(f);
        const std::string k = name + ".fault." + sim::faultName(f);
        bench::printValue(k + ".injected", double(c.fault(f)), "");
        bench::printValue(k + ".lost", double(ledger.lostToFault[int(f)]), "polls");
        bench::printValue(k + ".decoded_anyway", double(ledger.goodDespite[int(f)]), "polls");
        bench::printValue(k + ".collateral", double(ledger.collateral[int(f)]), "polls");
    }
    std::uint64_t lost = 0, despite = 0, collateral = 0;
    for (int i = 0; i < 16; ++i) {
        lost += ledger.lostToFault[i];
        despite += ledger.goodDespite[i];
        collateral += ledger.collateral[i];
    }
    bench::printValue(name + ".sensor_faults", double(faults), "replies");
    bench::printValue(name + ".ledger_answered", double(ledger.answered), "polls");
    bench::printValue(name + ".ledger_lost_to_fault", double(lost), "polls");
    bench::printValue(name + ".ledger_decoded_despite_fault", double(despite), "polls");
    bench::printValue(name + ".ledger_collateral", double(collateral), "polls");
    bench::printValue(name + ".ledger_unexplained", double(ledger.unexplained), "polls");
    // The verdicts, by the fault in the reply: FAULT.OUTCOME, only those that came.
    for (int f = 0; f < sim::kFaultKinds; ++f) {
        for (int v = 0; v <= kOutcomes; ++v) {
            if (ledger.verdicts[f][v] == 0)
                continue;
            const std::string k = name + ".verdict." + sim::faultName(sim::Fault(f)) + "." +
                                  outcomeName(v == kOutcomes ? -1 : v);
            bench::printValue(k, double(ledger.verdicts[f][v]), "polls");
        }
    }
    bench::printValue(name + ".judged_wrongly", double(ledger.judgedWrongly), "polls");
    bench::printValue(name + ".unsent_port_closed", double(r.unsent), "polls");
    bench::printValue(name + ".sent_not_seen_by_sensor", double(r.toolPending.size()), "polls");
    bench::printValue(name + ".seen_by_sensor_not_sent", double(line.exchanges.size()), "frames");
    bench::printValue(name + ".recoveries", r.recoveries, "");
    bench::printValue(name + ".came_back_by_itself", r.cameBack, "");
    const std::uint64_t accounted = ledger.answered + lost + despite + collateral + r.unsent;
    bench::printValue(name + ".accounted", double(accounted), "polls");
    bench::printValue(name + ".unaccounted", double(r.polls() - accounted), "polls");
}

void printPollFigures(const PollOptions& o, const PollLine& line, const PollRecord& r) {
    printPollCounts(o.name, r);
    printCostPerPoll(o.name, r);
    printPollSamples(o.name, line, r);
    if (!o.outsideSensor)
        printLineMinima(o, line);
    printRunCost(o, r);
    if (o.rssEvery > 0)
        printRssGrowth(o.name, r);
    if (r.sensorCounters)
        printFaultLedger(o.name, line, r, *r.sensorCounters);
}

// The line and its sensor, the window on it, the polling watched, then the figures read and
// printed.
int poll(const Args& a) {
    const PollOptions o = PollOptions::parse(a);
    // The window refuses an interval outside 50 to 60000 ms with a message and does not poll:
    // the run would wait for polls that never come.
    if (o.intervalMs < 50 || o.intervalMs > 60000) {
        std::fprintf(stderr, "phcom-bench poll: --interval must be 50 to 60000 ms, as the window "
                             "takes it\n");
        return 2;
    }
    PollLine line;
    if (!line.open(o))
        return 1;
    Window win;
    if (!openPollingWindow(win, o))
        return 1;
    PollRecord r(o);
    {
        PollMeter meter(o, win, line, r);
        meter.run();
    }
    collectFigures(o, win, line, r);
    printPollFigures(o, line, r);
    return 0;
}

// ---------------------------------------------------------------------------------------
// startup: as main() does it, up to the window's first paint

// idle: start-up as main() does, then nothing until killed; --no-blink turns off the
// text cursor's blinking (to tell its timer from the tool's own wake-ups); --inactive shows
// another window and activates it, so that the tool's window is not the active one.
int idle(int argc, char** argv, const Args& a) {
    QTemporaryDir settings;
    setPorts(a.get("ports"));
    QFile f(QDir(settings.path()).filePath(QStringLiteral("comm.set")));
    if (f.open(QIODevice::WriteOnly))
        f.write("1,19200\r\n");
    f.close();
    phcom::CommSet::setDirectoryOverride(settings.path());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("phcom"));
    if (a.has("no-blink"))
        QApplication::setCursorFlashTime(0);
    frmMain window;
    window.setMessageSink([](const QString&, const QString&, phcom::MsgIcon) {});
    window.load();
    window.show();
    QWidget other;
    if (a.has("inactive")) {
        other.resize(200, 100);
        other.show();
        other.activateWindow();
    }
    return QApplication::exec();
}

int startup(int argc, char** argv, const Args& a) {
    QTemporaryDir settings;
    if (a.has("ports")) {
        setPorts(a.get("ports"));
        QFile f(QDir(settings.path()).filePath(QStringLiteral("comm.set")));
        if (f.open(QIODevice::WriteOnly))
            f.write("1,19200\r\n");
    }
    phcom::CommSet::setDirectoryOverride(settings.path());

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("phcom"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/phcom/images/phcom.png")));
    struct ShownProbe : QObject {
        bool done = false;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (!done && e->type() == QEvent::Paint) {
                done = true;
                std::printf("SHOWN %lld\n", static_cast<long long>(bench::nowNs()));
                std::fflush(stdout);
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            }
            return QObject::eventFilter(o, e);
        }
    } probe;
    frmMain window;
    window.setMessageSink([](const QString&, const QString&, phcom::MsgIcon) {});
    window.installEventFilter(&probe);
    window.load();
    if (a.has("ports") && !window.comm().PortOpen()) {
        std::fprintf(stderr, "phcom-bench: the window did not open COM1\n");
        return 1;
    }
    window.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const Args a = parseArgs(argc, argv);
    if (mode == "startup")
        return startup(argc, argv, a);
    if (mode == "idle")
        return idle(argc, argv, a);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("phcom"));
    if (mode == "roundtrip")
        return roundtrip(a);
    if (mode == "latency")
        return latency(a);
    if (mode == "poll")
        return poll(a);
    std::fprintf(stderr, "usage: phcom-bench roundtrip|latency|poll|startup [OPTION]...\n");
    return 2;
}
