// Owns module huf1, the static prefix code of a match's distance
// (PositionLookup). The upper 6 bits of the distance are a position symbol in
// a fixed code of 3 to 8 bits, the lower 6 bits follow plainly.
#pragma once

#include "base/types.h"
#include "method10/bitio.h"

// The symbols at which the code grows by one bit; the 0 closes the table
// (no symbol from 49 on equals it).
inline constexpr u8 LengthSteps[6] = {1, 4, 12, 24, 48, 0};

struct PositionEntry {
    u8 symbol;  // 0 to 63
    u8 length;  // of its code, 3 to 8
};

// Indexed by the next 8 bits: the position symbol whose code they begin with.
extern PositionEntry PositionLookup[256];

void BuildPositionCode();

// The distance, 0 to 4095, that follows a match symbol.
inline u32 DecodePosition(BitReaderRecord& r) {
    const PositionEntry entry = PositionLookup[PeekByte(r)];
    GetBits(r, entry.length);
    const u32 high = entry.symbol * 64u;
    return high + GetBits(r, 6);
}
