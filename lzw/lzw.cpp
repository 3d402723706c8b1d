#include "lzw/lzw.h"

#include <bit>
#include <cstring>

#include "base/buffers.h"
#include "base/console.h"
#include "pipeline/slots.h"

u16 LzwPresetBits;
LzwStateRecord LzwState;
LzwPieceRecord LzwPieces;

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

// The piece whose byte k in memory (0 to 7) is b, its others 0.
u64 PieceWith(u32 b, u32 k) {
    if constexpr (std::endian::native == std::endian::little) return static_cast<u64>(b) << (8 * k);
    return static_cast<u64>(b) << (56 - 8 * k);
}

u32 FirstByteOf(u64 piece) {
    if constexpr (std::endian::native == std::endian::little) return static_cast<u32>(piece & 0xFF);
    return static_cast<u32>(piece >> 56);
}

}  // namespace

void ResetDictionary() {
    LzwState.nextFree = kFirstFree;
    LzwState.previousCode = NoCode;
    for (u16 x = 0; x < 256; ++x) {
        LzwDictionary.suffixByte[x] = static_cast<u8>(x);
        LzwDictionary.stringLength[x] = 1;
        LzwDictionary.prefixLink[x] = NoCode;
        LzwPieces.lastPiece[x] = PieceWith(x, 0);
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
    u16* const prefix = LzwDictionary.prefixLink;
    u64* piece = LzwPieces.lastPiece;
    u16* before = LzwPieces.before;
    u16* length = LzwDictionary.stringLength;
#if defined(__PIE__)
    // The three tables of every code held in registers: a position
    // independent program otherwise forms a table's address at each use.
    asm("" : "+r"(piece), "+r"(before), "+r"(length));
#endif
    const u32 maxBits = s.maxBits;
    const u32 tableLimit = s.tableLimit;
    // A string fits while fill + length + 1 stays below the capacity.
    u8* const stagingEnd = StagingBuffer.bytes + StagingBuffer.capacity - 1;
    // Up to here a string may be written in whole pieces of 8.
    u8* const piecesEnd = StagingBuffer.bytes + StagingBuffer.capacity - 7;
    u8* out = StagingBuffer.bytes + StagingBuffer.fill;
    u32 width = s.codeWidth;
    u32 widthLimit = s.widthLimit;
    u32 mask = (1u << width) - 1;
    u32 nextFree = s.nextFree;
    u32 previousCode = s.previousCode;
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

    // Entry `code`: the previous string and the first byte decoded last.
    auto makeEntry = [&](u32 code) {
        const u32 previousLength = length[previousCode];
        suffix[code] = static_cast<u8>(firstByte);
        length[code] = static_cast<u16>(previousLength + 1);
        prefix[code] = static_cast<u16>(previousCode);
        // The byte goes to position k of the last piece: a new piece when
        // the previous string ends one.
        const u32 k = previousLength & 7;
        piece[code] = (k == 0 ? 0 : piece[previousCode]) | PieceWith(firstByte, k);
        before[code] = static_cast<u16>(k == 0 ? previousCode : before[previousCode]);
    };
    // String `code` (`len` bytes) into its place at `to`, last piece first;
    // gives the first piece. The string before a last piece is one piece
    // shorter, so the walk meets the first piece after exactly (len - 1) / 8
    // links. The 0s past the string are written over by the strings that
    // follow.
    auto putPieces = [&](u8* to, u32 code, u32 len) {
        u32 at = (len - 1) & ~7u;
        u64 bytes = piece[code];
        std::memcpy(to + at, &bytes, 8);
        for (u32 c = code; at != 0;) {
            at -= 8;
            c = before[c];
            bytes = piece[c];
            std::memcpy(to + at, &bytes, 8);
        }
        return bytes;
    };

    for (;;) {
        if (fastCodes == 0 && bit < fastLimit && nextFree <= growLimit) {
            // Codes the fast reader may take in a row: all begin below
            // fastLimit, and nextFree, which grows by at most one a code,
            // cannot pass growLimit before the last of them.
            fastCodes = (fastLimit - bit + width - 1) / width;
            if (nextFree < tableLimit && growLimit - nextFree + 1 < fastCodes) fastCodes = growLimit - nextFree + 1;
        }
        // The common codes in a loop of their own, which holds no more state
        // than they need: a string of the dictionary that fits in whole
        // pieces, behind a code that had one. Any other code is left unread
        // to the steps below.
        if (fastCodes != 0 && previousCode != NoCode) {
            u32 n = fastCodes;
            do {
                const u32 x = (LoadLe32(in + (bit >> 3)) >> (bit & 7)) & mask;
                if (x >= nextFree || x == ClearCode) break;
                const u32 len = length[x];
                if (out + len > piecesEnd) break;
                bit += width;
                --n;
                firstByte = FirstByteOf(putPieces(out, x, len));
                out += len;
                if (nextFree < tableLimit) makeEntry(nextFree++);
                previousCode = x;
            } while (n != 0);
            // Each code counts one more in its group of eight, from 1 to 8.
            const u32 taken = fastCodes - n;
            fastCodes = n;
            if (taken != 0) {
                groupCount = ((groupCount + taken - 1) & 7) + 1;
                if (n == 0) continue;
            }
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
                clearPending = 1;
                growLimit = 0;
                fastCodes = 0;
                continue;
            }
            if (x > nextFree || previousCode == NoCode) {
                // Unusable: nothing is written, and decoding goes on as if
                // the byte 0 had come.
                s.codeError = 1;
                if (nextFree < tableLimit && previousCode != NoCode) makeEntry(nextFree++);
                previousCode = 0;
                continue;
            }
            // x = nextFree: the previous string and the first byte decoded
            // last. Codes stay below 2^width <= tableLimit, so the entry lies
            // inside the tables.
            makeEntry(x);
        }

        // The string goes straight into its place, last piece first.
        const u32 len = length[x];
        if (out + len > piecesEnd && out + len >= stagingEnd) {
            StagingBuffer.fill = static_cast<u16>(out - StagingBuffer.bytes);
            CallSlot(Slot::Expander);
            out = StagingBuffer.bytes + StagingBuffer.fill;
        }
        if (out + len <= piecesEnd) {
            firstByte = FirstByteOf(putPieces(out, x, len));
        } else {
            // The last bytes of the StagingBuffer: byte by byte, last byte
            // first. Each entry's prefix is an older entry one byte shorter,
            // so the walk meets a single byte, which stands for itself,
            // after exactly length - 1 links.
            u32 c = x;
            for (u8* p = out + len - 1; p > out; --p) {
                *p = suffix[c];
                c = prefix[c];
            }
            *out = static_cast<u8>(c);
            firstByte = c;
        }
        out += len;

        if (nextFree < tableLimit && previousCode != NoCode) makeEntry(nextFree++);
        previousCode = x;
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

// The piece table, like the dictionary, is written before it is read
// (entries 0-255 by ResetDictionary, the others as codes are made), so it is
// not cleared: a run that decodes no LZW member never touches its 80 KiB.
void ResetLzwState() {
    LzwPresetBits = 0;
    LzwState = {};
}
