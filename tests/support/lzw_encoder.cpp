/*
 * Encodes in two passes: the input is first turned into a list of codes by greedy search in a
 * dictionary, and the list is then packed into bits. The packer tracks how far the decoder's table
 * has grown, because that alone decides each code's width. The first pass runs a packer as well
 * and drops its bytes, to learn when the decoder's table is full. A clear code must reset the
 * encoder's dictionary and the packer's count at the same place in the list.
 */
#include "tests/support/lzw_encoder.h"

#include <algorithm>
#include <stdexcept>

namespace velt_test {
namespace {

// The highest nextFree_ at which the width still holds. With 9 of 13 bits it is 511, so an entry
// count of 512 widens the codes; at 13 bits it is 8192, which nextFree_ never passes, so the width
// stays.
unsigned WidthLimit(int width, int maxBits) {
    return width == maxBits ? 1u << width : (1u << width) - 1;
}

// String -> code, keyed by (prefix code, next byte); open addressing.
class Dictionary {
public:
    Dictionary() : keys_(kSlots, kEmpty), codes_(kSlots, 0) {}
    void Clear() { std::fill(keys_.begin(), keys_.end(), kEmpty); }
    // The search stops only at a match or an empty slot, so the table must never fill: 13-bit
    // codes make at most 8192 - 257 = 7935 entries in 32768 slots.
    bool Find(unsigned prefix, std::uint8_t byte, unsigned& code) const {
        const unsigned key = (prefix << 8) | byte;
        for (unsigned slot = Hash(key);; slot = (slot + 1) & (kSlots - 1)) {
            if (keys_[slot] == kEmpty) return false;
            if (keys_[slot] == key) {
                code = codes_[slot];
                return true;
            }
        }
    }
    void Add(unsigned prefix, std::uint8_t byte, unsigned code) {
        const unsigned key = (prefix << 8) | byte;
        unsigned slot = Hash(key);
        while (keys_[slot] != kEmpty) slot = (slot + 1) & (kSlots - 1);
        keys_[slot] = key;
        codes_[slot] = code;
    }

private:
    static constexpr unsigned kSlots = 1u << 15;
    // Real keys stay below 2^21 (a 13-bit code and a byte), so none equals this mark.
    static constexpr unsigned kEmpty = 0xFFFFFFFFu;
    static unsigned Hash(unsigned key) { return (key * 2654435761u) >> 17; }
    std::vector<unsigned> keys_;
    std::vector<unsigned> codes_;
};

}  // namespace

LzwCodeWriter::LzwCodeWriter(int maxBits)
    : maxBits_(maxBits), widthLimit_(WidthLimit(9, maxBits)), tableLimit_(1u << maxBits) {
    if (maxBits < 9 || maxBits > 13) throw std::invalid_argument("maxBits outside 9 to 13");
}

void LzwCodeWriter::Put(unsigned code) {
    // The width changes with the next code, not with the one that filled the table, so a stream
    // that ends there gets no filling.
    if (nextFree_ > widthLimit_ || clearPending_) {
        // The rest of the group: as many zero codes as it has slots left.
        bits_.Repeat(0, width_, 8 - groupCount_);
        // Eight codes of w bits take w bytes, so a full group ends on a byte: three 9-bit codes
        // plus five zero codes make 72 bits.
        if (bits_.bitCount() % 8 != 0) throw std::logic_error("a group did not end on a byte boundary");
        width_ = clearPending_ ? 9 : width_ + 1;
        clearPending_ = false;
        groupCount_ = 0;
        widthLimit_ = WidthLimit(width_, maxBits_);
    }
    // Left at 8 until now so that the filling above adds nothing to a full group; a 0 there would
    // add eight codes.
    if (groupCount_ == 8) groupCount_ = 0;
    if (code >= (1u << width_)) throw std::invalid_argument("code wider than the current width");
    bits_.Put(code, width_);
    ++groupCount_;
    // The clear code itself still goes out at the old width; only the code after it returns to 9
    // bits.
    if (code == 256) {
        clearPending_ = true;
        nextFree_ = 257;
        fresh_ = true;
        return;
    }
    if (!fresh_ && nextFree_ < tableLimit_) ++nextFree_;
    fresh_ = false;
}

Bytes LzwCodeWriter::Finish() {
    return bits_.bytes();
}

std::vector<unsigned> LzwCodes(const Bytes& input, const LzwOptions& options) {
    // The writer is run alongside only to follow the decoder's table.
    LzwCodeWriter decoderView(options.maxBits);
    const unsigned tableLimit = 1u << options.maxBits;
    Dictionary dictionary;
    unsigned next = 257;
    std::vector<unsigned> codes;
    std::size_t clearIndex = 0;
    auto put = [&](unsigned code) {
        codes.push_back(code);
        decoderView.Put(code);
    };
    for (std::size_t i = 0; i < input.size();) {
        // Asks the decoder's count, because next runs one entry ahead of it.
        bool clear = options.clearWhenFull && decoderView.nextFree() == tableLimit;
        // Offsets are taken in list order, so they should ascend. Several that fall inside one
        // string give a single clear code.
        while (clearIndex < options.clearAt.size() && options.clearAt[clearIndex] <= i) {
            clear = true;
            ++clearIndex;
        }
        if (clear) {
            put(256);
            dictionary.Clear();
            next = 257;
        }
        unsigned code = input[i++];
        for (unsigned longer; i < input.size() && dictionary.Find(code, input[i], longer); ++i) code = longer;
        put(code);
        // The string just sent plus the byte that broke the match. For "aaaa" the codes are 97,
        // 257, 97: the first step adds 257 for "aa", and the second uses it at once.
        if (i < input.size() && next < tableLimit) dictionary.Add(code, input[i], next++);
    }
    return codes;
}

Bytes LzwPack(const std::vector<unsigned>& codes, int maxBits) {
    LzwCodeWriter writer(maxBits);
    for (unsigned code : codes) writer.Put(code);
    return writer.Finish();
}

Bytes LzwEncode(const Bytes& input, const LzwOptions& options) {
    return LzwPack(LzwCodes(input, options), options.maxBits);
}

Bytes LzwEncode(const Bytes& input, int maxBits) {
    LzwOptions options;
    options.maxBits = maxBits;
    return LzwEncode(input, options);
}

}  // namespace velt_test
