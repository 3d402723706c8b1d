#include "driver/output.h"

#include <cstring>

#include "base/buffers.h"
#include "base/codepage.h"
#include "base/console.h"
#include "base/exit.h"
#include "base/header.h"
#include "base/settings.h"

PathStackRecord PathStack;
HostFile OutputFile = kNoFile;

namespace {

bool OutputRootMade;  // the output path's directories were made

PrepareResult Refuse() {
    ReportHidden(Text::Problem, Hint::With);
    return PrepareResult::Failed;
}

PrepareResult CannotCreate() {
    ReportHidden(Text::CannotCreate, OutputPath);
    return PrepareResult::Failed;
}

// Another process may make or remove the file between the probe and the
// create; a file that appears there is probed (and asked about) again, a few
// times at most.
constexpr int kCreateAttempts = 4;

PrepareResult Skip() {
    WriteMessage(Text::SkippingExisting);
    WriteMessage(OutputPath);
    DescriptionShown = 0;
    return PrepareResult::Skipped;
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
}

// A typed output path that ends in "/" is made, parents too, before the
// first name goes into it; one that ends in ":" is left as it is. Failures
// show when the member's file cannot be created.
void MakeOutputRoot() {
    const u32 root = PathStack.insertion[0];
    if (root == 0 || OutputPath[root - 1] != '/') return;
    for (u32 i = 1; i < root; ++i) {
        if (OutputPath[i] != '/') continue;
        OutputPath[i] = '\0';
        HostMakeDirectory(OutputPath);
        OutputPath[i] = '/';
    }
}

PrepareResult PrepareOutput(int method) {
    PathStackRecord& stack = PathStack;
    if (Mode == RunMode::Extract && !OutputRootMade && method != 31) {
        OutputRootMade = true;
        MakeOutputRoot();
    }
    if (method == 31) {
        if (stack.top == 0) return Refuse();
        --stack.top;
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
    const u32 written = static_cast<u32>(std::strlen(OutputPath + at));

    if (method == 30) {
        DescriptionShown = 0;
        if (at + written + 2 > OutputPathCapacity) return Refuse();
        if (Mode == RunMode::Extract) HostMakeDirectory(OutputPath);
        OutputPath[at + written] = '/';
        OutputPath[at + written + 1] = '\0';
        ++stack.top;
        stack.insertion[stack.top] = at + written + 1;
        stack.stored[stack.top] = stack.stored[stack.top - 1] + length + 1;
        return PrepareResult::Handled;
    }
    if (Mode != RunMode::Extract) return PrepareResult::Handled;
    return CreateFile();
}

void DiscardOutput() {
    OutputBuffer.fill = 0;
}

void FlushOutput() {
    const i32 done = HostWrite(OutputFile, OutputBuffer.bytes, OutputBuffer.fill);
    if (done != static_cast<i32>(OutputBuffer.fill)) FailShown(Text::CannotWrite);
    OutputBuffer.fill = 0;
}

void SetOutputDateTime() {
    HostSetDateTime(OutputFile, CurrentHeader.date, CurrentHeader.time);
}

void CloseOutput() {
    HostClose(OutputFile);
    OutputFile = kNoFile;
}

void ResetOutputState() {
    OutputRootMade = false;
    PathStack = {};
    OutputFile = kNoFile;
}
