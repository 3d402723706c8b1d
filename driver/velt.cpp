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
    if (!plan.Carve(kProgramReach)) return false;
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

// Extraction, listing and testing are one loop over the record stream;
// they differ in what becomes of a member: decoded into its file, passed
// over, or decoded into nothing but its CRC.
[[noreturn]] void ExtractionLoop() {
    const bool listing = Mode != RunMode::Extract;
    for (;;) {
        const int method = ScanRecord();
        if (method == kScanFailed) {
            if (ContinueFlag != 0 && ScanFoundDamage && SkipDamagedStretch()) continue;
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
            FailSilently();
        case PrepareResult::Failed: FailSilently();
        case PrepareResult::Declined: ExitProgram();
        case PrepareResult::Skipped:
            PassMemberData();
            continue;
        case PrepareResult::Handled: break;
        }
        if (method >= 20) continue;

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

        LoadDescriptor(method, Mode == RunMode::Test);
        LzwPresetBits = method == 9 ? 13 : 0;
        DecoderReported = 0;
        CallSlot(Slot::Start);
        do {
            CallSlot(Slot::Run);
        } while (!AdvanceInput());
        CallSlot(Slot::Finish);

        const bool cut = MemberCutShort();
        const bool crcFails = RunningCrc != CurrentHeader.crc;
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
        return HostOpenStandardInput();
    }
    HostFile file = HostOpenArchive(ArchiveName);
    if (file != kNoFile || !DropAppendedExtension()) return file;
    // The report names the name that opened, or the one the rules made.
    file = HostOpenArchive(ArchiveName);
    if (file != kNoFile) FirstVolumeName[ExtensionPos] = '\0';
    return file;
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

    ArchiveFile = OpenArchive();
    if (ArchiveFile == kNoFile) FailShown(Text::CannotOpenArchive);
    if (ArchiveFromInput == 0) NoteOpenedEntry();
    ListingOpened();
    if (SelfExtractMode()) {
        SkipForward(PayloadOffset());
    } else {
        FindArchiveInProgramFile();
    }
    ExtractionLoop();
}

void ResetProgramState() {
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
