// The run-length expander against its contract: exact flush points, state
// carried across loads and members, and a simple reference decoder.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/archive.h"
#include "tests/support/stage_harness.h"
#include "tests/support/test_data.h"

namespace velt_test {
namespace {

// The chain of method 3, its blocks taken in slot 8.
StageOptions RunLength(std::uint16_t outputCapacity) {
    StageOptions options;
    options.method = 3;
    options.capture = CaptureAt::Crc;
    options.outputCapacity = outputCapacity;
    return options;
}

// The stream as a member's data in loads of the capacities in turn.
MemberData InLoads(const Bytes& stream, std::vector<std::size_t> capacities) {
    // WholeMember sets up the member; only its load sizes are replaced here.
    MemberData member = WholeMember(stream);
    member.loads = Cycle(std::move(capacities));
    return member;
}

Bytes Expand(const Bytes& stream) {
    return RunMember(RunLength(40000), WholeMember(stream)).bytes;
}

TEST(RunLength, StreamsFromTheFormat) {
    struct Case {
        Bytes stream, expanded;
    };
    // A count includes the byte already written, so n adds n - 1 copies: in the first case 0x03
    // adds two to the escaped 0x90, and in the second 0x01 adds none.
    const std::vector<Case> cases = {
        {{0x41, 0x90, 0x00, 0x90, 0x03, 0x42}, {0x41, 0x90, 0x90, 0x90, 0x42}},
        {{0x41, 0x90, 0x01, 0x42}, {0x41, 0x42}},
        {{0x41, 0x90, 0x02, 0x42}, {0x41, 0x41, 0x42}},
        {{0x41, 0x90, 0xFF}, Bytes(255, 0x41)},
        {{0x90, 0x04}, {0, 0, 0}},  // nothing before it since the start: repeats 0x00
    };
    for (const Case& c : cases) EXPECT_EQ(Expand(c.stream), c.expanded);
}

TEST(RunLength, LastByteCarriesAcrossMembersButAnEscapeDoesNot) {
    // One harness serves all four members, as the state under test lives between them. Were the
    // lone 0x90 of the third kept, the 0x05 that opens the fourth would be read as a count and
    // give four more 0x33.
    StageHarness h(RunLength(40000));
    EXPECT_EQ(h.Member(WholeMember({0x51})).bytes, Bytes{0x51});
    EXPECT_EQ(h.Member(WholeMember({0x90, 0x04})).bytes, Bytes(3, 0x51));
    EXPECT_EQ(h.Member(WholeMember({0x33, 0x90})).bytes, Bytes{0x33});  // the lone escape is dropped
    EXPECT_EQ(h.Member(WholeMember({0x05, 0x90, 0x02})).bytes, (Bytes{0x05, 0x05}));
}

TEST(RunLength, EscapeSplitAcrossLoads) {
    const Bytes stream = {0x41, 0x90, 0x05, 0x90, 0x00, 0x90, 0x02};
    // The loads are 41 90, 05, 90, 00 90 and 02, so each of the three escapes is parted from its
    // count. The last count repeats the escaped 0x90, not the 0x41.
    const StagedRun run = RunMember(RunLength(40000), InLoads(stream, {2, 1, 1, 2, 1}));
    EXPECT_EQ(run.passes, 5u);
    Bytes expected(5, 0x41);
    expected.push_back(0x90);
    expected.push_back(0x90);
    EXPECT_EQ(run.bytes, expected);
}

TEST(RunLength, LiteralsReachTheSinkInBlocksOfTheLimit) {
    const StagedRun run = RunMember(RunLength(5500), WholeMember(Bytes(12000, 0x20)));
    EXPECT_EQ(run.bytes, Bytes(12000, 0x20));
    // The limit is the capacity less 4, here 5496. Two blocks fill to it exactly, and the finish
    // hands on the remaining 12000 - 10992 = 1008.
    EXPECT_EQ(run.loads, (std::vector<std::size_t>{5496, 5496, 1008}));
}

TEST(RunLength, RunsAndEscapedBytesTestBeforeWriting) {
    struct Case {
        std::size_t waiting;
        Bytes pair;
        std::vector<std::size_t> blocks;  // before the finish
    };
    // A flush comes first when the waiting bytes, the bytes to add and 2 reach 5496. For a count
    // of 2 one byte is added: 5493 + 1 + 2 reaches it, 5492 + 1 + 2 does not. An escaped byte
    // tests without the added byte, so its edge lies at 5494.
    const Case cases[] = {
        {5493, {0x90, 0x02}, {5493}},
        {5492, {0x90, 0x02}, {}},
        {5494, {0x90, 0x00}, {5494}},
        {5493, {0x90, 0x00}, {}},
    };
    for (const Case& c : cases) {
        // The first load holds just the literals, so the fill is known when the pair arrives.
        const StagedRun run = RunMember(RunLength(5500), InLoads(Cat(Bytes(c.waiting, 0x61), c.pair), {c.waiting, 2}));
        const std::vector<std::size_t> before(run.loads.begin(), run.loads.begin() + static_cast<long>(run.loadsBeforeFinish));
        EXPECT_EQ(before, c.blocks) << c.waiting;
    }
}

TEST(RunLength, EmptyMemberMakesNoFlush) {
    EXPECT_TRUE(RunMember(RunLength(5500), WholeMember({})).loads.empty());
}

TEST(RunLength, MatchesTheReferenceOverRandomStreamsAndSplits) {
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        const std::size_t size = rng() % 30000;
        const Bytes stream = RunLengthNoise(size, rng());
        const std::uint16_t capacity = round % 2 ? 5500 : 40000;
        std::vector<std::size_t> loads;
        for (std::size_t at = 0; at < stream.size(); at += loads.back()) loads.push_back(1 + rng() % 20000);
        // An empty stream draws no sizes, and this gives Cycle one to work with.
        if (loads.empty()) loads.push_back(1);
        const StagedRun run = RunMember(RunLength(capacity), InLoads(stream, loads));
        ASSERT_EQ(run.bytes, RunLengthDecode(stream)) << round;
        for (std::size_t block : run.loads) EXPECT_LE(block, capacity - 4u);
    }
}

}  // namespace
}  // namespace velt_test
