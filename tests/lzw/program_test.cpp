// Methods 8 and 9 through the whole program: code streams of an independent
// encoder and of the project's own over several MB of real data, under both
// buffer plans, and the decoder's messages in their order.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "tests/lzw/model.h"
#include "tests/lzw/real_data.h"
#include "tests/support/archive.h"
#include "tests/support/in_process.h"
#include "tests/support/require.h"
#include "tests/support/test_data.h"
#include "tests/support/lzw_encoder.h"
#include "tests/support/runner.h"
#include "tests/support/texts.h"

namespace velt_test {
namespace {

using namespace texts;

constexpr std::size_t kMB = 1u << 20;

std::size_t SizeOf(DataKind kind) {
    switch (kind) {
    case DataKind::Text: return 3 * kMB;
    case DataKind::English: return 2 * kMB;
    case DataKind::Binary: return 3 * kMB;
    case DataKind::Random: return kMB;
    }
    return 0;
}

// The member goes to out/; quiet adds -q.
Extracted ExtractTo(const Bytes& archive, Plan plan, bool quiet = false) {
    return quiet ? Extract(archive, plan, {"-q", "a.olm", "out"}) : Extract(archive, plan, {"a.olm", "out"});
}

Member LzwMember(const std::string& name, int method, const Bytes& content, const Bytes& data) {
    Member m;
    m.name = name;
    m.method = method;
    m.content = content;
    m.data = data;
    return m;
}

// Every member extracts byte for byte under both plans, with no message but
// the extracting lines.
void ExpectExtracted(const std::vector<Member>& members, const std::string& label) {
    ArchiveWriter w;
    std::string console = kBanner;
    std::map<std::string, Bytes> expected;
    for (const Member& m : members) {
        w.Add(m);
        console += kExtracting + "out/" + m.name;
        expected["out/" + m.name] = m.content;
    }
    const Bytes archive = w.End().bytes();
    for (bool small : {false, true}) {
        const Extracted o = ExtractTo(archive, small ? Plan::Small : Plan::Full);
        EXPECT_EQ(o.status, 0) << label << (small ? ", small plan" : "");
        EXPECT_EQ(o.console, console) << label << (small ? ", small plan" : "");
        EXPECT_TRUE(o.files == expected) << label << (small ? ", small plan" : "");
    }
}

class CompressStreams : public ::testing::TestWithParam<std::tuple<DataKind, int>> {};

// compress -c -b M writes the code stream of the format behind a header:
// method 8 carries it over the run-length stream, method 9 at M = 13.
TEST_P(CompressStreams, ExtractByteForByte) {
    VELT_REQUIRE(HaveCompress(), "no compress on PATH", "tools/setup-deps test");
    const auto [kind, bits] = GetParam();
    const Bytes content = RealData(kind, SizeOf(kind));
    const std::optional<Bytes> packed = Compress(RunLengthEncode(content), bits);
    ASSERT_TRUE(packed.has_value());
    std::vector<Member> members{LzwMember("M8.BIN", 8, content, Cat({static_cast<std::uint8_t>(bits)}, *packed))};
    if (bits == 13) {
        const std::optional<Bytes> plain = Compress(content, 13);
        ASSERT_TRUE(plain.has_value());
        members.push_back(LzwMember("M9.BIN", 9, content, *plain));
    }
    ExpectExtracted(members, KindName(kind) + " at " + std::to_string(bits) + " bits");
}

INSTANTIATE_TEST_SUITE_P(RealData, CompressStreams,
                         ::testing::Combine(::testing::Values(DataKind::Text, DataKind::English, DataKind::Binary,
                                                              DataKind::Random),
                                            ::testing::Range(10, 14)),
                         [](const ::testing::TestParamInfo<CompressStreams::ParamType>& param) {
                             return KindName(std::get<0>(param.param)) + "_" + std::to_string(std::get<1>(param.param));
                         });

// The project's encoder agrees code for code with the independent one as
// long as the table does not fill (after that the tool clears by its own
// measure), so its streams can stand in where the tool cannot, as at M = 9.
TEST(LzwEncoder, AgreesWithCompress) {
    VELT_REQUIRE(HaveCompress(), "no compress on PATH", "tools/setup-deps test");
    for (DataKind kind : {DataKind::Text, DataKind::Binary, DataKind::Random}) {
        const Bytes all = RealData(kind, 12000);
        for (int bits = 10; bits <= 13; ++bits) {
            // Up to a few hundred codes short of a full table.
            const std::size_t size = kind == DataKind::Random ? (1u << bits) - 400 : std::size_t{3} << (bits - 3);
            const Bytes part(all.begin(), all.begin() + static_cast<long>(size));
            EXPECT_EQ(LzwEncode(part, bits), Compress(part, bits).value_or(Bytes{})) << KindName(kind) << " " << bits;
        }
    }
}

class ProjectStreams : public ::testing::TestWithParam<int> {};

// The project's encoder with clear codes wherever asked and whenever the
// table is full, on a mix of every kind.
TEST_P(ProjectStreams, WithClearCodesExtract) {
    const int bits = GetParam();
    Bytes content;
    for (DataKind kind : {DataKind::Text, DataKind::Binary, DataKind::English, DataKind::Random}) {
        content = Cat(content, RealData(kind, 400000));
    }
    LzwOptions options{bits, {}, true};
    for (std::size_t at = 1000; at < content.size(); at = at * 3 + 7) options.clearAt.push_back(at);
    std::vector<Member> members{LzwMember(
        "M8.BIN", 8, content, Cat({static_cast<std::uint8_t>(bits)}, LzwEncode(RunLengthEncode(content), options)))};
    if (bits == 13) members.push_back(LzwMember("M9.BIN", 9, content, LzwEncode(content, options)));
    ExpectExtracted(members, "M = " + std::to_string(bits));
}

INSTANTIATE_TEST_SUITE_P(AllWidths, ProjectStreams, ::testing::Range(9, 14));

TEST(LzwProgram, WidthByteRefusedButTheRunGoesOn) {
    for (int width : {8, 14, 0, 255}) {
        // Empty content: the CRC of nothing is 0, so the member passes its
        // check and the next one is extracted.
        Member bad = LzwMember("BAD", 8, {}, Cat({static_cast<std::uint8_t>(width)}, LzwEncode(ToBytes("abc"), 13)));
        const Bytes archive = ArchiveWriter().Add(bad).Stored("NEXT", "ok").End().bytes();
        for (bool quiet : {false, true}) {
            const Extracted o = ExtractTo(archive, Plan::Full, quiet);
            EXPECT_EQ(o.status, 1) << width;
            // In quiet mode the first line is hidden: ExitCode is set just after it.
            const std::string expected =
                quiet ? kInvalid + kExtracting + "out/NEXT" + kHint
                      : kBanner + kExtracting + "out/BAD" + kTooManyBits + kInvalid + kExtracting + "out/NEXT" + kHint;
            EXPECT_EQ(o.console, expected) << width << (quiet ? " quiet" : "");
            EXPECT_EQ(o.files.at("out/BAD"), Bytes{}) << width;
            EXPECT_EQ(o.files.at("out/NEXT"), ToBytes("ok")) << width;
        }
    }
}

TEST(LzwProgram, DamagedStreamsAreJudgedByTheCrc) {
    const Bytes content = RealData(DataKind::English, 30000);
    const Bytes good = LzwEncode(content, 13);
    Bytes flipped = good;
    flipped[good.size() / 2] ^= 0x40;
    const Bytes aboveNextFree = LzwPack({97, 98, 300, 99}, 13);  // decodes to "abc"
    struct Case {
        const char* name;
        Bytes data;
        std::optional<std::uint16_t> crc;  // instead of the content's
        int status;
    };
    const Case cases[] = {
        {"code above nextFree, stored CRC of what it decodes to", aboveNextFree, ReferenceCrc16(ToBytes("abc")), 0},
        {"code above nextFree", aboveNextFree, std::nullopt, 1},
        {"cut short", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 3)), std::nullopt, 1},
        {"a flipped bit", flipped, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        Member m = LzwMember("A", 9, content, c.data);
        m.crc = c.crc;
        const Bytes archive = ArchiveWriter().Add(m).End().bytes();
        const bool codeError = ModelDecode(c.data, 13).codeError;
        const std::string tail = c.status == 1 ? kCrc : "";
        for (bool small : {false, true}) {
            const Extracted o = ExtractTo(archive, small ? Plan::Small : Plan::Full);
            EXPECT_EQ(o.status, c.status) << c.name;
            EXPECT_EQ(o.console, kBanner + kExtracting + "out/A" + (codeError ? kDecompressionErrors : "") + tail)
                << c.name;
            EXPECT_EQ(o.files.at("out/A"), ModelDecode(c.data, 13).out) << c.name;
        }
        // Quiet mode hides the decoder's line while ExitCode is still 0.
        EXPECT_EQ(ExtractTo(archive, Plan::Full, true).console, tail) << c.name;
    }
    EXPECT_TRUE(ModelDecode(aboveNextFree, 13).codeError);
}

// The stripped release program, run as a process on streams of the tool.
TEST(LzwProgram, TheProgramExtractsCompressStreams) {
    VELT_REQUIRE(HaveCompress(), "no compress on PATH", "tools/setup-deps test");
    const Bytes text = RealData(DataKind::Text, kMB);
    const Bytes binary = RealData(DataKind::Binary, kMB);
    const std::optional<Bytes> nine = Compress(text, 13);
    const std::optional<Bytes> eight = Compress(RunLengthEncode(binary), 12);
    ASSERT_TRUE(nine && eight);
    Sandbox box;
    box.Write("set.olm", ArchiveWriter()
                             .Add(LzwMember("TEXT.TXT", 9, text, *nine))
                             .Add(LzwMember("PROG.BIN", 8, binary, Cat({12}, *eight)))
                             .End()
                             .bytes());
    box.MakeDir("out");
    RunResult r = box.Run({"set.olm", "out"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + kExtracting + "out/TEXT.TXT" + kExtracting + "out/PROG.BIN");
    EXPECT_TRUE(box.Read("out/TEXT.TXT") == std::string(text.begin(), text.end()));
    EXPECT_TRUE(box.Read("out/PROG.BIN") == std::string(binary.begin(), binary.end()));
}

}  // namespace
}  // namespace velt_test
