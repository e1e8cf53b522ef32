// phcom-sim: the virtual pH sensor as a program of its own.

#include "modbus/hextext.h"
#include "modbus/wiretime.h"
#include "sim/control.h"
#include "sim/gateway.h"
#include "sim/virtualsensor.h"

#include "phcom/version.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <getopt.h>
#include <mutex>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

using namespace phcom::sim;

namespace {

// Turns a command line into a running virtual sensor, with a TCP gateway in front of its line when
// a listen port is given. Parsing comes first and either returns a complete, cross-checked set of
// options or ends the process, so nothing is opened on a bad command line. The run step then
// blocks the ending signals, starts the sensor, starts the gateway on the sensor's device path,
// and starts the control inputs, in that order, since each needs the one before. After that the
// main thread sleeps until a signal arrives. Output from the callbacks and the control inputs goes
// through one locked print function, so lines do not mix.
constexpr int kExitUsage = 2;

// Written with fputs, not fprintf, because the text holds a percent sign ("% of ideal") that would
// be read as a conversion. The raw string ends at the first closing parenthesis followed directly
// by a double quote, so the help text must not contain that pair.
void printHelp(std::FILE* out) {
    std::fputs(
        R"(Usage: phcom-sim [OPTION]...
Plays a pH sensor that speaks Modbus RTU, on a new pseudo-terminal or on a serial device,
so that phcom (or any Modbus master) can be tried without hardware. Prints the device it
serves ("device: PATH"), answers until SIGINT or SIGTERM, then removes its link.

The sensor's holding registers (function 3): 0 pH x 100, 1 electrode voltage in mV,
2 raw AD value, 3 air pressure in kPa x 100, 4 range scaling coefficient x 10000,
5 neutral offset in mV, 6 alkaline range scaling coefficient x 10000. Function 6 writes
4..6 at 0x0A04..0x0A06 and a new bus address at 0x0B00; function 0x25 sent to address
0xFA reports the address.

Options:
  -a, --address LIST   bus address, 1 to 247 (default 1); several, comma-separated
                       (1,5,9), put that many sensors on one line, each with its own
                       measurement; all of them answer an address query, one after
                       the other
      --address-echo sensor|standard
                       how a write of the address register (0x0B00) is answered:
                       sensor, as the sensor does, [new, 06, 01, new, CRC] from the new
                       address (default), which standard Modbus masters take for a bad
                       reply; standard, the 8-byte echo of the request as for any write
  -b, --baud N         line rate: sets the pace of the replies and the silence that ends
                       a frame; with --device also the device's rate (default 19200)
      --pacing on|off  send replies at the pace of the line rate, 10 bits a character
                       (default on)
      --no-pacing      the same as --pacing off: each reply in one write
      --adapter MS     hand paced replies over as a USB serial adapter does: in bursts,
                       MS milliseconds after the first byte of each (default 0: byte by
                       byte, as from a UART)
  -t, --turnaround MS  pause before each reply, in milliseconds (default 2)
  -f, --fault KIND     put a fault into every reply (see --fault-once, --fault-every,
                       --fault-rate); KIND is one of
                         bad-crc        CRC bytes inverted
                         wrong-address  reply as if from the next address up
                         exception      exception 04 (device failure) instead
                         truncated      the last three bytes missing
                         extra-bytes    three bytes of garbage after the reply
                         noise          three bytes of garbage before the reply
                         no-reply       nothing at all
                         split          the reply in two halves with a pause between
                         hang-up        no reply, the line goes away (see --reconnect);
                                        with --listen, every connection is closed
      --fault-once     put the fault into the first reply only
      --fault-every N  put the fault into every Nth reply
      --fault-rate P   put the fault into each reply with probability P (0 to 1)
      --split-pause MS the pause inside a split reply (default 50)
      --reconnect MS   after a hang-up, open a new line after MS milliseconds and print
                       its device (default 1000; -1: stay down)
  -l, --link PATH      make PATH a symbolic link to the device served, for example
                       --link /tmp/ports/COM4 with PHCOM_PORTS=/tmp/ports for phcom
  -d, --device PATH    serve this serial device (opened raw, 8N1, at --baud) instead of
                       a new pseudo-terminal
  -s, --seed N         seed of the measurement noise and of the fault garbage and rates
                       (default: taken from the clock)
      --frozen         no drift and no noise: the measurements stay fixed at --ph
      --ph LIST        the pH around which the measurement drifts, 0 to 14 (default 7);
                       with several addresses, one pH each (the last one for the rest)
      --listen [HOST:]PORT
                       serve the line over TCP as a serial device server does, on
                       HOST (default 127.0.0.1) and PORT (0: a free one); prints
                       "listen: URL" with the URL a master gives as its port
      --listen-mode rtu|mbap
                       rtu: the RTU frames as they are (RTU over TCP, the default);
                       mbap: Modbus TCP, the 7-byte MBAP header and no CRC; a reply
                       that does not come within 100 ms is not answered. Out of
                       descriptors, a new connection takes the place of the one idle
                       longest
  -c, --control FIFO   read control commands from FIFO too (made when absent; may be
                       written any number of times, e.g. echo ph 4.01 > FIFO)
  -v, --verbose        print every frame received and every reply sent, in hex
  -h, --help           print this help and exit
      --version        print the version and exit

Control commands, one a line on standard input (and on --control FIFO), each answered on
standard output with a line starting "ok" or "error:":
  ph X, hold, release, drift R (pH/min), zero MV (mV at pH 7), slope P (% of ideal),
  temp C, fault KIND [N] (the next N replies), fault off, address N, status, help

Exit status: 0 after SIGINT or SIGTERM, 1 when the line or the link cannot be made,
2 on a bad option.
)",
        out);
}

// Never returns, which lets the parsing code treat what follows a failed check as valid without
// error paths of its own. It is called only while options are parsed, before the sensor exists, so
// exiting from any depth leaves nothing to undo.
[[noreturn]] void usage(const std::string& message) {
    std::fprintf(stderr, "phcom-sim: %s (see phcom-sim --help)\n", message.c_str());
    std::exit(kExitUsage);
}

// Reads the whole text as one number within lo..hi, both ends included, or exits with the usage.
// The option name is used only in the message. T is normally deduced from the bounds, so both must
// have the same type.
template <typename T> T number(const char* option, std::string_view text, T lo, T hi) {
    T v{};
    // from_chars takes no leading blanks and no plus sign, and reports overflow through ec.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The end check refuses trailing characters: "12x" parses as 12 but stops at the x, one short
    // of the end.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || v < lo || v > hi)
        usage(std::string("bad value for ") + option + ": '" + std::string(text) + "'");
    return v;
}

// "1,5,9" as its parts; an empty part is a bad value.
std::vector<std::string_view> list(std::string_view text) {
    // The parts are views into the caller's text, which must outlive them. Here it is an argv
    // string, which lasts as long as the process. At least one part is always returned, so callers
    // may use front() unchecked.
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        // For "1,5,9" the passes give from = 0, 2 and 4. The last finds no comma, and npos as the
        // length takes the rest, "9".
        parts.push_back(text.substr(from, comma == std::string_view::npos ? comma : comma - from));
        if (comma == std::string_view::npos)
            return parts;
        // After a trailing comma this equals the text's size, which substr accepts, so "1," gives
        // "1" and an empty part for the caller to refuse.
        from = comma + 1;
    }
}

// Guards standard output, which the main thread, the sensor's callbacks and the control inputs
// write through say().
std::mutex outMutex;

// Prints the text and its newline under the lock. Text that must stay together, such as the device
// and link lines, has to be passed in one call. The flush lets a program reading through a pipe
// see each line at once, where stdout would otherwise be buffered in blocks.
void say(const std::string& line) {
    std::lock_guard lock(outMutex);
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

// What the command line asks for.
struct Options {
    SensorOptions sensor;
    // Loopback, so the gateway is reachable only from the same machine unless a host is named.
    std::string listenHost = "127.0.0.1";
    // Zero cannot mark the absence, as it asks for a free port; tests for a gateway are therefore
    // listenPort >= 0.
    int listenPort = -1; // none: no gateway
    GatewayMode listenMode = GatewayMode::RtuOverTcp;
    // Empty when no FIFO was asked for; standard input is served in either case.
    std::string controlPath;
    bool verbose = false;
};

// The options of the command line, checked; exits with the usage on a bad one, and after
// --help and --version.
Options parseOptions(int argc, char** argv) {
    Options opts;
    // An alias: what is set through o lands in the opts that is returned.
    SensorOptions& o = opts.sensor;
    o.reconnectMs = 1000;
    // The clock counts whole seconds, so two runs started within the same second share a seed
    // unless --seed sets them apart.
    o.seed = static_cast<std::uint64_t>(std::time(nullptr));
    bool faultOnce = false;
    int faultEvery = 0;
    // Negative means not given, because 0 is a valid probability. For faultEvery 0 can play that
    // part, as its smallest accepted value is 1.
    double faultRate = -1;
    std::string faultKind;
    enum {
        // Starts above every character code, so a long-only option cannot be confused with a short
        // letter in the switch. The default case also relies on this when it tells letters from
        // these values.
        OptPacing = 256,
        OptAddressEcho,
        OptNoPacing,
        OptAdapter,
        OptFaultOnce,
        OptFaultEvery,
        OptFaultRate,
        OptSplitPause,
        OptReconnect,
        OptFrozen,
        OptPh,
        OptListen,
        OptListenMode,
        OptVersion
    };
    // An option with both forms returns its short letter, so the two share one case. A letter here
    // must also stand in shortOptions with the same need for a value. The all-zero entry ends the
    // table for getopt_long.
    static const option longOptions[] = {
        {"address", required_argument, nullptr, 'a'},
        {"address-echo", required_argument, nullptr, OptAddressEcho},
        {"baud", required_argument, nullptr, 'b'},
        {"pacing", required_argument, nullptr, OptPacing},
        {"no-pacing", no_argument, nullptr, OptNoPacing},
        {"adapter", required_argument, nullptr, OptAdapter},
        {"turnaround", required_argument, nullptr, 't'},
        {"fault", required_argument, nullptr, 'f'},
        {"fault-once", no_argument, nullptr, OptFaultOnce},
        {"fault-every", required_argument, nullptr, OptFaultEvery},
        {"fault-rate", required_argument, nullptr, OptFaultRate},
        {"split-pause", required_argument, nullptr, OptSplitPause},
        {"reconnect", required_argument, nullptr, OptReconnect},
        {"link", required_argument, nullptr, 'l'},
        {"device", required_argument, nullptr, 'd'},
        {"seed", required_argument, nullptr, 's'},
        {"frozen", no_argument, nullptr, OptFrozen},
        {"ph", required_argument, nullptr, OptPh},
        {"listen", required_argument, nullptr, OptListen},
        {"listen-mode", required_argument, nullptr, OptListenMode},
        {"control", required_argument, nullptr, 'c'},
        {"verbose", no_argument, nullptr, 'v'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, OptVersion},
        {nullptr, 0, nullptr, 0},
    };
    // The leading colon makes a missing value come back as ':' instead of '?', so it gets its own
    // message. A colon after a letter means that the letter takes a value.
    static const char shortOptions[] = ":a:b:t:f:l:d:s:c:vh";
    // Silences getopt's own messages; usage() prints them in this program's form.
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, shortOptions, longOptions, nullptr)) != -1) {
        // optarg is null for an option without a value, and a string_view must not be built from a
        // null pointer.
        const std::string_view arg = optarg ? optarg : "";
        switch (c) {
        case 'a': {
            const auto all = list(arg);
            // The first address is kept apart from the rest: "1,5,9" gives address 1 and
            // busAddresses 5 and 9.
            o.address = number("--address", all.front(), 1, 247);
            // A repeated --address replaces the earlier list instead of adding to it.
            o.busAddresses.clear();
            for (std::size_t i = 1; i < all.size(); ++i)
                o.busAddresses.push_back(number("--address", all[i], 1, 247));
            break;
        }
        case OptAddressEcho:
            if (arg != "sensor" && arg != "standard")
                usage("--address-echo takes sensor or standard");
            o.standardAddressEcho = arg == "standard";
            break;
        case 'b':
            o.baud = number("--baud", arg, 50, 4'000'000);
            break;
        case OptPacing:
            if (arg != "on" && arg != "off")
                usage("--pacing takes on or off");
            o.pacing = arg == "on";
            break;
        case OptNoPacing:
            o.pacing = false;
            break;
        case OptAdapter:
            o.adapterLatencyMs = number("--adapter", arg, 0, 1000);
            break;
        case 't':
            o.turnaroundMs = number("--turnaround", arg, 0, 60'000);
            break;
        case 'f':
            // Only the name is checked and kept here. The plan also depends on the rate options,
            // which may come later on the command line, so it is built after the loop.
            if (!faultFromName(arg))
                usage("unknown fault '" + std::string(arg) + "'");
            faultKind = arg;
            break;
        case OptFaultOnce:
            faultOnce = true;
            break;
        case OptFaultEvery:
            faultEvery = number("--fault-every", arg, 1, 1'000'000);
            break;
        case OptFaultRate: {
            char* end = nullptr;
            // strtod sets errno only on a range error and never clears it, so an old value would
            // look like a failure.
            errno = 0;
            faultRate = std::strtod(optarg, &end);
            // The range test is written as a negation so that "nan", which strtod accepts, is
            // refused too: every comparison with it is false.
            if (arg.empty() || *end != '\0' || errno || !(faultRate >= 0 && faultRate <= 1))
                usage("--fault-rate takes a probability from 0 to 1");
            break;
        }
        case OptSplitPause:
            o.splitPauseMs = number("--split-pause", arg, 0, 60'000);
            break;
        case OptReconnect:
            o.reconnectMs = number("--reconnect", arg, -1, 3'600'000);
            break;
        case 'l':
            o.linkPath = arg;
            break;
        case 'd':
            o.devicePath = arg;
            break;
        case 's':
            // The type is named because the two bounds differ in type and could not settle it by
            // deduction.
            o.seed = number<std::uint64_t>("--seed", arg, 0, UINT64_MAX);
            break;
        case OptFrozen:
            o.frozen = true;
            break;
        case OptPh: {
            std::vector<double> all;
            for (std::string_view one : list(arg)) {
                // Copied because a view has no terminator: in "7,4.01" strtod would stop at the
                // comma after the 7, and the end check would refuse a good value.
                const std::string text(one);
                char* end = nullptr;
                const double ph = std::strtod(text.c_str(), &end);
                if (text.empty() || *end != '\0' || !(ph >= 0 && ph <= 14))
                    usage("--ph takes a pH from 0 to 14");
                all.push_back(ph);
            }
            // Split like the addresses: the first pH belongs to the first sensor, and the rest
            // line up with busAddresses by index.
            o.solutionPh = all.front();
            o.busPh.assign(all.begin() + 1, all.end());
            break;
        }
        case OptListen: {
            // The last colon separates the port, so a bracketed IPv6 host keeps its own:
            // "[::1]:1502" splits into "[::1]" and "1502".
            const auto colon = arg.rfind(':');
            const std::string_view portText =
                colon == std::string_view::npos ? arg : arg.substr(colon + 1);
            // A port alone leaves the host as it was, which is the loopback default unless an
            // earlier --listen named one.
            if (colon != std::string_view::npos)
                opts.listenHost = std::string(arg.substr(0, colon));
            std::string& host = opts.listenHost;
            // Takes the brackets off, "[::1]" becoming "::1". A bare "[]" is too short for this
            // and stays as it is.
            if (host.size() > 2 && host.front() == '[' && host.back() == ']')
                host = host.substr(1, host.size() - 2);
            // Reached by ":1502", where a colon is present but no host stands before it.
            if (host.empty())
                usage("--listen takes [HOST:]PORT");
            opts.listenPort = number("--listen", portText, 0, 65535);
            break;
        }
        case OptListenMode:
            if (arg != "rtu" && arg != "mbap")
                usage("--listen-mode takes rtu or mbap");
            opts.listenMode = arg == "mbap" ? GatewayMode::ModbusTcp : GatewayMode::RtuOverTcp;
            break;
        case 'c':
            opts.controlPath = arg;
            break;
        case 'v':
            opts.verbose = true;
            break;
        case 'h':
            printHelp(stdout);
            std::exit(0);
        case OptVersion:
            std::fputs("phcom-sim " PHCOM_VERSION "\n", stdout);
            std::exit(0);
        case ':':
            // The option that lacks its value is the last word read, just before optind.
            usage(std::string("option needs a value: ") + argv[optind - 1]);
        default:
            // A letter of ours names a long option given a value it does not take
            // ("--verbose=1"); another letter is unknown, and may stand inside a word ("-xv")
            // that optind has not passed yet.
            if (optopt > 0 && optopt < 256 && !std::strchr(shortOptions, optopt))
                usage(std::string("unknown option: -") + char(optopt));
            usage(std::string("unknown option: ") + argv[optind - 1]);
        }
    }
    // The checks from here on compare options with each other, so they wait until all have been
    // read and their order does not matter.
    if (optind < argc)
        usage(std::string("unexpected argument: ") + argv[optind]);
    // The pH of the sensors a list left out: the last one given.
    while (!o.busPh.empty() && o.busPh.size() < o.busAddresses.size())
        o.busPh.push_back(o.busPh.back());
    // Short lists were filled up just above: addresses 1,5,9 with pH 7,4 leave busPh at 4,4. So
    // only an excess can remain, such as two pH values for a single address.
    if (o.busPh.size() > o.busAddresses.size())
        usage("--ph gives more values than --address gives sensors");
    if (opts.listenPort >= 0 && !o.devicePath.empty())
        usage("--listen serves its own line: it excludes --device");
    // Counts how many of the three were given; --fault-rate 0 counts as given.
    if (int(faultOnce) + int(faultEvery > 0) + int(faultRate >= 0) > 1)
        usage("--fault-once, --fault-every and --fault-rate exclude each other");
    if ((faultOnce || faultEvery > 0 || faultRate >= 0) && faultKind.empty())
        usage("a fault rate needs --fault KIND");
    if (!faultKind.empty()) {
        // Dereferenced without a test because a name that faultFromName does not know has already
        // ended the program in the option loop.
        Fault kind = *faultFromName(faultKind);
        // With no rate option the plan is every first reply, that is, each one.
        o.fault = faultOnce        ? FaultPlan::once(kind)
                  : faultRate >= 0 ? FaultPlan::withProbability(kind, faultRate)
                                   : FaultPlan::everyNth(kind, faultEvery > 0 ? faultEvery : 1);
    }
    return opts;
}

// The line --verbose prints for one request and what became of it.
std::string exchangeLine(const Exchange& ex) {
    // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict, falsely) on the
    // operator+ chain that starts with a literal.
    std::string line("#");
    // The line reads "#INDEX rx HEX (DISPOSITION)", followed by the fault and the reply only where
    // there are any, so an unanswered request ends without a "tx" part.
    line += std::to_string(ex.index);
    line += " rx ";
    line += phcom::modbus::hexText(ex.request);
    line += " (";
    line += dispositionName(ex.disposition);
    line += ")";
    if (ex.fault != Fault::None)
        line += std::string(" fault ") + faultName(ex.fault);
    if (!ex.reply.empty())
        line += " tx " + phcom::modbus::hexText(ex.reply);
    return line;
}

// Runs the sensor (and its gateway) until a signal ends it.
int run(const Options& opts) {
    // The signals are taken by sigwait() below; blocked before the sensor's thread starts so
    // that it inherits the mask and never receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // A hangup, as when the terminal closes, takes the same orderly way out as the other two
    // signals.
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // The line callback below refers to the gateway and to link, both locals of this function.
    // Every return after a successful start therefore stops the sensor first, before those locals
    // are destroyed.
    VirtualSensor sensor(opts.sensor);
    const std::string link = opts.sensor.linkPath;
    // The gateway serves each new line after a hang-up; its connections went with the old one.
    Gateway gateway(opts.listenMode, 100,
                    phcom::modbus::frameSilence(opts.sensor.baud, std::chrono::milliseconds(5)));
    // Set before start(). An empty path reports that the line has gone; any other path is the
    // device now being served.
    sensor.setLineCallback([&](const std::string& path) {
        if (path.empty()) {
            say("line down");
            return;
        }
        // The new line is handed to the gateway before it is announced. The gateway keeps
        // listening across a hang-up, so its URL stays the same and is not printed again.
        if (opts.listenPort >= 0)
            gateway.attach(path);
        say("device: " + path + (link.empty() ? "" : "\nlink: " + link + " -> " + path));
    });
    if (opts.verbose)
        sensor.setExchangeCallback([](const Exchange& ex) { say(exchangeLine(ex)); });
    if (!sensor.start()) {
        std::fprintf(stderr, "phcom-sim: %s\n", sensor.lastError().c_str());
        return 1;
    }
    const std::string path = sensor.devicePath();
    say("device: " + path + (link.empty() ? "" : "\nlink: " + link + " -> " + path));
    if (opts.listenPort >= 0) {
        // Comes after the sensor's start, which provides the device path the gateway opens. A
        // failure here ends the whole program instead of leaving a sensor without its TCP side.
        if (!gateway.start(opts.listenHost, opts.listenPort, path)) {
            std::fprintf(stderr, "phcom-sim: %s\n", gateway.lastError().c_str());
            sensor.stop();
            return 1;
        }
        // Printed only after a successful start, when a requested port 0 has become a real one.
        say("listen: " + gateway.url());
    }
    // Commands are accepted only after the device and listen lines are out, so a program driving
    // this one reads those before any answer. Passing say makes the answers share the output lock.
    serveControl(sensor, STDIN_FILENO, {}, say);
    if (!opts.controlPath.empty()) {
        const int fifo = openControlFifo(opts.controlPath);
        if (fifo < 0) {
            // The message is built before the sensor is stopped, since stopping it may change
            // errno.
            std::fprintf(stderr, "phcom-sim: cannot open control FIFO %s: %s\n",
                         opts.controlPath.c_str(), std::strerror(errno));
            sensor.stop();
            return 1;
        }
        serveControl(sensor, fifo, opts.controlPath, say);
    }
    int sig = 0;
    // Takes one of the blocked signals as a plain return value, so the shutdown runs as ordinary
    // code and not inside a signal handler. Which signal it was makes no difference.
    sigwait(&signals, &sig);
    // The gateway is stopped first because it sits on the sensor's line, which is then still there
    // while the connections are closed.
    gateway.stop();
    sensor.stop();
    return 0;
}

} // namespace

// The exit status is that of run(), 0 or 1; a bad option, --help and --version exit inside
// parseOptions, before run() is entered.
int main(int argc, char** argv) {
    return run(parseOptions(argc, argv));
}
