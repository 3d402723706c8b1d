// Reports a batch can read: the listing's heading and summary, and the JSON
// summary that names its archive and what went wrong; a date that is no
// date is null.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/archive.h"
#include "tests/support/json_lines.h"
#include "tests/support/runner.h"
#include "tests/support/test_data.h"
#include "tests/support/texts.h"
#include "tests/support/volumes.h"

namespace velt_test {
namespace {

using namespace texts;

// Splitting at '\n' leaves no empty piece behind a final newline, so back() is the last line
// printed; a '\r' would stay in its line. Output without a byte gives an empty vector, on which
// back() must not be called.
std::vector<std::string> Lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The last object's summary, with the run's status.
JsonValue Summary(const RunResult& r) {
    // Output that does not parse, or holds no object, gives a default JsonValue instead of ending
    // the test, so the caller's own checks still run on it. The last object must have "summary" as
    // its sole key.
    auto objects = ParseJsonLines(r.out);
    EXPECT_TRUE(objects) << r.out;
    if (!objects || objects->empty()) return {};
    EXPECT_EQ(objects->back().keys, std::vector<std::string>{"summary"});
    return objects->back().object["summary"];
}

TEST(Reports, TheListingHasAHeadingWhateverQuietSays) {
    Sandbox box;
    box.Write("a.olm", ArchiveWriter().Stored("ONE", "1").End().bytes());
    // Both switches must give the same heading and summary line; q takes away the banner alone.
    for (const std::string switches : {"-l", "-lq"}) {
        const RunResult r = box.Run({switches, "a.olm"});
        const std::string before = switches == "-l" ? kBanner : "";
        // Fatal on purpose: it stops the test before back() is taken of output that may be empty.
        // On output that is too short, substr returns what there is, and the comparison fails.
        ASSERT_EQ(r.out.substr(0, before.size() + kListHeading.size()), before + kListHeading) << r.out;
        // One file, no directory: the words are singular and plural as counted.
        EXPECT_EQ(Lines(r.out).back(), "         1          1 1 file, 0 directories") << r.out;
    }
    // Neither testing nor JSON has a heading; nor has an archive that did not open.
    EXPECT_EQ(box.Run({"-t", "a.olm"}).out.find("Packed"), std::string::npos);
    // The search minds case, so the JSON key "packed" does not count as the heading's "Packed".
    EXPECT_EQ(box.Run({"-j", "a.olm"}).out.find("Packed"), std::string::npos);
    EXPECT_EQ(box.Run({"-l", "nosuch.olm"}).out, kBanner + kCannotOpen + "         0          0 0 files, 0 directories\n");
}

TEST(Reports, TheJsonSummaryNamesItsArchiveAndItsLoss) {
    ArchiveWriter w;
    w.Stored("A", std::string(300, 'a'));
    const std::size_t bStart = w.bytes().size();
    w.Stored("B", std::string(200, 'b')).Stored("C", std::string(100, 'c')).End();
    Bytes damaged = w.bytes();
    damaged[bStart] = 0x00;  // B's marker
    const std::size_t skipped = 29 + 200;

    Sandbox box;
    box.Write("CLEAN.OLM", w.bytes());
    box.Write("damaged.olm", damaged);
    box.Write("empty.olm", Bytes{});
    box.Write("text.olm", std::string("just some text\n"));
    VolumeOptions split;
    split.capacities = {400};
    const std::vector<Bytes> volumes = SplitVolumes(w.bytes(), split);
    ASSERT_GE(volumes.size(), 2u);
    box.Write("set.olm", volumes[0]);
    box.MakeDir("sub");
    box.Write("sub/name\xff.olm", w.bytes());

    struct Case {
        std::vector<std::string> args;
        bool complete;
        std::string archive;  // "null" for none
        std::string error;    // when incomplete
        std::uint64_t skipped = 0;
        std::uint64_t skippedBytes = 0;
    };
    const std::vector<Case> cases = {
        // The typed name, then the entry that matched it ignoring case.
        {{"-j", "clean"}, true, "CLEAN.OLM", ""},
        {{"-tj", "./Clean.olm"}, true, "./CLEAN.OLM", ""},
        {{"-tjc", "damaged.olm"}, true, "damaged.olm", "", 1, skipped},
        {{"-j", "nosuch"}, false, "nosuch.olm", "Unable to open compressed file"},
        {{"-tj", "empty"}, false, "empty.olm", "archive ends early"},
        {{"-j", "text"}, false, "text.olm", "There is a problem with the compressed file"},
        {{"-tj", "set"}, false, "set.olm", "volume 2 not found: set2.olm"},
        // A byte that is no UTF-8 becomes U+FFFD.
        {{"-j", "sub/name\xff.olm"}, true, "sub/name\xEF\xBF\xBD.olm", ""},
        // Usage faults behind -j report in the summary alone; a name that
        // was given is named as one that could not be opened.
        {{"-j"}, false, "null", "usage"},
        {{"-q", "-j"}, false, "null", "usage"},
        {{"-j", ""}, false, "null", "usage"},
        {{"-j", "-x", "clean"}, false, "clean.olm", "usage"},
        {{"-j", "-e1252", "clean"}, false, "clean.olm", "Unknown code page: 1252"},
        {{"-tj", "-e999", "a.b"}, false, "a.b", "Unknown code page: 999"},
        {{"-j", "-", "-e1"}, false, "-", "Unknown code page: 1"},
    };
    for (const Case& c : cases) {
        const RunResult r = box.Run(c.args);
        const std::string label = c.args.back();
        EXPECT_EQ(r.status, c.complete && c.skipped == 0 ? 0 : 1) << label;
        auto objects = ParseJsonLines(r.out);
        ASSERT_TRUE(objects) << label << ": " << r.out;
        JsonValue s = Summary(r);
        std::vector<std::string> keys{"files", "dirs", "size", "packed"};
        if (c.args[0].find('t') != std::string::npos) keys.push_back("failed");
        for (const char* key : {"complete", "skipped", "skippedBytes", "archive"}) keys.push_back(key);
        if (!c.complete) keys.push_back("error");
        EXPECT_EQ(s.keys, keys) << label;
        EXPECT_EQ(s.object["complete"].flag, c.complete) << label;
        if (c.error == "usage" || c.error.rfind("Unknown", 0) == 0) {
            EXPECT_EQ(objects->size(), 1u) << label;
        }
        if (c.archive == "null") {
            EXPECT_EQ(s.object["archive"].kind, JsonValue::Kind::Null) << label;
        } else {
            EXPECT_EQ(s.object["archive"].text, c.archive) << label;
        }
        if (!c.complete) {
            EXPECT_EQ(s.object["error"].text, c.error) << label;
        }
        EXPECT_EQ(s.object["skipped"].number, c.skipped) << label;
        EXPECT_EQ(s.object["skippedBytes"].number, c.skippedBytes) << label;
    }
    // A bad switch read before -j is not behind it: the usage text.
    EXPECT_EQ(box.Run({"-x", "-j", "clean"}).out, kUsage);
}

// Not under wine: its archive name is full of backslashes, which a Windows path takes as separators.
TEST(Reports, EveryJsonLineIsWholeWhateverItsStrings) {
    Sandbox box;
    box.Write("a.olm", ArchiveWriter().Stored("ONE", "1").End().bytes());
    // Quotes, backslashes and control bytes take 2 or 6 bytes each in JSON.
    std::string odd;
    for (int i = 0; i < 1500; ++i) odd += "\"\x01\\";
    const std::string pattern = std::string(9000, 'p') + odd;
    RunResult r = box.Run({"-tj", "a.olm", pattern});
    auto objects = ParseJsonLines(r.out);
    ASSERT_TRUE(objects) << r.out.size();
    ASSERT_EQ(objects->size(), 2u);  // the pattern takes nothing
    EXPECT_EQ((*objects)[0].object["type"].text, "unmatched");
    EXPECT_EQ((*objects)[0].object["pattern"].text, pattern);
    EXPECT_EQ((*objects)[1].keys, std::vector<std::string>{"summary"});

    // An archive name that cannot be opened, its summary line just within
    // the line's room, at its edge and past it.
    const std::string fixed =
        "{\"summary\":{\"files\":0,\"dirs\":0,\"size\":0,\"packed\":0,\"complete\":false,\"skipped\":0,"
        "\"skippedBytes\":0,\"archive\":\".olm\",\"error\":\"Unable to open compressed file\"}}\n";
    const std::size_t room = 8192 - 2;  // behind the two bytes of a line start
    for (std::size_t length = room - fixed.size() - 2; length <= room - fixed.size() + 2; ++length) {
        const std::string name(length, 'n');
        r = box.Run({"-j", name});
        EXPECT_EQ(r.out.size(), fixed.size() + length) << length;
        objects = ParseJsonLines(r.out);
        ASSERT_TRUE(objects) << length;
        ASSERT_EQ(objects->size(), 1u) << length;
        EXPECT_EQ(Summary(r).object["archive"].text, name + ".olm") << length;
    }
    r = box.Run({"-j", odd});
    objects = ParseJsonLines(r.out);
    ASSERT_TRUE(objects) << r.out.size();
    EXPECT_EQ(Summary(r).object["archive"].text, odd + ".olm");
    EXPECT_EQ(Summary(r).object["error"].text, "Unable to open compressed file");
}

TEST(Reports, ADateThatIsNoDateIsNull) {
    struct Case {
        unsigned year, month, day, hour, minute, second;
        const char* shown;  // nullptr: null
    };
    const std::vector<Case> cases = {
        {1980, 0, 0, 0, 0, 0, nullptr},  // the words 0
        {1990, 13, 1, 0, 0, 0, nullptr},
        {1990, 4, 31, 0, 0, 0, nullptr},
        {1990, 4, 30, 0, 0, 0, "1990-04-30T00:00:00"},
        {2100, 2, 29, 0, 0, 0, nullptr},  // 2100 is no leap year
        {2096, 2, 29, 0, 0, 0, "2096-02-29T00:00:00"},
        {2000, 2, 29, 0, 0, 0, "2000-02-29T00:00:00"},
        {1999, 12, 31, 23, 59, 58, "1999-12-31T23:59:58"},
        {1999, 12, 31, 24, 0, 0, nullptr},
        {1999, 12, 31, 23, 60, 0, nullptr},
        {1999, 12, 31, 23, 59, 60, nullptr},
        {2107, 15, 31, 31, 63, 62, nullptr},
    };
    ArchiveWriter w;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> words;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        Member m = MemberOf("M" + std::to_string(i), 2, ToBytes("x"));
        // Year since 1980 in the top seven bits, month in four, day in five: 1990-04-30 is 10 << 9
        // | 4 << 5 | 30 = 5278.
        m.date = static_cast<std::uint16_t>((c.year - 1980) << 9 | c.month << 5 | c.day);
        // Seconds are stored halved, so 23:59:58 gives 23 << 11 | 59 << 5 | 29 = 49021. A second
        // of 60 becomes 30, which still fits its five bits and so reaches the program as an
        // impossible time.
        m.time = static_cast<std::uint16_t>(c.hour << 11 | c.minute << 5 | c.second / 2);
        words.emplace_back(m.date, m.time);
        w.Add(m);
    }
    w.End();
    Sandbox box;
    box.Write("a.olm", w.bytes());
    const RunResult r = box.Run({"-tj", "a.olm"});
    auto objects = ParseJsonLines(r.out);
    ASSERT_TRUE(objects) << r.out;
    // One object for each member and the summary behind them; fatal, since the loop below indexes
    // by case.
    ASSERT_EQ(objects->size(), cases.size() + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        JsonValue& o = (*objects)[i];
        const std::vector<std::string> keys{"type", "path",    "raw", "method", "packed", "size", "date",
                                            "dosdate", "dostime", "crc", "volume", "status"};
        EXPECT_EQ(o.keys, keys) << i;
        // A null pointer must not reach the text comparison below, so these rows check the kind
        // instead.
        if (cases[i].shown == nullptr) {
            EXPECT_EQ(o.object["date"].kind, JsonValue::Kind::Null) << i;
        } else {
            EXPECT_EQ(o.object["date"].text, cases[i].shown) << i;
        }
        // The raw words must come through even where the date is null: the last row has all bits
        // set in both, 65535 each.
        EXPECT_EQ(o.object["dosdate"].number, words[i].first) << i;
        EXPECT_EQ(o.object["dostime"].number, words[i].second) << i;
    }
    // The text listing keeps showing the words as they stand.
    EXPECT_NE(box.Run({"-l", "a.olm"}).out.find(" 2107-15-31 31:63:62 "), std::string::npos);
}

}  // namespace
}  // namespace velt_test
