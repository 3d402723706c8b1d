// Owns the library's host: where a library pass reads its archive and its
// volumes (files, memory or a caller's reader), what becomes of the console
// (kept, never shown), and the pass's own calls into the layer above. The
// C API fills a LibraryPass and runs the program through LibraryRun; output
// files follow the POSIX file rules of the program itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host.h"

// A caller's stream, as the C API's reader describes it.
struct LibraryReader {
    void* context;
    // The count read (0 at the end), or -1.
    long (*read)(void* context, void* into, std::size_t count);
    // Optional: moves to `offset` from the start; 0 when it did.
    int (*seek)(void* context, std::uint64_t offset);
    std::int64_t size;  // -1 when not known
    // Optional: called once the pass is done with a volume it opened.
    void (*close)(void* context);
};

enum class LibrarySource : std::uint8_t {
    Path,     // the archive's path: volumes beside it by the program's naming rules
    Volumes,  // the paths of every volume, in order
    Memory,   // bytes in memory, later volumes from openVolume
    Reader,   // a reader, later volumes from openVolume
};

// The name the program is given for an archive that is no path of its own:
// its volumes are named from it, and the host knows them by their number.
inline constexpr char kLibraryArchiveName[] = "archive.olm";

struct LibraryPass {
    LibrarySource source;
    const char* const* volumePaths;
    std::uint32_t volumeCount;
    const std::uint8_t* memory;
    std::size_t memorySize;
    LibraryReader reader;
    // Volume `number` (2, 3, ...) of a memory or reader source: false when
    // there is none.
    bool (*openVolume)(void* context, std::uint32_t number, LibraryReader* into);
    void* volumeContext;

    // The layer above, called during the pass; each may end it at once with
    // LibraryStop.
    void* context;
    bool (*selects)(void* context, const char* path, std::uint32_t length, bool directory, bool selected);
    void (*row)(void* context, const HostRow& row);
    // Tested members' bytes go here when set.
    void (*data)(void* context, const std::uint8_t* bytes, std::uint32_t count);
    // Each archive or volume file opened by path: the path, and the entry
    // that matched it ignoring case (null when the path itself opened).
    void (*opened)(void* context, const char* path, const char* entry);
};

// What the pass leaves behind for the layer above.
struct LibraryOutcome {
    int status;     // the program's exit status, or the outcome LibraryStop was given
    bool stopped;   // LibraryStop ended the pass
    bool asked;     // the program asked a question (answered no)
    char question[1024];  // the message before the question: what it was about
    char cause[1024];     // the last diagnostic line, without "velt: " and its line end
    bool readerSpent;     // a reader that cannot seek has been read
};

// One pass at a time, across every thread: the program's records are
// program-wide. False when this thread holds the lock already (a callback
// that calls the library again).
bool LibraryLock();
void LibraryUnlock();

// Runs `entry` (the program) with `argv` over the pass's host, under the
// lock the caller holds. Every file the pass opened is closed before it
// returns, however the pass ended.
void LibraryRun(const LibraryPass& pass, void (*entry)(int, char**), int argc, char** argv, LibraryOutcome& outcome);

// Ends the running pass from one of its calls: LibraryRun returns with
// `status` and `stopped` set.
[[noreturn]] void LibraryStop(int status);

// The block the program's one allocation takes: the layer above sizes it
// before the pass, so that nothing is allocated inside it.
void LibraryProvideMemory(void* block, std::size_t bytes);
