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

HostFile HostOpenArchive(const char* path) {
    return posix::OpenArchive(path);
}

HostFile HostOpenStandardInput() {
    return posix::NoteArchive(0);
}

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
    posix::SeekTo(file, offset);
}

std::int64_t HostFileSize(HostFile file) {
    return posix::FileSize(file);
}

std::int32_t HostReadAt(HostFile file, std::uint64_t offset, std::uint8_t* into, std::uint32_t count) {
    return posix::ReadAt(file, offset, into, count);
}

void HostClose(HostFile file) {
    posix::Close(file);
}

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
