// What the host can do to a run: standard descriptors closed at start, a
// file raced in behind the existence test, hard links, FIFOs where archives
// are expected, the archive itself as a member's path, and a descriptor
// limit that would hide the time zone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/archive.h"
#include "tests/support/require.h"
#include "tests/support/runner.h"
#include "tests/support/test_data.h"
#include "tests/support/texts.h"
#include "tests/support/volumes.h"

namespace velt_test {
namespace {

using namespace texts;

std::string Str(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

Bytes OneMember(const std::string& name, const Bytes& content) {
    Member m;
    m.name = name;
    m.content = content;
    return ArchiveWriter().Add(m).End().bytes();
}

// Not under wine: wine gives a program its standard handles whatever the descriptors.
TEST(HostSafety, ClosedStandardDescriptorsTakeNoFile) {
    // Without them the archive would take descriptor 0 and the member's
    // file descriptor 1, and console text would land in the member.
    const Bytes content = Prose(3000, 1);
    Sandbox box;
    box.MakeDir("out");
    box.Write("a.olm", OneMember("A", content));
    RunOptions options;
    options.closedFds = {0, 1, 2};
    RunResult r = box.Run({"a.olm", "out"}, "", options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.Read("out/A"), Str(content));
}

TEST(HostSafety, AClosedStandardInputAnswersNoQuestion) {
    // The archive's own bytes behind its first load begin with "y\n": read
    // as the answer, they would replace the existing file.
    Bytes content = Prose(30000, 2);
    const std::size_t atFirstLoadEnd = 20000 - 29;
    content[atFirstLoadEnd] = 'y';
    content[atFirstLoadEnd + 1] = '\n';
    Sandbox box;
    box.MakeDir("out");
    box.Write("out/A", std::string("kept"));
    box.Write("a.olm", OneMember("A", content));
    RunOptions options;
    options.closedFds = {0};
    RunResult r = box.Run({"a.olm", "out"}, "", options);
    EXPECT_EQ(r.out, kBanner + kExists + "out/A" + kOverwrite);
    EXPECT_EQ(r.status, 1);  // the read failed
    EXPECT_EQ(box.Read("out/A"), "kept");
}

// Not under wine: the race is run by an LD_PRELOAD shim.
TEST(HostSafety, AFileRacedInAfterTheExistenceTestIsAskedAbout) {
    // A hard link to another file appears at the member's path between the
    // test that found it absent and the create.
    const Bytes content = Prose(500, 3);
    struct Case {
        std::vector<std::string> args;
        std::string answer;
        std::string out;
        bool extracted;
    };
    const std::string asked = kBanner + kExists + "out/A" + kOverwrite;
    const std::vector<Case> cases = {
        {{"a.olm", "out"}, "n\n", asked, false},
        {{"a.olm", "out"}, "y\n", asked + kExtracting + "out/A", true},
        {{"-q", "a.olm", "out"}, "", "", false},  // quiet mode declines, as for any existing file
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.MakeDir("out");
        box.Write("victim", std::string("the victim's bytes"));
        box.Write("a.olm", OneMember("A", content));
        RunOptions options;
        options.preload = RaceShim();
        options.environment = {"VELT_RACE_PATH=out/A", "VELT_RACE_TARGET=victim"};
        RunResult r = box.Run(c.args, c.answer, options);
        EXPECT_EQ(r.status, 0) << c.answer;
        EXPECT_EQ(r.out, c.out) << c.answer;
        EXPECT_EQ(box.Read("victim"), "the victim's bytes") << c.answer;
        if (c.extracted) {
            EXPECT_EQ(box.Read("out/A"), Str(content));
        }
    }
}

TEST(HostSafety, AFileWithOtherNamesIsReplacedNotTruncated) {
    const Bytes content = Prose(700, 4);
    struct Case {
        std::vector<std::string> args;
        std::string input;
    };
    for (const Case& c : {Case{{"-o", "a.olm", "out"}, ""}, Case{{"a.olm", "out"}, "y\n"}}) {
        Sandbox box;
        box.MakeDir("out");
        box.Write("keep", std::string("other name's bytes"), 0640);
        box.HardLink("keep", "out/A");
        box.Write("a.olm", OneMember("A", content));
        RunResult r = box.Run(c.args, c.input);
        EXPECT_EQ(r.status, 0) << c.args[0];
        EXPECT_EQ(box.Read("out/A"), Str(content)) << c.args[0];
        EXPECT_EQ(box.Read("keep"), "other name's bytes") << c.args[0];
        struct stat st;
        ASSERT_EQ(stat(box.Path("out/A").c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, 1u);
    }
}

// A FIFO named as the archive is opened as `cat` opens it: the run waits for
// a writer that starts after it (`velt f & producer > f`) and reads it all.
// Not under wine: FIFOs.
TEST(HostSafety, FifosWhereArchivesAreExpectedWaitForTheirWriter) {
    const Bytes content = Prose(200000, 6);
    RunOptions late;
    late.timeoutSeconds = 10;
    late.fifoWriterLate = true;
    late.fifoBytes = OneMember("A", content);
    struct Case {
        std::string fifo;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"a.olm", {"a.olm", "out"}},
        {"SET.OLM", {"set", "out"}},  // through the match that ignores case
        {"f", {"f", "out"}},          // a name without an extension, as it stands
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.MakeFifo(c.fifo);
        late.fifo = c.fifo;
        RunResult r = box.Run(c.args, "", late);
        EXPECT_FALSE(r.timedOut) << c.fifo;
        EXPECT_EQ(r.out, kBanner + kExtracting + "out/A") << c.fifo;
        EXPECT_EQ(r.status, 0) << c.fifo;
        EXPECT_EQ(box.Read("out/A"), Str(content)) << c.fifo;
    }
    {
        // Two names that match ignoring case open neither: the FIFO among
        // them is not waited for.
        Sandbox box;
        box.MakeFifo("SET.OLM");
        box.Write("Set.olm", OneMember("A", content));
        RunOptions options;
        options.timeoutSeconds = 10;
        RunResult r = box.Run({"set", "out"}, "", options);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(box.Exists("out"));
    }
    {
        // -t as well, and a writer that was there first.
        Sandbox box;
        box.MakeFifo("p.olm");
        RunOptions early = late;
        early.fifo = "p.olm";
        early.fifoWriterLate = false;
        for (const RunOptions& options : {late, early}) {
            RunOptions o = options;
            o.fifo = "p.olm";
            RunResult r = box.Run({"-t", "p"}, "", o);
            EXPECT_FALSE(r.timedOut);
            EXPECT_EQ(r.out, kBanner + "OK A\n1 tested, 0 failed\n");
            EXPECT_EQ(r.status, 0);
        }
    }
    {
        // A FIFO as the second volume is waited for too.
        ArchiveWriter w;
        Member a;
        a.name = "A";
        a.content = Prose(800, 5);
        Member b = a;
        b.name = "B";
        w.Add(a).Add(b).End();
        VolumeOptions split;
        split.capacities = {1000};
        const std::vector<Bytes> volumes = SplitVolumes(w.bytes(), split);
        ASSERT_EQ(volumes.size(), 2u);
        Sandbox box;
        box.Write("s.olm", volumes[0]);
        box.MakeFifo("s2.olm");
        RunOptions second = late;
        second.fifo = "s2.olm";
        second.fifoBytes = volumes[1];
        RunResult r = box.Run({"-k", "s"}, "", second);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(box.Read("A"), Str(a.content));
        EXPECT_EQ(box.Read("B"), Str(b.content));
    }
}

// Where a member's file goes, a FIFO is refused at once, whether or not
// something reads it, and with -o too: the run never waits there. (-n
// leaves whatever is there alone, a FIFO too.)
TEST(HostSafety, AFifoWhereAMemberGoesIsRefused) {
    const Bytes archive = OneMember("A", Prose(300, 8));
    for (bool reader : {false, true}) {
        for (const char* overwrite : {"-o", "-k"}) {
            Sandbox box;
            box.Write("a.olm", archive);
            box.MakeDir("out");
            box.MakeFifo("out/A");
            RunOptions options;
            options.timeoutSeconds = 10;
            if (reader) {
                // A writer end held open stands for a reader that waits.
                options.fifo = "out/A";
            }
            RunResult r = box.Run({overwrite, "a.olm", "out"}, "", options);
            EXPECT_FALSE(r.timedOut) << overwrite;
            EXPECT_EQ(r.out, kBanner + kCannotCreate + "out/A") << overwrite << reader;
            EXPECT_EQ(r.status, 1) << overwrite;
        }
    }
}

TEST(HostSafety, TheArchiveBeingReadIsNeverWritten) {
    const Bytes content = Prose(400, 7);
    {
        Sandbox box;
        const Bytes archive = OneMember("a.olm", content);
        box.Write("a.olm", archive);
        RunResult r = box.Run({"a.olm", "-o"});
        EXPECT_EQ(r.out, kBanner + kCannotCreate + "a.olm");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(box.Read("a.olm"), Str(archive));
    }
    {
        // Nor through another name of the same file, asked or not.
        Sandbox box;
        box.MakeDir("out");
        const Bytes archive = OneMember("L", content);
        box.Write("a.olm", archive);
        box.HardLink("a.olm", "out/L");
        for (const char* overwrite : {"-o", "-k"}) {
            RunResult r = box.Run({"a.olm", overwrite, "out"}, "y\n");
            EXPECT_EQ(r.out, kBanner + kCannotCreate + "out/L") << overwrite;
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(box.Read("a.olm"), Str(archive));
        }
    }
}

// Not under wine: a descriptor limit (RLIMIT_NOFILE) is wine's, not the program's.
TEST(HostSafety, DatesStayLocalAtTheDescriptorLimit) {
    // The time zone is read at start-up: later, with the archive and the
    // member's file open, no descriptor would be left to read it.
    VELT_REQUIRE(access("/usr/share/zoneinfo/Europe/Berlin", R_OK) == 0, "no time zone data", "tools/setup-deps test");
    Sandbox box;
    box.Write("a.olm", OneMember("A", Prose(100, 8)));
    RunOptions options;
    options.timeZone = "Europe/Berlin";
    options.openFileLimit = 5;
    RunResult r = box.Run({"a.olm"}, "", options);
    EXPECT_EQ(r.status, 0) << r.out;
    // 2024-05-17 13:45:30 in Berlin is two hours ahead of UTC.
    EXPECT_EQ(box.List()["A"].mtime, DosToUnix(kDate, kTime) - 2 * 3600);
}

}  // namespace
}  // namespace velt_test
