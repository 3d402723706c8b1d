// Hostile and damaged archives, end to end: whatever the bytes, the run ends
// with the program's message and status, members extracted before the fault
// stay intact, and nothing outside the output path is created, changed or
// removed. The same cases run in-process under both buffer plans.
#include <gtest/gtest.h>

#include "tests/support/archive.h"
#include "tests/support/in_process.h"
#include "tests/support/runner.h"
#include "tests/support/test_data.h"
#include "tests/support/texts.h"

namespace velt_test {
namespace {

using namespace texts;

struct Hostile {
    std::string label;
    Bytes archive;
    int status;
    std::string out;                   // after the banner, -o given, output path "out"
    std::vector<std::string> intact;   // members that must come out whole, under out/
};

const std::string kFirst = "first member, extracted before the fault";

Bytes Cut(const Bytes& archive, std::size_t drop) {
    return Bytes(archive.begin(), archive.end() - static_cast<long>(drop));
}

std::vector<Hostile> Cases() {
    const std::string line = kExtracting + "out/FIRST";
    const std::string problem = line + kProblem + kHint;
    auto first = [] { return ArchiveWriter().Add(MemberOf("FIRST", 2, ToBytes(kFirst))); };
    auto info = [&](std::uint16_t length, const Bytes& data) {
        return first().Info(20, {InfoItem{0, data, length}}).Stored("NEXT", "next").End().bytes();
    };
    Bytes noNul(13, 'x');
    Member noNulMember = MemberOf("", 2, ToBytes("x"));
    noNulMember.nameField = noNul;
    Member huge = MemberOf("HUGE", 2, ToBytes("tiny"));
    huge.compressedSize = 0xFFFFFFFF;
    huge.uncompressedSize = 0xFFFFFFFF;

    std::vector<Hostile> cases = {
        {"dot dot", first().Stored("..", "x").End().bytes(), 1, problem, {"FIRST"}},
        {"dot", first().Stored(".", "x").End().bytes(), 1, problem, {"FIRST"}},
        {"climbing path", first().Stored("../../sentin", "x").End().bytes(), 1, problem, {"FIRST"}},
        {"absolute path", first().Stored("/tmp/x", "x").End().bytes(), 1, problem, {"FIRST"}},
        {"backslash", first().Stored("..\\x", "x").End().bytes(), 1, problem, {"FIRST"}},
        {"drive", first().Stored("C:x", "x").End().bytes(), 1, problem, {"FIRST"}},
        {"no NUL", first().Add(noNulMember).End().bytes(), 1, problem, {"FIRST"}},
        {"directory dot dot", first().Directory("..").Stored("X", "x").End().bytes(), 1, problem, {"FIRST"}},
        {"directory with slash", first().Directory("a/../..").End().bytes(), 1, problem, {"FIRST"}},
        {"directory end with none open", first().DirectoryEnd().End().bytes(), 1, problem, {"FIRST"}},
        {"claims 4 GB", first().Add(huge).End().bytes(), 1, line + kExtracting + "out/HUGE" + kCutShort + kHint,
         {"FIRST", "HUGE"}},
        {"info length 0", info(0, ToBytes("text")), 0, line + kExtracting + "out/NEXT", {"FIRST", "NEXT"}},
        {"info length 1", info(1, ToBytes("text")), 0, line + kExtracting + "out/NEXT", {"FIRST", "NEXT"}},
        {"info length 2", info(2, ToBytes("text")), 0, line + kExtracting + "out/NEXT", {"FIRST", "NEXT"}},
        {"info past the data", info(400, ToBytes("text")), 0, line + kExtracting + "out/NEXT", {"FIRST", "NEXT"}},
        {"skipped body past the end", first().Record(25, "", {}, 0x7FFFFFF0).End().bytes(), 1, line + kHint,
         {"FIRST"}},
        {"empty file", {}, 1, kHint, {}},
        {"one byte 0x1A", ToBytes("\x1A"), 1, kHint, {}},
    };
    // Nesting until the output path's room is used up.
    ArchiveWriter deep = first();
    for (int i = 0; i < 40; ++i) deep.Directory("D" + std::to_string(1000000 + i));
    cases.push_back({"nesting past the room", deep.Stored("X", "x").End().bytes(), 1, problem, {"FIRST"}});
    // Sizes near 2^32 and the continuation mark outside a volume set.
    for (std::uint32_t size : {0xFFFFFFFEu, 0x80000001u, 0x7FFFFFFFu}) {
        Member m = MemberOf("NEAR", 3, ToBytes("near"));
        m.compressedSize = size;
        cases.push_back({"size " + std::to_string(size), first().Add(m).End().bytes(), 1,
                         line + kExtracting + "out/NEAR" + kCutShort + kHint, {"FIRST", "NEAR"}});
    }
    // Member data that end early: inside a run-length escape, an LZW code, and
    // the method-10 bit reader's reserve.
    Bytes escape = {'a', 'b', 0x90};
    Member cutEscape = MemberOf("CUT", 3, ToBytes("ab\x90\x90\x90"));
    cutEscape.data = escape;
    cutEscape.compressedSize = 5;  // the file ends behind the escape
    cases.push_back({"inside an escape", first().Add(cutEscape).bytes(), 1,
                     line + kExtracting + "out/CUT" + kCutShort + kHint, {"FIRST", "CUT"}});
    // Few symbols: the end symbol is deep in the adapted tree.
    const Bytes content = RandomBytes(5000, 3, 8, 'a');
    for (int method : {8, 9, 10}) {
        // More than any one code is lost: what came out is kept, and the
        // member is cut short.
        for (std::size_t drop : {4u, 5u, 9u, 100u}) {
            cases.push_back({"method " + std::to_string(method) + " cut by " + std::to_string(drop),
                             Cut(first().Add(MemberOf("CUT", method, content)).bytes(), drop), 1,
                             line + kExtracting + "out/CUT" + kCutShort + kHint, {"FIRST", "CUT"}});
        }
        // The file ends where a reserve would be held back: the member's data
        // decode whole, but it claims more than the file holds: cut short.
        for (std::uint32_t extra : {1u, 2u, 3u, 8u}) {
            Member m = MemberOf("CUT", method, content);
            m.compressedSize = static_cast<std::uint32_t>(EncodeMember(m).size()) + extra;
            cases.push_back({"method " + std::to_string(method) + " claims " + std::to_string(extra) + " more",
                             first().Add(m).bytes(), 1, line + kExtracting + "out/CUT" + kCutShort + kHint,
                             {"FIRST", "CUT"}});
        }
    }
    return cases;
}

void ExpectIntact(const Tree& before, const Tree& after) {
    for (const auto& [path, entry] : before) {
        auto it = after.find(path);
        ASSERT_NE(it, after.end()) << path << " was removed";
        EXPECT_EQ(it->second.bytes, entry.bytes) << path;
        EXPECT_EQ(it->second.mtime, entry.mtime) << path;
        EXPECT_EQ(it->second.mode, entry.mode) << path;
    }
    EXPECT_EQ(after.size(), before.size());
}

TEST(Hostile, EndToEndWithASentinelTree) {
    for (const Hostile& c : Cases()) {
        Sandbox box;
        box.MakeDir("sentinel");
        box.MakeDir("sentinel/dir");
        box.Write("sentinel/keep.txt", std::string("keep"));
        box.Write("sentinel/dir/x", std::string("x"));
        box.MakeDir("out");
        box.Write("a.olm", c.archive);
        const Tree sentinel = box.List("sentinel");
        RunResult r = box.Run({"-o", "a.olm", "out"});
        EXPECT_EQ(r.status, c.status) << c.label;
        EXPECT_EQ(r.out, kBanner + c.out) << c.label;
        EXPECT_FALSE(r.timedOut) << c.label;
        ExpectIntact(sentinel, box.List("sentinel"));
        Tree all = box.List();
        for (const auto& [path, entry] : all) {
            const bool inside = path == "a.olm" || path == "out" || path.rfind("out/", 0) == 0 ||
                                path == "sentinel" || path.rfind("sentinel/", 0) == 0;
            EXPECT_TRUE(inside) << c.label << ": made " << path;
        }
        for (const std::string& name : c.intact) EXPECT_TRUE(all.count("out/" + name)) << c.label << " " << name;
        if (!c.intact.empty() && c.intact.front() == "FIRST") {
            EXPECT_EQ(box.Read("out/FIRST"), kFirst) << c.label;
        }
    }
}

// Not under wine: wine shows a Unix link as the file it leads to.
TEST(Hostile, LinkWhereAMemberGoesIsNeverFollowed) {
    Sandbox box;
    box.MakeDir("sentinel");
    box.Write("sentinel/keep.txt", std::string("keep"));
    box.MakeDir("out");
    box.Symlink("../sentinel/keep.txt", "out/B");
    box.Symlink("../sentinel/new.txt", "out/C");
    for (const std::string& name : {std::string("B"), std::string("C")}) {
        box.Write("a.olm", ArchiveWriter().Stored("A", "a").Stored(name, "evil").End().bytes());
        const Tree before = box.List("sentinel");
        RunResult r = box.Run({"-o", "a.olm", "out"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, kBanner + kExtracting + "out/A" + kCannotCreate + "out/" + name);
        ExpectIntact(before, box.List("sentinel"));
    }
}

TEST(Hostile, SameOutcomeUnderBothBufferPlans) {
    for (const Hostile& c : Cases()) {
        const Extracted full = Extract(c.archive, Plan::Full, {"-o", "a.olm", "out"});
        const Extracted small = Extract(c.archive, Plan::Small, {"-o", "a.olm", "out"});
        EXPECT_EQ(full.status, c.status) << c.label;
        EXPECT_EQ(full.console, kBanner + c.out) << c.label;
        EXPECT_EQ(small.status, full.status) << c.label;
        EXPECT_EQ(small.console, full.console) << c.label;
        EXPECT_TRUE(small.files == full.files) << c.label;
    }
}

}  // namespace
}  // namespace velt_test
