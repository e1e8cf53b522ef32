/*
 * Runs text commands against a virtual sensor while it works. serveControl() gathers bytes from a
 * descriptor on its own thread, cuts them into lines and hands each to control(). That splits the
 * line into words, checks the values before it touches the sensor, applies the change and answers
 * with the state read back afterwards. openControlFifo() supplies a descriptor whose reads block,
 * as the serving loop needs.
 */
#include "sim/control.h"

#include "sim/virtualsensor.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace phcom::sim {

namespace {

// The words are views into `line`, valid only as long as its text is. A carriage return counts as
// a blank, so lines ending in CR LF work too.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        const std::size_t from = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        // Without this test, trailing blanks would add an empty word, which would upset the word
        // count and break w[0].front() in control().
        if (i > from)
            out.push_back(line.substr(from, i - from));
    }
    return out;
}

// The whole word as a number within lo..hi, or nothing.
bool number(std::string_view word, double lo, double hi, double& value) {
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // Requiring the end of the word turns down "7x". A NaN parses but fails the comparisons, so it
    // is refused as well. `value` may be overwritten even when the result is false.
    return ec == std::errc() && end == word.data() + word.size() && value >= lo && value <= hi;
}

std::string fixed(double v, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

std::string status(const VirtualSensor& sensor) {
    const MeasurementModel m = sensor.model();
    const SensorOptions o = sensor.options();
    const VirtualSensor::FaultBurst burst = sensor.faultBurst();
    const Fault fault = burst.left > 0 ? burst.kind : o.fault.kind;
    const double ph = m.solutionPh() + m.drifted(std::chrono::steady_clock::now());
    return "ph " + fixed(ph, 2) + " hold " + (m.frozen() ? "on" : "off") + " drift " +
           fixed(m.drift(), 3) + " zero " + fixed(m.bias(), 1) + " slope " +
           fixed(m.slopePercent(), 1) + " temp " + fixed(m.temperature(), 1) + " fault " +
           faultName(fault) + " address " + std::to_string(sensor.address());
}

constexpr const char* kHelp = "ok commands: ph X, hold, release, drift R, zero MV, slope P, "
                              "temp C, fault KIND [N], fault off, address N, status, help";

} // namespace

std::string control(VirtualSensor& sensor, std::string_view line) {
    const std::vector<std::string_view> w = words(line);
    if (w.empty() || w[0].front() == '#')
        return {};
    const std::string_view command = w[0];
    const auto bad = [&](const std::string& why) { return "error: " + why; };
    // The command itself is w[0], hence n + 1. The handlers test this before they read w[1], which
    // a bare "ph" does not have.
    const auto takes = [&](std::size_t n) { return w.size() == n + 1; };
    double v = 0;
    const auto now = std::chrono::steady_clock::now();

    if (command == "ph") {
        if (!takes(1) || !number(w[1], 0, 14, v))
            return bad("ph takes a pH from 0 to 14");
        sensor.changeModel([&](MeasurementModel& m) {
            m.setSolutionPh(v);
            m.setDrift(0, now);
        });
    } else if (command == "hold" || command == "release") {
        if (!takes(0))
            return bad(std::string(command) + " takes no value");
        const bool hold = command == "hold";
        sensor.changeModel([&](MeasurementModel& m) {
            if (hold) {
                // The drifted pH is read before setDrift() clears the drift, and becomes the new
                // set value: pH 7 after two minutes of drift 0.1 is held at 7.2.
                const double ph = m.solutionPh() + m.drifted(now);
                m.setFrozen(true);
                m.setSolutionPh(ph);
                m.setDrift(0, now);
            } else {
                m.setFrozen(false);
            }
        });
    } else if (command == "drift") {
        if (!takes(1) || !number(w[1], -14, 14, v))
            return bad("drift takes pH per minute, -14 to 14");
        sensor.changeModel([&](MeasurementModel& m) { m.setDrift(v, now); });
    } else if (command == "zero") {
        if (!takes(1) || !number(w[1], -1000, 2500, v))
            return bad("zero takes mV from -1000 to 2500");
        sensor.changeModel([&](MeasurementModel& m) { m.setBias(v); });
    } else if (command == "slope") {
        if (!takes(1) || !number(w[1], 10, 150, v))
            return bad("slope takes percent of the ideal slope, 10 to 150");
        sensor.changeModel([&](MeasurementModel& m) { m.setSlopePercent(v); });
    } else if (command == "temp" || command == "temperature") {
        if (!takes(1) || !number(w[1], 0, 100, v))
            return bad("temp takes degrees Celsius from 0 to 100");
        sensor.changeModel([&](MeasurementModel& m) { m.setTemperature(v); });
    } else if (command == "fault") {
        if (takes(1) && (w[1] == "off" || w[1] == "none")) {
            sensor.setFault({});
        } else {
            const auto kind = w.size() >= 2 ? faultFromName(w[1]) : std::nullopt;
            double n = 1;
            // The range is tested first, so the cast to int sees only 1 to 1'000'000; the
            // comparison then refuses fractions such as 2.5. With no count, n stays 1.
            if (!kind || w.size() > 3 || (w.size() == 3 && !number(w[2], 1, 1e6, n)) ||
                n != double(int(n)))
                return bad("fault takes a kind (bad-crc, wrong-address, exception, truncated, "
                           "extra-bytes, noise, no-reply, split, hang-up) and a count, or off");
            sensor.faultNext(*kind, int(n));
        }
    } else if (command == "address") {
        if (!takes(1) || !number(w[1], 1, 247, v) || v != double(int(v)))
            return bad("address takes 1 to 247");
        sensor.setAddress(int(v));
    } else if (command == "status") {
        if (!takes(0))
            return bad("status takes no value");
    } else if (command == "help") {
        return kHelp;
    } else {
        return bad("unknown command '" + std::string(command) + "' (try help)");
    }
    return "ok " + status(sensor);
}

int openControlFifo(const std::string& path) {
    // An existing path is no failure yet: the checks below find out whether it is a FIFO.
    if (::mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST)
        return -1;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    if (!S_ISFIFO(st.st_mode)) {
        errno = ENOTSUP;
        return -1;
    }
    // Non-blocking only for the open itself, which would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Reads must block from here on: serveControl() would take one failing with EAGAIN for the end
    // of input.
    if (fd >= 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void serveControl(VirtualSensor& sensor, int fd, std::string reopen,
                  std::function<void(const std::string&)> answer) {
    // The thread holds the sensor by reference and nobody joins it, so the sensor must outlive it.
    // The path and the callback are moved in and belong to the thread.
    std::thread([&sensor, fd, reopen = std::move(reopen), answer = std::move(answer)] {
        int in = fd;
        std::string pending;
        char buffer[512];
        for (;;) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            // Zero bytes mean that no writer is left. The open below blocks until the next one
            // comes, so the loop does not spin on an idle FIFO.
            if (n <= 0) {
                if (reopen.empty())
                    return;
                ::close(in);
                in = ::open(reopen.c_str(), O_RDONLY | O_CLOEXEC);
                if (in < 0)
                    return;
                // A command cut off before its newline is dropped, so that it does not run
                // together with the next writer's first line.
                pending.clear();
                continue;
            }
            pending.append(buffer, std::size_t(n));
            std::size_t end;
            // One read may bring several commands or part of one; an unfinished line waits for its
            // newline. control() gets a view into `pending`, so the line is erased only after the
            // reply is made.
            while ((end = pending.find('\n')) != std::string::npos) {
                const std::string reply = control(sensor, std::string_view(pending).substr(0, end));
                pending.erase(0, end + 1);
                if (!reply.empty())
                    answer(reply);
            }
        }
    }).detach();
}

} // namespace phcom::sim
