// Owns the run-length expander and its RunLengthState: 0x90 escapes a count
// that repeats the last byte.
#pragma once

#include "base/types.h"

struct RunLengthStateRecord {
    u8 lastByte;         // the byte a run repeats; carried across members
    bool escapePending;  // an escape was taken, its count has not come yet
    bool hasRun;         // RunLengthExpand ran since RunLengthStart
};
extern RunLengthStateRecord RunLengthState;

inline constexpr u8 kRunEscape = 0x90;

void RunLengthStart();

// Expands every byte waiting in the StagingBuffer into the OutputBuffer,
// handing each nearly full OutputBuffer to slot 8.
void RunLengthExpand();

// Slot 6 of method 3: the same, straight from the MemberWindow, so that its
// bytes are not copied into the StagingBuffer first. Slot 7 is not reached.
void RunLengthExpandWindow();

void RunLengthFinish();

void ResetRunLengthState();
