// Encoder for the method-10 stream.
#pragma once

#include "tests/support/archive.h"

namespace velt_test {

// The method-10 stream, ended by the end symbol, that decodes to `stream`
// (a run-length stream, for a member).
Bytes Method10Encode(const Bytes& stream);

}  // namespace velt_test
