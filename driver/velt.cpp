#include "driver/velt.h"

#include "base/buffers.h"
#include "base/console.h"
#include "base/exit.h"
#include "base/header.h"
#include "base/settings.h"
#include "driver/command_line.h"
#include "driver/methods.h"
#include "driver/output.h"
#include "driver/scanner.h"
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

[[noreturn]] void ExtractionLoop() {
    for (;;) {
        const int method = ScanRecord();
        if (method == kScanFailed) FailSilently(Hint::With);
        if (method == 0) ExitProgram();
        switch (PrepareOutput(method)) {
        case PrepareResult::Failed: FailSilently();
        case PrepareResult::Declined: ExitProgram();
        case PrepareResult::Handled: break;
        }
        if (method >= 20) continue;

        CurrentDescriptor = *MethodTable[method];
        LzwPresetBits = method == 9 ? 13 : 0;
        if (DescriptionShown == 0) {
            WriteMessage(Text::ExtractingFile);
            WriteMessage(OutputPath);
        }
        DescriptionShown = 0;

        CallSlot(Slot::Start);
        do {
            CallSlot(Slot::Run);
        } while (!AdvanceInput());
        CallSlot(Slot::Finish);

        SetOutputDateTime();
        CloseOutput();
        if (RunningCrc != CurrentHeader.crc) FailShown(Text::CrcFailed);
    }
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
    ResetPathStack(OutputPathRoot);

    ArchiveFile = HostOpenArchive(ArchiveName);
    if (ArchiveFile == kNoFile) FailShown(Text::CannotOpenArchive);
    if (SelfExtractMode()) SkipForward(PayloadOffset());
    ExtractionLoop();
}

void ResetProgramState() {
    ResetRunState();
    ResetBuffers();
    ResetHeader();
    ResetSettings();
    ResetCommandLine();
    ResetVolumeState();
    ResetScannerState();
    ResetOutputState();
    ResetPipelineState();
    ResetRunLengthState();
    ResetLzwState();
    ResetWindowState();
}
