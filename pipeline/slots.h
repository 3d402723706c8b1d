// Owns the slot interface of the stage chains: what a stage is, the
// descriptor of a member's fifteen slots, CurrentDescriptor, and the
// MemberWindow every run-chain stage reads.
#pragma once

#include "base/buffers.h"
#include "base/header.h"
#include "base/types.h"

// A stage takes nothing and returns nothing: it works on the shared buffers
// and hands its result on by calling the next slot of CurrentDescriptor.
using Stage = void (*)();

// Slots 0-4 are the start chain, 5-9 the run chain, 10-14 the finish chain.
namespace Slot {
inline constexpr int Start = 0;          // PasswordReset
inline constexpr int DecoderStart = 1;
inline constexpr int ExpanderStart = 2;
inline constexpr int CrcStart = 3;       // CrcReset
inline constexpr int StartEnd = 4;       // ChainEnd
inline constexpr int Run = 5;            // Unscramble
inline constexpr int Decoder = 6;        // reads the MemberWindow
inline constexpr int Expander = 7;       // empties the StagingBuffer
inline constexpr int Crc = 8;            // sees every output byte once
inline constexpr int Write = 9;          // FlushOutput
inline constexpr int Finish = 10;
inline constexpr int DecoderFinish = 11;
inline constexpr int ExpanderFinish = 12;
inline constexpr int CrcFinish = 13;
inline constexpr int FinalWrite = 14;
inline constexpr int Count = 15;
}  // namespace Slot

struct MethodDescriptor {
    Stage slot[Slot::Count];
};

extern MethodDescriptor CurrentDescriptor;

inline void CallSlot(int slot) {
    CurrentDescriptor.slot[slot]();
}

// Continues into the slot behind its own.
template <int Own>
void PassOn() {
    CallSlot(Own + 1);
}

// The bytes of the InputBuffer from readPos on that belong to the member in
// progress: never more than its remaining count.
inline u16 MemberWindowLength() {
    const u16 inBuffer = static_cast<u16>(InputBuffer.validEnd - InputBuffer.readPos);
    const u32 remaining = CurrentHeader.compressedSize;
    return FitsIn(remaining, inBuffer) ? static_cast<u16>(remaining) : inBuffer;
}
