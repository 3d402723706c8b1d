// Placeholder until the encoder lands.
#include "tests/support/lzw_encoder.h"

namespace velt_test {
Bytes LzwEncode(const Bytes&, int) { return {}; }
}  // namespace velt_test
