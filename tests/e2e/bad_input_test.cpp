// Damaged and hostile archives: each ends with its message and status, and
// nothing outside the output path is touched.
#include <gtest/gtest.h>

#include "tests/support/archive.h"
#include "tests/support/runner.h"
#include "tests/support/test_data.h"
#include "tests/support/texts.h"

namespace velt_test {
namespace {

using namespace texts;

// Builds damaged archives, runs the program on them in a sandbox directory and compares the
// complete console text. The tables pair each archive with its expected text, and a failed run is
// recognised by status 1 and the closing hint. Valid members placed ahead of the damage show how
// far a run gets before it stops. NameOnly does this for bad names: FIRST must come out before the
// second record is refused for its name alone.
Bytes NameOnly(const std::string& name) {
    Member m;
    m.name = name;
    m.content = ToBytes("data");
    return ArchiveWriter().Stored("FIRST", "first").Add(m).End().bytes();
}

TEST(BadInput, RefusedRecords) {
    // A refusal at the very first record prints no extraction line; one behind FIRST has that line
    // between the banner and the problem text.
    const std::string problem = kBanner + kProblem + kHint;
    const std::string first = kBanner + kExtracting + "out/FIRST";
    // The name field is 13 bytes long, so 13 letters leave no place for the ending zero, while 12
    // letters and a zero would fill it properly.
    Bytes nameField13(13, 'N');
    Member noNul;
    noNul.nameField = nameField13;
    noNul.content = ToBytes("x");
    struct Case {
        std::string label;
        Bytes archive;
        std::string out;
    };
    // A record starts with 0x1A and a method byte. The cases break the marker, the method, the
    // header length, the name or the directory nesting; the last one is a later volume given as
    // the first, which has a message of its own.
    const std::vector<Case> cases = {
        {"no marker", ToBytes("PK\x03\x04"), problem},
        {"method 1", ArchiveWriter().Record(1, "X", {}).End().bytes(), problem},
        {"method 4", ArchiveWriter().Record(4, "X", {}).End().bytes(), problem},
        {"method 19", ArchiveWriter().Record(19, "X", {}).End().bytes(), problem},
        {"method 33", ArchiveWriter().Record(33, "X", {}).End().bytes(), problem},
        {"method 35", ArchiveWriter().Record(35, "X", {}).End().bytes(), problem},
        {"method 255", ArchiveWriter().Record(255, "X", {}).End().bytes(), problem},
        {"second marker", Cat(ArchiveWriter().Stored("FIRST", "first").bytes(), ToBytes("\x1B\x00")),
         first + kProblem + kHint},
        {"header cut short", Cat(ToBytes("\x1A\x02"), Bytes(20, 'h')), problem},
        {"header with nothing behind", Bytes(RecordHead(2, NameField("A"), 0, kDate, kTime, 0, 0)), problem},
        {"backslash", NameOnly("A\\B"), first + kProblem + kHint},
        {"slash", NameOnly("A/B"), first + kProblem + kHint},
        {"colon", NameOnly("C:X"), first + kProblem + kHint},
        {"dot", NameOnly("."), first + kProblem + kHint},
        {"dot dot", NameOnly(".."), first + kProblem + kHint},
        {"empty name", NameOnly(""), first + kProblem + kHint},
        {"no NUL", ArchiveWriter().Stored("FIRST", "first").Add(noNul).End().bytes(), first + kProblem + kHint},
        {"directory end at the top", ArchiveWriter().Stored("FIRST", "first").DirectoryEnd().End().bytes(),
         first + kProblem + kHint},
        {"directory named ..", ArchiveWriter().Stored("FIRST", "first").Directory("..").End().bytes(),
         first + kProblem + kHint},
        {"not the first volume", ArchiveWriter().Record(32, "2", {}).End().bytes(), kBanner + kNotFirst + kHint},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.MakeDir("out");
        box.Write("a.olm", c.archive);
        RunResult r = box.Run({"a.olm", "out"});
        EXPECT_EQ(r.out, c.out) << c.label;
        EXPECT_EQ(r.status, 1) << c.label;
        // Quiet mode hides the message, not the hint.
        RunResult quiet = box.Run({"-qo", "a.olm", "out"});
        // This run uses the same box, where out/FIRST may remain from the run before; the "o" in
        // -qo lets it be overwritten without a question.
        EXPECT_EQ(quiet.out, kHint) << c.label;
        Tree tree = box.List();
        // Only the archive, the output directory and FIRST may exist. Erasing an absent key does
        // nothing, so cases that never reach FIRST pass too, and whatever is left over was written
        // by a refused record. The message reads tree.begin() only when the check fails, that is,
        // when the tree has an entry.
        tree.erase("a.olm");
        tree.erase("out");
        tree.erase("out/FIRST");
        EXPECT_TRUE(tree.empty()) << c.label << ": " << tree.begin()->first;
    }
}

TEST(BadInput, TruncatedArchives) {
    // The archive ends with the two bytes 0x1A 0x00. Cutting two removes the end record, cutting
    // one leaves a lone marker; both members are extracted either way, but the run still fails.
    // The first 31 bytes reach into the body of A, so A is announced and then reported as cut
    // short.
    const Bytes whole = ArchiveWriter().Stored("A", "aaaa").Stored("B", "bbbb").End().bytes();
    struct Case {
        std::string label;
        Bytes archive;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"empty file", {}, kBanner + kHint},
        {"one byte 0x1A", ToBytes("\x1A"), kBanner + kHint},
        {"behind a method byte", ToBytes(std::string("\x1A\x02", 2)), kBanner + kHint},
        {"no end record", Bytes(whole.begin(), whole.end() - 2),
         kBanner + kExtracting + "A" + kExtracting + "B" + kHint},
        {"end record cut", Bytes(whole.begin(), whole.end() - 1),
         kBanner + kExtracting + "A" + kExtracting + "B" + kHint},
        {"inside a member", Bytes(whole.begin(), whole.begin() + 31),
         kBanner + kExtracting + "A" + kCutShort + kHint},
        {"skipped body past the end", ArchiveWriter().Record(22, "", {}, 1000000).End().bytes(), kBanner + kHint},
        {"skipped body of 4 GB", ArchiveWriter().Record(22, "", {}, 0xFFFFFFFF).End().bytes(), kBanner + kHint},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.Write("a.olm", c.archive);
        RunResult r = box.Run({"a.olm"});
        EXPECT_EQ(r.out, c.out) << c.label;
        EXPECT_EQ(r.status, 1) << c.label;
    }
}

TEST(BadInput, SizesFarBeyondTheFile) {
    // The claimed sizes include the largest 32-bit value and both sides of the signed limit. Added
    // to a file position in 32 bits they could wrap: 0xFFFFFFF0 plus 16 gives 0. The last one is
    // merely larger than the file.
    for (std::uint32_t size : {0xFFFFFFFFu, 0xFFFFFFF0u, 0x80000000u, 0x7FFFFFFFu, 0x7FFFFFFEu, 1000000u}) {
        Member m;
        m.name = "HUGE";
        m.content = ToBytes("tiny");
        // Only the size in the header is changed; the body stays the four bytes of "tiny".
        m.compressedSize = size;
        Sandbox box;
        box.Write("a.olm", ArchiveWriter().Stored("A", "a").Add(m).End().bytes());
        RunResult r = box.Run({"a.olm"});
        // The member runs to the end of the file, which cuts it short.
        EXPECT_EQ(r.out, kBanner + kExtracting + "A" + kExtracting + "HUGE" + kCutShort + kHint) << size;
        EXPECT_EQ(r.status, 1) << size;
        // The member ahead of the damaged one must be complete, whatever size the next header
        // claims.
        EXPECT_EQ(box.Read("A"), "a");
    }
}

TEST(BadInput, ArchiveThatIsADirectory) {
    Sandbox box;
    box.MakeDir("a.olm");
    RunResult r = box.Run({"a.olm"});
    // A directory can be opened for reading on POSIX systems and fails at the first read, hence
    // the message about reading and not the one about opening.
    EXPECT_EQ(r.out, kBanner + kCannotRead + kHint);
    EXPECT_EQ(r.status, 1);
    r = box.Run({"-q", "a.olm"});
    // Quiet mode drops the banner here but not the read error, unlike the problem text of a
    // refused record.
    EXPECT_EQ(r.out, kCannotRead + kHint);
}

TEST(BadInput, NestingBeyondTheRoomOfTheOutputPath) {
    // Eleven-character names take 12 bytes a level: with 200 bytes of room
    // the 17th level has fewer than the 13 a record needs.
    ArchiveWriter w;
    // Counting from 10 keeps the number at two digits, so every name has eleven characters and
    // takes twelve bytes with its slash. Sixteen levels use 192 of the 200 bytes and leave 8.
    for (int i = 0; i < 20; ++i) w.Directory("DIRECTORY" + std::to_string(10 + i));
    w.Stored("DEEP", "deep").End();
    Sandbox box;
    box.MakeDir("out");
    box.Write("a.olm", w.bytes());
    RunResult r = box.Run({"-q", "a.olm", "out"});
    EXPECT_EQ(r.out, kHint);
    EXPECT_EQ(r.status, 1);
    std::string path = "out";
    // The sixteen levels that fit are DIRECTORY10 to DIRECTORY25. They stay on disk although the
    // run fails, and DIRECTORY26 is the first that must not appear.
    for (int i = 0; i < 16; ++i) path += "/DIRECTORY" + std::to_string(10 + i);
    EXPECT_TRUE(box.Exists(path));
    EXPECT_FALSE(box.Exists(path + "/DIRECTORY26"));
    // With the room used up by a long typed path nothing overflows either.
    const std::string longName(3000, 'p');
    r = box.Run({"-q", "a.olm", longName});
    // Only the status is compared for this run; its console text is left open.
    EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace velt_test
