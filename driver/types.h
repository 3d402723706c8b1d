// Fixed-width integers and little-endian access, shared by every module.
#pragma once

#include <cstdint>

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i16 = std::int16_t;
using i32 = std::int32_t;

// Built byte by byte, so p needs no alignment and host byte order doesn't matter: bytes 0x34, 0x12
// give 0x1234.
inline u16 LoadLe16(const u8* p) {
    return static_cast<u16>(p[0] | (p[1] << 8));
}

inline u32 LoadLe32(const u8* p) {
    // Each byte is widened first: promoted to int instead, a p[3] of 0x80 or more would shift into
    // the sign bit.
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}
