#include "tests/support/terminal.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "tests/support/runner.h"

namespace velt_test {
namespace {

bool SameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void Drain(int master, std::string& screen, int waitMs) {
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, waitMs) > 0) {
        char buffer[4096];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) return;
        screen.append(buffer, static_cast<std::size_t>(got));
        waitMs = 0;
    }
}

}  // namespace

TerminalRun RunOnTerminal(const std::vector<std::string>& args, const std::string& cwd, const std::string& typed,
                          bool interrupt) {
    TerminalRun run;
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
    termios before{};
    tcgetattr(slave, &before);

    std::vector<std::string> storage{VeltBinary()};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(master);
        close(slave);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        const char* environment[] = {"TZ=UTC", "LC_ALL=C", nullptr};
        execve(argv[0], argv.data(), const_cast<char**>(environment));
        _exit(127);
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool sent = false;
    int status = 0;
    for (;;) {
        Drain(master, run.screen, 20);
        if (!sent && run.screen.find("Password: ") != std::string::npos) {
            run.prompted = true;
            termios now{};
            tcgetattr(slave, &now);
            run.echoOff = (now.c_lflag & ECHO) == 0;
            const std::string keys = interrupt ? std::string(1, static_cast<char>(now.c_cc[VINTR])) : typed + "\n";
            (void)!write(master, keys.data(), keys.size());
            sent = true;
        }
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (std::chrono::steady_clock::now() > deadline) {
            run.timedOut = true;
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
    }
    Drain(master, run.screen, 50);
    termios after{};
    tcgetattr(slave, &after);
    run.modesKept = SameModes(before, after);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    close(master);
    close(slave);
    return run;
}

}  // namespace velt_test
