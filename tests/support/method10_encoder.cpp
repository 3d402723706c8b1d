/*
 * Turns bytes into literals and matches by greedy search, and writes each as an adaptive symbol,
 * with a match followed by its distance. The search links positions with equal 3-byte hashes,
 * newest first, and each position is linked only once it has been encoded. The writer and the
 * decoder must update their trees after the same symbols, so the order of items is part of the
 * format.
 */
#include "tests/support/method10_encoder.h"

#include <algorithm>

namespace velt_test {

// Counts up through the symbols and doubles the code at each longer band. Symbol 0 is 000; the
// count goes to 1 and doubles to 2, so symbol 1 is 0010; symbol 4 is 01010. A symbol outside 0 to
// 63 gives length 0.
PositionCodeWord PositionCodeOf(int positionSymbol) {
    // Code lengths by symbol: 0 has 3 bits, 1-3 four, 4-11 five, 12-23 six,
    // 24-47 seven, 48-63 eight; codes assigned canonically.
    static const int kBandEnds[] = {1, 4, 12, 24, 48, 64};
    std::uint32_t code = 0;
    int length = 3;
    for (int s = 0, band = 0; s < 64; ++s) {
        while (s >= kBandEnds[band]) {
            ++band;
            ++length;
            code <<= 1;
        }
        if (s == positionSymbol) return {code, length};
        ++code;
    }
    return {0, 0};
}

void Method10Writer::Symbol(int symbol) {
    // The code is read before the update, since a decoder can update only after it knows the
    // symbol.
    for (int bit : tree_.CodeOf(symbol)) bits_.Put(static_cast<std::uint32_t>(bit), 1);
    tree_.Update(symbol);
}

void Method10Writer::Match(int length, int distance) {
    // Lengths 3 to 59 become symbols 257 to 313, just above the end symbol 256.
    Symbol(length + 254);
    // Distance 100 splits into position symbol 1 and the plain low bits 36.
    const PositionCodeWord word = PositionCodeOf(distance >> 6);
    Bits(word.code, word.length);
    Bits(static_cast<std::uint32_t>(distance & 63), 6);
}

Bytes Method10Encode(const Bytes& stream) {
    return Method10Encode(stream, Method10Options{});
}

// Greedy matching over hash chains of 3-byte prefixes, within the 4096
// bytes behind the position.
Bytes Method10Encode(const Bytes& stream, const Method10Options& options) {
    constexpr int kMinLength = 3;
    constexpr int kMaxLength = 59;
    constexpr std::size_t kReach = 4096;
    constexpr std::size_t kHashSize = 1 << 15;
    const std::size_t size = stream.size();
    std::vector<std::int64_t> head(kHashSize, -1);
    std::vector<std::int64_t> previous(size, -1);
    auto hash = [&](std::size_t at) {
        return ((stream[at] << 10) ^ (stream[at + 1] << 5) ^ stream[at + 2]) & (kHashSize - 1);
    };
    auto insert = [&](std::size_t at) {
        // The last two positions have no three bytes to hash.
        if (at + kMinLength > size) return;
        const std::size_t h = hash(at);
        previous[at] = head[h];
        head[h] = static_cast<std::int64_t>(at);
    };

    Method10Writer writer;
    for (std::size_t pos = 0; pos < size;) {
        std::size_t bestLength = 0;
        std::size_t bestFrom = 0;
        if (pos + kMinLength <= size) {
            const std::size_t limit = std::min<std::size_t>(kMaxLength, size - pos);
            std::int64_t candidate = head[hash(pos)];
            for (int tries = 0; candidate >= 0 && tries < options.chainLimit; ++tries) {
                const std::size_t from = static_cast<std::size_t>(candidate);
                // The chain runs from near to far, so the first candidate out of reach ends it. A
                // gap of 4096 is written as distance 4095, the largest whose upper part fits 6
                // bits.
                if (pos - from > kReach) break;
                std::size_t length = 0;
                while (length < limit && stream[from + length] == stream[pos + length]) ++length;
                // Only a longer match replaces the best, so among equals the nearest is kept.
                if (length > bestLength) {
                    bestLength = length;
                    bestFrom = from;
                    if (length == limit) break;
                }
                candidate = previous[from];
            }
        }
        // Different bytes can share a hash, so a candidate may match fewer than three bytes; the
        // position then becomes a literal.
        if (bestLength >= kMinLength) {
            writer.Match(static_cast<int>(bestLength), static_cast<int>(pos - bestFrom - 1));
            // Positions inside the match are linked too, so later matches can start there.
            for (std::size_t i = 0; i < bestLength; ++i) insert(pos + i);
            pos += bestLength;
        } else {
            writer.Literal(stream[pos]);
            insert(pos);
            ++pos;
        }
    }
    if (options.endSymbol) writer.End();
    return writer.Finish();
}

}  // namespace velt_test
