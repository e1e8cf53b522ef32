// bench-spawn: starts a program N times and measures, each time, from just before the
// process is created to the moment it reports its window shown, by printing a line
// "SHOWN <CLOCK_MONOTONIC ns>" on its standard output.
//
//   bench-spawn --name NAME --runs N -- PROGRAM [ARG]...

#include "bench/benchutil.h"

#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

int main(int argc, char** argv) {
    std::string name = "startup";
    int runs = 20;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--name" && i + 1 < argc)
            name = argv[++i];
        else if (a == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (a == "--") {
            ++i;
            break;
        }
    }
    if (i >= argc) {
        std::fprintf(stderr, "usage: bench-spawn --name NAME --runs N -- PROGRAM [ARG]...\n");
        return 2;
    }
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        int out[2];
        if (pipe(out) != 0)
            return 1;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        pid_t pid = 0;
        const std::int64_t t0 = bench::nowNs();
        if (posix_spawn(&pid, argv[i], &fa, nullptr, argv + i, environ) != 0) {
            std::perror("posix_spawn");
            return 1;
        }
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        std::string text;
        char buf[512];
        ssize_t n;
        while ((n = read(out[0], buf, sizeof buf)) > 0)
            text.append(buf, std::size_t(n));
        close(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        const auto at = text.find("SHOWN ");
        if (at == std::string::npos || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "bench-spawn: run %d of %s failed (status %d): %s\n", r, argv[i],
                         status, text.c_str());
            return 1;
        }
        const std::int64_t shown = std::strtoll(text.c_str() + at + 6, nullptr, 10);
        ms.push_back(double(shown - t0) / 1e6);
    }
    bench::printSummary(name, ms, "ms");
    return 0;
}
