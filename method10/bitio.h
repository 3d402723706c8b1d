// Owns module bitio, the method-10 bit reader (BitReader). Bits are taken from
// each byte of the MemberWindow most significant first; a pass over one buffer
// load stops only between items.
#pragma once

#include <cstdint>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "base/types.h"

// The reader holds up to 64 bits, left-aligned. The bits below the valid
// ones are either 0 or the stream's next bits (a wide load may run ahead of
// the count), so OR-ing the next byte in again is harmless; once the last
// byte of the window is loaded they are all 0.
struct BitReaderRecord {
    std::uint64_t bitBuffer;
    u32 bitCount;     // valid bits in bitBuffer, 0 to 64
    u16 readPtr;      // InputBuffer position of the next byte to load
    u16 dataEnd;      // end of this pass's MemberWindow
    bool keepReserve; // more of the member may follow this load: stop short of its end
    bool stopFlag;    // a read found the member's bits used up; the pass ends after this item
};
extern BitReaderRecord BitReader;

// The longest item is a match: its symbol code, at most 21 bits (see
// kMaxCodeBits), an 8-bit position code and 6 plain bits. The last read of
// an item asks for 8 bits to be at hand although it takes 6, so an item
// started with this many bits left in the load neither runs out nor raises
// stopFlag.
inline constexpr u32 kItemReserveBits = 21 + 8 + 8;

// A new member: no bits held.
void ResetBits();

// Sets up a pass over the current MemberWindow. stopFlag is raised when the
// window is empty; the pass then decodes nothing.
void BeginPass();

// Ends a pass short of the load's end: gives back the whole bytes held in
// bitBuffer, moves the bytes not yet taken (already unscrambled) to the front
// of the InputBuffer and sets carry to their number. Called once, as the
// pass ends, so no byte is moved while the pass still reads it.
void KeepReserve();

// The 8 bytes at p, the first one most significant.
__attribute__((always_inline)) inline std::uint64_t LoadBigEndian64(const u8* p) {
#if defined(__wasm_simd128__)
    // WebAssembly has no byte swap, which the shifts below would become
    // bit by bit: one shuffle reverses the bytes.
    const v128_t v = wasm_v128_load64_zero(p);
    return static_cast<std::uint64_t>(
        wasm_i64x2_extract_lane(wasm_i8x16_shuffle(v, v, 7, 6, 5, 4, 3, 2, 1, 0, 8, 9, 10, 11, 12, 13, 14, 15), 0));
#else
    return (static_cast<std::uint64_t>(p[0]) << 56) | (static_cast<std::uint64_t>(p[1]) << 48) |
           (static_cast<std::uint64_t>(p[2]) << 40) | (static_cast<std::uint64_t>(p[3]) << 32) |
           (static_cast<std::uint64_t>(p[4]) << 24) | (static_cast<std::uint64_t>(p[5]) << 16) |
           (static_cast<std::uint64_t>(p[6]) << 8) | p[7];
#endif
}

// The bits left in this pass: those held and those not yet loaded.
inline u32 BitsLeft(const BitReaderRecord& r) {
    return r.bitCount + 8u * static_cast<u32>(r.dataEnd - r.readPtr);
}

// Tops the reader up to at least 57 bits, or to every bit left in the
// window. Never loads a byte past dataEnd.
inline void FillBits(BitReaderRecord& r, const u8* bytes) {
    if (r.bitCount > 56) return;
    if (r.dataEnd - r.readPtr >= 8) {
        r.bitBuffer |= LoadBigEndian64(bytes + r.readPtr) >> r.bitCount;
        const u32 taken = (64 - r.bitCount) >> 3;
        r.readPtr = static_cast<u16>(r.readPtr + taken);
        r.bitCount += taken * 8;
        return;
    }
    while (r.bitCount <= 56 && r.readPtr < r.dataEnd) {
        r.bitBuffer |= static_cast<std::uint64_t>(bytes[r.readPtr++]) << (56 - r.bitCount);
        r.bitCount += 8;
    }
}

// FillBits while 8 bytes or more of the window are left, without a branch:
// tops the reader up to at least 56 bits. Every item takes a bit at least,
// so bitCount is below 64 here.
inline void FillBitsAhead(BitReaderRecord& r, const u8* bytes) {
    r.bitBuffer |= LoadBigEndian64(bytes + r.readPtr) >> r.bitCount;
    const u32 taken = (63 - r.bitCount) >> 3;
    r.readPtr = static_cast<u16>(r.readPtr + taken);
    r.bitCount += taken * 8;
}

// The reads below count on FillBits at the start of the item. Near the end of
// the member's data every byte is loaded by then, so bitCount is exactly the
// bits left, and the stop rules are those of a reader that loads a byte
// whenever GetBit holds no bit, or PeekByte and GetBits hold fewer than 8: a
// load past the data end raises stopFlag and the missing bits read as 0.

inline u32 GetBit(BitReaderRecord& r) {
    if (r.bitCount == 0) {
        r.stopFlag = true;
        return 0;
    }
    const u32 bit = static_cast<u32>(r.bitBuffer >> 63);
    r.bitBuffer <<= 1;
    --r.bitCount;
    return bit;
}

// The next 8 bits, first bit most significant; nothing is consumed.
inline u32 PeekByte(BitReaderRecord& r) {
    if (r.bitCount < 8) r.stopFlag = true;
    return static_cast<u32>(r.bitBuffer >> 56);
}

// The next n bits (1 to 16), first bit most significant.
inline u32 GetBits(BitReaderRecord& r, u32 n) {
    if (r.bitCount < 8 || r.bitCount < n) r.stopFlag = true;
    const u32 value = static_cast<u32>(r.bitBuffer >> (64 - n));
    r.bitBuffer <<= n;
    r.bitCount = r.bitCount > n ? r.bitCount - n : 0;
    return value;
}
