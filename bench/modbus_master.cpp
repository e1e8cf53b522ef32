// bench-modbus: the peer, a libmodbus RTU master reading the measurement registers (0 to
// 2, or --regs N from 0, function 3) of the sensor on DEVICE, timing each
// modbus_read_registers() call.
//
//   bench-modbus --device PATH [--baud B] [--regs N] [--reads N] [--idle-ms MS] [--over-ms MS]
//   [--name NAME]

#include "benchutil.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <modbus.h>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    std::string device, name = "libmodbus";
    int baud = 19200, reads = 1000, idleMs = 0, regs = 3;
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
        else if (a == "--regs")
            regs = std::clamp(std::atoi(argv[i + 1]), 1, 7);
        else if (a == "--over-ms")
            overMs = std::atof(argv[i + 1]);
        else if (a == "--name")
            name = argv[i + 1];
    }
    if (device.empty()) {
        std::fprintf(stderr, "usage: bench-modbus --device PATH [--baud B] [--reads N] "
                             "[--idle-ms MS] [--over-ms MS] [--name NAME]\n");
        return 2;
    }
    modbus_t* ctx = modbus_new_rtu(device.c_str(), baud, 'N', 8, 1);
    if (!ctx || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "bench-modbus: %s: %s\n", device.c_str(), modbus_strerror(errno));
        return 1;
    }
    modbus_set_response_timeout(ctx, 1, 0);
    std::vector<double> us;
    us.reserve(std::size_t(reads));
    int failures = 0;
    for (int r = 0; r < reads; ++r) {
        std::uint16_t values[7] = {};
        const std::int64_t t0 = bench::nowNs();
        const int got = modbus_read_registers(ctx, 0, regs, values);
        const std::int64_t t1 = bench::nowNs();
        if (got == regs)
            us.push_back(double(t1 - t0) / 1e3);
        else
            ++failures;
        if (idleMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(idleMs));
    }
    modbus_close(ctx);
    modbus_free(ctx);
    bench::printSummary(name, us, "us");
    bench::printValue(name + ".failed", failures, "reads");
    if (overMs > 0)
        bench::printValue(name + ".over_" + std::to_string(int(overMs)) + "ms",
                          double(std::count_if(us.begin(), us.end(),
                                               [&](double v) { return v > overMs * 1000; })),
                          "reads");
    return 0;
}
