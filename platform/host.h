// Owns the host interface, the bottom layer. This header and its
// implementations are the only code that talks to the operating system; tests
// link a fake host that offers the same functions over in-memory files and a
// scripted console.
#pragma once

#include <cstddef>
#include <cstdint>

using HostFile = int;
inline constexpr HostFile kNoFile = -1;

// What the existence test of an output path found.
enum class OutputProbe {
    Absent,    // no such file: it may be created
    Exists,    // a regular, writable file: ask before replacing it
    Occupied,  // something else is there (a link, a directory, a read-only file, the archive): never written
    Refused,   // the test itself failed (a missing or unreadable directory): never written
};

// Before anything else: the program's arguments as UTF-8, each one token.
// A host whose system gives them in another form replaces what main got.
void HostArguments(int* argc, char*** argv);

// Once, before anything else: standard descriptors, the time zone, signal
// dispositions.
void HostStartup();

// How a console write ended. A failed one leaves its reason to
// HostFailureText.
enum class ConsoleWrite {
    Written,     // every byte
    Failed,      // a closed descriptor, a full disk, an I/O error
    ReaderGone,  // the reading end of a pipe was closed
};

// One write of the bytes to the console.
ConsoleWrite HostConsoleWrite(const char* bytes, std::size_t count);

// From here on the console is standard error: standard output carries data.
void HostConsoleToStandardError();

// One write of a diagnostic line ("velt: ...\n") to standard error, whatever
// the console is and whatever quiet mode says; failures are ignored.
void HostErrorLine(const char* bytes, std::size_t count);

// The system's words for the error of the host call that failed last
// ("No such file or directory"), asked right after it; empty when the host
// cannot tell.
const char* HostFailureText();

// From here on answers are read from the controlling terminal: standard
// input carries the archive. Without a terminal every read fails.
void HostAnswersFromTerminal();

// Reads one answer line into `line` (at most `capacity` bytes kept, the rest
// of a longer line dropped). Returns the bytes kept, 0 when the input ended
// before any byte, or -1 on a read error.
int HostConsoleReadLine(char* line, int capacity);

// Opens an archive or volume read-only; when the exact path does not exist,
// a single entry of its directory that matches the name ignoring ASCII case.
// A FIFO is opened as `cat` opens it: the call waits for its writer. When
// the file opened is the one standard input already is (the same file, or
// the pipe that is standard input), answers come from the terminal from here
// on, as after HostAnswersFromTerminal: the archive never answers a question.
HostFile HostOpenArchive(const char* path);

// Standard input as the archive, read as it comes. The archive starts where
// standard input's position stands when it is opened: the offsets of
// HostSeekTo and HostReadAt and the size of HostFileSize count from there.
HostFile HostOpenStandardInput();

// Standard output as a member's output file: written, never dated or closed.
HostFile HostStandardOutput();

// The directory entry that the last successful HostOpenArchive opened when
// only a case variant of the path existed; nullptr when the path itself
// opened.
const char* HostOpenedEntry();

// The open archive or volume counts as refused too: it is never written.
OutputProbe HostProbeOutput(const char* path);

enum class CreateMode {
    New,      // the probe found nothing: create it, and only if it is still absent
    Replace,  // replace what is there (asked, or -o)
};

// A New create found the name taken: something appeared there after the
// probe. Probe again.
inline constexpr HostFile kFileAppeared = -2;

// Creates a regular file, or replaces one: never through a symbolic link,
// never a read-only file, never the open archive. A file with other names
// (hard links) is replaced by a new one, so that they keep their bytes; one
// with a single name is truncated in place. Returns kNoFile on failure.
HostFile HostCreateOutput(const char* path, CreateMode mode);

// Fills the whole request unless the file ends. Returns the count read, or
// -1 on failure.
std::int32_t HostRead(HostFile file, std::uint8_t* into, std::uint32_t count);

// Returns the count written (fewer than asked on a full disk), or -1.
std::int32_t HostWrite(HostFile file, const std::uint8_t* from, std::uint32_t count);

// Moves forward from the current position; the outcome is not reported.
void HostSkipForward(HostFile file, std::uint32_t distance);

// Moves to `offset` from the file's start; the outcome is not reported.
void HostSeekTo(HostFile file, std::uint64_t offset);

// The size of an open file, or -1 when it has none (a pipe).
std::int64_t HostFileSize(HostFile file);

// Reads up to `count` bytes at `offset` without moving the file's position:
// the count read (fewer at the file's end), or -1 when the file cannot be
// read that way (a pipe).
std::int32_t HostReadAt(HostFile file, std::uint64_t offset, std::uint8_t* into, std::uint32_t count);

void HostClose(HostFile file);

// Makes a directory; failure (it exists, say) is not reported.
void HostMakeDirectory(const char* path);

// Sets access and modification time from the DOS date and time words.
void HostSetDateTime(HostFile file, std::uint16_t date, std::uint16_t time);

[[noreturn]] void HostExit(int status);

// A row of the list or test report, the report's own record: what a host
// that keeps the rows (a library) learns of each object. `path` is the
// object's path below the root (UTF-8, or the stored bytes when those were
// asked for), `raw` the stored name field. The summary is never given to
// the host.
enum class HostRowKind : std::uint8_t { File, Dir, DirEnd, Description, Skipped, Unmatched, Summary };
enum class HostRowStatus : std::uint8_t { Ok, Crc, Damaged, Truncated };
struct HostRow {
    HostRowKind kind;
    HostRowStatus status;  // tested members only
    std::uint8_t method;
    std::uint16_t volume;
    std::uint16_t date;  // the DOS words as stored
    std::uint16_t time;
    std::uint16_t crc;
    std::uint32_t size;
    std::uint64_t packed;
    std::uint64_t offset;  // a skipped stretch: where it starts in its file
    std::uint64_t bytes;   //   and how long it is
    const char* path;
    std::uint32_t pathLength;
    const std::uint8_t* raw;  // 13 bytes; null when the kind has no name
    const char* text;         // a description, translated; an unmatched pattern
};

// Each report row as it is written, the summary's aside.
void HostReportRow(const HostRow& row);

// Whether a file or directory record is taken, given whether the member
// patterns select it: `path` is what the patterns were matched against (a
// directory's with its "/"). A host with no say of its own returns
// `selected`.
bool HostSelects(const char* path, std::uint32_t length, bool directory, bool selected);

// Where a tested member's decoded bytes go; kNoFile for nowhere.
HostFile HostTestOutput();

// The whole path of the running program, or nullptr when the host cannot
// tell. The text stays valid for the run.
const char* HostSelfPath();

// The separator of directories in the host's paths: '/', or '\\' on a
// host whose typed paths take '/' as well (every typed '/' is then taken as
// it). Member paths in listings and patterns keep '/' whatever the host.
char HostPathSeparator();

// What starts a switch as the host's users type it and as the usage text
// shows it: '-', or another character that starts one as well.
char HostSwitchCharacter();

// From here on the first `length` bytes of every output path are the user's
// and are followed wherever they lead; what follows them the archive's
// names made, and is never reached through a link.
void HostOutputRoot(std::uint32_t length);

// Makes one path component that a member's name adds storable on the host,
// in place: `length` bytes at `component`, which has room for `capacity`.
// `storedBytes`: the name holds the archive's own bytes, not UTF-8. Returns
// the new length, or 0 when the result needs more room than `capacity`.
std::uint32_t HostWritableName(char* component, std::uint32_t length, std::uint32_t capacity, bool storedBytes);

// Bytes the memory plan may use, counted from the plan's start.
std::uint32_t HostMemoryLimit();

// The single allocation of a run, made at start-up; nullptr on failure.
void* HostStartupMemory(std::size_t bytes);

// Writes the prompt on the controlling terminal and reads one line there
// without echo; the terminal is left as it was, also when a signal ends the
// run at the prompt (it then dies of that signal). At most `capacity` bytes
// are kept; returns the line's length without its line end (more than
// `capacity` when bytes were dropped), or -1 when there is no terminal.
int HostReadPassword(const char* prompt, char* into, int capacity);
