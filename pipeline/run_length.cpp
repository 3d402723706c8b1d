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

// A step of the wide loop takes up to 31 literals and an escape pair, or 32
// literals: it adds at most 31 + 254 bytes and stores at most 31 + 256. So
// from this far below the limit on, no step can come to a flush.
constexpr u32 kFarFromLimit = 320;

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
        // In binary data escapes come a few bytes apart. Far from the limit
        // and from the end of the input, the next 32 bytes are stored as
        // literals and searched for an escape; past it the store is written
        // over later. An escape found is taken with its count at once, and
        // a run is stored 16 bytes at a time, the first 16 always (nearly
        // all runs are shorter). Two blocks a step rather than one: in
        // binary data whether 16 bytes hold an escape is a coin toss, which
        // the branch on it cannot guess; 32 bytes hold one far more often.
        if (!escape) {
            const Wide escapes = Splat(kRunEscape);
            // Both bounds hold for the whole loop: no flush comes inside it.
            const u8* const wideEnd = end - in > 32 ? end - 32 : in;
            while (in < wideEnd && fill + kFarFromLimit <= limit) {
                const Wide low = Load16(in);
                const Wide high = Load16(in + 16);
                Store16(out + fill, low);
                Store16(out + fill + 16, high);
                const u32 hits = EqualMask(low, escapes) | (EqualMask(high, escapes) << 16);
                if (hits == 0) {
                    in += 32;
                    fill += 32;
                    last = in[-1];
                    continue;
                }
                const u32 literals = static_cast<u32>(__builtin_ctz(hits));
                if (literals != 0) last = in[literals - 1];
                fill += literals;
                const u32 count = in[literals + 1];
                in += literals + 2;
                if (count == 0) {
                    out[fill++] = kRunEscape;
                    last = kRunEscape;
                    continue;
                }
                const Wide run = Splat(last);
                Store16(out + fill, run);
                for (u32 i = 16; i < count - 1; i += 16) Store16(out + fill + i, run);
                fill += count - 1;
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
