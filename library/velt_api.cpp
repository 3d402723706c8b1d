// The C API: each call is one run of the program over the library's host,
// with a command line made from the call and the handle's options, and
// with the rows, the selection and the data handed to the caller's
// callbacks as the run meets them.
#include "library/velt.h"

#include <cstdlib>
#include <cstring>

#include "base/console.h"
#include "base/header.h"
#include "base/run_state.h"
#include "driver/command_line.h"
#include "driver/listing.h"
#include "driver/scanner.h"
#include "driver/velt.h"
#include "driver/volume.h"
#include "platform/library_host.h"

namespace {

constexpr std::size_t kTextRoom = 1024;
// A path below the root: at most 3 bytes for each of its stored bytes.
constexpr std::size_t kPathRoom = 4096;
// Directory levels open at once, each at least two bytes of the path.
constexpr std::size_t kOpenDirectories = kPathRoom / 2;

char* Copy(const char* text) {
    if (text == nullptr) return nullptr;
    const std::size_t length = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

}  // namespace

struct velt_archive {
    LibrarySource source;
    char* path;
    char** volumes;
    std::uint32_t volumeCount;
    const std::uint8_t* memory;
    std::size_t memorySize;
    velt_reader reader;
    int (*openVolume)(void*, unsigned, velt_reader*);
    void* volumeContext;
    void (*volumeOpened)(void*, unsigned, const char*);
    void* openedContext;
    char* password;
    int codepage;
    int salvage;
    bool readerSpent;

    // The program's one allocation and the command line, grown before a
    // pass whenever it needs more.
    void* arena;
    std::size_t arenaSize;
    char** argv;
    std::size_t argvRoom;
    char* switches;  // the -g and -e tokens

    // The last call's outcome.
    char message[kTextRoom];
    char cause[kTextRoom];
    int exitStatus;
    int complete;
};

namespace {

enum class Call { List, Test, Read, Extract };

// What one call is doing, for the host's calls into it.
struct PassState {
    velt_archive* archive;
    Call call;
    velt_entry_fn onEntry;
    void* entryContext;
    const velt_read_callbacks* read;
    const velt_selection* selection;
    bool* named;    // per name and per index: it took a member
    bool* indexed;
    long ordinal;   // records seen so far: the next one's position
    long fileIndex; // the position of the file record in hand
    bool anyRecord;  // a record of an archive was met: damage is no "not an archive"
    int firstFailure;  // the first failed member's velt_member_status, or 0
    // Directories open now, by path length: each one's position.
    struct Open {
        std::uint32_t length;
        long index;
    } open[kOpenDirectories];
    std::size_t openCount;
    char pending[kTextRoom];  // an item description, for the file behind it
    bool hasPending;
    char archiveDescription[kTextRoom];
    bool hasArchiveDescription;
    char path[kPathRoom + 1];
};

void CopyText(char* into, std::size_t room, const char* text, std::size_t length) {
    if (length >= room) length = room - 1;
    std::memcpy(into, text, length);
    into[length] = '\0';
}

// The program's texts as the handle keeps them: without line ends or
// leading spaces.
const char* Bare(const char* text) {
    while (*text == '\r' || *text == '\n' || *text == ' ') ++text;
    return text;
}

bool StartsWith(const char* text, const char* start) {
    start = Bare(start);
    std::size_t length = std::strlen(start);
    while (length > 0 && (start[length - 1] == '\r' || start[length - 1] == '\n' || start[length - 1] == ' ')) --length;
    return std::strncmp(text, start, length) == 0;
}

void FillEntry(velt_entry& e, const HostRow& row, PassState& p) {
    e = {};
    e.kind = static_cast<int>(row.kind);
    e.status = static_cast<int>(row.status);
    e.index = -1;
    CopyText(p.path, sizeof p.path, row.path, row.pathLength);
    e.path = p.path;
    e.path_length = std::strlen(p.path);
    if (row.raw != nullptr) {
        e.raw_name = row.raw;
        e.raw_length = strnlen(reinterpret_cast<const char*>(row.raw), kNameField);
    }
    e.method = row.method;
    e.packed = row.packed;
    e.size = row.size;
    e.dos_date = row.date;
    e.dos_time = row.time;
    e.date_valid = IsCalendarDateTime(row.date, row.time) ? 1 : 0;
    e.crc = row.crc;
    e.volume = row.volume;
    e.offset = row.offset;
    e.bytes = row.bytes;
}

// A callback's answer: go on, or end the pass with its status.
void Answer(int answer) {
    if (answer == VELT_STOP) LibraryStop(VELT_STOPPED);
    if (answer == VELT_FAIL) LibraryStop(VELT_CALLBACK);
}

void OnRow(void* context, const HostRow& row) {
    PassState& p = *static_cast<PassState*>(context);
    p.anyRecord = true;
    velt_entry e;
    FillEntry(e, row, p);
    switch (row.kind) {
    case HostRowKind::Description:
        if (row.method == 20) {
            CopyText(p.archiveDescription, sizeof p.archiveDescription, row.text, std::strlen(row.text));
            p.hasArchiveDescription = true;
            e.description = p.archiveDescription;
            e.path = "";
            e.path_length = 0;
            break;
        }
        // An item's description belongs to the file behind it.
        CopyText(p.pending, sizeof p.pending, row.text, std::strlen(row.text));
        p.hasPending = true;
        return;
    case HostRowKind::File:
        e.index = p.fileIndex;
        if (p.hasPending) e.description = p.pending;
        p.hasPending = false;
        if (row.status != HostRowStatus::Ok && p.firstFailure == 0) p.firstFailure = static_cast<int>(row.status);
        break;
    case HostRowKind::Dir:
        for (std::size_t i = p.openCount; i > 0; --i) {
            if (p.open[i - 1].length == row.pathLength) {
                e.index = p.open[i - 1].index;
                break;
            }
        }
        break;
    case HostRowKind::DirEnd:
    case HostRowKind::Skipped: break;
    case HostRowKind::Unmatched:
    case HostRowKind::Summary: return;
    }
    if (p.call == Call::Read) {
        int (*const to)(void*, const velt_entry*) = row.kind == HostRowKind::File ? p.read->end : p.read->row;
        if (to != nullptr) Answer(to(p.read->context, &e));
        return;
    }
    if (p.onEntry != nullptr) Answer(p.onEntry(p.entryContext, &e));
}

bool Named(PassState& p, const char* path, std::uint32_t length) {
    const velt_selection* s = p.selection;
    bool taken = false;
    for (std::size_t i = 0; i < s->name_count; ++i) {
        const char* name = s->names[i];
        if (std::strlen(name) == length && std::memcmp(name, path, length) == 0) taken = p.named[i] = true;
    }
    for (std::size_t i = 0; i < s->index_count; ++i) {
        if (s->indexes[i] == p.ordinal) taken = p.indexed[i] = true;
    }
    return taken;
}

bool OnSelects(void* context, const char* path, std::uint32_t length, bool directory, bool selected) {
    PassState& p = *static_cast<PassState*>(context);
    p.anyRecord = true;
    const long index = p.ordinal;
    const velt_selection* s = p.selection;
    if (s != nullptr && (s->name_count != 0 || s->index_count != 0)) {
        const bool byPattern = s->pattern_count != 0 && selected;
        selected = Named(p, path, length) || byPattern;
    }
    ++p.ordinal;
    if (directory) {
        // Lengths rise through the open ones: a shorter or equal one is closed.
        while (p.openCount > 0 && p.open[p.openCount - 1].length >= length) --p.openCount;
        if (p.openCount < kOpenDirectories) p.open[p.openCount++] = {length, index};
        p.hasPending = false;
        return selected;
    }
    p.fileIndex = index;
    if (!selected) {
        p.hasPending = false;
        return false;
    }
    if (p.call == Call::Read && p.read->begin != nullptr) {
        // The member's first header, as its row will give it.
        const RecordHead& h = CurrentHeader;
        HostRow row{};
        row.kind = HostRowKind::File;
        row.method = h.method;
        row.volume = RecordVolume;
        row.date = h.date;
        row.time = h.time;
        row.crc = h.crc;
        row.size = h.uncompressedSize;
        row.packed = h.compressedSize;
        row.path = path;
        row.pathLength = length;
        row.raw = h.name;
        velt_entry e;
        FillEntry(e, row, p);
        e.index = index;
        e.description = p.hasPending ? p.pending : nullptr;
        const int answer = p.read->begin(p.read->context, &e);
        if (answer == VELT_SKIP) {
            p.hasPending = false;
            return false;
        }
        Answer(answer);
    }
    return true;
}

void OnData(void* context, const std::uint8_t* bytes, std::uint32_t count) {
    PassState& p = *static_cast<PassState*>(context);
    if (count == 0 || p.read == nullptr) return;
    Answer(p.read->data(p.read->context, bytes, count));
}

void OnOpened(void* context, const char* path, const char* entry) {
    PassState& p = *static_cast<PassState*>(context);
    velt_archive* a = p.archive;
    if (a->volumeOpened == nullptr) return;
    // The volume in hand: 0 until a set's second volume is asked for.
    const unsigned number = VolumeNumber != 0 ? VolumeNumber : 1;
    if (entry == nullptr) {
        a->volumeOpened(a->openedContext, number, path);
        return;
    }
    // The directory part as given, and the entry that matched.
    const char* slash = std::strrchr(path, '/');
    const std::size_t keep = slash != nullptr ? static_cast<std::size_t>(slash - path) + 1 : 0;
    CopyText(p.path, sizeof p.path, path, keep);
    std::strncat(p.path, entry, sizeof p.path - std::strlen(p.path) - 1);
    a->volumeOpened(a->openedContext, number, p.path);
}

bool OpenVolumeOf(void* context, std::uint32_t number, LibraryReader* into) {
    velt_archive* a = static_cast<velt_archive*>(context);
    velt_reader r{};
    r.size = -1;
    if (a->openVolume == nullptr || a->openVolume(a->volumeContext, number, &r) != 0 || r.read == nullptr) return false;
    *into = {r.context, r.read, r.seek, r.size, r.close};
    return true;
}

bool Room(velt_archive* a, std::size_t tokens) {
    if (tokens <= a->argvRoom) return true;
    void* grown = std::realloc(a->argv, (tokens + 1) * sizeof(char*));
    if (grown == nullptr) return false;
    a->argv = static_cast<char**>(grown);
    a->argvRoom = tokens;
    return true;
}

// The message kept bare, as the program's LastMessageText is.
void SetMessage(velt_archive* a, const char* text) {
    text = Bare(text);
    std::size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) --length;
    CopyText(a->message, sizeof a->message, text, length);
}

velt_status Finish(velt_archive* a, velt_status status, const char* message) {
    SetMessage(a, message);
    a->cause[0] = '\0';
    return status;
}

// The program's outcome as a status: its exit status and its last message.
velt_status Classify(const PassState& p, const LibraryOutcome& o, const char* message) {
    struct Kind {
        const char* text;
        velt_status status;
    };
    static const Kind kKinds[] = {
        {Text::CannotOpenArchive, VELT_OPEN_FAILED},
        {Text::CannotRead, VELT_OPEN_FAILED},
        {Text::Problem, VELT_DAMAGED},
        {Text::NotFirstVolume, VELT_MISSING_VOLUME},
        {"volume ", VELT_MISSING_VOLUME},
        {Text::CrcFailed, VELT_CRC},
        {Text::CutShort, VELT_TRUNCATED},
        {Text::DecompressionErrors, VELT_DAMAGED},
        {Text::TooManyBits, VELT_DAMAGED},
        {Text::InvalidFile, VELT_DAMAGED},
        {Text::NoMemberMatches, VELT_NO_MEMBER},
        {Text::CannotCreate, VELT_WRITE_FAILED},
        {Text::CannotWrite, VELT_WRITE_FAILED},
        {Text::UnknownCodePage, VELT_BAD_OPTION},
        {Text::NoMemory, VELT_NO_MEMORY},
        {Text::SalvageNeedsSeek, VELT_BAD_OPTION},
    };
    if (o.asked) return VELT_EXISTS;
    for (const Kind& k : kKinds) {
        if (!StartsWith(message, k.text)) continue;
        if (k.status == VELT_DAMAGED && k.text == Text::Problem && !p.anyRecord) return VELT_NOT_ARCHIVE;
        return k.status;
    }
    return VELT_TRUNCATED;  // the data ended before the end record
}

// The command line: the archive, the call's switches, then the output
// folder and the patterns; the program runs on it, and its outcome becomes
// the call's status and message.
velt_status RunPass(velt_archive* a, PassState& p, const char* folder, int overwrite) {
    const velt_selection* s = p.selection;
    const std::size_t patterns = s != nullptr ? s->pattern_count : 0;
    if (s != nullptr) {
        if ((s->name_count != 0 && s->names == nullptr) || (s->index_count != 0 && s->indexes == nullptr) ||
            (patterns != 0 && s->patterns == nullptr)) {
            return Finish(a, VELT_BAD_OPTION, "a selection's list is missing");
        }
        for (std::size_t i = 0; i < patterns; ++i) {
            // A token that begins with "-" is a switch to the program.
            if (s->patterns[i] == nullptr || s->patterns[i][0] == '-') {
                return Finish(a, VELT_BAD_OPTION, "a pattern may not begin with \"-\"");
            }
        }
        for (std::size_t i = 0; i < s->name_count; ++i) {
            if (s->names[i] == nullptr) return Finish(a, VELT_BAD_OPTION, "a name is missing");
        }
    }
    if (!Room(a, 10 + patterns)) return Finish(a, VELT_NO_MEMORY, Bare(Text::NoMemory));

    // Tokens that begin with "-" are switches: a path that does is made
    // relative, and "-" alone (standard input) is a file named so. Passes
    // run one at a time, so the room can be shared.
    static char dotName[kPathRoom + 3];
    int argc = 0;
    char** argv = a->argv;
    argv[argc++] = const_cast<char*>("velt");
    const char* name = a->source == LibrarySource::Path ? a->path : kLibraryArchiveName;
    char* archiveToken = nullptr;
    if (name[0] == '-') {
        const std::size_t length = std::strlen(name);
        archiveToken = static_cast<char*>(std::malloc(length + 3));
        if (archiveToken == nullptr) return Finish(a, VELT_NO_MEMORY, Bare(Text::NoMemory));
        std::memcpy(archiveToken, "./", 2);
        std::memcpy(archiveToken + 2, name, length + 1);
        argv[argc++] = archiveToken;
    } else {
        argv[argc++] = const_cast<char*>(name);
    }
    argv[argc++] = const_cast<char*>("-k");
    if (p.call == Call::List) argv[argc++] = const_cast<char*>("-l");
    if (p.call == Call::Test || p.call == Call::Read) argv[argc++] = const_cast<char*>("-t");
    if (p.call == Call::Extract && overwrite == VELT_OVERWRITE_ALWAYS) argv[argc++] = const_cast<char*>("-o");
    if (p.call == Call::Extract && overwrite == VELT_OVERWRITE_NEVER) argv[argc++] = const_cast<char*>("-n");
    if (a->salvage != 0) argv[argc++] = const_cast<char*>("-c");
    char* token = a->switches;
    if (a->password != nullptr && a->password[0] != '\0') {
        argv[argc++] = token;
        token += std::strlen(token) + 1;
    }
    if (a->codepage != 0) argv[argc++] = token;
    if (p.call == Call::Extract) {
        if (folder[0] == '-') {
            CopyText(dotName, sizeof dotName, "./", 2);
            std::strncat(dotName, folder, sizeof dotName - 3);
            argv[argc++] = dotName;
        } else {
            argv[argc++] = const_cast<char*>(folder[0] != '\0' ? folder : ".");
        }
    }
    for (std::size_t i = 0; i < patterns; ++i) argv[argc++] = const_cast<char*>(s->patterns[i]);
    argv[argc] = nullptr;

    const std::size_t need = NameArenaSize(argc, argv, nullptr);
    if (need > a->arenaSize) {
        void* grown = std::realloc(a->arena, need);
        if (grown == nullptr) {
            std::free(archiveToken);
            return Finish(a, VELT_NO_MEMORY, Bare(Text::NoMemory));
        }
        a->arena = grown;
        a->arenaSize = need;
    }

    LibraryPass pass{};
    pass.source = a->source;
    pass.volumePaths = a->volumes;
    pass.volumeCount = a->volumeCount;
    pass.memory = a->memory;
    pass.memorySize = a->memorySize;
    pass.reader = {a->reader.context, a->reader.read, a->reader.seek, a->reader.size, nullptr};
    pass.openVolume = OpenVolumeOf;
    pass.volumeContext = a;
    pass.context = &p;
    pass.selects = OnSelects;
    pass.row = OnRow;
    pass.data = p.call == Call::Read ? OnData : nullptr;
    pass.opened = OnOpened;

    static LibraryOutcome outcome;
    outcome.readerSpent = a->readerSpent;
    LibraryProvideMemory(a->arena, a->arenaSize);
    LibraryRun(pass, ProgramEntry, argc, argv, outcome);
    a->readerSpent = outcome.readerSpent;
    a->exitStatus = outcome.stopped ? 1 : outcome.status;
    a->complete = Totals.complete ? 1 : 0;
    const char* last = Bare(outcome.asked ? outcome.question : LastMessageText());
    // An extraction's line about the member in hand is no outcome.
    if (StartsWith(last, Text::ExtractingFile) || StartsWith(last, Text::SkippingExisting)) last = "";
    CopyText(a->message, sizeof a->message, last, std::strlen(last));
    CopyText(a->cause, sizeof a->cause, outcome.cause, std::strlen(outcome.cause));
    velt_status status = VELT_OK;
    if (outcome.stopped) {
        status = static_cast<velt_status>(outcome.status);
    } else if (outcome.status != 0) {
        // A pass that read the archive whole failed only in its members.
        const bool membersOnly = p.firstFailure != 0 && Totals.complete;
        status = membersOnly ? VELT_OK : Classify(p, outcome, a->message);
        if (status == VELT_TRUNCATED && a->message[0] == '\0') {
            CopyText(a->message, sizeof a->message, "archive ends early", 18);
        }
    }
    std::free(archiveToken);
    if (status != VELT_OK) return status;
    a->message[0] = '\0';

    if (p.firstFailure != 0) {
        static const velt_status kFailures[] = {VELT_OK, VELT_CRC, VELT_DAMAGED, VELT_TRUNCATED};
        status = kFailures[p.firstFailure];
        if (a->message[0] == '\0') {
            const char* text = status == VELT_CRC ? Text::CrcFailed : status == VELT_TRUNCATED ? Text::CutShort
                                                                                              : Text::InvalidFile;
            SetMessage(a, text);
        }
        return status;
    }
    if (s != nullptr) {
        for (std::size_t i = 0; i < s->name_count; ++i) {
            if (p.named[i]) continue;
            SetMessage(a, Text::NoMemberMatches);
            std::strncat(a->message, s->names[i], sizeof a->message - std::strlen(a->message) - 1);
            return VELT_NO_MEMBER;
        }
        for (std::size_t i = 0; i < s->index_count; ++i) {
            if (p.indexed[i]) continue;
            return Finish(a, VELT_NO_MEMBER, "No member at that position");
        }
    }
    return VELT_OK;
}

velt_status Pass(velt_archive* a, Call call, const velt_selection* selection, velt_entry_fn onEntry, void* context,
                 const velt_read_callbacks* read, const char* folder, int overwrite) {
    if (a == nullptr) return VELT_BAD_OPTION;
    if (!LibraryLock()) return Finish(a, VELT_BAD_OPTION, "a callback may not call the library");
    a->cause[0] = '\0';
    const std::size_t names = selection != nullptr ? selection->name_count : 0;
    const std::size_t indexes = selection != nullptr ? selection->index_count : 0;
    PassState* p = static_cast<PassState*>(std::calloc(1, sizeof(PassState) + names + indexes + 2));
    if (p == nullptr) {
        LibraryUnlock();
        return Finish(a, VELT_NO_MEMORY, Bare(Text::NoMemory));
    }
    p->archive = a;
    p->call = call;
    p->onEntry = onEntry;
    p->entryContext = context;
    p->read = read;
    p->selection = selection;
    p->named = reinterpret_cast<bool*>(p + 1);
    p->indexed = p->named + names;
    p->fileIndex = -1;
    const velt_status status = RunPass(a, *p, folder, overwrite);
    std::free(p);
    LibraryUnlock();
    return status;
}

velt_archive* Open(LibrarySource source, const velt_options* options) {
    velt_archive* a = static_cast<velt_archive*>(std::calloc(1, sizeof(velt_archive)));
    if (a == nullptr) return nullptr;
    a->source = source;
    a->reader.size = -1;
    if (options == nullptr) return a;
    a->codepage = options->codepage;
    a->salvage = options->salvage;
    a->openVolume = options->open_volume;
    a->volumeContext = options->volume_context;
    a->volumeOpened = options->volume_opened;
    a->openedContext = options->opened_context;
    // The -g and -e tokens, made once.
    const char* password = options->password != nullptr ? options->password : "";
    const std::size_t passwordLength = std::strlen(password);
    a->password = Copy(password);
    a->switches = static_cast<char*>(std::malloc(passwordLength + 3 + 16));
    if (a->password == nullptr || a->switches == nullptr) {
        velt_close(a);
        return nullptr;
    }
    char* at = a->switches;
    if (passwordLength != 0) {
        at[0] = '-';
        at[1] = 'g';
        std::memcpy(at + 2, password, passwordLength + 1);
        at += passwordLength + 3;
    }
    at[0] = '-';
    at[1] = 'e';
    at[2] = '\0';
    if (options->codepage < VELT_STORED_BYTES) {
        at[2] = 'x';  // no code page: the program names it unknown
        at[3] = '\0';
    } else if (options->codepage > 0) {
        // The number as the program reads it; any other is its to refuse.
        char digits[12];
        int n = 0;
        for (unsigned v = static_cast<unsigned>(options->codepage); v != 0 && n < 11; v /= 10) {
            digits[n++] = static_cast<char>('0' + v % 10);
        }
        int k = 2;
        while (n > 0) at[k++] = digits[--n];
        at[k] = '\0';
    }
    if (options->volume_count != 0 && options->volumes != nullptr && source == LibrarySource::Path) {
        a->volumes = static_cast<char**>(std::calloc(options->volume_count, sizeof(char*)));
        if (a->volumes == nullptr) {
            velt_close(a);
            return nullptr;
        }
        a->volumeCount = static_cast<std::uint32_t>(options->volume_count);
        for (std::size_t i = 0; i < options->volume_count; ++i) {
            a->volumes[i] = Copy(options->volumes[i] != nullptr ? options->volumes[i] : "");
            if (a->volumes[i] == nullptr) {
                velt_close(a);
                return nullptr;
            }
        }
        a->source = LibrarySource::Volumes;
    }
    return a;
}

}  // namespace

extern "C" {

velt_archive* velt_open_path(const char* path, const velt_options* options) {
    if (path == nullptr) return nullptr;
    velt_archive* a = Open(LibrarySource::Path, options);
    if (a == nullptr) return nullptr;
    a->path = Copy(path);
    if (a->path == nullptr) {
        velt_close(a);
        return nullptr;
    }
    return a;
}

velt_archive* velt_open_memory(const void* data, std::size_t size, const velt_options* options) {
    if (data == nullptr && size != 0) return nullptr;
    velt_archive* a = Open(LibrarySource::Memory, options);
    if (a == nullptr) return nullptr;
    static const std::uint8_t kNothing = 0;
    a->memory = data != nullptr ? static_cast<const std::uint8_t*>(data) : &kNothing;
    a->memorySize = size;
    return a;
}

velt_archive* velt_open_reader(const velt_reader* reader, const velt_options* options) {
    if (reader == nullptr || reader->read == nullptr) return nullptr;
    velt_archive* a = Open(LibrarySource::Reader, options);
    if (a == nullptr) return nullptr;
    a->reader = *reader;
    return a;
}

void velt_close(velt_archive* a) {
    if (a == nullptr) return;
    for (std::uint32_t i = 0; i < a->volumeCount; ++i) std::free(a->volumes[i]);
    std::free(a->volumes);
    std::free(a->path);
    std::free(a->password);
    std::free(a->switches);
    std::free(a->arena);
    std::free(a->argv);
    std::free(a);
}

velt_status velt_list(velt_archive* a, velt_entry_fn onEntry, void* context) {
    return Pass(a, Call::List, nullptr, onEntry, context, nullptr, nullptr, 0);
}

velt_status velt_test(velt_archive* a, velt_entry_fn onEntry, void* context) {
    return Pass(a, Call::Test, nullptr, onEntry, context, nullptr, nullptr, 0);
}

velt_status velt_read(velt_archive* a, const velt_selection* selection, const velt_read_callbacks* callbacks) {
    if (a != nullptr && (callbacks == nullptr || callbacks->data == nullptr)) {
        return Finish(a, VELT_BAD_OPTION, "read needs a data callback");
    }
    return Pass(a, Call::Read, selection, nullptr, nullptr, callbacks, nullptr, 0);
}

velt_status velt_extract(velt_archive* a, const char* folder, const velt_selection* selection, int overwrite) {
    if (a != nullptr && (overwrite < VELT_OVERWRITE_FAIL || overwrite > VELT_OVERWRITE_NEVER)) {
        return Finish(a, VELT_BAD_OPTION, "unknown overwrite choice");
    }
    return Pass(a, Call::Extract, selection, nullptr, nullptr, nullptr, folder != nullptr ? folder : ".", overwrite);
}

const char* velt_message(const velt_archive* a) {
    return a != nullptr ? a->message : "";
}

const char* velt_cause(const velt_archive* a) {
    return a != nullptr ? a->cause : "";
}

int velt_exit_status(const velt_archive* a) {
    return a != nullptr ? a->exitStatus : 1;
}

int velt_complete(const velt_archive* a) {
    return a != nullptr ? a->complete : 0;
}

const char* velt_version(void) {
    return VELT_VERSION;
}

const char* velt_status_name(velt_status status) {
    static const char* const kNames[] = {
        "ok",        "not an archive", "damaged",      "CRC error",          "truncated",     "missing volume",
        "no such member", "cannot open", "cannot write", "file exists", "bad option", "not enough memory",
        "callback error", "stopped",
    };
    const unsigned n = static_cast<unsigned>(status);
    return n < sizeof kNames / sizeof kNames[0] ? kNames[n] : "unknown status";
}

}  // extern "C"
