// The program's start and end, seen from outside: arguments, switches,
// console texts and exit status.
#include <gtest/gtest.h>

#include "tests/support/archive.h"
#include "tests/support/runner.h"
#include "tests/support/texts.h"

namespace velt_test {
namespace {

using namespace texts;

const std::string kEndOnly("\x1A\x00", 2);

TEST(Foundation, NoArgumentsShowsBannerAndUsage) {
    Sandbox box;
    RunResult r = box.Run({});
    EXPECT_EQ(r.out, kBanner + kUsage);
    EXPECT_EQ(r.status, 1);
}

TEST(Foundation, SwitchesAndTheirOrder) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status;
    };
    const std::vector<Case> cases = {
        // A bad letter ends the run before the banner; quiet hides the usage.
        {{"-x", "-q", "a.olm"}, kUsage, 1},
        {{"-q", "-x", "a.olm"}, "", 1},
        {{"-qx", "a.olm"}, "", 1},
        {{"-/", "a.olm"}, kUsage, 1},
        // Upper case and several letters in one token.
        {{"-Q", "missing"}, kCannotOpen, 1},
        {{"-OQK", "missing"}, kCannotOpen, 1},
        {{"-qo", "missing"}, kCannotOpen, 1},
        // A lone "-" is standard input (empty here, so no archive).
        {{"-", "end"}, kBanner + kHint, 1},
        // Switches between and after the positional arguments.
        {{"end", "-q", "out"}, "", 0},
        {{"end", "out", "-q"}, "", 0},
        // Every token is read: behind the patterns switches act too.
        {{"end", "out", "extra", "-q"}, kNoMatch + "extra\r\n", 1},
        {{"end", "out", "X", "-x"}, kUsage, 1},
        {{"end", "out", ""}, kUsage, 1},
        // A missing archive is reported in quiet mode too.
        {{"missing"}, kBanner + kCannotOpen, 1},
        {{"-q", "missing.olm"}, kCannotOpen, 1},
        // An empty archive name is no archive name.
        {{""}, kBanner + kUsage, 1},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.Write("end.olm", kEndOnly);
        box.MakeDir("out");
        RunResult r = box.Run(c.args);
        std::string label;
        for (const std::string& a : c.args) label += "[" + a + "] ";
        EXPECT_EQ(r.out, c.out) << label;
        EXPECT_EQ(r.status, c.status) << label;
    }
}

TEST(Foundation, ArchiveFoundIgnoringCase) {
    Sandbox box;
    box.MakeDir("disk");
    box.Write("disk/SET.OLM", ArchiveWriter().Stored("A.TXT", "hello").End().bytes());
    box.MakeDir("out");
    RunResult r = box.Run({"disk/set", "out"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + kExtracting + "out/A.TXT");
    EXPECT_EQ(box.Read("out/A.TXT"), "hello");
}

// Not under wine: Windows finds a file whatever its case, so no name is ambiguous.
TEST(Foundation, AmbiguousCaseMatchIsNotOpened) {
    Sandbox box;
    box.Write("SET.OLM", kEndOnly);
    box.Write("Set.olm", kEndOnly);
    RunResult r = box.Run({"set"});
    EXPECT_EQ(r.out, kBanner + kCannotOpen);
    EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace velt_test
