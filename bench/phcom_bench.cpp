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
//       [--ports DIR | --turnaround MS|auto --no-pacing --fault-rate P --seed S]
//       [--rss-every S] [--mem-at N] [--name NAME]
//       cyclic reading; with --ports against an outside sensor, otherwise against the
//       virtual sensor in this process (whose log and counters are compared with the
//       window's counters)
//   phcom-bench startup [--ports DIR]
//       start-up as main() does it; prints "SHOWN <ns>" at the window's first paint
//   phcom-bench idle --ports DIR [--no-blink]
//       start-up as main() does it, then idle until killed

#include "benchutil.h"

#include "commset.h"
#include "frame.h"
#include "frmmain.h"
#include "measurement.h"
#include "pty.h"
#include "virtualsensor.h"

#include <QApplication>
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

using phcom::frmMain;
using phcom::MSComm;
namespace sim = phcom::sim;

namespace {

// Command line: "--key value" pairs and "--flag" switches after the mode.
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

Args parseArgs(int argc, char** argv) {
    Args a;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.substr(0, 2) != "--")
            continue;
        std::string key(arg.substr(2));
        const bool hasValue = i + 1 < argc && std::string_view(argv[i + 1]).substr(0, 2) != "--";
        a.values.insert_or_assign(std::move(key), std::string(hasValue ? argv[++i] : "1"));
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
// register 0, and the boxes show its values.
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
    if (win.w->text(QStringLiteral("txtValue(0)")) != phcom::fixedPoint(reg(0), 2))
        return false;
    if (regs >= 2 && win.w->text(QStringLiteral("txtValue(1)")) != QString::number(reg(1)))
        return false;
    if (regs >= 3 && win.w->text(QStringLiteral("txtValue(2)")) != QString::number(reg(2)))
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
        win.w->logic().comDoOnce_Click();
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
        win.w->logic().comDoOnce_Click();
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
};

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

    void take(const ToolPoll& t, const SensorEx& s) {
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

int poll(const Args& a) {
    const int intervalMs = a.num("interval", 50);
    const int maxPolls = a.num("polls", 0);
    const double seconds = a.real("seconds", 0);
    const int regs = a.num("regs", 3);
    const int baud = a.num("baud", 19200);
    const std::string name = a.get("name", "poll");
    const double rssEvery = a.real("rss-every", 0);
    const int memAt = a.num("mem-at", 0);
    const bool keepSamples = !a.has("no-samples");
    const double faultRate = a.real("fault-rate", 0);

    std::unique_ptr<sim::VirtualSensor> sensor;
    QTemporaryDir ports;
    std::mutex exMutex;
    std::deque<SensorEx> sensorPending;
    std::uint64_t sensorSeen = 0;
    double turnaround = 0;
    if (a.has("ports")) {
        setPorts(a.get("ports"));
    } else {
        sim::SensorOptions o;
        o.baud = baud;
        o.pacing = !a.has("no-pacing");
        // "auto": the request's own time on the line and the silence that ends it, which a
        // pseudo-terminal (delivering the request at once) leaves out.
        const std::string t = a.get("turnaround", "auto");
        turnaround =
            t == "auto" ? std::ceil(charsMs(8, baud) + t35Ms(baud) - 1e-9) : std::atof(t.c_str());
        o.turnaroundMs = int(turnaround);
        o.seed = std::uint64_t(a.num("seed", 1));
        o.reconnectMs = 1000;
        o.linkPath = QDir(ports.path()).filePath(QStringLiteral("COM1")).toStdString();
        sensor = std::make_unique<sim::VirtualSensor>(o);
        std::shared_ptr<std::mt19937> rng = std::make_shared<std::mt19937>(o.seed);
        if (faultRate > 0)
            sensor->setFault(sim::FaultPlan::withProbability(kAllFaults[0], faultRate));
        sensor->setExchangeCallback([&, rng, faultRate](const sim::Exchange& ex) {
            {
                std::lock_guard lock(exMutex);
                sensorPending.push_back({ex.index, ex.fault, bench::nowNs()});
            }
            // The next fault, when one comes, is of a kind drawn at random.
            if (faultRate > 0) {
                const auto kind = kAllFaults[(*rng)() % std::size(kAllFaults)];
                sensor->setFault(sim::FaultPlan::withProbability(kind, faultRate));
            }
        });
        if (!sensor->start()) {
            std::fprintf(stderr, "phcom-bench: sensor: %s\n", sensor->lastError().c_str());
            return 1;
        }
        setPorts(ports.path().toStdString());
    }

    Window win;
    if (!win.open(baud, regs))
        return 1;
    frmMain& w = *win.w;
    w.setText(QStringLiteral("txtTimerSet"), QString::number(intervalMs));
    if (a.has("no-show"))
        w.hide(); // nothing painted: what polling costs without drawing

    // The operator's answer to a lost line: choose the port again a little later.
    int recoveries = 0;
    win.onMessage = [&](const QString&) {
        QTimer::singleShot(1500, &w, [&] {
            ++recoveries;
            w.setListIndex(QStringLiteral("Combo1"), 0);
            w.logic().Combo1_Click();
        });
    };

    std::deque<ToolPoll> toolPending;
    std::vector<double> sensorDoneMs, handledAfterMs, lostLate;
    if (keepSamples) {
        sensorDoneMs.reserve(std::size_t(maxPolls > 0 ? maxPolls : 4096) + 16);
        handledAfterMs.reserve(sensorDoneMs.capacity());
    }
    std::uint64_t noReplyBeforeNextTick = 0, noReplyLateTick = 0, noReplyEarlyTick = 0;
    std::int64_t lateTicks = 0; // ticks that came more than 10 ms after their time
    Ledger ledger;
    std::uint64_t sent = 0, unsent = 0, events = 0, receives = 0, goodTotal = 0, matchedTool = 0;
    std::vector<double> wireMs, tickMs;
    if (keepSamples) {
        wireMs.reserve(std::size_t(maxPolls > 0 ? maxPolls : 4096) + 16);
        tickMs.reserve(wireMs.capacity());
    }
    std::vector<std::pair<double, long>> rss;
    rss.reserve(4096);
    std::int64_t lastTick = 0, tickAt = 0, start = 0;
    long memAtKb = -1, memAnonKb = -1;
    QString lastCounter = w.text(QStringLiteral("lblCounter"));

    auto match = [&](bool flush) {
        std::lock_guard lock(exMutex);
        while (!toolPending.empty() && !sensorPending.empty() &&
               (flush || toolPending.size() > 3)) {
            const ToolPoll& t = toolPending.front();
            const SensorEx& x = sensorPending.front();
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
            sensorPending.pop_front();
            ++matchedTool;
            ++sensorSeen;
        }
        if (!sensor) {
            while (toolPending.size() > (flush ? 0u : 3u)) {
                toolPending.pop_front();
                ++matchedTool;
            }
        }
    };

    // The tick as it arrives, before the window's own handler runs.
    struct TickProbe : QObject {
        std::int64_t* at;
        explicit TickProbe(std::int64_t* t) : at(t) {}
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Timer)
                *at = bench::nowNs();
            return QObject::eventFilter(o, e);
        }
    } probe(&tickAt);
    w.logic().Timer2().installEventFilter(&probe);

    auto finish = [&] {
        w.logic().cmdStopOnce_Click();
        QTimer::singleShot(std::max(300, 2 * intervalMs), qApp, &QCoreApplication::quit);
    };
    bool finishing = false;

    // After the window's handler of the tick: was a poll counted, and was it sent?
    QObject::connect(&w.logic().Timer2(), &QTimer::timeout, [&] {
        const QString counter = w.text(QStringLiteral("lblCounter"));
        if (counter == lastCounter || finishing)
            return;
        lastCounter = counter;
        if (keepSamples && lastTick != 0)
            tickMs.push_back(double(tickAt - lastTick) / 1e6);
        if (lastTick != 0 && tickAt - lastTick > std::int64_t(intervalMs + 10) * 1'000'000)
            ++lateTicks;
        lastTick = tickAt;
        if (w.lamp() == phcom::Lamp::Yellow) {
            ++sent;
            // The poll before got no reply before this tick re-armed the port: was this
            // tick late, the window having been held up (by the machine's load)?
            if (!toolPending.empty() && toolPending.back().receives == 0) {
                ++noReplyBeforeNextTick;
                const std::int64_t gap = tickAt - toolPending.back().tick;
                if (gap > std::int64_t(intervalMs) * 1'500'000)
                    ++noReplyLateTick;
                // Qt's precise timer keeps its schedule: the tick after a late one comes early.
                if (gap < std::int64_t(intervalMs) * 800'000)
                    ++noReplyEarlyTick;
            }
            toolPending.push_back({tickAt, 0, false});
        } else {
            ++unsent;
        }
        match(false);
        const std::uint64_t polls = sent + unsent;
        if (memAt > 0 && polls == std::uint64_t(memAt) + 1) {
            memAtKb = bench::statusKb("VmHWM");
            memAnonKb = bench::statusKb("RssAnon");
        }
        if ((maxPolls > 0 && polls >= std::uint64_t(maxPolls)) ||
            (seconds > 0 && double(bench::nowNs() - start) / 1e9 >= seconds)) {
            finishing = true;
            finish();
        }
    });
    QObject::connect(&w.comm(), &MSComm::OnComm, [&] {
        ++events;
        if (w.comm().CommEvent() != MSComm::comEvReceive || toolPending.empty())
            return;
        ++receives;
        ToolPoll& p = toolPending.back();
        ++p.receives;
        if (!p.good && decodedCorrectly(win, parseDump(w.text(QStringLiteral("txtState"))), regs)) {
            p.good = true;
            p.decodedAt = bench::nowNs();
            ++goodTotal;
            if (keepSamples)
                wireMs.push_back(double(bench::nowNs() - p.tick) / 1e6);
        }
    });

    QTimer rssTimer;
    if (rssEvery > 0) {
        QObject::connect(&rssTimer, &QTimer::timeout, [&] {
            rss.emplace_back(double(bench::nowNs() - start) / 1e9, bench::statusKb("VmRSS"));
            if (sensor)
                sensor->clearLog(); // the sensor's own log would grow the process
        });
        rssTimer.start(int(rssEvery * 1000));
    }

    double cpuSelf0 = 0, cpuThread0 = 0;
    rusage ru0{};
    QTimer::singleShot(0, [&] {
        start = bench::nowNs();
        getrusage(RUSAGE_SELF, &ru0);
        cpuSelf0 = rusageSeconds(RUSAGE_SELF);
        cpuThread0 = rusageSeconds(RUSAGE_THREAD);
        rss.emplace_back(0.0, bench::statusKb("VmRSS"));
        w.logic().cmdOneM_Click();
    });
    QApplication::exec();
    const double elapsed = double(bench::nowNs() - start) / 1e9;
    const double cpuSelf = rusageSeconds(RUSAGE_SELF) - cpuSelf0;
    const double cpuThread = rusageSeconds(RUSAGE_THREAD) - cpuThread0;
    rss.emplace_back(elapsed, bench::statusKb("VmRSS"));
    match(true);

    const std::uint64_t polls = sent + unsent;
    const long pollCounter = w.text(QStringLiteral("lblCounter")).toLong();
    const long eventCounter = w.text(QStringLiteral("lblErrCounter")).toLong();
    bench::printValue(name + ".polls", double(polls), "polls");
    bench::printValue(name + ".polls_sent", double(sent), "polls");
    bench::printValue(name + ".decoded", double(goodTotal), "polls");
    bench::printValue(name + ".answered_fraction", polls ? double(goodTotal) / double(polls) : 0,
                      "");
    bench::printValue(name + ".receive_events", double(receives), "events");
    bench::printValue(name + ".lblCounter", double(pollCounter), "");
    bench::printValue(name + ".lblErrCounter", double(eventCounter), "");
    bench::printValue(name + ".messages", win.messages, "boxes");
    bench::printValue(name + ".no_reply_before_next_tick", double(noReplyBeforeNextTick), "polls");
    bench::printValue(name + ".no_reply_next_tick_late", double(noReplyLateTick), "polls");
    bench::printValue(name + ".no_reply_next_tick_early", double(noReplyEarlyTick), "polls");
    bench::printValue(name + ".ticks_over_10ms_late", double(lateTicks), "ticks");
    {
        // The process's user and system time and how often it slept and woke, per poll.
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        auto sec = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        const double n = polls ? double(polls) : 1.0;
        bench::printValue(name + ".cpu_user_per_poll",
                          (sec(ru.ru_utime) - sec(ru0.ru_utime)) * 1e6 / n, "us");
        bench::printValue(name + ".cpu_system_per_poll",
                          (sec(ru.ru_stime) - sec(ru0.ru_stime)) * 1e6 / n, "us");
        bench::printValue(name + ".wakeups_per_poll", double(ru.ru_nvcsw - ru0.ru_nvcsw) / n,
                          "switches");
        bench::printValue(name + ".major_page_faults", double(ru.ru_majflt - ru0.ru_majflt),
                          "faults");
    }
    if (keepSamples) {
        bench::printSummary(name + ".poll_on_wire", wireMs, "ms");
        bench::printSummary(name + ".tick_interval", tickMs, "ms");
    }
    if (sensor && keepSamples) {
        // From the tick to the sensor's last reply byte, and from there to the boxes updated;
        // for fault-free polls that were not decoded, when the sensor finished their reply.
        bench::printSummary(name + ".sensor_reply_done_after_tick", sensorDoneMs, "ms");
        bench::printSummary(name + ".decoded_after_sensor_done", handledAfterMs, "ms");
        std::printf("LOST %s", name.c_str());
        for (double v : lostLate)
            std::printf(" %.1f", v);
        std::printf(" (ms from the tick to the sensor's last reply byte)\n");
    }
    if (!a.has("ports")) {
        const double minReply = charsMs(8, baud) + t35Ms(baud) + charsMs(5 + 2 * regs, baud);
        bench::printValue(name + ".physical_min_request_to_reply", minReply, "ms");
        bench::printValue(name + ".physical_min_cycle", minReply + t35Ms(baud), "ms");
        // The virtual sensor hands each byte over at the start of its character time, so
        // the last one arrives one character time before it would have ended on a line.
        bench::printValue(name + ".sensor_min_request_to_reply",
                          turnaround + charsMs(4 + 2 * regs, baud), "ms");
        bench::printValue(name + ".sensor_turnaround", turnaround, "ms");
    }
    bench::printValue(name + ".elapsed", elapsed, "s");
    bench::printValue(name + ".cpu_process", cpuSelf, "s");
    bench::printValue(name + ".cpu_gui_thread", cpuThread, "s");
    bench::printValue(name + ".cpu_process_per_hour", cpuSelf * 3600 / elapsed, "s/h");
    bench::printValue(name + ".cpu_gui_thread_per_hour", cpuThread * 3600 / elapsed, "s/h");
    bench::printValue(name + ".peak_rss", double(bench::statusKb("VmHWM")), "kB");
    if (memAt > 0)
        bench::printValue(name + ".peak_rss_after_" + std::to_string(memAt) + "_polls",
                          double(memAtKb), "kB");
    if (memAt > 0)
        bench::printValue(name + ".rss_anon_after_" + std::to_string(memAt) + "_polls",
                          double(memAnonKb), "kB");
    if (rssEvery > 0) {
        // Growth from 1/6 of the run (the tenth minute of an hour) to the end.
        const double from = std::min(600.0, elapsed / 6);
        long base = -1;
        for (const auto& [t, kb] : rss) {
            if (base < 0 && t >= from)
                base = kb;
        }
        std::printf("RSS %s", name.c_str());
        for (const auto& [t, kb] : rss)
            std::printf(" %.0f:%ld", t, kb);
        std::printf("\n");
        bench::printValue(name + ".rss_from", from, "s");
        bench::printValue(name + ".rss_at_from", double(base), "kB");
        bench::printValue(name + ".rss_end", double(rss.back().second), "kB");
        bench::printValue(name + ".rss_growth", double(rss.back().second - base), "kB");
    }
    if (sensor && faultRate > 0) {
        sensor->stop();
        const sim::SensorCounters c = sensor->counters();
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
        bench::printValue(name + ".unsent_port_closed", double(unsent), "polls");
        bench::printValue(name + ".sent_not_seen_by_sensor", double(toolPending.size()), "polls");
        bench::printValue(name + ".seen_by_sensor_not_sent", double(sensorPending.size()),
                          "frames");
        bench::printValue(name + ".recoveries", recoveries, "");
        // Every poll accounted for: answered, lost to a named fault (in its own reply or in
        // one of the three before), or not sent because the line was down.
        const std::uint64_t accounted = ledger.answered + lost + despite + collateral + unsent;
        bench::printValue(name + ".accounted", double(accounted), "polls");
        bench::printValue(name + ".unaccounted", double(polls - accounted), "polls");
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// startup: as main() does it, up to the window's first paint

// idle: start-up as main() does, then nothing until killed; --no-blink turns off the
// text cursor's blinking (to tell its timer from the tool's own wake-ups).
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
