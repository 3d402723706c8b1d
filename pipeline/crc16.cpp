#include "pipeline/crc16.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define VELT_CRC_FOLDING 1
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define VELT_CRC_LANES 1
#endif

namespace {

constexpr u32 kPolynomial = 0xA001;

// Slicing by sixteen: CrcTable[k][b] is the CRC of byte b followed by k zero
// bytes. Built at start-up rather than stored: 8 KB less in the program file.
u16 CrcTable[16][256];

#if VELT_CRC_FOLDING
// The CRC-16 is the low half of a reflected 32-bit CRC whose polynomial is
// the 16-bit one times x^16, so the folding of 32-bit CRCs applies as it is.
// Blocks of 16 bytes are folded forward with carry-less multiplication by
// x^n mod Q, where Q(x) = x^32 + x^31 + x^18 + x^16; the last block is then
// finished by the tables.
constexpr u64 kQ = 0x180050000ull;

constexpr u64 XPowModQ(u32 n) {
    u64 r = 1;
    for (u32 i = 0; i < n; ++i) {
        r <<= 1;
        if (r & (1ull << 32)) r ^= kQ;
    }
    return r;
}

// A polynomial of degree below 32 as the reflected 64-bit operand that the
// multiplication expects: x^d at bit 63 - d.
constexpr u64 Reflected(u64 poly) {
    u64 out = 0;
    for (int d = 0; d < 32; ++d) {
        if (poly & (1ull << d)) out |= 1ull << (63 - d);
    }
    return out;
}

// Folding a block over D bits multiplies its first half by x^(D+64) and its
// second by x^D; the product of two reflected operands carries one more x,
// hence the - 1.
constexpr u64 FoldHigh(u32 distance) { return Reflected(XPowModQ(distance + 63)); }
constexpr u64 FoldLow(u32 distance) { return Reflected(XPowModQ(distance - 1)); }

struct FoldConstants {
    u64 by1024[2], by896[2], by768[2], by640[2], by512[2], by384[2], by256[2], by128[2];
};
constexpr FoldConstants kFold = {
    {FoldHigh(1024), FoldLow(1024)}, {FoldHigh(896), FoldLow(896)},
    {FoldHigh(768), FoldLow(768)},   {FoldHigh(640), FoldLow(640)},
    {FoldHigh(512), FoldLow(512)},   {FoldHigh(384), FoldLow(384)},
    {FoldHigh(256), FoldLow(256)},   {FoldHigh(128), FoldLow(128)},
};

bool UseFolding;
// The processor multiplies two pairs at once (256-bit operands), and the
// system saves those registers.
bool UseWideFolding;

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i block, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(block, k, 0x00), _mm_clmulepi64_si128(block, k, 0x11));
}

__attribute__((target("pclmul,sse2"))) inline __m128i Load(const u64 (&k)[2]) {
    return _mm_set_epi64x(static_cast<long long>(k[1]), static_cast<long long>(k[0]));
}

// The one lane left, standing right before `rest`: folded on over the whole
// blocks of 16 that remain, and then it and the last bytes go through the
// tables.
__attribute__((target("pclmul,sse2"))) inline u16 FinishFolding(__m128i a, const u8* rest, u32 count) {
    const __m128i k128 = Load(kFold.by128);
    while (count >= 16) {
        a = _mm_xor_si128(Fold(a, k128), _mm_loadu_si128(reinterpret_cast<const __m128i*>(rest)));
        rest += 16;
        count -= 16;
    }
    u8 last[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last), a);
    return Crc16Tables(Crc16Tables(0, last, 16), rest, count);
}

// At least 64 bytes: four lanes of 16 bytes, folded 64 bytes at a time.
__attribute__((target("pclmul,sse2"))) u16 CrcFolding(u16 crc, const u8* bytes, u32 count) {
    const __m128i* p = reinterpret_cast<const __m128i*>(bytes);
    __m128i a0 = _mm_xor_si128(_mm_loadu_si128(p), _mm_cvtsi32_si128(crc));
    __m128i a1 = _mm_loadu_si128(p + 1);
    __m128i a2 = _mm_loadu_si128(p + 2);
    __m128i a3 = _mm_loadu_si128(p + 3);
    p += 4;
    count -= 64;
    const __m128i k512 = Load(kFold.by512);
    while (count >= 64) {
        a0 = _mm_xor_si128(Fold(a0, k512), _mm_loadu_si128(p));
        a1 = _mm_xor_si128(Fold(a1, k512), _mm_loadu_si128(p + 1));
        a2 = _mm_xor_si128(Fold(a2, k512), _mm_loadu_si128(p + 2));
        a3 = _mm_xor_si128(Fold(a3, k512), _mm_loadu_si128(p + 3));
        p += 4;
        count -= 64;
    }
    const __m128i a = _mm_xor_si128(_mm_xor_si128(Fold(a0, Load(kFold.by384)), Fold(a1, Load(kFold.by256))),
                                    _mm_xor_si128(Fold(a2, Load(kFold.by128)), a3));
    return FinishFolding(a, reinterpret_cast<const u8*>(p), count);
}

__attribute__((target("vpclmulqdq,avx2"))) inline __m256i Fold(__m256i blocks, __m256i k) {
    return _mm256_xor_si256(_mm256_clmulepi64_epi128(blocks, k, 0x00), _mm256_clmulepi64_epi128(blocks, k, 0x11));
}

// At least 256 bytes: eight lanes of 16 bytes, two to a register, folded 128
// bytes at a time; the processor's multiplier takes two pairs an
// instruction. The eight lanes are then folded into one, and the rest goes
// on as in CrcFolding.
__attribute__((target("vpclmulqdq,avx2,pclmul"))) u16 CrcWideFolding(u16 crc, const u8* bytes, u32 count) {
    const __m256i* p = reinterpret_cast<const __m256i*>(bytes);
    const __m256i first = _mm256_inserti128_si256(_mm256_setzero_si256(), _mm_cvtsi32_si128(crc), 0);
    __m256i a0 = _mm256_xor_si256(_mm256_loadu_si256(p), first);
    __m256i a1 = _mm256_loadu_si256(p + 1);
    __m256i a2 = _mm256_loadu_si256(p + 2);
    __m256i a3 = _mm256_loadu_si256(p + 3);
    p += 4;
    count -= 128;
    const __m256i k1024 = _mm256_broadcastsi128_si256(Load(kFold.by1024));
    while (count >= 128) {
        a0 = _mm256_xor_si256(Fold(a0, k1024), _mm256_loadu_si256(p));
        a1 = _mm256_xor_si256(Fold(a1, k1024), _mm256_loadu_si256(p + 1));
        a2 = _mm256_xor_si256(Fold(a2, k1024), _mm256_loadu_si256(p + 2));
        a3 = _mm256_xor_si256(Fold(a3, k1024), _mm256_loadu_si256(p + 3));
        p += 4;
        count -= 128;
    }
    // Lane i (0 to 7, in memory order) stands 7 - i blocks of 16 before the end.
    const __m128i l0 = _mm256_castsi256_si128(a0), l1 = _mm256_extracti128_si256(a0, 1);
    const __m128i l2 = _mm256_castsi256_si128(a1), l3 = _mm256_extracti128_si256(a1, 1);
    const __m128i l4 = _mm256_castsi256_si128(a2), l5 = _mm256_extracti128_si256(a2, 1);
    const __m128i l6 = _mm256_castsi256_si128(a3), l7 = _mm256_extracti128_si256(a3, 1);
    __m128i a = _mm_xor_si128(_mm_xor_si128(Fold(l0, Load(kFold.by896)), Fold(l1, Load(kFold.by768))),
                              _mm_xor_si128(Fold(l2, Load(kFold.by640)), Fold(l3, Load(kFold.by512))));
    a = _mm_xor_si128(a, _mm_xor_si128(_mm_xor_si128(Fold(l4, Load(kFold.by384)), Fold(l5, Load(kFold.by256))),
                                       _mm_xor_si128(Fold(l6, Load(kFold.by128)), l7)));
    return FinishFolding(a, reinterpret_cast<const u8*>(p), count);
}
#endif

#if VELT_CRC_LANES
// WebAssembly has no carry-less multiplication, but its byte shuffle looks
// up 16 nibbles at once. The input is taken two bytes at a time: pair j of
// each 32-byte block goes to lane j (a 16-bit CRC state, kept in a vector of
// low bytes and one of high bytes). A pair is XORed into its lane's state
// whole, as a byte-at-a-time CRC would take both bytes, and each state is
// carried over the 32 bytes to its lane's next pair by a linear map that the
// shuffle applies nibble by nibble. The lanes are then merged as a CRC over
// their states would merge them, and the last bytes go through the tables.
// More lanes run no faster in node: their states no longer fit its registers.
constexpr u32 kLaneStride = 32;

// LaneFold[k][n] is the low byte (k < 4) or high byte (k >= 4) of the state
// n << 4 * (k % 4) carried over kLaneStride zero bytes.
alignas(16) u8 LaneFold[8][16];

// The state carried over one zero byte.
inline u16 OverZeroByte(u16 state) {
    return static_cast<u16>((state >> 8) ^ CrcTable[0][state & 0xFF]);
}

void BuildLaneFold() {
    for (u32 k = 0; k < 4; ++k) {
        for (u32 n = 0; n < 16; ++n) {
            u16 state = static_cast<u16>(n << (4 * k));
            for (u32 step = 0; step < kLaneStride; ++step) state = OverZeroByte(state);
            LaneFold[k][n] = static_cast<u8>(state);
            LaneFold[4 + k][n] = static_cast<u8>(state >> 8);
        }
    }
}

// At least kLaneStride bytes (it pays from about 112 on).
u16 CrcLanes(u16 crc, const u8* bytes, u32 count) {
    const v128_t lo0 = wasm_v128_load(LaneFold[0]), lo1 = wasm_v128_load(LaneFold[1]);
    const v128_t lo2 = wasm_v128_load(LaneFold[2]), lo3 = wasm_v128_load(LaneFold[3]);
    const v128_t hi0 = wasm_v128_load(LaneFold[4]), hi1 = wasm_v128_load(LaneFold[5]);
    const v128_t hi2 = wasm_v128_load(LaneFold[6]), hi3 = wasm_v128_load(LaneFold[7]);
    const v128_t nibble = wasm_i8x16_splat(0x0F);
    const v128_t lowByte = wasm_i16x8_splat(0x00FF);
    // A block's pairs, as their low bytes and their high bytes.
    const auto lows = [&](const u8* at) {
        return wasm_u8x16_narrow_i16x8(wasm_v128_and(wasm_v128_load(at), lowByte),
                                       wasm_v128_and(wasm_v128_load(at + 16), lowByte));
    };
    const auto highs = [&](const u8* at) {
        return wasm_u8x16_narrow_i16x8(wasm_u16x8_shr(wasm_v128_load(at), 8), wasm_u16x8_shr(wasm_v128_load(at + 16), 8));
    };
    // The state carried in belongs to the first lane.
    v128_t l = wasm_v128_xor(lows(bytes), wasm_i32x4_make(crc & 0xFF, 0, 0, 0));
    v128_t h = wasm_v128_xor(highs(bytes), wasm_i32x4_make(crc >> 8, 0, 0, 0));
    bytes += kLaneStride;
    count -= kLaneStride;
    while (count >= kLaneStride) {
        const v128_t n0 = wasm_v128_and(l, nibble), n1 = wasm_v128_and(wasm_u16x8_shr(l, 4), nibble);
        const v128_t n2 = wasm_v128_and(h, nibble), n3 = wasm_v128_and(wasm_u16x8_shr(h, 4), nibble);
        l = wasm_v128_xor(wasm_v128_xor(wasm_i8x16_swizzle(lo0, n0), wasm_i8x16_swizzle(lo1, n1)),
                          wasm_v128_xor(wasm_i8x16_swizzle(lo2, n2), wasm_i8x16_swizzle(lo3, n3)));
        h = wasm_v128_xor(wasm_v128_xor(wasm_i8x16_swizzle(hi0, n0), wasm_i8x16_swizzle(hi1, n1)),
                          wasm_v128_xor(wasm_i8x16_swizzle(hi2, n2), wasm_i8x16_swizzle(hi3, n3)));
        l = wasm_v128_xor(l, lows(bytes));
        h = wasm_v128_xor(h, highs(bytes));
        bytes += kLaneStride;
        count -= kLaneStride;
    }
    alignas(16) u8 low[16], high[16];
    wasm_v128_store(low, l);
    wasm_v128_store(high, h);
    // Lane j's pair stands 32 - 2j bytes before the rest.
    u16 merged = 0;
    for (u32 j = 0; j < 16; ++j) {
        merged = static_cast<u16>(merged ^ low[j] ^ (high[j] << 8));
        merged = static_cast<u16>(CrcTable[1][merged & 0xFF] ^ CrcTable[0][merged >> 8]);
    }
    return Crc16Tables(merged, bytes, count);
}
#endif

}  // namespace

void BuildCrcTables() {
    for (u32 b = 0; b < 256; ++b) {
        u16 crc = static_cast<u16>(b);
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<u16>((crc & 1) ? (crc >> 1) ^ kPolynomial : crc >> 1);
        CrcTable[0][b] = crc;
    }
    for (int k = 1; k < 16; ++k) {
        for (u32 b = 0; b < 256; ++b) {
            const u16 prev = CrcTable[k - 1][b];
            CrcTable[k][b] = static_cast<u16>((prev >> 8) ^ CrcTable[0][prev & 0xFF]);
        }
    }
#if VELT_CRC_FOLDING
    unsigned eax, ebx, ecx, edx;
    UseFolding = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_PCLMUL) != 0;
    bool savesWide = UseFolding && (ecx & bit_OSXSAVE) != 0 && (ecx & bit_AVX) != 0;
    if (savesWide) {
        unsigned low, high;
        asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        savesWide = (low & 6) == 6;  // the system keeps the 128- and 256-bit registers
    }
    UseWideFolding = savesWide && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & bit_AVX2) != 0 &&
                     (ecx & bit_VPCLMULQDQ) != 0;
#endif
#if VELT_CRC_LANES
    BuildLaneFold();
#endif
}

u16 Crc16Tables(u16 crc, const u8* bytes, u32 count) {
    const auto& t = CrcTable;
    // The 16-bit CRC meets only the first two bytes of each block of 16; the
    // others go through their tables independently.
    while (count >= 16) {
        const u32 head = (static_cast<u32>(bytes[0]) | (static_cast<u32>(bytes[1]) << 8)) ^ crc;
        crc = static_cast<u16>(t[15][head & 0xFF] ^ t[14][head >> 8] ^ t[13][bytes[2]] ^ t[12][bytes[3]] ^
                               t[11][bytes[4]] ^ t[10][bytes[5]] ^ t[9][bytes[6]] ^ t[8][bytes[7]] ^
                               t[7][bytes[8]] ^ t[6][bytes[9]] ^ t[5][bytes[10]] ^ t[4][bytes[11]] ^
                               t[3][bytes[12]] ^ t[2][bytes[13]] ^ t[1][bytes[14]] ^ t[0][bytes[15]]);
        bytes += 16;
        count -= 16;
    }
    while (count-- > 0) crc = static_cast<u16>((crc >> 8) ^ t[0][(crc ^ *bytes++) & 0xFF]);
    return crc;
}

u16 Crc16(u16 crc, const u8* bytes, u32 count) {
#if VELT_CRC_FOLDING
    if (UseWideFolding && count >= 256) return CrcWideFolding(crc, bytes, count);
    if (UseFolding && count >= 64) return CrcFolding(crc, bytes, count);
#endif
#if VELT_CRC_LANES
    // The merge costs about as much as 100 bytes through the tables.
    if (count >= 128) return CrcLanes(crc, bytes, count);
#endif
    return Crc16Tables(crc, bytes, count);
}
