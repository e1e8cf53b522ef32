// bench-modbus: the peer, a libmodbus RTU master reading the measurement registers (0 to
// 2, or --regs N from 0, function 3) of the sensor on DEVICE, timing each
// modbus_read_registers() call. With --period-ms the reads start every MS ms, as a poller's
// timer would start them; the CPU the process used and its wake-ups are printed, the floor of
// what polling costs on this machine. With --silence-us each read ends, as an RTU master that
// keeps the frame's end does, only once the line has been silent for US µs after the reply
// (a byte within that time is read and the silence starts again); NAME.reply_in is then the
// time to the reply alone, NAME the time with the silence.
//
//   bench-modbus --device PATH [--baud B] [--regs N] [--reads N] [--idle-ms MS | --period-ms MS]
//   [--over-ms MS] [--silence-us US] [--name NAME]

#include "bench/benchutil.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <modbus.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// Returns once `fd` has had nothing to read for `us` µs on end.
void awaitSilence(int fd, int us) {
    std::int64_t quietSince = bench::nowNs();
    for (;;) {
        const std::int64_t left = quietSince + std::int64_t(us) * 1000 - bench::nowNs();
        if (left <= 0)
            return;
        pollfd p{fd, POLLIN, 0};
        const timespec t{0, long(left)};
        if (::ppoll(&p, 1, &t, nullptr) <= 0)
            continue; // the time is up (or a signal): looked at again above
        char buf[64];
        if (::read(fd, buf, sizeof buf) > 0)
            quietSince = bench::nowNs();
        else
            return; // nothing readable after all (a hang-up): no silence to wait for
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string device, name = "libmodbus";
    int baud = 19200, reads = 1000, idleMs = 0, periodMs = 0, regs = 3, silenceUs = 0;
    double overMs = 0; // also count the reads longer than this
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--device")
            device = argv[i + 1];
        else if (a == "--baud")
            baud = std::atoi(argv[i + 1]);
        else if (a == "--reads")
            reads = std::atoi(argv[i + 1]);
        else if (a == "--idle-ms")
            idleMs = std::atoi(argv[i + 1]);
        else if (a == "--period-ms")
            periodMs = std::atoi(argv[i + 1]);
        else if (a == "--regs")
            regs = std::clamp(std::atoi(argv[i + 1]), 1, 7);
        else if (a == "--silence-us")
            silenceUs = std::max(0, std::atoi(argv[i + 1]));
        else if (a == "--over-ms")
            overMs = std::atof(argv[i + 1]);
        else if (a == "--name")
            name = argv[i + 1];
    }
    if (device.empty()) {
        std::fprintf(stderr, "usage: bench-modbus --device PATH [--baud B] [--reads N] "
                             "[--idle-ms MS | --period-ms MS] [--over-ms MS] [--silence-us US] "
                             "[--name NAME]\n");
        return 2;
    }
    modbus_t* ctx = modbus_new_rtu(device.c_str(), baud, 'N', 8, 1);
    if (!ctx || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "bench-modbus: %s: %s\n", device.c_str(), modbus_strerror(errno));
        return 1;
    }
    modbus_set_response_timeout(ctx, 1, 0);
    std::vector<double> us, replyIn;
    us.reserve(std::size_t(reads));
    replyIn.reserve(std::size_t(reads));
    int failures = 0;
    rusage ru0{}, ru1{};
    getrusage(RUSAGE_SELF, &ru0);
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < reads; ++r) {
        if (periodMs > 0)
            std::this_thread::sleep_until(start + std::chrono::milliseconds(periodMs) * r);
        std::uint16_t values[7] = {};
        const std::int64_t t0 = bench::nowNs();
        const int got = modbus_read_registers(ctx, 0, regs, values);
        const std::int64_t in = bench::nowNs();
        if (silenceUs > 0)
            awaitSilence(modbus_get_socket(ctx), silenceUs);
        const std::int64_t t1 = bench::nowNs();
        if (got == regs) {
            us.push_back(double(t1 - t0) / 1e3);
            replyIn.push_back(double(in - t0) / 1e3);
        } else
            ++failures;
        if (idleMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(idleMs));
    }
    getrusage(RUSAGE_SELF, &ru1);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    modbus_close(ctx);
    modbus_free(ctx);
    bench::printSummary(name, us, "us");
    if (silenceUs > 0)
        bench::printSummary(name + ".reply_in", replyIn, "us");
    if (periodMs > 0) {
        const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
        const double cpu = seconds(ru1.ru_utime) - seconds(ru0.ru_utime) + seconds(ru1.ru_stime) -
                           seconds(ru0.ru_stime);
        bench::printValue(name + ".cpu_process_per_hour", cpu * 3600 / elapsed, "s/h");
        bench::printValue(name + ".wakeups_per_poll", double(ru1.ru_nvcsw - ru0.ru_nvcsw) / reads,
                          "switches");
    }
    bench::printValue(name + ".failed", failures, "reads");
    if (overMs > 0)
        bench::printValue(name + ".over_" + std::to_string(int(overMs)) + "ms",
                          double(std::count_if(us.begin(), us.end(),
                                               [&](double v) { return v > overMs * 1000; })),
                          "reads");
    return 0;
}
