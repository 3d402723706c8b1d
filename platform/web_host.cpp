// The host services in a web page or under node: every call that reaches
// outside the module is an import that the page's script provides. Archives
// are the page's files, read at an offset; output files are collected by the
// page; nothing is ever asked. The module imports nothing else.
#include "platform/host.h"

#define VELT_IMPORT(name) __attribute__((import_module("velt"), import_name(name)))

namespace page {

extern "C" {
VELT_IMPORT("console") void Console(const char* bytes, std::size_t count);
// A "velt: ..." line for the page's error box (standard error under node).
VELT_IMPORT("diagnostic") void Diagnostic(const char* bytes, std::size_t count);
// The file of that name, matched as HostOpenArchive says; -1 when none.
// When only a case variant matched, its name goes into `entry` (at most
// `room` bytes with the NUL), else an empty text.
VELT_IMPORT("open") int Open(const char* path, char* entry, std::uint32_t room);
VELT_IMPORT("size") std::int64_t Size(int file);
VELT_IMPORT("read") std::int32_t Read(int file, std::uint64_t offset, std::uint8_t* into, std::uint32_t count);
VELT_IMPORT("close") void Close(int file);
VELT_IMPORT("finish") void Finish(int output);
// An OutputProbe value.
VELT_IMPORT("probe") int Probe(const char* path);
// replace 0: only if nothing is there (-2 when something appeared since the
// probe); 1: what is there is replaced, under HostCreateOutput's rules.
VELT_IMPORT("create") int Create(const char* path, int replace);
VELT_IMPORT("write") std::int32_t Write(int file, const std::uint8_t* from, std::uint32_t count);
VELT_IMPORT("mkdir") void MakeDirectory(const char* path);
VELT_IMPORT("date") void Date(int file, std::uint16_t date, std::uint16_t time);
// Throws out of the module: the instance is never entered again.
VELT_IMPORT("exit") void Exit(int status);
}

// Archive files are the page's (non-negative handles); the position of each
// open one is kept here, as a descriptor's would be.
constexpr int kOpenFiles = 8;
struct OpenFile {
    int handle = kNoFile;
    std::uint64_t position = 0;
};
OpenFile Files[kOpenFiles];

// Output files come from another numbering, so that a handle says which
// kind it is.
constexpr int kOutputBase = 1 << 24;

OpenFile* Find(HostFile file) {
    for (OpenFile& open : Files) {
        if (open.handle == file && file != kNoFile) return &open;
    }
    return nullptr;
}

// The entry that the last open matched ignoring case.
char MatchedEntry[256];

// The name arena: the one allocation of a run. Room for three times the
// page's 64 KiB of arguments, their growth and the output path's spare.
alignas(16) char Arena[256 * 1024];

}  // namespace page

void HostStartup() {
    for (page::OpenFile& open : page::Files) open = {};
}

// The page keeps whatever it is given.
ConsoleWrite HostConsoleWrite(const char* bytes, std::size_t count) {
    page::Console(bytes, count);
    return ConsoleWrite::Written;
}

// The page has one console and no terminal: nothing moves.
void HostConsoleToStandardError() {}

void HostErrorLine(const char* bytes, std::size_t count) {
    page::Diagnostic(bytes, count);
}

// The page's files fail without a reason the module could see.
const char* HostFailureText() {
    return "";
}

void HostAnswersFromTerminal() {}

int HostConsoleReadLine(char*, int) {
    return -1;
}

HostFile HostOpenArchive(const char* path) {
    page::OpenFile* slot = nullptr;
    for (page::OpenFile& open : page::Files) {
        if (open.handle == kNoFile) slot = &open;
    }
    if (slot == nullptr) return kNoFile;
    page::MatchedEntry[0] = '\0';
    const int handle = page::Open(path, page::MatchedEntry, sizeof page::MatchedEntry);
    page::MatchedEntry[sizeof page::MatchedEntry - 1] = '\0';
    if (handle < 0 || handle >= page::kOutputBase) {
        page::MatchedEntry[0] = '\0';
        return kNoFile;
    }
    *slot = {handle, 0};
    return handle;
}

// A page has neither: "-" opens nothing, and -p writes nowhere (its write
// fails, with the program's message).
HostFile HostOpenStandardInput() {
    return kNoFile;
}

HostFile HostStandardOutput() {
    return kNoFile;
}

const char* HostOpenedEntry() {
    return page::MatchedEntry[0] != '\0' ? page::MatchedEntry : nullptr;
}

OutputProbe HostProbeOutput(const char* path) {
    const int found = page::Probe(path);
    return found >= 0 && found <= static_cast<int>(OutputProbe::Refused) ? static_cast<OutputProbe>(found)
                                                                          : OutputProbe::Refused;
}

HostFile HostCreateOutput(const char* path, CreateMode mode) {
    if (mode == CreateMode::New && HostProbeOutput(path) != OutputProbe::Absent) return kFileAppeared;
    const int handle = page::Create(path, mode == CreateMode::Replace ? 1 : 0);
    if (handle == kFileAppeared) return kFileAppeared;
    return handle < 0 ? kNoFile : page::kOutputBase + handle;
}

std::int32_t HostRead(HostFile file, std::uint8_t* into, std::uint32_t count) {
    page::OpenFile* open = page::Find(file);
    if (open == nullptr) return -1;
    const std::int32_t got = page::Read(open->handle, open->position, into, count);
    if (got > 0) open->position += static_cast<std::uint32_t>(got);
    return got;
}

std::int32_t HostWrite(HostFile file, const std::uint8_t* from, std::uint32_t count) {
    if (file < page::kOutputBase) return -1;
    return page::Write(file - page::kOutputBase, from, count);
}

void HostSkipForward(HostFile file, std::uint32_t distance) {
    if (page::OpenFile* open = page::Find(file)) open->position += distance;
}

void HostSeekTo(HostFile file, std::uint64_t offset) {
    if (page::OpenFile* open = page::Find(file)) open->position = offset;
}

std::int64_t HostFileSize(HostFile file) {
    page::OpenFile* open = page::Find(file);
    return open == nullptr ? -1 : page::Size(open->handle);
}

std::int32_t HostReadAt(HostFile file, std::uint64_t offset, std::uint8_t* into, std::uint32_t count) {
    page::OpenFile* open = page::Find(file);
    return open == nullptr ? -1 : page::Read(open->handle, offset, into, count);
}

void HostClose(HostFile file) {
    if (file >= page::kOutputBase) {
        page::Finish(file - page::kOutputBase);
        return;
    }
    page::OpenFile* open = page::Find(file);
    if (open == nullptr) return;
    page::Close(open->handle);
    *open = {};
}

void HostMakeDirectory(const char* path) {
    page::MakeDirectory(path);
}

void HostSetDateTime(HostFile file, std::uint16_t date, std::uint16_t time) {
    if (file >= page::kOutputBase) page::Date(file - page::kOutputBase, date, time);
}

// The page reads the report from the console.
void HostReportRow(const HostRow&) {}

bool HostSelects(const char*, std::uint32_t, bool, bool selected) {
    return selected;
}

HostFile HostTestOutput() {
    return kNoFile;
}

void HostExit(int status) {
    page::Exit(status);
    __builtin_unreachable();
}

const char* HostSelfPath() {
    return nullptr;
}

std::uint32_t HostMemoryLimit() {
    return 0xFFFFFFFFu;
}

void* HostStartupMemory(std::size_t bytes) {
    return bytes <= sizeof page::Arena ? page::Arena : nullptr;
}

// The page has a password field of its own.
int HostReadPassword(const char*, char*, int) {
    return -1;
}
