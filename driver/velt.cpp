#include "driver/velt.h"

#include <cstring>

#include "base/buffers.h"
#include "base/console.h"
#include "base/exit.h"
#include "base/header.h"
#include "base/settings.h"
#include "base/run_state.h"
#include "driver/command_line.h"
#include "driver/listing.h"
#include "driver/methods.h"
#include "driver/output.h"
#include "driver/recovery.h"
#include "driver/scanner.h"
#include "driver/selection.h"
#include "driver/volume.h"
#include "lzw/lzw.h"
#include "method10/sl.h"
#include "pipeline/crc16.h"
#include "pipeline/run_length.h"
#include "pipeline/stages.h"
#include "platform/ascii.h"
#include "platform/host.h"

namespace {

// Blocks are counted in 16-byte units, one more than the size needs.
struct Plan {
    u32 end = 0;
    u32 limit;
    bool Carve(u32 size) {
        end += (size / 16 + 1) * 16;
        return end <= limit;
    }
};

// The fallback order is fixed: full sizes, then 5500-byte output, then
// 5500-byte input and output. Output 40000 with input 5500 is never tried.
bool PlanMemory() {
    Plan plan{0, HostMemoryLimit()};
    // The head of a program file on a pipe, whatever the archive turns out to be.
    if (!plan.Carve(kProgramHeadSize)) return false;
    if (!plan.Carve(kWorkAreaSize)) return false;
    const u32 outputStart = plan.end;
    u16 output = kFullOutputCapacity;
    if (!plan.Carve(output)) {
        plan.end = outputStart;
        output = kSmallCapacity;
        if (!plan.Carve(output)) return false;
    }
    u16 input = kFullInputCapacity;
    for (;;) {
        const u32 inputStart = plan.end;
        if (plan.Carve(input + kStagingCapacity)) break;
        if (input == kSmallCapacity) return false;
        input = kSmallCapacity;
        if (output == kSmallCapacity) {
            plan.end = inputStart;
            continue;
        }
        plan.end = outputStart;
        output = kSmallCapacity;
        if (!plan.Carve(output)) return false;
    }
    if (plan.end > plan.limit) return false;
    PlaceBuffers(output, input);
    return true;
}

// The report names the archive as it was opened: the typed directory part
// and the entry that matched it ignoring case.
void NoteOpenedEntry() {
    const char* entry = HostOpenedEntry();
    if (entry == nullptr) return;
    char* name = std::strrchr(FirstVolumeName, HostPathSeparator());
    name = name != nullptr ? name + 1 : FirstVolumeName;
    // The match ignores only ASCII case, so the two are as long.
    const std::size_t length = std::strlen(entry);
    if (length == std::strlen(name)) std::memcpy(name, entry, length);
}

// A typed output path that did not exist before the run and turns out to be
// a member's path was most likely meant as that member: the run's end says
// how to extract it.
struct OutputGuessRecord {
    bool armed;    // the path was absent and nothing but it was typed behind the archive
    bool matched;  // a member extracted had that path
} OutputGuess;

void ArmOutputGuess() {
    const char* typed = TypedOutputPath();
    if (!MakesFiles() || SelfExtractMode() || Selection.count != 0) return;
    if (typed == nullptr || typed[0] == '\0' || typed[std::strlen(typed) - 1] == '/') return;
    OutputGuess.armed = HostProbeOutput(typed) == OutputProbe::Absent;
}

// A word the shell takes as it stands, or else in single quotes, so that
// the suggested command does what it says whatever the names hold.
void CauseShellWord(const char* word) {
    bool plain = word[0] != '\0';
    for (const char* p = word; *p != '\0'; ++p) {
        const char c = *p;
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '/' || c == '_' || c == '-' || c == ',' || c == ':' || c == '@' || c == '+';
        if (!safe) plain = false;
    }
    if (plain) {
        CausePiece(word);
        return;
    }
    CausePiece("'");
    for (const char* p = word; *p != '\0'; ++p) {
        const char piece[] = {*p, '\0'};
        CausePiece(*p == '\'' ? "'\\''" : piece);
    }
    CausePiece("'");
}

void NameOutputGuess() {
    const char* typed = TypedOutputPath();
    CauseBegin();
    CausePiece(typed);
    CausePiece(" was taken as the output folder; to extract one member: velt ");
    CauseShellWord(TypedArchiveName());
    CausePiece(" . ");
    CauseShellWord(typed);
    CauseEnd();
}

void NoteExtractedPath() {
    OutputGuessRecord& g = OutputGuess;
    if (!g.armed || g.matched || !SameIgnoringAsciiCase(OutputPath + OutputPathRoot, TypedOutputPath())) return;
    g.matched = true;
    // Extraction has nothing else to do at the run's end.
    if (AtRunEnd == nullptr) AtRunEnd = NameOutputGuess;
}

// Extraction, listing and testing are one loop over the record stream;
// they differ in what becomes of a member: decoded into its file, passed
// over, or decoded into nothing but its CRC.
[[noreturn]] void ExtractionLoop() {
    const bool listing = Mode != RunMode::Extract;
    for (;;) {
        const int method = ScanRecord();
        if (method == kScanFailed) {
            if (ScanFoundDamage) {
                if (ContinueFlag != 0 && SkipDamagedStretch()) continue;
                if (ContinueFlag == 0) NameDamage();
            }
            FailSilently(Hint::With);
        }
        if (method == 0) {
            ReportUnmatched();
            if (listing) ListingComplete();
            ExitProgram();
        }
        const u16 volume = RecordVolume;
        MemberBytesPassed = 0;
        switch (PrepareOutput(method, volume)) {
        case PrepareResult::BadName:
            if (ContinueFlag != 0 && SkipDamagedStretch()) continue;
            if (ContinueFlag == 0) NameDamage();
            FailSilently();
        case PrepareResult::Failed: FailSilently();
        case PrepareResult::Declined: ExitProgram();
        case PrepareResult::Skipped:
            PassMemberData();
            continue;
        case PrepareResult::Handled: break;
        }
        if (method >= 20) continue;
        if (Mode == RunMode::Extract) NoteExtractedPath();

        // The member's first header: later volumes overwrite CurrentHeader.
        const RecordHead first = CurrentHeader;
        if (Mode == RunMode::Extract && DescriptionShown == 0) {
            WriteMessage(Text::ExtractingFile);
            WriteMessage(OutputPath);
        }
        DescriptionShown = 0;
        if (Mode == RunMode::List) {
            PassMemberData();
            ListMember({first, volume, MemberPacked()}, CurrentHeader, TestStatus::Ok);
            continue;
        }

        LoadDescriptor(method, Mode == RunMode::Test && OutputFile == kNoFile);
        LzwPresetBits = method == 9 ? 13 : 0;
        DecoderReported = 0;
        CallSlot(Slot::Start);
        do {
            CallSlot(Slot::Run);
        } while (!AdvanceInput());
        CallSlot(Slot::Finish);
        WriteHeldBack();  // the file has all its bytes before it is judged

        const bool cut = MemberCutShort();
        const bool crcFails = RunningCrc != CurrentHeader.crc;
        if (!cut) {
            ++Checks.checked;
            if (crcFails || DecoderReported != 0) ++Checks.failed;
        }
        if (Mode == RunMode::Test) {
            const TestStatus status = cut                    ? TestStatus::Truncated
                                      : DecoderReported != 0 ? TestStatus::Damaged
                                      : crcFails             ? TestStatus::Crc
                                                             : TestStatus::Ok;
            if (status != TestStatus::Ok) ExitCode = 1;
            ListMember({first, volume, MemberPacked()}, CurrentHeader, status);
            continue;
        }
        if (cut) {
            // What came is kept, undated; the data end here.
            CloseOutput();
            ReportShown(Text::CutShort, Hint::With);
            continue;
        }
        SetOutputDateTime();
        CloseOutput();
        // The file stays, complete and dated; with -c the next record follows.
        if (crcFails) {
            if (ContinueFlag == 0) FailShown(Text::CrcFailed);
            ReportShown(Text::CrcFailed);
        }
    }
}

// Standard input for "-"; else the name as the rules make it, and failing
// that a typed name without an extension as it stands.
HostFile OpenArchive() {
    if (ArchiveFromInput != 0) {
        // Standard input holds the archive: answers come from the terminal.
        HostAnswersFromTerminal();
        const HostFile input = HostOpenStandardInput();
        // Only a host without standard input (a page) fails here.
        if (input == kNoFile) {
            CauseBegin();
            CausePiece("cannot open - (tried: standard input)");
        }
        return input;
    }
    HostFile file = HostOpenArchive(ArchiveName);
    if (file != kNoFile) return file;
    const bool again = DropAppendedExtension();
    if (again) {
        // The report names the name that opened, or the one the rules made.
        file = HostOpenArchive(ArchiveName);
        if (file != kNoFile) {
            FirstVolumeName[ExtensionPos] = '\0';
            return file;
        }
    }
    // The cause is put together now, while the system's reason is the last
    // open's; it is written behind the program's message.
    CauseBegin();
    CausePiece("cannot open ");
    CausePiece(TypedArchiveName());
    const char* reason = HostFailureText();
    if (reason[0] != '\0') {
        CausePiece(": ");
        CausePiece(reason);
    }
    CausePiece(" (tried: ");
    CausePiece(FirstVolumeName);
    if (again) {
        CausePiece(", ");
        CausePiece(ArchiveName);
    }
    CausePiece(")");
    return kNoFile;
}

}  // namespace

void ProgramEntry(int argc, char** argv) {
    // The records start as the program image holds them; resetting them
    // here makes every run, in-process ones too, start alike.
    ResetProgramState();
    HostStartup();
    if (!PlanMemory()) FailShown(Text::NoMemory);
    BuildCrcTables();
    const char* selfPath = HostSelfPath();
    CarveNameArena(argc, argv, selfPath);
    ReadCommandLine(argc, argv, selfPath);
    HostOutputRoot(OutputPathRoot);
    ResetPathStack(OutputPathRoot);
    // Listing and testing end with their summary however the run ends.
    if (Mode != RunMode::Extract) StartListing();

    ArmOutputGuess();
    ArchiveFile = OpenArchive();
    if (ArchiveFile == kNoFile) {
        ReportShown(Text::CannotOpenArchive);
        CauseEnd();
        ExitProgram();
    }
    if (ArchiveFromInput == 0) NoteOpenedEntry();
    AskForPassword();
    ListingOpened();
    if (SelfExtractMode()) {
        SkipForward(PayloadOffset());
    } else {
        FindArchiveInProgramFile();
    }
    ExtractionLoop();
}

void ResetProgramState() {
    OutputGuess = {};
    ResetRunState();
    ResetExit();
    ResetConsole();
    ResetBuffers();
    ResetHeader();
    ResetSettings();
    ResetCommandLine();
    ResetVolumeState();
    ResetScannerState();
    ResetOutputState();
    ResetListing();
    ResetSelection();
    ResetRecovery();
    ResetPipelineState();
    ResetRunLengthState();
    ResetLzwState();
    ResetWindowState();
}
