// The memory plan's three outcomes, through the fake host's memory bound.
#include <gtest/gtest.h>

#include "base/buffers.h"
#include "base/header.h"
#include "base/run_state.h"
#include "driver/velt.h"
#include "tests/support/archive.h"
#include "tests/support/fake_host.h"
#include "tests/support/texts.h"

namespace velt_test {
namespace {

TEST(MemoryPlan, BoundsGiveTheThreeOutcomes) {
    struct Case {
        std::uint32_t limit;
        bool runs;
        std::uint16_t input, output;
    };
    const Case cases[] = {
        {0, false, 0, 0},
        {137567, false, 0, 0},
        {137568, true, 5500, 5500},
        {146575, true, 5500, 5500},  // the 40000-byte output buffer itself does not fit
        {146576, true, 5500, 5500},  // it fits, the input block does not
        {186591, true, 5500, 5500},
        {186592, true, 20000, 40000},
        {0xFFFFFFFFu, true, 20000, 40000},
    };
    for (const Case& c : cases) {
        fake::Host& host = fake::Fresh();
        host.memoryLimit = c.limit;
        fake::File archive;
        archive.data = ArchiveWriter().Stored("A", "x").End().bytes();
        host.files["a.olm"] = archive;
        int status = fake::Run({"a.olm"});
        if (!c.runs) {
            // Nothing else happens: no banner, and the archive is not opened.
            EXPECT_EQ(host.console, texts::kNoMemory) << c.limit;
            EXPECT_EQ(status, 1) << c.limit;
            EXPECT_TRUE(host.readSizes.empty()) << c.limit;
            continue;
        }
        EXPECT_EQ(status, 0) << c.limit;
        EXPECT_EQ(InputBuffer.capacity, c.input) << c.limit;
        EXPECT_EQ(OutputBuffer.capacity, c.output) << c.limit;
        ASSERT_FALSE(host.readSizes.empty());
        EXPECT_EQ(host.readSizes.front(), c.input) << c.limit;
        // The staging buffer starts right behind the input buffer's capacity
        // (and the guard gap of sanitizer builds).
        EXPECT_EQ(StagingBuffer.bytes, InputBuffer.bytes + c.input + kInputGuardBytes);
    }
}

TEST(MemoryPlan, NoMemoryIsShownInQuietMode) {
    fake::Host& host = fake::Fresh();
    host.memoryLimit = 1000;
    EXPECT_EQ(fake::Run({"-q", "a.olm"}), 1);
    EXPECT_EQ(host.console, texts::kNoMemory);
}

}  // namespace
}  // namespace velt_test
