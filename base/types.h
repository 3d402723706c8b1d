// Owns the vocabulary every layer shares: fixed-width integers,
// little-endian access, and the one bounds test for what an archive says.
#pragma once

#include <cstdint>

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;

inline u16 LoadLe16(const u8* p) {
    return static_cast<u16>(p[0] | (p[1] << 8));
}

inline u32 LoadLe32(const u8* p) {
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}

// Every size, count and position that comes from an archive is tested with
// this before it indexes a buffer: it fits in `room` bytes of a buffer whose
// positions are 16 bits wide.
inline bool FitsIn(u32 count, u32 room) {
    return count < 65536 && count <= room;
}
