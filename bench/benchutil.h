#pragma once

// Small helpers shared by the benchmark programs: a monotonic clock, summaries of samples
// and the memory figures of a process. Every figure is printed as one line
//   RESULT <name> n=<samples> min=<v> median=<v> p99=<v> max=<v> unit=<unit>
// or
//   VALUE <name> <v> <unit>
// so that bench/run can pick them up and compute ratios.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace bench {

// CLOCK_MONOTONIC in nanoseconds: the same clock in every process of a run.
inline std::int64_t nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

struct Summary {
    std::size_t n = 0;
    double min = 0, median = 0, p99 = 0, max = 0;
};

// Nearest-rank percentiles of the samples.
inline Summary summarize(std::vector<double> v) {
    Summary s;
    s.n = v.size();
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    auto rank = [&](double p) {
        std::size_t i = std::size_t(p * double(v.size()) + 0.999999);
        return v[std::min(v.size() - 1, i == 0 ? 0 : i - 1)];
    };
    s.min = v.front();
    s.median = rank(0.5);
    s.p99 = rank(0.99);
    s.max = v.back();
    return s;
}

inline void printSummary(const std::string& name, const std::vector<double>& samples,
                         const char* unit) {
    const Summary s = summarize(samples);
    std::printf("RESULT %s n=%zu min=%.3f median=%.3f p99=%.3f max=%.3f unit=%s\n", name.c_str(),
                s.n, s.min, s.median, s.p99, s.max, unit);
    std::fflush(stdout);
}

inline void printValue(const std::string& name, double v, const char* unit) {
    std::printf("VALUE %s %.6g %s\n", name.c_str(), v, unit);
    std::fflush(stdout);
}

// A field of /proc/<pid>/status in kB (VmRSS, VmHWM, ...), or -1.
inline long statusKb(const char* field, const char* pid = "self") {
    std::string path = std::string("/proc/") + pid + "/status";
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return -1;
    char line[256];
    long v = -1;
    const std::size_t len = std::strlen(field);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, field, len) == 0 && line[len] == ':') {
            v = std::strtol(line + len + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return v;
}

} // namespace bench
