// The sample archive that ships with the source extracts to the files it
// was made from, with their dates.
#include <gtest/gtest.h>

#include "tests/support/runner.h"
#include "tests/support/texts.h"
#include "tests/support/volumes.h"

namespace velt_test {
namespace {

// The paths are built from VELT_SOURCE_DIR, so the shipped archive is compared with the very files
// it is meant to hold.
TEST(Sample, ExtractsToItsSources) {
    const std::string source = VELT_SOURCE_DIR "/samples/demo";
    Sandbox box;
    box.MakeDir("out");
    RunResult r = box.Run({VELT_SOURCE_DIR "/samples/demo.olm", "out"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.rfind(texts::kBanner + texts::kDescription + "VELT sample archive", 0), 0u) << r.out;
    const Tree tree = box.List("out");
    const char* files[] = {"WELCOME.TXT", "DOCS/USAGE.TXT", "DOCS/HISTORY.TXT", "STRIPES.BMP", "TABLE.DAT",
                           "NOTES.TXT"};
    for (const char* name : files) {
        // An assert, not an expect, because the at() call below would throw on a missing name.
        ASSERT_TRUE(tree.count(name)) << name;
        const Bytes original = ReadBinary(source + "/" + name);
        EXPECT_TRUE(tree.at(name).bytes == std::string(original.begin(), original.end())) << name;
    }
    // Six files plus the DOCS directory, which the listing counts as an entry too; an extra file
    // left in out fails here.
    EXPECT_EQ(tree.size(), 7u);
    // DOS date and time words: (10 << 9 | 10 << 5 | 1) is 1 October 1990 and (9 << 11 | 30 << 5)
    // is 09:30:00.
    EXPECT_EQ(tree.at("WELCOME.TXT").mtime, DosToUnix((1990 - 1980) << 9 | 10 << 5 | 1, 9 << 11 | 30 << 5));
}

}  // namespace
}  // namespace velt_test
