// The method table, the stage chains and the stages shared by all methods.
#pragma once

#include "driver/scanner.h"
#include "driver/types.h"

// A stage takes nothing and returns nothing: it works on the shared buffers
// and hands its result on by calling the next slot of CurrentDescriptor.
using Stage = void (*)();

// Slots 0-4 are the start chain, 5-9 the run chain, 10-14 the finish chain.
struct MethodDescriptor {
    Stage slot[15];
};

extern const MethodDescriptor* const MethodTable[20];
extern MethodDescriptor CurrentDescriptor;

inline void CallSlot(int slot) {
    CurrentDescriptor.slot[slot]();
}

// Continues into the slot behind its own.
template <int Slot>
void PassOn() {
    CallSlot(Slot + 1);
}

extern u16 RunningCrc;
extern u32 PasswordCursor;

// The bytes of the InputBuffer from readPos on that belong to the member in
// progress: never more than its remaining count.
inline u16 MemberWindowLength() {
    const u16 inBuffer = static_cast<u16>(InputBuffer.validEnd - InputBuffer.readPos);
    const u32 remaining = CurrentHeader.compressedSize;
    return remaining < 65536 && remaining <= inBuffer ? static_cast<u16>(remaining) : inBuffer;
}

void PasswordReset();
void CrcReset();
void ChainEnd();
void Unscramble();
void CopyToOutput();
void CopyToStaging();
void StagingToOutput();
void CrcUpdate();

void ResetPipelineState();
