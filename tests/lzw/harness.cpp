/*
 * Runs LzwStart, LzwDecode and LzwFinish on member data and collects what they put out. The
 * constructor points the global StagingBuffer at Staging and hooks Capture into the descriptor;
 * Capture appends to Out and Loads. These are shared, so a new harness wipes the results of the
 * one before. Construct first, then Start, the passes, and Finish.
 */
#include "tests/lzw/harness.h"

#include <gtest/gtest.h>

#include "base/settings.h"
#include "driver/command_line.h"
#include "base/buffers.h"
#include "base/header.h"
#include "base/run_state.h"
#include "driver/velt.h"
#include "pipeline/stages.h"
#include "tests/support/fake_host.h"

namespace velt_test {
namespace {

constexpr std::uint16_t kStaging = 20000;
constexpr std::size_t kLead = 5;  // bytes before readPos in every pass

// On the heap and exactly as large as the StagingBuffer, so that the
// sanitizer catches a write past it.
std::vector<std::uint8_t> Staging;
Bytes Out;
std::vector<std::size_t> Loads;

// Copies before zeroing the fill, which is the load's only length. A string needs fill + length +
// 1 below 20000, so a load holds 19998 bytes at most.
void Capture() {
    EXPECT_LT(StagingBuffer.fill, StagingBuffer.capacity);
    Out.insert(Out.end(), StagingBuffer.bytes, StagingBuffer.bytes + StagingBuffer.fill);
    Loads.push_back(StagingBuffer.fill);
    StagingBuffer.fill = 0;
}

void Nothing() {}

}  // namespace

LzwHarness::LzwHarness(bool quiet) {
    fake::Fresh();
    ResetProgramState();
    QuietFlag = quiet ? 1 : 0;
    Staging.assign(kStaging, 0);
    // The pointer is taken after assign, which may move the vector's memory.
    StagingBuffer = {Staging.data(), kStaging, 0};
    CurrentDescriptor = {};
    CurrentDescriptor.slot[2] = Nothing;
    CurrentDescriptor.slot[7] = Capture;
    CurrentDescriptor.slot[12] = Nothing;
    Out.clear();
    Loads.clear();
}

void LzwHarness::Start(int presetBits) {
    LzwPresetBits = static_cast<std::uint16_t>(presetBits);
    LzwStart();
}

// validEnd covers `after` too, so only `remaining` marks the member's end: a last chunk of 3 bytes
// with 4 behind it gives readPos 5, validEnd 12, remaining 3.
void LzwHarness::Pass(const Bytes& chunk, std::size_t remaining, const Bytes& after) {
    buffer_.assign(kLead, 0xEE);
    buffer_.insert(buffer_.end(), chunk.begin(), chunk.end());
    buffer_.insert(buffer_.end(), after.begin(), after.end());
    InputBufferRecord& in = InputBuffer;
    in.bytes = buffer_.data();
    in.capacity = static_cast<std::uint16_t>(buffer_.size());
    in.validEnd = in.capacity;
    in.readPos = kLead;
    in.ungarbledEnd = in.validEnd;
    in.carry = 0;
    CurrentHeader.compressedSize = static_cast<std::uint32_t>(remaining);
    // LzwDecode must leave the positions and the count alone; Passes does the advancing.
    const InputBufferRecord before = in;
    LzwDecode();
    EXPECT_EQ(in.readPos, before.readPos);
    EXPECT_EQ(in.validEnd, before.validEnd);
    EXPECT_EQ(in.ungarbledEnd, before.ungarbledEnd);
    EXPECT_EQ(in.carry, 0);
    EXPECT_EQ(CurrentHeader.compressedSize, remaining);
}

void LzwHarness::Passes(const Bytes& data, const std::function<std::size_t(std::size_t)>& nextPiece) {
    std::size_t at = 0;
    do {
        // nextPiece must return at least 1 while bytes are left, or the loop never ends. Ten bytes
        // in pieces of 4 make passes of 4, 4 and 2, with 10, 6 and 2 remaining.
        std::size_t piece = std::min(nextPiece(data.size() - at), data.size() - at);
        const Bytes chunk(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + piece));
        const bool last = at + piece == data.size();
        // The last pass has the next record's bytes behind the member's.
        Pass(chunk, data.size() - at, last ? Bytes{0x1A, 0x00, 0xFF, 0xFF} : Bytes{});
        at += piece;
    } while (at < data.size());
}

const Bytes& LzwHarness::out() const {
    return Out;
}

Decoded LzwHarness::Finish() {
    Decoded d;
    // Copied before LzwFinish to show the last pass; the output is copied after it, to include a
    // last partial load.
    d.state = LzwState;
    LzwFinish();
    EXPECT_EQ(StagingBuffer.fill, 0);
    d.out = Out;
    d.loads = Loads;
    d.console = fake::Current().console;
    d.exitCode = ExitCode;
    d.hint = FullProgramHint;
    return d;
}

Decoded DecodeMember(const Bytes& data, int presetBits, const std::vector<std::size_t>& pattern, bool quiet) {
    LzwHarness h(quiet);
    h.Start(presetBits);
    std::size_t index = 0;
    h.Passes(data, [&](std::size_t) { return pattern.empty() ? std::size_t{20000} : pattern[index++ % pattern.size()]; });
    return h.Finish();
}

std::vector<std::size_t> ExpectedLoads(const std::vector<std::size_t>& stringLengths) {
    std::vector<std::size_t> loads;
    std::size_t fill = 0;
    for (std::size_t length : stringLengths) {
        // After 19996 bytes a string of 2 gives 19999 and goes in; after 19997 it gives 20000 and
        // closes the load first.
        if (fill + length + 1 >= kStaging) {
            loads.push_back(fill);
            fill = 0;
        }
        fill += length;
    }
    if (fill != 0) loads.push_back(fill);
    return loads;
}

}  // namespace velt_test
