// LZW encoder for the stream layout of methods 8 and 9, and the code packer
// underneath it.
#pragma once

#include <cstddef>
#include <vector>

#include "tests/support/archive.h"
#include "tests/support/bit_writer.h"

namespace velt_test {

// Packs codes least significant bit first in groups of eight. It follows the
// decoder's dictionary growth to know each code's width, and before each
// width change fills the rest of the group with zero bits, so that any code
// list (damaged ones too: codes above nextFree still count as entries) comes
// out as the decoder reads it.
class LzwCodeWriter {
public:
    explicit LzwCodeWriter(int maxBits);
    // A code must fit the width it is written at.
    void Put(unsigned code);
    // Ends the stream: the last partial byte is padded with zero bits.
    Bytes Finish();

    int width() const { return width_; }        // the width of the last code
    unsigned nextFree() const { return nextFree_; }  // the decoder's, after the codes so far
    unsigned tableLimit() const { return tableLimit_; }

private:
    int maxBits_;
    int width_ = 9;
    unsigned widthLimit_;
    unsigned tableLimit_;
    unsigned nextFree_ = 257;
    int groupCount_ = 0;
    bool clearPending_ = false;
    bool fresh_ = true;  // the next code is the first since a reset: it makes no entry
    BitWriter bits_{BitOrder::LowFirst};
};

struct LzwOptions {
    int maxBits = 13;
    // Input offsets: a clear code goes before the first code that begins at
    // or after each of them.
    std::vector<std::size_t> clearAt;
    // A clear code as soon as the decoder's table is full.
    bool clearWhenFull = false;
};

// The greedy encoder's codes for `input`, clear codes included.
std::vector<unsigned> LzwCodes(const Bytes& input, const LzwOptions& options);

// `codes` packed for maximum width maxBits.
Bytes LzwPack(const std::vector<unsigned>& codes, int maxBits);

Bytes LzwEncode(const Bytes& input, const LzwOptions& options);

// The code stream (without method 8's width byte) that decodes to `input`
// with maximum width maxBits, with no clear codes.
Bytes LzwEncode(const Bytes& input, int maxBits);

}  // namespace velt_test
