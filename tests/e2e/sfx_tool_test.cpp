// velt-sfx end to end: the copy it makes extracts what the program extracts
// from the archive itself, a volume set included, and bad input is refused
// with nothing made.
#include <gtest/gtest.h>

#include "tests/support/archive.h"
#include "tests/support/runner.h"
#include "tests/support/test_data.h"
#include "tests/support/volumes.h"

namespace velt_test {
namespace {

const std::string kTool = VELT_SFX;

Member Make(const std::string& name, int method, Bytes content, std::uint16_t date) {
    Member m = MemberOf(name, method, content);
    m.date = date;
    return m;
}

// Three volumes or more; every member with a date of its own.
std::vector<Bytes> Set() {
    ArchiveWriter w;
    w.Add(Make("A.TXT", 2, Prose(600, 1), kDate)).Directory("SUB");
    w.Add(Make("B.TXT", 3, Prose(2500, 2), kDate - 40)).DirectoryEnd();
    w.Add(Make("C.TXT", 2, Prose(900, 3), kDate - 400)).End();
    VolumeOptions options;
    options.capacities = {1000};
    return SplitVolumes(w.bytes(), options);
}

void WriteSet(const Sandbox& box, const std::vector<Bytes>& volumes, const std::string& stem) {
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        box.Write(stem + (i == 0 ? "" : std::to_string(i + 1)) + ".OLM", volumes[i]);
    }
}

RunResult Tool(const Sandbox& box, const std::vector<std::string>& args) {
    RunOptions options;
    options.binary = kTool;
    return box.Run(args, "", options);
}

#define PROGRAM_OR_SKIP(program)                                    \
    const Bytes program = SelfExtractableProgram();                 \
    if (program.empty()) GTEST_SKIP() << "this flavour of the program is too large to carry an archive"

// Not under wine: velt-sfx and the copies it makes are Linux programs here.
TEST(SfxTool, ACopyOfAVolumeSetExtractsAsTheSetDoes) {
    PROGRAM_OR_SKIP(program);
    const std::vector<Bytes> volumes = Set();
    ASSERT_GE(volumes.size(), 3u);
    ASSERT_LE(volumes.size(), 9u);
    struct Case {
        std::string out;
        std::string later;  // the names the copy looks for: this, the number, ".olm"
    };
    const std::vector<Case> cases = {
        {"setup.exe", "setup"},
        {"INSTALL", "INSTALL"},
        // The file name part is kept to 8 characters, as the program keeps it.
        {"bin/installer", "bin/staller"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.MakeDir("bin");
        box.Write("velt", program, 0755);
        WriteSet(box, volumes, "SET");
        RunResult made = Tool(box, {box.Path("velt"), "SET.OLM", c.out});
        ASSERT_EQ(made.status, 0) << c.out << made.err;
        EXPECT_EQ(made.out + made.err, "") << c.out;
        EXPECT_TRUE(ReadBinary(box.Path(c.out)).size() == program.size() + volumes[0].size()) << c.out;
        for (std::size_t i = 1; i < volumes.size(); ++i) {
            const std::string name = c.later + std::to_string(i + 1) + ".olm";
            ASSERT_TRUE(box.Exists(name)) << name;
            EXPECT_TRUE(ReadBinary(box.Path(name)) == volumes[i]) << name;
        }

        box.MakeDir("ref");
        box.MakeDir("got");
        RunOptions self;
        self.binary = box.Path(c.out);
        self.cwd = "got";
        RunResult got = box.Run({"-k"}, "", self);
        RunOptions plain;
        plain.cwd = "ref";
        RunResult want = box.Run({"-k", "../SET.OLM"}, "", plain);
        EXPECT_EQ(got.status, 0) << c.out << got.out;
        EXPECT_EQ(got.out, want.out) << c.out;
        const Tree a = box.List("got"), b = box.List("ref");
        ASSERT_EQ(a.size(), b.size()) << c.out;
        for (const auto& [path, entry] : b) {
            ASSERT_EQ(a.count(path), 1u) << path;
            EXPECT_EQ(a.at(path).bytes, entry.bytes) << path;
            if (!entry.directory) {
                EXPECT_EQ(a.at(path).mtime, entry.mtime) << path;
            }
        }
        EXPECT_EQ(box.Read("got/SUB/B.TXT").size(), 2500u);
    }
}

// Not under wine: velt-sfx and the copies it makes are Linux programs here.
TEST(SfxTool, QuietAndOverwriteDefaultsAndASingleArchive) {
    PROGRAM_OR_SKIP(program);
    Sandbox box;
    box.Write("velt", program, 0755);
    box.Write("ONE.OLM", ArchiveWriter().Stored("A.TXT", "alpha").End().bytes());
    RunResult made = Tool(box, {"-qo", box.Path("velt"), "ONE.OLM", "one"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_FALSE(box.Exists("one2.olm"));
    box.MakeDir("out");
    box.Write("out/A.TXT", std::string("old"));
    RunOptions self;
    self.binary = box.Path("one");
    RunResult r = box.Run({"out"}, "", self);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.Read("out/A.TXT"), "alpha");
}

// Not under wine: velt-sfx and the copies it makes are Linux programs here.
TEST(SfxTool, BadInputIsRefusedAndNothingIsMade) {
    PROGRAM_OR_SKIP(program);
    const std::vector<Bytes> volumes = Set();
    Sandbox box;
    box.Write("velt", program, 0755);
    WriteSet(box, volumes, "SET");
    Bytes large = program;
    large.insert(large.end(), 70000 - program.size(), 0);
    box.Write("large", large, 0755);
    box.Write("copy", MakeSelfExtracting(program, volumes[0]), 0755);
    box.Write("WRONG.OLM", volumes[0]);
    box.Write("WRONG2.OLM", volumes[2]);
    box.Write("text.txt", std::string("not an archive"));
    box.Write("taken", std::string("mine"));
    box.Write("busy2.olm", std::string("mine"));
    const std::string velt = box.Path("velt");
    struct Case {
        std::vector<std::string> args;
        std::string err;
        std::string out;  // must not be made
    };
    const std::vector<Case> cases = {
        {{box.Path("copy"), "SET.OLM", "x1"},
         box.Path("copy") +
             " has no self-extract block to set (a self-extracting copy has it set already): give the velt program "
             "itself",
         "x1"},
        {{box.Path("text.txt"), "SET.OLM", "x2"},
         box.Path("text.txt") +
             " has no self-extract block to set (a self-extracting copy has it set already): give the velt program "
             "itself",
         "x2"},
        {{box.Path("large"), "SET.OLM", "x3"},
         box.Path("large") + " is 70000 bytes: the archive must start within the first 65535 bytes of a "
                             "self-extracting file",
         "x3"},
        {{velt, "text.txt", "x4"},
         "text.txt does not start with an archive record: give the archive itself (the first volume of a set)", "x4"},
        {{velt, "SET2.OLM", "x5"}, "SET2.OLM is not the first volume of its set", "x5"},
        {{velt, "WRONG.OLM", "x6"}, "WRONG2.OLM is not volume 2 of the set", "x6"},
        {{velt, "nothing.olm", "x7"}, "cannot open nothing.olm: No such file or directory", "x7"},
        {{velt, "SET.OLM", "taken"}, "taken exists: velt-sfx replaces no file", ""},
        {{velt, "SET.OLM", "busy"}, "busy2.olm exists: velt-sfx replaces no file", "busy"},
        {{velt, "SET.OLM"}, "too few names\n" + std::string("Usage: velt-sfx [-q] [-o] PROGRAM ARCHIVE OUT"), "x8"},
        {{"-x", velt, "SET.OLM", "x9"}, "unknown switch -x\nUsage: velt-sfx [-q] [-o] PROGRAM ARCHIVE OUT", "x9"},
    };
    for (const Case& c : cases) {
        RunResult r = Tool(box, c.args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err.substr(0, 10 + c.err.size()), "velt-sfx: " + c.err) << r.err;
        if (!c.out.empty()) {
            EXPECT_FALSE(box.Exists(c.out)) << c.out;
        }
    }
    EXPECT_EQ(box.Read("taken"), "mine");
    EXPECT_EQ(box.Read("busy2.olm"), "mine");
    EXPECT_FALSE(box.Exists("busy3.olm"));
}

}  // namespace
}  // namespace velt_test
