// The method-10 decoder on member data of any shape.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::RunMember(data[0], 10, data + 1, size - 1);
    return 0;
}
