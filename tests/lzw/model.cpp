/*
 * Decodes an LZW code stream in one loop over a bit position. Each round finishes a due group
 * pass, reads one code, writes its string and adds an entry made of the previous string plus
 * firstByte. Running out of bits ends the loop without an error.
 */
#include "tests/lzw/model.h"

#include <algorithm>

namespace velt_test {

ModelResult ModelDecode(const Bytes& data, int presetBits) {
    ModelResult r;
    if (data.empty()) return r;
    std::size_t bit = 0;
    const std::size_t total = data.size() * 8;
    unsigned maxBits = static_cast<unsigned>(presetBits);
    if (maxBits == 0) {
        maxBits = data[0];
        bit = 8;
    }
    if (maxBits < 9 || maxBits > 13) {
        r.widthRefused = true;
        return r;
    }
    // With maxBits 13, width 9 ends at 511, so nextFree 512 widens the codes. At maxBits the limit
    // is the table size, which nextFree cannot exceed, so the width stops growing.
    auto limitOf = [&](unsigned w) { return w == maxBits ? 1u << w : (1u << w) - 1; };
    const unsigned tableLimit = 1u << maxBits;
    std::vector<Bytes> strings(tableLimit);
    for (unsigned x = 0; x < 256; ++x) strings[x] = {static_cast<std::uint8_t>(x)};

    unsigned width = 9, widthLimit = limitOf(9), nextFree = 257;
    bool hasPrevious = false, clearPending = false;
    unsigned previous = 0, groupCount = 0;
    std::size_t groupStart = bit;
    std::uint8_t firstByte = 0;
    for (;;) {
        if (nextFree > widthLimit || clearPending) {
            // Eight codes fill `width` bytes. A clear as third code of a 9-bit group leaves bit 27
            // past groupStart, so 45 bits are passed over to reach 72.
            const std::size_t groupEnd = groupStart + 8 * width;
            if (groupEnd > total) break;
            r.bitsPassedOver += groupEnd - bit;
            bit = groupEnd;
            width = clearPending ? 9 : width + 1;
            clearPending = false;
            widthLimit = limitOf(width);
            groupStart = bit;
            groupCount = 0;
        }
        if (groupCount == 8) {
            groupStart = bit;
            groupCount = 0;
        }
        if (bit + width > total) break;
        unsigned x = 0;
        for (unsigned k = 0; k < width; ++k, ++bit) x |= ((data[bit / 8] >> (bit % 8)) & 1u) << k;
        r.codes.push_back(x);
        r.widestCode = std::max(r.widestCode, width);
        ++groupCount;
        clearPending = x == 256;
        if (x == 256) {
            nextFree = 257;
            // The first code after a clear has no predecessor and adds no entry.
            hasPrevious = false;
            continue;
        }
        unsigned incode = x;
        bool usable = x < nextFree;
        // The code may name the entry about to be made: 97, 257 gives "a", then "aa".
        if (x == nextFree && hasPrevious) {
            strings[x] = strings[previous];
            strings[x].push_back(firstByte);
            usable = true;
        }
        if (usable) {
            r.out.insert(r.out.end(), strings[x].begin(), strings[x].end());
            r.stringLengths.push_back(strings[x].size());
            firstByte = strings[x][0];
        } else {
            // A bad code writes nothing and counts as 0 for the next entry, while firstByte stays:
            // after 97, 98, 300, entry 258 is "bb", and a following 99 makes 259 a zero byte plus
            // "c".
            r.codeError = true;
            incode = 0;
        }
        if (nextFree < tableLimit && hasPrevious) {
            strings[nextFree] = strings[previous];
            strings[nextFree].push_back(firstByte);
            ++nextFree;
        }
        previous = incode;
        hasPrevious = true;
    }
    r.width = width;
    r.nextFree = nextFree;
    return r;
}

}  // namespace velt_test
