// A plain reference decoder of the method-10 stream: a 16-bit reader that
// loads one byte at a time, the simple model tree, and the output kept as
// one byte string. It reads a member's data in one piece, to the end.
#pragma once

#include "tests/support/archive.h"

namespace velt_test {

Bytes ReferenceDecode(const Bytes& data);

}  // namespace velt_test
