// LZW encoder for the stream layout of methods 8 and 9.
#pragma once

#include "tests/support/archive.h"

namespace velt_test {

// The code stream (without method 8's width byte) that decodes to `input`
// with maximum width maxBits.
Bytes LzwEncode(const Bytes& input, int maxBits);

}  // namespace velt_test
