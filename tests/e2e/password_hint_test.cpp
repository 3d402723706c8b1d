// A wrong or missing password shows only as members that fail their check:
// when every member that was checked failed, the run says what that
// suggests, on standard error after everything else, in every mode that
// decodes.
#include <gtest/gtest.h>

#include "tests/support/archive.h"
#include "tests/support/json_lines.h"
#include "tests/support/runner.h"
#include "tests/support/test_data.h"
#include "tests/support/texts.h"

namespace velt_test {
namespace {

using namespace texts;

const std::string kAskPassword = "velt: every member failed its check: is the password right?\n";
const std::string kGivePassword =
    "velt: every member failed its check: the archive may be garbled; give its password with -g\n";

Member Garbled(const std::string& name, int method, std::uint32_t seed, const std::string& password) {
    Member m = MemberOf(name, method, Prose(2000, seed));
    m.password = password;
    return m;
}

struct Fixture {
    Sandbox box;
    Bytes garbled;
    Fixture() {
        garbled = ArchiveWriter().Add(Garbled("A", 2, 1, "secret")).Add(Garbled("B", 2, 2, "secret")).End().bytes();
        box.Write("g.olm", garbled);
        // One member garbled, one not: some member always checks good.
        box.Write("mixed.olm",
                  ArchiveWriter().Add(Garbled("A", 2, 1, "secret")).Add(Garbled("B", 2, 2, "")).End().bytes());
        // Decoders that a wrong password leads astray report damage.
        box.Write("packed.olm",
                  ArchiveWriter().Add(Garbled("A", 8, 1, "secret")).Add(Garbled("B", 10, 2, "secret")).End().bytes());
        // Cut inside the first member: its check proves nothing.
        box.Write("cut.olm", Bytes(garbled.begin(), garbled.begin() + 500));
        box.MakeDir("out");
    }
};

TEST(PasswordHint, EveryMemberFailingNamesThePassword) {
    Fixture f;
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    const std::string crcA = kExtracting + "out/A" + kCrc;
    const std::string crcBoth = kExtracting + "out/A" + kCrc + kExtracting + "out/B" + kCrc;
    const std::string tested = "CRC A\nCRC B\n2 tested, 2 failed\n";
    const std::vector<Case> cases = {
        // Without -c the first failure ends the run: it is every member checked.
        {{"g.olm", "out", "-o", "-gwrong"}, kBanner + crcA, kAskPassword},
        {{"g.olm", "out", "-o"}, kBanner + crcA, kGivePassword},
        {{"g.olm", "out", "-o", "-c", "-gwrong"}, kBanner + crcBoth, kAskPassword},
        // Quiet mode hides nothing that follows a failure, and the line comes too.
        {{"-q", "g.olm", "out", "-o", "-gwrong"}, kCrc, kAskPassword},
        {{"-t", "g.olm", "-gwrong"}, kBanner + tested, kAskPassword},
        {{"-t", "g.olm"}, kBanner + tested, kGivePassword},
        // -g alone is no password.
        {{"-tq", "g.olm", "-g"}, tested, kGivePassword},
        // Standard error carries the messages of -p, and the line behind them.
        {{"-p", "g.olm", "-gwrong"}, "", kBanner + kExtracting + "A" + kCrc + kAskPassword},
        // The right password, a member that checks good, nothing checked
        // whole, nothing decoded: no word.
        {{"-t", "g.olm", "-gsecret"}, kBanner + "OK A\nOK B\n2 tested, 0 failed\n", ""},
        {{"-t", "mixed.olm", "-gsecret"}, kBanner + "OK A\nCRC B\n2 tested, 1 failed\n", ""},
        {{"-t", "mixed.olm"}, kBanner + "CRC A\nOK B\n2 tested, 1 failed\n", ""},
        {{"-t", "cut.olm", "-gwrong"}, kBanner + "TRUNCATED A\n" + kHint + "1 tested, 1 failed\n", ""},
        {{"-l", "g.olm", "-gwrong"}, "", ""},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args) label += a + " ";
        const RunResult r = f.box.Run(c.args);
        if (c.args[0] != "-p" && c.args[0] != "-l") {
            EXPECT_EQ(r.out, c.out) << label;
        }
        if (c.args[0] == "-p") {
            EXPECT_EQ(r.out.size(), 2000u) << label;  // A's bytes as they decoded
        }
        EXPECT_EQ(r.err, c.err) << label;
        const bool clean = c.args[0] == "-l" || c.out.find(" 0 failed") != std::string::npos;
        EXPECT_EQ(r.status, clean ? 0 : 1) << label;
    }
    // Damage counts as a failed check, in extraction, with -c and in tests.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"packed.olm", "out", "-o", "-gwrong"},
                                                 {"packed.olm", "out", "-o", "-c", "-gwrong"},
                                                 {"-t", "packed.olm", "-gwrong"}}) {
        const RunResult r = f.box.Run(args);
        EXPECT_EQ(r.status, 1) << args[1];
        EXPECT_EQ(r.err, kAskPassword) << r.out;
    }
    EXPECT_EQ(f.box.Run({"-t", "packed.olm", "-gsecret"}).err, "");
}

TEST(PasswordHint, TheJsonSummaryNamesItAsTheError) {
    Fixture f;
    const RunResult wrong = f.box.Run({"-tj", "g.olm", "-gwrong"});
    EXPECT_EQ(wrong.err, kAskPassword);
    auto objects = ParseJsonLines(wrong.out);
    ASSERT_TRUE(objects) << wrong.out;
    JsonValue summary = objects->back().object["summary"];
    EXPECT_TRUE(summary.object["complete"].flag);
    EXPECT_EQ(summary.keys.back(), "error");
    EXPECT_EQ(summary.object["error"].text, "every member failed its check");
    EXPECT_EQ(summary.object["failed"].number, 2u);

    const RunResult right = f.box.Run({"-tj", "g.olm", "-gsecret"});
    EXPECT_EQ(right.err, "");
    objects = ParseJsonLines(right.out);
    ASSERT_TRUE(objects) << right.out;
    EXPECT_EQ(objects->back().object["summary"].object.count("error"), 0u);
}

}  // namespace
}  // namespace velt_test
