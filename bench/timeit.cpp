// timeit: runs a command several times and reports the median, fastest and
// slowest CPU seconds (user and system, as the kernel accounts the child)
// and the largest peak resident set, then the median wall-clock seconds.
//   timeit ROUNDS IN OUT -- COMMAND ARGS...
// IN and OUT name the command's standard input and output ("-" leaves them
// as they are). Prints: median min max CPU seconds, peak RSS in KiB, median
// wall seconds. CPU time is what a loaded machine leaves steady: the wall
// clock also counts the time the command waited for a processor.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || std::string(argv[4]) != "--") {
        std::fprintf(stderr, "usage: timeit ROUNDS IN OUT -- COMMAND ARGS...\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const std::string in = argv[2], out = argv[3];
    std::vector<double> seconds, walls;
    long peak = 0;
    for (int round = 0; round < rounds; ++round) {
        const double start = Now();
        pid_t pid = fork();
        if (pid == 0) {
            if (in != "-") {
                int fd = open(in.c_str(), O_RDONLY);
                if (fd < 0 || dup2(fd, 0) < 0) _exit(126);
            }
            if (out != "-") {
                int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
            }
            execvp(argv[5], argv + 5);
            _exit(127);
        }
        int status = 0;
        struct rusage usage;
        if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "timeit: %s failed (status %d)\n", argv[5], status);
            return 1;
        }
        walls.push_back(Now() - start);
        seconds.push_back(static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6);
        peak = std::max(peak, usage.ru_maxrss);
    }
    const auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    const double cpu = median(seconds);
    std::printf("%.6f %.6f %.6f %ld %.6f\n", cpu, seconds.front(), seconds.back(), peak, median(walls));
    return 0;
}
