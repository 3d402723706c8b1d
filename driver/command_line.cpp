#include "driver/command_line.h"

#include <cstdint>
#include <cstring>

#include "base/codepage.h"
#include "base/console.h"
#include "base/run_state.h"
#include "base/exit.h"
#include "base/settings.h"
#include "driver/listing.h"
#include "driver/selection.h"
#include "platform/host.h"

extern "C" {
// Kept in initialized data so that a self-extracting copy can be patched;
// read through volatile so that its values are never assumed.
__attribute__((used)) volatile u8 SelfExtractBlock[kSelfBlockSize] = {
    '{', 0, 0, 0, 0, 0, 0, 0, 0, 0, '}', 'v', 'e', 'l', 't', 0};
}

namespace {

// A prompted password has this much room, whatever the arguments are.
constexpr std::size_t kPromptedPasswordRoom = 256;
// Room behind the archive name for ".olm" and, in a volume set, up to five
// digits before the extension.
constexpr std::size_t kNameGrowth = 16;
// Each spare byte of the room rule may become 3 bytes of UTF-8.
constexpr std::size_t kOutputSpare = kOutputSpareRoom;
constexpr std::size_t kOutputStorage = kUtf8PerStoredByte * kOutputSpare;
// The project's one version number, from the build.
constexpr char kVersionLine[] = "velt " VELT_VERSION "\n";

// Switches that choose the mode; settled once the arguments are read.
struct ModeSwitches {
    bool list;
    bool test;
    bool json;
} Switches;

// ".olm" was appended to a typed name that had no extension.
bool ExtensionAppended;

// The names as the user typed them, for the causes that quote them; they
// point into the arguments, which outlive the run. A bare -g asks for the
// password, unless a later -g names one.
struct TypedRecord {
    const char* archive;
    const char* output;
    bool passwordAsked;
} Typed;

struct NameArenaRecord {
    char* base;
    std::size_t size;
    std::size_t cursor;
} NameArena;

// The arena is sized from the command line, so this never fails; the check
// keeps every take inside it whatever happens.
char* ArenaTake(std::size_t bytes) {
    if (bytes > NameArena.size - NameArena.cursor) FailShown(Text::NoMemory);
    char* taken = NameArena.base + NameArena.cursor;
    NameArena.cursor += bytes;
    return taken;
}

// Room for `count` pointers, aligned for them.
const char** ArenaTakePointers(std::size_t count) {
    const std::size_t misalign = reinterpret_cast<std::uintptr_t>(NameArena.base + NameArena.cursor) % alignof(char*);
    if (misalign != 0) ArenaTake(alignof(char*) - misalign);
    return reinterpret_cast<const char**>(ArenaTake(count * sizeof(char*)));
}

char* CopyWithSpare(const char* text, std::size_t length, std::size_t spare) {
    char* copy = ArenaTake(length + 1 + spare);
    std::memcpy(copy, text, length);
    std::memset(copy + length, 0, 1 + spare);
    return copy;
}

// Passwords are kept in upper case, typed or prompted.
char FoldPasswordByte(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// -t wins over -l, and -j alone lists. JSON Lines change volumes without
// asking and write nothing but their objects from here on, the summary even
// of a usage fault.
void SettleMode() {
    if (Switches.test) {
        Mode = RunMode::Test;
    } else if (Switches.list || Switches.json) {
        Mode = RunMode::List;
    }
    if (Switches.json && JsonLines == 0) {
        JsonLines = 1;
        NoPrompt = 1;
        MessagesOff = 1;
        StartListing();
    }
}

[[noreturn]] void FailUsage() {
    NoteMessage("usage");
    FailHidden(Text::Usage);
}

// The letter as typed: a whole UTF-8 character, a control byte as \xNN.
void CauseLetter(const char* at) {
    const auto byte = static_cast<unsigned char>(*at);
    if (byte < 0x20 || byte == 0x7F) {
        static constexpr char kHex[] = "0123456789abcdef";
        const char escaped[] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 15], '\0'};
        CausePiece(escaped);
        return;
    }
    char letter[5] = {*at, '\0', '\0', '\0', '\0'};
    for (int i = 1; i < 4 && (static_cast<unsigned char>(at[i]) & 0xC0) == 0x80 && byte >= 0xC0; ++i) letter[i] = at[i];
    CausePiece(letter);
}

// "--name" is named whole; in any other token the one letter that failed.
[[noreturn]] void FailUnknownSwitch(const char* token, const char* at) {
    CauseBegin();
    CausePiece("unknown switch -");
    if (token[1] == '-') {
        for (const char* p = token + 1; *p != '\0'; ++p) CauseLetter(p);
    } else {
        CauseLetter(at);
    }
    CauseEnd();
    FailUsage();
}

// A page is named by its three digits and nothing else.
u16 CodePageNamed(const char* value) {
    if (value[0] == '\0') return kStoredBytes;
    u16 number = 0;
    int digits = 0;
    for (; digits < 3 && value[digits] >= '0' && value[digits] <= '9'; ++digits) {
        number = static_cast<u16>(number * 10 + (value[digits] - '0'));
    }
    if (digits == 3 && value[3] == '\0' && KnownCodePage(number)) return number;
    // One message of the value between its lead and its line end; the usage
    // follows under the same quiet rule, before ExitCode is set.
    const std::size_t lead = sizeof Text::UnknownCodePage - 1;
    const std::size_t length = std::strlen(value);
    char* message = ArenaTake(lead + length + 3);
    std::memcpy(message, Text::UnknownCodePage, lead);
    std::memcpy(message + lead, value, length);
    std::memcpy(message + lead + length, "\r\n", 3);
    WriteMessage(message);
    FailHidden(Text::Usage);
}

void ApplySwitches(const char* token) {
    for (const char* p = token + 1; *p != '\0'; ++p) {
        unsigned letter = static_cast<unsigned char>(*p);
        if (letter < 'a') letter += 32;
        switch (letter) {
        case 'q': QuietFlag = 1; break;
        // -o and -n: the one given last wins.
        case 'o':
            OverwriteFlag = 1;
            SkipExisting = 0;
            break;
        case 'n':
            SkipExisting = 1;
            OverwriteFlag = 0;
            break;
        case 'c': ContinueFlag = 1; break;
        case 'k': NoPrompt = 1; break;
        case 'l': Switches.list = true; break;
        case 't': Switches.test = true; break;
        // JSON Lines write nothing but their objects: a fault in a later
        // switch is issued but not written.
        case 'j': Switches.json = true; break;
        case 'p':
            ToStandardOutput = 1;
            HostConsoleToStandardError();
            break;
        case 'g': {
            // The rest of the token is the password; Password has room for
            // the longest token.
            char* out = Password;
            Typed.passwordAsked = p[1] == '\0';
            for (++p; *p != '\0'; ++p) *out++ = FoldPasswordByte(*p);
            *out = '\0';
            return;
        }
        case 'e':
            // The rest of the token is the code page; nothing keeps the bytes.
            SettleMode();
            CodePage = CodePageNamed(p + 1);
            return;
        default: FailUnknownSwitch(token, p);
        }
        SettleMode();
    }
}

// A lone "-" is a name: standard input.
bool IsSwitch(const char* token) {
    return (token[0] == '-' || token[0] == HostSwitchCharacter()) && token[1] != '\0';
}

// Where the host's switches start with another character, "?" behind it
// asks for help, as its users expect.
bool IsHelpQuery(const char* token) {
    const char lead = HostSwitchCharacter();
    return lead != '-' && token[0] == lead && token[1] == '?' && token[2] == '\0';
}

// A host whose separator is not "/" takes a typed "/" as its separator.
void TakeTypedSeparators(char* path) {
    const char separator = HostPathSeparator();
    if (separator == '/') return;
    for (; *path != '\0'; ++path) {
        if (*path == '/') *path = separator;
    }
}

// Patterns stand for member paths as listings show them, with "/".
const char* PatternAsListed(const char* pattern) {
    const char separator = HostPathSeparator();
    if (separator == '/' || std::strchr(pattern, separator) == nullptr) return pattern;
    char* copy = CopyWithSpare(pattern, std::strlen(pattern), 0);
    for (char* p = copy; *p != '\0'; ++p) {
        if (*p == separator) *p = '/';
    }
    return copy;
}

bool IsLoneDash(const char* token) {
    return token[0] == '-' && token[1] == '\0';
}

const char* TakeSelfName(const char* selfPath, const char* argv0) {
    if (selfPath == nullptr && argv0 != nullptr && std::strchr(argv0, HostPathSeparator()) != nullptr) selfPath = argv0;
    if (selfPath != nullptr && selfPath[0] != '\0') return CopyWithSpare(selfPath, std::strlen(selfPath), kNameGrowth);
    // The block's name field may have been patched without its NUL.
    char name[SelfBlock::DefaultSelfNameRoom];
    std::size_t length = 0;
    while (length < sizeof name - 1 && SelfExtractBlock[SelfBlock::DefaultSelfName + length] != 0) {
        name[length] = static_cast<char>(SelfExtractBlock[SelfBlock::DefaultSelfName + length]);
        ++length;
    }
    return CopyWithSpare(name, length, kNameGrowth);
}

void DeriveNamePositions(bool selfMode) {
    bool dot = false;
    std::size_t i = 0;
    BaseNameStart = 0;
    for (; ArchiveName[i] != '\0'; ++i) {
        char c = ArchiveName[i];
        if (c == '.') {
            dot = true;
            ExtensionPos = static_cast<u32>(i);
        } else if (c == HostPathSeparator()) {
            dot = false;
            BaseNameStart = static_cast<u32>(i + 1);
        } else if (c == ':') {
            BaseNameStart = static_cast<u32>(i + 1);
        }
    }
    if (!dot) {
        ExtensionPos = static_cast<u32>(i);
        // A program file has no extension of its own, nor has standard
        // input: they are opened as they are.
        ExtensionAppended = !selfMode && ArchiveFromInput == 0;
        if (ExtensionAppended) std::memcpy(ArchiveName + i, kDefaultExtension, sizeof kDefaultExtension);
    }
    if (selfMode || !dot) {
        VolumeExtension = kDefaultExtension;
    } else {
        const char* extension = ArchiveName + ExtensionPos;
        VolumeExtension = CopyWithSpare(extension, std::strlen(extension), 0);
    }
}

void NormaliseOutputPath() {
    u32 end = OutputPathRoot;
    char last = end > 0 ? OutputPath[end - 1] : '\0';
    const char separator = HostPathSeparator();
    if (last != separator && last != ':' && last != '\0') OutputPath[end++] = separator;
    OutputPath[end] = '\0';
    OutputPathRoot = end;
}

// --help and --version, wherever they stand, before anything else; asked
// for, they are written whatever quiet mode says.
void AnswerLongSwitches(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const bool help = std::strcmp(argv[i], "--help") == 0 || IsHelpQuery(argv[i]);
        if (!help && std::strcmp(argv[i], "--version") != 0) continue;
        if (help) {
            WriteLine(Text::Usage, sizeof Text::Usage - 1);
        } else {
            WriteLine(Text::Banner, sizeof Text::Banner - 1);
            WriteLine(kVersionLine, sizeof kVersionLine - 1);
        }
        ExitProgram();
    }
}

}  // namespace

bool SelfExtractMode() {
    return SelfExtractBlock[SelfBlock::SelfExtractFlag] != 0;
}

u16 PayloadOffset() {
    return static_cast<u16>(SelfExtractBlock[SelfBlock::PayloadOffset] |
                            (SelfExtractBlock[SelfBlock::PayloadOffset + 1] << 8));
}

std::size_t NameArenaSize(int argc, char** argv, const char* selfPath) {
    // Each token may become the archive name (copy, growth room, extension),
    // the output path (copy and its spare room) or the password; each may
    // be a positional token (a pointer) and a pattern (its used flag).
    std::size_t need = 2 * (kOutputStorage + 1) + SelfBlock::DefaultSelfNameRoom + 2 * kNameGrowth +
                       kPromptedPasswordRoom + 1;
    for (int i = 1; i < argc; ++i) need += 4 * (std::strlen(argv[i]) + kNameGrowth);
    need += static_cast<std::size_t>(argc) * (sizeof(char*) + 1) + alignof(char*);
    // The self name may also be the archive name, and both are copied.
    if (selfPath != nullptr) need += 2 * (std::strlen(selfPath) + kNameGrowth);
    if (argc > 0 && argv[0] != nullptr) need += std::strlen(argv[0]);
    return need;
}

void CarveNameArena(int argc, char** argv, const char* selfPath) {
    const std::size_t need = NameArenaSize(argc, argv, selfPath);
    NameArena.base = static_cast<char*>(HostStartupMemory(need));
    if (NameArena.base == nullptr) FailShown(Text::NoMemory);
    NameArena.size = need;
    NameArena.cursor = 0;
}

void ReadCommandLine(int argc, char** argv, const char* selfPath) {
    AnswerLongSwitches(argc, argv);
    QuietFlag = SelfExtractBlock[SelfBlock::QuietDefault] != 0 ? 1 : 0;
    OverwriteFlag = SelfExtractBlock[SelfBlock::OverwriteDefault] != 0 ? 1 : 0;
    const bool selfMode = SelfExtractMode();

    std::size_t longest = 0;
    for (int i = 1; i < argc; ++i) {
        std::size_t length = std::strlen(argv[i]);
        if (length > longest) longest = length;
    }
    if (longest < kPromptedPasswordRoom) longest = kPromptedPasswordRoom;
    Password = CopyWithSpare("", 0, longest);

    // The archive is named before any switch acts, so that the report of a
    // fault in a switch names it too.
    SelfName = TakeSelfName(selfPath, argc > 0 ? argv[0] : nullptr);
    if (selfMode) {
        ArchiveName = const_cast<char*>(SelfName);
        Typed.archive = SelfName;
    } else {
        for (int i = 1; i < argc && ArchiveName == nullptr; ++i) {
            if (IsSwitch(argv[i])) continue;
            ArchiveFromInput = IsLoneDash(argv[i]) ? 1 : 0;
            ArchiveName = CopyWithSpare(argv[i], std::strlen(argv[i]), kNameGrowth);
            TakeTypedSeparators(ArchiveName);
            Typed.archive = argv[i];
        }
    }
    if (ArchiveName != nullptr && (selfMode || ArchiveName[0] != '\0')) {
        DeriveNamePositions(selfMode);
        FirstVolumeName = CopyWithSpare(ArchiveName, std::strlen(ArchiveName), 0);
    }

    // Every token is read, so that switches behind patterns act; the
    // positional ones are kept where they stand.
    const char** positional = ArenaTakePointers(argc > 0 ? static_cast<std::size_t>(argc) : 1);
    u32 count = 0;
    for (int i = 1; i < argc; ++i) {
        if (IsSwitch(argv[i])) {
            ApplySwitches(argv[i]);
        } else {
            positional[count++] = argv[i];
        }
    }
    // -p writes members, not a report: with -l, -t or -j it is the usage
    // text (on standard error), even behind -j.
    if (ToStandardOutput != 0 && Mode != RunMode::Extract) {
        JsonLines = 0;
        MessagesOff = 0;
        AtRunEnd = nullptr;
        FailUsage();
    }

    // The archive name, then in extraction into files the output path,
    // then the patterns.
    u32 next = 0;
    if (!selfMode && next < count) ++next;  // the archive, named above
    const bool takesPath = MakesFiles();
    const char* output = takesPath && next < count ? positional[next++] : nullptr;
    Selection.patterns = positional + next;
    Selection.count = count - next;
    Selection.used = reinterpret_cast<u8*>(ArenaTake(Selection.count + 1));
    std::memset(Selection.used, 0, Selection.count + 1);
    if (output != nullptr && IsLoneDash(output)) FailUsage();
    for (u32 i = 0; i < Selection.count; ++i) {
        const char* pattern = Selection.patterns[i];
        if (pattern[0] == '\0' || IsLoneDash(pattern)) FailUsage();
        positional[next + i] = PatternAsListed(pattern);
    }

    Typed.output = output;
    if (output != nullptr && output[0] != '\0') {
        std::size_t length = std::strlen(output);
        OutputPath = CopyWithSpare(output, length, kOutputStorage);
        TakeTypedSeparators(OutputPath);
        OutputPathRoot = static_cast<u32>(length);
        OutputPathRoom = static_cast<u32>(length + 1 + kOutputSpare);
        OutputPathCapacity = static_cast<u32>(length + 1 + kOutputStorage);
    }

    WriteMessage(Text::Banner);

    if (OutputPath == nullptr) {
        // The byte before an empty path is a NUL, so normalising keeps it empty.
        char* fresh = CopyWithSpare("", 0, kOutputStorage - 1);
        OutputPath = fresh + 1;
        OutputPathRoot = 0;
        OutputPathRoom = kOutputSpare - 1;
        OutputPathCapacity = kOutputStorage - 1;
    }
    if (FirstVolumeName == nullptr) FailUsage();
    NormaliseOutputPath();
}

bool DropAppendedExtension() {
    if (!ExtensionAppended) return false;
    ExtensionAppended = false;
    ArchiveName[ExtensionPos] = '\0';
    return true;
}

const char* TypedArchiveName() {
    return Typed.archive;
}

const char* TypedOutputPath() {
    return Typed.output;
}

void AskForPassword() {
    if (!Typed.passwordAsked) return;
    const int length = HostReadPassword(Text::PasswordPrompt, Password, static_cast<int>(kPromptedPasswordRoom));
    if (length < 0) return;  // no terminal: no password, as the bare switch says
    if (static_cast<std::size_t>(length) >= kPromptedPasswordRoom) {
        Password[0] = '\0';
        CauseBegin();
        CausePiece("the password is longer than ");
        CauseNumber(kPromptedPasswordRoom - 1);
        CausePiece(" bytes");
        CauseEnd();
        FailSilently();
    }
    for (int i = 0; i < length; ++i) Password[i] = FoldPasswordByte(Password[i]);
    Password[length] = '\0';
}

void ResetCommandLine() {
    Typed = {};
    Switches = {};
    ExtensionAppended = false;
    NameArena = {};
}
