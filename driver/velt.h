// Entry, the memory plan, the extraction loop and the one exit of a run.
#pragma once

#include <cstddef>

#include "driver/types.h"

// Run state of the extraction loop.
extern u16 ExitCode;         // the process exit status, 0 or 1
extern u16 FullProgramHint;  // the exit tells the user to use the full program
extern u16 DescriptionShown; // a description stands in for the next extracting line
extern u16 LzwPresetBits;    // 13 for a method-9 member, else 0

// The data buffers. Their storage is fixed; the memory plan sets the
// capacities once, before the archive is opened. Fill counts belong to the
// pipeline.
inline constexpr u16 kWorkAreaSize = 40977;
inline constexpr u16 kFullOutputCapacity = 40000;
inline constexpr u16 kFullInputCapacity = 20000;
inline constexpr u16 kSmallCapacity = 5500;
inline constexpr u16 kStagingCapacity = 20000;

struct DataBuffer {
    u8* bytes;
    u16 capacity;
    u16 fill;
};

// Decoder tables: the LZW dictionary or the sliding window. Each decoder
// reads only the view it wrote.
union WorkAreaRecord {
    u8 bytes[kWorkAreaSize + 1];
    u16 words[(kWorkAreaSize + 1) / 2];
};

extern WorkAreaRecord WorkArea;
extern DataBuffer OutputBuffer;
extern DataBuffer StagingBuffer;  // lies right behind the InputBuffer's capacity

// Takes name storage carved at start-up; never after.
char* ArenaTake(std::size_t bytes);

// Runs the program on the host's arguments; never returns.
[[noreturn]] void ProgramEntry(int argc, char** argv);

// Ends the run with the hint line when it was asked for; never returns.
[[noreturn]] void ExitProgram();

// Puts every program-wide record back as it is when the program starts, so
// that tests and fuzzing can run the program many times in one process.
void ResetProgramState();
