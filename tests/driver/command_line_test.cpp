// Settings derived from the command line: names, positions, password.
#include <gtest/gtest.h>

#include <cstring>

#include "base/settings.h"
#include "driver/command_line.h"
#include "base/buffers.h"
#include "base/run_state.h"
#include "driver/velt.h"
#include "tests/support/fake_host.h"
#include "tests/support/texts.h"

namespace velt_test {
namespace {

// Runs on an archive that is not there: the settings stand as parsed.
void Parse(const std::vector<std::string>& args) {
    fake::Fresh();
    fake::Run(args);
}

TEST(CommandLine, ArchiveNamePositions) {
    struct Case {
        std::string typed, name, extension;
        std::uint32_t base, extensionPos;
    };
    const Case cases[] = {
        {"SET", "SET.olm", ".olm", 0, 3},
        {"SET.OLM", "SET.OLM", ".OLM", 0, 3},
        {"dir.v2/set", "dir.v2/set.olm", ".olm", 7, 10},  // a dot in the directory part
        {"a/b.tar.gz", "a/b.tar.gz", ".gz", 2, 7},
        {"x.archive", "x.archive", ".archive", 0, 1},    // an extension of any length
        {"A:SET", "A:SET.olm", ".olm", 2, 5},
        {"A:.X", "A:.X", ".X", 2, 2},
        {"v.1:name", "v.1:name", ".1:name", 4, 1},  // a drive colon keeps the dot
    };
    for (const Case& c : cases) {
        // The name as the rules make it is there, so it stays as made.
        fake::Host& host = fake::Fresh();
        host.files[c.name].data = {0x1A, 0x00};
        fake::Run({c.typed});
        EXPECT_STREQ(ArchiveName, c.name.c_str()) << c.typed;
        EXPECT_STREQ(VolumeExtension, c.extension.c_str()) << c.typed;
        EXPECT_EQ(BaseNameStart, c.base) << c.typed;
        EXPECT_EQ(ExtensionPos, c.extensionPos) << c.typed;
    }
}

TEST(CommandLine, OutputPathNormalised) {
    struct Case {
        std::vector<std::string> args;
        std::string path;
        std::uint32_t room;  // from the first name's place
    };
    const Case cases[] = {
        {{"a"}, "", 199},
        {{"a", ""}, "", 199},
        {{"a", "dest"}, "dest/", 200},
        {{"a", "dest/"}, "dest/", 201},
        {{"a", "C:"}, "C:", 201},
        {{"a", "/"}, "/", 201},
    };
    for (const Case& c : cases) {
        Parse(c.args);
        EXPECT_STREQ(OutputPath, c.path.c_str());
        EXPECT_EQ(OutputPathRoot, c.path.size());
        EXPECT_EQ(OutputPathRoom - OutputPathRoot, c.room) << c.path;
        if (c.path.empty()) {
            EXPECT_EQ(OutputPath[-1], 0);
        }
    }
}

TEST(CommandLine, PasswordUpperCased) {
    Parse({"-gSecret-1.x", "a"});
    EXPECT_STREQ(Password, "SECRET-1.X");
    Parse({"-gfirst", "-gab", "a"});
    EXPECT_STREQ(Password, "AB");
    Parse({"-qg", "a"});
    EXPECT_STREQ(Password, "");
    EXPECT_EQ(QuietFlag, 1);
    // The password ends the token: what follows is part of it.
    const std::string longOne(5000, 'z');
    Parse({"-g" + longOne + "q", "a"});
    EXPECT_EQ(std::strlen(Password), 5001u);
    EXPECT_EQ(QuietFlag, 0);
}

TEST(CommandLine, SwitchFlags) {
    Parse({"-k", "-O", "a"});
    EXPECT_EQ(NoPrompt, 1);
    EXPECT_EQ(OverwriteFlag, 1);
    EXPECT_EQ(QuietFlag, 0);
}

TEST(CommandLine, LongArgumentsNeverOverflow) {
    const std::string name(20000, 'n');
    const std::string path(30000, 'p');
    fake::Host& host = fake::Fresh();
    EXPECT_EQ(fake::Run({name, path, name}), 1);
    EXPECT_EQ(host.console, texts::kBanner + texts::kCannotOpen);
    // Neither the name with ".olm" nor the name as it stands opened.
    EXPECT_EQ(std::strlen(ArchiveName), name.size());
    EXPECT_EQ(OutputPathRoot, path.size() + 1);
}

TEST(CommandLine, PositionalTokensAndPatterns) {
    struct Case {
        std::vector<std::string> args;
        std::string output;  // the normalised output path
        std::string patterns;  // as the archive without members reports them
    };
    const std::string x = texts::kNoMatch + "X\r\n";
    const std::string y = texts::kNoMatch + "Y*\r\n";
    const Case cases[] = {
        {{"a", "out", "X", "-o", "Y*"}, "out/", texts::kBanner + x + y},
        {{"-l", "a", "X", "Y*"}, "", texts::kBanner + texts::kListHeading + x + y + "         0          0 0 files, 0 directories\n"},
        {{"a", "X", "-q"}, "X/", ""},                          // a switch behind the arguments acts
        {{"a", "-p", "X"}, "", texts::kBanner + x},            // -p reads no path
        {{"a", "-j", "X"}, "", "{\"type\":\"unmatched\",\"pattern\":\"X\"}\n"
                                "{\"summary\":{\"files\":0,\"dirs\":0,\"size\":0,\"packed\":0,\"complete\":true,"
                                "\"skipped\":0,\"skippedBytes\":0,\"archive\":\"a.olm\"}}\n"},
        {{"a", "", "X"}, "", texts::kBanner + x},              // "" is the current directory
    };
    for (const Case& c : cases) {
        fake::Host& host = fake::Fresh();
        host.files["a.olm"].data = {0x1A, 0x00};
        EXPECT_EQ(fake::Run(c.args), c.patterns.empty() ? 0 : 1) << c.args[1];
        EXPECT_STREQ(OutputPath, c.output.c_str()) << c.args[1];
        EXPECT_EQ(host.console, c.patterns) << c.args[1];
    }
}

TEST(CommandLine, UsageFaultsFoundOnceTheArgumentsAreRead) {
    // Before the banner, on the console of the run (standard error with -p).
    const std::vector<std::vector<std::string>> faults = {
        {"a", "out", ""}, {"-l", "a", ""}, {"a", "-"}, {"a", "out", "-"}, {"-p", "a", "-"},
        {"-p", "-l", "a"}, {"-t", "a", "-p"}, {"-pj", "a"}, {"-", "-"},
    };
    for (const std::vector<std::string>& args : faults) {
        fake::Host& host = fake::Fresh();
        EXPECT_EQ(fake::Run(args), 1) << args[0] << args[1];
        EXPECT_EQ(host.console, texts::kUsage) << args[0] << args[1];
        EXPECT_TRUE(host.opened.empty());
        fake::Host& quiet = fake::Fresh();
        std::vector<std::string> quietArgs = args;
        quietArgs.insert(quietArgs.begin(), "-q");
        EXPECT_EQ(fake::Run(quietArgs), 1);
        EXPECT_EQ(quiet.console, "");
    }
    fake::Host& host = fake::Fresh();
    fake::Run({"-p", "-l", "a"});
    EXPECT_TRUE(host.consoleOnStandardError);
}

TEST(CommandLine, ANameWithoutExtensionAsItStands) {
    struct Case {
        std::string typed;
        std::vector<std::string> files;
        std::string opened;
    };
    const Case cases[] = {
        {"a3f9e0", {"a3f9e0"}, "a3f9e0"},
        {"a3f9e0", {"a3f9e0", "a3f9e0.olm"}, "a3f9e0.olm"},  // the name with ".olm" wins
        {"A3F9E0", {"a3f9e0"}, "a3f9e0"},                    // the case rule holds
        {"d.x/id", {"d.x/id"}, "d.x/id"},
    };
    for (const Case& c : cases) {
        fake::Host& host = fake::Fresh();
        for (const std::string& f : c.files) host.files[f].data = {0x1A, 0x00};
        EXPECT_EQ(fake::Run({c.typed}), 0) << c.typed;
        EXPECT_EQ(host.lastOpened, c.opened) << c.typed;
        EXPECT_STREQ(VolumeExtension, ".olm") << c.typed;
    }
    // An extension that was typed is never dropped.
    fake::Host& host = fake::Fresh();
    host.files["a3f9e0.x"].data = {0x1A, 0x00};
    EXPECT_EQ(fake::Run({"a3f9e0.x.olm"}), 1);
    EXPECT_EQ(host.console, texts::kBanner + texts::kCannotOpen);
}

TEST(CommandLine, SelfNameFromTheHost) {
    fake::Host& host = fake::Fresh();
    host.selfPath = "/opt/tools/velt";
    fake::Run({"a"});
    EXPECT_STREQ(SelfName, "/opt/tools/velt");
    fake::Fresh();
    fake::Run({"a"});
    EXPECT_STREQ(SelfName, "velt");  // the block's default name
}

}  // namespace
}  // namespace velt_test
