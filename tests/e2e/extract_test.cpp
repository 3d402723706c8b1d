// Whole archives of stored and run-length members, end to end: files,
// dates, console bytes and exit status.
#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>

#include "tests/support/archive.h"
#include "tests/support/runner.h"
#include "tests/support/texts.h"

namespace velt_test {
namespace {

using namespace texts;

// Sets just the name, method and plain content, leaving the date, CRC and password at the defaults
// of Member so that a test can override them one at a time. The content is given unpacked whatever
// the method; ArchiveWriter takes care of the encoding. A member whose date is left alone is
// expected to come out with kDate and kTime.
Member Make(const std::string& name, int method, const std::string& content) {
    Member m;
    m.name = name;
    m.method = method;
    m.content = ToBytes(content);
    return m;
}

// The path must be the one the program prints, output directory included, as in "out/OLD/A".
// Expected output is these pieces joined with nothing between them.
std::string Line(const std::string& path) {
    return kExtracting + path;
}

// The output directory is named on the command line but made only when a member needs it, so an
// archive without members must not leave an empty "out" behind.
TEST(Extract, OnlyTheEndRecord) {
    Sandbox box;
    box.Write("a.olm", ArchiveWriter().End().bytes());
    RunResult r = box.Run({"a.olm", "out"});
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(box.Exists("out"));
}

TEST(Extract, StoredAndRunLengthMembersWithTheirDates) {
    // A member without data must still create its file, with either method.
    Member empty2 = Make("EMPTY2", 2, "");
    Member empty3 = Make("EMPTY3", 3, "");
    // Long runs, a short run of 0x90, bytes that do not repeat and a tail of zero bytes. The zeros
    // would be lost if the content were ever handled as a C string.
    Member runs = Make("RUNS.BIN", 3, std::string(1000, 'a') + std::string(3, '\x90') + "xyz" + std::string(300, '\0'));
    // A DOS date holds the year since 1980 from bit 9, the month from bit 5 and the day below: 15
    // << 9 | 12 << 5 | 31 is 8095, for 31 December 1995. The shifts bind tighter than the ors.
    runs.date = (1995 - 1980) << 9 | 12 << 5 | 31;
    // DOS time counts seconds in steps of two, so the 29 stands for 58 and the whole is 23:59:58.
    runs.time = 23 << 11 | 59 << 5 | 29;
    Member text = Make("READ.ME", 2, "plain text\r\n");
    // The lowest valid DOS date, 1 January 1980, here at midnight.
    text.date = (1980 - 1980) << 9 | 1 << 5 | 1;
    text.time = 0;
    Sandbox box;
    box.Write("a.olm", ArchiveWriter().Add(empty2).Add(empty3).Add(runs).Add(text).End().bytes());
    RunResult r = box.Run({"a.olm"});
    EXPECT_EQ(r.out, kBanner + Line("EMPTY2") + Line("EMPTY3") + Line("RUNS.BIN") + Line("READ.ME"));
    EXPECT_EQ(r.status, 0);
    Tree tree = box.List();
    // Four members and the archive itself. The count is checked before the lookups, as operator[]
    // adds a name that is absent.
    ASSERT_EQ(tree.size(), 5u);
    EXPECT_EQ(tree["EMPTY2"].bytes, "");
    EXPECT_EQ(tree["EMPTY3"].bytes, "");
    EXPECT_EQ(tree["RUNS.BIN"].bytes, std::string(runs.content.begin(), runs.content.end()));
    EXPECT_EQ(tree["READ.ME"].bytes, "plain text\r\n");
    EXPECT_EQ(tree["RUNS.BIN"].mtime, DosToUnix(runs.date, runs.time));
    EXPECT_EQ(tree["READ.ME"].mtime, DosToUnix(text.date, text.time));
    EXPECT_EQ(tree["EMPTY2"].mtime, DosToUnix(kDate, kTime));
    EXPECT_EQ(tree["READ.ME"].mode & 0777, 0644u);  // 0666 less the umask of 022
}

TEST(Extract, NestedDirectoriesAndTheirReturn) {
    Sandbox box;
    box.MakeDir("out");
    box.MakeDir("out/OLD");  // an existing directory is used as it is
    box.Write("a.olm", ArchiveWriter()
                           .Directory("OLD")
                           .Stored("A", "a")
                           .Directory("NEW")
                           .Stored("B", "b")
                           .DirectoryEnd()
                           .Stored("C", "c")
                           .DirectoryEnd()
                           .Stored("D", "d")
                           .End()
                           .bytes());
    RunResult r = box.Run({"a.olm", "out"});
    // C follows the first directory end and lands back in OLD; D follows the second and lands in
    // the output directory itself.
    EXPECT_EQ(r.out, kBanner + Line("out/OLD/A") + Line("out/OLD/NEW/B") + Line("out/OLD/C") + Line("out/D"));
    EXPECT_EQ(r.status, 0);
    Tree tree = box.List("out");
    // OLD, OLD/A, OLD/NEW, OLD/NEW/B, OLD/C and D.
    EXPECT_EQ(tree.size(), 6u);
    EXPECT_TRUE(tree["OLD/NEW"].directory);
    EXPECT_EQ(tree["OLD/NEW/B"].bytes, "b");
    EXPECT_EQ(tree["OLD/C"].bytes, "c");
    EXPECT_EQ(tree["D"].bytes, "d");
}

// A and C have no extracting line because a description was shown just before them, while B and D
// do have one. The items of types 1 and 2 show nothing, so they do not take D's line away.
TEST(Extract, DescriptionsStandInForTheNextLine) {
    Sandbox box;
    const std::string longText(100, 'L');
    box.Write("a.olm", ArchiveWriter()
                           .Description(20, "The archive")
                           .Stored("A", "a")
                           .Stored("B", "b")
                           .Description(21, longText)
                           .Stored("C", "c")
                           .Info(21, {InfoItem{1, ToBytes("skipped"), std::nullopt},
                                      InfoItem{2, ToBytes("too"), std::nullopt}})
                           .Stored("D", "d")
                           .Description(20, "ABC")
                           .Directory("SUB")  // a directory start clears the description
                           .Stored("E", "e")
                           .End()
                           .bytes());
    RunResult r = box.Run({"a.olm"});
    // Of the 100 characters in longText only the first 59 are shown.
    EXPECT_EQ(r.out, kBanner + kDescription + "The archive" + Line("B") + kItemDescription + longText.substr(0, 59) +
                         Line("D") + kDescription + "ABC" + Line("SUB/E"));
    EXPECT_EQ(r.status, 0);
}

// The third field of an InfoItem overrides the length written for it, which lets a case state a
// length that does not fit its data. None of these is a failure: the member is still extracted and
// the status stays 0.
TEST(Extract, DescriptionItemsThatShowNothing) {
    struct Case {
        std::vector<InfoItem> items;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {{InfoItem{0, {}, std::nullopt}}, ""},                       // no data
        {{InfoItem{0, ToBytes("x"), std::uint16_t{0}}}, ""},         // length 0
        {{InfoItem{0, ToBytes("abc"), std::uint16_t{2}}}, ""},       // shorter than its own head
        {{InfoItem{0, ToBytes("abc"), std::uint16_t{200}}}, ""},     // past the record's body
        {{InfoItem{3, ToBytes("x"), std::nullopt}, InfoItem{0, ToBytes("ok"), std::nullopt}}, "o"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.Write("a.olm", ArchiveWriter().Info(20, c.items).Stored("A", "a").End().bytes());
        RunResult r = box.Run({"a.olm"});
        // Only a description that was really shown replaces the extracting line. In the last case
        // the type 3 item is passed over and "ok" appears as "o", without its final byte.
        std::string expected = kBanner + (c.shown.empty() ? Line("A") : kDescription + c.shown);
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(box.Read("A"), "a");
    }
}

// Without -c the first failure ends the run: B stays on disk with its full content, C is never
// reached. The failure message appears in spite of -q.
TEST(Extract, CrcMismatchInTheSecondOfThree) {
    Member bad = Make("B", 3, "bbbbbbbb");
    bad.crc = 0x1234;
    Sandbox box;
    box.Write("a.olm", ArchiveWriter().Stored("A", "a").Add(bad).Stored("C", "c").End().bytes());
    RunResult r = box.Run({"-q", "a.olm"});
    EXPECT_EQ(r.out, kCrc);
    EXPECT_EQ(r.status, 1);
    Tree tree = box.List();
    EXPECT_EQ(tree["B"].bytes, "bbbbbbbb");  // written whole and dated
    EXPECT_EQ(tree["B"].mtime, DosToUnix(kDate, kTime));
    EXPECT_EQ(tree.count("C"), 0u);
}

TEST(Extract, ExistingFiles) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string out;
        int status;
        std::string b, c;  // what B and C hold afterwards ("-" for absent)
    };
    const std::string ask = kExists + "B" + kOverwrite;
    // Answering n ends the whole run with status 0, so C is missing too; input that ends before an
    // answer does the same with status 1. With -q nothing is asked and the y on the input has no
    // effect: the run stops at B as if refused. Only -o replaces without asking.
    const std::vector<Case> cases = {
        // The question comes before the member's extracting line.
        {{"a.olm"}, "n\n", kBanner + Line("A") + ask, 0, "old", "-"},
        {{"a.olm"}, "y\n", kBanner + Line("A") + ask + Line("B") + Line("C"), 0, "new", "c"},
        {{"a.olm"}, "maybe\nY\n", kBanner + Line("A") + ask + kRespond + Line("B") + Line("C"), 0, "new", "c"},
        {{"a.olm"}, "", kBanner + Line("A") + ask, 1, "old", "-"},
        {{"-o", "a.olm"}, "", kBanner + Line("A") + Line("B") + Line("C"), 0, "new", "c"},
        {{"-q", "a.olm"}, "y\n", "", 0, "old", "-"},
        {{"-qo", "a.olm"}, "", "", 0, "new", "c"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.Write("a.olm", ArchiveWriter().Stored("A", "a").Stored("B", "new").Stored("C", "c").End().bytes());
        box.Write("B", std::string("old"));
        RunResult r = box.Run(c.args, c.input);
        EXPECT_EQ(r.out, c.out) << c.input;
        EXPECT_EQ(r.status, c.status) << c.input;
        EXPECT_EQ(box.Read("A"), "a");
        EXPECT_EQ(box.Read("B"), c.b) << c.input;
        EXPECT_EQ(box.Exists("C") ? box.Read("C") : "-", c.c) << c.input;
    }
}

TEST(Extract, ReplacedFileIsTruncatedInPlace) {
    Sandbox box;
    box.Write("a.olm", ArchiveWriter().Stored("B", "new").End().bytes());
    // Longer than the new content, so bytes left over from a missing truncation would show, and
    // with a mode other than the 0644 a new file gets.
    box.Write("B", std::string(5000, 'o'), 0640);
    RunResult r = box.Run({"-o", "a.olm"});
    EXPECT_EQ(r.status, 0);
    Tree tree = box.List();
    EXPECT_EQ(tree["B"].bytes, "new");
    EXPECT_EQ(tree["B"].mode, 0640u);  // the same file, not a new one
}

TEST(Extract, WhatStandsInTheWayIsNeverWritten) {
    // A read-only file, a directory, and links to a file and to nowhere:
    // "Unable to create file" without a question, with -o too, also as root.
    struct Case {
        std::string what;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"readonly", {"a.olm"}}, {"readonly", {"-o", "a.olm"}}, {"directory", {"a.olm"}},
        {"directory", {"-o", "a.olm"}}, {"link", {"a.olm"}}, {"link", {"-o", "a.olm"}},
        {"dangling", {"a.olm"}}, {"dangling", {"-o", "a.olm"}},
    };
    for (const Case& c : cases) {
        // Wine shows a Unix link as the file or the nothing it leads to.
        if (UnderLauncher() && (c.what == "link" || c.what == "dangling")) continue;
        Sandbox box;
        box.Write("a.olm", ArchiveWriter().Stored("A", "a").Stored("B", "new").Stored("C", "c").End().bytes());
        box.Write("target", std::string("keep"));
        if (c.what == "readonly") box.Write("B", std::string("old"), 0444);
        if (c.what == "directory") box.MakeDir("B");
        if (c.what == "link") box.Symlink("target", "B");
        if (c.what == "dangling") box.Symlink("nowhere", "B");
        RunResult r = box.Run(c.args);
        EXPECT_EQ(r.out, kBanner + Line("A") + kCannotCreate + "B") << c.what;
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(box.Read("target"), "keep") << c.what;
        EXPECT_FALSE(box.Exists("nowhere")) << c.what;
        EXPECT_FALSE(box.Exists("C")) << c.what;
        if (c.what == "readonly") {
            EXPECT_EQ(box.Read("B"), "old");
        }
    }
}

TEST(Extract, AnOutputDirectoryThatCannotBeMade) {
    // A file stands where a directory of the output path would go.
    Sandbox box;
    box.Write("a.olm", ArchiveWriter().Stored("A", "a").End().bytes());
    box.Write("file", std::string("in the way"));
    RunResult r = box.Run({"-q", "a.olm", "file/nothere"});
    EXPECT_EQ(r.out, "");  // written before the failure: hidden
    EXPECT_EQ(r.status, 1);
    r = box.Run({"a.olm", "file/nothere"});
    // The message names the full path of the member, not the directory that could not be made.
    EXPECT_EQ(r.out, kBanner + kCannotCreate + "file/nothere/A");
}

// The members are locked with "Key" and "KEY" and opened with "key": case does not matter.
TEST(Extract, Passwords) {
    Member a = Make("A", 3, std::string(3000, 'x') + "tail");
    a.password = "Key";
    Member b = Make("B", 2, "second member starts the cycle again");
    b.password = "KEY";
    Sandbox box;
    box.Write("a.olm", ArchiveWriter().Add(a).Add(b).End().bytes());
    RunResult r = box.Run({"-gkey", "a.olm"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.Read("A"), std::string(3000, 'x') + "tail");
    EXPECT_EQ(box.Read("B"), "second member starts the cycle again");

    Sandbox wrong;
    wrong.Write("a.olm", ArchiveWriter().Add(a).End().bytes());
    r = wrong.Run({"-gkez", "a.olm"});
    // A wrong password is not noticed beforehand; it shows only as a CRC failure once the member
    // has been unpacked.
    EXPECT_EQ(r.out, kBanner + Line("A") + kCrc);
    EXPECT_EQ(r.status, 1);
    // The run before leaves A behind. Without -o this one would stop at the overwrite question,
    // and the empty input would give status 1 for the wrong reason.
    r = wrong.Run({"-o", "a.olm"});  // no password at all
    EXPECT_EQ(r.status, 1);
}

TEST(Extract, FullDisk) {
    Sandbox box;
    Member big = Make("BIG", 2, std::string(100000, 'z'));
    box.Write("a.olm", ArchiveWriter().Stored("A", "first").Add(big).Stored("C", "c").End().bytes());
    RunOptions options;
    // The limit holds for each file by itself: A fits, while BIG breaks off halfway through its
    // 100000 bytes.
    options.fileSizeLimit = 50000;
    box.MakeDir("out");
    RunResult r = box.Run({"-q", "a.olm", "out"}, "", options);
    EXPECT_EQ(r.out, kCannotWrite);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(box.Read("out/A"), "first");
    EXPECT_EQ(box.Read("out/BIG"), std::string(50000, 'z'));  // as far as it was written
    EXPECT_FALSE(box.Exists("out/C"));
}

}  // namespace
}  // namespace velt_test
