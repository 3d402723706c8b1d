#include <gtest/gtest.h>

#include <random>

#include "pipeline/stages.h"
#include "tests/support/archive.h"

namespace velt_test {
namespace {

class Crc16Test : public ::testing::Test {
protected:
    void SetUp() override { BuildCrcTables(); }
};

TEST_F(Crc16Test, KnownAnswer) {
    const Bytes check = ToBytes("123456789");
    EXPECT_EQ(Crc16(0, check.data(), static_cast<std::uint32_t>(check.size())), 0xBB3D);
    EXPECT_EQ(ReferenceCrc16(check), 0xBB3D);
    EXPECT_EQ(Crc16(0, nullptr, 0), 0);
}

TEST_F(Crc16Test, TableMethodMatchesBitwiseAtEveryLengthAndSplit) {
    std::mt19937 rng(7);
    Bytes data(1000);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    for (std::size_t length = 0; length <= 64; ++length) {
        Bytes part(data.begin(), data.begin() + static_cast<long>(length));
        EXPECT_EQ(Crc16(0, part.data(), static_cast<std::uint32_t>(length)), ReferenceCrc16(part)) << length;
    }
    // Running on across pieces gives the CRC of the whole.
    for (std::uint32_t split : {1u, 7u, 8u, 9u, 500u}) {
        std::uint16_t crc = Crc16(0, data.data(), split);
        crc = Crc16(crc, data.data() + split, static_cast<std::uint32_t>(data.size()) - split);
        EXPECT_EQ(crc, ReferenceCrc16(data)) << split;
    }
}

}  // namespace
}  // namespace velt_test
