// The run-length expander hands on exactly the blocks that the rule of one
// byte at a time makes: literals written and then tested against the limit,
// runs and escaped bytes tested before they are written. Streams with
// escapes a few bytes apart and long stretches of literals, so that the
// expander's wide steps meet the limit at every offset.
#include <gtest/gtest.h>

#include <random>

#include "base/buffers.h"
#include "driver/velt.h"
#include "pipeline/run_length.h"
#include "pipeline/stages.h"
#include "tests/support/archive.h"

namespace velt_test {
namespace {

std::uint8_t OutputStore[40000];
std::uint8_t StagingStore[20000];
std::vector<Bytes> Blocks;

void Sink() {
    Blocks.emplace_back(OutputBuffer.bytes, OutputBuffer.bytes + OutputBuffer.fill);
    OutputBuffer.fill = 0;
}
void Nothing() {}

// The rule, one byte at a time, for a member whose data are fed at once.
std::vector<Bytes> ModelBlocks(const Bytes& stream, std::size_t capacity) {
    const std::size_t limit = capacity - 4;
    std::vector<Bytes> blocks;
    Bytes fill;
    std::uint8_t last = 0;
    bool escape = false;
    auto flush = [&] {
        blocks.push_back(fill);
        fill.clear();
    };
    for (std::uint8_t b : stream) {
        if (escape) {
            escape = false;
            if (b == 0) {
                if (fill.size() + 2 >= limit) flush();
                fill.push_back(0x90);
                last = 0x90;
            } else {
                if (fill.size() + (b - 1u) + 2 >= limit) flush();
                fill.insert(fill.end(), b - 1u, last);
            }
        } else if (b == 0x90) {
            escape = true;
        } else {
            fill.push_back(b);
            last = b;
            if (fill.size() >= limit) flush();
        }
    }
    if (!stream.empty() && !fill.empty()) flush();
    return blocks;
}

// Literals in stretches of 0 to 40 bytes (now and then hundreds), each
// followed by an escape with a count: a run, or an escaped 0x90.
Bytes Stream(std::mt19937& rng, std::size_t size) {
    Bytes stream;
    while (stream.size() < size) {
        const std::size_t stretch = rng() % 16 == 0 ? rng() % 3000 : rng() % 41;
        for (std::size_t i = 0; i < stretch; ++i) {
            std::uint8_t b = static_cast<std::uint8_t>(rng());
            if (b == 0x90) b = 0x91;
            stream.push_back(b);
        }
        stream.push_back(0x90);
        stream.push_back(static_cast<std::uint8_t>(rng() % 4 == 0 ? 0 : rng()));
    }
    return stream;
}

TEST(RunLengthBlocks, EveryBlockAsTheOneByteRuleMakesIt) {
    std::mt19937 rng(29);
    for (int round = 0; round < 120; ++round) {
        const Bytes stream = Stream(rng, 20000 + rng() % 60000);
        const std::uint16_t capacity = round % 2 ? 5500 : 40000;
        ResetProgramState();
        OutputBuffer = {OutputStore, capacity, 0};
        StagingBuffer = {StagingStore, 20000, 0};
        CurrentDescriptor.slot[3] = Nothing;
        CurrentDescriptor.slot[8] = Sink;
        CurrentDescriptor.slot[13] = Nothing;
        Blocks.clear();
        RunLengthStart();
        for (std::size_t at = 0; at < stream.size();) {
            // Loads of any size, a few of them tiny.
            std::size_t piece = rng() % 8 == 0 ? 1 + rng() % 20 : 1 + rng() % 20000;
            if (piece > stream.size() - at) piece = stream.size() - at;
            std::copy(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + piece),
                      StagingStore);
            StagingBuffer.fill = static_cast<std::uint16_t>(piece);
            RunLengthExpand();
            at += piece;
        }
        RunLengthFinish();
        const std::vector<Bytes> expected = ModelBlocks(stream, capacity);
        ASSERT_EQ(Blocks.size(), expected.size()) << round;
        for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(Blocks[i], expected[i]) << round << " block " << i;
    }
}

}  // namespace
}  // namespace velt_test
