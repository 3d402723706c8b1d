// Damaged method-10 members through the whole program: cut short by the end
// of the file, bit flips, no end symbol, bytes after the end symbol, noise.
// Each decodes as the reference decoder reads the member's own bytes, the
// same under both plans, and fails its CRC check unless it came out whole.
#include <gtest/gtest.h>

#include <random>

#include "base/buffers.h"
#include "base/header.h"
#include "tests/support/in_process.h"
#include "tests/support/test_data.h"
#include "tests/method10/reference_decoder.h"
#include "tests/support/method10_encoder.h"
#include "tests/support/texts.h"

namespace velt_test {
namespace {

// What the program must write for a member whose stored data are `data`.
Bytes Expected(const Bytes& data) {
    return RunLengthDecode(ReferenceDecode(data));
}

Member Method10(const Bytes& content, const Bytes& data) {
    Member m;
    m.name = "M";
    m.method = 10;
    m.content = content;
    m.data = data;
    return m;
}

// Extracts under both plans; the member's output is as expected, and the CRC
// check fails exactly when it differs from the content. A member cut short
// says so instead, whatever its CRC.
void CheckBothPlans(const Bytes& archive, const Bytes& content, const Bytes& expected, const std::string& label,
                    bool cut = false) {
    for (Plan plan : kPlans) {
        const Extracted e = Extract(archive, plan);
        ASSERT_EQ(e.files.count("M"), 1u) << label;
        ASSERT_TRUE(e.files.at("M") == expected) << label << ", " << Name(plan);
        const bool failed = e.console.find(texts::kCrc) != std::string::npos;
        EXPECT_EQ(failed, !cut && expected != content) << label << ", " << Name(plan);
        EXPECT_EQ(e.console.find(texts::kCutShort) != std::string::npos, cut) << label << ", " << Name(plan);
        EXPECT_EQ(e.status, failed || cut ? 1 : 0) << label << ", " << Name(plan);
        EXPECT_LT(e.readSizes.size(), 40u) << label;  // the member ended, no loop
    }
}

TEST(Damaged, CutShortByTheEndOfTheFile) {
    Bytes content = Lines(50000, 1);
    const Bytes noise = RandomBytes(20000, 11);
    content.insert(content.end(), noise.begin(), noise.end());
    const Bytes data = Method10Encode(RunLengthEncode(content));
    ASSERT_GT(data.size(), 20100u);
    std::vector<std::size_t> cuts = {1, 2, 3, 4, 5, 6, 100, data.size() / 2, data.size() - 1};
    // The file ending at and around the end of the first load of each plan,
    // so that the last load is full and one more read finds nothing.
    for (std::size_t loadEnd : {5500u, 20000u}) {
        for (std::size_t c = loadEnd - kRecordHeadSize - 6; c <= loadEnd - kRecordHeadSize + 6; ++c) cuts.push_back(c);
    }
    for (std::size_t cut : cuts) {
        Member m = Method10(content, Bytes(data.begin(), data.begin() + static_cast<long>(cut)));
        m.compressedSize = static_cast<std::uint32_t>(data.size());
        const Bytes archive = ArchiveWriter().Add(m).bytes();  // no end record either
        CheckBothPlans(archive, content, Expected(*m.data), "cut at " + std::to_string(cut), true);
    }
}

TEST(Damaged, BitFlips) {
    const Bytes content = Lines(20000, 2);
    const Bytes data = Method10Encode(RunLengthEncode(content));
    std::mt19937 rng(3);
    for (int i = 0; i < 60; ++i) {
        Bytes flipped = data;
        // Half of them in the last bytes, around the end symbol.
        const std::size_t at = i % 2 ? rng() % data.size() : data.size() - 1 - rng() % 4;
        flipped[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        const Bytes archive = ArchiveWriter().Add(Method10(content, flipped)).End().bytes();
        CheckBothPlans(archive, content, Expected(flipped), "flip at " + std::to_string(at));
    }
}

TEST(Damaged, NoEndSymbol) {
    Method10Options options;
    options.endSymbol = false;
    for (const Bytes& content : {Bytes{'A'}, Lines(30000, 4), RandomBytes(25000, 5)}) {
        const Bytes stream = RunLengthEncode(content);
        const Bytes data = Method10Encode(stream, options);
        // The 0 bits after the last item may decode as more items, unless a
        // read of the last item already found fewer than 8 bits at hand.
        const Bytes decoded = ReferenceDecode(data);
        ASSERT_GE(decoded.size(), stream.size());
        ASSERT_TRUE(Bytes(decoded.begin(), decoded.begin() + static_cast<long>(stream.size())) == stream);
        const Bytes expected = RunLengthDecode(decoded);
        const Bytes archive = ArchiveWriter().Add(Method10(content, data)).End().bytes();
        CheckBothPlans(archive, content, expected, "no end, " + std::to_string(content.size()));
    }
}

TEST(Damaged, BytesAfterTheEndSymbolAreIgnored) {
    const Bytes content = Lines(30000, 6);
    const Bytes data = Method10Encode(RunLengthEncode(content));
    // Noise, and a whole second stream that would decode if it were read.
    for (const Bytes& tail : {RandomBytes(3, 7), RandomBytes(30000, 8), Method10Encode(RunLengthEncode(Lines(40000, 9)))}) {
        Bytes longer = data;
        longer.insert(longer.end(), tail.begin(), tail.end());
        ArchiveWriter writer;
        writer.Add(Method10(content, longer)).Stored("NEXT", "after it").End();
        CheckBothPlans(writer.bytes(), content, content, "tail of " + std::to_string(tail.size()));
        for (Plan plan : kPlans) EXPECT_TRUE(Extract(writer.bytes(), plan).files.at("NEXT") == ToBytes("after it"));
    }
}

TEST(Damaged, NoiseForData) {
    for (std::size_t size : {1u, 2u, 7u, 300u, 5500u, 24000u, 70000u}) {
        const Bytes data = RandomBytes(size, static_cast<std::uint32_t>(size));
        const Bytes archive = ArchiveWriter().Add(Method10({}, data)).End().bytes();
        CheckBothPlans(archive, {}, Expected(data), "noise of " + std::to_string(size));
    }
}

}  // namespace
}  // namespace velt_test
