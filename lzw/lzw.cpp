#include "lzw/lzw.h"

#include "base/buffers.h"
#include "base/console.h"
#include "pipeline/slots.h"

u16 LzwPresetBits;
LzwStateRecord LzwState;

static_assert(kDictionarySize * 5 <= kWorkAreaSize, "the dictionary fills the front of the WorkArea");

const LzwDictionaryRecord LzwDictionary = {
    WorkArea.bytes,
    WorkArea.words + kDictionarySize / 2,
    WorkArea.words + kDictionarySize * 3 / 2,
};

namespace {

constexpr u16 kFirstFree = 257;

u32 WidthLimitOf(u32 width, u32 maxBits) {
    // At M the limit is the table's size, which nextFree never passes.
    return width == maxBits ? 1u << width : (1u << width) - 1;
}

}  // namespace

void ResetDictionary() {
    LzwState.nextFree = kFirstFree;
    LzwState.previousCode = NoCode;
    for (u16 x = 0; x < 256; ++x) {
        LzwDictionary.suffixByte[x] = static_cast<u8>(x);
        LzwDictionary.stringLength[x] = 1;
        LzwDictionary.prefixLink[x] = NoCode;
    }
}

void LzwStart() {
    LzwState.codeError = 0;
    LzwState.widthRefused = 0;
    LzwState.codeWidth = 0;
    // Read only in damaged data, when an unusable code comes before the
    // member's first string.
    LzwState.firstByte = 0;
    ResetDictionary();
    CallSlot(Slot::ExpanderStart);
}

void LzwDecode() {
    const u32 window = MemberWindowLength();
    if (window == 0) return;
    const u8* const in = InputBuffer.bytes + InputBuffer.readPos;
    LzwStateRecord& s = LzwState;
    u32 pos = 0;  // window bytes taken

    if (s.codeWidth == 0) {
        if (s.widthRefused != 0) return;
        u32 m = LzwPresetBits;
        if (m == 0) m = in[pos++];
        if (m < 9 || m > 13) {
            s.widthRefused = 1;
            return;
        }
        s.maxBits = static_cast<u16>(m);
        s.tableLimit = static_cast<u16>(1u << m);
        s.codeWidth = 9;
        s.widthLimit = static_cast<u16>(WidthLimitOf(9, m));
        s.groupCount = 0;
        s.heldBits = 0;
        s.heldCount = 0;
        s.clearPending = 0;
    }

    u8* const suffix = LzwDictionary.suffixByte;
    u16* const length = LzwDictionary.stringLength;
    u16* const prefix = LzwDictionary.prefixLink;
    const u32 maxBits = s.maxBits;
    const u32 tableLimit = s.tableLimit;
    // A string fits while fill + length + 1 stays below the capacity.
    u8* const stagingEnd = StagingBuffer.bytes + StagingBuffer.capacity - 1;
    u8* out = StagingBuffer.bytes + StagingBuffer.fill;
    // Below it a string of up to four bytes fits, and so do four bytes.
    u8* const shortEnd = stagingEnd - 4;
    u32 width = s.codeWidth;
    u32 widthLimit = s.widthLimit;
    u32 mask = (1u << width) - 1;
    u32 nextFree = s.nextFree;
    u32 previousCode = s.previousCode;
    u32 previousLength = previousCode == NoCode ? 0 : length[previousCode];
    u32 groupCount = s.groupCount;
    u32 heldCount = s.heldCount;
    u32 heldBits = s.heldBits;
    u32 clearPending = s.clearPending;
    u32 firstByte = s.firstByte;

    // Two readers. The fast one keeps only `bit`, the window bits taken, and
    // takes a whole code from the four bytes at bit / 8 while they lie in the
    // window and no width change is due. The careful one works a byte at a
    // time on pos and heldCount as the state keeps them, so that a pass can
    // stop anywhere and the next one resumes exactly there; it also takes
    // the bits held over from the last pass. Between codes, once the pass has
    // taken a byte, the held bits are the top heldCount bits of the byte
    // taken last, so the two hand over without moving a bit.
    const u32 fastEnd = window >= 4 ? (window - 3) * 8 : 0;
    bool carried = heldCount != 0;
    u32 fastLimit = carried ? 0 : fastEnd;
    u32 bit = pos * 8;
    // Also 0 after a clear code, so that one test finds either change due.
    u32 growLimit = clearPending != 0 ? 0 : widthLimit;
    u32 fastCodes = 0;

    for (;;) {
        if (fastCodes == 0 && bit < fastLimit && nextFree <= growLimit) {
            // Codes the fast reader may take in a row: all begin below
            // fastLimit, and nextFree, which grows by at most one a code,
            // cannot pass growLimit before the last of them.
            fastCodes = (fastLimit - bit + width - 1) / width;
            if (nextFree < tableLimit && growLimit - nextFree + 1 < fastCodes) fastCodes = growLimit - nextFree + 1;
        }
        u32 x;
        if (fastCodes != 0) {
            --fastCodes;
            x = (LoadLe32(in + (bit >> 3)) >> (bit & 7)) & mask;
            bit += width;
            groupCount = (groupCount & 7) + 1;
        } else {
            if (!carried) {
                pos = (bit + 7) >> 3;
                heldCount = pos * 8 - bit;
                heldBits = pos != 0 ? static_cast<u32>(in[pos - 1] >> (8 - heldCount)) : 0;
            }
            carried = false;
            fastLimit = fastEnd;
            if (pos == window) break;

            if (nextFree > widthLimit || clearPending != 0) {
                // The rest of the group holds no codes: pass over the bytes
                // that its remaining slots of the old width would fill.
                u32 avail = heldCount;
                while (groupCount < 8) {
                    if (avail >= width) {
                        ++groupCount;
                        avail -= width;
                    } else if (pos == window) {
                        heldCount = avail;
                        goto passEnd;
                    } else {
                        ++pos;
                        avail += 8;
                    }
                }
                width = clearPending != 0 ? 9 : width + 1;
                clearPending = 0;
                groupCount = 0;
                heldCount = 0;
                heldBits = 0;
                widthLimit = WidthLimitOf(width, maxBits);
                growLimit = widthLimit;
                mask = (1u << width) - 1;
            }

            if (groupCount == 8) groupCount = 0;
            u32 bits = heldBits;
            u32 count = heldCount;
            while (count < width) {
                if (pos == window) {
                    heldBits = bits;
                    heldCount = count;
                    goto passEnd;
                }
                bits |= static_cast<u32>(in[pos++]) << count;
                count += 8;
            }
            x = bits & mask;
            ++groupCount;
            bit = pos * 8 - (count - width);
        }

        if (x >= nextFree || x == ClearCode) {
            if (x == ClearCode) {
                // Entries 0-255 never change within a member, so the reset
                // needs no rebuild.
                nextFree = kFirstFree;
                previousCode = NoCode;
                previousLength = 0;
                clearPending = 1;
                growLimit = 0;
                fastCodes = 0;
                continue;
            }
            if (x > nextFree || previousCode == NoCode) {
                // Unusable: nothing is written, and decoding goes on as if
                // the byte 0 had come.
                s.codeError = 1;
                if (nextFree < tableLimit && previousCode != NoCode) {
                    suffix[nextFree] = static_cast<u8>(firstByte);
                    length[nextFree] = static_cast<u16>(previousLength + 1);
                    prefix[nextFree] = static_cast<u16>(previousCode);
                    ++nextFree;
                }
                previousCode = 0;
                previousLength = 1;
                continue;
            }
            // x = nextFree: the previous string and the first byte decoded
            // last. Codes stay below 2^width <= tableLimit, so the entry lies
            // inside the tables.
            suffix[x] = static_cast<u8>(firstByte);
            length[x] = static_cast<u16>(previousLength + 1);
            prefix[x] = static_cast<u16>(previousCode);
        }

        // The string goes last byte first straight into its place. Each
        // entry's prefix is an older entry one byte shorter, so the walk
        // meets a single byte, which stands for itself, after exactly
        // length - 1 links.
        const u32 len = length[x];
        if (len <= 4 && out < shortEnd) {
            // Most strings are short: take four bytes without a branch per
            // byte (links past a single byte read some entry, unused) and
            // store them at once; the bytes past the string are written over
            // by the strings that follow.
            const u32 c1 = prefix[x] & (kDictionarySize - 1);
            const u32 c2 = prefix[c1] & (kDictionarySize - 1);
            const u32 c3 = prefix[c2] & (kDictionarySize - 1);
            const u32 v = (static_cast<u32>(suffix[x]) << 24 | static_cast<u32>(suffix[c1]) << 16 |
                           static_cast<u32>(suffix[c2]) << 8 | suffix[c3]) >> (32 - 8 * len);
            out[0] = static_cast<u8>(v);
            out[1] = static_cast<u8>(v >> 8);
            out[2] = static_cast<u8>(v >> 16);
            out[3] = static_cast<u8>(v >> 24);
            firstByte = v & 0xFF;
        } else {
            if (out + len >= stagingEnd) {
                StagingBuffer.fill = static_cast<u16>(out - StagingBuffer.bytes);
                CallSlot(Slot::Expander);
                out = StagingBuffer.bytes + StagingBuffer.fill;
            }
            u32 c = x;
            for (u8* p = out + len - 1; p > out; --p) {
                *p = suffix[c];
                c = prefix[c];
            }
            *out = static_cast<u8>(c);
            firstByte = c;
        }
        out += len;

        if (nextFree < tableLimit && previousCode != NoCode) {
            suffix[nextFree] = static_cast<u8>(firstByte);
            length[nextFree] = static_cast<u16>(previousLength + 1);
            prefix[nextFree] = static_cast<u16>(previousCode);
            ++nextFree;
        }
        previousCode = x;
        previousLength = len;
    }

passEnd:
    s.codeWidth = static_cast<u16>(width);
    s.widthLimit = static_cast<u16>(widthLimit);
    s.nextFree = static_cast<u16>(nextFree);
    s.previousCode = static_cast<u16>(previousCode);
    s.groupCount = static_cast<u16>(groupCount);
    s.heldBits = static_cast<u16>(heldBits);
    s.heldCount = static_cast<u16>(heldCount);
    s.clearPending = static_cast<u16>(clearPending);
    s.firstByte = static_cast<u8>(firstByte);
    StagingBuffer.fill = static_cast<u16>(out - StagingBuffer.bytes);
}

void LzwFinish() {
    if (StagingBuffer.fill != 0) CallSlot(Slot::Expander);
    if (LzwState.codeError != 0) ShowDecoderMessage(Text::DecompressionErrors);
    if (LzwState.widthRefused != 0) {
        ReportDecoderError(Text::TooManyBits, 1);
        ShowDecoderMessage(Text::InvalidFile);
    }
    CallSlot(Slot::ExpanderFinish);
}

void ResetLzwState() {
    LzwPresetBits = 0;
    LzwState = {};
}
