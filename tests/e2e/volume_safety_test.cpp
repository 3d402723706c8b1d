// Volume sets built to trap the reader: volume records out of place, archive
// names whose extension stands before the name part, sets too long for the
// volume number, and runs of empty volumes. Every run ends, with the
// program's own status, and volume changes only go forward.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/archive.h"
#include "tests/support/runner.h"
#include "tests/support/test_data.h"
#include "tests/support/texts.h"
#include "tests/support/volume_names.h"
#include "tests/support/volumes.h"

namespace velt_test {
namespace {

using namespace texts;

Bytes VolumeRecord(int number, std::uint32_t tableSize, std::uint32_t limit) {
    return RecordHead(32, NameField(std::to_string(number)), tableSize, 0, 0, 0, limit);
}

Bytes Stored(const std::string& name, const Bytes& content) {
    Member m;
    m.name = name;
    m.content = content;
    return ArchiveWriter().Add(m).bytes();
}

std::uint32_t Size(const Bytes& b) {
    return static_cast<std::uint32_t>(b.size());
}

// Parents of `path` inside the sandbox, made as directories.
void MakeParents(const Sandbox& box, const std::string& path) {
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (slash > 0) box.MakeDir(path.substr(0, slash));
    }
}

TEST(VolumeSafety, AVolumeRecordInsideTheSetIsPassedOver) {
    // Volume 2 holds, behind its own volume record, another one named "1"
    // whose limit is its file's end: taken as a new first volume it sent the
    // reader back to volume 2 for ever.
    const Bytes a = Prose(500, 1), b = Prose(400, 2);
    const Bytes memberA = Stored("A", a), memberB = Stored("B", b);
    const Bytes first = Cat(VolumeRecord(1, 0, 29 + Size(memberA)), memberA);
    const std::uint32_t secondSize = 29 + 29 + Size(memberB);
    const Bytes second = Cat(Cat(VolumeRecord(2, 0, secondSize), VolumeRecord(1, 0, secondSize)), memberB);

    Sandbox box;
    box.Write("set.olm", first);
    box.Write("set2.olm", second);
    RunOptions options;
    options.timeoutSeconds = 10;
    RunResult r = box.Run({"-k", "-o", "set"}, "", options);
    EXPECT_FALSE(r.timedOut);
    // Volume 3 is missing: with -k the run ends there, without a message.
    EXPECT_EQ(r.out, kBanner + kExtracting + "A" + kExtracting + "B");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(box.Read("B"), std::string(b.begin(), b.end()));

    // Asking for each disk, the next question is for disk 3, once.
    r = box.Run({"-o", "set"}, "y\nn\n", options);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.out, kBanner + kExtracting + "A" + kChangeTo + "archive disk 2" + kContinue + kExtracting + "B" +
                         kChangeTo + "archive disk 3" + kContinue);
    EXPECT_EQ(r.status, 1);
}

// Not under wine: ":" names a drive or a stream on Windows, which also drops a trailing ".".
TEST(VolumeSafety, EveryArchiveNameShapeGivesItsVolumeNames) {
    // Names over letters, ".", ":" and "/": a ":" behind the last "." puts
    // the extension before the name part, which then is not shortened.
    const std::vector<std::string> shapes = {
        "a.b:c",         "x:y",           "d.e/f",        "d/a.b:c",     "p.q.r",        "a:",
        ":b.c",          ".:",            "a.b/c:d",      "dir/",        "a.b:c:d.e",    "abc.def:ghijklmnop",
        "longname12.x:y", "ab:cdefghijkl.x", "ABCDEFGHIJ",   "q.r/s.t:u",   "w/x.y/z.",     "m..n",
    };
    Bytes archive;
    {
        ArchiveWriter w;
        for (int i = 0; i < 3; ++i) {
            Member m;
            m.name = "F" + std::to_string(i);
            m.content = Prose(450, static_cast<std::uint32_t>(i));
            w.Add(m);
        }
        archive = w.End().bytes();
    }
    VolumeOptions split;
    split.capacities = {500};
    const std::vector<Bytes> volumes = SplitVolumes(archive, split);
    ASSERT_EQ(volumes.size(), 3u);

    for (const std::string& shape : shapes) {
        const std::vector<std::string> names = VolumeNames(shape, 3);
        Sandbox box;
        box.MakeDir("out");
        for (std::size_t v = 0; v < names.size(); ++v) {
            MakeParents(box, names[v]);
            box.Write(names[v], volumes[v]);
        }
        RunResult r = box.Run({"-k", shape, "out"});
        EXPECT_EQ(r.signal, 0) << shape;
        EXPECT_EQ(r.status, 0) << shape << " as " << names[1] << ", " << names[2] << r.out;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(box.Read("out/F" + std::to_string(i)).size(), 450u) << shape;
    }
}

TEST(VolumeSafety, SelfExtractingProgramWithAColonBehindItsLastDot) {
    ArchiveWriter w;
    for (int i = 0; i < 3; ++i) {
        Member m;
        m.name = "F" + std::to_string(i);
        m.content = Prose(450, 10u + static_cast<std::uint32_t>(i));
        w.Add(m);
    }
    VolumeOptions split;
    split.capacities = {500};
    const Bytes program = SelfExtractableProgram();
    if (program.empty()) GTEST_SKIP() << "this flavour of the program is too large to carry an archive";
    split.firstOffset = program.size();
    const std::vector<Bytes> volumes = SplitVolumes(w.End().bytes(), split);
    ASSERT_EQ(volumes.size(), 3u);

    Sandbox box;
    box.MakeDir("out");
    box.Write("prog.x:y", MakeSelfExtracting(program, volumes[0]), 0755);
    box.Write("prog2.olm", volumes[1]);
    box.Write("prog3.olm", volumes[2]);
    RunOptions options;
    options.binary = box.Path("prog.x:y");
    RunResult r = box.Run({"-k", "out"}, "", options);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(box.Read("out/F2").size(), 450u);
}

// A set of one-record volumes, each pointing on to the next, none ending.
Bytes SkippedRecordVolume(int number) {
    const Bytes record = RecordHead(22, NameField(""), 0, 0, 0, 0, 0);
    return Cat(VolumeRecord(number, 0, 29 + Size(record)), record);
}

TEST(VolumeSafety, TheVolumeNumberDoesNotWrap) {
    // Volume 65,535 is the last one a set can have: the change after it ends
    // the run at once, with no question and nothing opened.
    constexpr int kLast = 65535;
    Sandbox box;
    const std::vector<std::string> names = VolumeNames("V", kLast);
    for (int v = 1; v <= kLast; ++v) box.Write(names[static_cast<std::size_t>(v - 1)], SkippedRecordVolume(v));

    std::string answers;
    for (int v = 2; v <= kLast; ++v) answers += "y\n";
    RunOptions options;
    options.timeoutSeconds = 120;
    RunResult r = box.Run({"V"}, answers + "y\ny\n", options);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 1);
    const std::string last = kChangeTo + "archive disk 65535" + kContinue;
    ASSERT_GE(r.out.size(), last.size());
    EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);

    r = box.Run({"-k", "V"}, "", options);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.status, 1);
}

TEST(VolumeSafety, ThousandsOfEmptyVolumesUnderASmallStack) {
    // A member goes on through 30,000 volumes that hold none of its bytes;
    // each change is one more step of a loop, not one more call deep.
    constexpr int kVolumes = 30000;
    const Bytes content = Prose(3000, 7);
    const std::uint16_t crc = ReferenceCrc16(content);
    Sandbox box;
    const std::vector<std::string> names = VolumeNames("E", kVolumes);

    const Bytes firstPart(content.begin(), content.begin() + 1000);
    Bytes head = RecordHead(2, NameField("M"), 0x7FFFFFFF, kDate, kTime, 0, Size(content));
    Bytes first = Cat(head, firstPart);
    first = Cat(VolumeRecord(1, 0, 29 + Size(first)), first);
    box.Write(names[0], first);
    const Bytes through = RecordHead(2, NameField("M"), 0x7FFFFFFF, kDate, kTime, 0, Size(content));
    for (int v = 2; v < kVolumes; ++v) box.Write(names[static_cast<std::size_t>(v - 1)], Cat(VolumeRecord(v, 29, 58), through));
    const Bytes rest(content.begin() + 1000, content.end());
    Bytes last = Cat(RecordHead(2, NameField("M"), Size(rest), kDate, kTime, crc, Size(content)), rest);
    last = Cat(Cat(VolumeRecord(kVolumes, 29, 0), last), ArchiveWriter().End().bytes());
    box.Write(names.back(), last);

    RunOptions options;
    options.stackLimit = 256 * 1024;
    options.timeoutSeconds = 120;
    RunResult r = box.Run({"-k", "E"}, "", options);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(box.Read("M"), std::string(content.begin(), content.end()));
}

}  // namespace
}  // namespace velt_test
