// Standard input and pipes read as the files they stand for: the archive never
// answers a question, standard input's archive starts where its position
// stands, and a program file's archive is found from a pipe as from its file.
#include <gtest/gtest.h>

#include <set>

#include "tests/support/archive.h"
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

// Whatever reads the archive's own bytes as answers meets a line "y" in A's
// data, which would replace out/A unasked.
Bytes Answering() {
    return ArchiveWriter().Stored("A", "first\ny\n").Stored("B", "b").End().bytes();
}

// The ways the archive can be the file that standard input is.
struct Source {
    std::vector<std::string> args;
    bool pipe;  // standard input is a pipe, else the archive's file
};

std::vector<Source> SourcesOfStandardInput() {
    return {
        {{"/dev/stdin", "out"}, false},
        {{"/dev/fd/0", "out"}, false},
        {{"/proc/self/fd/0", "out"}, false},
        {{"a.olm", "out"}, false},  // the file redirected in, by its own name
        {{"/dev/stdin", "out"}, true},
        {{"-", "out"}, false},
        {{"-", "out"}, true},
    };
}

RunResult RunFrom(const Sandbox& box, const Source& s, const Bytes& archive, RunOptions options) {
    if (s.pipe) {
        options.inputIsPipe = true;
        return box.Run(s.args, Text(archive), options);
    }
    options.inputFile = "a.olm";
    return box.Run(s.args, "", options);
}

// Not under wine: /dev/stdin, /proc/self/fd/0 and a pseudo-terminal.
TEST(StandardInput, TheArchiveNeverAnswersAQuestion) {
    const Bytes archive = Answering();
    // On a pipe the answer would be read behind the first load: A's data
    // are lines "y" long enough to be met there.
    std::string lines;
    while (lines.size() < 60000) lines += "y\n";
    const Bytes onPipe = ArchiveWriter().Stored("A", lines).Stored("B", "b").End().bytes();
    for (const Source& s : SourcesOfStandardInput()) {
        const Bytes& bytes = s.pipe ? onPipe : archive;
        const std::string name = s.args[0] + (s.pipe ? " on a pipe" : "");
        {
            // No terminal: the question is answered no, with status 1.
            Sandbox box;
            box.Write("a.olm", bytes);
            box.MakeDir("out");
            box.Write("out/A", std::string("old"));
            RunOptions options;
            options.noTerminal = true;
            RunResult r = RunFrom(box, s, bytes, options);
            EXPECT_EQ(r.out, kBanner + kExists + "out/A" + kOverwrite) << name;
            EXPECT_EQ(r.status, 1) << name;
            EXPECT_EQ(box.Read("out/A"), "old") << name;
            EXPECT_FALSE(box.Exists("out/B")) << name;
        }
        // The terminal answers: yes replaces, no ends the run there.
        for (const char* typed : {"y\n", "n\n"}) {
            Sandbox box;
            box.Write("a.olm", bytes);
            box.MakeDir("out");
            box.Write("out/A", std::string("old"));
            RunOptions options;
            options.terminal = true;
            options.terminalInput = typed;
            RunResult r = RunFrom(box, s, bytes, options);
            const bool yes = typed[0] == 'y';
            EXPECT_EQ(r.status, 0) << name << typed << " signal " << r.signal;
            EXPECT_EQ(box.Read("out/A"), yes ? (s.pipe ? lines : "first\ny\n") : "old") << name << typed;
            EXPECT_EQ(box.Exists("out/B"), yes) << name << typed;
        }
    }
}

// A volume of a set that is standard input's file takes the questions to
// the terminal from its opening on.
// Not under wine: /dev/stdin and a pseudo-terminal.
TEST(StandardInput, AVolumeNeverAnswersAQuestion) {
    ArchiveWriter w;
    w.Add(MemberOf("A", 2, Prose(1200, 31))).Stored("B", "first\ny\n").End();
    VolumeOptions split;
    split.capacities = {1000};
    const std::vector<Bytes> volumes = SplitVolumes(w.bytes(), split);
    ASSERT_EQ(volumes.size(), 2u);
    for (bool terminal : {false, true}) {
        Sandbox box;
        box.Write("s.olm", volumes[0]);
        box.Write("s2.olm", volumes[1]);
        box.MakeDir("out");
        box.Write("out/B", std::string("old"));
        RunOptions options;
        options.inputFile = "s2.olm";
        options.noTerminal = !terminal;
        options.terminal = terminal;
        options.terminalInput = "y\n";
        RunResult r = box.Run({"-k", "s", "out"}, "", options);
        EXPECT_NE(r.out.find(kExists + "out/B" + kOverwrite), std::string::npos) << r.out;
        EXPECT_EQ(r.status, terminal ? 0 : 1);
        EXPECT_EQ(box.Read("out/B"), terminal ? "first\ny\n" : "old");
    }
}

// Salvage (-c) with a stretch of damage: its search and its seeks.
Bytes Damaged() {
    ArchiveWriter w;
    w.Stored("A", "alpha").Raw({0x55, 0x1A, 0x02}).Add(MemberOf("B", 3, Prose(3000, 32))).Stored("C", "c").End();
    return w.bytes();
}

// A DOS program of `size` bytes: "MZ", then code without a marker byte, with
// a record head at each of `falseHeads` whose name the rules accept and
// whose 10 bytes of data are followed by no record.
Bytes Program(std::size_t size, const std::vector<std::size_t>& falseHeads) {
    Bytes program = RandomBytes(size, 41, 16, 0x40);
    program[0] = 'M';
    program[1] = 'Z';
    const Bytes head = RecordHead(2, NameField("CODE.COM"), 10, kDate, kTime, 0, 10);
    for (std::size_t at : falseHeads) std::copy(head.begin(), head.end(), program.begin() + static_cast<long>(at));
    return program;
}

// Not under wine: a descriptor seeked before the program starts.
TEST(StandardInput, TheArchiveStartsWhereTheInputStands) {
    // What was read before the program started: another archive.
    const Bytes before = ArchiveWriter().Stored("P", "p").End().bytes();
    const Bytes damaged = Damaged();
    const Member m = MemberOf("M", 3, Prose(2000, 33));
    const Bytes program = Cat(Program(5000, {100}), ArchiveWriter().Add(m).End().bytes());
    Sandbox box;
    box.Write("at0", damaged);
    box.Write("behind", Cat(before, damaged));
    box.Write("program", Cat(before, program));
    RunOptions atStart;
    atStart.inputFile = "at0";
    RunOptions behind;
    behind.inputFile = "behind";
    behind.inputOffset = static_cast<long long>(before.size());
    // Every offset reported and sought counts from the archive's start: the
    // report is the one of the archive alone.
    for (const char* mode : {"-t", "-l"}) {
        const RunResult alone = box.Run({"-", mode, "-j", "-c"}, "", atStart);
        const RunResult r = box.Run({"-", mode, "-j", "-c"}, "", behind);
        EXPECT_NE(alone.out.find("\"offset\":"), std::string::npos) << alone.out;
        EXPECT_EQ(r.out, alone.out) << mode;
        EXPECT_EQ(r.status, alone.status) << mode;
    }
    RunResult r = box.Run({"-c", "-", "out"}, "", behind);
    EXPECT_EQ(box.Read("out/B"), Text(Prose(3000, 32)));
    EXPECT_EQ(box.Read("out/C"), "c");
    EXPECT_FALSE(box.Exists("out/P"));
    // The program file's search too.
    RunOptions programBehind;
    programBehind.inputFile = "program";
    programBehind.inputOffset = static_cast<long long>(before.size());
    r = box.Run({"-p", "-"}, "", programBehind);
    EXPECT_EQ(r.out, Text(m.content));
    EXPECT_EQ(r.status, 0) << r.err;
    // A typed /dev/stdin opens the file anew, from its first byte.
    r = box.Run({"-t", "/dev/stdin", "P"}, "", behind);
    EXPECT_EQ(r.out, kBanner + "OK P\n1 tested, 0 failed\n");
}

// The start offsets a program file's archive is tried at: both ends of the
// first 64 KiB whole, and a spread between, none of them inside a false head
// or on the record its data point to.
std::vector<std::size_t> StartOffsets(const std::vector<std::size_t>& falseHeads) {
    std::set<std::size_t> offsets;
    for (std::size_t s = 2; s < 64; ++s) offsets.insert(s);
    for (std::size_t s = 65536 - 64; s < 65536; ++s) offsets.insert(s);
    for (std::size_t s = 64; s < 65536 - 64; s += 211) offsets.insert(s);
    for (std::size_t p : falseHeads) {
        offsets.insert(p);
        offsets.insert(p + 29 + 10 + 1);
    }
    std::vector<std::size_t> kept;
    for (std::size_t s : offsets) {
        bool cut = false;
        for (std::size_t p : falseHeads) cut = cut || (s > p && s <= p + 29 + 10);
        if (!cut) kept.push_back(s);
    }
    return kept;
}

// File and pipe find the same archive at every start offset whose checks
// lie in the first 64 KiB and the 28 bytes behind them, past false heads.
// Not under wine: 838 runs of the program, and under a loaded wine server a run has come back empty.
TEST(StandardInput, AProgramFileFromAPipeIsSearchedAsItsFile) {
    const std::vector<std::size_t> falseHeads = {40, 3000, 30001, 65000, 65400};
    const Bytes code = Program(65536, falseHeads);
    const Member m = MemberOf("M", 3, Prose(1500, 34));
    const Bytes archive = ArchiveWriter().Add(m).Stored("N", "n").End().bytes();
    const std::string expected = Text(m.content) + "n";
    RunOptions pipe;
    pipe.inputIsPipe = true;
    Sandbox box;
    std::size_t tried = 0;
    for (std::size_t s : StartOffsets(falseHeads)) {
        const Bytes file = Cat(Bytes(code.begin(), code.begin() + static_cast<long>(s)), archive);
        box.Write("p.exe", file);
        const RunResult fromFile = box.Run({"-p", "p.exe"});
        const RunResult fromPipe = box.Run({"-p", "-"}, Text(file), pipe);
        ASSERT_EQ(fromFile.out, expected) << s;
        ASSERT_EQ(fromPipe.out, expected) << s;
        ASSERT_EQ(fromPipe.status, 0) << s;
        ++tried;
    }
    EXPECT_GT(tried, 400u);
}

// A self-extract block's payload offset is checked as in the file: a block
// that points at a false head is passed over for the next one.
TEST(StandardInput, ABlockFromAPipeIsCheckedAsInItsFile) {
    const Member m = MemberOf("M", 3, Prose(1500, 36));
    const Bytes archive = ArchiveWriter().Add(m).End().bytes();
    RunOptions pipe;
    pipe.inputIsPipe = true;
    Sandbox box;
    for (std::size_t s : {std::size_t{600}, std::size_t{30000}, std::size_t{65520}, std::size_t{65535}}) {
        Bytes code = Program(s, {40});
        for (auto [at, payload] : {std::pair<std::size_t, std::size_t>{200, 40}, {400, s}}) {
            code[at] = '{';
            code[at + 3] = 1;  // the self-extract flag
            code[at + 4] = static_cast<std::uint8_t>(payload);
            code[at + 5] = static_cast<std::uint8_t>(payload >> 8);
            code[at + 10] = '}';
        }
        const Bytes file = Cat(code, archive);
        box.Write("p.exe", file);
        EXPECT_EQ(box.Run({"-p", "p.exe"}).out, Text(m.content)) << s;
        EXPECT_EQ(box.Run({"-p", "-"}, Text(file), pipe).out, Text(m.content)) << s;
    }
}

// A false head whose next record lies beyond the bytes a pipe keeps cannot
// be checked there: the pipe takes it, the file passes over it.
TEST(StandardInput, APipeTakesAHeadWhoseNextRecordItCannotSee) {
    Bytes code = Program(65100, {});
    const Bytes head = RecordHead(2, NameField("CODE.COM"), 2000, kDate, kTime, 0, 2000);
    std::copy(head.begin(), head.end(), code.begin() + 65000);
    const Member m = MemberOf("M", 2, Prose(3000, 35));
    const Bytes file = Cat(code, ArchiveWriter().Add(m).End().bytes());
    Sandbox box;
    box.Write("p.exe", file);
    RunResult r = box.Run({"-p", "p.exe"});
    EXPECT_EQ(r.out, Text(m.content));
    RunOptions pipe;
    pipe.inputIsPipe = true;
    r = box.Run({"-t", "-"}, Text(file), pipe);
    EXPECT_EQ(r.out.find("OK M"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("CODE.COM"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace velt_test
