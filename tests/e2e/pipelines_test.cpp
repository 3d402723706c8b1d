// Pipelines: members picked by pattern, members to standard output, and an
// archive read from a pipe or under a name without an extension. End to end
// through real pipes, FIFOs and descriptors, and in-process for the tables.
#include <gtest/gtest.h>

#include <set>

#include "tests/support/archive.h"
#include "tests/support/in_process.h"
#include "tests/support/json_lines.h"
#include "tests/support/runner.h"
#include "tests/support/test_data.h"
#include "tests/support/texts.h"
#include "tests/support/volumes.h"

namespace velt_test {
namespace {

using namespace texts;

std::string Text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// The archive split into volumes of `capacity` bytes, as s.olm, s2.olm, ...
std::vector<Bytes> WriteSet(const Sandbox& box, const Bytes& archive, std::size_t capacity) {
    VolumeOptions options;
    options.capacities = {capacity};
    const std::vector<Bytes> volumes = SplitVolumes(archive, options);
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        box.Write(i == 0 ? "s.olm" : "s" + std::to_string(i + 1) + ".olm", volumes[i]);
    }
    return volumes;
}

std::string NoMatch(const std::string& pattern) {
    return kNoMatch + pattern + "\r\n";
}

// README.TXT, DOCS/USAGE.TXT, DOCS/SUB/DEEP.TXT, EMPTY/, a name with the
// 3-byte character U+2591 (stored 0xB0) and one that begins with "-".
Bytes Sample() {
    ArchiveWriter w;
    w.Stored("README.TXT", "readme");
    w.Directory("DOCS").Stored("USAGE.TXT", "usage").Directory("SUB").Stored("DEEP.TXT", "deep");
    w.DirectoryEnd().DirectoryEnd();
    w.Directory("EMPTY").DirectoryEnd();
    Member shade = MemberOf("", 2, ToBytes("shade"));
    shade.nameField = NameField("\xB0.TXT");
    w.Add(shade);
    w.Stored("-DASH", "dash");
    return w.End().bytes();
}

// The paths that a listing of the run shows: members and directories.
std::set<std::string> Listed(const std::string& out) {
    std::set<std::string> paths;
    auto objects = ParseJsonLines(out);
    EXPECT_TRUE(objects) << out;
    if (!objects) return paths;
    for (JsonValue& o : *objects) {
        if (o.object.count("path") != 0 && o.object["type"].text != "dirend") paths.insert(o.object["path"].text);
    }
    return paths;
}

TEST(Patterns, SelectMembersAndTheirDirectories) {
    const std::string shade = "\xE2\x96\x91.TXT";
    struct Case {
        std::vector<std::string> patterns;
        std::set<std::string> listed;
        std::string unmatched;  // the messages, in argument order
    };
    const std::vector<Case> cases = {
        {{"readme.txt"}, {"README.TXT"}, ""},                  // letters in either case
        {{"*DEEP*"}, {"DOCS/", "DOCS/SUB/", "DOCS/SUB/DEEP.TXT"}, ""},  // "*" crosses "/"; parents first
        {{"DOCS"}, {"DOCS/", "DOCS/USAGE.TXT", "DOCS/SUB/", "DOCS/SUB/DEEP.TXT"}, ""},
        {{"docs/"}, {"DOCS/", "DOCS/USAGE.TXT", "DOCS/SUB/", "DOCS/SUB/DEEP.TXT"}, ""},
        {{"DOCS/SUB"}, {"DOCS/", "DOCS/SUB/", "DOCS/SUB/DEEP.TXT"}, ""},
        {{"EMPTY"}, {"EMPTY/"}, ""},                           // a directory alone is selected
        {{"?.TXT"}, {shade}, ""},                              // "?" is one character
        {{"??.TXT", "???.TXT"}, {}, NoMatch("??.TXT") + NoMatch("???.TXT")},
        {{"?DASH"}, {"-DASH"}, ""},
        {{"DOC", "README.TXT", "*.NONE"}, {"README.TXT"}, NoMatch("DOC") + NoMatch("*.NONE")},
        {{"*"}, {"README.TXT", "DOCS/", "DOCS/USAGE.TXT", "DOCS/SUB/", "DOCS/SUB/DEEP.TXT", "EMPTY/", shade, "-DASH"},
         ""},
    };
    Sandbox box;
    box.Write("a.olm", Sample());
    for (const Case& c : cases) {
        std::vector<std::string> args{"-j", "a.olm"};
        args.insert(args.end(), c.patterns.begin(), c.patterns.end());
        const RunResult json = box.Run(args);
        EXPECT_EQ(Listed(json.out), c.listed) << c.patterns[0];
        EXPECT_EQ(json.status, c.unmatched.empty() ? 0 : 1) << c.patterns[0];
        // Extraction makes what listing shows, and says what matched nothing.
        Sandbox out;
        out.Write("a.olm", Sample());
        args = {"-q", "a.olm", "x"};
        args.insert(args.end(), c.patterns.begin(), c.patterns.end());
        const RunResult made = out.Run(args);
        EXPECT_EQ(made.out, c.unmatched) << c.patterns[0];
        std::set<std::string> tree;
        for (const auto& [path, entry] : out.List("x")) tree.insert(entry.directory ? path + "/" : path);
        EXPECT_EQ(tree, c.listed) << c.patterns[0];
    }
}

// Not under wine: Windows arguments are UTF-16: a byte that is not UTF-8 cannot be typed.
TEST(Patterns, StoredBytesWithEAlone) {
    Sandbox box;
    box.Write("a.olm", Sample());
    // One byte for "?", in the listing and in JSON (which translates the path).
    RunResult r = box.Run({"-j", "-e", "a.olm", "?.TXT"});
    EXPECT_EQ(Listed(r.out), std::set<std::string>{"\xE2\x96\x91.TXT"}) << r.out;
    EXPECT_EQ(r.status, 0);
    r = box.Run({"-l", "-e", "-q", "a.olm", "\xB0*"});
    EXPECT_NE(r.out.find(" \xB0.TXT\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
    r = box.Run({"-j", "a.olm", "\xB0*"});  // translated, the byte is no character of the path
    EXPECT_EQ(r.status, 1);
}

TEST(Patterns, UnmatchedInEveryMode) {
    Sandbox box;
    box.Write("a.olm", ArchiveWriter().Stored("A", "a").End().bytes());
    // Shown in quiet mode too: ExitCode is set first.
    RunResult r = box.Run({"-q", "a.olm", ".", "", "B"});
    EXPECT_EQ(r.out, "");  // an empty pattern is a usage fault, hidden by -q
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(box.Exists("A"));
    r = box.Run({"-q", "a.olm", ".", "B", "A"});
    EXPECT_EQ(r.out, NoMatch("B"));
    EXPECT_EQ(r.status, 1);
    r = box.Run({"-t", "a.olm", "B"});
    EXPECT_EQ(r.out, kBanner + NoMatch("B") + "0 tested, 0 failed\n");
    EXPECT_EQ(r.status, 1);
    // JSON: an object for each, before the summary; bytes that are not UTF-8
    // become U+FFFD.
    r = box.Run({"-tj", "a.olm", "B\xFF", "A", "C"});
    auto objects = ParseJsonLines(r.out);
    ASSERT_TRUE(objects) << r.out;
    ASSERT_EQ(objects->size(), 4u);
    EXPECT_EQ((*objects)[1].keys, (std::vector<std::string>{"type", "pattern"}));
    EXPECT_EQ((*objects)[1].object["type"].text, "unmatched");
    EXPECT_EQ((*objects)[1].object["pattern"].text, "B\xEF\xBF\xBD");
    EXPECT_EQ((*objects)[2].object["pattern"].text, "C");
    EXPECT_EQ((*objects)[3].object["summary"].object["files"].number, 1u);
    EXPECT_TRUE((*objects)[3].object["summary"].object["complete"].flag);
    EXPECT_EQ(r.status, 1);
    // Not reached without the end record.
    box.Write("cut.olm", ArchiveWriter().Stored("A", "a").bytes());
    r = box.Run({"-q", "cut.olm", ".", "B"});
    EXPECT_EQ(r.out, kHint);
}

TEST(Patterns, PassedMembersAskNothingAndCountNothing) {
    const Member big = MemberOf("BIG", 3, Prose(30000, 1));
    ArchiveWriter w;
    w.Description(20, "The set");
    w.Add(MemberOf("A", 10, Prose(3000, 2))).Add(big).Add(MemberOf("C", 8, Prose(2000, 3)));
    w.End();
    Sandbox box;
    box.Write("a.olm", w.bytes());
    box.MakeDir("out");
    box.Write("out/A", std::string("old"));
    box.Write("out/C", std::string("old"));
    // A passed member is asked nothing, and its description-less line is gone.
    RunResult r = box.Run({"a.olm", "out", "BIG"});
    EXPECT_EQ(r.out, kBanner + kDescription + "The set" + kExtracting + "out/BIG");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.Read("out/BIG"), Text(big.content));
    EXPECT_EQ(box.Read("out/A"), "old");
    // -n passes an existing member over, and it counts as selected.
    r = box.Run({"-n", "a.olm", "out", "A", "BIG"});
    EXPECT_EQ(r.out, kBanner + kDescription + "The set" + kSkipping + "out/A" + kSkipping + "out/BIG");
    EXPECT_EQ(r.status, 0);
    // Listing and testing count only what was selected.
    r = box.Run({"-lq", "a.olm", "C", "A"});
    EXPECT_NE(r.out.find("   The set\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" 2 files, 0 directories\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("BIG"), std::string::npos);
    r = box.Run({"-tq", "a.olm", "BIG"});
    EXPECT_EQ(r.out, "1 tested, 0 failed\n");
}

TEST(Patterns, WithContinueAndAcrossVolumes) {
    // A CRC failure among the selected members goes on with -c.
    Member bad = MemberOf("BAD", 2, ToBytes("bad"));
    bad.crc = 0x1234;
    Sandbox box;
    box.Write("a.olm", ArchiveWriter().Add(bad).Stored("GOOD", "good").Stored("NO", "no").End().bytes());
    RunResult r = box.Run({"-c", "a.olm", "out", "?OO?", "B*"});
    EXPECT_EQ(r.out, kBanner + kExtracting + "out/BAD" + kCrc + kExtracting + "out/GOOD");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(box.Exists("out/NO"));

    // A set whose selected member is split over three volumes; the others
    // are passed over, the volumes followed as usual.
    const Member split = MemberOf("SPLIT", 3, RandomBytes(12000, 4));
    ArchiveWriter w;
    w.Add(MemberOf("BEFORE", 3, Prose(3000, 5))).Add(split).Add(MemberOf("AFTER", 2, Prose(900, 6))).End();
    Sandbox set;
    ASSERT_GE(WriteSet(set, w.bytes(), 3500).size(), 3u);
    r = set.Run({"-k", "s", "out", "SPLIT"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(set.Read("out/SPLIT"), Text(split.content));
    EXPECT_EQ(set.List("out").size(), 1u);
    r = set.Run({"-tk", "s", "SPLIT"});
    EXPECT_EQ(r.out, kBanner + "OK SPLIT\n1 tested, 0 failed\n");
}

TEST(Patterns, DirectoriesAreListedWithTheirOwnRecords) {
    ArchiveWriter w;
    w.Directory("A").Directory("B").Stored("X", "x").DirectoryEnd().Stored("Y", "y").DirectoryEnd().End();
    Sandbox box;
    box.Write("a.olm", w.bytes());
    const RunResult r = box.Run({"-j", "a.olm", "A/B/X"});
    auto objects = ParseJsonLines(r.out);
    ASSERT_TRUE(objects) << r.out;
    std::vector<std::string> seen;
    for (JsonValue& o : *objects) {
        if (o.object.count("type")) seen.push_back(o.object["type"].text + " " + o.object["path"].text);
    }
    // Y's directory end is written as A's was: A was listed for X.
    EXPECT_EQ(seen, (std::vector<std::string>{"dir A/", "dir A/B/", "file A/B/X", "dirend A/B/", "dirend A/"}));
    EXPECT_EQ((*objects)[0].object["method"].number, 30u);
    EXPECT_EQ((*objects)[0].object["volume"].number, 1u);
    EXPECT_EQ(objects->back().object["summary"].object["dirs"].number, 2u);
}

// Members to standard output: their bytes and nothing else, console text
// on standard error.
TEST(StandardOutput, MembersInArchiveOrder) {
    const Member a = MemberOf("A.TXT", 10, Prose(5000, 7));
    const Member b = MemberOf("B.BIN", 8, Binary(7000, 8));
    ArchiveWriter w;
    w.Add(a).Directory("D").Add(b).DirectoryEnd().Stored("C", "c").End();
    Sandbox box;
    box.Write("a.olm", w.bytes());
    const Tree before = box.List();
    RunResult r = box.Run({"-p", "a.olm", "B.BIN"});
    EXPECT_EQ(r.out, "");  // B.BIN is D/B.BIN
    EXPECT_EQ(r.err, kBanner + NoMatch("B.BIN"));
    EXPECT_EQ(r.status, 1);
    r = box.Run({"a.olm", "-p", "*B.BIN"});
    EXPECT_EQ(r.out, Text(b.content));
    EXPECT_EQ(r.err, kBanner + kExtracting + "D/B.BIN");
    EXPECT_EQ(r.status, 0);
    r = box.Run({"-p", "a.olm"});
    EXPECT_EQ(r.out, Text(a.content) + Text(b.content) + "c");
    EXPECT_EQ(r.err, kBanner + kExtracting + "A.TXT" + kExtracting + "D/B.BIN" + kExtracting + "C");
    r = box.Run({"-pq", "a.olm", "C", "A*"});
    EXPECT_EQ(r.out, Text(a.content) + "c");
    EXPECT_EQ(r.err, "");
    // Nothing was made, and an existing file is never asked about.
    box.Write("A.TXT", std::string("old"));
    r = box.Run({"-p", "a.olm", "A.TXT"}, "y\n");
    EXPECT_EQ(r.out, Text(a.content));
    EXPECT_EQ(box.Read("A.TXT"), "old");
    EXPECT_EQ(box.List().size(), before.size() + 1);
    // With -l, -t or -j it is the usage text, on standard error.
    for (const char* mode : {"-l", "-t", "-j"}) {
        r = box.Run({"-p", mode, "a.olm"});
        EXPECT_EQ(r.out, "") << mode;
        EXPECT_EQ(r.err, kUsage) << mode;
        EXPECT_EQ(r.status, 1) << mode;
    }
}

TEST(StandardOutput, ACrcFailureIsWrittenWholeFirst) {
    Member bad = MemberOf("BAD", 3, Prose(2000, 9));
    bad.crc = static_cast<std::uint16_t>(ReferenceCrc16(bad.content) ^ 1);
    Sandbox box;
    box.Write("a.olm", ArchiveWriter().Add(bad).Stored("NEXT", "next").End().bytes());
    RunResult r = box.Run({"-p", "a.olm"});
    EXPECT_EQ(r.out, Text(bad.content));
    // The one member checked failed: the run suggests a password.
    EXPECT_EQ(r.err, kBanner + kExtracting + "BAD" + kCrc +
                         "velt: every member failed its check: the archive may be garbled; give its password with -g\n");
    EXPECT_EQ(r.status, 1);
    r = box.Run({"-pcq", "a.olm"});
    EXPECT_EQ(r.out, Text(bad.content) + "next");
    EXPECT_EQ(r.err, kCrc + kExtracting + "NEXT");  // quiet no more once the run has failed
    EXPECT_EQ(r.status, 1);
}

TEST(StandardOutput, AVolumeSet) {
    const Member m = MemberOf("M", 2, RandomBytes(9000, 10));
    ArchiveWriter w;
    w.Add(MemberOf("A", 2, Prose(500, 11))).Add(m).End();
    Sandbox box;
    ASSERT_GE(WriteSet(box, w.bytes(), 3000).size(), 3u);
    RunResult r = box.Run({"-pk", "s", "M"});
    EXPECT_EQ(r.out, Text(m.content));
    EXPECT_EQ(r.err, kBanner + kExtracting + "M");
    EXPECT_EQ(r.status, 0);
    // Without -k the disk prompts are asked, on standard error.
    r = box.Run({"-p", "s", "M"}, "y\ny\ny\ny\ny\n");
    EXPECT_EQ(r.out, Text(m.content));
    EXPECT_NE(r.err.find(kChangeTo + "archive disk 2" + kContinue), std::string::npos) << r.err;
}

// An archive from a pipe, in every mode.
TEST(Pipes, EveryModeFromStandardInput) {
    const Member big = MemberOf("BIG", 2, RandomBytes(70000, 12));
    const Member z = MemberOf("Z", 10, Prose(4000, 13));
    ArchiveWriter w;
    w.Add(big).Directory("D").Add(z).DirectoryEnd().End();
    const std::string archive = Text(w.bytes());
    Sandbox box;
    RunOptions pipe;
    pipe.inputIsPipe = true;
    RunResult r = box.Run({"-", "out"}, archive, pipe);
    EXPECT_EQ(r.out, kBanner + kExtracting + "out/BIG" + kExtracting + "out/D/Z");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.Read("out/D/Z"), Text(z.content));
    // What a pattern passes over is read and dropped.
    r = box.Run({"-p", "-", "D"}, archive, pipe);
    EXPECT_EQ(r.out, Text(z.content));
    EXPECT_EQ(r.status, 0);
    r = box.Run({"-tq", "-"}, archive, pipe);
    EXPECT_EQ(r.out, "2 tested, 0 failed\n");
    r = box.Run({"-lq", "-", "*Z"}, archive, pipe);
    EXPECT_NE(r.out.find(" D/Z\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("BIG"), std::string::npos);
    r = box.Run({"-n", "-", "out"}, archive, pipe);
    EXPECT_EQ(r.out, kBanner + kSkipping + "out/BIG" + kSkipping + "out/D/Z");
    EXPECT_EQ(r.status, 0);
    r = box.Run({"-j", "-"}, archive, pipe);
    auto objects = ParseJsonLines(r.out);
    ASSERT_TRUE(objects) << r.out;
    EXPECT_EQ(objects->back().object["summary"].object["archive"].text, "-");
    EXPECT_EQ(objects->back().object["summary"].object["files"].number, 2u);
}

// Not under wine: FIFOs and inherited descriptors beyond the standard three do not reach a Windows program.
TEST(Pipes, NamedPipesAndDescriptors) {
    const Member m = MemberOf("M", 9, Prose(6000, 14));
    const Bytes archive = ArchiveWriter().Add(m).End().bytes();
    Sandbox box;
    // A process substitution: a pipe at descriptor 63, named by /dev/fd.
    RunOptions substitution;
    substitution.pipeFd = 63;
    substitution.pipeBytes = archive;
    RunResult r = box.Run({"-p", "/dev/fd/63"}, "", substitution);
    EXPECT_EQ(r.out, Text(m.content));
    EXPECT_EQ(r.status, 0) << r.err;
    // /dev/stdin as typed, a pipe: the name as it stands.
    RunOptions pipe;
    pipe.inputIsPipe = true;
    r = box.Run({"-tq", "/dev/stdin"}, Text(archive), pipe);
    EXPECT_EQ(r.out, "1 tested, 0 failed\n");
    // A FIFO with a writer.
    box.MakeFifo("fifo");
    RunOptions fifo;
    fifo.fifo = box.Path("fifo");
    fifo.fifoBytes = archive;
    r = box.Run({"-p", "fifo"}, "", fifo);
    EXPECT_EQ(r.out, Text(m.content));
    EXPECT_EQ(r.status, 0);
}

TEST(Pipes, ANameWithoutExtensionAndItsSecondVolume) {
    const Member m = MemberOf("M", 2, RandomBytes(7000, 15));
    ArchiveWriter w;
    w.Add(m).End();
    Sandbox box;
    const std::vector<Bytes> volumes = WriteSet(box, w.bytes(), 4000);
    ASSERT_EQ(volumes.size(), 2u);
    box.Write("a3f9e0", volumes[0]);
    box.Write("a3f9e02.olm", volumes[1]);
    RunResult r = box.Run({"-k", "a3f9e0", "out"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(box.Read("out/M"), Text(m.content));
    r = box.Run({"-j", "a3f9e0"});
    auto objects = ParseJsonLines(r.out);
    ASSERT_TRUE(objects) << r.out;
    EXPECT_EQ(objects->back().object["summary"].object["archive"].text, "a3f9e0");
}

TEST(Pipes, NoVolumeFollowsStandardInput) {
    const Member m = MemberOf("M", 2, RandomBytes(7000, 16));
    ArchiveWriter w;
    w.Add(MemberOf("A", 2, Prose(100, 17))).Add(m).End();
    Sandbox box;
    const std::vector<Bytes> volumes = WriteSet(box, w.bytes(), 4000);  // nothing is opened
    ASSERT_EQ(volumes.size(), 2u);
    RunOptions pipe;
    pipe.inputIsPipe = true;
    // The member that runs on is cut short: kept as far as it came.
    RunResult r = box.Run({"-", "out"}, Text(volumes[0]), pipe);
    EXPECT_EQ(r.out, kBanner + kExtracting + "out/A" + kExtracting + "out/M" + kCutShort + kHint);
    EXPECT_EQ(r.status, 1);
    const std::string part = box.Read("out/M");
    EXPECT_FALSE(part.empty());
    EXPECT_EQ(part, Text(m.content).substr(0, part.size()));
    r = box.Run({"-t", "-"}, Text(volumes[0]), pipe);
    EXPECT_EQ(r.out, kBanner + "OK A\nTRUNCATED M\n" + kHint + "2 tested, 1 failed\n");
    r = box.Run({"-j", "-"}, Text(volumes[0]), pipe);
    auto objects = ParseJsonLines(r.out);
    ASSERT_TRUE(objects) << r.out;
    JsonValue& summary = objects->back().object["summary"];
    EXPECT_EQ(summary.object["archive"].text, "-");
    EXPECT_EQ(summary.object["error"].text, "volume 2 not found: -");
    EXPECT_FALSE(summary.object["complete"].flag);
    EXPECT_EQ(r.status, 1);
    // No prompt, and no file is asked for.
    fake::Host& host = fake::Fresh();
    host.files[fake::kStandardInput].data = volumes[0];
    host.files[fake::kStandardInput].pipe = true;
    host.files["s2.olm"].data = volumes[1];
    host.files["-2.olm"].data = volumes[1];
    host.input = "y\ny\n";
    EXPECT_EQ(fake::Run({"-t", "-"}), 1);
    EXPECT_TRUE(host.opened.empty());
    EXPECT_EQ(host.answers, 0);
    EXPECT_EQ(host.console.find(kChangeTo), std::string::npos) << host.console;
}

TEST(Pipes, AProgramFileOnAPipe) {
    const Member m = MemberOf("M", 3, Prose(3000, 18));
    const Bytes archive = ArchiveWriter().Add(m).End().bytes();
    RunOptions pipe;
    pipe.inputIsPipe = true;
    for (std::size_t at : {std::size_t{100}, std::size_t{40000}, std::size_t{65536 - 29}}) {
        Bytes program = RandomBytes(at, static_cast<std::uint32_t>(at), 16, 0x40);  // no marker in it
        program[0] = 'M';
        program[1] = 'Z';
        const Bytes file = Cat(program, archive);
        Sandbox box;
        RunResult r = box.Run({"-p", "-"}, Text(file), pipe);
        EXPECT_EQ(r.out, Text(m.content)) << at;
        EXPECT_EQ(r.status, 0) << at << r.err;
        // The same as a file that can seek.
        box.Write("p.exe", file);
        r = box.Run({"-p", "p.exe"});
        EXPECT_EQ(r.out, Text(m.content)) << at;
    }
    // No archive in the first 64 KiB: the record stream refuses the file.
    Bytes program = RandomBytes(65536, 19, 16, 0x40);
    program[0] = 'M';
    program[1] = 'Z';
    Sandbox box;
    RunResult r = box.Run({"-", "out"}, Text(Cat(program, archive)), pipe);
    EXPECT_EQ(r.out, kBanner + kProblem + kHint);
    EXPECT_EQ(r.status, 1);
}

TEST(Pipes, SalvageNeedsAFileThatCanBeReadAgain) {
    ArchiveWriter w;
    w.Stored("A", "alpha").Raw({0x55}).Stored("B", "beta").End();
    Sandbox box;
    RunOptions pipe;
    pipe.inputIsPipe = true;
    RunResult r = box.Run({"-c", "-", "out"}, Text(w.bytes()), pipe);
    EXPECT_EQ(r.out, kBanner + kExtracting + "out/A" + kProblem + kSalvageNeedsSeek + kHint);
    EXPECT_EQ(r.status, 1);
    r = box.Run({"-cqo", "-", "out"}, Text(w.bytes()), pipe);
    EXPECT_EQ(r.out, kSalvageNeedsSeek + kHint);
    // The same file, seekable, is salvaged.
    box.Write("a.olm", w.bytes());
    r = box.Run({"-cq", "a.olm", "out2"});
    EXPECT_EQ(box.Read("out2/B"), "beta");
}

TEST(Pipes, ACutMemberIsCutShortWithoutASearch) {
    // An archive cut inside its second member, with a whole record behind
    // the cut that a search would take for the member's next record.
    const Member a = MemberOf("A", 2, Prose(500, 23));
    const Member b = MemberOf("B", 2, Prose(4000, 24));
    Bytes cut = ArchiveWriter().Add(a).Add(b).bytes();
    cut.resize(cut.size() - 1000);
    const Bytes tail = ArchiveWriter().Stored("C", "c").End().bytes();
    cut.insert(cut.end(), tail.begin(), tail.end());
    Sandbox box;
    RunOptions pipe;
    pipe.inputIsPipe = true;
    RunResult r = box.Run({"-c", "-", "out"}, Text(cut), pipe);
    EXPECT_EQ(r.out, kBanner + kExtracting + "out/A" + kExtracting + "out/B" + kCutShort + kHint);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(box.Exists("out/C"));
    r = box.Run({"-pc", "-"}, Text(cut), pipe);
    EXPECT_EQ(r.out.substr(0, a.content.size()), Text(a.content));
    EXPECT_EQ(r.err, kBanner + kExtracting + "A" + kExtracting + "B" + kCutShort + kHint);
    // The same bytes in a file: the search finds C, and B's size was damage.
    box.Write("a.olm", cut);
    r = box.Run({"-cq", "a.olm", "file"});
    EXPECT_EQ(box.Read("file/C"), "c");
}

TEST(Pipes, AQuestionWithTheArchiveOnStandardInput) {
    const Bytes archive = ArchiveWriter().Stored("A", "new").End().bytes();
    Sandbox box;
    box.MakeDir("out");
    box.Write("out/A", std::string("old"));
    // No terminal: a failed read, so no, and status 1.
    RunOptions options;
    options.inputIsPipe = true;
    options.noTerminal = true;
    RunResult r = box.Run({"-", "out"}, Text(archive), options);
    EXPECT_EQ(r.out, kBanner + kExists + "out/A" + kOverwrite);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(box.Read("out/A"), "old");
    // -o makes it moot.
    r = box.Run({"-o", "-", "out"}, Text(archive), options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.Read("out/A"), "new");
}

// On a terminal that answers y, the archive on standard input replaces the
// file: the answer is the terminal's, not a line of the archive's bytes.
// Not under wine: a pseudo-terminal.
TEST(Pipes, TheTerminalAnswersWithTheArchiveOnStandardInput) {
    const Bytes archive = ArchiveWriter().Stored("A", "new").Stored("B", "n\nn\n").End().bytes();
    for (bool pipe : {false, true}) {
        for (const std::string answer : {"y", "n"}) {
            Sandbox box;
            box.MakeDir("out");
            box.Write("out/A", std::string("old"));
            RunOptions options;
            options.inputIsPipe = pipe;
            options.terminal = true;
            options.terminalInput = answer + "\n";
            const RunResult r = box.Run({"-", "out"}, Text(archive), options);
            const bool yes = answer == "y";
            EXPECT_EQ(r.out, kBanner + kExists + "out/A" + kOverwrite + (yes ? kExtracting + "out/A" + kExtracting + "out/B" : ""))
                << answer << pipe;
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(box.Read("out/A"), yes ? "new" : "old");
            EXPECT_EQ(box.Exists("out/B"), yes);
        }
    }
}

// The answers come from the terminal when the archive is "-"; an archive
// that is another file than standard input, whatever its name, leaves them
// on standard input.
TEST(Pipes, AnswersFromTheTerminal) {
    const Bytes archive = ArchiveWriter().Stored("A", "new").End().bytes();
    for (bool terminal : {false, true}) {
        fake::Host& host = fake::Fresh();
        host.files[fake::kStandardInput].data = archive;
        host.files[fake::kStandardInput].pipe = true;
        host.files["A"].data = ToBytes("old");
        host.input = "y\n";
        host.hasTerminal = terminal;
        EXPECT_EQ(fake::Run({"-"}), terminal ? 0 : 1);
        EXPECT_TRUE(host.answersFromTerminal);
        EXPECT_EQ(Text(host.files["A"].data), terminal ? "new" : "old");
    }
    fake::Host& host = fake::Fresh();
    host.files["dev/stdin"].data = archive;
    host.files["A"].data = ToBytes("old");
    host.input = "y\n";
    EXPECT_EQ(fake::Run({"dev/stdin"}), 0);
    EXPECT_FALSE(host.answersFromTerminal);
}

// Under both buffer plans, over a fake pipe that aborts on a seek: every
// mode reads the same as from a file.
struct InProcessRun {
    int status;
    std::string console, standardOutput;
    std::set<std::string> made;
};

InProcessRun RunOver(const Bytes& archive, bool pipe, Plan plan, const std::vector<std::string>& args) {
    fake::Host& host = fake::Fresh();
    if (plan == Plan::Small) host.memoryLimit = kSmallPlanLimit;
    const std::string name = pipe ? fake::kStandardInput : "a.olm";
    host.files[name].data = archive;
    host.files[name].pipe = pipe;
    host.files["out"].directory = true;
    std::vector<std::string> all{pipe ? "-" : "a.olm"};
    all.insert(all.end(), args.begin(), args.end());
    InProcessRun run{fake::Run(all), host.console, host.standardOutput, {}};
    for (const auto& [path, file] : host.files) {
        if (path != name && path != "out") run.made.insert(path);
    }
    return run;
}

TEST(Pipes, EveryModeUnderBothPlans) {
    ArchiveWriter w;
    w.Description(20, "Set");
    w.Add(MemberOf("L", 8, Prose(30000, 20))).Directory("D").Add(MemberOf("H", 10, Prose(50000, 21)));
    w.DirectoryEnd().Add(MemberOf("S", 2, RandomBytes(45000, 22))).End();
    const Bytes archive = w.bytes();
    const std::string fileName = "\"archive\":\"a.olm\"";
    for (Plan plan : kPlans) {
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"out"}, {"-p"}, {"-t"}, {"-l"}, {"-j"}, {"-p", "S", "D"}, {"-t", "L"}, {"-c", "out", "*H"}}) {
            InProcessRun file = RunOver(archive, false, plan, args);
            const InProcessRun fromPipe = RunOver(archive, true, plan, args);
            const std::string label = std::string(Name(plan)) + " " + args[0];
            EXPECT_EQ(fromPipe.status, file.status) << label;
            EXPECT_EQ(file.status, 0) << label << file.console;
            const std::size_t at = file.console.find(fileName);
            if (at != std::string::npos) file.console.replace(at, fileName.size(), "\"archive\":\"-\"");
            EXPECT_EQ(fromPipe.console, file.console) << label;
            EXPECT_EQ(fromPipe.standardOutput, file.standardOutput) << label;
            EXPECT_EQ(fromPipe.made, file.made) << label;
            if (args[0] == "-p") {
                EXPECT_TRUE(fromPipe.made.empty()) << label;
                EXPECT_FALSE(fromPipe.standardOutput.empty()) << label;
            }
        }
    }
}

}  // namespace
}  // namespace velt_test
