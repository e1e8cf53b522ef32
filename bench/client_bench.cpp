// client-bench: the sensor client and the finder that phcom-cli runs on, without a window.
//
//   client-bench roundtrip --device PATH [--baud B] [--reads N] [--name NAME]
//       Single measurement reads (registers 0 to 2 of address 1) through SensorClient and
//       runBlocking(), as 'phcom-cli read' makes them, each timed from the call to its
//       result (the reply judged after the frame's silence), and NAME.reply_in from the call
//       to the reply's last byte taken in; the figures in bench-modbus's format, so that
//       bench/run can set one against the other.
//   client-bench finder [--rounds N] [--sweeps N] [--name NAME]
//       The finder with the rates 4800, 9600, 14400 and 19200 against a sensor at 19200,
//       address 1, behind a line that minds the rate (the sensor hears nothing at the
//       other rates): time to the sensor found. Then the search at 19200 alone on a line
//       where nobody answers (the address query, then reads at 1 to 247): time to its end.

#include "bench/benchutil.h"
#include "client/finder.h"
#include "client/sensorclient.h"
#include "rigs/rategate.h"
#include "sim/pty.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>

using namespace phcom;

namespace {

struct Options {
    std::string mode, device, name;
    int baud = 19200;
    int reads = 1000;
    int rounds = 5;
    int sweeps = 3;
};

int roundtrip(const Options& o) {
    client::SensorClient c;
    if (!c.open(QString::fromStdString(o.device), o.baud)) {
        std::fprintf(stderr, "client-bench: %s\n", qPrintable(c.errorString()));
        return 1;
    }
    std::vector<double> us, replyIn;
    us.reserve(std::size_t(o.reads));
    replyIn.reserve(std::size_t(o.reads));
    std::int64_t lastIn = 0;
    QObject::connect(&c, &client::SensorClient::traffic, [&lastIn](bool sent, const QByteArray&) {
        if (!sent)
            lastIn = bench::nowNs();
    });
    int failures = 0;
    for (int r = 0; r < o.reads; ++r) {
        const std::int64_t t0 = bench::nowNs();
        const auto result = client::runBlocking(c, [&c] { return c.readMeasurement(1, 0, 3); });
        const std::int64_t t1 = bench::nowNs();
        if (result && result->usable() && client::readingsOf(*result).size() == 3) {
            us.push_back(double(t1 - t0) / 1e3);
            replyIn.push_back(double(lastIn - t0) / 1e3);
        } else
            ++failures;
    }
    bench::printSummary(o.name, us, "us");
    bench::printSummary(o.name + ".reply_in", replyIn, "us");
    bench::printValue(o.name + ".failed", failures, "reads");
    return 0;
}

// One search run to its end: the first sensor found, the time to it (when one was) and to
// the end in ms, the tries made, why it ended early.
struct Search {
    std::optional<client::Finder::Found> found;
    double foundMs = 0;
    double endMs = 0;
    int tries = 0;
    QString error;
};

Search search(const client::Finder::Options& options) {
    Search s;
    client::Finder finder;
    QEventLoop loop;
    std::int64_t t0 = 0;
    QObject::connect(&finder, &client::Finder::found, [&](const client::Finder::Found& f) {
        if (!s.found) {
            s.found = f;
            s.foundMs = double(bench::nowNs() - t0) / 1e6;
        }
    });
    QObject::connect(&finder, &client::Finder::progress,
                     [&](const client::Finder::Progress& p) { s.tries = p.step; });
    QObject::connect(&finder, &client::Finder::finished, &loop, [&] {
        s.endMs = double(bench::nowNs() - t0) / 1e6;
        loop.quit();
    });
    t0 = bench::nowNs();
    if (!finder.start(options)) {
        s.error = finder.errorString();
        return s;
    }
    loop.exec();
    s.error = finder.errorString();
    return s;
}

struct Measured {
    double medianMs = 0;
    int tries = 0; // of the last search
};

// Runs `rounds` searches with `options`, each judged by `wrong` (empty when the search went
// as it should, else what went wrong), and prints the time `time` of each and the tries of
// the last one. Nothing after the first search that went wrong.
std::optional<Measured> measure(const std::string& name, int rounds,
                                const client::Finder::Options& options,
                                const std::function<QString(const Search&)>& wrong,
                                double Search::*time) {
    std::vector<double> ms;
    int tries = 0;
    for (int r = 0; r < rounds; ++r) {
        const Search s = search(options);
        if (const QString why = wrong(s); !why.isEmpty()) {
            std::fprintf(stderr, "client-bench: %s, round %d: %s\n", name.c_str(), r + 1,
                         qPrintable(why));
            return std::nullopt;
        }
        ms.push_back(s.*time);
        tries = s.tries;
    }
    bench::printSummary(name, ms, "ms");
    bench::printValue(name + ".tries", tries, "tries");
    return Measured{bench::summarize(ms).median, tries};
}

int finder(const Options& o) {
    client::Finder::Options fo;
    fo.port = QStringLiteral("COM1");
    fo.rates = {4800, 9600, 14400, 19200};

    // The sensor at the last rate tried: every query at 4800, 9600 and 14400 goes unanswered.
    {
        test::RateGate gate(test::frozenSensor(19200, 1));
        if (!gate.ok()) {
            std::fprintf(stderr, "client-bench: cannot set up the sensor's line\n");
            return 1;
        }
        const auto notFound = [](const Search& s) {
            if (s.found && s.found->rate == 19200 && s.found->address == 1 && s.found->byQuery)
                return QString();
            return QStringLiteral("the sensor was not found at 19200, address 1, by the query ") +
                   s.error;
        };
        if (!measure(o.name + ".found_at_19200", o.rounds, fo, notFound, &Search::foundMs))
            return 1;
        bench::printValue(o.name + ".wrong_rate_requests_per_round",
                          double(gate.wrongRateRequests()) / o.rounds, "requests");
    }

    // Nobody on the line: a pseudo-terminal whose far end takes every byte and never answers.
    sim::Pty line;
    test::PortsDir ports;
    if (!line.open() || !ports.link(1, QString::fromStdString(line.slavePath))) {
        std::fprintf(stderr, "client-bench: cannot make a silent line\n");
        return 1;
    }
    qint64 heard = 0;
    QSocketNotifier drain(line.master, QSocketNotifier::Read);
    QObject::connect(&drain, &QSocketNotifier::activated, [&] {
        char buf[256];
        const ssize_t n = ::read(line.master, buf, sizeof buf);
        if (n > 0)
            heard += n;
    });
    fo.rates = {19200};
    const auto somethingFound = [](const Search& s) {
        return s.found ? QStringLiteral("a sensor found on a silent line") : s.error;
    };
    const std::string sweep = o.name + ".sweep_19200_nobody";
    const auto m = measure(sweep, o.sweeps, fo, somethingFound, &Search::endMs);
    if (!m)
        return 1;
    bench::printValue(sweep + ".per_try", m->medianMs / std::max(1, m->tries), "ms");
    bench::printValue(sweep + ".bytes_sent_per_round", double(heard) / o.sweeps, "bytes");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options o;
    if (argc > 1)
        o.mode = argv[1];
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--device")
            o.device = argv[i + 1];
        else if (a == "--baud")
            o.baud = std::atoi(argv[i + 1]);
        else if (a == "--reads")
            o.reads = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--rounds")
            o.rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--sweeps")
            o.sweeps = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--name")
            o.name = argv[i + 1];
    }
    if (o.mode == "roundtrip" && !o.device.empty()) {
        if (o.name.empty())
            o.name = "client";
        return roundtrip(o);
    }
    if (o.mode == "finder") {
        if (o.name.empty())
            o.name = "finder";
        return finder(o);
    }
    std::fprintf(stderr, "usage: client-bench roundtrip --device PATH [--baud B] [--reads N] "
                         "[--name NAME]\n"
                         "       client-bench finder [--rounds N] [--sweeps N] [--name NAME]\n");
    return 2;
}
