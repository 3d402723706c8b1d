// Test contents, the same for every suite: each generator is seeded, so every
// run sees the same bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "tests/support/archive.h"

namespace velt_test {

// Appends what `more` makes of the generator until there are `size` bytes,
// and cuts there.
template <typename More>
Bytes Grow(std::size_t size, std::uint32_t seed, More more) {
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < size) more(rng, out);
    out.resize(size);
    return out;
}

// Bytes drawn uniformly from the `alphabet` values from `first` on: noise
// with 256, long repeats with a few.
inline Bytes RandomBytes(std::size_t size, std::uint32_t seed, int alphabet = 256, std::uint8_t first = 0) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(first + rng() % static_cast<std::uint32_t>(alphabet));
    return out;
}

// 0x8E to 0x91: the run-length escape 0x90 everywhere, among its neighbours.
inline Bytes Escapes(std::size_t size, std::uint32_t seed) {
    return RandomBytes(size, seed, 4, 0x8E);
}

// A run-length stream (not expanded): escapes, counts of 0 to 3 behind them
// and any byte.
inline Bytes RunLengthNoise(std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto& b : out) {
        const std::uint32_t r = rng() % 8;
        b = r < 3 ? 0x90 : static_cast<std::uint8_t>(r < 5 ? rng() % 4 : rng());
    }
    return out;
}

// Words, numbers and line breaks: matches of every length and distance.
inline Bytes Prose(std::size_t size, std::uint32_t seed) {
    static const char* const kWords[] = {"archive ", "member ", "window ", "tree ", "count ", "the ",
                                         "of ", "and ", "a ", "to ", "is ", ".\r\n", ", ", "0x90 "};
    return Grow(size, seed, [](std::mt19937& rng, Bytes& out) {
        if (rng() % 9 == 0) {
            const std::string n = std::to_string(rng() % 100000) + " ";
            out.insert(out.end(), n.begin(), n.end());
        }
        const char* w = kWords[rng() % 14];
        out.insert(out.end(), w, w + std::strlen(w));
    });
}

// Sentences of common words with word frequencies falling off, commas,
// capitals and line breaks: close enough to prose for a dictionary coder.
inline Bytes English(std::size_t size, std::uint32_t seed) {
    static const char* const kWords[] = {
        "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with", "be", "by", "on",
        "not", "he", "this", "are", "or", "his", "from", "at", "which", "but", "have", "an", "had", "they", "you",
        "were", "their", "one", "all", "we", "can", "her", "has", "there", "been", "if", "more", "when", "will",
        "would", "who", "so", "no", "archive", "member", "program", "file", "disk", "table", "window", "code",
        "between", "through", "another", "because", "without", "following", "remains", "considered", "however"};
    constexpr std::size_t kCount = sizeof(kWords) / sizeof(kWords[0]);
    std::size_t column = 0;
    bool capital = true;
    return Grow(size, seed, [&](std::mt19937& rng, Bytes& out) {
        // Squaring favours the first words, as real frequencies do.
        const double u = std::uniform_real_distribution<double>(0, 1)(rng);
        std::string word = kWords[static_cast<std::size_t>(u * u * kCount)];
        if (capital) word[0] = static_cast<char>(word[0] - 32);
        capital = false;
        const unsigned r = rng() % 20;
        if (r == 0) {
            word += ".";
            capital = true;
        } else if (r == 1) {
            word += ",";
        }
        if (column + word.size() > 72) {
            out.push_back('\n');
            column = 0;
        } else if (column > 0) {
            out.push_back(' ');
            ++column;
        }
        out.insert(out.end(), word.begin(), word.end());
        column += word.size();
    });
}

// Numbered lines, some followed by a run of spaces.
inline Bytes Lines(std::size_t size, std::uint32_t seed) {
    return Grow(size, seed, [](std::mt19937& rng, Bytes& out) {
        const std::string line = "line " + std::to_string(rng() % 5000) + " of the member\r\n";
        out.insert(out.end(), line.begin(), line.end());
        if (rng() % 4 == 0) out.insert(out.end(), rng() % 40, ' ');
    });
}

// Records of a binary file: small integers, runs of zeros, 0x90 bytes.
inline Bytes Binary(std::size_t size, std::uint32_t seed) {
    return Grow(size, seed, [](std::mt19937& rng, Bytes& out) {
        const std::uint32_t v = rng();
        out.push_back(static_cast<std::uint8_t>(v & 0x0F));
        out.push_back(static_cast<std::uint8_t>(v % 3 == 0 ? 0x90 : 0));
        out.push_back(static_cast<std::uint8_t>(out.size() >> 8));
        out.insert(out.end(), v % 13, 0);
    });
}

// Runs of 300 to 306 'a's between short repeats.
inline Bytes Repetitive(std::size_t size) {
    std::size_t i = 0;
    return Grow(size, 0, [&](std::mt19937&, Bytes& out) {
        out.insert(out.end(), 300 + i++ % 7, 'a');
        for (char c : std::string("abcabcabd")) out.push_back(static_cast<std::uint8_t>(c));
    });
}

inline Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace velt_test
