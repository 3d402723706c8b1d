// The file rules that the POSIX hosts share.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include "platform/posix_files.h"
#include "platform/ascii.h"
#include "platform/drop_bytes.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace posix {
namespace {

// Paths longer than this cannot be opened by the fallback search anyway.
constexpr std::size_t kPathRoom = 4096;
char DirectoryPart[kPathRoom];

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

// A FIFO waits for its writer here, as `cat` does: opened without waiting,
// it would read as empty while the writer has yet to start.
int OpenForReading(int dirFd, const char* path) {
    int fd;
    do {
        fd = openat(dirFd, path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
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

// The entry that the last case-ignoring open took, for HostOpenedEntry.
char MatchedEntry[256];
const char* LastMatch;

void NoteMatch(const char* entry) {
    const std::size_t length = std::strlen(entry);
    if (length >= sizeof MatchedEntry) return;
    std::memcpy(MatchedEntry, entry, length + 1);
}

// Opens the one entry of `dirFd` whose name matches `name` ignoring ASCII
// case; a second match makes the choice ambiguous, and nothing is opened.
// The whole directory is read first: a FIFO among the matches would
// otherwise hold the run waiting for a writer before the second is seen.
int OpenSingleMatch(int dirFd, const char* name) {
    int matches = 0;
#if defined(__linux__)
    // getdents64 reads into our own buffer, so the search allocates nothing.
    alignas(8) static char entries[8192];
    while (matches < 2) {
        ssize_t got = getdents64(dirFd, entries, sizeof entries);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got && matches < 2;) {
            auto* entry = reinterpret_cast<struct dirent64*>(entries + at);
            at += entry->d_reclen;
            if (!SameIgnoringAsciiCase(entry->d_name, name)) continue;
            if (++matches == 1) NoteMatch(entry->d_name);
        }
    }
#else
    DIR* dir = fdopendir(dup(dirFd));
    if (dir != nullptr) {
        while (matches < 2) {
            struct dirent* entry = readdir(dir);
            if (entry == nullptr) break;
            if (!SameIgnoringAsciiCase(entry->d_name, name)) continue;
            if (++matches == 1) NoteMatch(entry->d_name);
        }
        closedir(dir);
    }
#endif
    if (matches != 1 || MatchedEntry[0] == '\0') return -1;
    return OpenForReading(dirFd, MatchedEntry);
}

HostFile OpenArchiveByName(const char* path) {
    LastMatch = nullptr;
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
    if (fd >= 0 && MatchedEntry[0] != '\0') LastMatch = MatchedEntry;
    return fd;
}

}  // namespace

HostFile NoteArchive(HostFile fd) {
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0) ArchiveInUse = {fd, st.st_dev, st.st_ino};
    return fd;
}

HostFile OpenArchive(const char* path) {
    return NoteArchive(OpenArchiveByName(path));
}

const char* OpenedEntry() {
    return LastMatch;
}

OutputProbe ProbeOutput(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0) return errno == ENOENT ? OutputProbe::Absent : OutputProbe::Refused;
    if (!WritableRegular(st)) return OutputProbe::Occupied;
    int fd = OpenNoFollow(path, O_RDWR);
    if (fd < 0) return OutputProbe::Occupied;
    close(fd);
    return OutputProbe::Exists;
}

HostFile CreateOutput(const char* path, CreateMode mode) {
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

std::int32_t Read(HostFile file, std::uint8_t* into, std::uint32_t count) {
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

std::int32_t Write(HostFile file, const std::uint8_t* from, std::uint32_t count) {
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

void SkipForward(HostFile file, std::uint32_t distance) {
    if (lseek(file, static_cast<off_t>(distance), SEEK_CUR) >= 0 || errno != ESPIPE) return;
    DropBytes(distance, [file](std::uint8_t* into, std::uint32_t count) { return Read(file, into, count); });
}

void SeekTo(HostFile file, std::uint64_t offset) {
    (void)lseek(file, static_cast<off_t>(offset), SEEK_SET);
}

std::int64_t FileSize(HostFile file) {
    struct stat st;
    if (fstat(file, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

std::int32_t ReadAt(HostFile file, std::uint64_t offset, std::uint8_t* into, std::uint32_t count) {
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

void Close(HostFile file) {
    if (file < 0) return;
    if (file == ArchiveInUse.fd) ArchiveInUse = {};
    close(file);
}

void MakeDirectory(const char* path) {
    (void)mkdir(path, 0777);
}

void SetDateTime(HostFile file, std::uint16_t date, std::uint16_t time) {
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

const char* FailureText() {
    return errno != 0 ? std::strerror(errno) : "";
}


}  // namespace posix
