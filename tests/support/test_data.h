// Test contents, the same for every suite: seeded, so every run sees the
// same bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "tests/support/archive.h"

namespace velt_test {

// Bytes below `alphabet`, uniformly: 256 for noise, small for long repeats.
inline Bytes RandomBytes(std::size_t size, std::uint32_t seed, int alphabet = 256) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng() % static_cast<std::uint32_t>(alphabet));
    return out;
}

// Words, numbers and line breaks: matches of every length and distance.
inline Bytes Prose(std::size_t size, std::uint32_t seed) {
    static const char* const kWords[] = {"archive ", "member ", "window ", "tree ", "count ", "the ",
                                         "of ", "and ", "a ", "to ", "is ", ".\r\n", ", ", "0x90 "};
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < size) {
        if (rng() % 9 == 0) {
            const std::string n = std::to_string(rng() % 100000) + " ";
            out.insert(out.end(), n.begin(), n.end());
        }
        const char* w = kWords[rng() % 14];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(size);
    return out;
}

inline Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace velt_test
