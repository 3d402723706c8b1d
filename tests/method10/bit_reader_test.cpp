// The position code and the bit reader's rules at the end of a member's
// data, where missing bits read as 0 and stop the pass after the item.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/buffers.h"
#include "base/header.h"
#include "method10/bitio.h"
#include "method10/huf1.h"
#include "pipeline/stages.h"
#include "tests/support/bit_writer.h"
#include "tests/support/method10_encoder.h"

namespace velt_test {
namespace {

std::uint8_t Bytes_[16];

// A pass over bytes that are the last of the member's data.
BitReaderRecord FinalPass(const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), Bytes_);
    InputBuffer = {};
    InputBuffer.bytes = Bytes_;
    InputBuffer.validEnd = static_cast<u16>(bytes.size() + 2);  // a record follows the member
    CurrentHeader.compressedSize = static_cast<u32>(bytes.size());
    ResetBits();
    BeginPass();
    BitReaderRecord r = BitReader;
    EXPECT_FALSE(r.keepReserve);
    FillBits(r, Bytes_);
    return r;
}

TEST(PositionCode, DistancesFromTheFormat) {
    BuildPositionCode();
    struct Case {
        std::string bits;
        u32 distance;
    };
    const Case cases[] = {
        {"000000101", 5},        {"0010000000", 64},         {"01010111111", 319},
        {"11110000000000", 3072}, {"11111111111111", 4095},
    };
    for (const Case& c : cases) {
        // Eight more bits behind the distance stay unconsumed, and the 0
        // bits that fill up the last byte.
        BitReaderRecord r = FinalPass(BitWriter(BitOrder::HighFirst).Put(c.bits + "10110011").bytes());
        const u32 filling = static_cast<u32>((8 - c.bits.size() % 8) % 8);
        EXPECT_EQ(DecodePosition(r), c.distance) << c.bits;
        EXPECT_EQ(r.bitCount, 8u + filling) << c.bits;
        EXPECT_EQ(r.bitBuffer >> 56, 0xB3u) << c.bits;
        EXPECT_FALSE(r.stopFlag);
    }
}

TEST(PositionCode, LookupMatchesTheCanonicalCode) {
    BuildPositionCode();
    int entries[64] = {};
    for (u32 prefix = 0; prefix < 256; ++prefix) {
        const PositionEntry e = PositionLookup[prefix];
        const PositionCodeWord word = PositionCodeOf(e.symbol);
        ASSERT_EQ(e.length, word.length) << prefix;
        EXPECT_EQ(prefix >> (8 - e.length), word.code) << prefix;
        ++entries[e.symbol];
    }
    for (int s = 0; s < 64; ++s) EXPECT_EQ(entries[s], 1 << (8 - PositionCodeOf(s).length)) << s;
}

TEST(BitReader, BitsPastTheDataEndAreZeroAndStopThePass) {
    BitReaderRecord r = FinalPass({0xA5});
    u32 bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 1 | GetBit(r);
    EXPECT_EQ(bits, 0xA5u);
    EXPECT_FALSE(r.stopFlag);
    EXPECT_EQ(GetBit(r), 0u);
    EXPECT_TRUE(r.stopFlag);
    EXPECT_EQ(r.readPtr, 1);  // never past the member's data
}

TEST(BitReader, PeekAndGetBitsWantEightBitsAtHand) {
    struct Case {
        int consumed;  // bits taken from the two bytes 0xFF 0x81 first
        int n;         // then GetBits(n); 0 for PeekByte
        u32 value;
        bool stops;
    };
    const Case cases[] = {
        {8, 0, 0x81, false},  {9, 0, 0x02, true},    // 7 bits left: the peek stops
        {8, 8, 0x81, false},  {8, 6, 0x20, false},   // 8 at hand
        {10, 6, 0x01, true},  {11, 3, 0x00, true},   // 6 and 5 left, fewer than 8
        {9, 8, 0x02, true},                           // a bit short: 0 fills in
    };
    for (const Case& c : cases) {
        BitReaderRecord r = FinalPass({0xFF, 0x81});
        for (int i = 0; i < c.consumed; ++i) GetBit(r);
        ASSERT_FALSE(r.stopFlag);
        const u32 value = c.n == 0 ? PeekByte(r) : GetBits(r, static_cast<u32>(c.n));
        EXPECT_EQ(value, c.value) << c.consumed << " " << c.n;
        EXPECT_EQ(r.stopFlag, c.stops) << c.consumed << " " << c.n;
    }
}

TEST(BitReader, ReserveIsHeldOnlyWhileMoreCanFollowTheLoad) {
    struct Case {
        u16 validEnd;
        u32 remaining;
        bool sourceEnded;
        bool reserve;
    };
    const Case cases[] = {
        {10, 100, false, true},   // the member goes on beyond the load
        {10, 10, false, true},    // it ends right at the load's end: the next load tells
        {10, 9, false, false},    // it ends inside the load
        {10, 100, true, false},   // the file has ended: nothing can follow
    };
    for (const Case& c : cases) {
        InputBuffer = {};
        InputBuffer.bytes = Bytes_;
        InputBuffer.validEnd = c.validEnd;
        InputBuffer.lastLoad = c.sourceEnded;
        CurrentHeader.compressedSize = c.remaining;
        BeginPass();
        EXPECT_EQ(BitReader.keepReserve, c.reserve) << c.remaining << " " << c.sourceEnded;
        EXPECT_FALSE(BitReader.stopFlag);
    }
}

TEST(BitReader, KeepReserveGivesBackWholeBytesAndCarriesTheRest) {
    for (std::uint8_t i = 0; i < 12; ++i) Bytes_[i] = static_cast<std::uint8_t>(0xA0 + i);
    InputBuffer = {};
    InputBuffer.bytes = Bytes_;
    InputBuffer.validEnd = 12;
    InputBuffer.readPos = 2;
    CurrentHeader.compressedSize = 1000;
    ResetBits();
    BeginPass();
    BitReaderRecord r = BitReader;
    FillBits(r, Bytes_);  // eight of the ten bytes
    GetBits(r, 8);
    GetBits(r, 3);  // inside the second byte, 0xA3
    BitReader = r;
    KeepReserve();
    EXPECT_TRUE(BitReader.stopFlag);
    EXPECT_EQ(BitReader.bitCount, 5u);
    EXPECT_EQ(BitReader.bitBuffer, std::uint64_t{0xA3 << 3 & 0xF8} << 56);
    EXPECT_EQ(InputBuffer.carry, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Bytes_[i], 0xA4 + i);
    EXPECT_EQ(InputBuffer.readPos, 2);  // the pass leaves the positions alone
    EXPECT_EQ(InputBuffer.validEnd, 12);
}

}  // namespace
}  // namespace velt_test
