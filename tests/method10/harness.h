// Drives the method-10 stages directly, with a capture stage in slot 7 and
// the member's data presented in loads as AdvanceInput and Refill present
// them, of any capacity.
#pragma once

#include <cstddef>
#include <vector>

#include "tests/support/archive.h"

namespace velt_test {

struct StagedRun {
    Bytes bytes;                     // everything slot 7 received
    std::vector<std::size_t> loads;  // the StagingBuffer's fill at each call of slot 7
    int passes = 0;
};

// Resets the program's records and puts the capture stages into the slots.
void PrepareStages();

// Runs WindowStart, the passes and WindowFinish over a member whose data
// are `size` bytes of `file` from `start` on; the first load is the file's
// first `capacity` bytes, with readPos at `start`. `beforeFinish`, if given,
// runs after the last pass.
StagedRun DecodeInLoads(const Bytes& file, std::size_t start, std::size_t size, std::size_t capacity,
                        void (*beforeFinish)() = nullptr);

// The whole member in one load, followed by an end record.
StagedRun DecodeWhole(const Bytes& data);

}  // namespace velt_test
