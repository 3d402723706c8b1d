/*
 * Carves the input and staging areas out of one static block, gives output its own, and describes
 * them by global records that PlaceBuffers fills and ResetBuffers nulls.
 */
#include "base/buffers.h"

#ifdef VELT_GUARDED_BUFFERS
#include <sanitizer/asan_interface.h>
#endif

WorkAreaRecord WorkArea;
InputBufferRecord InputBuffer;
DataBuffer StagingBuffer;
DataBuffer OutputBuffer;

namespace {

u8 OutputStore[kFullOutputCapacity];
// The InputBuffer and the StagingBuffer share one block.
alignas(64) u8 InputBlock[kFullInputCapacity + kInputGuardBytes + kStagingCapacity];

}  // namespace

void PlaceBuffers(u16 outputCapacity, u16 inputCapacity) {
    OutputBuffer = {OutputStore, outputCapacity, 0};
    InputBuffer = {};
    InputBuffer.bytes = InputBlock;
    InputBuffer.capacity = inputCapacity;
    // Staging follows the chosen capacity, not the largest one: with inputCapacity 5500 and no gap
    // it begins at byte 5500.
    StagingBuffer = {InputBlock + inputCapacity + kInputGuardBytes, kStagingCapacity, 0};
#ifdef VELT_GUARDED_BUFFERS
    ASAN_UNPOISON_MEMORY_REGION(InputBlock, sizeof InputBlock);
#endif
    GuardInput();
}

#ifdef VELT_GUARDED_BUFFERS
void GuardInput() {
    const InputBufferRecord& in = InputBuffer;
    // Reaches through the gap: capacity 20000, gap 64 and validEnd 300 poison 19764 bytes.
    ASAN_POISON_MEMORY_REGION(in.bytes + in.validEnd, in.capacity + kInputGuardBytes - in.validEnd);
}

void UnguardInput() {
    const InputBufferRecord& in = InputBuffer;
    ASAN_UNPOISON_MEMORY_REGION(in.bytes + in.carry, in.capacity - in.carry);
}
#else
void GuardInput() {}
void UnguardInput() {}
#endif

void ResetBuffers() {
    InputBuffer = {};
    StagingBuffer = {};
    OutputBuffer = {};
}
