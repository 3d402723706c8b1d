// Extracting collections of archives: -n leaves what exists and goes on,
// -c goes on past a member that fails, a missing output path is made, DOS
// program files with an archive inside are read, --help and --version.
#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>

#include "tests/support/archive.h"
#include "tests/support/lzw_encoder.h"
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

// Not under wine: a dangling Unix link is nothing at all to wine.
TEST(NeverOverwrite, LeavesWhatExistsAndGoesOn) {
    std::vector<Member> members;
    for (int method : {2, 3, 8, 9, 10}) {
        members.push_back(MemberOf("M" + std::to_string(method), method, Prose(3000 + method * 100, method)));
    }
    ArchiveWriter w;
    for (const Member& m : members) w.Add(m);
    w.End();
    Sandbox box;
    box.Write("a.olm", w.bytes());
    box.MakeDir("out");
    box.Write("out/M3", std::string("kept 3"));
    box.MakeDir("out/M9");                     // a directory where a member goes
    box.Symlink("/nonexistent", "out/M10");  // a link, dangling
    const Tree before = box.List("out");
    RunResult r = box.Run({"-qn", "a.olm", "out"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.Read("out/M2"), Str(members[0].content));
    EXPECT_EQ(box.Read("out/M3"), "kept 3");
    EXPECT_EQ(box.Read("out/M8"), Str(members[2].content));
    EXPECT_TRUE(box.List("out")["M9"].directory);
    EXPECT_TRUE(box.List("out")["M10"].symlink);
    EXPECT_EQ(box.List("out")["M3"].mtime, before.at("M3").mtime);

    // Not quiet: each one is named; nothing is asked.
    r = box.Run({"-n", "a.olm", "out"}, "y\ny\ny\ny\ny\n");
    EXPECT_EQ(r.out, kBanner + kSkipping + "out/M2" + kSkipping + "out/M3" + kSkipping + "out/M8" + kSkipping +
                         "out/M9" + kSkipping + "out/M10");
    EXPECT_EQ(r.status, 0);
}

TEST(NeverOverwrite, TheLastOfOAndNWins) {
    Sandbox box;
    box.Write("a.olm", ArchiveWriter().Stored("A", "new").End().bytes());
    box.Write("A", std::string("old"));
    EXPECT_EQ(box.Run({"-on", "a.olm"}).status, 0);
    EXPECT_EQ(box.Read("A"), "old");
    EXPECT_EQ(box.Run({"-n", "-o", "a.olm"}).status, 0);
    EXPECT_EQ(box.Read("A"), "new");
}

TEST(NeverOverwrite, APathThatCannotBeTestedIsStillAFailure) {
    ArchiveWriter w;
    w.Directory("D").Stored("A", "a").DirectoryEnd().End();
    Sandbox box;
    box.Write("a.olm", w.bytes());
    box.Write("D", std::string("a file where the directory goes"));
    RunResult r = box.Run({"-n", "a.olm"});
    EXPECT_EQ(r.out, kBanner + kCannotCreate + "D/A");
    EXPECT_EQ(r.status, 1);
}

TEST(NeverOverwrite, ASkippedMemberSplitAcrossVolumes) {
    const Member a = MemberOf("A", 2, Prose(400, 1));
    const Member big = MemberOf("BIG", 10, Prose(12000, 2));
    const Member z = MemberOf("Z", 3, Prose(600, 3));
    ArchiveWriter w;
    w.Add(a).Add(big).Add(z).End();
    VolumeOptions split;
    split.capacities = {EncodeMember(big).size() / 3 + 100};
    const std::vector<Bytes> volumes = SplitVolumes(w.bytes(), split);
    ASSERT_GE(volumes.size(), 3u);
    Sandbox box;
    for (std::size_t v = 0; v < volumes.size(); ++v) box.Write(v == 0 ? "s.olm" : "s" + std::to_string(v + 1) + ".olm", volumes[v]);
    box.Write("BIG", std::string("kept"));
    RunResult r = box.Run({"-kn", "s"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(box.Read("BIG"), "kept");
    EXPECT_EQ(box.Read("Z"), Str(z.content));
}

TEST(Continue, PastCrcFailuresAndDamagedMembers) {
    Member crc = MemberOf("CRC", 2, Prose(500, 4));
    crc.crc = static_cast<std::uint16_t>(ReferenceCrc16(crc.content) ^ 1);
    Member lzw8 = MemberOf("BAD8", 8, Prose(900, 5));
    lzw8.data = Bytes{14, 0x61, 0x62};  // a width it cannot handle
    Member lzw9 = MemberOf("BAD9", 9, ToBytes("ab"));
    lzw9.data = LzwPack({97, 98, 300, 99, 259, 258}, 13);
    Member window = MemberOf("BAD10", 10, Prose(3000, 6));
    Bytes flipped = EncodeMember(window);
    flipped[flipped.size() / 3] ^= 0x40;
    window.data = flipped;
    const Member good1 = MemberOf("GOOD1", 3, Prose(700, 7));
    const Member good2 = MemberOf("GOOD2", 9, Prose(800, 8));
    const Member good3 = MemberOf("GOOD3", 10, Prose(900, 9));
    ArchiveWriter w;
    w.Add(good1).Add(crc).Add(lzw8).Add(good2).Add(lzw9).Add(window).Add(good3).End();
    for (const char* quiet : {"-c", "-qc"}) {
        Sandbox box;
        box.Write("a.olm", w.bytes());
        RunResult r = box.Run({quiet, "a.olm"});
        EXPECT_EQ(r.status, 1) << quiet;
        EXPECT_EQ(box.Read("GOOD1"), Str(good1.content)) << quiet;
        EXPECT_EQ(box.Read("GOOD2"), Str(good2.content)) << quiet;
        EXPECT_EQ(box.Read("GOOD3"), Str(good3.content)) << quiet;
        EXPECT_TRUE(box.Exists("CRC") && box.Exists("BAD8") && box.Exists("BAD9") && box.Exists("BAD10")) << quiet;
        // Once a member has failed, quiet mode shows what follows.
        const std::string afterFirst = kCrc + kExtracting + "BAD8" + kTooManyBits + kInvalid + kCrc + kExtracting +
                                       "GOOD2" + kExtracting + "BAD9" + kDecompressionErrors + kCrc + kExtracting +
                                       "BAD10" + kCrc + kExtracting + "GOOD3" + kHint;
        if (std::string(quiet) == "-c") {
            EXPECT_EQ(r.out, kBanner + kExtracting + "GOOD1" + kExtracting + "CRC" + afterFirst);
        } else {
            EXPECT_EQ(r.out, afterFirst);
        }
    }
    // A damaged record is passed over too: the run goes on at the next
    // record that is whole.
    Sandbox box;
    box.Write("a.olm", ArchiveWriter().Add(good1).Record(4, "X", {}).Add(good2).End().bytes());
    RunResult r = box.Run({"-c", "a.olm"});
    EXPECT_EQ(r.out, kBanner + kExtracting + "GOOD1" + kProblem + "\r\nSkipped 29 damaged bytes\r\n" + kExtracting +
                         "GOOD2" + kHint);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(box.Read("GOOD2"), Str(good2.content));
}

TEST(OutputPath, AMissingPathIsMade) {
    const Bytes archive = ArchiveWriter().Directory("D").Stored("A", "alpha").DirectoryEnd().End().bytes();
    for (const char* path : {"one/two/three", "one/two/three/", "./one//two/three"}) {
        Sandbox box;
        box.Write("a.olm", archive);
        RunResult r = box.Run({"a.olm", path});
        EXPECT_EQ(r.status, 0) << path << r.out;
        EXPECT_EQ(box.Read("one/two/three/D/A"), "alpha") << path;
        struct stat st;
        ASSERT_EQ(stat(box.Path("one/two").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0777u & ~022u) << path;  // the runner's umask
    }
    // An archive with nothing to extract leaves nothing behind, and neither
    // do listing and testing.
    Sandbox box;
    box.Write("e.olm", ArchiveWriter().End().bytes());
    box.Write("a.olm", archive);
    EXPECT_EQ(box.Run({"e.olm", "not/made"}).status, 0);
    EXPECT_EQ(box.Run({"-t", "a.olm", "D"}).status, 0);
    // Nor does extraction where no pattern selects a member.
    EXPECT_EQ(box.Run({"a.olm", "not/made", "nothing"}).status, 1);
    EXPECT_FALSE(box.Exists("not"));
    // A drive-like prefix is not made: the names go behind it. On Windows
    // it is a drive.
    if (UnderLauncher()) return;
    EXPECT_EQ(box.Run({"a.olm", "x:"}).status, 0);
    EXPECT_EQ(box.Read("x:D/A"), "alpha");
    EXPECT_FALSE(box.Exists("x:"));
}

// A DOS program image of the tests' own making: "MZ", then bytes of no
// program at all.
Bytes ProgramImage(std::size_t size, std::uint32_t seed) {
    Bytes image = RandomBytes(size, seed);
    image[0] = 'M';
    image[1] = 'Z';
    for (std::size_t i = 2; i < image.size(); ++i) {
        if (image[i] == 0x1A) image[i] = 0x1B;  // no marker by chance...
    }
    return image;
}

// ...but these, which look like a record's start and are not one.
void PutDecoys(Bytes& image) {
    for (std::size_t at : {100u, 401u, 777u}) {
        image[at] = 0x1A;
        image[at + 1] = 2;
    }
}

Bytes SelfBlockAt(Bytes image, std::size_t at, std::uint16_t payload, bool quiet) {
    const Bytes block{'{', static_cast<std::uint8_t>(quiet), 1, 1, static_cast<std::uint8_t>(payload),
                      static_cast<std::uint8_t>(payload >> 8), 0, 0, 0, 0, '}'};
    std::copy(block.begin(), block.end(), image.begin() + static_cast<long>(at));
    return image;
}

TEST(DosPrograms, TheArchiveInsideIsFound) {
    const Bytes archive = ArchiveWriter().Description(20, "inside").Stored("A.TXT", "alpha").End().bytes();
    const Bytes members = ArchiveWriter().Stored("A.TXT", "alpha").End().bytes();
    struct Case {
        std::string label;
        Bytes file;
        std::string out;
    };
    std::vector<Case> cases;
    for (std::size_t size : {3001u, 8192u, 40001u}) {
        Bytes image = ProgramImage(size, static_cast<std::uint32_t>(size));
        PutDecoys(image);
        // With the block: it names the archive's start, a description.
        Bytes with = Cat(SelfBlockAt(image, 333, static_cast<std::uint16_t>(size), true), archive);
        cases.push_back({"block " + std::to_string(size), with, kBanner + kDescription + "inside"});
        // Without: the first record that the stream could read on from;
        // the description's empty name is no name of a file.
        cases.push_back({"no block " + std::to_string(size), Cat(image, archive), kBanner + kDescription + "inside"});
        // A block whose offset holds no record is passed over.
        Bytes wrong = Cat(SelfBlockAt(image, 50, static_cast<std::uint16_t>(size + 5), false), members);
        cases.push_back({"wrong block " + std::to_string(size), wrong, kBanner + kExtracting + "A.TXT"});
    }
    for (const Case& c : cases) {
        Sandbox box;
        box.Write("SETUP.EXE", c.file);
        RunResult r = box.Run({"SETUP.EXE"});
        EXPECT_EQ(r.out, c.out) << c.label;
        EXPECT_EQ(r.status, 0) << c.label;
        EXPECT_EQ(box.Read("A.TXT"), "alpha") << c.label;
    }
}

TEST(DosPrograms, NoArchiveInside) {
    Bytes image = ProgramImage(5000, 1);
    PutDecoys(image);
    Sandbox box;
    box.Write("NONE.EXE", image);
    RunResult r = box.Run({"NONE.EXE"});
    EXPECT_EQ(r.out, kBanner + kProblem + kHint);
    EXPECT_EQ(r.status, 1);
    // An archive behind the first 64 KiB is not looked for.
    box.Write("FAR.EXE", Cat(ProgramImage(70000, 2), ArchiveWriter().Stored("A", "a").End().bytes()));
    r = box.Run({"FAR.EXE"});
    EXPECT_EQ(r.out, kBanner + kProblem + kHint);
}

TEST(DosPrograms, AVolumeSetThatStartsInOne) {
    ArchiveWriter w;
    const Member big = MemberOf("BIG", 3, Prose(6000, 11));
    w.Stored("A", "a").Add(big).End();
    const Bytes image = ProgramImage(2345, 12);
    VolumeOptions split;
    split.capacities = {1500};
    split.firstOffset = image.size();
    const std::vector<Bytes> volumes = SplitVolumes(w.bytes(), split);
    ASSERT_GE(volumes.size(), 3u);
    Sandbox box;
    box.Write("SETUP.EXE", Cat(image, volumes[0]));
    for (std::size_t v = 1; v < volumes.size(); ++v) box.Write("SETUP" + std::to_string(v + 1) + ".olm", volumes[v]);
    RunResult r = box.Run({"-k", "SETUP.EXE"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(box.Read("BIG"), Str(big.content));
}

TEST(LongSwitches, HelpAndVersion) {
    Sandbox box;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-q", "--help"}, {"a.olm", "out", "--help"}, {"-x", "--help"}}) {
        RunResult r = box.Run(args);
        EXPECT_EQ(r.out, kUsage) << args[0];
        EXPECT_EQ(r.status, 0) << args[0];
    }
    RunResult r = box.Run({"-q", "nosuch.olm", "--version"});
    EXPECT_EQ(r.out, kBanner + "velt " VELT_VERSION "\n");
    EXPECT_EQ(r.status, 0);
    // Anything else that begins with "--" is a bad switch.
    r = box.Run({"--helpme", "a.olm"});
    EXPECT_EQ(r.out, kUsage);
    EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace velt_test
