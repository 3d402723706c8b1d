/*
 * Feeds a member to the window stages load by load and records what they pass on to slot 7. Each
 * pass decodes one load; the bytes it consumed are then taken off the member's remaining size, and
 * the next load is placed behind those it carried over. The stages share global records, so runs
 * cannot overlap.
 */
#include "tests/method10/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "base/buffers.h"
#include "base/header.h"
#include "base/run_state.h"
#include "driver/velt.h"
#include "method10/sl.h"
#include "pipeline/stages.h"

namespace velt_test {
namespace {

std::uint8_t InputStore[65536];
std::uint8_t StagingStore[kStagingCapacity];
// Set only while DecodeInLoads runs; Capture writes through it, so slot 7 must not be called
// outside that span.
StagedRun* Current;

void Capture() {
    Current->bytes.insert(Current->bytes.end(), StagingBuffer.bytes, StagingBuffer.bytes + StagingBuffer.fill);
    Current->loads.push_back(StagingBuffer.fill);
    StagingBuffer.fill = 0;
}

void Nothing() {}

}  // namespace

void PrepareStages() {
    ResetProgramState();
    StagingBuffer = {StagingStore, kStagingCapacity, 0};
    CurrentDescriptor.slot[2] = Nothing;
    CurrentDescriptor.slot[7] = Capture;
    CurrentDescriptor.slot[12] = Nothing;
}

StagedRun DecodeInLoads(const Bytes& file, std::size_t start, std::size_t size, std::size_t capacity,
                        void (*beforeFinish)()) {
    PrepareStages();
    StagedRun run;
    // Positions in the input record are 16 bits wide, which limits a load to 65535 bytes.
    if (capacity == 0 || capacity > 65535 || start >= capacity) {
        ADD_FAILURE() << "no such load: " << capacity;
        return run;
    }
    Current = &run;
    InputBufferRecord& in = InputBuffer;
    in.bytes = InputStore;
    in.capacity = static_cast<u16>(capacity);
    std::size_t filePos = 0;
    auto refill = [&] {
        // Carried bytes already sit at the front of the buffer: with capacity 10 and carry 3, at
        // most 7 new bytes go in at offset 3.
        const std::size_t want = capacity - in.carry;
        const std::size_t got = std::min(want, file.size() - filePos);
        if (got > 0) std::memcpy(in.bytes + in.carry, file.data() + filePos, got);
        filePos += got;
        in.validEnd = static_cast<u16>(in.carry + got);
        in.ungarbledEnd = in.carry;
        // A load that exactly uses up the file is not marked last; the next refill finds nothing
        // and marks it.
        in.lastLoad = got < want;
        in.readPos = 0;
        in.carry = 0;
        return in.validEnd != 0;
    };
    refill();
    in.readPos = static_cast<u16>(start);
    in.ungarbledEnd = in.readPos;
    u32& remaining = CurrentHeader.compressedSize;
    remaining = static_cast<u32>(size);

    WindowStart();
    for (;;) {
        ++run.passes;
        WindowDecode();
        // Carried bytes will be presented again, so they do not count: an end of 5500, readPos 30
        // and carry 8 give 5462.
        const u16 consumed = static_cast<u16>(in.validEnd - in.readPos - in.carry);
        if (remaining < 65536 && consumed >= remaining) break;
        remaining -= consumed;
        // Stops when the file is used up and nothing was carried.
        if (!refill()) break;
        if (run.passes > 1000000) {
            ADD_FAILURE() << "no progress";
            break;
        }
    }
    if (beforeFinish != nullptr) beforeFinish();
    WindowFinish();
    Current = nullptr;
    return run;
}

// The two extra bytes count towards the capacity, so data may be at most 65533 bytes long.
StagedRun DecodeWhole(const Bytes& data) {
    Bytes file = data;
    file.push_back(0x1A);  // an end record behind the member
    file.push_back(0x00);
    return DecodeInLoads(file, 0, data.size(), file.size());
}

}  // namespace velt_test
