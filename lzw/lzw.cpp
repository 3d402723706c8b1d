#include "lzw/lzw.h"

#include "driver/console.h"
#include "driver/scanner.h"
#include "driver/velt.h"
#include "pipeline/stages.h"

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
    CallSlot(2);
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
    const u32 stagingCapacity = StagingBuffer.capacity;
    u32 fill = StagingBuffer.fill;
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
    u32 codeError = s.codeError;

    // Once the pass has taken a byte, the held bits at a code boundary are
    // the top heldCount bits of the byte taken last, so the loop keeps only
    // heldCount; heldBits holds the previous pass's bits until then.
    auto createEntry = [&](u32 entry) {
        suffix[entry] = static_cast<u8>(firstByte);
        length[entry] = static_cast<u16>(length[previousCode] + 1);
        prefix[entry] = static_cast<u16>(previousCode);
    };

    for (;;) {
        if (pos == window) {
            heldBits = in[pos - 1] >> (8 - heldCount);
            break;
        }

        if (nextFree > widthLimit || clearPending != 0) {
            // The rest of the group holds no codes: pass over the bytes that
            // its remaining code slots of the old width would fill.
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
            mask = (1u << width) - 1;
        }

        if (groupCount == 8) groupCount = 0;
        u32 x;
        if (window - pos >= 4 && (pos != 0 || heldCount == 0)) {
            // Four bytes from the code's first held bit cover any code of
            // up to 13 bits at any bit offset.
            const u32 bit = pos * 8 - heldCount;
            x = (LoadLe32(in + (bit >> 3)) >> (bit & 7)) & mask;
            const u32 end = bit + width;
            pos = (end + 7) >> 3;
            heldCount = pos * 8 - end;
        } else {
            u32 bits = pos != 0 ? static_cast<u32>(in[pos - 1] >> (8 - heldCount)) : heldBits;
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
            heldCount = count - width;
        }

        ++groupCount;
        clearPending = x == ClearCode;
        if (x == ClearCode) {
            ResetDictionary();
            nextFree = kFirstFree;
            previousCode = NoCode;
            continue;
        }
        u32 incode = x;
        if (x > nextFree || (x == nextFree && previousCode == NoCode)) {
            codeError = 1;
            incode = 0;
        } else {
            // Codes stay below 2^width <= tableLimit, so an entry made for
            // x = nextFree lies inside the tables.
            if (x == nextFree) createEntry(x);

            // The string goes last byte first straight into its place. Each
            // entry's prefix is an older entry one byte shorter, so the walk
            // meets a single byte after exactly length - 1 links.
            const u32 len = length[x];
            if (fill + len + 1 >= stagingCapacity) {
                StagingBuffer.fill = static_cast<u16>(fill);
                CallSlot(7);
                fill = StagingBuffer.fill;
            }
            u8* const at = StagingBuffer.bytes + fill;
            u8* p = at + len - 1;
            u32 c = x;
            while (p > at) {
                *p-- = suffix[c];
                c = prefix[c];
            }
            *at = suffix[c];
            firstByte = *at;
            fill += len;
        }
        if (nextFree < tableLimit && previousCode != NoCode) {
            createEntry(nextFree);
            ++nextFree;
        }
        previousCode = incode;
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
    s.codeError = static_cast<u16>(codeError);
    StagingBuffer.fill = static_cast<u16>(fill);
}

void LzwFinish() {
    if (StagingBuffer.fill != 0) CallSlot(7);
    if (LzwState.codeError != 0) ShowDecoderMessage(Text::DecompressionErrors);
    if (LzwState.widthRefused != 0) {
        ReportDecoderError(Text::TooManyBits, 1);
        ShowDecoderMessage(Text::InvalidFile);
    }
    CallSlot(12);
}
