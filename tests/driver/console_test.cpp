// The quiet rule and the yes/no question.
#include <gtest/gtest.h>

#include "base/settings.h"
#include "driver/command_line.h"
#include "base/console.h"
#include "base/buffers.h"
#include "base/run_state.h"
#include "driver/velt.h"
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

}  // namespace
}  // namespace velt_test
