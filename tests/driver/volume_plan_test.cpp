// Volume sets and self-extracting files in-process: disks changed between
// questions, and the same files under both buffer plans.
#include <gtest/gtest.h>

#include "base/settings.h"
#include "driver/command_line.h"
#include "tests/support/archive.h"
#include "tests/support/fake_host.h"
#include "tests/support/in_process.h"
#include "tests/support/test_data.h"
#include "tests/support/texts.h"
#include "tests/support/volumes.h"

namespace velt_test {
namespace {

using namespace texts;

// Cuts written archives into volumes, hands them to the fake host under their disk file names and
// compares console text, status and extracted bytes with what went in. ArchiveWriter makes the
// whole archive, SplitVolumes cuts it, and fake::Run or RunInProcess reads the pieces back. Prompt
// builds the disk question for one volume, with the word "archive" where no description names the
// set. The self-extracting test also changes the global SelfExtractBlock, which its fixture puts
// back.
std::string Prompt(int volume) {
    return kChangeTo + "archive disk " + std::to_string(volume) + kContinue;
}

TEST(VolumeSets, WrongDiskThenTheRightOne) {
    ArchiveWriter w;
    Member m;
    m.name = "M";
    m.content = RandomBytes(3000, 1);
    w.Add(m).End();
    VolumeOptions options;
    options.capacities = {1000};
    const std::vector<Bytes> volumes = SplitVolumes(w.bytes(), options);
    // 3000 stored bytes plus the record around them overfill three volumes of 1000. The indexes up
    // to 3 below rely on this count.
    ASSERT_EQ(volumes.size(), 4u);

    fake::Host& host = fake::Fresh();
    host.files["s.olm"].data = volumes[0];
    host.files["s2.olm"].data = volumes[2];  // the wrong disk is in the drive
    host.input = "y\ny\ny\ny\n";
    // Answers count from 0. Question 0 meets volume 3 under the name s2.olm, question 1 the right
    // disk, and s3.olm and s4.olm appear only before answers 2 and 3. Three disk changes thus take
    // four "y" lines.
    host.beforeAnswer = [&](int answer) {
        if (answer == 1) host.files["s2.olm"].data = volumes[1];  // changed before the second answer
        if (answer == 2) host.files["s3.olm"].data = volumes[2];
        if (answer == 3) host.files["s4.olm"].data = volumes[3];
    };
    EXPECT_EQ(fake::Run({"s"}), 0);
    // M is announced once although its body runs across the volumes, and a wrong disk leads to the
    // same volume number being asked for again.
    EXPECT_EQ(host.console, kBanner + kExtracting + "M" + Prompt(2) + kWrongDisk + Prompt(2) + Prompt(3) + Prompt(4));
    EXPECT_EQ(host.files["M"].data, m.content);
}

TEST(VolumeSets, SameFilesUnderBothPlans) {
    // The capacities lie below, at and just above 5500 and 20000, the input buffer sizes of the
    // two memory plans, so volume ends fall on different sides of a buffer end.
    for (std::size_t capacity : {900u, 5499u, 5500u, 5530u, 19990u, 20000u, 20027u, 33333u}) {
        ArchiveWriter w;
        std::map<std::string, Bytes> expected;
        const int methods[] = {10, 2, 3, 8, 9, 10};
        for (int i = 0; i < 6; ++i) {
            Member m;
            m.name = "F" + std::to_string(i);
            m.method = methods[i];
            // Sizes run from 1000 to 46000 bytes, so the last member is larger than even the
            // 40000-byte output buffer of the full plan.
            const std::size_t size = 1000 + 9000 * static_cast<std::size_t>(i);
            m.content = i % 3 ? Escapes(size, static_cast<unsigned>(i)) : RandomBytes(size, static_cast<unsigned>(i));
            m.password = "Pass";
            w.Add(m);
            expected[m.name] = m.content;
        }
        w.End();
        VolumeOptions options;
        options.capacities = {capacity};
        options.extraContinuations = 1;
        const std::vector<Bytes> volumes = SplitVolumes(w.bytes(), options);
        std::map<std::string, Bytes> inputs;
        // The first volume has no number and the second is number 2: index 1 becomes SET2.OLM.
        for (std::size_t v = 0; v < volumes.size(); ++v)
            inputs[v == 0 ? "SET.OLM" : "SET" + std::to_string(v + 1) + ".OLM"] = volumes[v];
        const Extracted full = RunInProcess(inputs, Plan::Full, {"-k", "-gpass", "SET.OLM"});
        const Extracted small = RunInProcess(inputs, Plan::Small, {"-k", "-gpass", "SET.OLM"});
        EXPECT_EQ(full.status, 0) << capacity << full.console;
        // Comparing the whole map makes a missing or additional file fail as well as a wrong byte.
        EXPECT_TRUE(full.files == expected) << capacity;
        EXPECT_EQ(small.status, 0) << capacity << small.console;
        EXPECT_TRUE(small.files == expected) << capacity;
    }
}

// The block is global to the process, so a test that left its settings behind would turn later
// runs into self-extracting ones. TearDown runs even after a failed assertion.
class SelfExtractInProcess : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < kSelfBlockSize; ++i) saved_[i] = SelfExtractBlock[i];
    }
    void TearDown() override {
        for (int i = 0; i < kSelfBlockSize; ++i) SelfExtractBlock[i] = saved_[i];
    }
    // The offset is stored low byte first: 3000 is 0x0BB8, giving 0xB8 and then 0x0B. It has 16
    // bits, so the program part can be at most 65535 bytes long.
    static void Configure(std::uint16_t offset, bool quiet) {
        SelfExtractBlock[SelfBlock::QuietDefault] = quiet ? 1 : 0;
        SelfExtractBlock[SelfBlock::SelfExtractFlag] = 1;
        SelfExtractBlock[SelfBlock::PayloadOffset] = static_cast<std::uint8_t>(offset);
        SelfExtractBlock[SelfBlock::PayloadOffset + 1] = static_cast<std::uint8_t>(offset >> 8);
    }

private:
    std::uint8_t saved_[kSelfBlockSize];
};

TEST_F(SelfExtractInProcess, ProgramFileHoldsTheFirstVolume) {
    const Bytes program = RandomBytes(3000, 7);
    ArchiveWriter w;
    Member m;
    m.name = "DATA";
    m.method = 3;
    m.content = Escapes(40000, 8);
    w.Stored("A", "a").Add(m).End();
    VolumeOptions options;
    options.capacities = {7000};
    options.firstOffset = program.size();
    const std::vector<Bytes> volumes = SplitVolumes(w.bytes(), options);
    ASSERT_GE(volumes.size(), 3u);
    std::map<std::string, Bytes> inputs;
    Bytes self = program;
    self.insert(self.end(), volumes[0].begin(), volumes[0].end());
    inputs["/opt/INSTALL"] = self;
    // The program file has no extension, yet its later volumes carry ".olm": INSTALL is followed
    // by INSTALL2.olm.
    for (std::size_t v = 1; v < volumes.size(); ++v) inputs["/opt/INSTALL" + std::to_string(v + 1) + ".olm"] = volumes[v];
    Configure(static_cast<std::uint16_t>(program.size()), true);
    for (bool small : {false, true}) {
        fake::Host& host = fake::Fresh();
        if (small) host.memoryLimit = kSmallPlanLimit;
        host.selfPath = "/opt/INSTALL";
        for (const auto& [name, data] : inputs) host.files[name].data = data;
        host.files["/opt"].directory = true;
        host.files["dest"].directory = true;
        // The archive is the program itself, so the first name typed is already the output path.
        EXPECT_EQ(fake::Run({"-k", "dest"}), 0) << host.console;
        EXPECT_EQ(host.console, "");  // the quiet default
        EXPECT_TRUE(host.files["dest/DATA"].data == m.content) << small;
        EXPECT_EQ(host.files["dest/A"].data, ToBytes("a"));
    }
}

}  // namespace
}  // namespace velt_test
