// The host services on POSIX systems.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include "platform/host.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Paths longer than this cannot be opened by the fallback search anyway.
constexpr std::size_t kPathRoom = 4096;
char SelfPathText[kPathRoom];
char DirectoryPart[kPathRoom];

// Where console text goes and answers come from.
int ConsoleOut = 1;
// Standard input, or the terminal once it is asked for: -1 means unopened.
int AnswersIn = 0;
bool AnswersFromTerminal = false;

// The archive or volume open now: a member's path that names it is refused.
struct ArchiveIdentity {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
} ArchiveInUse;

int OpenNoFollow(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = open(path, flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

HostFile Blocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// Opened without blocking, so that a FIFO with no writer does not hold the
// run; reads then wait for data as usual.
int OpenForReading(int dirFd, const char* path) {
    int fd;
    do {
        fd = openat(dirFd, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    return fd >= 0 ? Blocking(fd) : fd;
}

bool IsOpenArchive(const struct stat& st) {
    return ArchiveInUse.fd >= 0 && st.st_dev == ArchiveInUse.device && st.st_ino == ArchiveInUse.inode;
}

bool WritableRegular(const struct stat& st) {
    return S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0 && !IsOpenArchive(st);
}

HostFile CreateExclusively(const char* path) {
    const int fd = OpenNoFollow(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) return errno == EEXIST ? kFileAppeared : kNoFile;
    return Blocking(fd);
}

bool SameIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a);
        unsigned char y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
        if (x == 0) return true;
    }
}

// Opens the one entry of `dirFd` whose name matches `name` ignoring ASCII
// case; a second match makes the choice ambiguous, and nothing is opened.
// The entry that the last case-ignoring open took, for HostOpenedEntry.
char MatchedEntry[256];
const char* OpenedEntry;

void NoteMatch(const char* entry) {
    const std::size_t length = std::strlen(entry);
    if (length >= sizeof MatchedEntry) return;
    std::memcpy(MatchedEntry, entry, length + 1);
}

int OpenSingleMatch(int dirFd, const char* name) {
    int found = -1;
    bool ambiguous = false;
#if defined(__linux__)
    // getdents64 reads into our own buffer, so the search allocates nothing.
    alignas(8) static char entries[8192];
    for (;;) {
        ssize_t got = getdents64(dirFd, entries, sizeof entries);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            auto* entry = reinterpret_cast<struct dirent64*>(entries + at);
            at += entry->d_reclen;
            if (!SameIgnoringCase(entry->d_name, name)) continue;
            if (found >= 0) {
                ambiguous = true;
                break;
            }
            found = OpenForReading(dirFd, entry->d_name);
            if (found < 0) found = -2;  // counted as a match all the same
            NoteMatch(entry->d_name);
        }
        if (ambiguous) break;
    }
#else
    DIR* dir = fdopendir(dup(dirFd));
    if (dir != nullptr) {
        while (struct dirent* entry = readdir(dir)) {
            if (!SameIgnoringCase(entry->d_name, name)) continue;
            if (found != -1) {
                ambiguous = true;
                break;
            }
            found = OpenForReading(dirFd, entry->d_name);
            if (found < 0) found = -2;
            NoteMatch(entry->d_name);
        }
        closedir(dir);
    }
#endif
    if (ambiguous) {
        if (found >= 0) close(found);
        return -1;
    }
    return found >= 0 ? found : -1;
}

}  // namespace

void HostStartup() {
    // A standard descriptor that is closed would be taken by the archive or
    // a member's file: console text would land in the member, and archive
    // bytes would answer questions. Closed, the console is /dev/null.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        int stand = open("/dev/null", O_RDWR);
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

void HostConsoleWrite(const char* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t done = write(ConsoleOut, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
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
    return errno != 0 ? std::strerror(errno) : "";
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

HostFile OpenArchiveByName(const char* path) {
    OpenedEntry = nullptr;
    MatchedEntry[0] = '\0';
    int fd = OpenForReading(AT_FDCWD, path);
    if (fd >= 0 || errno != ENOENT) return fd;

    const char* slash = std::strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    if (*name == '\0') return -1;
    int dirFd;
    if (slash == nullptr) {
        dirFd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
        std::size_t length = static_cast<std::size_t>(slash - path);
        if (length == 0) length = 1;  // the root directory
        if (length >= kPathRoom) return -1;
        std::memcpy(DirectoryPart, path, length);
        DirectoryPart[length] = '\0';
        dirFd = open(DirectoryPart, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (dirFd < 0) return -1;
    fd = OpenSingleMatch(dirFd, name);
    close(dirFd);
    if (fd >= 0 && MatchedEntry[0] != '\0') OpenedEntry = MatchedEntry;
    return fd;
}

HostFile InUse(HostFile fd) {
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0) ArchiveInUse = {fd, st.st_dev, st.st_ino};
    return fd;
}

}  // namespace

HostFile HostOpenArchive(const char* path) {
    return InUse(OpenArchiveByName(path));
}

HostFile HostOpenStandardInput() {
    return InUse(0);
}

HostFile HostStandardOutput() {
    return 1;
}

const char* HostOpenedEntry() {
    return OpenedEntry;
}

OutputProbe HostProbeOutput(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0) return errno == ENOENT ? OutputProbe::Absent : OutputProbe::Refused;
    if (!WritableRegular(st)) return OutputProbe::Occupied;
    int fd = OpenNoFollow(path, O_RDWR);
    if (fd < 0) return OutputProbe::Occupied;
    close(fd);
    return OutputProbe::Exists;
}

HostFile HostCreateOutput(const char* path, CreateMode mode) {
    if (mode == CreateMode::New) return CreateExclusively(path);
    // Open without creating or truncating and check what was opened: a
    // link, a device, a read-only file or the archive is never touched.
    const int fd = OpenNoFollow(path, O_WRONLY);
    if (fd < 0) return errno == ENOENT ? CreateExclusively(path) : kNoFile;
    struct stat st;
    if (fstat(fd, &st) != 0 || !WritableRegular(st)) {
        close(fd);
        return kNoFile;
    }
    if (st.st_nlink > 1) {
        // Its other names keep their bytes: this name gets a new file.
        close(fd);
        if (unlink(path) != 0) return kNoFile;
        return CreateExclusively(path);
    }
    if (ftruncate(fd, 0) != 0) {
        close(fd);
        return kNoFile;
    }
    return Blocking(fd);
}

std::int32_t HostRead(HostFile file, std::uint8_t* into, std::uint32_t count) {
    std::uint32_t total = 0;
    while (total < count) {
        ssize_t got = read(file, into + total, count - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        total += static_cast<std::uint32_t>(got);
    }
    return static_cast<std::int32_t>(total);
}

std::int32_t HostWrite(HostFile file, const std::uint8_t* from, std::uint32_t count) {
    std::uint32_t total = 0;
    if (count == 0) return write(file, from, 0) < 0 ? -1 : 0;
    while (total < count) {
        ssize_t done = write(file, from + total, count - total);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return total > 0 ? static_cast<std::int32_t>(total) : -1;
        if (done == 0) break;
        total += static_cast<std::uint32_t>(done);
    }
    return static_cast<std::int32_t>(total);
}

void HostSkipForward(HostFile file, std::uint32_t distance) {
    if (lseek(file, static_cast<off_t>(distance), SEEK_CUR) >= 0 || errno != ESPIPE) return;
    // A pipe cannot seek: read the bytes and drop them.
    static std::uint8_t sink[4096];
    while (distance > 0) {
        std::uint32_t piece = distance < sizeof sink ? distance : static_cast<std::uint32_t>(sizeof sink);
        std::int32_t got = HostRead(file, sink, piece);
        if (got <= 0) return;
        distance -= static_cast<std::uint32_t>(got);
    }
}

void HostSeekTo(HostFile file, std::uint64_t offset) {
    (void)lseek(file, static_cast<off_t>(offset), SEEK_SET);
}

std::int64_t HostFileSize(HostFile file) {
    struct stat st;
    if (fstat(file, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

std::int32_t HostReadAt(HostFile file, std::uint64_t offset, std::uint8_t* into, std::uint32_t count) {
    std::uint32_t total = 0;
    while (total < count) {
        ssize_t got = pread(file, into + total, count - total, static_cast<off_t>(offset + total));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        total += static_cast<std::uint32_t>(got);
    }
    return static_cast<std::int32_t>(total);
}

void HostClose(HostFile file) {
    if (file < 0) return;
    if (file == ArchiveInUse.fd) ArchiveInUse = {};
    close(file);
}

void HostMakeDirectory(const char* path) {
    (void)mkdir(path, 0777);
}

void HostSetDateTime(HostFile file, std::uint16_t date, std::uint16_t time) {
    struct tm when = {};
    when.tm_year = 80 + (date >> 9);
    when.tm_mon = ((date >> 5) & 15) - 1;
    when.tm_mday = date & 31;
    when.tm_hour = time >> 11;
    when.tm_min = (time >> 5) & 63;
    when.tm_sec = (time & 31) * 2;
    when.tm_isdst = -1;
    std::time_t seconds = mktime(&when);
    struct timespec both[2];
    both[0].tv_sec = seconds;
    both[0].tv_nsec = 0;
    both[1] = both[0];
    (void)futimens(file, both);
}

void HostExit(int status) {
    _exit(status);
}

void HostArguments(int*, char***) {}

// "/" begins absolute paths here, so only "-" starts a switch; every
// name a member gives is storable.
char HostPathSeparator() {
    return '/';
}

char HostSwitchCharacter() {
    return '-';
}

void HostOutputRoot(std::uint32_t) {}

std::uint32_t HostWritableName(char*, std::uint32_t length, std::uint32_t, bool) {
    return length;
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
