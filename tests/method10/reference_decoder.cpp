#include "tests/method10/reference_decoder.h"

#include "tests/support/simple_tree.h"
#include "tests/support/method10_encoder.h"

namespace velt_test {
namespace {

// Loads a byte whenever GetBit holds no bit, or PeekByte and GetBits hold
// fewer than 8; a load past the end stops the decoding after the current
// item, and the missing bits are 0.
struct Reader {
    const Bytes& data;
    std::size_t next = 0;
    std::uint32_t buffer = 0;  // 16 bits, left-aligned
    int count = 0;
    bool stop = false;

    void Load() {
        if (next >= data.size()) {
            stop = true;
            return;
        }
        buffer |= static_cast<std::uint32_t>(data[next++]) << (8 - count);
        count += 8;
    }
    int Bit() {
        if (count == 0) Load();
        const int bit = (buffer >> 15) & 1;
        buffer = (buffer << 1) & 0xFFFF;
        if (count > 0) --count;
        return bit;
    }
    int Peek() {
        if (count < 8) Load();
        return static_cast<int>(buffer >> 8);
    }
    int Take(int n) {
        if (count < 8) Load();
        const int value = static_cast<int>(buffer >> (16 - n));
        buffer = (buffer << n) & 0xFFFF;
        count = count > n ? count - n : 0;
        return value;
    }
};

}  // namespace

Bytes ReferenceDecode(const Bytes& data) {
    Reader reader{data};
    SimpleSymbolTree tree;
    Bytes out;
    // Before the member's first byte the window holds 0s, then 58 spaces.
    auto before = [&](long back) -> std::uint8_t {
        const long at = static_cast<long>(out.size()) - back;
        if (at >= 0) return out[static_cast<std::size_t>(at)];
        return 8192 + at >= 8134 ? ' ' : 0;
    };
    while (!reader.stop) {
        int node = 0;
        while (tree.link[node] > 0) node = tree.link[node] - reader.Bit();
        const int symbol = -1 - tree.link[node];
        tree.Update(symbol);
        if (symbol < 256) {
            out.push_back(static_cast<std::uint8_t>(symbol));
            continue;
        }
        if (symbol == 256) break;
        const int length = symbol - 254;
        const int peeked = reader.Peek();
        int position = 0;
        for (int s = 0; s < 64; ++s) {
            const PositionCodeWord word = PositionCodeOf(s);
            if ((peeked >> (8 - word.length)) == static_cast<int>(word.code)) {
                position = s;
                reader.Take(word.length);
                break;
            }
        }
        const int distance = position * 64 + reader.Take(6);
        for (int i = 0; i < length; ++i) out.push_back(before(distance + 1));
    }
    return out;
}

}  // namespace velt_test
