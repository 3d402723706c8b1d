// Salvage, listing and testing at the edges of the data: offsets past
// 4 GiB, end records that are not, damage across a volume change, members
// cut short, and the records on either side of a volume's end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "tests/support/archive.h"
#include "tests/support/json_lines.h"
#include "tests/support/runner.h"
#include "tests/support/test_data.h"
#include "tests/support/texts.h"

namespace velt_test {
namespace {

using namespace texts;

std::string Str(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

Bytes Head(int method, const std::string& name, std::uint32_t size, std::uint16_t crc = 0, std::uint32_t unpacked = 0,
           std::uint16_t date = kDate) {
    return RecordHead(method, NameField(name), size, date, kTime, crc, unpacked);
}

// A volume file: its volume record (the limit its file's end, or 0), the
// continuation table, then the records.
Bytes Volume(int number, const Bytes& table, const Bytes& records, bool limit = true) {
    const auto end = static_cast<std::uint32_t>(29 + table.size() + records.size());
    return Cat(Cat(Head(32, std::to_string(number), static_cast<std::uint32_t>(table.size()), 0, limit ? end : 0),
                   table),
               records);
}

// The file's bytes, by offset; what lies between them reads as zeros and
// takes no room on disk.
void WriteSparse(const Sandbox& box, const std::string& name,
                 const std::vector<std::pair<std::uint64_t, Bytes>>& pieces, std::uint64_t size) {
    const int fd = ::open(box.Path(name).c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    for (const auto& [offset, bytes] : pieces) {
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
                  static_cast<ssize_t>(bytes.size()));
    }
    ::close(fd);
}

std::vector<JsonValue> Objects(const RunResult& r) {
    auto objects = ParseJsonLines(r.out);
    EXPECT_TRUE(objects) << r.out;
    return objects ? *objects : std::vector<JsonValue>{};
}

TEST(SalvageEdges, PastFourGibibytesEveryOffsetIsWide) {
    // A 3 GiB member, a 1.5 GiB one, a stray byte and a small one: the
    // search behind the stray byte starts there, not 4 GiB earlier.
    const std::uint64_t a = 3ull << 30, b = 3ull << 29;
    const std::uint64_t bAt = 29 + a, stray = bAt + 29 + b;
    const Bytes tail = Cat(Bytes{0x55}, ArchiveWriter().Stored("C", "gamma").End().bytes());
    Sandbox box;
    WriteSparse(box, "big.olm",
                {{0, Head(2, "A", static_cast<std::uint32_t>(a))}, {bAt, Head(2, "B", static_cast<std::uint32_t>(b))},
                 {stray, tail}},
                stray + tail.size());
    RunOptions options;
    options.timeoutSeconds = 60;
    RunResult r = box.Run({"-lc", "big.olm"}, "", options);
    ASSERT_FALSE(r.timedOut);
    const std::string lines = ListLine(0, a, 2, kDate, kTime, 0, "A") + ListLine(0, b, 2, kDate, kTime, 0, "B") +
                              kProblem + "SKIPPED 1 bytes at " + std::to_string(stray) + "\n" +
                              ListLine(5, 5, 2, kDate, kTime, ReferenceCrc16(ToBytes("gamma")), "C");
    EXPECT_EQ(r.out, kBanner + kListHeading + lines + kHint + ListSummary(5, a + b + 5, 3, 0));
    EXPECT_EQ(r.status, 1);

    r = box.Run({"-lcj", "big.olm"}, "", options);
    std::vector<JsonValue> objects = Objects(r);
    ASSERT_EQ(objects.size(), 5u);
    JsonValue skip = objects[2];
    EXPECT_EQ(skip.object["type"].text, "skipped");
    EXPECT_EQ(skip.object["offset"].number, stray);
    EXPECT_EQ(skip.object["bytes"].number, 1u);
    JsonValue sum = objects[4].object["summary"];
    EXPECT_EQ(sum.object["packed"].number, a + b + 5);
    EXPECT_EQ(sum.object["skippedBytes"].number, 1u);
}

TEST(SalvageEdges, TheSearchStartsBehindTheDamagedRecordsStart) {
    // Member A, one stray byte, member B: 70 bytes.
    const Bytes archive =
        ArchiveWriter().Stored("A", "alpha").Raw({0x00}).Stored("B", "beta").End().bytes();
    ASSERT_EQ(archive.size(), 70u);
    Sandbox box;
    box.MakeDir("out");
    box.Write("a.olm", archive);
    RunResult r = box.Run({"-c", "a.olm", "out"});
    EXPECT_EQ(r.out, kBanner + kExtracting + "out/A" + kProblem + "\r\nSkipped 1 damaged bytes\r\n" + kExtracting +
                         "out/B" + kHint);
    EXPECT_EQ(box.Read("out/B"), "beta");
    EXPECT_EQ(r.status, 1);
}

// A stray byte, or near-records with no NUL, then a member whose name
// fills the field up to its last byte, the NUL: the search takes it like
// any other, though the NUL is the first it meets.
TEST(SalvageEdges, ANameOfTwelveCharactersBehindDamage) {
    Bytes nearRecords;
    for (int i = 0; i < 8; ++i) nearRecords.insert(nearRecords.end(), {0x1A, 0x02});
    for (const Bytes& stray : {Bytes{0x55}, nearRecords}) {
        for (const std::string name : {"B", "ABCDEFGH.TXT"}) {
            const Bytes archive = ArchiveWriter().Stored("A", "alpha").Raw(stray).Stored(name, "beta").End().bytes();
            Sandbox box;
            box.MakeDir("out");
            box.Write("a.olm", archive);
            RunResult r = box.Run({"-c", "a.olm", "out"});
            EXPECT_EQ(r.out, kBanner + kExtracting + "out/A" + kProblem + "\r\nSkipped " + std::to_string(stray.size()) +
                                 " damaged bytes\r\n" + kExtracting + "out/" + name + kHint)
                << name << ", " << stray.size();
            EXPECT_EQ(box.Read("out/" + name), "beta") << name;
            EXPECT_EQ(r.status, 1);
        }
    }
}

TEST(SalvageEdges, EndRecordsThatAreNot) {
    ArchiveWriter w;
    w.Stored("A", "alpha");
    const std::size_t bAt = w.bytes().size();
    w.Stored("B", std::string(300, 'b'));
    const std::size_t cAt = w.bytes().size();
    const Bytes whole = w.Stored("C", "gamma").End().bytes();
    Bytes flipped = whole;
    flipped[bAt + 1] = 0;  // B's method byte
    const Bytes stray = Cat(Cat(Bytes(whole.begin(), whole.begin() + static_cast<long>(bAt)), Bytes{0x1A, 0x00}),
                            Bytes(whole.begin() + static_cast<long>(bAt), whole.end()));
    const Bytes second = ArchiveWriter().Stored("D", "delta").End().bytes();
    struct Case {
        std::string label;
        Bytes archive;
        std::vector<std::string> out;  // the members that come out
        std::string skipped;           // the skip message, if any
    };
    const std::vector<Case> cases = {
        {"a member's method turned 0", flipped, {"A", "C"}, std::to_string(cAt - bAt)},
        {"two stray bytes", stray, {"A", "B", "C"}, "2"},
        {"two archives glued", Cat(whole, second), {"A", "B", "C", "D"}, "2"},
        {"markers behind the end", Cat(whole, Bytes(40, 0x1A)), {"A", "B", "C"}, ""},
        {"zeros behind the end", Cat(whole, Bytes(40, 0)), {"A", "B", "C"}, ""},
        {"nothing behind the end", whole, {"A", "B", "C"}, ""},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.MakeDir("out");
        box.Write("a.olm", c.archive);
        RunResult r = box.Run({"-c", "a.olm", "out"});
        std::vector<std::string> got;
        for (const std::string name : {"A", "B", "C", "D"}) {
            if (box.Exists("out/" + name)) got.push_back(name);
        }
        EXPECT_EQ(got, c.out) << c.label;
        EXPECT_EQ(r.status, c.skipped.empty() ? 0 : 1) << c.label;
        const std::string skip = "\r\nSkipped " + c.skipped + " damaged bytes\r\n";
        EXPECT_EQ(r.out.find(kProblem + skip) != std::string::npos, !c.skipped.empty()) << c.label << r.out;
        EXPECT_EQ(r.out.find(kHint) != std::string::npos, !c.skipped.empty()) << c.label;
    }
    // Without -c an end record ends the archive, as it always did.
    Sandbox box;
    box.MakeDir("out");
    box.Write("a.olm", flipped);
    EXPECT_EQ(box.Run({"a.olm", "out"}).status, 0);
    EXPECT_FALSE(box.Exists("out/C"));
    // With no record behind it, the doubted end ends the run as damage does.
    box.Write("a.olm", Bytes(flipped.begin(), flipped.begin() + static_cast<long>(cAt)));
    RunResult r = box.Run({"-ct", "a.olm"});
    EXPECT_EQ(r.out, kBanner + "OK A\n" + kProblem + kHint + "1 tested, 0 failed\n");
    EXPECT_EQ(r.status, 1);
}

TEST(SalvageEdges, AHeaderDamagedAcrossAVolumeChange) {
    // B's header begins on volume 1 and ends on volume 2, its method
    // damaged: one skip to the first volume's end, one from the second
    // volume's first record byte up to C.
    const Bytes bData(400, 'b');
    const Bytes bHead = Head(4, "B", 400, ReferenceCrc16(bData), 400);
    const Bytes a = ArchiveWriter().Stored("A", "alpha").bytes();
    const Bytes first = Volume(1, {}, Cat(a, Bytes(bHead.begin(), bHead.begin() + 10)));
    const Bytes restOfB = Cat(Bytes(bHead.begin() + 10, bHead.end()), bData);
    const Bytes second = Volume(2, {}, Cat(restOfB, ArchiveWriter().Stored("C", "gamma").End().bytes()));
    Sandbox box;
    box.Write("s.olm", first);
    box.Write("s2.olm", second);
    RunResult r = box.Run({"-kclj", "s.olm"});
    std::vector<JsonValue> objects = Objects(r);
    ASSERT_EQ(objects.size(), 5u) << r.out;
    const std::pair<std::uint64_t, std::uint64_t> skips[] = {{29 + a.size(), 10}, {29, restOfB.size()}};
    for (int i = 0; i < 2; ++i) {
        JsonValue skip = objects[static_cast<std::size_t>(1 + i)];
        EXPECT_EQ(skip.object["type"].text, "skipped");
        EXPECT_EQ(skip.object["offset"].number, skips[i].first) << i;
        EXPECT_EQ(skip.object["bytes"].number, skips[i].second) << i;
        EXPECT_EQ(skip.object["volume"].number, static_cast<std::uint64_t>(i + 1));
    }
    JsonValue c = objects[3];
    EXPECT_EQ(c.object["path"].text, "C");
    EXPECT_EQ(c.object["volume"].number, 2u);
    EXPECT_EQ(r.status, 1);

    // Extraction: C comes out whole.
    box.MakeDir("out");
    r = box.Run({"-kc", "s.olm", "out"});
    EXPECT_EQ(box.Read("out/C"), "gamma");
    EXPECT_EQ(r.status, 1);

    // No record behind it on the new volume: the first skip, then the end.
    box.Write("s2.olm", Volume(2, {}, restOfB));
    r = box.Run({"-kclj", "s.olm"});
    std::vector<JsonValue> shorter = Objects(r);
    ASSERT_EQ(shorter.size(), 3u) << r.out;
    EXPECT_EQ(shorter[1].object["bytes"].number, 10u);
    EXPECT_FALSE(shorter[2].object["summary"].object["complete"].flag);
}

TEST(SalvageEdges, MembersCutShort) {
    // A, and B cut short inside its data, as an interrupted download ends.
    const Member a = MemberOf("A", 2, Prose(500, 1));
    const Member b = MemberOf("B", 3, Prose(3000, 2));
    const Bytes whole = ArchiveWriter().Add(a).Add(b).End().bytes();
    const Bytes cut(whole.begin(), whole.end() - 100);
    const std::size_t packedB = EncodeMember(b).size();
    Sandbox box;
    box.MakeDir("out");
    box.Write("a.olm", cut);
    for (const std::string c : {"", "c"}) {
        RunResult r = box.Run({"-t" + c, "a.olm"});
        EXPECT_EQ(r.out, kBanner + "OK A\nTRUNCATED B\n" + kHint + "2 tested, 1 failed\n") << c;
        EXPECT_EQ(r.status, 1);
        r = box.Run({"-tj" + c, "a.olm"});
        std::vector<JsonValue> objects = Objects(r);
        ASSERT_EQ(objects.size(), 3u);
        JsonValue member = objects[1];
        EXPECT_EQ(member.object["status"].text, "truncated") << c;
        EXPECT_EQ(member.object["packed"].number, packedB) << c;
        EXPECT_EQ(objects[2].object["summary"].object["failed"].number, 1u);

        // Extraction keeps what came, undated; the message shows in quiet
        // mode too.
        for (const std::string q : {"", "q"}) {
            r = box.Run({"-o" + c + q, "a.olm", "out"});
            const std::string said = kExtracting + "out/B" + kCutShort + kHint;
            EXPECT_EQ(r.out, q.empty() ? kBanner + kExtracting + "out/A" + said : kCutShort + kHint) << c << q;
            EXPECT_EQ(r.status, 1);
            const std::string got = box.Read("out/B");
            EXPECT_TRUE(!got.empty() && got.size() < 3000 && Str(b.content).starts_with(got)) << c;
            EXPECT_NE(box.List("out")["B"].mtime, DosToUnix(kDate, kTime)) << "a cut member stays undated";
        }
    }
    // Cut and damaged, or cut and of a bad CRC: truncated all the same.
    for (int method : {8, 10}) {
        const Member m = MemberOf("M", method, Prose(20000, 3));
        const Bytes full = ArchiveWriter().Add(m).bytes();
        box.Write("m.olm", Bytes(full.begin(), full.end() - 500));
        const RunResult r = box.Run({"-t", "m.olm"});
        EXPECT_EQ(r.out, kBanner + "TRUNCATED M\n" + kHint + "1 tested, 1 failed\n") << method;
    }
    // A method-8 member whose first code is past the table, and cut later
    // inside its data: truncated wins over damaged.
    Bytes damaged = ArchiveWriter().Add(MemberOf("M", 8, Prose(20000, 3))).bytes();
    damaged[30] = damaged[31] = 0xFF;
    box.Write("d.olm", Cat(damaged, Bytes{0x1A, 0}));
    RunResult uncut = box.Run({"-t", "d.olm"});
    EXPECT_EQ(uncut.out, kBanner + kDecompressionErrors + "\r\nDAMAGED M\n" + "1 tested, 1 failed\n");
    box.Write("d.olm", Bytes(damaged.begin(), damaged.end() - 500));
    for (const std::string c : {"", "c"}) {
        RunResult r = box.Run({"-t" + c, "d.olm"});
        EXPECT_TRUE(r.out.ends_with("\r\nTRUNCATED M\n" + kHint + "1 tested, 1 failed\n")) << c << r.out;
        EXPECT_EQ(r.status, 1);
        r = box.Run({"-tj" + c, "d.olm"});
        std::vector<JsonValue> objects = Objects(r);
        ASSERT_EQ(objects.size(), 2u);
        EXPECT_EQ(objects[0].object["status"].text, "truncated") << c;
    }

    // With -c, a size that runs past the file's end is damage when a record
    // follows the header: the stretch up to it is skipped.
    Member huge = MemberOf("HUGE", 2, ToBytes("tiny"));
    huge.compressedSize = 0x7FFFFFF0;
    ArchiveWriter w;
    w.Add(a);
    const std::size_t at = w.bytes().size();
    w.Add(huge);
    const std::size_t next = w.bytes().size();
    box.Write("h.olm", w.Stored("C", "gamma").End().bytes());
    RunResult r = box.Run({"-tc", "h.olm"});
    EXPECT_EQ(r.out, kBanner + "OK A\n" + kProblem + "SKIPPED " + std::to_string(next - at) + " bytes at " +
                         std::to_string(at) + "\nOK C\n" + kHint + "2 tested, 0 failed\n");
    EXPECT_EQ(r.status, 1);
}

TEST(SalvageEdges, AtAVolumesEnd) {
    // A crosses a load and ends exactly at its volume's end; B is on the
    // next volume. The listing names A before the next disk is asked for.
    const Member a = MemberOf("A", 2, RandomBytes(30000, 4));
    const Member b = MemberOf("B", 2, ToBytes("beta"));
    const Bytes first = Volume(1, {}, ArchiveWriter().Add(a).bytes());
    const Bytes second = Volume(2, {}, ArchiveWriter().Add(b).End().bytes());
    const std::string lineA = ListLine(30000, 30000, 2, kDate, kTime, ReferenceCrc16(a.content), "A");
    const std::string prompt = kChangeTo + "archive disk 2" + kContinue;
    Sandbox box;
    box.Write("s.olm", first);
    RunResult r = box.Run({"-l", "s.olm"}, "n\n");
    EXPECT_EQ(r.out, kBanner + kListHeading + lineA + prompt + "\r\n" + ListSummary(30000, 30000, 1, 0));
    r = box.Run({"-lq", "s.olm"});
    EXPECT_NE(r.out.find(lineA), std::string::npos);
    box.Write("s2.olm", second);
    r = box.Run({"-lkj", "s.olm"});
    std::vector<JsonValue> objects = Objects(r);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].object["volume"].number, 1u);
    EXPECT_EQ(objects[1].object["volume"].number, 2u);
    EXPECT_EQ(r.status, 0);

    // A last part that claims more than its volume holds reads on where
    // extraction does, on the next volume: the disk is asked for.
    const Bytes data = Prose(600, 5);
    const Bytes claims = Head(2, "L", 600, ReferenceCrc16(data), 600);
    box.Write("s.olm", Volume(1, {}, Cat(claims, Bytes(data.begin(), data.begin() + 500))));
    box.Write("s2.olm", Volume(2, {}, Cat(Bytes(data.begin() + 500, data.end()), Bytes{0x1A, 0})));
    box.MakeDir("out");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-l", "s.olm"}, {"-t", "s.olm"}, {"-o", "s.olm", "out"}}) {
        const std::string& mode = args[0];
        r = box.Run(args, "y\n");
        EXPECT_NE(r.out.find(prompt), std::string::npos) << mode;
        EXPECT_EQ(r.status, 0) << mode << r.out;
    }
    EXPECT_EQ(box.Read("out/L"), Str(data));
    r = box.Run({"-lkj", "s.olm"});
    objects = Objects(r);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].object["packed"].number, 600u);
    // The next disk missing: cut short, in every mode.
    box.Write("s2.olm", Bytes{});
    r = box.Run({"-t", "s.olm"}, "n\n");
    EXPECT_EQ(r.out, kBanner + prompt + "\r\nTRUNCATED L\n" + kHint + "1 tested, 1 failed\n");
    r = box.Run({"-lkj", "s.olm"});
    objects = Objects(r);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].object["packed"].number, 600u);
    EXPECT_EQ(objects[1].object["summary"].object["error"].text, "volume 2 not found: s2.olm");
}

TEST(SalvageEdges, ASkippedBodyPastItsVolumesEnd) {
    // Measured against its own volume's data, not the file behind them.
    const Bytes records =
        ArchiveWriter().Stored("A", "alpha").Record(22, "", {}, 100000).Stored("B", "beta").End().bytes();
    Sandbox box;
    box.Write("s.olm", Cat(Volume(1, {}, records), Bytes(200000, 0x1A)));
    const RunResult r = box.Run({"-ckt", "s.olm"});
    EXPECT_EQ(r.out, kBanner + "OK A\n" + kProblem + "SKIPPED 29 bytes at " + std::to_string(29 + 34) + "\nOK B\n" +
                         kHint + "2 tested, 0 failed\n");
    EXPECT_EQ(r.status, 1);
}

TEST(SalvageEdges, AnIntactSetStaysIntactUnderC) {
    // The header of a split member is the last thing on its volume, and a
    // description's body ends at a volume's end: with -c the set reads
    // whole, and each record names the volume of its marker.
    const Member a = MemberOf("A", 2, Prose(700, 6));
    const Bytes bData = Prose(900, 7);
    const Bytes split = Head(2, "B", 0x7FFFFFFF, 0, 900);
    const Bytes continuation = Head(2, "B", 900, ReferenceCrc16(bData), 900, kDate + 1);
    const Bytes first = Volume(1, {}, Cat(ArchiveWriter().Add(a).bytes(), split));
    const Bytes second = Volume(2, continuation, Cat(bData, ArchiveWriter().Description(21, "note").bytes()));
    const Bytes third = Volume(3, {}, ArchiveWriter().Stored("C", "gamma").End().bytes());
    Sandbox box;
    box.Write("s.olm", first);
    box.Write("s2.olm", second);
    box.Write("s3.olm", third);
    box.MakeDir("out");
    for (const std::string c : {"", "c"}) {
        RunResult r = box.Run({"-ko" + c, "s.olm", "out"});
        EXPECT_EQ(r.status, 0) << c << r.out;
        EXPECT_EQ(box.Read("out/B"), Str(bData)) << c;
        EXPECT_EQ(box.Read("out/C"), "gamma") << c;
        r = box.Run({"-klj" + c, "s.olm"});
        std::vector<JsonValue> objects = Objects(r);
        ASSERT_EQ(objects.size(), 5u) << r.out;
        std::vector<std::uint64_t> volumes;
        for (std::size_t i = 0; i + 1 < objects.size(); ++i) volumes.push_back(objects[i].object["volume"].number);
        EXPECT_EQ(volumes, (std::vector<std::uint64_t>{1, 1, 2, 3})) << c;
        // B's date, time and CRC are its last part's.
        EXPECT_EQ(objects[1].object["dosdate"].number, kDate + 1u);
        EXPECT_EQ(objects[1].object["crc"].text, [&] {
            char hex[5];
            std::snprintf(hex, sizeof hex, "%04X", ReferenceCrc16(bData));
            return std::string(hex);
        }());
        EXPECT_EQ(r.status, 0);
    }
}

TEST(SalvageEdges, TheProgramFileSearchEndsAt64KiB) {
    const Bytes archive = ArchiveWriter().Stored("A", "alpha").End().bytes();
    for (std::size_t at : {65535u, 65536u}) {
        Bytes file(at, 0);
        file[0] = 'M';
        file[1] = 'Z';
        Sandbox box;
        box.Write("p.exe", Cat(file, archive));
        const RunResult r = box.Run({"-t", "p.exe"});
        EXPECT_EQ(r.status, at < 65536 ? 0 : 1) << at;
        EXPECT_EQ(r.out.find("OK A") != std::string::npos, at < 65536) << at;
    }
    // A self-extract block that points near the edge wins over an archive
    // that the byte-by-byte search would meet first.
    Bytes file(65500, 0);
    file[0] = 'M';
    file[1] = 'Z';
    const Bytes early = ArchiveWriter().Stored("EARLY", "e").End().bytes();
    std::copy(early.begin(), early.end(), file.begin() + 300);
    const Bytes block{'{', 0, 0, 1, 0xDC, 0xFF, 0, 0, 0, 0, '}'};  // payload at 65500
    std::copy(block.begin(), block.end(), file.begin() + 1000);
    Sandbox box;
    box.Write("p.exe", Cat(file, archive));
    const RunResult r = box.Run({"-t", "p.exe"});
    EXPECT_EQ(r.out, kBanner + "OK A\n1 tested, 0 failed\n");
}

}  // namespace
}  // namespace velt_test
