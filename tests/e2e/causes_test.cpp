// The causes on standard error: each failure that the program's own message
// leaves unexplained gets one "velt: ..." line, in every mode, while
// standard output keeps its bytes.
#include <gtest/gtest.h>

#include "tests/support/archive.h"
#include "tests/support/fake_host.h"
#include "tests/support/json_lines.h"
#include "tests/support/runner.h"
#include "tests/support/texts.h"
#include "tests/support/volumes.h"
#include "base/console.h"

namespace velt_test {
namespace {

using namespace texts;

std::string Summary(const std::string& out) {
    auto objects = ParseJsonLines(out);
    if (!objects || objects->empty()) return "no JSON: " + out;
    JsonValue& summary = objects->back().object["summary"];
    return summary.object["error"].text;
}

// Not under wine: the system's reason is Windows's own text there.
TEST(Causes, AnArchiveThatCannotBeOpened) {
    Sandbox box;
    box.Write("plain", std::string("not a directory"));
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"nosuch"}, kBanner + kCannotOpen,
         "velt: cannot open nosuch: No such file or directory (tried: nosuch.olm, nosuch)\n"},
        {{"nosuch.olm"}, kBanner + kCannotOpen,
         "velt: cannot open nosuch.olm: No such file or directory (tried: nosuch.olm)\n"},
        // The reason is the last open's.
        {{"plain/a.olm"}, kBanner + kCannotOpen, "velt: cannot open plain/a.olm: Not a directory (tried: plain/a.olm)\n"},
        {{"-q", "nosuch", "out"}, kCannotOpen,
         "velt: cannot open nosuch: No such file or directory (tried: nosuch.olm, nosuch)\n"},
    };
    for (const Case& c : cases) {
        RunResult r = box.Run(c.args);
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
        EXPECT_EQ(r.status, 1) << c.args[0];
    }
    // JSON Lines keep their summary; the cause is beside it.
    RunResult r = box.Run({"-j", "nosuch"});
    EXPECT_EQ(Summary(r.out), "Unable to open compressed file");
    EXPECT_EQ(r.err, "velt: cannot open nosuch: No such file or directory (tried: nosuch.olm, nosuch)\n");

    // Two case variants: neither is taken, and the name tried is still one.
    box.Write("SET.OLM", ArchiveWriter().Stored("A", "a").End().bytes());
    box.Write("Set.olm", ArchiveWriter().Stored("A", "a").End().bytes());
    r = box.Run({"set"});
    EXPECT_EQ(r.err, "velt: cannot open set: No such file or directory (tried: set.olm, set)\n");
}

// Not under wine: the runner reads the Windows program's backslashes as separators, and this line holds one of its own.
TEST(Causes, AnUnknownSwitch) {
    Sandbox box;
    box.Write("a.olm", ArchiveWriter().Stored("A", "a").End().bytes());
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"-x", "a.olm"}, kUsage, "velt: unknown switch -x\n"},
        {{"a.olm", "-oX"}, kUsage, "velt: unknown switch -X\n"},
        {{"-q", "-z", "a.olm"}, "", "velt: unknown switch -z\n"},
        {{"--frob", "a.olm"}, kUsage, "velt: unknown switch --frob\n"},
        {{"-\xC3\xA4", "a.olm"}, kUsage, "velt: unknown switch -\xC3\xA4\n"},
        {{"-\x1B", "a.olm"}, kUsage, "velt: unknown switch -\\x1b\n"},
    };
    for (const Case& c : cases) {
        RunResult r = box.Run(c.args);
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
        EXPECT_EQ(r.status, 1) << c.args[0];
    }
    RunResult r = box.Run({"-j", "-x", "a.olm"});
    EXPECT_EQ(Summary(r.out), "usage");
    EXPECT_EQ(r.err, "velt: unknown switch -x\n");
}

TEST(Causes, DamageWithoutSalvage) {
    const Bytes first = ArchiveWriter().Stored("A.TXT", "alpha").bytes();
    Bytes archive = ArchiveWriter().Stored("A.TXT", "alpha").Stored("B.TXT", "beta").Stored("C.TXT", "c").End().bytes();
    const std::size_t offset = first.size();
    archive[offset] = 0x00;  // B's marker
    Sandbox box;
    box.Write("a.olm", archive);
    box.MakeDir("out");
    const std::string cause = "velt: damaged data at offset " + std::to_string(offset) + "; -c reads on past it\n";

    RunResult r = box.Run({"a.olm", "out"});
    EXPECT_EQ(r.out, kBanner + kExtracting + "out/A.TXT" + kProblem + kHint);
    EXPECT_EQ(r.err, cause);
    EXPECT_EQ(r.status, 1);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-qo", "a.olm", "out"},
                                                 std::vector<std::string>{"-t", "a.olm"},
                                                 std::vector<std::string>{"-j", "a.olm"}}) {
        r = box.Run(args);
        EXPECT_EQ(r.err, cause) << args[0];
        EXPECT_EQ(r.status, 1) << args[0];
    }
    // The offset is the one that -c names, and -c says nothing more.
    r = box.Run({"-ctj", "a.olm"});
    EXPECT_NE(r.out.find("\"offset\":" + std::to_string(offset) + ","), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");

    // On a pipe -c could not read on.
    RunOptions pipe;
    pipe.inputIsPipe = true;
    r = box.Run({"-t", "-"}, std::string(archive.begin(), archive.end()), pipe);
    EXPECT_EQ(r.err, "velt: damaged data at offset " + std::to_string(offset) + "\n");
    EXPECT_EQ(r.status, 1);

    // A member name that the rules refuse is damage that -c passes too.
    Member bad = MemberOf("X", 2, ToBytes("x"));
    bad.nameField = NameField("..");
    const Bytes head = ArchiveWriter().Stored("A.TXT", "alpha").bytes();
    box.Write("b.olm", ArchiveWriter().Stored("A.TXT", "alpha").Add(bad).End().bytes());
    r = box.Run({"-o", "b.olm", "out"});
    EXPECT_EQ(r.err, "velt: damaged data at offset " + std::to_string(head.size()) + "; -c reads on past it\n");
    EXPECT_EQ(r.status, 1);
}

std::vector<Bytes> ThreeVolumes() {
    ArchiveWriter w;
    for (int i = 0; i < 3; ++i) w.Stored("F" + std::to_string(i), std::string(700, static_cast<char>('a' + i)));
    w.End();
    VolumeOptions options;
    options.capacities = {800};
    return SplitVolumes(w.bytes(), options);
}

TEST(Causes, AVolumeMissingOrDeclined) {
    const std::vector<Bytes> volumes = ThreeVolumes();
    ASSERT_EQ(volumes.size(), 3u);
    Sandbox box;
    box.Write("set.olm", volumes[0]);
    box.Write("set2.olm", volumes[1]);
    box.MakeDir("out");

    RunResult r = box.Run({"-k", "set", "out"});
    EXPECT_EQ(r.err, "velt: volume 3 not found: set3.olm\n");
    EXPECT_EQ(r.status, 1);
    r = box.Run({"-j", "set"});
    EXPECT_EQ(Summary(r.out), "volume 3 not found: set3.olm");
    EXPECT_EQ(r.err, "velt: volume 3 not found: set3.olm\n");

    // Declined at the prompt, or by quiet mode, which answers no.
    r = box.Run({"-o", "set", "out"}, "y\nn\n");
    EXPECT_EQ(r.err, "velt: volume 3 declined: set3.olm\n");
    EXPECT_EQ(r.status, 1);
    r = box.Run({"-qo", "set", "out"});
    EXPECT_EQ(r.out, kCutShort + kHint);
    EXPECT_EQ(r.err, "velt: volume 2 declined: set2.olm\n");
    EXPECT_EQ(r.status, 1);

    // The report's error says the same (-j never asks, so in process).
    fake::Host& host = fake::Fresh();
    host.files["set.olm"].data = volumes[0];
    host.input = "n\n";
    EXPECT_EQ(fake::Run({"-l", "set.olm"}), 1);
    EXPECT_STREQ(LastMessageText(), "volume 2 declined: set2.olm");
    EXPECT_EQ(host.standardError, "velt: volume 2 declined: set2.olm\n");
}

// Not under wine: the runner reads the Windows program's backslashes as separators, and the shell quoting holds one.
TEST(Causes, AMemberPathTakenAsTheOutputFolder) {
    const Bytes archive = ArchiveWriter().Stored("README.TXT", "read me").Stored("IT'S.TXT", "its").End().bytes();
    Sandbox box;
    box.Write("A.OLM", archive);
    const std::string cause =
        "velt: README.TXT was taken as the output folder; to extract one member: velt A.OLM . README.TXT\n";
    RunResult r = box.Run({"A.OLM", "README.TXT"});
    EXPECT_EQ(r.out, kBanner + kExtracting + "README.TXT/README.TXT" + kExtracting + "README.TXT/IT'S.TXT");
    EXPECT_EQ(r.err, cause);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.Read("README.TXT/README.TXT"), "read me");
    // Now it exists: it is an output folder as asked.
    r = box.Run({"-o", "A.OLM", "README.TXT"});
    EXPECT_EQ(r.err, "");

    // In either case, and with names the shell would read otherwise quoted.
    box.Write("my disk.olm", archive);
    r = box.Run({"-q", "my disk.olm", "it's.txt"});
    EXPECT_EQ(r.err, "velt: it's.txt was taken as the output folder; to extract one member: velt 'my disk.olm' . "
                     "'it'\\''s.txt'\n");
    EXPECT_TRUE(box.Exists("it's.txt/IT'S.TXT"));

    // Not a member's path, a path with patterns behind it, a path ending in
    // "/", listing: nothing to say.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"A.OLM", "out"}, std::vector<std::string>{"A.OLM", "x/README.TXT"},
          std::vector<std::string>{"A.OLM", "R2/README.TXT", "README.TXT"},
          std::vector<std::string>{"A.OLM", "R3/"}, std::vector<std::string>{"-l", "A.OLM", "README.TXT"}}) {
        r = box.Run(args);
        EXPECT_EQ(r.err, "") << args[1];
        EXPECT_EQ(r.status, 0) << args[1];
    }
}

}  // namespace
}  // namespace velt_test
