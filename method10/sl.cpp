#include "method10/sl.h"

#include <cstring>

#include "base/buffers.h"
#include "base/header.h"
#include "method10/bitio.h"
#include "method10/huf1.h"
#include "method10/huf2.h"
#include "pipeline/slots.h"

SlidingWindowRecord SlidingWindow;

static_assert(kWorkAreaSize >= kWindowSize + kWindowOverflow, "the window and its overflow room");

namespace {

inline constexpr u16 kLengthBias = 254;

}  // namespace

void WindowStart() {
    ResetBits();
    InitSymbolTree();
    BuildPositionCode();
    std::memset(WorkArea.bytes, 0, kSpacesStart);
    std::memset(WorkArea.bytes + kSpacesStart, ' ', kWindowSize - kSpacesStart);
    SlidingWindow = {};
    CallSlot(Slot::ExpanderStart);
}

void FlushWindow(u16 n) {
    DataBuffer& staging = StagingBuffer;
    u16 done = 0;
    for (;;) {
        const u16 room = static_cast<u16>(staging.capacity - staging.fill);
        const u16 piece = n - done < room ? static_cast<u16>(n - done) : room;
        std::memcpy(staging.bytes + staging.fill, WorkArea.bytes + done, piece);
        staging.fill = static_cast<u16>(staging.fill + piece);
        done = static_cast<u16>(done + piece);
        if (done >= n) return;
        CallSlot(Slot::Expander);
    }
}

void WindowDecode() {
    if (CurrentHeader.compressedSize == 0 || SlidingWindow.ended) return;
    BeginPass();
    if (BitReader.stopFlag) return;

    BitReaderRecord r = BitReader;
    const u8* const in = InputBuffer.bytes;
    u8* const window = WorkArea.bytes;
    u32 w = SlidingWindow.writePos;
    bool ended = false;
    bool held = false;
    for (;;) {
        if (r.dataEnd - r.readPtr >= 8) {
            // Far from the window's end no read of the item can run out,
            // and the reserve is not reached.
            FillBitsAhead(r, in);
        } else {
            if (r.stopFlag) {
                // The member's bits ran out inside the last item.
                ended = true;
                break;
            }
            FillBits(r, in);
            if (r.keepReserve && BitsLeft(r) < kItemReserveBits) {
                held = true;
                break;
            }
        }
        const u32 symbol = DecodeSymbol(r);
        if (symbol < kEndSymbol) {
            window[w++] = static_cast<u8>(symbol);
            if (w == kWindowSize) {
                FlushWindow(kWindowSize);
                w = 0;
            }
            continue;
        }
        if (symbol == kEndSymbol) {
            ended = true;
            break;
        }
        const u32 length = symbol - kLengthBias;
        const u32 distance = DecodePosition(r);
        u32 from = (w - distance - 1) & (kWindowSize - 1);
        u8* to = window + w;
        if (from < w ? distance >= 7 : from + length <= kWindowSize) {
            // The source lies at least 8 bytes behind the write position, or
            // in the window's previous cycle without wrapping: 8 bytes at a
            // time, each piece read from bytes written already. The last
            // piece writes up to 7 bytes past the match, at positions that
            // are written again before they are read or flushed.
            const u8* src = window + from;
            for (u32 i = 0; i < length; i += 8) std::memcpy(to + i, src + i, 8);
        } else if (from < w) {
            // The source trails the write position by less than 8 and may
            // follow it into the overflow room: bytes this match just wrote.
            const u8* src = window + from;
            for (u32 i = 0; i < length; ++i) to[i] = src[i];
        } else {
            // The source wraps in the window's previous cycle; the write
            // position is then below 4096 and stays inside.
            for (u32 i = 0; i < length; ++i) {
                to[i] = window[from];
                from = (from + 1) & (kWindowSize - 1);
            }
        }
        w += length;
        if (w >= kWindowSize) {
            FlushWindow(kWindowSize);
            w -= kWindowSize;
            std::memcpy(window, window + kWindowSize, w);
        }
    }
    SlidingWindow.writePos = static_cast<u16>(w);
    SlidingWindow.ended = ended;
    BitReader = r;
    if (held) KeepReserve();
}

void WindowFinish() {
    if (SlidingWindow.writePos != 0) FlushWindow(SlidingWindow.writePos);
    CallSlot(Slot::Expander);
    CallSlot(Slot::ExpanderFinish);
}

void ResetWindowState() {
    SlidingWindow = {};
    BitReader = {};
    SymbolTree = {};
    for (PositionEntry& entry : PositionLookup) entry = {};
}
