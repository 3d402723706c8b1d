// The LZW decoder driven stage by stage: the streams of the format's
// examples, group passes, the width byte, full tables, pass boundaries at
// every byte, and damaged streams against the plain model.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <random>

#include "base/buffers.h"
#include "lzw/lzw.h"
#include "tests/lzw/model.h"
#include "tests/support/archive.h"
#include "tests/support/bit_writer.h"
#include "tests/support/lzw_encoder.h"
#include "tests/support/stage_harness.h"
#include "tests/support/test_data.h"
#include "tests/support/texts.h"

namespace velt_test {
namespace {

using texts::kDecompressionErrors;
using texts::kInvalid;
using texts::kTooManyBits;

// Raw codes at widths of the caller's choosing, for streams whose group
// passes hold bits that must not be read.
BitWriter Raw() {
    return BitWriter(BitOrder::LowFirst);
}

constexpr std::size_t kLead = 5;  // bytes in front of the member's data in its first load
const Bytes kNextRecord = {0x1A, 0x00, 0xFF, 0xFF};

// The chain of method 9 (presetBits 13) or 8 (0), LZW output taken in slot 7.
StageOptions Lzw(int presetBits, bool quiet = false) {
    StageOptions options;
    options.method = presetBits == 13 ? 9 : 8;
    options.quiet = quiet;
    return options;
}

// The member's data lie kLead bytes into the first load with the next record
// behind them; each load brings the bytes of `pattern` in turn (none: 20000).
MemberData LzwMember(const Bytes& data, const std::vector<std::size_t>& pattern = {}) {
    MemberData member;
    member.file = Cat(Cat(Bytes(kLead, 0xEE), data), kNextRecord);
    member.lead = kLead;
    member.size = data.size();
    member.loads = Cycle(pattern.empty() ? std::vector<std::size_t>{20000} : pattern, kLead);
    return member;
}

struct Decoded : StagedRun {
    LzwStateRecord state{};  // after the last pass
};

Decoded Decode(StageHarness& harness, const MemberData& member) {
    Decoded d{harness.Member(member)};
    d.state = LzwState;
    // A string goes in only while fill + length + 1 stays below the capacity.
    for (std::size_t load : d.loads) EXPECT_LT(load, kStagingCapacity);
    return d;
}

Decoded DecodeMember(const Bytes& data, int presetBits, const std::vector<std::size_t>& pattern = {},
                     bool quiet = false) {
    StageHarness harness(Lzw(presetBits, quiet));
    return Decode(harness, LzwMember(data, pattern));
}

// The StagingBuffer loads that strings of these lengths make.
std::vector<std::size_t> ExpectedLoads(const std::vector<std::size_t>& stringLengths) {
    std::vector<std::size_t> loads;
    std::size_t fill = 0;
    for (std::size_t length : stringLengths) {
        if (fill + length + 1 >= kStagingCapacity) {
            loads.push_back(fill);
            fill = 0;
        }
        fill += length;
    }
    if (fill != 0) loads.push_back(fill);
    return loads;
}

TEST(LzwDecoder, StreamsOfTheFormat) {
    struct Case {
        const char* name;
        Bytes data;
        Bytes expected;
        bool codeError;
    };
    const Case cases[] = {
        {"97 257 258", {0x61, 0x02, 0x0A, 0x04}, Bytes(6, 0x61), false},
        {"a code above nextFree", LzwPack({97, 98, 300, 99, 259, 258}, 13), {0x61, 0x62, 0x63, 0x00, 0x63, 0x62, 0x62},
         true},
        {"a first code of 257", LzwPack({257, 97, 257}, 13), {0x61, 0x00, 0x61}, true},
        {"257 twice: firstByte is 0 before any string", LzwPack({257, 257}, 13), {0x00, 0x00}, true},
        {"ends 6 bits into a code", Bytes{0x61, 0xC4, 0x00}, {0x61, 0x62}, false},
        {"the stream ends in a group pass", Cat(LzwPack({97, 256}, 13), Bytes(3, 0xFF)), {0x61}, false},
        {"empty", {}, {}, false},
    };
    EXPECT_EQ(LzwPack({97, 257, 258}, 13), (Bytes{0x61, 0x02, 0x0A, 0x04}));
    for (const Case& c : cases) {
        for (bool quiet : {false, true}) {
            Decoded d = DecodeMember(c.data, 13, {}, quiet);
            EXPECT_EQ(d.bytes, c.expected) << c.name;
            EXPECT_EQ(d.state.codeError, c.codeError ? 1 : 0) << c.name;
            EXPECT_EQ(d.console, c.codeError && !quiet ? kDecompressionErrors : "") << c.name;
            EXPECT_EQ(d.exitCode, 0u) << c.name;
            EXPECT_EQ(d.hint, 0u) << c.name;
        }
    }
}

TEST(LzwDecoder, FirstByteStartsAtZeroForEveryMember) {
    // The member before leaves 'z' as the first byte of the string decoded last.
    StageHarness h(Lzw(13));
    Decode(h, LzwMember(LzwPack({'z', 'z'}, 13)));
    ASSERT_EQ(LzwState.firstByte, 'z');
    EXPECT_EQ(Decode(h, LzwMember(LzwPack({257, 257}, 13))).bytes, (Bytes{0x00, 0x00}));
}

TEST(LzwDecoder, ClearCodePassesOverTheRestOfItsGroup) {
    struct Case {
        const char* name;
        Bytes data;
        Bytes expected;
    };
    // The slots passed over hold all-ones codes, which would be errors if read.
    const Case cases[] = {
        {"third code of a 9-bit group",
         Raw().Put('a', 9).Put('b', 9).Put(256, 9).Repeat(511, 9, 5).Put('c', 9).Put('d', 9).Put(257, 9).bytes(),
         ToBytes("abcdcd")},
        {"eighth code: nothing passed over",
         Raw()
             .Put('a', 9).Put('b', 9).Put('c', 9).Put('d', 9).Put('e', 9).Put('f', 9).Put('g', 9).Put(256, 9)
             .Put('h', 9).Put('i', 9).Put(257, 9).bytes(),
         ToBytes("abcdefghihi")},
        {"first code of a 10-bit group",
         Raw().Repeat('x', 9, 256).Put(256, 10).Repeat(1023, 10, 7).Put('q', 9).bytes(),
         Cat(Bytes(256, 'x'), ToBytes("q"))},
        {"clear right after a clear",
         Raw().Put('a', 9).Put(256, 9).Repeat(511, 9, 6).Put(256, 9).Repeat(511, 9, 7).Put('b', 9).bytes(),
         ToBytes("ab")},
    };
    for (const Case& c : cases) {
        Decoded d = DecodeMember(c.data, 13);
        EXPECT_EQ(d.bytes, c.expected) << c.name;
        EXPECT_EQ(d.state.codeError, 0) << c.name;
        EXPECT_EQ(d.state.codeWidth, 9) << c.name;
        // Fed a byte at a time, the pass over the group is cut at every byte.
        EXPECT_EQ(DecodeMember(c.data, 13, {1}).bytes, c.expected) << c.name;
    }
}

TEST(LzwDecoder, WidthByteOfMethod8) {
    const Bytes content = ToBytes("abcabcabcabcabc");
    for (int m : {0, 8, 9, 10, 11, 12, 13, 14, 255}) {
        const bool accepted = m >= 9 && m <= 13;
        Bytes data{static_cast<std::uint8_t>(m)};
        data = Cat(data, LzwEncode(content, accepted ? m : 13));
        for (bool quiet : {false, true}) {
            for (std::size_t piece : {std::size_t{20000}, std::size_t{1}}) {
                Decoded d = DecodeMember(data, 0, {piece}, quiet);
                if (accepted) {
                    EXPECT_EQ(d.bytes, content) << m;
                    EXPECT_EQ(d.state.maxBits, m);
                    EXPECT_EQ(d.console, "") << m;
                    EXPECT_EQ(d.exitCode, 0u) << m;
                    continue;
                }
                EXPECT_TRUE(d.loads.empty()) << m;
                EXPECT_EQ(d.state.widthRefused, 1) << m;
                EXPECT_EQ(d.state.codeWidth, 0) << m;
                // The refusal sets ExitCode between the two lines.
                EXPECT_EQ(d.console, quiet ? kInvalid : kTooManyBits + kInvalid) << m;
                EXPECT_EQ(d.exitCode, 1u) << m;
                EXPECT_EQ(d.hint, 1u) << m;
            }
        }
    }
}

TEST(LzwDecoder, WidthByteAloneAwaitsTheCodes) {
    const Bytes codes = LzwEncode(ToBytes("width byte first"), 11);
    StageHarness h(Lzw(0));
    MemberData member = LzwMember(Cat({11}, codes), {1, 20000});
    member.afterPass = [](const StagedRun& run) {
        if (run.passes != 1) return;
        EXPECT_EQ(LzwState.codeWidth, 9);
        EXPECT_EQ(LzwState.maxBits, 11);
        EXPECT_EQ(StagingBuffer.fill, 0);
    };
    const Decoded d = Decode(h, member);
    EXPECT_EQ(d.passes, 2u);
    EXPECT_EQ(d.bytes, ToBytes("width byte first"));
}

TEST(LzwDecoder, EmptyMemberStaysAwaitingWidth) {
    for (int preset : {0, 13}) {
        Decoded d = DecodeMember({}, preset);
        EXPECT_TRUE(d.loads.empty());
        EXPECT_EQ(d.state.codeWidth, 0);
        EXPECT_EQ(d.console, "");
        EXPECT_EQ(d.exitCode, 0u);
    }
}

TEST(LzwDecoder, MaxBits9StaysAtWidth9) {
    const Bytes content = Prose(40000, 9);
    const std::vector<unsigned> codes = LzwCodes(content, LzwOptions{9, {}, false});
    const Bytes data = LzwPack(codes, 9);
    // Every code is 9 bits wide, and entries stop at 511.
    EXPECT_EQ(data.size(), (codes.size() * 9 + 7) / 8);
    EXPECT_EQ(*std::max_element(codes.begin(), codes.end()), 511u);
    Decoded d = DecodeMember(Cat({9}, data), 0);
    EXPECT_EQ(d.bytes, content);
    EXPECT_EQ(d.state.codeWidth, 9);
    EXPECT_EQ(d.state.nextFree, 512);
    EXPECT_EQ(d.state.codeError, 0);
}

TEST(LzwDecoder, FullTableAtMaxBits12) {
    const Bytes content = Prose(60000, 12);
    const std::vector<unsigned> codes = LzwCodes(content, LzwOptions{12, {}, false});
    ASSERT_GT(codes.size(), 4000u);
    const Bytes data = LzwPack(codes, 12);
    // 256 codes of 9 bits, 512 of 10, 1024 of 11, and all the rest of 12.
    EXPECT_EQ(data.size(), 288 + 640 + 1408 + ((codes.size() - 1792) * 12 + 7) / 8);

    // No entry from 4096 on is ever written.
    StageHarness h(Lzw(0));
    std::memset(LzwDictionary.suffixByte + 4096, 0x5A, 4096);
    Decoded d = Decode(h, LzwMember(Cat({12}, data), {4000}));
    EXPECT_EQ(d.bytes, content);
    EXPECT_EQ(d.state.codeWidth, 12);
    EXPECT_EQ(d.state.nextFree, 4096);
    EXPECT_EQ(Bytes(LzwDictionary.suffixByte + 4096, LzwDictionary.suffixByte + 8192), Bytes(4096, 0x5A));

    // A clear code starts the dictionary afresh at width 9.
    const Bytes more = Prose(3000, 13);
    const Bytes both = Cat(content, more);
    const Bytes clearedData = Cat({12}, LzwEncode(both, LzwOptions{12, {content.size()}, false}));
    Decoded cleared = DecodeMember(clearedData, 0);
    EXPECT_EQ(cleared.bytes, both);
    const ModelResult model = ModelDecode(clearedData, 0);
    EXPECT_LT(model.nextFree, 2048u);
    EXPECT_EQ(cleared.state.nextFree, model.nextFree);
    EXPECT_EQ(cleared.state.codeWidth, model.width);
}

// Streams with every width, clear codes at assorted group positions and
// (at M = 12) long stretches of 12-bit pairs.
struct Stream {
    const char* name;
    Bytes data;
    int preset;
};

std::vector<Stream> SplitStreams() {
    const Bytes text = Prose(14000, 3);
    return {
        {"method 9 with clears", LzwEncode(text, LzwOptions{13, {2500, 2511, 9000}, false}), 13},
        {"method 8 at M = 12, clears when full",
         Cat({12}, LzwEncode(RunLengthEncode(Cat(text, text)), LzwOptions{12, {700}, true})), 0},
        {"method 8 at M = 9", Cat({9}, LzwEncode(text, LzwOptions{9, {3000, 3001}, true})), 0},
        {"damaged", Cat(LzwPack({97, 300, 257, 256, 258, 98, 99}, 13), LzwEncode(text, 13)), 13},
    };
}

TEST(LzwDecoder, SameOutputWhateverThePasses) {
    std::mt19937 rng(5);
    for (const Stream& s : SplitStreams()) {
        const ModelResult model = ModelDecode(s.data, s.preset);
        const std::vector<std::size_t> loads = ExpectedLoads(model.stringLengths);
        const std::vector<std::vector<std::size_t>> patterns = {
            {}, {1}, {3, 4}, {4, 3}, {2, 5, 1, 7, 64}, {rng() % 50 + 1, rng() % 500 + 1, rng() % 5 + 1}, {65530}};
        for (const auto& pattern : patterns) {
            Decoded d = DecodeMember(s.data, s.preset, pattern);
            ASSERT_EQ(d.bytes, model.out) << s.name << " pattern " << pattern.size();
            EXPECT_EQ(d.loads, loads) << s.name;
            EXPECT_EQ(d.state.codeError, model.codeError ? 1 : 0) << s.name;
        }
    }
}

// The reader that takes whole codes from four bytes at a time must leave a
// pass exactly as the byte-at-a-time reader does: after every byte of the
// stream, the state of one long pass equals the state of byte-long passes.
TEST(LzwDecoder, StateAtEveryByteMatchesByteLongPasses) {
    for (const Stream& s : SplitStreams()) {
        const std::size_t n = std::min<std::size_t>(s.data.size(), 6000);
        // The bytes checked hold group passes, and at M = 12 pairs of
        // 12-bit codes.
        const ModelResult checked = ModelDecode(Bytes(s.data.begin(), s.data.begin() + static_cast<long>(n)), s.preset);
        EXPECT_GT(checked.bitsPassedOver, 0u) << s.name;
        if (s.preset == 0 && s.data[0] == 12) {
            EXPECT_EQ(checked.widestCode, 12u) << s.name;
        }
        std::vector<LzwStateRecord> states;
        std::vector<std::size_t> produced;
        {
            StageHarness h(Lzw(s.preset));
            MemberData member = LzwMember(s.data, {1});
            member.afterPass = [&](const StagedRun& run) {
                if (run.passes > n) return;
                states.push_back(LzwState);
                produced.push_back(run.bytes.size() + StagingBuffer.fill);
            };
            Decode(h, member);
        }
        ASSERT_EQ(states.size(), n) << s.name;
        for (std::size_t p = 1; p <= n; p += (p < 400 || s.preset == 0 ? 1 : 7)) {
            StageHarness h(Lzw(s.preset));
            MemberData member = LzwMember(s.data);
            member.loads = [p](std::size_t load) { return load == 0 ? kLead + p : 65535; };
            LzwStateRecord a{};
            std::size_t made = 0;
            member.afterPass = [&](const StagedRun& run) {
                if (run.passes != 1) return;
                a = LzwState;
                made = run.bytes.size() + StagingBuffer.fill;
            };
            Decode(h, member);
            const LzwStateRecord& b = states[p - 1];
            const bool skipping = a.clearPending != 0 || a.nextFree > a.widthLimit;
            ASSERT_EQ(a.codeWidth, b.codeWidth) << s.name << " at " << p;
            ASSERT_EQ(a.groupCount, b.groupCount) << s.name << " at " << p;
            ASSERT_EQ(a.heldCount, b.heldCount) << s.name << " at " << p;
            if (!skipping) {
                ASSERT_EQ(a.heldBits, b.heldBits) << s.name << " at " << p;
            }
            ASSERT_EQ(a.nextFree, b.nextFree) << s.name << " at " << p;
            ASSERT_EQ(a.previousCode, b.previousCode) << s.name << " at " << p;
            ASSERT_EQ(a.clearPending, b.clearPending) << s.name << " at " << p;
            ASSERT_EQ(a.firstByte, b.firstByte) << s.name << " at " << p;
            ASSERT_EQ(made, produced[p - 1]) << s.name << " at " << p;
        }
    }
}

TEST(LzwDecoder, DamagedStreamsDecodeAsTheModelSays) {
    const Bytes text = Prose(5000, 21);
    const Stream bases[] = {
        {"method 9", LzwEncode(text, LzwOptions{13, {1200}, false}), 13},
        {"method 8", Cat({10}, LzwEncode(text, LzwOptions{10, {}, true})), 0},
    };
    std::mt19937 rng(17);
    auto check = [](const Bytes& data, int preset, const std::string& label) {
        const ModelResult model = ModelDecode(data, preset);
        Decoded d = DecodeMember(data, preset, {97, 1, 3});
        ASSERT_EQ(d.bytes, model.out) << label;
        ASSERT_EQ(d.state.codeError, model.codeError ? 1 : 0) << label;
        ASSERT_EQ(d.console, model.codeError ? kDecompressionErrors : "") << label;
        ASSERT_EQ(d.exitCode, 0u) << label;
    };
    for (const Stream& s : bases) {
        // Cut short anywhere: the codes before the cut, and no message.
        for (std::size_t cut = 0; cut < s.data.size(); cut += 1 + cut / 64) {
            const Bytes part(s.data.begin(), s.data.begin() + static_cast<long>(cut));
            check(part, s.preset, std::string(s.name) + " cut at " + std::to_string(cut));
            ASSERT_FALSE(ModelDecode(part, s.preset).codeError);
        }
        for (int round = 0; round < 200; ++round) {
            Bytes flipped = s.data;
            for (unsigned k = rng() % 4 + 1; k > 0; --k) {
                const std::size_t first = s.preset == 0 ? 1 : 0;
                const std::size_t at = first + rng() % (flipped.size() - first);
                flipped[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            }
            check(flipped, s.preset, std::string(s.name) + " flipped, round " + std::to_string(round));
        }
    }
    for (int round = 0; round < 100; ++round) {
        const std::size_t size = rng() % 3000;
        Bytes noise = RandomBytes(size, rng());
        if (!noise.empty() && round % 2 == 1) noise[0] = static_cast<std::uint8_t>(9 + rng() % 5);
        check(noise, round % 2 == 1 ? 0 : 13, "noise, round " + std::to_string(round));
    }
}

TEST(LzwDecoder, StagingBufferTakesAStringOnlyWhileItFits) {
    // A string goes in while fill + length + 1 stays below 20000.
    for (unsigned literals : {19996u, 19997u}) {
        std::vector<unsigned> codes(literals, 'a');
        codes.push_back(257);  // "aa"
        Decoded d = DecodeMember(Cat({9}, LzwPack(codes, 9)), 0);
        EXPECT_EQ(d.bytes, Bytes(literals + 2, 'a'));
        const std::vector<std::size_t> loads =
            literals == 19997 ? std::vector<std::size_t>{19997, 2} : std::vector<std::size_t>{19998};
        EXPECT_EQ(d.loads, loads) << literals;
    }

    // 0, 257, 258, ... 8191: each code is the one before it plus a zero
    // byte, up to the longest string there can be, 7936 bytes.
    std::vector<unsigned> codes{0};
    std::vector<std::size_t> lengths{1};
    for (unsigned x = 257; x < 8192; ++x) {
        codes.push_back(x);
        lengths.push_back(lengths.size() + 1);
    }
    Decoded d = DecodeMember(LzwPack(codes, 13), 13, {1000, 5});
    EXPECT_EQ(d.bytes.size(), 7936u * 7937u / 2);
    EXPECT_EQ(std::count(d.bytes.begin(), d.bytes.end(), 0), static_cast<long>(d.bytes.size()));
    EXPECT_EQ(d.loads, ExpectedLoads(lengths));
    EXPECT_EQ(d.state.nextFree, 8192);
    EXPECT_EQ(d.state.codeError, 0);
}

TEST(LzwPieces, EveryStringLengthAtEveryPlaceBeforeTheEndOfTheStagingBuffer) {
    // Strings are written in pieces of 8 bytes, and near the StagingBuffer's
    // end byte by byte. A run of 3300 equal bytes makes the strings of 1 to
    // 80 bytes in turn, each one byte longer than the last. Behind 19900
    // bytes of noise its short strings, behind 18000 its long ones (up to
    // ten pieces) come where the StagingBuffer ends; shifting the run byte by
    // byte over 90 bytes takes each of them through every position there.
    const Bytes run(3300, 'r');
    for (std::size_t lead : {19900u, 18000u}) {
        for (std::size_t shift = 0; shift < 90; ++shift) {
            const Bytes content = Cat(Cat(RandomBytes(lead + shift, 15), run), RandomBytes(50, 16));
            const Bytes data = LzwEncode(content, 13);
            const ModelResult model = ModelDecode(data, 13);
            ASSERT_EQ(model.out, content) << lead << " + " << shift;
            const Decoded d = DecodeMember(data, 13);
            ASSERT_EQ(d.bytes, content) << lead << " + " << shift;
            ASSERT_EQ(d.loads, ExpectedLoads(model.stringLengths)) << lead << " + " << shift;
        }
    }
}

TEST(LzwPieces, LongStringsOfDistinctBytes) {
    // A block of distinct bytes repeated makes strings of many distinct
    // bytes, one byte longer at each repetition, so that every byte of every
    // piece is its own; a lead of 0 to 15 bytes moves them over the
    // StagingBuffer's ends.
    Bytes block;
    for (int b = 0; b < 251; ++b) block.push_back(static_cast<std::uint8_t>(b * 7 + 3));
    Bytes repeated;
    for (int i = 0; i < 240; ++i) repeated.insert(repeated.end(), block.begin(), block.end());
    for (std::size_t lead = 0; lead < 16; ++lead) {
        const Bytes content = Cat(RandomBytes(lead, 18), repeated);
        const Bytes data = LzwEncode(content, 13);
        const ModelResult model = ModelDecode(data, 13);
        ASSERT_EQ(model.out, content) << lead;
        ASSERT_GT(*std::max_element(model.stringLengths.begin(), model.stringLengths.end()), 16u);  // three pieces
        const Decoded d = DecodeMember(data, 13);
        ASSERT_EQ(d.bytes, content) << lead;
        ASSERT_EQ(d.loads, ExpectedLoads(model.stringLengths)) << lead;
    }
}

}  // namespace
}  // namespace velt_test
