// The same archives give the same files under the full and the small buffer
// plan, wherever the loads of the input buffer happen to end.
#include <gtest/gtest.h>

#include <random>

#include "base/buffers.h"
#include "base/header.h"
#include "tests/support/archive.h"
#include "tests/support/fake_host.h"
#include "tests/support/in_process.h"
#include "tests/support/test_data.h"
#include "tests/support/texts.h"

namespace velt_test {
namespace {

// Only the full plan is held against `expected`; the small one is held against the full one,
// console text included, so a difference between the plans shows even where both runs end with
// status 0.
void ExpectSameUnderBothPlans(const Bytes& archive, const std::map<std::string, Bytes>& expected,
                              const std::string& label, const std::vector<std::string>& args = {"a.olm", "out"}) {
    const Extracted full = Extract(archive, Plan::Full, args);
    const Extracted small = Extract(archive, Plan::Small, args);
    EXPECT_EQ(full.status, 0) << label << full.console;
    EXPECT_EQ(full.files, expected) << label;
    EXPECT_EQ(small.status, full.status) << label;
    EXPECT_EQ(small.console, full.console) << label;
    EXPECT_EQ(small.files, full.files) << label;
}

TEST(BufferPlans, HeadersAndEscapesAcrossLoadEnds) {
    // Padding in front moves every header and escape across the load ends
    // of both plans.
    std::mt19937 rng(5);
    // The front record grows by 3 bytes a round, from 5400 to 5589. The generator has a fixed
    // seed, so each run of the test builds the same archives.
    for (int pad = 0; pad < 64; ++pad) {
        ArchiveWriter w;
        w.Record(22, "", Bytes(static_cast<std::size_t>(5400 + pad * 3), 0xEE));
        std::map<std::string, Bytes> expected;
        for (int i = 0; i < 12; ++i) {
            Member m;
            m.name = "M" + std::to_string(i);
            // Methods alternate by 2 and contents by 3, so both methods meet both kinds of
            // content: members 0 to 3 already cover the four pairs. A size may also come out as 0.
            m.method = 2 + (i % 2);
            const std::size_t size = rng() % 9000;
            const std::uint32_t seed = rng();
            m.content = i % 3 == 0 ? RandomBytes(size, seed) : Escapes(size, seed);
            m.password = pad % 4 == 0 ? "Pw" : "";
            w.Add(m);
            expected["out/" + m.name] = m.content;
        }
        w.End();
        std::vector<std::string> args{"a.olm", "out"};
        // The members carry "Pw" and the switch says "pw": the case of the letters must not
        // matter.
        if (pad % 4 == 0) args.push_back("-gpw");
        ExpectSameUnderBothPlans(w.bytes(), expected, "pad " + std::to_string(pad), args);
    }
}

TEST(BufferPlans, SkippedBodiesLargerThanTheBuffer) {
    ArchiveWriter w;
    w.Record(22, "", Bytes(30000, 1)).Stored("A", "a").Record(34, "", Bytes(70000, 2)).Stored("B", "b");
    w.Info(21, {InfoItem{0, Bytes(25000, 'x'), std::nullopt}}).Stored("C", "c").End();
    ExpectSameUnderBothPlans(w.bytes(), {{"out/A", ToBytes("a")}, {"out/B", ToBytes("b")}, {"out/C", ToBytes("c")}},
                             "skipped");
    // The bodies are passed by seeking: far fewer bytes are read than the file holds.
    std::size_t read = 0;
    for (std::size_t size : Extract(w.bytes(), Plan::Small, {"a.olm", "out"}).readSizes) read += size;
    // The bound is 41500 bytes, while the two skipped records alone carry 100000, so reading them
    // through would break it.
    EXPECT_LT(read, 3 * 5500u + 25000u);
}

TEST(BufferPlans, PasswordCycleRunsOnAcrossLoads) {
    Member m;
    m.name = "LONG";
    m.method = 2;
    m.content = RandomBytes(70001, 9);
    m.password = "abc";
    // The copy keeps method and password, so one switch has to open both members, the second after
    // the first has run through 70001 bytes.
    Member n = m;
    n.name = "NEXT";
    n.content = RandomBytes(12345, 10);
    ExpectSameUnderBothPlans(ArchiveWriter().Add(m).Add(n).End().bytes(),
                             {{"out/LONG", m.content}, {"out/NEXT", n.content}}, "password",
                             {"-gABC", "a.olm", "out"});
}

TEST(BufferPlans, WriteSizesFollowTheBuffers) {
    // Standard output gets each OutputBuffer as it fills.
    Member m;
    m.name = "BIG";
    m.method = 3;
    m.content = Bytes(100000, 'q');
    m.content[50000] = 'x';
    const Bytes archive = ArchiveWriter().Add(m).End().bytes();
    for (Plan plan : kPlans) {
        const Extracted piped = Extract(archive, plan, {"-p", "a.olm"});
        EXPECT_GT(piped.writeSizes.size(), 2u);
        for (std::size_t size : piped.writeSizes) EXPECT_LE(size, plan == Plan::Small ? 5496u : 39996u);
    }
}

TEST(BufferPlans, FilesAreWrittenInWholeBlocks) {
    // Whatever the method and the plan, a file gets blocks of 64 KiB and the
    // rest of its member at the member's end, and standard output the same
    // bytes as they come.
    const Bytes big = RandomBytes(150000, 11);
    for (int method : {2, 3, 8, 9, 10}) {
        const Member m = MemberOf("BIG", method, big);
        const Member n = MemberOf("SMALL", method, ToBytes("0123456789"));
        const Bytes archive = ArchiveWriter().Add(m).Add(n).End().bytes();
        for (Plan plan : kPlans) {
            const std::string label = std::string(Name(plan)) + ", method " + std::to_string(method);
            const Extracted out = Extract(archive, plan, {"a.olm", "out"});
            EXPECT_EQ(out.status, 0) << label << out.console;
            EXPECT_TRUE(out.files.at("out/BIG") == big) << label;
            EXPECT_EQ(out.writeSizes, (std::vector<std::size_t>{65536, 65536, 150000 - 2 * 65536, 10})) << label;
            const Extracted piped = Extract(archive, plan, {"-p", "a.olm"});
            std::size_t written = 0;
            for (std::size_t size : piped.writeSizes) {
                EXPECT_LE(size, 39996u) << label;
                written += size;
            }
            EXPECT_EQ(written, 150010u) << label;
        }
    }
}

TEST(BufferPlans, FailedWriteAndReadEndTheRunAtOnce) {
    Member m;
    m.name = "BIG";
    m.content = Bytes(60000, 'w');
    const Bytes archive = ArchiveWriter().Stored("A", "first").Add(m).Stored("C", "c").End().bytes();

    fake::Host& host = fake::Fresh();
    host.files["a.olm"].data = archive;
    // "A" has 5 bytes and stays below the limit; BIG with its 60000 goes past it. BIG must then be
    // left without a date, and C must not be created.
    host.writeLimit = 30000;
    EXPECT_EQ(fake::Run({"-q", "a.olm"}), 1);
    EXPECT_EQ(host.console, texts::kCannotWrite);
    EXPECT_EQ(host.files["A"].data, ToBytes("first"));
    EXPECT_FALSE(host.files["BIG"].dated);
    EXPECT_EQ(host.files.count("C"), 0u);

    fake::Host& reading = fake::Fresh();
    reading.files["a.olm"].data = archive;
    // The fault lies inside BIG's body, after "A" is complete. The expected console therefore
    // names BIG before the error and has no line for C.
    reading.readFaultAt = 30000;
    EXPECT_EQ(fake::Run({"a.olm"}), 1);
    EXPECT_EQ(reading.console, texts::kBanner + texts::kExtracting + "A" + texts::kExtracting + "BIG" +
                                   texts::kCannotRead + texts::kHint);
    EXPECT_EQ(reading.files["A"].data, ToBytes("first"));
}

TEST(BufferPlans, ARunStoppedInsideAMemberKeepsWhatCameBefore) {
    // The bytes held back for a whole block reach the file when a failed
    // read ends the run, so the file keeps what it always kept: every byte
    // of the loads before the failing one (a stored member, behind its
    // 29-byte record head), or of the OutputBuffers filled before it.
    const Bytes content = RandomBytes(200000, 12, 200);
    struct Case {
        int method;
        Plan plan;
        std::size_t kept;
    };
    const Case cases[] = {
        {2, Plan::Full, 2 * 20000 - 29},
        {2, Plan::Small, 9 * 5500 - 29},
        {3, Plan::Small, 8 * 5496},
        {3, Plan::Full, 0},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(Name(c.plan)) + ", method " + std::to_string(c.method);
        const Bytes archive = ArchiveWriter().Add(MemberOf("BIG", c.method, content)).End().bytes();
        fake::Host& host = fake::Fresh();
        if (c.plan == Plan::Small) host.memoryLimit = kSmallPlanLimit;
        host.files["a.olm"].data = archive;
        host.readFaultAt = 50000;
        EXPECT_EQ(fake::Run({"-q", "a.olm"}), 1) << label;
        EXPECT_EQ(host.console, texts::kCannotRead + texts::kHint) << label;
        const Bytes& kept = host.files["BIG"].data;
        ASSERT_EQ(kept.size(), c.kept) << label;
        EXPECT_TRUE(std::equal(kept.begin(), kept.end(), content.begin())) << label;
        EXPECT_FALSE(host.files["BIG"].dated) << label;
    }
}

}  // namespace
}  // namespace velt_test

#ifdef VELT_GUARDED_BUFFERS
namespace velt_test {
namespace {

TEST(GuardedBuffers, AReadPastTheValidBytesIsCaughtAtOnce) {
    // Sanitizer builds only: the bytes behind the last load, and the gap
    // before the StagingBuffer, cannot be read.
    EXPECT_EQ(Extract(ArchiveWriter().Stored("A", "abc").End().bytes(), Plan::Small).status, 0);
    // The reads below use the state that the run above left in InputBuffer, so it must have loaded
    // something.
    ASSERT_GT(InputBuffer.validEnd, 0);
    // The volatile access keeps the compiler from dropping a read whose result is unused. Each
    // death check runs in a child process, so the second one still takes place.
    EXPECT_DEATH((void)*static_cast<volatile u8*>(InputBuffer.bytes + InputBuffer.validEnd), "use-after-poison");
    EXPECT_DEATH((void)*static_cast<volatile u8*>(InputBuffer.bytes + InputBuffer.capacity + 1), "use-after-poison");
}

}  // namespace
}  // namespace velt_test
#endif
