// Encoder for the method-10 stream, independent of the program's decoder:
// its adaptive code runs on the simple model tree of the tests.
#pragma once

#include "tests/support/simple_tree.h"
#include "tests/support/archive.h"
#include "tests/support/bit_writer.h"

namespace velt_test {

// The method-10 stream, ended by the end symbol, that decodes to `stream`
// (a run-length stream, for a member).
Bytes Method10Encode(const Bytes& stream);

struct Method10Options {
    bool endSymbol = true;  // false: the stream just stops after its last item
    int chainLimit = 48;    // match candidates tried per position
};
Bytes Method10Encode(const Bytes& stream, const Method10Options& options);

// Writes items one by one, for streams made by hand.
class Method10Writer {
public:
    void Literal(std::uint8_t byte) { Symbol(byte); }
    // length 3 to 59; the source lies distance + 1 bytes back (0 to 4095).
    void Match(int length, int distance);
    void End() { Symbol(256); }
    void Symbol(int symbol);
    void Bits(std::uint32_t value, int count) { bits_.Put(value, count); }
    // The bytes so far, the last one padded with 0 bits.
    Bytes Finish() const { return bits_.bytes(); }
    std::size_t BitPosition() const { return bits_.bitCount(); }
    const SimpleSymbolTree& tree() const { return tree_; }

private:
    SimpleSymbolTree tree_;
    BitWriter bits_{BitOrder::HighFirst};
};

// The position code of a distance's upper 6 bits: its code and length.
struct PositionCodeWord {
    std::uint32_t code;
    int length;
};
PositionCodeWord PositionCodeOf(int positionSymbol);

}  // namespace velt_test
