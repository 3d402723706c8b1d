// A bare -g asks for the password on the terminal, without echo, and leaves
// the terminal as it was, also when the run is interrupted at the prompt.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/support/archive.h"
#include "tests/support/fake_host.h"
#include "tests/support/runner.h"
#include "tests/support/terminal.h"
#include "tests/support/texts.h"

namespace velt_test {
namespace {

using namespace texts;

Bytes Garbled() {
    Member m = MemberOf("NOTES.TXT", 3, ToBytes("the garbled member's text, long enough to tell"));
    m.password = "Open Sesame";
    return ArchiveWriter().Add(m).End().bytes();
}

TEST(PasswordPrompt, TheAnswerIsTheUpperCasedPassword) {
    struct Case {
        std::vector<std::string> args;
        bool terminal;
        std::string answer;
        int status;
        std::string prompt;  // what the terminal showed
    };
    const std::vector<Case> cases = {
        {{"-g", "a.olm", "out"}, true, "open sesame", 0, "Password: "},
        {{"a.olm", "-qg", "out"}, true, "OPEN sesame", 0, "Password: "},
        // No terminal, or an empty answer: no password, as a bare -g was.
        {{"-g", "a.olm", "out"}, false, "open sesame", 1, ""},
        {{"-g", "a.olm", "out"}, true, "", 1, "Password: "},
        // A password typed behind it wins, and one typed before it gives way.
        {{"-g", "-gopen sesame", "a.olm", "out"}, true, "wrong", 0, ""},
        {{"-gwrong", "-g", "a.olm", "out"}, true, "open sesame", 0, "Password: "},
        // Nothing is asked when the archive cannot be opened.
        {{"-g", "none.olm", "out"}, true, "open sesame", 1, ""},
    };
    for (const Case& c : cases) {
        fake::Host& host = fake::Fresh();
        host.files["a.olm"].data = Garbled();
        host.files["out"].directory = true;
        host.passwordTerminal = c.terminal;
        host.password = c.answer;
        EXPECT_EQ(fake::Run(c.args), c.status) << c.args[0] << " " << c.answer;
        EXPECT_EQ(host.passwordPrompt, c.prompt) << c.args[0] << " " << c.answer;
        if (c.status == 0) {
            const auto& data = host.files["out/NOTES.TXT"].data;
            EXPECT_EQ(std::string(data.begin(), data.end()), "the garbled member's text, long enough to tell");
        }
    }
}

TEST(PasswordPrompt, AnAnswerTooLongForItsRoomEndsTheRun) {
    fake::Host& host = fake::Fresh();
    host.files["a.olm"].data = Garbled();
    host.files["out"].directory = true;
    host.passwordTerminal = true;
    host.password = std::string(256, 'x');
    EXPECT_EQ(fake::Run({"-g", "a.olm", "out"}), 1);
    EXPECT_EQ(host.standardError, "velt: the password is longer than 255 bytes\n");
    EXPECT_EQ(host.files.count("out/NOTES.TXT"), 0u);
    // One byte shorter is taken (and is the wrong one, which the run names).
    host.standardError.clear();
    host.password = std::string(255, 'x');
    EXPECT_EQ(fake::Run({"-g", "a.olm", "out"}), 1);
    EXPECT_EQ(host.standardError, "velt: every member failed its check: is the password right?\n");
    EXPECT_EQ(host.files.count("out/NOTES.TXT"), 1u);
}

// Not under wine: a pseudo-terminal.
TEST(PasswordPrompt, OnARealTerminal) {
    Sandbox box;
    box.Write("a.olm", Garbled());
    box.MakeDir("out");
    TerminalRun run = RunOnTerminal({"-g", "a.olm", "out"}, box.dir(), "open sesame");
    ASSERT_FALSE(run.timedOut) << run.screen;
    EXPECT_TRUE(run.prompted) << run.screen;
    EXPECT_TRUE(run.echoOff);
    EXPECT_EQ(run.screen.find("sesame"), std::string::npos) << run.screen;
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_TRUE(run.modesKept);
    EXPECT_EQ(box.Read("out/NOTES.TXT"), "the garbled member's text, long enough to tell");

    // Interrupted at the prompt: the modes come back and the program dies of
    // the signal, extracting nothing.
    box.MakeDir("out2");
    run = RunOnTerminal({"-g", "a.olm", "out2"}, box.dir(), "", true);
    ASSERT_FALSE(run.timedOut) << run.screen;
    EXPECT_TRUE(run.prompted) << run.screen;
    EXPECT_EQ(run.signal, SIGINT);
    EXPECT_TRUE(run.modesKept);
    EXPECT_FALSE(box.Exists("out2/NOTES.TXT"));
}

}  // namespace
}  // namespace velt_test
