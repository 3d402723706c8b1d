#include "tests/support/random_archive.h"

#include <random>

#include "tests/support/test_data.h"

namespace velt_test {
namespace {

Bytes Content(std::mt19937& rng, std::uint32_t seed) {
    const std::size_t size = rng() % 6 == 0 ? rng() % 16 : rng() % 30000;
    switch (rng() % 4) {
    case 0: return English(size, seed);
    case 1: return Prose(size, seed);
    case 2: return RandomBytes(size, seed, 1 + static_cast<int>(rng() % 256));
    default: return Escapes(size, seed);
    }
}

std::string Name(std::mt19937& rng) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    std::string name;
    const std::size_t base = 1 + rng() % 8;
    for (std::size_t i = 0; i < base; ++i) name += kLetters[rng() % (sizeof kLetters - 1)];
    if (rng() % 4 != 0) {
        name += '.';
        for (std::size_t i = 0, n = 1 + rng() % 3; i < n; ++i) name += kLetters[rng() % 26];
    }
    // Now and then a name byte above 127, which each code page reads its way.
    if (rng() % 5 == 0) name[0] = static_cast<char>(0x80 + rng() % 128);
    return name;
}

}  // namespace

Bytes RandomArchive(std::uint32_t seed, const std::string& password) {
    std::mt19937 rng(seed);
    static const int kMethods[] = {2, 3, 8, 9, 10};
    ArchiveWriter w;
    if (rng() % 2 == 0) w.Description(20, "random archive " + std::to_string(seed));
    int depth = 0;
    for (int i = 0, n = 1 + static_cast<int>(rng() % 12); i < n; ++i) {
        const std::uint32_t pick = rng() % 10;
        if (pick == 0 && depth < 3) {
            w.Directory(Name(rng).substr(0, 8));
            ++depth;
            continue;
        }
        if (pick == 1 && depth > 0) {
            w.DirectoryEnd();
            --depth;
            continue;
        }
        if (pick == 2) w.Description(21, "about the next member, " + std::to_string(i));
        Member m = MemberOf(Name(rng), kMethods[rng() % 5], Content(rng, seed * 100 + static_cast<std::uint32_t>(i)));
        m.lzwBits = 9 + static_cast<int>(rng() % 5);
        m.password = password;
        // Most dates valid; some a month 0 or 13, a day 0, an hour 24.
        m.date = static_cast<std::uint16_t>(rng() % 8 == 0 ? rng() : ((rng() % 40) << 9) | ((1 + rng() % 12) << 5) | (1 + rng() % 28));
        m.time = static_cast<std::uint16_t>(rng() % 8 == 0 ? rng() : ((rng() % 24) << 11) | ((rng() % 60) << 5) | (rng() % 30));
        w.Add(m);
    }
    while (depth-- > 0) w.DirectoryEnd();
    return w.End().bytes();
}

Bytes Damaged(Bytes bytes, std::uint32_t seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < 3 && bytes.size() > 64; ++i) bytes[40 + rng() % (bytes.size() - 60)] ^= static_cast<std::uint8_t>(1 + rng() % 255);
    return bytes;
}

Bytes ProgramFileHolding(const Bytes& archive, std::size_t codeSize, std::uint32_t seed) {
    Bytes program = RandomBytes(codeSize < 2 ? 2 : codeSize, seed);
    program[0] = 'M';
    program[1] = 'Z';
    for (std::size_t i = 2; i < program.size(); ++i) {
        if (program[i] == 0x1A) program[i] = 0x1B;
    }
    program.insert(program.end(), archive.begin(), archive.end());
    return program;
}

}  // namespace velt_test
