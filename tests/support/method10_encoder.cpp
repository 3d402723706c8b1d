// Placeholder until the encoder lands.
#include "tests/support/method10_encoder.h"

namespace velt_test {
Bytes Method10Encode(const Bytes&) { return {}; }
}  // namespace velt_test
