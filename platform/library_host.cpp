// The host services of the library: the program runs inside the caller's
// process, so it changes nothing process-wide. No signal disposition, no
// standard descriptor, no question asked, no exit: the console is kept for
// the caller, answers fail, and the end of a run returns to LibraryRun.
#include "platform/library_host.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <pthread.h>

#include "platform/drop_bytes.h"
#include "platform/posix_files.h"

namespace {

// Descriptors never come near this (the kernel caps them far below), so a
// handle says by itself whether it is a descriptor or one of ours.
constexpr int kStreamBase = 0x40000000;
constexpr int kStreams = 8;
constexpr int kSinkHandle = kStreamBase + kStreams;
// A pass holds the archive, a volume and an output file at most; a few
// more in case.
constexpr int kDescriptors = 16;

struct Stream {
    bool open;
    bool owned;  // a volume the pass asked for: closed when done with
    const std::uint8_t* bytes;  // memory, when not null
    std::size_t size;
    LibraryReader reader;
    std::uint64_t position;
};

struct LibraryHostRecord {
    const LibraryPass* pass;
    LibraryOutcome* outcome;
    std::jmp_buf exit;
    Stream streams[kStreams];
    int descriptors[kDescriptors];
    bool lastOpenByPath;  // HostOpenedEntry speaks of a path's open only
    void* memory;
    std::size_t memorySize;
    // The console's last two messages, for the question's subject.
    char previous[sizeof LibraryOutcome::question];
    char current[sizeof LibraryOutcome::question];
    std::size_t currentLength;
} Library;

// Error-checking, so that a pass's callback calling the library again is
// told so instead of waiting for itself.
pthread_mutex_t PassLock = PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP;

void Track(int fd) {
    if (fd < 0) return;
    for (int& slot : Library.descriptors) {
        if (slot < 0) {
            slot = fd;
            return;
        }
    }
}

void Untrack(int fd) {
    for (int& slot : Library.descriptors) {
        if (slot == fd) slot = -1;
    }
}

Stream* StreamOf(HostFile file) {
    if (file < kStreamBase || file >= kStreamBase + kStreams) return nullptr;
    Stream& s = Library.streams[file - kStreamBase];
    return s.open ? &s : nullptr;
}

HostFile OpenStream(const Stream& from) {
    for (int i = 0; i < kStreams; ++i) {
        Stream& s = Library.streams[i];
        if (s.open) continue;
        s = from;
        s.open = true;
        s.position = 0;
        return kStreamBase + i;
    }
    if (from.owned && from.reader.close != nullptr) from.reader.close(from.reader.context);
    return kNoFile;
}

void CloseStream(Stream& s) {
    if (s.owned && s.reader.close != nullptr) s.reader.close(s.reader.context);
    s = {};
}

// The volume a name made from kLibraryArchiveName stands for: its digits
// before the extension (none for the first), 0 for any other name.
std::uint32_t VolumeOf(const char* path) {
    const std::size_t length = std::strlen(path);
    constexpr std::size_t kExtension = 4;  // ".olm"
    if (length <= kExtension || std::strcmp(path + length - kExtension, ".olm") != 0) return 0;
    std::size_t digits = length - kExtension;
    while (digits > 0 && path[digits - 1] >= '0' && path[digits - 1] <= '9') --digits;
    if (digits == length - kExtension) return 1;
    std::uint32_t number = 0;
    for (std::size_t i = digits; i < length - kExtension && number <= 65535; ++i) {
        number = number * 10 + static_cast<std::uint32_t>(path[i] - '0');
    }
    return number <= 65535 ? number : 0;
}

HostFile OpenPath(const char* path) {
    const HostFile fd = posix::OpenArchive(path);
    Track(fd);
    Library.lastOpenByPath = true;
    const LibraryPass& pass = *Library.pass;
    if (fd >= 0 && pass.opened != nullptr) pass.opened(pass.context, path, posix::OpenedEntry());
    return fd;
}

HostFile OpenVolume(std::uint32_t number) {
    const LibraryPass& pass = *Library.pass;
    // The system has no reason to give for the caller's streams.
    errno = 0;
    Stream s{};
    if (number == 1 && pass.source == LibrarySource::Memory) {
        s.bytes = pass.memory;
        s.size = pass.memorySize;
        return OpenStream(s);
    }
    if (number == 1) {
        s.reader = pass.reader;
        // A reader is read from its start on every pass, or only once.
        if (s.reader.seek != nullptr ? s.reader.seek(s.reader.context, 0) != 0 : Library.outcome->readerSpent) {
            return kNoFile;
        }
        return OpenStream(s);
    }
    if (pass.openVolume == nullptr || !pass.openVolume(pass.volumeContext, number, &s.reader)) return kNoFile;
    s.owned = true;
    if (s.reader.seek != nullptr && s.reader.seek(s.reader.context, 0) != 0) {
        CloseStream(s);
        return kNoFile;
    }
    return OpenStream(s);
}

// Reads from the reader until the request is filled or the stream ends.
std::int32_t ReadStream(Stream& s, std::uint8_t* into, std::uint32_t count) {
    if (s.bytes != nullptr) {
        const std::uint64_t left = s.position < s.size ? s.size - s.position : 0;
        const std::uint32_t got = left < count ? static_cast<std::uint32_t>(left) : count;
        if (got > 0) std::memcpy(into, s.bytes + s.position, got);
        s.position += got;
        return static_cast<std::int32_t>(got);
    }
    if (s.reader.seek == nullptr) Library.outcome->readerSpent = true;
    errno = 0;
    std::uint32_t total = 0;
    while (total < count) {
        const long got = s.reader.read(s.reader.context, into + total, count - total);
        if (got < 0 || static_cast<unsigned long>(got) > count - total) {
            if (total > 0) break;
            return -1;
        }
        if (got == 0) break;
        total += static_cast<std::uint32_t>(got);
    }
    s.position += total;
    return static_cast<std::int32_t>(total);
}

bool Seekable(const Stream& s) {
    return s.bytes != nullptr || s.reader.seek != nullptr;
}

bool StartsMessage(const char* bytes, std::size_t count) {
    if (count < 3 || bytes[0] != '\r' || bytes[1] != '\n') return false;
    for (std::size_t i = 2; i < count; ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') return true;
    }
    return false;
}

void CloseEverything() {
    for (Stream& s : Library.streams) {
        if (s.open) CloseStream(s);
    }
    for (int& fd : Library.descriptors) {
        if (fd >= 0) posix::Close(fd);
        fd = -1;
    }
}

// Kept apart so that no local of the caller lives across the longjmp.
__attribute__((noinline)) bool Enter(void (*entry)(int, char**), int argc, char** argv) {
    if (setjmp(Library.exit) != 0) return false;
    entry(argc, argv);
    return true;
}

}  // namespace

bool LibraryLock() {
    return pthread_mutex_lock(&PassLock) == 0;
}

void LibraryUnlock() {
    pthread_mutex_unlock(&PassLock);
}

void LibraryProvideMemory(void* block, std::size_t bytes) {
    Library.memory = block;
    Library.memorySize = bytes;
}

void LibraryRun(const LibraryPass& pass, void (*entry)(int, char**), int argc, char** argv, LibraryOutcome& outcome) {
    LibraryHostRecord& l = Library;
    l.pass = &pass;
    l.outcome = &outcome;
    for (Stream& s : l.streams) s = {};
    for (int& fd : l.descriptors) fd = -1;
    l.lastOpenByPath = false;
    l.previous[0] = '\0';
    l.current[0] = '\0';
    l.currentLength = 0;
    outcome.status = 1;
    outcome.stopped = false;
    outcome.asked = false;
    outcome.question[0] = '\0';
    outcome.cause[0] = '\0';
    // The program never returns from its entry: it ends in HostExit.
    (void)Enter(entry, argc, argv);
    CloseEverything();
    l.pass = nullptr;
    l.outcome = nullptr;
}

void LibraryStop(int status) {
    Library.outcome->status = status;
    Library.outcome->stopped = true;
    std::longjmp(Library.exit, 1);
}

void HostStartup() {}

// Kept for the caller: never lost.
ConsoleWrite HostConsoleWrite(const char* bytes, std::size_t count) {
    LibraryHostRecord& l = Library;
    if (StartsMessage(bytes, count)) {
        std::memcpy(l.previous, l.current, l.currentLength + 1);
        l.currentLength = 0;
        l.current[0] = '\0';
    }
    for (std::size_t i = 0; i < count && l.currentLength + 1 < sizeof l.current; ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') l.current[l.currentLength++] = bytes[i];
    }
    l.current[l.currentLength] = '\0';
    return ConsoleWrite::Written;
}

void HostConsoleToStandardError() {}

void HostErrorLine(const char* bytes, std::size_t count) {
    constexpr char kPrefix[] = "velt: ";
    constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
    if (count >= kPrefixLength && std::memcmp(bytes, kPrefix, kPrefixLength) == 0) {
        bytes += kPrefixLength;
        count -= kPrefixLength;
    }
    while (count > 0 && (bytes[count - 1] == '\n' || bytes[count - 1] == '\r')) --count;
    char* cause = Library.outcome->cause;
    const std::size_t kept = count < sizeof LibraryOutcome::cause - 1 ? count : sizeof LibraryOutcome::cause - 1;
    std::memcpy(cause, bytes, kept);
    cause[kept] = '\0';
}

const char* HostFailureText() {
    return posix::FailureText();
}

void HostAnswersFromTerminal() {}

// Nothing is ever asked of the caller: the question fails, as on a closed
// standard input, and its subject is kept.
int HostConsoleReadLine(char*, int) {
    LibraryOutcome& o = *Library.outcome;
    if (!o.asked) std::memcpy(o.question, Library.previous, sizeof o.question);
    o.asked = true;
    return -1;
}

HostFile HostOpenArchive(const char* path) {
    const LibraryPass& pass = *Library.pass;
    if (pass.source == LibrarySource::Path) return OpenPath(path);
    Library.lastOpenByPath = false;
    errno = 0;  // a volume the caller does not have was never a system's file
    const std::uint32_t number = VolumeOf(path);
    if (number == 0) return kNoFile;
    if (pass.source == LibrarySource::Volumes) {
        if (number > pass.volumeCount) return kNoFile;
        const HostFile fd = OpenPath(pass.volumePaths[number - 1]);
        Library.lastOpenByPath = false;  // the report names the path as given
        return fd;
    }
    return OpenVolume(number);
}

HostFile HostOpenStandardInput() {
    return kNoFile;
}

HostFile HostStandardOutput() {
    return kNoFile;
}

const char* HostOpenedEntry() {
    return Library.lastOpenByPath ? posix::OpenedEntry() : nullptr;
}

OutputProbe HostProbeOutput(const char* path) {
    return posix::ProbeOutput(path);
}

HostFile HostCreateOutput(const char* path, CreateMode mode) {
    const HostFile fd = posix::CreateOutput(path, mode);
    Track(fd);
    return fd;
}

std::int32_t HostRead(HostFile file, std::uint8_t* into, std::uint32_t count) {
    if (Stream* s = StreamOf(file)) return ReadStream(*s, into, count);
    if (file >= kStreamBase) return -1;
    return posix::Read(file, into, count);
}

std::int32_t HostWrite(HostFile file, const std::uint8_t* from, std::uint32_t count) {
    if (file == kSinkHandle) {
        if (Library.pass->data == nullptr) return -1;
        Library.pass->data(Library.pass->context, from, count);
        return static_cast<std::int32_t>(count);
    }
    if (file >= kStreamBase) return -1;
    return posix::Write(file, from, count);
}

void HostSkipForward(HostFile file, std::uint32_t distance) {
    Stream* s = StreamOf(file);
    if (s == nullptr) {
        if (file < kStreamBase) posix::SkipForward(file, distance);
        return;
    }
    if (s->bytes != nullptr) {
        s->position += distance;
        return;
    }
    if (s->reader.seek != nullptr) {
        if (s->reader.seek(s->reader.context, s->position + distance) == 0) s->position += distance;
        return;
    }
    DropBytes(distance, [s](std::uint8_t* into, std::uint32_t count) { return ReadStream(*s, into, count); });
}

void HostSeekTo(HostFile file, std::uint64_t offset) {
    Stream* s = StreamOf(file);
    if (s == nullptr) {
        if (file < kStreamBase) posix::SeekTo(file, offset);
        return;
    }
    if (s->bytes != nullptr) {
        s->position = offset;
    } else if (s->reader.seek != nullptr && s->reader.seek(s->reader.context, offset) == 0) {
        s->position = offset;
    }
}

std::int64_t HostFileSize(HostFile file) {
    Stream* s = StreamOf(file);
    if (s == nullptr) return file < kStreamBase ? posix::FileSize(file) : -1;
    if (s->bytes != nullptr) return static_cast<std::int64_t>(s->size);
    // A size is only of use where the stream can also be read again.
    return s->reader.seek != nullptr ? s->reader.size : -1;
}

std::int32_t HostReadAt(HostFile file, std::uint64_t offset, std::uint8_t* into, std::uint32_t count) {
    Stream* s = StreamOf(file);
    if (s == nullptr) return file < kStreamBase ? posix::ReadAt(file, offset, into, count) : -1;
    if (!Seekable(*s)) return -1;
    const std::uint64_t back = s->position;
    if (s->bytes == nullptr && s->reader.seek(s->reader.context, offset) != 0) return -1;
    s->position = offset;
    const std::int32_t got = ReadStream(*s, into, count);
    s->position = back;
    if (s->bytes == nullptr && s->reader.seek(s->reader.context, back) != 0) return -1;
    return got;
}

void HostClose(HostFile file) {
    if (Stream* s = StreamOf(file)) {
        CloseStream(*s);
        return;
    }
    if (file < 0 || file >= kStreamBase) return;
    Untrack(file);
    posix::Close(file);
}

void HostMakeDirectory(const char* path) {
    posix::MakeDirectory(path);
}

void HostSetDateTime(HostFile file, std::uint16_t date, std::uint16_t time) {
    if (file >= 0 && file < kStreamBase) posix::SetDateTime(file, date, time);
}

void HostReportRow(const HostRow& row) {
    const LibraryPass& pass = *Library.pass;
    if (pass.row != nullptr) pass.row(pass.context, row);
}

bool HostSelects(const char* path, std::uint32_t length, bool directory, bool selected) {
    const LibraryPass& pass = *Library.pass;
    return pass.selects != nullptr ? pass.selects(pass.context, path, length, directory, selected) : selected;
}

HostFile HostTestOutput() {
    return Library.pass->data != nullptr ? kSinkHandle : kNoFile;
}

void HostExit(int status) {
    Library.outcome->status = status;
    std::longjmp(Library.exit, 1);
}

const char* HostSelfPath() {
    return nullptr;
}

std::uint32_t HostMemoryLimit() {
    return 0xFFFFFFFFu;
}

void* HostStartupMemory(std::size_t bytes) {
    return bytes <= Library.memorySize ? Library.memory : nullptr;
}

// Nothing is ever asked of the caller: a password comes with the options.
int HostReadPassword(const char*, char*, int) {
    return -1;
}
