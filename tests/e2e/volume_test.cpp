// Volume sets end to end: naming, prompts, checks, and members that run
// across two and three volumes.
#include <gtest/gtest.h>

#include "tests/support/archive.h"
#include "tests/support/runner.h"
#include "tests/support/test_data.h"
#include "tests/support/texts.h"
#include "tests/support/volumes.h"

namespace velt_test {
namespace {

using namespace texts;

// The whole question asked at a volume change; the word is "archive" or, if the archive has a
// description, the start of it.
std::string Prompt(const std::string& word, int volume) {
    return kChangeTo + word + " disk " + std::to_string(volume) + kContinue;
}

// The content is taken by value and moved on, so a temporary such as Prose(450, 1) is not copied
// again.
Member Make(const std::string& name, int method, Bytes content) {
    Member m;
    m.name = name;
    m.method = method;
    m.content = std::move(content);
    return m;
}

// Names beyond the last volume are simply not used. The assert leaves only this helper on failure;
// the calling test goes on.
void WriteSet(const Sandbox& box, const std::vector<Bytes>& volumes, const std::vector<std::string>& names) {
    ASSERT_LE(volumes.size(), names.size());
    for (std::size_t i = 0; i < volumes.size(); ++i) box.Write(names[i], volumes[i]);
}

TEST(Volumes, NamesOfTheNextVolumes) {
    struct Case {
        std::string typed;
        std::vector<std::string> names;  // as they stand on disk
    };
    // The number has to fit into a name part of eight characters, and letters are dropped from the
    // front to make room: ABCDEFGH gives BCDEFGH2 and, from volume 10 on, CDEFGH10. A longer first
    // name is cut the same way, so ABCDEFGHIJ gives DEFGHIJ2. The dot in vols.d belongs to the
    // directory and is not taken for an extension. The first and third cases expect files to be
    // found whether their names are in upper or lower case.
    const std::vector<Case> cases = {
        {"set", {"SET.OLM", "SET2.OLM", "SET3.OLM", "SET4.OLM", "SET5.OLM", "SET6.OLM", "SET7.OLM", "SET8.OLM",
                 "SET9.OLM", "SET10.OLM", "SET11.OLM"}},
        {"ABCDEFGH.OLM", {"ABCDEFGH.OLM", "BCDEFGH2.OLM", "BCDEFGH3.OLM", "BCDEFGH4.OLM", "BCDEFGH5.OLM",
                          "BCDEFGH6.OLM", "BCDEFGH7.OLM", "BCDEFGH8.OLM", "BCDEFGH9.OLM", "CDEFGH10.OLM",
                          "CDEFGH11.OLM"}},
        {"DISK", {"DISK.olm", "DISK2.olm", "DISK3.olm", "DISK4.olm", "DISK5.olm", "DISK6.olm", "DISK7.olm",
                  "DISK8.olm", "DISK9.olm", "DISK10.olm", "DISK11.olm"}},
        {"vols.d/ABCDEFGHIJ.X", {"vols.d/ABCDEFGHIJ.X", "vols.d/DEFGHIJ2.X", "vols.d/DEFGHIJ3.X", "vols.d/DEFGHIJ4.X",
                                 "vols.d/DEFGHIJ5.X", "vols.d/DEFGHIJ6.X", "vols.d/DEFGHIJ7.X", "vols.d/DEFGHIJ8.X",
                                 "vols.d/DEFGHIJ9.X", "vols.d/EFGHIJ10.X", "vols.d/EFGHIJ11.X"}},
    };
    ArchiveWriter w;
    // A stored member of 450 bytes behind its 29-byte header takes 479 of the 500 bytes, and the
    // 21 left cannot hold another header. So each member gets its own volume, and eleven of them
    // take the numbers into two digits.
    for (int i = 0; i < 11; ++i) w.Add(Make("F" + std::to_string(i), 2, Prose(450, static_cast<unsigned>(i))));
    w.End();
    VolumeOptions options;
    options.capacities = {500};
    const std::vector<Bytes> volumes = SplitVolumes(w.bytes(), options);
    ASSERT_EQ(volumes.size(), 11u);
    for (const Case& c : cases) {
        Sandbox box;
        box.MakeDir("vols.d");
        box.MakeDir("out");
        WriteSet(box, volumes, c.names);
        RunResult r = box.Run({"-k", c.typed, "out"});
        EXPECT_EQ(r.status, 0) << c.typed << r.out;
        for (int i = 0; i < 11; ++i) EXPECT_EQ(box.Read("out/F" + std::to_string(i)).size(), 450u) << c.typed;
    }
}

TEST(Volumes, PromptsAndMembersAcrossVolumes) {
    // B runs from the first volume over the second into the third.
    const Bytes a = Prose(300, 1), b = Prose(2200, 2), c = Prose(200, 3);
    ArchiveWriter w;
    // A takes 329 of the first 1,000 bytes, so B starts in the same volume and has to cross two
    // changes, while C shows that reading goes on at the right place behind it.
    w.Add(Make("A", 2, a)).Add(Make("B", 3, b)).Add(Make("C", 2, c)).End();
    VolumeOptions options;
    options.capacities = {1000};
    const std::vector<Bytes> volumes = SplitVolumes(w.bytes(), options);
    ASSERT_EQ(volumes.size(), 3u);

    Sandbox box;
    WriteSet(box, volumes, {"set.olm", "set2.olm", "set3.olm"});
    // Both "y" and "yes" are accepted. B is announced once, and the two questions come in the
    // middle of it.
    RunResult r = box.Run({"set"}, "y\nyes\n");
    EXPECT_EQ(r.out, kBanner + kExtracting + "A" + kExtracting + "B" + Prompt("archive", 2) + Prompt("archive", 3) +
                         kExtracting + "C");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.Read("B"), std::string(b.begin(), b.end()));
    EXPECT_EQ(box.Read("C"), std::string(c.begin(), c.end()));
    EXPECT_EQ(box.List()["B"].mtime, DosToUnix(kDate, kTime));  // the continuation's date
}

TEST(Volumes, PromptNamesTheArchiveByItsDescription) {
    const std::string description = "Disk set of the company accounts, 1991, all departments";
    ArchiveWriter w;
    w.Description(20, description).Add(Make("A", 2, Prose(3000, 4))).End();
    VolumeOptions options;
    options.capacities = {1200};
    const std::vector<Bytes> volumes = SplitVolumes(w.bytes(), options);
    Sandbox box;
    WriteSet(box, volumes, {"set.olm", "set2.olm", "set3.olm"});
    RunResult r = box.Run({"set"}, "y\ny\n");
    // The question shows at most 50 characters. This description has 55, so it is cut to "... all
    // depart", while the line at the start shows it in full.
    const std::string word = description.substr(0, 50);
    EXPECT_EQ(r.out, kBanner + kDescription + description + Prompt(word, 2) + Prompt(word, 3));
    EXPECT_EQ(r.status, 0);
}

TEST(Volumes, EachMethodAcrossTwoAndThreeVolumes) {
    const Bytes random = RandomBytes(3000, 17);
    for (int method : {2, 3, 8, 9, 10}) {
        Member a = Make("A", method, Prose(100, 6));
        Member m = Make("M", method, Prose(7000, 5));
        // Random bytes hardly pack, so the member stays large under each method and can fill
        // several volumes.
        m.content.insert(m.content.end(), random.begin(), random.end());
        Member z = Make("Z", method, Prose(50, 7));
        a.password = m.password = z.password = "pw";
        // The packed size differs from method to method, so it is measured first and the capacity
        // derived from it. With 6,000 bytes over 2 volumes the capacity is 3,100; the extra 100
        // leaves some room for the records around the data.
        const std::size_t stored = EncodeMember(m).size();
        for (std::size_t spans : {2u, 3u}) {
            for (int extra : {0, 2}) {
                ArchiveWriter w;
                w.Add(a).Add(m).Add(z).End();
                VolumeOptions options;
                options.capacities = {stored / spans + 100};
                options.extraContinuations = extra;
                const std::vector<Bytes> volumes = SplitVolumes(w.bytes(), options);
                // Volumes that continue M: their first continuation record names it.
                std::size_t continued = 0;
                for (std::size_t i = 1; i < volumes.size(); ++i) {
                    // The low byte of the table size in the volume record, behind the marker, the
                    // method and 13 bytes of name. One byte is enough here: a table of one to
                    // three records of 29 bytes is 29 to 87 bytes long.
                    const std::size_t table = volumes[i][15];
                    // Steps over the volume record and the extra continuation records, 29 bytes
                    // each, then over marker and method to the first letter of the name: offset 31
                    // without extras, 29 + 58 + 2 = 89 with two.
                    if (table != 0 && volumes[i][29 + 29 * static_cast<std::size_t>(extra) + 2] == 'M') ++continued;
                }
                const std::string label = "method " + std::to_string(method) + ", " + std::to_string(spans) + " volumes";
                // Only volumes after the first are counted, so a member in three volumes is
                // continued twice. This makes sure that the split really is the one the label
                // states.
                EXPECT_EQ(continued + 1, spans) << label;
                Sandbox box;
                for (std::size_t i = 0; i < volumes.size(); ++i)
                    box.Write(i == 0 ? "v.olm" : "v" + std::to_string(i + 1) + ".olm", volumes[i]);
                // The members were written with "pw" and are opened with "PW": the case of a
                // password does not count.
                RunResult r = box.Run({"-k", "-gPW", "v"});
                EXPECT_EQ(r.status, 0) << label << r.out;
                EXPECT_TRUE(box.Read("M") == std::string(m.content.begin(), m.content.end())) << label;
                // Z lies behind the split member, so it comes out right only if the reader ends M
                // at the exact byte.
                EXPECT_EQ(box.Read("Z"), std::string(z.content.begin(), z.content.end())) << label;
            }
        }
    }
}

TEST(Volumes, LastVolumeWithoutLimitIsReadToItsEnd) {
    ArchiveWriter w;
    w.Add(Make("A", 2, Prose(1500, 8))).Add(Make("B", 2, Prose(900, 9))).End();
    VolumeOptions options;
    options.capacities = {1000};
    // The last volume then states no end of its own, and the end of the file takes its place. The
    // two members need 2,458 bytes with their headers, so B ends in that third volume.
    options.noLimitOnLast = true;
    const std::vector<Bytes> volumes = SplitVolumes(w.bytes(), options);
    ASSERT_EQ(volumes.size(), 3u);
    Sandbox box;
    WriteSet(box, volumes, {"s.olm", "s2.olm", "s3.olm"});
    RunResult r = box.Run({"-k", "s"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(box.Read("B").size(), 900u);
}

TEST(Volumes, WhenTheNextVolumeIsNotThere) {
    ArchiveWriter w;
    // A takes 829 bytes of the first volume, so B begins there and needs the second one to be
    // whole.
    w.Add(Make("A", 2, Prose(800, 10))).Add(Make("B", 2, Prose(800, 11))).End();
    VolumeOptions options;
    options.capacities = {1000};
    const std::vector<Bytes> volumes = SplitVolumes(w.bytes(), options);
    ASSERT_EQ(volumes.size(), 2u);
    struct Case {
        std::string label;
        std::vector<std::string> args;
        std::string input;
        bool wrongSecond;  // volume 2's file holds volume 1 instead
        std::string out;
    };
    // B, split, is cut short where its next volume is refused: what came
    // of it is kept.
    const std::string start = kBanner + kExtracting + "A" + kExtracting + "B";
    const std::string cut = kCutShort + kHint;
    // A missing file and a wrong one get the same message, and the question is asked again until
    // the answer is no. Quiet mode without -k asks nothing: the "y" waiting in the input is not
    // used, and the run ends as it does with -k.
    const std::vector<Case> cases = {
        {"answer no", {"s"}, "n\n", false, start + Prompt("archive", 2) + cut},
        {"end of input", {"s"}, "", false, start + Prompt("archive", 2) + cut},
        {"wrong disk, then no", {"s"}, "y\nn\n", true,
         start + Prompt("archive", 2) + kWrongDisk + Prompt("archive", 2) + cut},
        {"missing, then no", {"s"}, "y\ny\nn\n", false,
         start + Prompt("archive", 2) + kWrongDisk + Prompt("archive", 2) + kWrongDisk + Prompt("archive", 2) + cut},
        {"quiet without -k", {"-q", "s"}, "y\n", true, cut},
        {"-k and missing", {"-k", "s"}, "", false, start + cut},
        {"-k and wrong", {"-k", "s"}, "", true, start + cut},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.Write("s.olm", volumes[0]);
        if (c.wrongSecond) box.Write("s2.olm", volumes[0]);
        // The right second volume is present in these two cases, so it is the answer, or the lack
        // of one, that ends the run and not a missing file.
        if (c.label == "answer no" || c.label == "end of input") box.Write("s2.olm", volumes[1]);
        RunResult r = box.Run(c.args, c.input);
        EXPECT_EQ(r.out, c.out) << c.label;
        EXPECT_EQ(r.status, 1) << c.label;
        EXPECT_EQ(box.Read("A").size(), 800u) << c.label;
        // The same seed gives the same text again, so B can be compared with what it should begin
        // with.
        const Bytes whole = Prose(800, 11);
        const std::string part = box.Read("B");
        EXPECT_TRUE(!part.empty() && part.size() < whole.size()) << c.label;
        // What was kept must be an exact beginning of the content, with no stray bytes behind the
        // cut.
        EXPECT_EQ(part, std::string(whole.begin(), whole.begin() + static_cast<long>(part.size()))) << c.label;
    }
}

}  // namespace
}  // namespace velt_test
