// Standard output that cannot take what the user asked for: member data of
// -p, or a listing or test report, into a closed descriptor, a full device
// or a pipe whose reader left. The run fails; extraction's messages alone
// may still go nowhere.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "tests/support/archive.h"
#include "tests/support/runner.h"
#include "tests/support/test_data.h"
#include "tests/support/texts.h"

namespace velt_test {
namespace {

using namespace texts;

// Enough members that a report outgrows a pipe's buffer, so the program
// is still writing when the reader goes.
Bytes ManyMembers(int count) {
    ArchiveWriter w;
    for (int i = 0; i < count; ++i) w.Stored("M" + std::to_string(i), std::string(40, static_cast<char>('a' + i % 26)));
    return w.End().bytes();
}

RunOptions Closed() {
    RunOptions o;
    o.closedFds = {1};
    return o;
}

RunOptions Full() {
    RunOptions o;
    o.outputFile = "/dev/full";
    return o;
}

std::string Cause(int error) {
    return std::string("velt: cannot write the report: ") + std::strerror(error) + "\n";
}

TEST(UnwritableOutput, MemberDataToAClosedOrFullOutputFail) {
    Sandbox box;
    box.Write("a.olm", ArchiveWriter().Stored("A", std::string(3000, 'a')).Stored("B", "b").End().bytes());
    for (const RunOptions& o : {Closed(), Full()}) {
        const RunResult r = box.Run({"a.olm", "-p"}, "", o);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, kBanner + kExtracting + "A" + kCannotWrite) << o.outputFile;
    }
}

// Not under wine: /dev/full and closed descriptors.
TEST(UnwritableOutput, AReportThatCannotBeWrittenFailsWithItsReason) {
    // Large beside what the sanitizer runtime reads at start-up.
    const Bytes archive = ManyMembers(5000);
    Sandbox box;
    box.Write("a.olm", archive);
    struct Target {
        RunOptions options;
        int error;
    };
    const std::vector<Target> targets = {{Closed(), EBADF}, {Full(), ENOSPC}};
    // -tq writes only its summary; -q -l only the heading and the rest.
    const std::vector<std::vector<std::string>> modes = {{"-l"}, {"-t"}, {"-tq"}, {"-lq"}, {"-j"}, {"-tj"}};
    for (const Target& t : targets) {
        for (const auto& mode : modes) {
            std::vector<std::string> args = mode;
            args.push_back("a.olm");
            const RunResult r = box.Run(args, "", t.options);
            const std::string label = mode[0] + " " + std::strerror(t.error);
            EXPECT_EQ(r.status, 1) << label;
            EXPECT_EQ(r.err, Cause(t.error)) << label;
            // It ends at once: the archive is not read on for nothing
            // (quiet testing writes nothing before its summary).
            if (r.bytesRead >= 0 && mode[0] != "-tq") {
                EXPECT_LT(r.bytesRead, static_cast<long long>(archive.size()) / 2) << label;
            }
        }
    }
    // Extraction's messages are only commentary: they may go nowhere.
    box.Write("few.olm", ManyMembers(3));
    for (const Target& t : targets) {
        box.MakeDir("out");
        const RunResult r = box.Run({"few.olm", "out", "-o"}, "", t.options);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(box.Read("out/M2"), std::string(40, 'c'));
    }
}

// Not under wine: a Unix pipe whose reader leaves (EPIPE).
TEST(UnwritableOutput, AReaderThatLeavesEndsTheReportWithoutAWord) {
    Sandbox box;
    box.Write("a.olm", ManyMembers(1500));
    RunOptions head;
    head.outputToHead = true;
    const RunResult listed = box.Run({"-l", "a.olm"}, "", head);
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(listed.err, "");
    EXPECT_EQ(listed.out, "\r\n");  // the banner's first line
    const RunResult tested = box.Run({"-tj", "a.olm"}, "", head);
    EXPECT_EQ(tested.status, 1);
    EXPECT_EQ(tested.err, "");
    EXPECT_EQ(tested.out.substr(0, 28), "{\"type\":\"file\",\"path\":\"M0\",\"") << tested.out;
}

}  // namespace
}  // namespace velt_test
