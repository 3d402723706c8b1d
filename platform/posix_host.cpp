// The host services on POSIX systems.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include "platform/host.h"
#include "platform/posix_files.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Room for the program's whole path.
constexpr std::size_t kPathRoom = 4096;
char SelfPathText[kPathRoom];

// Where console text goes and answers come from.
int ConsoleOut = 1;
// Standard input, or the terminal once it is asked for: -1 means unopened.
int AnswersIn = 0;
bool AnswersFromTerminal = false;

}  // namespace

void HostStartup() {
    // A standard descriptor that is closed would be taken by the archive or
    // a member's file: console text would land in the member, and archive
    // bytes would answer questions. Its place is held by /dev/null opened
    // for reading only: reads end at once and writes fail with EBADF, as
    // they would on the closed descriptor, so data or a report meant for a
    // closed standard output are never quietly dropped.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        int stand = open("/dev/null", O_RDONLY);
        if (stand < 0) stand = open("/", O_RDONLY | O_DIRECTORY);  // reads and writes fail
        if (stand >= 0 && stand != fd) {
            dup2(stand, fd);
            close(stand);
        }
    }
    // Read now: later in the run the descriptor limit may leave no room to
    // read the zone's file, and dates would come out as UTC.
    tzset();
    // A closed console is a failed write, and a file-size limit a short
    // write: both are reported by the program, not by a signal.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

ConsoleWrite HostConsoleWrite(const char* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t done = write(ConsoleOut, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return errno == EPIPE ? ConsoleWrite::ReaderGone : ConsoleWrite::Failed;
        if (done == 0) {
            // No error and no progress: nothing more will go.
            errno = EIO;
            return ConsoleWrite::Failed;
        }
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
    return ConsoleWrite::Written;
}

void HostConsoleToStandardError() {
    ConsoleOut = 2;
}

void HostErrorLine(const char* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t done = write(2, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
}

const char* HostFailureText() {
    return posix::FailureText();
}

void HostAnswersFromTerminal() {
    AnswersFromTerminal = true;
    AnswersIn = -1;
}

int HostConsoleReadLine(char* line, int capacity) {
    if (AnswersIn < 0 && AnswersFromTerminal) {
        // Opened at the first question: a run that asks nothing needs no terminal.
        do {
            AnswersIn = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
        } while (AnswersIn < 0 && errno == EINTR);
        if (AnswersIn < 0) {
            AnswersFromTerminal = false;
            return -1;
        }
    }
    if (AnswersIn < 0) return -1;
    // One byte at a time, so that the next question finds the next line.
    int kept = 0;
    bool any = false;
    for (;;) {
        char c;
        ssize_t got = read(AnswersIn, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        any = true;
        if (kept < capacity) line[kept++] = c;
        if (c == '\n') break;
    }
    return any ? kept : 0;
}

namespace {

// An archive opened by a name that leads back to standard input
// (/dev/stdin, /proc/self/fd/0, the file redirected in) would answer the
// questions with its own bytes.
void AnswersAwayFrom(HostFile fd) {
    if (fd < 0 || AnswersIn != 0) return;
    struct stat archive, input;
    if (fstat(fd, &archive) != 0 || fstat(0, &input) != 0) return;
    if (input.st_dev == archive.st_dev && input.st_ino == archive.st_ino) HostAnswersFromTerminal();
}

// Where the archive starts in standard input: a descriptor read or moved
// before the program started counts from its position, not from byte 0.
off_t InputStart = 0;

off_t StartOf(HostFile file) {
    return file == 0 ? InputStart : 0;
}

}  // namespace

HostFile HostOpenArchive(const char* path) {
    const HostFile fd = posix::OpenArchive(path);
    AnswersAwayFrom(fd);
    return fd;
}

HostFile HostOpenStandardInput() {
    const off_t at = lseek(0, 0, SEEK_CUR);
    InputStart = at > 0 ? at : 0;
    return posix::NoteArchive(0);}

HostFile HostStandardOutput() {
    return 1;
}

const char* HostOpenedEntry() {
    return posix::OpenedEntry();
}

OutputProbe HostProbeOutput(const char* path) {
    return posix::ProbeOutput(path);
}

HostFile HostCreateOutput(const char* path, CreateMode mode) {
    return posix::CreateOutput(path, mode);
}

std::int32_t HostRead(HostFile file, std::uint8_t* into, std::uint32_t count) {
    return posix::Read(file, into, count);
}

std::int32_t HostWrite(HostFile file, const std::uint8_t* from, std::uint32_t count) {
    return posix::Write(file, from, count);
}

void HostSkipForward(HostFile file, std::uint32_t distance) {
    posix::SkipForward(file, distance);
}

void HostSeekTo(HostFile file, std::uint64_t offset) {
    posix::SeekTo(file, static_cast<std::uint64_t>(StartOf(file)) + offset);
}

std::int64_t HostFileSize(HostFile file) {
    const std::int64_t size = posix::FileSize(file);
    const off_t start = StartOf(file);
    if (size < 0) return size;
    return size > start ? size - start : 0;
}

std::int32_t HostReadAt(HostFile file, std::uint64_t offset, std::uint8_t* into, std::uint32_t count) {
    return posix::ReadAt(file, static_cast<std::uint64_t>(StartOf(file)) + offset, into, count);
}

void HostClose(HostFile file) {
    // The descriptor may come back for an output file, which counts from 0.
    if (file == 0) InputStart = 0;
    posix::Close(file);}

void HostMakeDirectory(const char* path) {
    posix::MakeDirectory(path);
}

void HostSetDateTime(HostFile file, std::uint16_t date, std::uint16_t time) {
    posix::SetDateTime(file, date, time);
}

void HostReportRow(const HostRow&) {}

bool HostSelects(const char*, std::uint32_t, bool, bool selected) {
    return selected;
}

HostFile HostTestOutput() {
    return kNoFile;
}

void HostExit(int status) {
    _exit(status);
}

const char* HostSelfPath() {
    ssize_t length = readlink("/proc/self/exe", SelfPathText, sizeof SelfPathText - 1);
    if (length <= 0) return nullptr;
    SelfPathText[length] = '\0';
    return SelfPathText;
}

std::uint32_t HostMemoryLimit() {
    return 0xFFFFFFFFu;
}

void* HostStartupMemory(std::size_t bytes) {
    return std::malloc(bytes);
}

namespace {

// The terminal while the password is read without echo: a signal that ends
// the run there puts its modes back before the process dies.
struct PromptTerminal {
    int fd = -1;
    struct termios saved;
} Prompting;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void RestoreTerminalAndDie(int number) {
    if (Prompting.fd >= 0) {
        (void)tcsetattr(Prompting.fd, TCSANOW, &Prompting.saved);
        (void)!write(Prompting.fd, "\n", 1);
    }
    // SA_RESETHAND made the disposition the default again and SA_NODEFER
    // lets the signal through at once.
    raise(number);
}

}  // namespace

int HostReadPassword(const char* prompt, char* into, int capacity) {
    int fd;
    do {
        fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct termios saved;
    if (tcgetattr(fd, &saved) != 0) {
        close(fd);
        return -1;
    }
    Prompting.saved = saved;
    Prompting.fd = fd;
    // The handlers come first, so that a signal at any point finds the
    // modes to restore. A signal the caller ignores stays ignored.
    struct sigaction dying = {};
    dying.sa_handler = RestoreTerminalAndDie;
    dying.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&dying.sa_mask);
    struct sigaction before[sizeof kEndingSignals / sizeof kEndingSignals[0]];
    for (std::size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
        sigaction(kEndingSignals[i], nullptr, &before[i]);
        if (before[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &dying, nullptr);
    }
    struct termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    // Echo goes off before the prompt shows, and what was typed ahead of it
    // (echoed already) is dropped.
    (void)tcsetattr(fd, TCSAFLUSH, &silent);
    (void)!write(fd, prompt, std::strlen(prompt));
    int length = 0;
    for (;;) {
        char c;
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || c == '\n') break;
        if (length < capacity) into[length] = c;
        ++length;
    }
    (void)tcsetattr(fd, TCSANOW, &saved);
    // The Enter was not echoed.
    (void)!write(fd, "\n", 1);
    for (std::size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
        if (before[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &before[i], nullptr);
    }
    Prompting.fd = -1;
    close(fd);
    return length;
}
