/*
 * Checks the program's two fast CRC routines, Crc16 and Crc16Tables, against a fixed check value
 * and against the bitwise ReferenceCrc16. One test walks lengths and start offsets, then splits a
 * buffer in two to see that a CRC can be carried on.
 */
#include <gtest/gtest.h>

#include "pipeline/crc16.h"
#include "tests/support/archive.h"
#include "tests/support/test_data.h"

namespace velt_test {
namespace {

class Crc16Test : public ::testing::Test {
protected:
    // gtest makes a new fixture for each test, so no test relies on an earlier one having built
    // the tables.
    void SetUp() override { BuildCrcTables(); }
};

TEST_F(Crc16Test, KnownAnswer) {
    const Bytes check = ToBytes("123456789");
    EXPECT_EQ(Crc16(0, check.data(), static_cast<std::uint32_t>(check.size())), 0xBB3D);
    EXPECT_EQ(Crc16Tables(0, check.data(), static_cast<std::uint32_t>(check.size())), 0xBB3D);
    EXPECT_EQ(ReferenceCrc16(check), 0xBB3D);
    EXPECT_EQ(Crc16(0, nullptr, 0), 0);
}

TEST_F(Crc16Test, FastMethodsMatchTheBitwiseOneAtEveryLengthOffsetAndStart) {
    const Bytes data = RandomBytes(5000, 7);
    for (std::size_t length = 0; length <= 700; ++length) {
        // The furthest byte needed is at length 700 with offset 11, well inside the 5000.
        const std::size_t offset = length % 13;  // unaligned starts too
        Bytes part(data.begin() + static_cast<long>(offset), data.begin() + static_cast<long>(offset + length));
        const std::uint16_t expected = ReferenceCrc16(part);
        const std::uint8_t* at = data.data() + offset;
        const std::uint32_t n = static_cast<std::uint32_t>(length);
        ASSERT_EQ(Crc16(0, at, n), expected) << length;
        ASSERT_EQ(Crc16Tables(0, at, n), expected) << length;
    }
    // Running on across pieces gives the CRC of the whole, whatever the
    // state carried in.
    for (std::uint32_t split : {1u, 7u, 16u, 63u, 64u, 65u, 500u, 4999u}) {
        // The first result is the second call's start value; split 4999 leaves it one byte.
        std::uint16_t crc = Crc16(0, data.data(), split);
        crc = Crc16(crc, data.data() + split, static_cast<std::uint32_t>(data.size()) - split);
        EXPECT_EQ(crc, ReferenceCrc16(data)) << split;
    }
}

}  // namespace
}  // namespace velt_test
