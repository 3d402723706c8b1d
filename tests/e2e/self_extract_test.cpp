// Self-extracting files made from the release program: the program opens
// itself and extracts the archive behind its image.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/archive.h"
#include "tests/support/runner.h"
#include "tests/support/texts.h"
#include "tests/support/volumes.h"

namespace velt_test {
namespace {

using namespace texts;

Bytes Archive() {
    return ArchiveWriter().Stored("A.TXT", "alpha").Directory("SUB").Stored("B.TXT", "beta").End().bytes();
}

void WriteProgram(const Sandbox& box, const std::string& name, const Bytes& program) {
    box.Write(name, program, 0755);
}

// The shipped program stays small; the sanitizer flavour is larger and
// cannot carry an archive behind it.
#if !defined(__SANITIZE_ADDRESS__)
TEST(SelfExtract, TheProgramFitsIn56KiB) {
    // velt.exe (run through wine) has 62 KiB: its archive still starts in
    // the first 64 KiB that the program-file search reads.
    EXPECT_LE(ReadBinary(VeltBinary()).size(), (UnderLauncher() ? 62u : 56u) * 1024);
}
#endif

#define PROGRAM_OR_SKIP(program)                                                      \
    const Bytes program = SelfExtractableProgram();                                   \
    if (program.empty()) GTEST_SKIP() << "this flavour of the program is too large to carry an archive"

TEST(SelfExtract, ExtractsIntoAPathAndIntoTheCurrentDirectory) {
    PROGRAM_OR_SKIP(program);
    Sandbox box;
    WriteProgram(box, "setup.exe", MakeSelfExtracting(program, Archive()));
    box.MakeDir("out");
    RunOptions options;
    // The copy with the archive behind it is run, and no argument names an archive, so the program
    // has to find it in its own file.
    options.binary = box.Path("setup.exe");
    RunResult r = box.Run({"out"}, "", options);
    EXPECT_EQ(r.out, kBanner + kExtracting + "out/A.TXT" + kExtracting + "out/SUB/B.TXT");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.Read("out/SUB/B.TXT"), "beta");

    box.MakeDir("here");
    // With no argument the output goes to the working directory, so the names are shown without a
    // path in front.
    options.cwd = "here";
    r = box.Run({}, "", options);
    EXPECT_EQ(r.out, kBanner + kExtracting + "A.TXT" + kExtracting + "SUB/B.TXT");
    EXPECT_EQ(box.Read("here/A.TXT"), "alpha");

    // The first positional argument is the output path; the next ones are
    // patterns.
    box.MakeDir("two");
    // The options object is reused, so the working directory must go back to the sandbox;
    // otherwise "two" would be looked for under here.
    options.cwd = "";
    // The pattern SUB names a directory and takes in what lies under it: SUB/B.TXT comes out and
    // A.TXT does not.
    r = box.Run({"-q", "two", "SUB"}, "", options);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.Read("two/SUB/B.TXT"), "beta");
    EXPECT_FALSE(box.Exists("two/A.TXT"));
    // The pattern a.txt finds A.TXT whatever the case. The pattern more finds nothing, which is
    // reported after the extraction and makes the status 1 although the other one matched.
    r = box.Run({"-o", "two", "more", "a.txt"}, "", options);
    EXPECT_EQ(r.out, kBanner + kExtracting + "two/A.TXT" + kNoMatch + "more\r\n");
    EXPECT_EQ(r.status, 1);
    // -p, -l, -t and -j read no path; "-" is no name here.
    r = box.Run({"-l", "*.TXT"}, "", options);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("SUB/B.TXT"), std::string::npos);
    r = box.Run({"-"}, "", options);
    EXPECT_EQ(r.out, kUsage);
    EXPECT_EQ(r.status, 1);
}

TEST(SelfExtract, QuietAndOverwriteDefaults) {
    PROGRAM_OR_SKIP(program);
    // These defaults are stored in the made file; the runs below pass no -q and no -o.
    SelfOptions self;
    self.quiet = true;
    self.overwrite = true;
    self.padding = 100;
    Sandbox box;
    WriteProgram(box, "INSTALL", MakeSelfExtracting(program, Archive(), self));  // no extension
    box.MakeDir("out");
    // An older A.TXT is put in the way: without the overwrite default the run would stop to ask,
    // and the empty output expected below would not hold.
    box.Write("out/A.TXT", std::string("old"));
    RunOptions options;
    options.binary = box.Path("INSTALL");
    RunResult r = box.Run({"out"}, "", options);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.Read("out/A.TXT"), "alpha");

    // Failures still show in quiet mode.
    Bytes bad = Archive();
    // Flipping all bits is sure to change the byte, and the length stays the same, so the records
    // still line up and only the checksum can tell.
    bad[bad.size() - 4] ^= 0xFF;  // in B.TXT's data
    WriteProgram(box, "INSTALL", MakeSelfExtracting(program, bad, self));
    r = box.Run({"out"}, "", options);
    EXPECT_EQ(r.out, kCrc);
    EXPECT_EQ(r.status, 1);
}

TEST(SelfExtract, WithoutDefaultsItAsksBeforeReplacing) {
    PROGRAM_OR_SKIP(program);
    Sandbox box;
    WriteProgram(box, "setup.exe", MakeSelfExtracting(program, Archive()));
    box.Write("A.TXT", std::string("old"));
    RunOptions options;
    options.binary = box.Path("setup.exe");
    // One "n" is all the input there is. The expected output ends at the question, with no line
    // for SUB/B.TXT, and declining counts as success: the status stays 0.
    RunResult r = box.Run({}, "n\n", options);
    EXPECT_EQ(r.out, kBanner + kExists + "A.TXT" + kOverwrite);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.Read("A.TXT"), "old");
}

TEST(SelfExtract, AVolumeSetThatStartsInTheProgram) {
    PROGRAM_OR_SKIP(program);
    ArchiveWriter w;
    Member big;
    big.name = "BIG";
    big.method = 3;
    big.content = Bytes(5000, 'b');
    // Every seventh byte takes the low eight bits of its index, so index 259 gives 3. This breaks
    // up the run of one letter, as the packed member must still fill the three volumes asserted
    // below.
    for (std::size_t i = 0; i < big.content.size(); i += 7) big.content[i] = static_cast<std::uint8_t>(i);
    w.Stored("A", "a").Add(big).End();
    for (const std::string& name : {std::string("setup.exe"), std::string("SETUP")}) {
        VolumeOptions options;
        options.capacities = {900};
        // The first volume lies behind the program's image, so its positions in the file start
        // that much later.
        options.firstOffset = program.size();
        std::vector<Bytes> volumes = SplitVolumes(w.bytes(), options);
        ASSERT_GE(volumes.size(), 3u);
        Sandbox box;
        WriteProgram(box, name, MakeSelfExtracting(program, volumes[0]));
        // Later volumes take the program's name without its extension, then the number and .olm:
        // setup.exe goes on in setup2.olm, SETUP in SETUP2.olm. Index 1 of the vector is volume 2.
        const std::string stem = name == "SETUP" ? "SETUP" : "setup";
        for (std::size_t i = 1; i < volumes.size(); ++i) box.Write(stem + std::to_string(i + 1) + ".olm", volumes[i]);
        box.MakeDir("out");
        RunOptions run;
        run.binary = box.Path(name);
        RunResult r = box.Run({"-k", "out"}, "", run);
        EXPECT_EQ(r.status, 0) << name << r.out;
        EXPECT_TRUE(box.Read("out/BIG") == std::string(big.content.begin(), big.content.end())) << name;
    }
}

}  // namespace
}  // namespace velt_test
