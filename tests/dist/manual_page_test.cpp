// The manual page against the built program: every switch the program
// accepts has its item under OPTIONS.
#include <gtest/gtest.h>

#include <cctype>

#include "tests/dist/manual_page.h"
#include "tests/support/runner.h"
#include "tests/support/texts.h"

namespace velt_test {
namespace {

// Asks the program itself. An unknown switch letter writes the usage text
// before anything else, so a letter is accepted when its run begins with
// something else. Letters are folded as the program folds them; "-" is left
// out, since "--" begins the long switches.
std::set<std::string> AcceptedSwitches() {
    Sandbox box;
    std::set<std::string> accepted;
    for (int c = '!'; c <= '~'; ++c) {
        if (c == '-') continue;
        const std::string letter(1, static_cast<char>(c));
        const RunResult r = box.Run({"-" + letter, "nosuch.olm"});
        EXPECT_GE(r.status, 0) << "-" << letter << " ended by signal " << r.signal;
        if (r.out.rfind(texts::kUsage, 0) != 0) {
            accepted.insert("-" + std::string(1, static_cast<char>(std::tolower(c))));
        }
    }
    return accepted;
}

TEST(ManualPage, HasAnItemForEverySwitchTheProgramAccepts) {
    const std::set<std::string> accepted = AcceptedSwitches();
    // The probe tells switches apart: the oldest one is seen, and not every
    // character is a switch.
    ASSERT_TRUE(accepted.count("-o"));
    ASSERT_TRUE(!accepted.count("-1"));
    const std::set<std::string> documented = DocumentedSwitches();
    for (const std::string& s : accepted) EXPECT_TRUE(documented.count(s)) << s << " is missing under OPTIONS";
    // And the page documents nothing the program does not take.
    for (const std::string& s : documented) {
        if (s.rfind("--", 0) == 0) continue;
        EXPECT_TRUE(accepted.count(s)) << s << " is documented but not accepted";
    }
    // The long switches end the run with status 0 before anything else.
    EXPECT_TRUE(documented.count("--help"));
    EXPECT_TRUE(documented.count("--version"));
    Sandbox box;
    for (const char* longSwitch : {"--help", "--version"}) {
        const RunResult r = box.Run({longSwitch, "nosuch.olm"});
        EXPECT_EQ(r.status, 0) << longSwitch;
        EXPECT_FALSE(r.out.empty()) << longSwitch;
    }
}

TEST(ManualPage, ShowsTheProjectVersion) {
    const std::string page = ManualPage();
    const std::size_t title = page.find("\n.TH ");
    ASSERT_NE(title, std::string::npos);
    const std::string line = page.substr(title + 1, page.find('\n', title + 1) - title - 1);
    EXPECT_NE(line.find("\"velt " VELT_PROJECT_VERSION "\""), std::string::npos) << line;
}

}  // namespace
}  // namespace velt_test
