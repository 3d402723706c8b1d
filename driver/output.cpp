#include "driver/output.h"

#include <cstring>

#include "base/buffers.h"
#include "base/codepage.h"
#include "base/console.h"
#include "base/exit.h"
#include "base/header.h"
#include "base/settings.h"
#include "driver/listing.h"
#include "driver/selection.h"
#include "pipeline/slots.h"
#include "pipeline/stages.h"

PathStackRecord PathStack;
HostFile OutputFile = kNoFile;
OutputBlockRecord OutputBlock;

namespace {

// The record's path below the output root in stored bytes, which -e alone
// matches patterns against (JSON Lines translate OutputPath all the same).
// The room rule keeps a path within the output path's spare room.
u8 StoredPath[kOutputSpareRoom + kNameField + 2];

// The same path as listings show it (translated, with "/"), before the
// host's name rule rewrote any name: patterns match it, whatever the host.
char ListedPath[kUtf8PerStoredByte * kOutputSpareRoom + kNameField + 2];
u32 ListedEnd[kMaxDepth];  // where each level's names start in ListedPath

PrepareResult Refuse() {
    ReportHidden(Text::Problem, Hint::With);
    return PrepareResult::Failed;
}

// Files are made with the host's separator; listings name members with "/".
char MemberSeparator() {
    return Mode == RunMode::Extract ? HostPathSeparator() : '/';
}

PrepareResult CannotCreate() {
    ReportHidden(Text::CannotCreate, OutputPath);
    return PrepareResult::Failed;
}

// Another process may make or remove the file between the probe and the
// create; a file that appears there is probed (and asked about) again, a few
// times at most.
constexpr int kCreateAttempts = 4;

// The member's data are passed over, and no description stands in for the
// next member's line.
PrepareResult Pass() {
    DescriptionShown = 0;
    return PrepareResult::Skipped;
}

PrepareResult Skip() {
    WriteMessage(Text::SkippingExisting);
    WriteMessage(OutputPath);
    return Pass();
}

PrepareResult CreateFile() {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        CreateMode mode = CreateMode::Replace;
        if (OverwriteFlag == 0) {
            const OutputProbe probe = HostProbeOutput(OutputPath);
            if (SkipExisting != 0 && (probe == OutputProbe::Exists || probe == OutputProbe::Occupied)) return Skip();
            switch (probe) {
            case OutputProbe::Absent: mode = CreateMode::New; break;
            case OutputProbe::Occupied:
            case OutputProbe::Refused: return CannotCreate();
            case OutputProbe::Exists:
                if (QuietFlag != 0) return PrepareResult::Declined;
                WriteMessage(Text::AlreadyExists);
                WriteMessage(OutputPath);
                WriteMessage(Text::AskOverwrite);
                if (!AskYesNo()) return PrepareResult::Declined;
                break;
            }
        }
        OutputFile = HostCreateOutput(OutputPath, mode);
        if (OutputFile != kFileAppeared) return OutputFile == kNoFile ? CannotCreate() : PrepareResult::Handled;
    }
    OutputFile = kNoFile;
    return CannotCreate();
}

}  // namespace

bool NameIsUsable(const u8* name, u32 length) {
    if (length == 0 || length == kNameField) return false;  // empty, or no NUL in the field
    for (u32 i = 0; i < length; ++i) {
        if (name[i] == '/' || name[i] == '\\' || name[i] == ':') return false;
    }
    if (name[0] == '.' && (length == 1 || (length == 2 && name[1] == '.'))) return false;
    return true;
}

void ResetPathStack(u32 rootInsertion) {
    PathStack.top = 0;
    PathStack.insertion[0] = rootInsertion;
    PathStack.stored[0] = rootInsertion;
    ListedEnd[0] = 0;
}

// A typed output path that ends in the separator is made, parents too, before the
// first name goes into it; one that ends in ":" is left as it is. Failures
// show when the member's file cannot be created.
void MakeOutputRoot() {
    const u32 root = PathStack.insertion[0];
    const char separator = HostPathSeparator();
    if (root == 0 || OutputPath[root - 1] != separator) return;
    for (u32 i = 1; i < root; ++i) {
        if (OutputPath[i] != separator) continue;
        OutputPath[i] = '\0';
        HostMakeDirectory(OutputPath);
        OutputPath[i] = separator;
    }
}

// The output path and the directories of the levels that are not made yet,
// outermost first: made in extraction, listed in listing and testing.
void MakeDirectories() {
    PathStackRecord& stack = PathStack;
    const bool making = MakesFiles();
    if (!stack.made[0] && making) MakeOutputRoot();
    stack.made[0] = true;
    for (u16 level = 1; level <= stack.top; ++level) {
        if (stack.made[level]) continue;
        stack.made[level] = true;
        const u32 end = stack.insertion[level];
        if (Mode != RunMode::Extract) {
            ListDirectory(stack.head[level], stack.volume[level], end);
        } else if (making) {
            const char separator = OutputPath[end - 1];
            OutputPath[end - 1] = '\0';
            HostMakeDirectory(OutputPath);
            OutputPath[end - 1] = separator;
        }
    }
}

// The record named at `listedAt` in ListedPath (`listedLength` bytes) and at
// `storedAt` in StoredPath (`length` bytes), a directory with its "/".
bool Selected(u32 listedAt, u32 listedLength, u32 storedAt, u32 length, bool directory) {
    const bool stored = CodePage == kStoredBytes;
    const u8* path = stored ? StoredPath : reinterpret_cast<const u8*>(ListedPath);
    const u32 count = stored ? storedAt + length : listedAt + listedLength;
    return HostSelects(reinterpret_cast<const char*>(path), count, directory, PathSelected(path, count));
}

PrepareResult PrepareOutput(int method, u16 volume) {
    PathStackRecord& stack = PathStack;
    if (method == 31) {
        if (stack.top == 0) return Refuse();
        // Its end is listed only where its start was.
        const u16 closed = stack.top--;
        if (Mode != RunMode::Extract && stack.made[closed]) ListDirectoryEnd(volume, stack.insertion[closed]);
        return PrepareResult::Handled;
    }

    const u32 length = static_cast<u32>(strnlen(reinterpret_cast<const char*>(CurrentHeader.name), kNameField));
    // The rule counts the whole field for a file; a directory also needs its
    // "/" and NUL. It is judged on the stored bytes, whatever the
    // translation makes of them.
    const u32 need = method == 30 && length + 2 > kNameField ? length + 2 : kNameField;
    const bool deeper = method == 30 && stack.top + 1 >= kMaxDepth;
    if (!NameIsUsable(CurrentHeader.name, length)) {
        Refuse();
        return PrepareResult::BadName;
    }
    if (!FitsIn(need, OutputPathRoom - stack.stored[stack.top]) || deeper) return Refuse();
    // Each stored byte that the rule admits has room for 3 bytes of UTF-8.
    const u32 at = stack.insertion[stack.top];
    if (!TranslateDosText(CurrentHeader.name, length, ShownCodePage(), TextKind::Name, OutputPath + at,
                          OutputPathCapacity - at)) {
        return Refuse();
    }
    u32 written = static_cast<u32>(std::strlen(OutputPath + at));
    const u32 storedAt = stack.stored[stack.top] - stack.stored[0];
    if (storedAt + length + 1 >= sizeof StoredPath) return Refuse();
    std::memcpy(StoredPath + storedAt, CurrentHeader.name, length);
    // Patterns see the name as listed; the file gets the name the host can store.
    const u32 listedAt = ListedEnd[stack.top];
    const u32 listedLength = written;
    if (listedAt + listedLength + 2 > sizeof ListedPath) return Refuse();
    std::memcpy(ListedPath + listedAt, OutputPath + at, listedLength);
    const bool making = MakesFiles();

    if (method == 30) {
        DescriptionShown = 0;
        if (at + written + 2 > OutputPathCapacity) return Refuse();
        OutputPath[at + written] = '/';
        OutputPath[at + written + 1] = '\0';
        StoredPath[storedAt + length] = '/';
        ListedPath[listedAt + listedLength] = '/';
        const bool selected = Selected(listedAt, listedLength + 1, storedAt, length + 1, true);
        if (making) {
            written = HostWritableName(OutputPath + at, written, OutputPathCapacity - at - 2, CodePage == kStoredBytes);
            if (written == 0) return Refuse();
        }
        OutputPath[at + written] = MemberSeparator();
        OutputPath[at + written + 1] = '\0';
        ++stack.top;
        stack.insertion[stack.top] = at + written + 1;
        stack.stored[stack.top] = stack.stored[stack.top - 1] + length + 1;
        ListedEnd[stack.top] = listedAt + listedLength + 1;
        stack.head[stack.top] = CurrentHeader;
        stack.volume[stack.top] = volume;
        stack.made[stack.top] = false;
        if (selected) MakeDirectories();
        return PrepareResult::Handled;
    }
    if (!Selected(listedAt, listedLength, storedAt, length, false)) return Pass();
    if (making) {
        written = HostWritableName(OutputPath + at, written, OutputPathCapacity - at - 1, CodePage == kStoredBytes);
        if (written == 0) return Refuse();
        OutputPath[at + written] = '\0';
    }
    MakeDirectories();
    if (Mode != RunMode::Extract) {
        // Testing decodes into nothing unless the host takes the bytes.
        if (Mode == RunMode::Test) OutputFile = HostTestOutput();
        return PrepareResult::Handled;
    }
    if (ToStandardOutput != 0) {
        OutputFile = HostStandardOutput();
        return PrepareResult::Handled;
    }
    return CreateFile();
}

void DiscardOutput() {
    OutputBuffer.fill = 0;
}

namespace {

// A failed or short write ends the run.
void Put(const u8* bytes, u32 count) {
    const i32 done = HostWrite(OutputFile, bytes, count);
    if (done != static_cast<i32>(count)) FailShown(Text::CannotWrite);
}

// Standard output and the host's test sink take each piece as it comes.
void WriteOut(const u8* bytes, u32 count) {
    if (!MakesFiles()) return Put(bytes, count);
    OutputBlockRecord& block = OutputBlock;
    while (count != 0) {
        const u32 room = kOutputBlockSize - block.fill;
        const u32 piece = count < room ? count : room;
        std::memcpy(block.bytes + block.fill, bytes, piece);
        block.fill += piece;
        bytes += piece;
        count -= piece;
        if (block.fill == kOutputBlockSize) WriteHeldBack();
    }
}

}  // namespace

void WriteHeldBack() {
    // Emptied first: a failure ends the run, and the exit comes back here.
    const u32 count = OutputBlock.fill;
    OutputBlock.fill = 0;
    if (count != 0) Put(OutputBlock.bytes, count);
}

void FlushOutput() {
    WriteOut(OutputBuffer.bytes, OutputBuffer.fill);
    OutputBuffer.fill = 0;
}

void WriteWindow() {
    // The bytes are still in the cache from the CRC when they are written.
    CrcWindow();
    const u16 window = MemberWindowLength();
    if (window != 0) WriteOut(InputBuffer.bytes + InputBuffer.readPos, window);
}

// Standard output is written, never dated or closed.
void SetOutputDateTime() {
    if (ToStandardOutput != 0) return;
    HostSetDateTime(OutputFile, CurrentHeader.date, CurrentHeader.time);
}

void CloseOutput() {
    if (ToStandardOutput != 0) return;
    HostClose(OutputFile);
    OutputFile = kNoFile;
}

void ResetOutputState() {
    std::memset(StoredPath, 0, sizeof StoredPath);
    std::memset(ListedPath, 0, sizeof ListedPath);
    std::memset(ListedEnd, 0, sizeof ListedEnd);
    PathStack = {};
    OutputFile = kNoFile;
    OutputBlock.fill = 0;
    AtRunStop = WriteHeldBack;
}
