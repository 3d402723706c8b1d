// A deliberately plain LZW decoder for differential checks: the whole stream
// at once, read bit by bit, with every entry's string spelled out. It tracks
// group starts by bit position instead of counting bytes as the program does.
#pragma once

#include <cstddef>
#include <vector>

#include "tests/support/archive.h"

namespace velt_test {

struct ModelResult {
    Bytes out;
    std::vector<std::size_t> stringLengths;  // each string written, in order
    std::vector<unsigned> codes;             // each code read, in order
    bool codeError = false;
    bool widthRefused = false;
    unsigned width = 0;  // the decoder's width and nextFree at the end
    unsigned nextFree = 0;
    unsigned widestCode = 0;                 // the largest width a code was read at
    std::size_t bitsPassedOver = 0;          // in group passes
};

// presetBits 13 for a method-9 stream; 0 for method 8 (the first byte is M).
ModelResult ModelDecode(const Bytes& data, int presetBits);

}  // namespace velt_test
