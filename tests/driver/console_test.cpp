// The quiet rule and the yes/no question.
#include <gtest/gtest.h>

#include "base/settings.h"
#include "driver/command_line.h"
#include "base/console.h"
#include "base/buffers.h"
#include "base/run_state.h"
#include "driver/velt.h"
#include "tests/support/archive.h"
#include "tests/support/fake_host.h"
#include "tests/support/texts.h"

namespace velt_test {
namespace {

TEST(Console, QuietHidesOnlyUntilAFailure) {
    fake::Host& host = fake::Fresh();
    ResetProgramState();
    QuietFlag = 1;
    WriteMessage("hidden");
    ReportDecoderError("also hidden", 1);  // writes first, then fails the run
    WriteMessage("shown");
    EXPECT_EQ(host.console, "shown");
    EXPECT_EQ(ExitCode, 1);
    EXPECT_EQ(FullProgramHint, 1);

    fake::Fresh();
    ResetProgramState();
    ReportDecoderError("plain", 0);
    EXPECT_EQ(host.console, "plain");
    EXPECT_EQ(ExitCode, 0);
    EXPECT_EQ(FullProgramHint, 0);
}

TEST(Console, AskYesNoAnswers) {
    struct Case {
        std::string input;
        bool yes;
        int renewed;  // how many times the request was repeated
        int exitCode;
    };
    const Case cases[] = {
        {"y\n", true, 0, 0},
        {"Yes please\n", true, 0, 0},
        {"Y", true, 0, 0},  // a last line without a newline is an answer
        {"n\n", false, 0, 0},
        {"No\n", false, 0, 0},
        {"7\ny\n", true, 1, 0},
        {"\n\nn\n", false, 2, 0},
        {" y\nq\nN\n", false, 2, 0},
        {"", false, 0, 1},          // end of input before any byte
        {"x\n", false, 1, 1},       // then end of input
    };
    for (const Case& c : cases) {
        fake::Host& host = fake::Fresh();
        ResetProgramState();
        host.input = c.input;
        EXPECT_EQ(AskYesNo(), c.yes) << c.input;
        std::string expected;
        for (int i = 0; i < c.renewed; ++i) expected += texts::kRespond;
        EXPECT_EQ(host.console, expected) << c.input;
        EXPECT_EQ(ExitCode, c.exitCode) << c.input;
    }
}

TEST(Console, AskYesNoTakesOneLinePerQuestion) {
    fake::Host& host = fake::Fresh();
    ResetProgramState();
    host.input = "y\nn\n" + std::string(150, 'y') + "\nn";
    EXPECT_TRUE(AskYesNo());
    EXPECT_FALSE(AskYesNo());
    EXPECT_TRUE(AskYesNo());   // a long line is one answer
    EXPECT_FALSE(AskYesNo());  // the rest of it was dropped
}

TEST(Console, AskYesNoReadErrorAndQuietMode) {
    fake::Host& host = fake::Fresh();
    ResetProgramState();
    host.inputError = true;
    EXPECT_FALSE(AskYesNo());
    EXPECT_EQ(ExitCode, 1);

    fake::Fresh();
    ResetProgramState();
    QuietFlag = 1;
    host.input = "y\n";
    EXPECT_FALSE(AskYesNo());
    EXPECT_EQ(host.inputPos, 0u);  // nothing was read
    EXPECT_EQ(ExitCode, 0);
}

TEST(Console, AReportLineIsOneWriteOrWholePieces) {
    fake::Host& host = fake::Fresh();
    host.files["a.olm"].data = ArchiveWriter().Stored("ONE", "1").End().bytes();
    const std::string pattern(20000, 'p');
    EXPECT_EQ(fake::Run({"-tj", "a.olm", "ONE", pattern}), 1);
    // The file line and the summary fit: one write each. The unmatched
    // object does not: pieces of the line's room, none of them cut.
    ASSERT_EQ(host.consoleWrites.size(), 5u);
    EXPECT_EQ(host.consoleWrites[0], host.console.find('\n') + 1);
    EXPECT_EQ(host.consoleWrites[1], 8190u);  // behind the two bytes kept for a line start
    EXPECT_EQ(host.consoleWrites[2], 8192u);
    const std::string unmatched = "{\"type\":\"unmatched\",\"pattern\":\"" + pattern + "\"}\n";
    EXPECT_EQ(host.consoleWrites[1] + host.consoleWrites[2] + host.consoleWrites[3], unmatched.size());
    EXPECT_NE(host.console.find(unmatched), std::string::npos);
    EXPECT_EQ(host.console.back(), '\n');
}

TEST(Console, AReportThatCannotBeWrittenEndsTheRun) {
    for (const bool readerGone : {false, true}) {
        fake::Host& host = fake::Fresh();
        ArchiveWriter w;
        for (int i = 0; i < 50; ++i) w.Stored("M" + std::to_string(i), "data");
        host.files["a.olm"].data = w.End().bytes();
        host.consoleRoom = 300;
        host.consoleReaderGone = readerGone;
        host.failureText = "No space left on device";
        EXPECT_EQ(fake::Run({"-t", "a.olm"}), 1);
        EXPECT_EQ(host.standardError, readerGone ? "" : "velt: cannot write the report: No space left on device\n");
        // Nothing is tried behind the write that failed, the summary neither.
        EXPECT_LE(host.console.size(), 300u);
        EXPECT_EQ(host.console.find("tested"), std::string::npos);
        const std::size_t tried = host.consoleWrites.size();
        std::size_t before = 0;
        for (std::size_t i = 0; i + 1 < tried; ++i) before += host.consoleWrites[i];
        EXPECT_LE(before, 300u);
        EXPECT_GT(before + host.consoleWrites.back(), 300u);
    }
    // Extraction's messages are commentary: a failed one is passed over.
    fake::Host& host = fake::Fresh();
    host.files["a.olm"].data = ArchiveWriter().Stored("A", "a").Stored("B", "b").End().bytes();
    host.consoleRoom = 10;
    EXPECT_EQ(fake::Run({"a.olm"}), 0);
    EXPECT_EQ(host.files["B"].data, ToBytes("b"));
    EXPECT_EQ(host.standardError, "");
}

}  // namespace
}  // namespace velt_test
