#include "driver/velt.h"

#include <cstring>

#include "driver/command_line.h"
#include "driver/console.h"
#include "driver/output.h"
#include "driver/scanner.h"
#include "driver/volume.h"
#include "pipeline/run_length.h"
#include "pipeline/crc16.h"
#include "pipeline/stages.h"
#include "platform/host.h"

u16 ExitCode;
u16 FullProgramHint;
u16 DescriptionShown;
u16 LzwPresetBits;

WorkAreaRecord WorkArea;
DataBuffer OutputBuffer;
DataBuffer StagingBuffer;

namespace {

u8 OutputStore[kFullOutputCapacity];
// The InputBuffer and the StagingBuffer share one block.
alignas(64) u8 InputBlock[kFullInputCapacity + kInputGuardBytes + kStagingCapacity];

struct NameArenaRecord {
    char* base;
    std::size_t size;
    std::size_t cursor;
} NameArena;

[[noreturn]] void OutOfMemory() {
    ExitCode = 1;
    WriteMessage(Text::NoMemory);
    ExitProgram();
}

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

    OutputBuffer = {OutputStore, output, 0};
    InputBuffer.bytes = InputBlock;
    InputBuffer.capacity = input;
    StagingBuffer = {InputBlock + input + kInputGuardBytes, kStagingCapacity, 0};
    GuardInputBlock(InputBlock, sizeof InputBlock);
    return true;
}

void CarveNameArena(int argc, char** argv, const char* selfPath) {
    std::size_t size = CommandLineNeed(argc, argv, selfPath);
    NameArena.base = static_cast<char*>(HostStartupMemory(size));
    if (NameArena.base == nullptr) OutOfMemory();
    NameArena.size = size;
    NameArena.cursor = 0;
}

[[noreturn]] void ExtractionLoop() {
    for (;;) {
        const int method = ScanRecord();
        if (method == kScanFailed) {
            FullProgramHint = 1;
            ExitCode = 1;
            ExitProgram();
        }
        if (method == 0) ExitProgram();
        switch (PrepareOutput(method)) {
        case PrepareResult::Failed: ExitCode = 1; ExitProgram();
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

        CallSlot(0);
        do {
            CallSlot(5);
        } while (!AdvanceInput());
        CallSlot(10);

        SetOutputDateTime();
        CloseOutput();
        if (RunningCrc != CurrentHeader.crc) {
            ExitCode = 1;
            WriteMessage(Text::CrcFailed);
            ExitProgram();
        }
    }
}

}  // namespace

char* ArenaTake(std::size_t bytes) {
    // The arena is sized from the command line, so this never fails; the
    // check keeps every take inside it whatever happens.
    if (bytes > NameArena.size - NameArena.cursor) OutOfMemory();
    char* taken = NameArena.base + NameArena.cursor;
    NameArena.cursor += bytes;
    return taken;
}

void ExitProgram() {
    if (FullProgramHint != 0) WriteMessage(Text::FullProgram);
    HostExit(ExitCode & 0xFF);
}

void ProgramEntry(int argc, char** argv) {
    // The records start as the program image holds them; resetting them
    // here makes every run, in-process ones too, start alike.
    ResetProgramState();
    HostStartup();
    if (!PlanMemory()) OutOfMemory();
    BuildCrcTables();
    const char* selfPath = HostSelfPath();
    CarveNameArena(argc, argv, selfPath);
    ReadCommandLine(argc, argv, selfPath);
    ResetPathStack(OutputPathRoot);

    ArchiveFile = HostOpenArchive(ArchiveName);
    if (ArchiveFile == kNoFile) {
        ExitCode = 1;
        WriteMessage(Text::CannotOpenArchive);
        ExitProgram();
    }
    if (SelfExtractMode()) SkipForward(PayloadOffset());
    ExtractionLoop();
}

void ResetProgramState() {
    ExitCode = 0;
    FullProgramHint = 0;
    DescriptionShown = 0;
    LzwPresetBits = 0;
    OutputBuffer = {};
    StagingBuffer = {};
    NameArena = {};
    QuietFlag = 0;
    OverwriteFlag = 0;
    NoPrompt = 0;
    Password = nullptr;
    ArchiveName = nullptr;
    SelfName = nullptr;
    BaseNameStart = 0;
    ExtensionPos = 0;
    VolumeExtension = nullptr;
    OutputPath = nullptr;
    OutputPathRoot = 0;
    OutputPathRoom = 0;
    ResetScannerState();
    ResetVolumeState();
    ResetOutputState();
    ResetPipelineState();
    ResetRunLengthState();
}
