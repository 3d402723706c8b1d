// Owns the hosts' one way past bytes that cannot be sought over (a pipe, a
// reader without a seek): they are read and dropped.
#pragma once

#include <cstdint>

// `read(into, count)` returns what it read, 0 at the end, below 0 on failure;
// either of those ends the skip there.
template <typename Read>
void DropBytes(std::uint32_t distance, Read read) {
    static std::uint8_t sink[4096];
    while (distance > 0) {
        const std::uint32_t piece = distance < sizeof sink ? distance : static_cast<std::uint32_t>(sizeof sink);
        const std::int32_t got = read(sink, piece);
        if (got <= 0) return;
        distance -= static_cast<std::uint32_t>(got);
    }
}
