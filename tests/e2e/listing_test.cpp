// Seeing inside an archive without writing: -l lists, -t tests, -j writes
// either as JSON Lines. End to end, byte for byte, and with nothing made,
// changed or asked.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/archive.h"
#include "tests/support/json_lines.h"
#include "tests/support/lzw_encoder.h"
#include "tests/support/runner.h"
#include "tests/support/test_data.h"
#include "tests/support/texts.h"
#include "tests/support/volumes.h"

namespace velt_test {
namespace {

using namespace texts;

// Runs the program on archives in a Sandbox and compares its output and exit status with what -l,
// -t and -j must give. Apart from the sample archive, whose listing is fixed text, expected sizes,
// packed sizes and CRCs are worked out from the same Member values that went into the archive.
// Plain output is mostly matched as one whole string, so order, blank lines and line ends count.
// JSON output goes through ParseJsonLines, whose result must be asserted before it is used, and
// the summary is the last object.
const std::string kSample = VELT_SOURCE_DIR "/samples/demo.olm";

// The 50 spaces stand in for the columns a directory leaves blank: size 10, packed 11, method 3,
// date 11, time 9, CRC 5, and one space before the name. If ListLine's columns change, this width
// must change with them.
std::string DirectoryLine(const std::string& path) {
    return std::string(50, ' ') + path + "/\n";
}

std::uint16_t Crc(const Bytes& b) {
    return ReferenceCrc16(b);
}

TEST(Listing, TheSampleArchive) {
    // The totals are the sums of the file lines: 468 + 435 + 750 + 1654 + 11664 + 1042 = 16013,
    // and the packed column likewise gives 5306. The directory line adds to neither and is counted
    // apart from the 6 files.
    const std::string lines = kListHeading +
        "   VELT sample archive\n"
        "       468        468  2 1990-10-01 09:30:00 0B35 WELCOME.TXT\n" +
        DirectoryLine("DOCS") +
        "       435        408  3 1990-10-02 14:15:08 651E DOCS/USAGE.TXT\n"
        "       750        481  9 1990-09-30 23:59:58 1825 DOCS/HISTORY.TXT\n"
        "      1654       1256  3 1990-09-28 17:45:30 81E3 STRIPES.BMP\n"
        "     11664       2089  8 1990-10-04 11:11:10 5FFD TABLE.DAT\n"
        "      1042        604 10 1990-10-03 08:00:00 E54D NOTES.TXT\n"
        "     16013       5306 6 files, 1 directory\n";
    Sandbox box;
    RunResult r = box.Run({"-l", kSample});
    EXPECT_EQ(r.out, kBanner + lines);
    EXPECT_EQ(r.status, 0);
    // Quiet mode hides the banner only; -o changes nothing.
    r = box.Run({"-lq", kSample, "-o"});
    EXPECT_EQ(r.out, lines);
    EXPECT_EQ(r.status, 0);

    const std::string tested = "OK WELCOME.TXT\nOK DOCS/USAGE.TXT\nOK DOCS/HISTORY.TXT\nOK STRIPES.BMP\n"
                               "OK TABLE.DAT\nOK NOTES.TXT\n";
    r = box.Run({"-t", kSample});
    EXPECT_EQ(r.out, kBanner + tested + "6 tested, 0 failed\n");
    EXPECT_EQ(r.status, 0);
    // Testing goes further with -q than listing does: the OK lines disappear along with the
    // banner, and only the summary is left.
    r = box.Run({"-tq", kSample});
    EXPECT_EQ(r.out, "6 tested, 0 failed\n");
    // The sandbox was never written to by the test, so anything found here would have been made by
    // one of the four runs.
    EXPECT_TRUE(box.List().empty());
}

TEST(Listing, TheModeSwitches) {
    // A garbled member: only the right password tests OK, and "e" inside a
    // -g token is part of the password.
    Member m = MemberOf("E.TXT", 3, Prose(900, 1));
    // The password is upper case here while the runs below give "e", so the cases also require a
    // password to work when typed in lower case.
    m.password = "E";
    Sandbox box;
    box.Write("a.olm", ArchiveWriter().Add(m).End().bytes());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    const std::string ok = "OK E.TXT\n1 tested, 0 failed\n";
    // The packed size is taken from the encoder, with the password already set, so the expected
    // line follows the member exactly as it is stored.
    const std::size_t packed = EncodeMember(m).size();
    // Every column comes from the member's record, including the CRC of the plain content, which
    // is why the -l cases expect this same line although they give no password.
    const std::string listed = kListHeading + ListLine(900, packed, 3, kDate, kTime, Crc(m.content), "E.TXT") +
                               ListSummary(900, packed, 1, 0);
    // The position of "e" in a token decides its meaning: in -qe it is last and stands alone, in
    // -eq what follows is taken as a code page name. Of the numbers tried, 437, 850, 852 and 866
    // are accepted, while 12 and 4370 are refused whole, so a known number with an extra digit
    // does not pass.
    const std::vector<Case> cases = {
        {{"-lt", "-ge", "a.olm"}, 0, kBanner + ok},   // -t wins over -l
        {{"-tge", "a.olm"}, 0, kBanner + ok},         // the rest of the token is the password
        {{"-t", "a.olm"}, 1, kBanner + "CRC E.TXT\n1 tested, 1 failed\n"},
        {{"-qe", "-l", "a.olm"}, 0, listed},          // quiet, and names as stored
        {{"-l", "-e437", "a.olm"}, 0, kBanner + listed},
        {{"-l", "-e850", "a.olm"}, 0, kBanner + listed},
        {{"-l", "-e852", "a.olm"}, 0, kBanner + listed},
        {{"-l", "-e866", "a.olm"}, 0, kBanner + listed},
        {{"-eq", "a.olm"}, 1, "\r\nUnknown code page: q\r\n" + kUsage},  // a code page named "q"
        {{"-e12", "a.olm"}, 1, "\r\nUnknown code page: 12\r\n" + kUsage},
        {{"-e4370", "a.olm"}, 1, "\r\nUnknown code page: 4370\r\n" + kUsage},
    };
    for (const Case& c : cases) {
        RunResult r = box.Run(c.args);
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.status, c.status) << c.args[0];
    }
    // -j alone lists.
    RunResult r = box.Run({"-j", "a.olm"});
    auto objects = ParseJsonLines(r.out);
    ASSERT_TRUE(objects) << r.out;
    // One object for the member and one for the summary.
    ASSERT_EQ(objects->size(), 2u);
    EXPECT_EQ((*objects)[0].object["type"].text, "file");
    // A listing decodes nothing, so the key must be absent rather than empty. Only the -t runs
    // give a status.
    EXPECT_EQ((*objects)[0].object.count("status"), 0u);
    // The summary comes last however the run ends, with nothing else.
    r = box.Run({"-j", "nosuch.olm"});
    EXPECT_EQ(r.out, "{\"summary\":{\"files\":0,\"dirs\":0,\"size\":0,\"packed\":0,\"complete\":false,\"skipped\":0,"
                     "\"skippedBytes\":0,\"archive\":\"nosuch.olm\",\"error\":\"Unable to open compressed file\"}}\n");
    EXPECT_EQ(r.status, 1);
}

// The sandbox is laid out to tempt the program: files named A already exist both at the top and in
// out, where an extraction would have to ask or overwrite.
TEST(Listing, NothingIsMadeChangedOrAsked) {
    ArchiveWriter w;
    w.Add(MemberOf("A", 2, Prose(300, 2))).Directory("D").Add(MemberOf("B", 10, Prose(5000, 3))).DirectoryEnd();
    w.Add(MemberOf("C", 9, Prose(2000, 4))).End();
    Sandbox box;
    box.Write("a.olm", w.bytes());
    box.MakeDir("out");
    box.Write("out/A", std::string("old A"));
    box.Write("A", std::string("old A here"));
    const Tree before = box.List();
    // The first list spells out its type because the loop deduces the element type from it; the
    // bare braces after it could not supply one.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-l", "a.olm", "*"}, {"-t", "a.olm", "D", "A"}, {"-to", "a.olm"},
          {"-j", "a.olm", "?"}, {"-tj", "-o", "a.olm"}}) {
        // The waiting "y" answers would agree to any overwrite question, so a mode that wrongly
        // asked would go on to change a file and fail the comparison below.
        RunResult r = box.Run(args, "y\ny\ny\n");
        EXPECT_EQ(r.status, 0) << args[0] << r.out;
        EXPECT_EQ(r.out.find(kExists), std::string::npos) << args[0];
        const Tree after = box.List();
        // Equal counts, together with each old path being found again, prove that the set of paths
        // is the same. The time is compared as well as the bytes because rewriting a file with
        // identical content would otherwise go unnoticed.
        ASSERT_EQ(after.size(), before.size()) << args[0];
        for (const auto& [path, entry] : before) {
            ASSERT_TRUE(after.count(path)) << path;
            EXPECT_EQ(after.at(path).bytes, entry.bytes) << path;
            EXPECT_EQ(after.at(path).mtime, entry.mtime) << path;
        }
    }
}

TEST(Listing, AVolumeSetOfThreeVolumes) {
    const Member a = MemberOf("A", 2, Prose(300, 5));
    Member m = MemberOf("M", 10, Prose(9000, 6));
    // A packed date: years since 1980 from bit 9 up, the month from bit 5, the day below. Here 21
    // << 9 is 10752, 2 << 5 is 64, and with 3 that makes 10819, read back below as 2001-02-03.
    m.date = (2001 - 1980) << 9 | 2 << 5 | 3;
    const Member z = MemberOf("Z", 3, Prose(200, 7));
    ArchiveWriter w;
    w.Add(a).Add(m).Add(z).End();
    VolumeOptions split;
    // A third of M's packed size plus some room for the records around it, so that M starts in the
    // first volume and ends in the third.
    split.capacities = {EncodeMember(m).size() / 3 + 200};
    split.partDates = true;
    const std::vector<Bytes> volumes = SplitVolumes(w.bytes(), split);
    // The file names, the two prompts and the volume numbers below all rest on this count, so a
    // change in the encoder that splits the set differently stops the test here.
    ASSERT_EQ(volumes.size(), 3u);
    Sandbox box;
    box.Write("set.olm", volumes[0]);
    box.Write("set2.olm", volumes[1]);
    box.Write("set3.olm", volumes[2]);
    const std::size_t packed = EncodeMember(m).size();
    const std::string prompts = kChangeTo + "archive disk 2" + kContinue + kChangeTo + "archive disk 3" + kContinue;
    // One "y" for each of the two disk prompts. The name is given without its extension and still
    // has to find set.olm.
    RunResult r = box.Run({"-l", "set"}, "y\ny\n");
    // M's line is written once its last part is passed: behind both prompts,
    // on a line of its own, with the date and CRC of that part.
    EXPECT_EQ(r.out, kBanner + kListHeading + ListLine(300, 300, 2, kDate, kTime, Crc(a.content), "A") + prompts +
                         "\r\n" + ListLine(9000, packed, 10, m.date, kTime, Crc(m.content), "M") +
                         ListLine(200, EncodeMember(z).size(), 3, kDate, kTime, Crc(z.content), "Z") +
                         ListSummary(9500, 300 + packed + EncodeMember(z).size(), 3, 0));
    EXPECT_EQ(r.status, 0);

    // With -k no answers are supplied and no prompts are expected: the volumes are followed
    // silently.
    r = box.Run({"-tk", "set"});
    EXPECT_EQ(r.out, kBanner + "OK A\nOK M\nOK Z\n3 tested, 0 failed\n");
    EXPECT_EQ(r.status, 0);

    // JSON Lines change volumes without asking, and say where each record
    // starts.
    r = box.Run({"-tj", "set"});
    auto objects = ParseJsonLines(r.out);
    ASSERT_TRUE(objects) << r.out;
    ASSERT_EQ(objects->size(), 4u);
    // The parts of M are reported as one object: packed is the total over three volumes, and
    // volume is where the member begins. Z, which follows M's last part, begins in volume 3.
    EXPECT_EQ((*objects)[1].object["packed"].number, packed);
    EXPECT_EQ((*objects)[1].object["volume"].number, 1u);
    EXPECT_EQ((*objects)[1].object["date"].text, "2001-02-03T13:45:30");
    EXPECT_EQ((*objects)[2].object["volume"].number, 3u);
    EXPECT_EQ((*objects)[3].object["summary"].object["complete"].flag, true);

    // A missing volume ends the objects.
    box.Write("set3.olm", std::string("not a volume"));
    r = box.Run({"-j", "set"});
    objects = ParseJsonLines(r.out);
    ASSERT_TRUE(objects) << r.out;
    EXPECT_EQ(objects->back().object["summary"].object["complete"].flag, false);
    EXPECT_EQ(r.status, 1);
}

// Not under wine: the program's reads are counted in /proc, where wine's own count too.
TEST(Listing, AThreeGigabyteMemberIsPassedByOneSeek) {
    // Above 2147483647 but below 4294967295, so the size fits an unsigned 32-bit field and would
    // turn negative in a signed one.
    const std::uint32_t size = 3000000000u;
    Sandbox box;
    const std::string path = box.Path("big.olm");
    {
        // Method 2 stores data as it is, so packed and original size are equal. The CRC is
        // arbitrary, since a listing prints the recorded value without checking it.
        const Bytes head = RecordHead(2, NameField("BIG"), size, kDate, kTime, 0x1234, size);
        const Bytes end = ArchiveWriter().End().bytes();
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
        // Writing past the end leaves a gap that reads as zeros, so the 3 GB body is never written
        // out. The end record is the 2 bytes expected here.
        ASSERT_EQ(pwrite(fd, end.data(), end.size(), static_cast<off_t>(head.size() + size)), 2);
        close(fd);
    }
    RunResult r = box.Run({"-lq", "big.olm"});
    EXPECT_EQ(r.out, kListHeading + ListLine(size, size, 2, kDate, kTime, 0x1234, "BIG") + ListSummary(size, size, 1, 0));
    EXPECT_EQ(r.status, 0);
    // A negative count means that reads could not be measured. The skip comes after the output and
    // status checks, so those still apply.
    if (r.bytesRead < 0) GTEST_SKIP() << "/proc cannot tell this process's reads";
    EXPECT_LT(r.bytesRead, 1 << 20) << "the body was read, not passed by a seek";
}

TEST(Testing, ACrcFailureBetweenTwoGoodMembers) {
    Member b = MemberOf("B", 8, Prose(4000, 8));
    // Flipping one bit guarantees a value different from the true CRC, while the data itself still
    // decodes without error.
    b.crc = static_cast<std::uint16_t>(Crc(b.content) ^ 1);
    ArchiveWriter w;
    w.Add(MemberOf("A", 3, Prose(1000, 9))).Add(b).Add(MemberOf("C", 10, Prose(3000, 10))).End();
    Sandbox box;
    box.Write("a.olm", w.bytes());
    RunResult r = box.Run({"-t", "a.olm"});
    EXPECT_EQ(r.out, kBanner + "OK A\nCRC B\nOK C\n3 tested, 1 failed\n");
    EXPECT_EQ(r.status, 1);
    r = box.Run({"-tq", "a.olm"});
    EXPECT_EQ(r.out, "CRC B\n3 tested, 1 failed\n");
    r = box.Run({"-tj", "a.olm"});
    auto objects = ParseJsonLines(r.out);
    ASSERT_TRUE(objects) << r.out;
    ASSERT_EQ(objects->size(), 4u);
    EXPECT_EQ((*objects)[0].object["status"].text, "ok");
    EXPECT_EQ((*objects)[1].object["status"].text, "crc");
    EXPECT_EQ((*objects)[2].object["status"].text, "ok");
    EXPECT_EQ((*objects)[3].object["summary"].object["failed"].number, 1u);
    EXPECT_EQ(r.status, 1);
}

TEST(Testing, DamagedDataOfEachDecoder) {
    // Method 9 with a code above the table, method 8 with a width it cannot
    // handle, method 10 with a flipped bit: the decoders' messages, then the
    // line; method 10 has no message of its own and fails its CRC.
    Member codes = MemberOf("CODES", 9, ToBytes("ab"));
    // 97 and 98 are the letters a and b, so decoding starts normally; 300 then lies far beyond the
    // few entries that two codes can have added.
    codes.data = LzwPack({97, 98, 300, 99, 259, 258}, 13);
    Member width = MemberOf("WIDTH", 8, ToBytes("x"));
    width.data = Bytes{14, 0x61, 0x00};
    Member window = MemberOf("WINDOW", 10, Prose(3000, 11));
    Bytes flipped = EncodeMember(window);
    // Changing a bit in the middle keeps the length, so the record still matches its data and the
    // fault shows only in the decoded content.
    flipped[flipped.size() / 2] ^= 0x10;
    window.data = flipped;
    ArchiveWriter w;
    w.Add(codes).Add(MemberOf("GOOD", 2, ToBytes("good"))).Add(width).Add(window).End();
    Sandbox box;
    box.Write("a.olm", w.bytes());
    // The "\r\n" before a DAMAGED line ends the decoder's message, which leaves its line open. CRC
    // WINDOW follows a finished line and gets none.
    RunResult r = box.Run({"-t", "a.olm"});
    // Each status line starts a line of its own, and the summary comes last.
    EXPECT_EQ(r.out, kBanner + kDecompressionErrors + "\r\nDAMAGED CODES\nOK GOOD\n" + kTooManyBits + kInvalid +
                         "\r\nDAMAGED WIDTH\nCRC WINDOW\n" + kHint + "4 tested, 3 failed\n");
    EXPECT_EQ(r.status, 1);
    r = box.Run({"-tj", "a.olm"});
    auto objects = ParseJsonLines(r.out);
    ASSERT_TRUE(objects) << r.out;
    ASSERT_EQ(objects->size(), 5u);
    EXPECT_EQ((*objects)[0].object["status"].text, "damaged");
    EXPECT_EQ((*objects)[2].object["status"].text, "damaged");
    EXPECT_EQ((*objects)[3].object["status"].text, "crc");
    // Quiet and continuing runs too: a line a program looks for is where it
    // looks, with no blank line put before it, and the summary last.
    for (const std::string switches : {"-tq", "-tc"}) {
        r = box.Run({switches, "a.olm"});
        std::vector<std::string> found;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) {
            // Only a match at the very start of a line counts, so a status glued to the end of a
            // decoder message would be missing from found and fail the comparison.
            if (line.starts_with("OK ") || line.starts_with("CRC ") || line.starts_with("DAMAGED ")) found.push_back(line);
        }
        const std::vector<std::string> failing{"DAMAGED CODES", "DAMAGED WIDTH", "CRC WINDOW"};
        const std::vector<std::string> all{"DAMAGED CODES", "OK GOOD", "DAMAGED WIDTH", "CRC WINDOW"};
        EXPECT_EQ(found, switches == "-tq" ? failing : all) << r.out;
        for (const char* word : {"\n\r\nOK ", "\n\r\nCRC ", "\n\r\nDAMAGED "}) {
            EXPECT_EQ(r.out.find(word), std::string::npos) << r.out;
        }
        EXPECT_TRUE(r.out.ends_with("\n4 tested, 3 failed\n")) << r.out;
    }
}

TEST(Listing, AnArchiveCutShort) {
    ArchiveWriter w;
    const Member a = MemberOf("A", 2, Prose(500, 12));
    const Member b = MemberOf("B", 3, Prose(3000, 13));
    w.Add(a).Add(b).End();
    const Bytes whole = w.bytes();
    // The last 100 bytes are the 2-byte end record and 98 bytes of B's packed data, so B's record
    // is whole and its body is short.
    const Bytes cut(whole.begin(), whole.end() - 100);
    Sandbox box;
    box.Write("a.olm", cut);
    RunResult r = box.Run({"-l", "a.olm"});
    const std::size_t packedB = EncodeMember(b).size();
    // B is listed with its full recorded sizes because they come from its record, not from the
    // bytes present. The missing data shows as the hint before the summary and as status 1.
    EXPECT_EQ(r.out, kBanner + kListHeading + ListLine(500, 500, 2, kDate, kTime, Crc(a.content), "A") +
                         ListLine(3000, packedB, 3, kDate, kTime, Crc(b.content), "B") + kHint +
                         ListSummary(3500, 500 + packedB, 2, 0));
    EXPECT_EQ(r.status, 1);
    r = box.Run({"-t", "a.olm"});
    // The short member counts as tested and as failed, under a word of its own instead of CRC or
    // DAMAGED.
    EXPECT_EQ(r.out, kBanner + "OK A\nTRUNCATED B\n" + kHint + "2 tested, 1 failed\n");
    EXPECT_EQ(r.status, 1);
    r = box.Run({"-j", "a.olm"});
    auto objects = ParseJsonLines(r.out);
    ASSERT_TRUE(objects) << r.out;
    EXPECT_EQ(objects->back().object["summary"].object["complete"].flag, false);
    EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace velt_test
