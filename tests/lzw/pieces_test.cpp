// Strings written in pieces of 8 bytes meet the end of the StagingBuffer,
// where they go in byte by byte, at every position and in every length that
// a run of one byte makes, against the plain model.
#include <gtest/gtest.h>

#include "tests/lzw/harness.h"
#include "tests/lzw/model.h"
#include "tests/support/lzw_encoder.h"
#include "tests/support/test_data.h"

namespace velt_test {
namespace {

TEST(LzwPieces, EveryStringLengthAtEveryPlaceBeforeTheEndOfTheStagingBuffer) {
    // A run of 3300 equal bytes makes the strings of 1 to 80 bytes in turn,
    // each one byte longer than the last. Behind 19900 bytes of noise its
    // short strings, behind 18000 its long ones (up to ten pieces) come
    // where the StagingBuffer ends; shifting the run byte by byte over 90
    // bytes takes each of them through every position there.
    const Bytes run(3300, 'r');
    for (std::size_t lead : {19900u, 18000u}) {
        for (std::size_t shift = 0; shift < 90; ++shift) {
            const Bytes content = Cat(Cat(RandomBytes(lead + shift, 15), run), RandomBytes(50, 16));
            const Bytes data = LzwEncode(content, 13);
            const ModelResult model = ModelDecode(data, 13);
            ASSERT_EQ(model.out, content) << lead << " + " << shift;
            const Decoded d = DecodeMember(data, 13);
            ASSERT_EQ(d.out, content) << lead << " + " << shift;
            ASSERT_EQ(d.loads, ExpectedLoads(model.stringLengths)) << lead << " + " << shift;
        }
    }
}

}  // namespace
}  // namespace velt_test
