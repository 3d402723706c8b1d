#include "tests/support/fake_host.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>

#include "base/buffers.h"
#include "base/run_state.h"
#include "driver/velt.h"
#include "platform/host.h"

namespace fake {
namespace {

// The path is kept instead of a pointer to the file, so a read through a handle whose file has
// left the map fails cleanly with -1.
struct OpenFile {
    std::string path;
    std::uint64_t pos = 0;
    bool output = false;
};

Host TheHost;
std::map<int, OpenFile> Handles;
// Numbers start above 1, which HostStandardOutput hands out without an entry in Handles.
int NextHandle = 3;
std::jmp_buf ExitJump;
int ExitStatus;
// Never destroyed, so that the last run's block is still reachable when
// the leak checker looks at process exit.
std::vector<void*>& StartupBlocks = *new std::vector<void*>;
// Counts what HostRead delivers over all handles in this run, for comparison with readFaultAt.
// HostReadAt does not add to it.
long long ArchiveBytesRead;

std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return s;
}

std::string Parent(const std::string& path) {
    std::size_t slash = path.rfind('/');
    // The parent of "d/a" is "d", of "/a" is "/", and of "a" is empty.
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

bool ParentIsDirectory(const std::string& path) {
    std::string parent = Parent(path);
    // A bare name lies in the current directory, which needs no entry in the map. Any other parent
    // must have one, "/" included.
    if (parent.empty()) return true;
    auto it = TheHost.files.find(parent);
    return it != TheHost.files.end() && it->second.directory && !it->second.symlink;
}

int OpenHandle(const std::string& path, bool output) {
    int handle = NextHandle++;
    Handles[handle] = OpenFile{path, 0, output};
    return handle;
}

std::uint64_t SizeOf(const File& f) {
    return f.data.size() + f.holeSize;
}

// Copies the file's bytes from `offset` on, its hole as zeros; returns the
// count copied.
std::uint32_t CopyOut(const File& f, std::uint64_t offset, std::uint8_t* into, std::uint32_t count) {
    const std::uint64_t size = SizeOf(f);
    if (offset >= size) return 0;
    // The comparison is made in 64 bits and narrowed only once the result fits, so files past 4
    // GiB work.
    const std::uint32_t got = size - offset < count ? static_cast<std::uint32_t>(size - offset) : count;
    // Each turn copies up to the next border of the hole. With 10 data bytes and a hole of 100 at
    // 4, offsets 0 to 3 come from the data, 4 to 103 are zeros, and 104 maps back to data byte 4.
    for (std::uint32_t done = 0; done < got;) {
        const std::uint64_t at = offset + done;
        std::uint32_t part;
        if (at < f.holeAt) {
            part = static_cast<std::uint32_t>(std::min<std::uint64_t>(got - done, f.holeAt - at));
            std::memcpy(into + done, f.data.data() + at, part);
        } else if (at < f.holeAt + f.holeSize) {
            part = static_cast<std::uint32_t>(std::min<std::uint64_t>(got - done, f.holeAt + f.holeSize - at));
            std::memset(into + done, 0, part);
        } else {
            part = got - done;
            std::memcpy(into + done, f.data.data() + (at - f.holeSize), part);
        }
        done += part;
    }
    return got;
}

// Kept apart so that no local of the caller lives across the longjmp.
__attribute__((noinline)) void Enter(int argc, char** argv) {
    // setjmp gives 0 the first time and the program runs; the longjmp in HostExit makes it give 1,
    // and Enter simply returns.
    if (setjmp(ExitJump) == 0) ProgramEntry(argc, argv);
}

}  // namespace

Host& Current() {
    return TheHost;
}

Host& Fresh() {
    TheHost = Host{};
    return TheHost;
}

int Run(const std::vector<std::string>& args) {
    std::vector<std::string> storage;
    storage.push_back("velt");
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into storage, so it must be complete before this loop and must not change
    // while the program runs.
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    // The previous run's memory is freed only now, so a test can still look at it after Run has
    // returned.
    for (void* block : StartupBlocks) std::free(block);
    StartupBlocks.clear();
    Handles.clear();
    NextHandle = 3;
    ArchiveBytesRead = 0;
    Enter(static_cast<int>(storage.size()), argv.data());
    return ExitStatus;
}

}  // namespace fake

using fake::TheHost;

void HostStartup() {}

ConsoleWrite HostConsoleWrite(const char* bytes, std::size_t count) {
    fake::Host& h = TheHost;
    h.consoleWrites.push_back(count);
    if (h.consoleRoom >= 0 && h.console.size() + count > static_cast<std::size_t>(h.consoleRoom)) {
        const std::size_t fits = static_cast<std::size_t>(h.consoleRoom) - std::min(h.console.size(), static_cast<std::size_t>(h.consoleRoom));
        h.console.append(bytes, fits);
        return h.consoleReaderGone ? ConsoleWrite::ReaderGone : ConsoleWrite::Failed;
    }
    h.console.append(bytes, count);
    return ConsoleWrite::Written;
}

void HostConsoleToStandardError() {
    TheHost.consoleOnStandardError = true;
}

void HostErrorLine(const char* bytes, std::size_t count) {
    TheHost.standardError.append(bytes, count);
}

const char* HostFailureText() {
    return TheHost.failureText.c_str();
}

void HostAnswersFromTerminal() {
    TheHost.answersFromTerminal = true;
}

int HostConsoleReadLine(char* line, int capacity) {
    // The hook gets the number of earlier calls, 0 at the first, and runs before the input is
    // looked at, so it can still change the answer.
    if (TheHost.beforeAnswer) TheHost.beforeAnswer(TheHost.answers);
    ++TheHost.answers;
    // An error gives -1, while the end of the input gives 0 below. Either way the call has been
    // counted.
    if (TheHost.inputError) return -1;
    if (TheHost.answersFromTerminal && !TheHost.hasTerminal) return -1;
    std::string& in = TheHost.input;
    std::size_t& pos = TheHost.inputPos;
    if (pos >= in.size()) return 0;
    int kept = 0;
    while (pos < in.size()) {
        char c = in[pos++];
        // A line is consumed to its end even when it does not fit, so the next call starts on a
        // fresh line. With capacity 4, "yes please" gives "yes " and the rest is dropped. No
        // closing zero is written.
        if (kept < capacity) line[kept++] = c;
        if (c == '\n') break;
    }
    return kept;
}

namespace {
// The entry a case-ignoring open took.
std::string OpenedEntryName;
bool OpenedByCase;
}  // namespace

const char* HostOpenedEntry() {
    return OpenedByCase ? OpenedEntryName.c_str() : nullptr;
}

HostFile HostOpenArchive(const char* path) {
    std::string wanted(path);
    // Cleared at each open, so that HostOpenedEntry gives null after an exact match.
    OpenedByCase = false;
    auto it = TheHost.files.find(wanted);
    if (it == TheHost.files.end()) {
        std::string parent = fake::Parent(wanted);
        std::string name = wanted.substr(parent.empty() ? 0 : wanted.rfind('/') + 1);
        std::string lowered = fake::Lower(name);
        // Only the last part of the path ignores case; the parent must match exactly. The match
        // must also be the only one: with "A.X" and "a.x" present, opening "A.x" fails.
        int matches = 0;
        for (auto candidate = TheHost.files.begin(); candidate != TheHost.files.end(); ++candidate) {
            if (fake::Parent(candidate->first) != parent) continue;
            std::string candidateName = candidate->first.substr(parent.empty() ? 0 : candidate->first.rfind('/') + 1);
            if (fake::Lower(candidateName) == lowered) {
                ++matches;
                it = candidate;
            }
        }
        // The hook is asked only when no name fits. What it makes is marked so that HostClose
        // removes it again, which lets a test supply many large volumes without holding them all.
        if (matches == 0 && TheHost.missingFile) {
            fake::File made;
            if (!TheHost.missingFile(wanted, made.data)) return kNoFile;
            made.synthesized = true;
            it = TheHost.files.emplace(wanted, std::move(made)).first;
            matches = 1;
        }
        if (matches != 1) return kNoFile;
        if (it->first != wanted) {
            OpenedByCase = true;
            OpenedEntryName = it->first.substr(parent.empty() ? 0 : it->first.rfind('/') + 1);
        }
    }
    if (it->first != TheHost.lastOpened) {
        // Opening the latest file again is allowed, but not going back: a, a, b passes, and a, b,
        // a aborts. The record is part of the Host, so it spans runs until Fresh.
        if (TheHost.forwardOnly && TheHost.opened.count(it->first) != 0) {
            std::fprintf(stderr, "fake host: %s opened again after a later volume\n", it->first.c_str());
            std::abort();
        }
        TheHost.opened.insert(it->first);
        TheHost.lastOpened = it->first;
    }
    return fake::OpenHandle(it->first, false);
}

HostFile HostOpenStandardInput() {
    auto it = TheHost.files.find(fake::kStandardInput);
    // Input the test did not set up becomes an empty pipe: reads give 0, and its size is unknown.
    if (it == TheHost.files.end()) {
        fake::File empty;
        empty.pipe = true;
        TheHost.files[fake::kStandardInput] = empty;
    }
    return fake::OpenHandle(fake::kStandardInput, false);
}

HostFile HostStandardOutput() {
    return 1;
}

namespace fake {
namespace {

// The open archive is never written: no hard links here, so the same path.
bool IsOpenArchive(const std::string& path) {
    for (const auto& [handle, open] : Handles) {
        if (!open.output && open.path == path) return true;
    }
    return false;
}

bool Refused(const std::string& path, const File& f) {
    return f.directory || f.symlink || f.readOnly || IsOpenArchive(path);
}

}  // namespace
}  // namespace fake

OutputProbe HostProbeOutput(const char* path) {
    auto it = TheHost.files.find(path);
    // Absent means the file could be created, so a missing or unfit parent gives Refused. Occupied
    // means that something is there which HostCreateOutput would not overwrite.
    if (it == TheHost.files.end()) return fake::ParentIsDirectory(path) ? OutputProbe::Absent : OutputProbe::Refused;
    return fake::Refused(it->first, it->second) ? OutputProbe::Occupied : OutputProbe::Exists;
}

HostFile HostCreateOutput(const char* path, CreateMode mode) {
    std::string name(path);
    if (name.empty() || name.back() == '/' || !fake::ParentIsDirectory(name)) return kNoFile;
    auto it = TheHost.files.find(name);
    if (it != TheHost.files.end()) {
        // Tested before Refused, so in this mode anything at the path is reported as having
        // appeared, a directory too.
        if (mode == CreateMode::New) return kFileAppeared;
        fake::File& f = it->second;
        if (fake::Refused(name, f)) return kNoFile;
        f.data.clear();
        f.dated = false;
    } else {
        TheHost.files[name] = fake::File{};
    }
    return fake::OpenHandle(name, true);
}

std::int32_t HostRead(HostFile file, std::uint8_t* into, std::uint32_t count) {
    // Noted before any check, so the list also holds reads that fail.
    TheHost.readSizes.push_back(count);
    auto handle = fake::Handles.find(file);
    if (handle == fake::Handles.end()) return -1;
    auto it = TheHost.files.find(handle->second.path);
    if (it == TheHost.files.end() || it->second.directory) return -1;
    const fake::File& f = it->second;
    std::uint64_t pos = handle->second.pos;
    std::uint64_t available = pos < fake::SizeOf(f) ? fake::SizeOf(f) - pos : 0;
    std::uint32_t got = available < count ? static_cast<std::uint32_t>(available) : count;
    // A read that would pass the mark fails whole and leaves the position alone. With the mark at
    // 100 and 90 bytes read, 10 more succeed and 11 fail.
    if (TheHost.readFaultAt >= 0 && fake::ArchiveBytesRead + got > TheHost.readFaultAt) return -1;
    fake::CopyOut(f, pos, into, got);
    handle->second.pos += got;
    fake::ArchiveBytesRead += got;
    return static_cast<std::int32_t>(got);
}

std::int32_t HostWrite(HostFile file, const std::uint8_t* from, std::uint32_t count) {
    TheHost.writeSizes.push_back(count);
    // Standard output has no handle entry and is not held to writeLimit.
    if (file == 1) {
        TheHost.standardOutput.append(reinterpret_cast<const char*>(from), count);
        return static_cast<std::int32_t>(count);
    }
    auto handle = fake::Handles.find(file);
    if (handle == fake::Handles.end() || !handle->second.output) return -1;
    std::vector<std::uint8_t>& data = TheHost.files[handle->second.path].data;
    std::uint32_t put = count;
    if (TheHost.writeLimit >= 0) {
        // The limit is on each file's size, and the write comes up short rather than failing: with
        // a limit of 100 and 90 bytes in the file, a write of 20 returns 10.
        long long room = TheHost.writeLimit - static_cast<long long>(data.size());
        if (room < 0) room = 0;
        if (put > room) put = static_cast<std::uint32_t>(room);
    }
    std::uint64_t pos = handle->second.pos;
    if (data.size() < pos + put) data.resize(pos + put);
    if (put > 0) std::memcpy(data.data() + pos, from, put);
    handle->second.pos += put;
    return static_cast<std::int32_t>(put);
}

void HostSkipForward(HostFile file, std::uint32_t distance) {
    auto handle = fake::Handles.find(file);
    // Pipes may be skipped too, and the position may pass the end, after which HostRead returns 0.
    if (handle != fake::Handles.end()) handle->second.pos += distance;
}

void HostSeekTo(HostFile file, std::uint64_t offset) {
    auto handle = fake::Handles.find(file);
    if (handle == fake::Handles.end()) return;
    auto it = TheHost.files.find(handle->second.path);
    // A pipe cannot seek, so the test stops at once instead of letting the program rely on it.
    if (it != TheHost.files.end() && it->second.pipe) {
        std::fprintf(stderr, "fake host: a seek on the pipe %s\n", it->first.c_str());
        std::abort();
    }
    handle->second.pos = offset;
}

std::int64_t HostFileSize(HostFile file) {
    auto handle = fake::Handles.find(file);
    if (handle == fake::Handles.end()) return -1;
    auto it = TheHost.files.find(handle->second.path);
    if (it == TheHost.files.end() || it->second.directory || it->second.pipe) return -1;
    return static_cast<std::int64_t>(fake::SizeOf(it->second));
}

std::int32_t HostReadAt(HostFile file, std::uint64_t offset, std::uint8_t* into, std::uint32_t count) {
    auto handle = fake::Handles.find(file);
    if (handle == fake::Handles.end()) return -1;
    auto it = TheHost.files.find(handle->second.path);
    if (it == TheHost.files.end() || it->second.directory || it->second.pipe) return -1;
    // The handle's position stays where it was, and neither readSizes nor readFaultAt plays a
    // part.
    return static_cast<std::int32_t>(fake::CopyOut(it->second, offset, into, count));
}

void HostClose(HostFile file) {
    auto handle = fake::Handles.find(file);
    if (handle == fake::Handles.end()) return;
    auto it = TheHost.files.find(handle->second.path);
    // Ordinary files stay in the map after closing, so a test can inspect what was written.
    if (it != TheHost.files.end() && it->second.synthesized) TheHost.files.erase(it);
    fake::Handles.erase(handle);
}

void HostMakeDirectory(const char* path) {
    std::string name(path);
    // Nothing is reported when the path is taken or the parent is missing, and no parents are
    // made.
    if (TheHost.files.count(name) != 0 || !fake::ParentIsDirectory(name)) return;
    fake::File dir;
    dir.directory = true;
    TheHost.files[name] = dir;
}

void HostSetDateTime(HostFile file, std::uint16_t date, std::uint16_t time) {
    auto handle = fake::Handles.find(file);
    if (handle == fake::Handles.end()) return;
    fake::File& f = TheHost.files[handle->second.path];
    f.dated = true;
    f.date = date;
    f.time = time;
}

void HostReportRow(const HostRow&) {}

bool HostSelects(const char*, std::uint32_t, bool, bool selected) {
    return selected;
}

HostFile HostTestOutput() {
    return kNoFile;
}

void HostExit(int status) {
    // The status must be stored first, because the jump does not come back here.
    fake::ExitStatus = status;
    std::longjmp(fake::ExitJump, 1);
}

const char* HostSelfPath() {
    return TheHost.selfPath.empty() ? nullptr : TheHost.selfPath.c_str();
}

std::uint32_t HostMemoryLimit() {
    return TheHost.memoryLimit;
}

void* HostStartupMemory(std::size_t bytes) {
    void* block = std::malloc(bytes);
    // The block belongs to this list, and the next Run frees it.
    fake::StartupBlocks.push_back(block);
    return block;
}

int HostReadPassword(const char* prompt, char* into, int capacity) {
    if (!TheHost.passwordTerminal) return -1;
    TheHost.passwordPrompt += prompt;
    const std::string& answer = TheHost.password;
    const int length = static_cast<int>(answer.size());
    std::memcpy(into, answer.data(), static_cast<std::size_t>(length < capacity ? length : capacity));
    return length;
}
