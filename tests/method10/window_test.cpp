// The sliding-window decoder through its stages: streams from the format,
// window flushes, and decoding that does not depend on where loads end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "base/buffers.h"
#include "method10/bitio.h"
#include "method10/sl.h"
#include "tests/method10/reference_decoder.h"
#include "tests/support/method10_encoder.h"
#include "tests/support/stage_harness.h"
#include "tests/support/test_data.h"

namespace velt_test {
namespace {

// The member's data are `size` bytes from the start of `file`, read in
// loads of `capacity`.
MemberData InLoads(const Bytes& file, std::size_t size, std::size_t capacity) {
    MemberData member;
    member.file = file;
    member.size = size;
    member.loads = Every(capacity);
    return member;
}

StagedRun DecodeInLoads(const Bytes& file, std::size_t size, std::size_t capacity) {
    return RunMember({}, InLoads(file, size, capacity));
}

StagedRun DecodeWhole(const Bytes& data) {
    return RunMember({}, WholeMember(data));
}

TEST(Window, StreamsFromTheFormat) {
    struct Case {
        Bytes stream, decoded;
    };
    const Case cases[] = {
        {{0x8C}, {}},                                                   // the end symbol alone
        {{0xE6, 0xF3, 0xA4, 0x80, 0x31, 0x80}, ToBytes("ABABABABAB")},     // A, B, a match of 8 at distance 1
        {{0x8D, 0x00, 0x46, 0x00}, ToBytes("   ")},                        // a match into the spaces before the start
    };
    for (const Case& c : cases) {
        const StagedRun run = DecodeWhole(c.stream);
        EXPECT_EQ(run.bytes, c.decoded);
        EXPECT_EQ(run.loads, std::vector<std::size_t>{c.decoded.size()});  // once, from WindowFinish
        EXPECT_EQ(ReferenceDecode(c.stream), c.decoded);
    }
}

TEST(Window, EmptyMemberReadsNothingAndStillCallsSlot7) {
    const StagedRun run = DecodeInLoads({0x1A, 0x00}, 0, 2);
    EXPECT_TRUE(run.bytes.empty());
    EXPECT_EQ(run.loads, std::vector<std::size_t>{0});
}

TEST(Window, PositionsBeforeTheStartHoldZerosThenSpaces) {
    // A member that ran before leaves its bytes in the window; they never show.
    StageHarness h;
    h.Member(WholeMember(Method10Encode(Bytes(9000, 'x'))));
    Method10Writer w;
    w.Match(59, 4095);  // from window position 4096 on: zeros
    w.Match(59, 116);   // from position 8134: the 58 spaces, then wraps to the first byte
    w.End();
    Bytes expected(59 + 58 + 1, ' ');
    std::fill(expected.begin(), expected.begin() + 59, 0);
    expected.back() = 0;
    EXPECT_EQ(h.Member(WholeMember(w.Finish())).bytes, expected);
    EXPECT_EQ(ReferenceDecode(w.Finish()), expected);
}

TEST(Window, MatchAcrossTheWindowEndContinuesAtItsStart) {
    Method10Writer w;
    Bytes expected;
    for (int i = 0; i < 8190; ++i) {
        const auto b = static_cast<std::uint8_t>(i * 7 + i / 256);
        w.Literal(b);
        expected.push_back(b);
    }
    w.Match(59, 2);  // repeats the last three bytes
    for (int i = 0; i < 59; ++i) expected.push_back(expected[expected.size() - 3]);
    w.End();
    const Bytes stream = w.Finish();
    MemberData member = InLoads(Cat(stream, {0x1A}), stream.size(), stream.size() + 1);
    std::size_t staged = 0;
    u16 writePos = 0;
    Bytes windowHead;
    member.beforeFinish = [&](const StagedRun&) {
        staged = StagingBuffer.fill;
        writePos = SlidingWindow.writePos;
        windowHead.assign(WorkArea.bytes, WorkArea.bytes + SlidingWindow.writePos);
    };
    const StagedRun run = RunMember({}, member);
    EXPECT_EQ(staged, 8192u);  // the whole window, once the match was complete
    EXPECT_EQ(writePos, 57);
    EXPECT_EQ(windowHead, Bytes(expected.begin() + 8192, expected.end()));
    EXPECT_EQ(run.bytes, expected);
}

TEST(Window, FullStagingLoadsGoToSlot7) {
    const Bytes content = RandomBytes(50000, 3);
    const StagedRun run = DecodeWhole(Method10Encode(content));
    EXPECT_EQ(run.bytes, content);
    EXPECT_EQ(run.loads, (std::vector<std::size_t>{20000, 20000, 10000}));
}

// The last bytes of a load, while the member goes on: a window too short
// for the longest item is carried whole to the front, unread; a longer one
// decodes until too few bits are left and carries the rest. The loads after
// it read behind the carried bytes.
TEST(Window, ShortWindowAtTheLoadEnd) {
    const Bytes stream = Method10Encode(ToBytes("ABABABABAB"));  // A and B take 9 bits each
    constexpr std::size_t kLead = 20;
    ASSERT_GE(stream.size(), 5u);
    for (std::size_t length : {1u, 4u, 5u}) {
        MemberData member;
        // 100 bytes of member data, the stream and zeros behind it.
        member.file = Cat(Cat(Bytes(kLead, 0xEE), stream), Bytes(100 - stream.size() + 2, 0));
        member.lead = kLead;
        member.size = 100;
        member.loads = Every(kLead + length);
        member.afterPass = [&](const StagedRun& run) {
            if (run.passes != 1) return;
            EXPECT_EQ(InputBuffer.readPos, kLead) << length;
            if (length < 5) {
                EXPECT_EQ(SlidingWindow.writePos, 0) << length;
                EXPECT_EQ(InputBuffer.carry, length);
                EXPECT_TRUE(std::equal(stream.begin(), stream.begin() + static_cast<long>(length), InputBuffer.bytes));
            } else {
                // 40 bits: 'A' (9) leaves 31, too few for another item.
                EXPECT_EQ(SlidingWindow.writePos, 1);
                EXPECT_EQ(WorkArea.bytes[0], 'A');
                EXPECT_EQ(InputBuffer.carry, 3);  // 7 bits of the second byte stay in the reader
                EXPECT_EQ(BitReader.bitCount, 7u);
                EXPECT_TRUE(std::equal(stream.begin() + 2, stream.begin() + 5, InputBuffer.bytes));
            }
        };
        EXPECT_EQ(RunMember({}, member).bytes, ToBytes("ABABABABAB")) << length;
    }
}

// Streams that the load boundaries could cut anywhere: long codes, dense
// matches, an adapted tree, several rebuilds.
std::vector<Bytes> Streams() {
    std::vector<Bytes> streams;
    streams.push_back(Method10Encode(Prose(70000, 1)));
    streams.push_back(Method10Encode(RandomBytes(40000, 2, 256)));
    Bytes skewed = RandomBytes(60000, 4, 7);
    for (std::size_t i = 0; i < skewed.size(); i += 97) skewed[i] = static_cast<std::uint8_t>(i);
    streams.push_back(Method10Encode(skewed));
    return streams;
}

TEST(Window, SameBytesWhateverTheLoadSizes) {
    for (const Bytes& stream : Streams()) {
        const Bytes expected = DecodeWhole(stream).bytes;
        EXPECT_EQ(expected, ReferenceDecode(stream));
        Bytes file = stream;
        file.insert(file.end(), {0x1A, 0x00});
        // Tiny loads (a few new bytes behind the carried ones), odd ones, the
        // program's own sizes and the largest; the member ending inside, at
        // and just short of a load's end.
        for (std::size_t capacity : {6, 7, 8, 9, 10, 13, 16, 31, 64, 100, 257, 5500, 20000, 65535}) {
            const StagedRun run = DecodeInLoads(file, stream.size(), capacity);
            ASSERT_EQ(run.bytes, expected) << capacity;
        }
        // Garbled: the carried bytes are unscrambled once, in the load that
        // brought them.
        MemberData garbled = InLoads(Cat(Garble(stream, "Velt7"), {0x1A, 0x00}), stream.size(), 0);
        for (std::size_t capacity : {6, 7, 13, 257, 5500}) {
            garbled.loads = Every(capacity);
            ASSERT_EQ(RunMember({.password = "Velt7"}, garbled).bytes, expected) << "garbled, " << capacity;
        }
        // One load holding the whole member: its data end 2 bytes inside the
        // load, at its end, or 1 to 6 bytes beyond it.
        for (int beyond = -2; beyond <= 6; ++beyond) {
            const auto capacity = static_cast<std::size_t>(static_cast<long>(stream.size()) - beyond);
            ASSERT_EQ(DecodeInLoads(file, stream.size(), capacity).bytes, expected) << beyond;
        }
    }
}

// Damaged streams end in the last load of the member's data, where missing
// bits read as 0: wherever the loads end, and whether records follow the
// member or the file ends with it, they decode as the reference reads them.
TEST(Window, DamagedStreamsDecodeAlikeWhateverTheLoadSizes) {
    std::vector<Bytes> streams;
    const Bytes whole = Method10Encode(Prose(30000, 5));
    for (std::size_t cut : {1u, 2u, 3u, 4u, 5u, 9u, 1000u, 4321u}) streams.emplace_back(whole.begin(), whole.begin() + cut);
    Method10Options noEnd;
    noEnd.endSymbol = false;
    streams.push_back(Method10Encode(Prose(20000, 6), noEnd));
    streams.push_back(Method10Encode(RandomBytes(3000, 7), noEnd));
    streams.push_back(RandomBytes(9000, 8));
    Bytes flipped = whole;
    flipped[whole.size() / 3] ^= 0x10;
    streams.push_back(flipped);
    for (const Bytes& stream : streams) {
        const Bytes expected = ReferenceDecode(stream);
        for (bool recordFollows : {true, false}) {
            Bytes file = stream;
            if (recordFollows) file.insert(file.end(), {0x1A, 0x00});
            for (std::size_t capacity : {6, 7, 8, 11, 16, 33, 5500, 20000}) {
                ASSERT_EQ(DecodeInLoads(file, stream.size(), capacity).bytes, expected)
                    << stream.size() << " " << capacity << " " << recordFollows;
            }
            for (std::size_t shortBy = 0; shortBy <= 5 && stream.size() >= shortBy + 6; ++shortBy) {
                ASSERT_EQ(DecodeInLoads(file, stream.size(), stream.size() - shortBy).bytes, expected)
                    << stream.size() << " short by " << shortBy << " " << recordFollows;
            }
        }
    }
}

// Items as long as the tree can make them: counts shaped like Fibonacci
// numbers (see NoCodeOutgrowsTheReserve) give match symbols 17-bit codes,
// and distance 4095 adds 14 bits. Every load end in or near such an item
// leaves the output unchanged.
TEST(Window, LongestItemsSurviveEveryLoadEnd) {
    Method10Writer w;
    std::vector<int> count(314, 89);
    const int chain[] = {256, 313, 312, 311, 310, 309, 308, 307, 306};
    const int fibonacci[] = {1, 1, 2, 3, 5, 8, 13, 21, 34};
    for (int i = 0; i < 9; ++i) count[static_cast<std::size_t>(chain[i])] = fibonacci[i];
    auto item = [&](int s) {
        if (s < 256) {
            w.Literal(static_cast<std::uint8_t>(s));
        } else {
            w.Match(s - 254, 4095);
        }
    };
    for (bool fed = true; fed;) {
        fed = false;
        for (int s = 0; s < 314; ++s) {
            if (s == 256 || w.tree().freq[w.tree().leaf[s]] >= count[static_cast<std::size_t>(s)]) continue;
            item(s);
            fed = true;
        }
    }
    struct Long {
        std::size_t start, bits;
    };
    std::vector<Long> longItems;
    for (int i = 0; i < 6; ++i) {
        int deepest = 257;
        for (int s = 257; s < 314; ++s) {
            if (w.tree().DepthOf(s) > w.tree().DepthOf(deepest)) deepest = s;
        }
        const std::size_t start = w.BitPosition();
        item(deepest);
        longItems.push_back({start, w.BitPosition() - start});
    }
    w.End();
    ASSERT_EQ(longItems.front().bits, 17u + 14u);

    const Bytes stream = w.Finish();
    const Bytes expected = ReferenceDecode(stream);
    Bytes file = stream;
    file.insert(file.end(), {0x1A, 0x00});
    for (const Long& it : longItems) {
        const std::size_t first = it.start / 8;
        const std::size_t last = (it.start + it.bits - 1) / 8;
        for (std::size_t end = first - 5; end <= last + 6; ++end) {
            ASSERT_EQ(DecodeInLoads(file, stream.size(), end).bytes, expected) << it.start << " " << end;
        }
    }
}

}  // namespace
}  // namespace velt_test
