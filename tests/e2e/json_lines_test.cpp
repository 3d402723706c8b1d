// JSON Lines of random archives and volume sets, checked object by object
// against what the writer put in: every line parses, every field is the
// record's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <random>

#include "tests/support/archive.h"
#include "tests/support/json_lines.h"
#include "tests/support/runner.h"
#include "tests/support/test_data.h"
#include "tests/support/volumes.h"

namespace velt_test {
namespace {

// One step of a random archive. Write turns the steps into records in order and Check walks the
// same list beside the output, so a step's index is also the index of its JSON object. A DirEnd
// step uses none of the other fields.
struct Op {
    enum Kind { File, Dir, DirEnd, Info } kind;
    Member member;     // File; Dir uses its name, date and time
    int infoMethod = 20;
    std::string text;  // Info
};

// Names of letters and digits, some with a byte that code page 437 shows as
// "ü" (0x81).
std::string RandomName(std::mt19937& rng) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
    const std::size_t length = 1 + rng() % 12;
    std::string name;
    // The - 1 leaves out the literal's closing NUL, which sizeof counts.
    for (std::size_t i = 0; i < length; ++i) name += kChars[rng() % (sizeof kChars - 1)];
    if (rng() % 4 == 0) name[rng() % length] = '\x81';
    return name;
}

// Maps only 0x81, which is enough because the generated names and texts are otherwise plain ASCII.
// A generator that adds another high byte needs its character here too, or the expected text would
// hold the raw byte.
std::string Shown(const std::string& stored) {
    std::string out;
    for (char c : stored) out += c == '\x81' ? std::string("ü") : std::string(1, c);
    return out;
}

std::string Hex(const std::string& stored) {
    std::string out;
    char two[3];
    for (char c : stored) {
        // The cast matters where char is signed: 0x81 would be widened to FFFFFF81 and cut to "FF"
        // by the three-byte buffer. With it the byte gives "81".
        std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(c));
        out += two;
    }
    return out;
}

// The words as a date of the calendar, or "" when they are none: the C
// library's own calendar must give the same fields back.
std::string CalendarDate(std::uint16_t date, std::uint16_t time) {
    // The date word holds the year from 1980 in seven bits, the month in four and the day in five;
    // tm_year counts from 1900, hence the 80. For example, 0x58B1 splits into 44, 5 and 17, which
    // is 2024-05-17. The time word stores seconds halved.
    std::tm tm{};
    tm.tm_year = 80 + (date >> 9);
    tm.tm_mon = ((date >> 5) & 15) - 1;
    tm.tm_mday = date & 31;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 63;
    tm.tm_sec = (time & 31) * 2;
    std::tm back = tm;
    // timegm normalizes fields that are out of range instead of refusing them, so it gets a copy
    // and the comparison below finds the change. Month 0 turns into December of the year before,
    // and a stored seconds value of 30, meaning 60, moves on to the next minute; both give "".
    const time_t t = timegm(&back);
    std::tm check{};
    gmtime_r(&t, &check);
    if (check.tm_year != tm.tm_year || check.tm_mon != tm.tm_mon || check.tm_mday != tm.tm_mday ||
        check.tm_hour != tm.tm_hour || check.tm_min != tm.tm_min || check.tm_sec != tm.tm_sec) {
        return "";
    }
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    return text;
}

// The date key: the calendar date, or null.
void ExpectDate(JsonValue& o, std::uint16_t date, std::uint16_t time, const std::string& at) {
    const std::string shown = CalendarDate(date, time);
    if (shown.empty()) {
        EXPECT_EQ(o.object["date"].kind, JsonValue::Kind::Null) << at;
    } else {
        EXPECT_EQ(o.object["date"].text, shown) << at;
    }
    // The raw words are expected in both cases, also when the date is null.
    EXPECT_EQ(o.object["dosdate"].number, date) << at;
    EXPECT_EQ(o.object["dostime"].number, time) << at;
}

// Gives 3 to 14 steps. A DirEnd drawn while no directory is open becomes an Info step, so ends
// never outnumber open directories; Check relies on this when it pops its stack. Directories still
// open after the last step stay open.
std::vector<Op> RandomOps(std::mt19937& rng) {
    std::vector<Op> ops;
    int depth = 0;
    const int count = 3 + static_cast<int>(rng() % 12);
    for (int i = 0; i < count; ++i) {
        const unsigned pick = rng() % 10;
        Op op{Op::File, {}, 20, {}};
        if (pick < 6) {
            static const int kMethods[] = {2, 3, 8, 9, 10};
            op.member.method = kMethods[rng() % 5];
            op.member.name = RandomName(rng);
            const std::size_t size = rng() % 6000;
            op.member.content = rng() % 2 ? Prose(size, rng()) : RandomBytes(size, rng(), 1 + rng() % 256);
            op.member.lzwBits = 9 + static_cast<int>(rng() % 5);
            // All 16-bit values can come up, so some draws are no calendar date and lead to the
            // null branch of ExpectDate.
            op.member.date = static_cast<std::uint16_t>(rng());
            op.member.time = static_cast<std::uint16_t>(rng());
        } else if (pick < 8) {
            op.kind = Op::Dir;
            op.member.name = RandomName(rng);
            ++depth;
        } else if (pick < 9 && depth > 0) {
            op.kind = Op::DirEnd;
            --depth;
        } else {
            op.kind = Op::Info;
            op.infoMethod = rng() % 2 ? 20 : 21;
            // The quotes must survive JSON escaping. The space behind \x81 also ends the hex
            // escape, which would take in a following hex digit.
            op.text = "Description " + std::to_string(rng() % 1000) + " \x81 \"quoted\"";
        }
        ops.push_back(op);
    }
    return ops;
}

Bytes Write(const std::vector<Op>& ops) {
    ArchiveWriter w;
    for (const Op& op : ops) {
        switch (op.kind) {
        case Op::File: w.Add(op.member); break;
        case Op::Dir: w.Directory(op.member.name); break;
        case Op::DirEnd: w.DirectoryEnd(); break;
        case Op::Info: w.Description(op.infoMethod, op.text); break;
        }
    }
    return w.End().bytes();
}

std::uint32_t Le32(const Bytes& b, std::size_t at) {
    // Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 does
    // not fit a signed int. The caller must ensure that four bytes exist from at on.
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The volume (from 1) on which each record of the set starts, in order,
// read from the volume files themselves.
std::vector<unsigned> RecordVolumes(const std::vector<Bytes>& volumes) {
    std::vector<unsigned> starts;
    bool continuing = false;
    for (std::size_t v = 0; v < volumes.size(); ++v) {
        const Bytes& f = volumes[v];
        const std::size_t table = Le32(f, 15);
        std::size_t at = 29 + table;
        if (continuing) {
            // When a member continues, the last 29 bytes of the table are the header of its next
            // part. With a table of 100 bytes that header starts at 100, its size field is at 115
            // and the data start at 129; a part of 50 bytes puts the next record at 179.
            const std::uint32_t part = Le32(f, 29 + table - 29 + 15);
            // The member fills this volume as well, so no record starts here and continuing stays
            // set for the next one.
            if (part == 0x7FFFFFFF) continue;
            at += part;
            continuing = false;
        }
        while (at < f.size()) {
            const std::uint8_t method = f[at + 1];
            if (method == 0) break;
            starts.push_back(static_cast<unsigned>(v + 1));
            // This record is two bytes long and has no size field to read.
            if (method == 31) {
                at += 2;
                continue;
            }
            const std::uint32_t size = Le32(f, at + 15);
            // The mark stands in place of a size: the data run to the end of this volume and go on
            // in the next. The record is already counted, on the volume where it starts.
            if (size == 0x7FFFFFFF) {
                continuing = true;
                break;
            }
            at += 29 + (method == 30 ? 0 : size);
        }
    }
    return starts;
}

void Check(const std::vector<Op>& ops, const std::vector<unsigned>& volumes, const RunResult& r, bool testing,
           const std::string& label) {
    auto objects = ParseJsonLines(r.out);
    ASSERT_TRUE(objects) << label << r.out;
    ASSERT_EQ(objects->size(), ops.size() + 1) << label << r.out;
    std::vector<std::string> dirs;  // the open directories, as paths
    std::uint64_t size = 0, packed = 0;
    unsigned files = 0, dirCount = 0;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const Op& op = ops[i];
        JsonValue& o = (*objects)[i];
        // Taken before the step acts, so a Dir is shown below its parent and a DirEnd with the
        // directory it closes. After Dir A and Dir B, a DirEnd has the path "A/B/", and the next
        // file starts with "A/".
        const std::string here = dirs.empty() ? "" : dirs.back();
        const std::string at = label + " object " + std::to_string(i);
        EXPECT_EQ(o.object["volume"].number, volumes.empty() ? 1u : volumes[i]) << at;
        switch (op.kind) {
        case Op::File: {
            const std::size_t stored = EncodeMember(op.member).size();
            std::vector<std::string> keys{"type",    "path",    "raw", "method", "packed", "size",
                                          "date",    "dosdate", "dostime", "crc", "volume"};
            if (testing) keys.push_back("status");
            // The vectors compare in order, so the sequence of the keys is checked as well as
            // their presence.
            EXPECT_EQ(o.keys, keys) << at;
            EXPECT_EQ(o.object["type"].text, "file") << at;
            EXPECT_EQ(o.object["path"].text, here + Shown(op.member.name)) << at;
            EXPECT_EQ(o.object["raw"].text, Hex(op.member.name)) << at;
            EXPECT_EQ(o.object["method"].number, static_cast<std::uint64_t>(op.member.method)) << at;
            EXPECT_EQ(o.object["packed"].number, stored) << at;
            EXPECT_EQ(o.object["size"].number, op.member.content.size()) << at;
            ExpectDate(o, op.member.date, op.member.time, at);
            char crc[8];
            std::snprintf(crc, sizeof crc, "%04X", ReferenceCrc16(op.member.content));
            EXPECT_EQ(o.object["crc"].text, crc) << at;
            if (testing) {
                EXPECT_EQ(o.object["status"].text, "ok") << at;
            }
            ++files;
            size += op.member.content.size();
            packed += stored;
            break;
        }
        case Op::Dir:
            EXPECT_EQ(o.keys, (std::vector<std::string>{"type", "path", "raw", "method", "date", "dosdate", "dostime",
                                                        "volume"}))
                << at;
            EXPECT_EQ(o.object["type"].text, "dir") << at;
            dirs.push_back(here + Shown(op.member.name) + "/");
            EXPECT_EQ(o.object["path"].text, dirs.back()) << at;
            EXPECT_EQ(o.object["raw"].text, Hex(op.member.name)) << at;
            EXPECT_EQ(o.object["method"].number, 30u) << at;
            // Write passes only the name for a directory, so the shared constants are expected,
            // not random words.
            ExpectDate(o, kDate, kTime, at);
            ++dirCount;
            break;
        case Op::DirEnd:
            EXPECT_EQ(o.keys, (std::vector<std::string>{"type", "path", "volume"})) << at;
            EXPECT_EQ(o.object["type"].text, "dirend") << at;
            EXPECT_EQ(o.object["path"].text, here) << at;
            dirs.pop_back();
            break;
        case Op::Info:
            EXPECT_EQ(o.keys, (std::vector<std::string>{"type", "method", "text", "volume"})) << at;
            EXPECT_EQ(o.object["type"].text, "description") << at;
            EXPECT_EQ(o.object["method"].number, static_cast<std::uint64_t>(op.infoMethod)) << at;
            EXPECT_EQ(o.object["text"].text, Shown(op.text)) << at;
            break;
        }
    }
    // The size check above makes this the one object behind the records. Its totals must match
    // those summed from the steps.
    JsonValue& summary = objects->back().object["summary"];
    std::vector<std::string> keys{"files", "dirs", "size", "packed"};
    if (testing) keys.push_back("failed");
    for (const char* key : {"complete", "skipped", "skippedBytes", "archive"}) keys.push_back(key);
    EXPECT_EQ(summary.keys, keys) << label;
    EXPECT_EQ(summary.object["skipped"].number, 0u) << label;
    EXPECT_EQ(summary.object["files"].number, files) << label;
    EXPECT_EQ(summary.object["dirs"].number, dirCount) << label;
    EXPECT_EQ(summary.object["size"].number, size) << label;
    EXPECT_EQ(summary.object["packed"].number, packed) << label;
    if (testing) {
        EXPECT_EQ(summary.object["failed"].number, 0u) << label;
    }
    EXPECT_TRUE(summary.object["complete"].flag) << label;
    EXPECT_EQ(r.status, 0) << label;
}

TEST(JsonLines, RandomArchivesAndVolumeSets) {
    // The fixed seed repeats the same rounds on each run of a build. All rounds draw from one
    // generator, so an added or removed draw changes every later archive.
    std::mt19937 rng(2026);
    for (int round = 0; round < 24; ++round) {
        const std::vector<Op> ops = RandomOps(rng);
        const Bytes archive = Write(ops);
        const std::string label = "round " + std::to_string(round);
        Sandbox box;
        box.Write("a.olm", archive);
        Check(ops, {}, box.Run({"-j", "a.olm"}), false, label + " -j");
        Check(ops, {}, box.Run({"-tj", "a.olm"}), true, label + " -tj");

        VolumeOptions split;
        split.capacities = {400 + rng() % 3000};
        const std::vector<Bytes> volumes = SplitVolumes(archive, split);
        const std::vector<unsigned> starts = RecordVolumes(volumes);
        // Check indexes starts by step, so the counts must agree before it runs.
        ASSERT_EQ(starts.size(), ops.size()) << label;
        Sandbox set;
        for (std::size_t v = 0; v < volumes.size(); ++v) set.Write(v == 0 ? "s.olm" : "s" + std::to_string(v + 1) + ".olm", volumes[v]);
        Check(ops, starts, set.Run({"-j", "s"}), false, label + " volumes -j");
        Check(ops, starts, set.Run({"-tj", "s"}), true, label + " volumes -tj");
    }
}

}  // namespace
}  // namespace velt_test
