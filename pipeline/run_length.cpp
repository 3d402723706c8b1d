#include "pipeline/run_length.h"

#include <cstring>

// Sixteen bytes at a time where the target has a vector unit: SSE2, or
// WebAssembly's 128-bit SIMD.
#if defined(__SSE2__)
#include <emmintrin.h>
#define VELT_WIDE_BYTES 1
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define VELT_WIDE_BYTES 1
#endif

#include "base/buffers.h"
#include "pipeline/slots.h"

RunLengthStateRecord RunLengthState;

#if VELT_WIDE_BYTES
namespace {

// A step of the wide loop takes up to 63 literals and an escape pair, or up
// to 64 literals: it adds at most 64 + 254 bytes and stores at most 64 of
// literals or 63 + 256 in all. So from this far below the limit on,
// no step can come to a flush.
constexpr u32 kFarFromLimit = 352;

#if defined(__SSE2__)
using Wide = __m128i;
inline Wide Load16(const u8* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store16(u8* p, Wide v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline Wide Splat(u8 b) { return _mm_set1_epi8(static_cast<char>(b)); }
// Bit i set where byte i of `v` equals that of `w`.
inline u32 EqualMask(Wide v, Wide w) { return static_cast<u32>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, w))); }
#else
using Wide = v128_t;
inline Wide Load16(const u8* p) { return wasm_v128_load(p); }
inline void Store16(u8* p, Wide v) { wasm_v128_store(p, v); }
inline Wide Splat(u8 b) { return wasm_i8x16_splat(static_cast<std::int8_t>(b)); }
inline u32 EqualMask(Wide v, Wide w) { return wasm_i8x16_bitmask(wasm_i8x16_eq(v, w)); }
#endif

}  // namespace
#endif

void RunLengthStart() {
    RunLengthState.escapePending = false;
    RunLengthState.hasRun = false;
    CallSlot(Slot::CrcStart);
}

namespace {

// Expands the stream bytes from `in` to `end`, which lie outside the
// OutputBuffer.
inline void Expand(const u8* in, const u8* const end) {
    u8* const out = OutputBuffer.bytes;
    // Between input bytes the fill stays below the limit, so a run of up to
    // 254 copies never needs a test per byte.
    const u32 limit = OutputBuffer.capacity - 4u;
    u32 fill = OutputBuffer.fill;
    u8 last = RunLengthState.lastByte;
    bool escape = RunLengthState.escapePending;

    auto flush = [&] {
        OutputBuffer.fill = static_cast<u16>(fill);
        CallSlot(Slot::Crc);
        fill = OutputBuffer.fill;
    };

    while (in < end) {
#if VELT_WIDE_BYTES
        // Far from the limit and from the end of the input, 64 bytes are
        // searched for escapes at once, and then taken a step at a time from
        // that mask: the literals up to the next escape (stored 32 bytes at a
        // time, straight from the input), then its run (stored 16 bytes at a
        // time, the first 16 always: nearly all runs are shorter). Stores
        // past what a step adds are written over later. In binary data an
        // escape comes every few bytes, and so the next step starts from
        // the mask, not from a load that waits for the step before.
        if (!escape) {
            const Wide escapes = Splat(kRunEscape);
            // A chunk reads at most 96 bytes; neither bound moves inside it.
            const u8* const wideEnd = end - in > 96 ? end - 96 : in;
            while (in < wideEnd && fill + kFarFromLimit <= limit) {
                const Wide b0 = Load16(in);
                const Wide b1 = Load16(in + 16);
                const Wide b2 = Load16(in + 32);
                const Wide b3 = Load16(in + 48);
                const u64 mask = static_cast<u64>(EqualMask(b0, escapes)) |
                                 static_cast<u64>(EqualMask(b1, escapes)) << 16 |
                                 static_cast<u64>(EqualMask(b2, escapes)) << 32 |
                                 static_cast<u64>(EqualMask(b3, escapes)) << 48;
                if (mask == 0) {
                    // Text and random bytes: mostly chunks of literals alone.
                    Store16(out + fill, b0);
                    Store16(out + fill + 16, b1);
                    Store16(out + fill + 32, b2);
                    Store16(out + fill + 48, b3);
                    in += 64;
                    fill += 64;
                    last = in[-1];
                    continue;
                }
                u32 pos = 0;  // the chunk's bytes taken; 65 after an escape in its last byte
                while (pos < 64) {
                    const u64 ahead = mask >> pos;
                    const u32 stop = ahead != 0 ? pos + static_cast<u32>(__builtin_ctzll(ahead)) : 64;
                    const u32 literals = stop - pos;
                    const u8* const from = in + pos;
                    u8* const to = out + fill;
                    Store16(to, Load16(from));
                    Store16(to + 16, Load16(from + 16));
                    for (u32 i = 32; i < literals; i += 32) {
                        Store16(to + i, Load16(from + i));
                        Store16(to + i + 16, Load16(from + i + 16));
                    }
                    fill += literals;
                    // in[stop] when there are no literals: read, and not taken.
                    const u8 tail = in[stop - (literals != 0 ? 1u : 0u)];
                    last = literals != 0 ? tail : last;
                    pos = stop;
                    if (stop == 64) break;
                    const u32 count = in[stop + 1];
                    pos = stop + 2;
                    if (count == 0) {
                        out[fill++] = kRunEscape;
                        last = kRunEscape;
                    } else {
                        const Wide run = Splat(last);
                        Store16(out + fill, run);
                        for (u32 i = 16; i < count - 1; i += 16) Store16(out + fill + i, run);
                        fill += count - 1;
                    }
                    if (fill + kFarFromLimit > limit) break;
                }
                in += pos;
            }
        }
#endif
        if (!escape) {
            // Literals up to the next escape, in pieces that end exactly where
            // the one-byte loop would flush.
            const u8* stop = static_cast<const u8*>(std::memchr(in, kRunEscape, static_cast<std::size_t>(end - in)));
            if (stop == nullptr) stop = end;
            while (in < stop) {
                const u32 room = limit - fill;
                const u32 piece = static_cast<u32>(stop - in) < room ? static_cast<u32>(stop - in) : room;
                std::memcpy(out + fill, in, piece);
                in += piece;
                fill += piece;
                last = in[-1];
                if (fill >= limit) flush();
            }
            if (in < end) {
                escape = true;
                ++in;
            }
            continue;
        }
        escape = false;
        const u8 count = *in++;
        if (count == 0) {
            if (fill + 2 >= limit) flush();
            out[fill++] = kRunEscape;
            last = kRunEscape;
        } else {
            const u32 copies = count - 1u;
            if (fill + copies + 2 >= limit) flush();
            std::memset(out + fill, last, copies);
            fill += copies;
        }
    }

    OutputBuffer.fill = static_cast<u16>(fill);
    RunLengthState.lastByte = last;
    RunLengthState.escapePending = escape;
    RunLengthState.hasRun = true;
}

}  // namespace

void RunLengthExpand() {
    Expand(StagingBuffer.bytes, StagingBuffer.bytes + StagingBuffer.fill);
    StagingBuffer.fill = 0;
}

void RunLengthExpandWindow() {
    const u8* const window = InputBuffer.bytes + InputBuffer.readPos;
    Expand(window, window + MemberWindowLength());
}

void RunLengthFinish() {
    if (RunLengthState.hasRun && OutputBuffer.fill != 0) CallSlot(Slot::Crc);
    CallSlot(Slot::CrcFinish);
}

void ResetRunLengthState() {
    RunLengthState = {};
}
