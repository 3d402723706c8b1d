// The host services on Windows (7 and later): every file call is a wide
// one, paths past MAX_PATH take the \\?\ form, and the program's own texts
// reach a console as UTF-16.
#include "platform/host.h"
#include "platform/ascii.h"
#include "platform/drop_bytes.h"

#include <cstring>
#include <windows.h>

#include "platform/windows_names.h"

namespace {

// The longest path a wide call takes, in UTF-16 units.
constexpr DWORD kWideRoom = 32768;
constexpr int kUtf8Room = 3 * kWideRoom;

// HostFile numbers index this table; 0 and 1 are standard input and output.
constexpr int kFileSlots = 16;
HANDLE Files[kFileSlots];

// ERROR_STOPPED_ON_SYMLINK, which older headers lack: a member's own
// directory is a link or a junction.
constexpr DWORD kStoppedOnLink = 681;

HANDLE ConsoleOut;
HANDLE ErrorOut;
HANDLE AnswersIn;
bool AnswersFromConsoleInput;
DWORD LastError;

// The archive or volume open now: a member's path that names it is refused.
struct ArchiveIdentity {
    int file = -1;
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
} ArchiveInUse;

// The bytes of the typed output path, which are followed wherever they lead.
std::uint32_t OutputRootLength;

wchar_t WideText[kWideRoom];
wchar_t WidePathText[kWideRoom + 8];
wchar_t WideCheck[kWideRoom + 8];
wchar_t WideFull[kWideRoom + 8];
char SelfPathText[kUtf8Room];
char FailureText[1024];
char MatchedEntry[kUtf8Room];
const char* OpenedEntry;

int Remember() {
    LastError = GetLastError();
    return -1;
}

// UTF-8 to UTF-16, NUL included; false when it does not fit or is not UTF-8.
bool ToWide(const char* text, wchar_t* into, DWORD room) {
    const int got = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, into, static_cast<int>(room));
    return got > 0;
}

bool ToUtf8(const wchar_t* text, int units, char* into, int room) {
    const int got = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, into, room, nullptr, nullptr);
    return got > 0;
}

// The wide form of a path: "/" taken as "\", and a path too long for the
// plain form made whole and given the \\?\ lead, which lifts MAX_PATH.
const wchar_t* WidePath(const char* path, wchar_t* into) {
    if (!ToWide(path, into, kWideRoom)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    std::size_t length = 0;
    for (; into[length] != 0; ++length) {
        if (into[length] == L'/') into[length] = L'\\';
    }
    // CreateDirectoryW's limit is MAX_PATH less room for an 8.3 name.
    if (length < MAX_PATH - 12 || (into[0] == L'\\' && into[1] == L'\\' && into[2] == L'?')) return into;
    const DWORD full = GetFullPathNameW(into, kWideRoom, WideFull, nullptr);
    if (full == 0 || full >= kWideRoom) return into;
    const bool unc = WideFull[0] == L'\\' && WideFull[1] == L'\\';
    const wchar_t* lead = unc ? L"\\\\?\\UNC" : L"\\\\?\\";
    const std::size_t leadLength = unc ? 7 : 4;
    const wchar_t* rest = unc ? WideFull + 1 : WideFull;
    const std::size_t restLength = unc ? full - 1 : full;
    if (leadLength + restLength + 1 > kWideRoom + 8) return into;
    std::memcpy(into, lead, leadLength * sizeof(wchar_t));
    std::memcpy(into + leadLength, rest, (restLength + 1) * sizeof(wchar_t));
    return into;
}

HostFile Keep(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE) return Remember();
    for (int slot = 2; slot < kFileSlots; ++slot) {
        if (Files[slot] != nullptr) continue;
        Files[slot] = handle;
        return slot;
    }
    CloseHandle(handle);
    LastError = ERROR_TOO_MANY_OPEN_FILES;
    return kNoFile;
}

HANDLE HandleOf(HostFile file) {
    if (file < 0 || file >= kFileSlots || Files[file] == nullptr) return INVALID_HANDLE_VALUE;
    return Files[file];
}

bool IsDisk(HANDLE handle) {
    return GetFileType(handle) == FILE_TYPE_DISK;
}

// Console text is UTF-8 in pieces; a character cut between two writes is
// held until its last byte comes.
struct ConsoleCarry {
    char bytes[4];
    int count;
};
ConsoleCarry OutCarry, ErrorCarry;

ConsoleWrite WriteBytes(HANDLE handle, const char* bytes, std::size_t count) {
    while (count > 0) {
        DWORD done = 0;
        const DWORD piece = count > 0x10000000 ? 0x10000000 : static_cast<DWORD>(count);
        if (!WriteFile(handle, bytes, piece, &done, nullptr) || done == 0) {
            // A write that took nothing without an error still failed.
            const DWORD error = GetLastError();
            LastError = error != 0 ? error : ERROR_WRITE_FAULT;
            // A pipe whose reader has gone.
            if (LastError == ERROR_NO_DATA || LastError == ERROR_BROKEN_PIPE) return ConsoleWrite::ReaderGone;
            return ConsoleWrite::Failed;
        }
        bytes += done;
        count -= done;
    }
    return ConsoleWrite::Written;
}

ConsoleWrite WriteToConsole(HANDLE handle, ConsoleCarry& carry, const char* bytes, std::size_t count) {
    DWORD mode;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        // No standard output at all (closed by the caller).
        LastError = ERROR_INVALID_HANDLE;
        return ConsoleWrite::Failed;
    }
    if (!GetConsoleMode(handle, &mode)) return WriteBytes(handle, bytes, count);
    static char joined[4096 + 4];
    while (count > 0) {
        const std::size_t piece = count > 4096 ? 4096 : count;
        std::memcpy(joined, carry.bytes, static_cast<std::size_t>(carry.count));
        std::memcpy(joined + carry.count, bytes, piece);
        const auto used = static_cast<std::uint32_t>(carry.count + piece);
        bytes += piece;
        count -= piece;
        const std::uint32_t whole = WholeCharacters(joined, used);
        carry.count = static_cast<int>(used - whole);
        std::memcpy(carry.bytes, joined + whole, static_cast<std::size_t>(carry.count));
        if (whole == 0) continue;
        const int units = MultiByteToWideChar(CP_UTF8, 0, joined, static_cast<int>(whole), WideText, kWideRoom);
        DWORD written;
        if (units > 0 && !WriteConsoleW(handle, WideText, static_cast<DWORD>(units), &written, nullptr)) {
            LastError = GetLastError();
            return ConsoleWrite::Failed;
        }
    }
    return ConsoleWrite::Written;
}

const char* FileNamePart(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    }
    return name;
}

// The file systems of Windows ignore case: the archive opens whatever the
// case typed, and the report names the entry as the directory holds it.
void NoteEntry(const wchar_t* wide, const char* path) {
    const char* name = FileNamePart(path);
    if (*name == '\0' || std::strpbrk(name, "*?") != nullptr) return;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(wide, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    FindClose(search);
    if (!ToUtf8(found.cFileName, -1, MatchedEntry, sizeof MatchedEntry)) return;
    if (std::strcmp(MatchedEntry, name) != 0 && SameIgnoringAsciiCase(MatchedEntry, name)) OpenedEntry = MatchedEntry;
}

HostFile InUse(HostFile file) {
    BY_HANDLE_FILE_INFORMATION info;
    if (file >= 0 && GetFileInformationByHandle(HandleOf(file), &info)) {
        ArchiveInUse = {file, info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    }
    return file;
}

bool IsOpenArchive(const BY_HANDLE_FILE_INFORMATION& info) {
    return ArchiveInUse.file >= 0 && info.dwVolumeSerialNumber == ArchiveInUse.volume &&
           info.nFileIndexHigh == ArchiveInUse.indexHigh && info.nFileIndexLow == ArchiveInUse.indexLow;
}

// A regular file that may be written: no link or junction, no directory,
// not read-only, not the archive.
bool WritableRegular(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
    if (!IsDisk(handle) || !GetFileInformationByHandle(handle, &info)) return false;
    const DWORD refused = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY |
                          FILE_ATTRIBUTE_DEVICE;
    return (info.dwFileAttributes & refused) == 0 && !IsOpenArchive(info);
}

// The directories that a member's names added lie behind the typed root;
// none of them may be a link or a junction, which would lead the file out.
bool MemberDirectoriesPlain(const char* path) {
    const std::size_t length = std::strlen(path);
    static char prefix[kUtf8Room];
    if (length >= sizeof prefix) return false;
    for (std::size_t at = OutputRootLength; at < length; ++at) {
        if (path[at] != '\\' && path[at] != '/') continue;
        if (at == 0) continue;
        std::memcpy(prefix, path, at);
        prefix[at] = '\0';
        const wchar_t* wide = WidePath(prefix, WideCheck);
        if (wide == nullptr) return false;
        const DWORD attributes = GetFileAttributesW(wide);
        if (attributes == INVALID_FILE_ATTRIBUTES) continue;
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return false;
    }
    return true;
}

HANDLE OpenOutput(const wchar_t* wide, DWORD access, DWORD disposition) {
    return CreateFileW(wide, access, FILE_SHARE_READ, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

HostFile CreateExclusively(const wchar_t* wide) {
    HANDLE handle = OpenOutput(wide, GENERIC_WRITE, CREATE_NEW);
    if (handle == INVALID_HANDLE_VALUE) {
        Remember();
        return LastError == ERROR_FILE_EXISTS || LastError == ERROR_ALREADY_EXISTS ? kFileAppeared : kNoFile;
    }
    return Keep(handle);
}

}  // namespace

// The stack protector's canary. The compiler's own library seeds it from a
// cryptographic service of ADVAPI32.dll; seeded here from what the kernel
// gives every process (the counter, the time, the ids and the addresses
// that ASLR chose), the program imports only KERNEL32.dll and msvcrt.dll.
extern "C" {
std::uintptr_t __stack_chk_guard = 0x2F8A6C1D5E3B9047u;

[[noreturn]] void __stack_chk_fail() {
    TerminateProcess(GetCurrentProcess(), 0xC0000409u);  // STATUS_STACK_BUFFER_OVERRUN
    for (;;) {
    }
}
}

namespace {

// Runs before main, so that no protected frame sees the canary change.
__attribute__((constructor, no_stack_protector)) void SeedStackGuard() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    int local = 0;
    std::uint64_t seed = static_cast<std::uint64_t>(counter.QuadPart);
    seed ^= (static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) * 0x9E3779B97F4A7C15u;
    seed ^= static_cast<std::uint64_t>(GetCurrentProcessId()) << 32 ^ GetCurrentThreadId();
    seed ^= reinterpret_cast<std::uintptr_t>(&local) * 0xBF58476D1CE4E5B9u;
    seed ^= reinterpret_cast<std::uintptr_t>(&SeedStackGuard) * 0x94D049BB133111EBu;
    seed ^= seed >> 31;
    // A zero byte first stops a string copy from reading the canary out.
    __stack_chk_guard = static_cast<std::uintptr_t>(seed & ~static_cast<std::uint64_t>(0xFF));
}

}  // namespace

void HostStartup() {
    // An empty drive or a missing disk is a failed call, not a dialog.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    Files[0] = GetStdHandle(STD_INPUT_HANDLE);
    Files[1] = GetStdHandle(STD_OUTPUT_HANDLE);
    ConsoleOut = Files[1];
    ErrorOut = GetStdHandle(STD_ERROR_HANDLE);
    AnswersIn = Files[0];
}

ConsoleWrite HostConsoleWrite(const char* bytes, std::size_t count) {
    return WriteToConsole(ConsoleOut, ConsoleOut == ErrorOut ? ErrorCarry : OutCarry, bytes, count);
}

void HostConsoleToStandardError() {
    ConsoleOut = ErrorOut;
}

void HostErrorLine(const char* bytes, std::size_t count) {
    (void)WriteToConsole(ErrorOut, ErrorCarry, bytes, count);
}

const char* HostFailureText() {
    const DWORD error = LastError;
    if (error == 0) return "";
    const DWORD units = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                       WideText, 1024, nullptr);
    if (units == 0 || !ToUtf8(WideText, static_cast<int>(units), FailureText, sizeof FailureText - 1)) return "";
    std::size_t length = std::strlen(FailureText);
    // The system ends its texts with a full stop and a line end.
    while (length > 0 && (FailureText[length - 1] == '\n' || FailureText[length - 1] == '\r' ||
                          FailureText[length - 1] == ' ' || FailureText[length - 1] == '.')) {
        --length;
    }
    FailureText[length] = '\0';
    return FailureText;
}

void HostAnswersFromTerminal() {
    AnswersFromConsoleInput = true;
    AnswersIn = nullptr;
}

int HostConsoleReadLine(char* line, int capacity) {
    if (AnswersIn == nullptr && AnswersFromConsoleInput) {
        // Opened at the first question: a run that asks nothing needs no console.
        AnswersIn = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
        if (AnswersIn == INVALID_HANDLE_VALUE) {
            AnswersIn = nullptr;
            AnswersFromConsoleInput = false;
            return Remember();
        }
    }
    if (AnswersIn == nullptr || AnswersIn == INVALID_HANDLE_VALUE) return -1;
    // One byte at a time, so that the next question finds the next line.
    int kept = 0;
    bool any = false;
    for (;;) {
        char c;
        DWORD got = 0;
        if (!ReadFile(AnswersIn, &c, 1, &got, nullptr)) {
            Remember();
            if (LastError == ERROR_BROKEN_PIPE || LastError == ERROR_HANDLE_EOF) break;
            return -1;
        }
        if (got == 0) break;
        any = true;
        if (kept < capacity) line[kept++] = c;
        if (c == '\n') break;
    }
    return any ? kept : 0;
}

HostFile HostOpenArchive(const char* path) {
    OpenedEntry = nullptr;
    const wchar_t* wide = WidePath(path, WidePathText);
    if (wide == nullptr) return Remember();
    // A directory opens too, and fails at its first read, as on POSIX.
    HANDLE handle = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const HostFile file = Keep(handle);
    if (file >= 0) NoteEntry(wide, path);
    InUse(file);
    // An archive that is standard input's file (redirected in) would answer
    // the questions with its own bytes: they go to the console instead.
    BY_HANDLE_FILE_INFORMATION input;
    if (file >= 0 && AnswersIn == Files[0] && GetFileInformationByHandle(Files[0], &input) && IsOpenArchive(input)) {
        HostAnswersFromTerminal();
    }
    return file;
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
    if (!MemberDirectoriesPlain(path)) return OutputProbe::Occupied;
    const wchar_t* wide = WidePath(path, WidePathText);
    if (wide == nullptr) return OutputProbe::Refused;
    HANDLE handle = CreateFileW(wide, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        Remember();
        return LastError == ERROR_FILE_NOT_FOUND || LastError == ERROR_PATH_NOT_FOUND ? OutputProbe::Absent
                                                                                       : OutputProbe::Refused;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool writable = WritableRegular(handle, info);
    CloseHandle(handle);
    return writable ? OutputProbe::Exists : OutputProbe::Occupied;
}

HostFile HostCreateOutput(const char* path, CreateMode mode) {
    if (!MemberDirectoriesPlain(path)) {
        LastError = kStoppedOnLink;
        return kNoFile;
    }
    const wchar_t* wide = WidePath(path, WidePathText);
    if (wide == nullptr) return Remember();
    if (mode == CreateMode::New) return CreateExclusively(wide);
    // Open without creating or truncating and check what was opened: a
    // link, a directory, a read-only file or the archive is never touched.
    HANDLE handle = OpenOutput(wide, GENERIC_WRITE | FILE_READ_ATTRIBUTES, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
        Remember();
        return LastError == ERROR_FILE_NOT_FOUND ? CreateExclusively(wide) : kNoFile;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!WritableRegular(handle, info)) {
        CloseHandle(handle);
        LastError = ERROR_ACCESS_DENIED;
        return kNoFile;
    }
    if (info.nNumberOfLinks > 1) {
        // Its other names keep their bytes: this name gets a new file.
        CloseHandle(handle);
        if (!DeleteFileW(wide)) return Remember();
        return CreateExclusively(wide);
    }
    if (!SetEndOfFile(handle)) {
        Remember();
        CloseHandle(handle);
        return kNoFile;
    }
    return Keep(handle);
}

std::int32_t HostRead(HostFile file, std::uint8_t* into, std::uint32_t count) {
    const HANDLE handle = HandleOf(file);
    std::uint32_t total = 0;
    while (total < count) {
        DWORD got = 0;
        if (!ReadFile(handle, into + total, count - total, &got, nullptr)) {
            Remember();
            // A pipe whose writer has gone has ended.
            if (LastError == ERROR_BROKEN_PIPE || LastError == ERROR_HANDLE_EOF) break;
            return -1;
        }
        if (got == 0) break;
        total += got;
    }
    return static_cast<std::int32_t>(total);
}

std::int32_t HostWrite(HostFile file, const std::uint8_t* from, std::uint32_t count) {
    const HANDLE handle = HandleOf(file);
    DWORD done = 0;
    if (count == 0) return WriteFile(handle, from, 0, &done, nullptr) ? 0 : Remember();
    std::uint32_t total = 0;
    while (total < count) {
        if (!WriteFile(handle, from + total, count - total, &done, nullptr)) {
            Remember();
            return total > 0 ? static_cast<std::int32_t>(total) : -1;
        }
        if (done == 0) break;
        total += done;
    }
    return static_cast<std::int32_t>(total);
}

void HostSkipForward(HostFile file, std::uint32_t distance) {
    const HANDLE handle = HandleOf(file);
    if (IsDisk(handle)) {
        LARGE_INTEGER by;
        by.QuadPart = distance;
        SetFilePointerEx(handle, by, nullptr, FILE_CURRENT);
        return;
    }
    DropBytes(distance, [file](std::uint8_t* into, std::uint32_t count) { return HostRead(file, into, count); });
}

void HostSeekTo(HostFile file, std::uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    SetFilePointerEx(HandleOf(file), to, nullptr, FILE_BEGIN);
}

std::int64_t HostFileSize(HostFile file) {
    const HANDLE handle = HandleOf(file);
    LARGE_INTEGER size;
    if (!IsDisk(handle) || !GetFileSizeEx(handle, &size)) return -1;
    return size.QuadPart;
}

std::int32_t HostReadAt(HostFile file, std::uint64_t offset, std::uint8_t* into, std::uint32_t count) {
    const HANDLE handle = HandleOf(file);
    if (!IsDisk(handle)) return -1;
    // A read at an offset moves a synchronous handle: the position is put back.
    LARGE_INTEGER zero, was;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(handle, zero, &was, FILE_CURRENT)) return Remember();
    std::uint32_t total = 0;
    bool failed = false;
    while (total < count) {
        OVERLAPPED at = {};
        const std::uint64_t from = offset + total;
        at.Offset = static_cast<DWORD>(from);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        DWORD got = 0;
        if (!ReadFile(handle, into + total, count - total, &got, &at)) {
            Remember();
            failed = LastError != ERROR_HANDLE_EOF;
            break;
        }
        if (got == 0) break;
        total += got;
    }
    SetFilePointerEx(handle, was, nullptr, FILE_BEGIN);
    return failed ? -1 : static_cast<std::int32_t>(total);
}

void HostClose(HostFile file) {
    if (file < 2 || file >= kFileSlots || Files[file] == nullptr) return;
    if (file == ArchiveInUse.file) ArchiveInUse = {};
    CloseHandle(Files[file]);
    Files[file] = nullptr;
}

void HostMakeDirectory(const char* path) {
    const wchar_t* wide = WidePath(path, WidePathText);
    if (wide != nullptr) CreateDirectoryW(wide, nullptr);
}

void HostSetDateTime(HostFile file, std::uint16_t date, std::uint16_t time) {
    // The stored words are the local time the user is to see: the file gets
    // the UTC time that Windows shows as exactly those words.
    const CivilTime when = NormalisedDosTime(date, time);
    SYSTEMTIME local = {};
    local.wYear = static_cast<WORD>(when.year);
    local.wMonth = static_cast<WORD>(when.month);
    local.wDay = static_cast<WORD>(when.day);
    local.wHour = static_cast<WORD>(when.hour);
    local.wMinute = static_cast<WORD>(when.minute);
    local.wSecond = static_cast<WORD>(when.second);
    SYSTEMTIME universal;
    FILETIME stamp;
    if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal) || !SystemTimeToFileTime(&universal, &stamp)) {
        return;
    }
    SetFileTime(HandleOf(file), &stamp, &stamp, &stamp);
}

void HostExit(int status) {
    ExitProcess(static_cast<UINT>(status));
}

const char* HostSelfPath() {
    const DWORD units = GetModuleFileNameW(nullptr, WideText, kWideRoom);
    if (units == 0 || units >= kWideRoom) return nullptr;
    if (!ToUtf8(WideText, -1, SelfPathText, sizeof SelfPathText)) return nullptr;
    return SelfPathText;
}

char HostPathSeparator() {
    return '\\';
}

// Windows users type "/o" as often as "-o"; both start a switch.
char HostSwitchCharacter() {
    return '/';
}

void HostOutputRoot(std::uint32_t length) {
    OutputRootLength = length;
}

std::uint32_t HostWritableName(char* component, std::uint32_t length, std::uint32_t capacity, bool storedBytes) {
    return WindowsStorableName(component, length, capacity, storedBytes);
}

std::uint32_t HostMemoryLimit() {
    return 0xFFFFFFFFu;
}

void* HostStartupMemory(std::size_t bytes) {
    return VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

// The wide arguments as the C library splits the command line.
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int expand, int* startup);

// Each argument is converted to UTF-8 once, into one block taken before
// the run starts. One that is not valid UTF-16 (a lone surrogate) becomes a
// switch that no program knows, so the run ends with the usage text.
void HostArguments(int* argcInOut, char*** argvInOut) {
    static char unknownSwitch[] = "-\x7f";
    int argc = 0;
    wchar_t** argv = nullptr;
    wchar_t** environment = nullptr;
    int startup = 0;
    if (__wgetmainargs(&argc, &argv, &environment, 0, &startup) < 0 || argv == nullptr) return;
    std::size_t need = static_cast<std::size_t>(argc + 1) * sizeof(char*);
    for (int i = 0; i < argc; ++i) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        need += bytes > 0 ? static_cast<std::size_t>(bytes) : 1;
    }
    auto* block = static_cast<char*>(VirtualAlloc(nullptr, need, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (block == nullptr) return;
    auto** args = reinterpret_cast<char**>(block);
    char* text = block + static_cast<std::size_t>(argc + 1) * sizeof(char*);
    char* end = block + need;
    for (int i = 0; i < argc; ++i) {
        const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argv[i], -1, text,
                                              static_cast<int>(end - text), nullptr, nullptr);
        if (bytes <= 0) {
            args[i] = unknownSwitch;
            continue;
        }
        args[i] = text;
        text += bytes;
    }
    args[argc] = nullptr;
    *argcInOut = argc;
    *argvInOut = args;
}

void HostReportRow(const HostRow&) {}

bool HostSelects(const char*, std::uint32_t, bool, bool selected) {
    return selected;
}

HostFile HostTestOutput() {
    return kNoFile;
}

namespace {

// The console input's mode while the password is read without echo, put
// back when a Ctrl-C or Ctrl-Break ends the run at the prompt.
HANDLE PasswordIn = INVALID_HANDLE_VALUE;
DWORD PasswordMode;

BOOL WINAPI RestoreEcho(DWORD) {
    if (PasswordIn != INVALID_HANDLE_VALUE) SetConsoleMode(PasswordIn, PasswordMode);
    return FALSE;  // the default handler ends the process
}

}  // namespace

int HostReadPassword(const char* prompt, char* into, int capacity) {
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return -1;
    DWORD mode;
    if (!GetConsoleMode(in, &mode)) {
        CloseHandle(in);
        return -1;
    }
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    PasswordIn = in;
    PasswordMode = mode;
    SetConsoleCtrlHandler(RestoreEcho, TRUE);
    SetConsoleMode(in, (mode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    ConsoleCarry carry{};
    if (out != INVALID_HANDLE_VALUE) (void)WriteToConsole(out, carry, prompt, std::strlen(prompt));
    // A line as UTF-16, kept as UTF-8; a longer one is read to its end and
    // told by a length past the room.
    int length = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadConsoleW(in, WideText, kWideRoom, &got, nullptr) || got == 0) break;
        const bool ends = WideText[got - 1] == L'\n';
        while (got > 0 && (WideText[got - 1] == L'\n' || WideText[got - 1] == L'\r')) --got;
        const int n = length == 0 ? WideCharToMultiByte(CP_UTF8, 0, WideText, static_cast<int>(got), into, capacity,
                                                        nullptr, nullptr)
                                  : 0;
        length = n > 0 || got == 0 ? n : capacity + 1;
        if (ends) break;
    }
    SetConsoleMode(in, mode);
    SetConsoleCtrlHandler(RestoreEcho, FALSE);
    PasswordIn = INVALID_HANDLE_VALUE;
    if (out != INVALID_HANDLE_VALUE) {
        (void)WriteToConsole(out, carry, "\r\n", 2);
        CloseHandle(out);
    }
    CloseHandle(in);
    return length;
}

// The C runtime's start-up installs a math error handler that reports
// through stdio; the program calls no math function, so a silent one keeps
// that report and stdio out of velt.exe.
extern "C" int _matherr(void*) {
    return 0;
}
