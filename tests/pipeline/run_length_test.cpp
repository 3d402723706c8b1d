// The run-length expander against its contract: exact flush points, state
// carried across loads and members, and a simple reference decoder.
#include <gtest/gtest.h>

#include <random>

#include "base/buffers.h"
#include "base/run_state.h"
#include "driver/velt.h"
#include "pipeline/run_length.h"
#include "pipeline/stages.h"
#include "tests/support/archive.h"

namespace velt_test {
namespace {

std::uint8_t OutputStore[40000];
std::uint8_t StagingStore[20000];
Bytes Out;
std::vector<std::size_t> Blocks;

void Sink() {
    Out.insert(Out.end(), OutputBuffer.bytes, OutputBuffer.bytes + OutputBuffer.fill);
    Blocks.push_back(OutputBuffer.fill);
    OutputBuffer.fill = 0;
}
void Nothing() {}

void Prepare(std::uint16_t capacity) {
    ResetProgramState();
    OutputBuffer = {OutputStore, capacity, 0};
    StagingBuffer = {StagingStore, 20000, 0};
    CurrentDescriptor.slot[3] = Nothing;
    CurrentDescriptor.slot[8] = Sink;
    CurrentDescriptor.slot[13] = Nothing;
    Out.clear();
    Blocks.clear();
}

void StartMember() {
    RunLengthStart();
}

void Feed(const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), StagingBuffer.bytes);
    StagingBuffer.fill = static_cast<std::uint16_t>(bytes.size());
    RunLengthExpand();
    EXPECT_EQ(StagingBuffer.fill, 0);
}

Bytes Expand(const Bytes& stream) {
    StartMember();
    Feed(stream);
    RunLengthFinish();
    return Out;
}

TEST(RunLength, StreamsFromTheFormat) {
    struct Case {
        Bytes stream, expanded;
    };
    const std::vector<Case> cases = {
        {{0x41, 0x90, 0x00, 0x90, 0x03, 0x42}, {0x41, 0x90, 0x90, 0x90, 0x42}},
        {{0x41, 0x90, 0x01, 0x42}, {0x41, 0x42}},
        {{0x41, 0x90, 0x02, 0x42}, {0x41, 0x41, 0x42}},
        {{0x41, 0x90, 0xFF}, Bytes(255, 0x41)},
        {{0x90, 0x04}, {0, 0, 0}},  // nothing before it since the start: repeats 0x00
    };
    for (const Case& c : cases) {
        Prepare(40000);
        EXPECT_EQ(Expand(c.stream), c.expanded);
    }
}

TEST(RunLength, LastByteCarriesAcrossMembersButAnEscapeDoesNot) {
    Prepare(40000);
    EXPECT_EQ(Expand({0x51}), Bytes{0x51});
    Out.clear();
    EXPECT_EQ(Expand({0x90, 0x04}), Bytes(3, 0x51));
    Out.clear();
    EXPECT_EQ(Expand({0x33, 0x90}), Bytes{0x33});  // the lone escape is dropped
    Out.clear();
    EXPECT_EQ(Expand({0x05, 0x90, 0x02}), (Bytes{0x05, 0x05}));
}

TEST(RunLength, EscapeSplitAcrossLoads) {
    Prepare(40000);
    StartMember();
    Feed({0x41, 0x90});
    Feed({0x05});
    Feed({0x90});
    Feed({0x00, 0x90});
    Feed({0x02});
    RunLengthFinish();
    Bytes expected(5, 0x41);
    expected.push_back(0x90);
    expected.push_back(0x90);
    EXPECT_EQ(Out, expected);
}

TEST(RunLength, LiteralsReachTheSinkInBlocksOfTheLimit) {
    Prepare(5500);
    EXPECT_EQ(Expand(Bytes(12000, 0x20)).size(), 12000u);
    EXPECT_EQ(Blocks, (std::vector<std::size_t>{5496, 5496, 1008}));
}

TEST(RunLength, RunsAndEscapedBytesTestBeforeWriting) {
    struct Case {
        std::size_t waiting;
        Bytes pair;
        std::vector<std::size_t> blocks;  // before the finish
    };
    const Case cases[] = {
        {5493, {0x90, 0x02}, {5493}},
        {5492, {0x90, 0x02}, {}},
        {5494, {0x90, 0x00}, {5494}},
        {5493, {0x90, 0x00}, {}},
    };
    for (const Case& c : cases) {
        Prepare(5500);
        StartMember();
        Feed(Bytes(c.waiting, 0x61));
        Feed(c.pair);
        EXPECT_EQ(Blocks, c.blocks) << c.waiting;
    }
}

TEST(RunLength, EmptyMemberMakesNoFlush) {
    Prepare(5500);
    StartMember();
    RunLengthFinish();
    EXPECT_TRUE(Blocks.empty());
}

TEST(RunLength, MatchesTheReferenceOverRandomStreamsAndSplits) {
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        Bytes stream(rng() % 30000);
        for (auto& b : stream) {
            std::uint32_t r = rng() % 8;
            b = r < 3 ? 0x90 : static_cast<std::uint8_t>(r < 5 ? rng() % 4 : rng());
        }
        const std::uint16_t capacity = round % 2 ? 5500 : 40000;
        Prepare(capacity);
        StartMember();
        for (std::size_t at = 0; at < stream.size();) {
            std::size_t piece = 1 + rng() % 20000;
            if (piece > stream.size() - at) piece = stream.size() - at;
            Feed(Bytes(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + piece)));
            at += piece;
        }
        RunLengthFinish();
        ASSERT_EQ(Out, RunLengthDecode(stream)) << round;
        for (std::size_t block : Blocks) EXPECT_LE(block, capacity - 4u);
    }
}

}  // namespace
}  // namespace velt_test
