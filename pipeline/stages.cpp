#include "pipeline/stages.h"

#include <cstring>

#include "base/buffers.h"
#include "base/settings.h"
#include "pipeline/crc16.h"

u16 RunningCrc;
u32 PasswordCursor;
MethodDescriptor CurrentDescriptor;

void PasswordReset() {
    PasswordCursor = 0;
    CallSlot(Slot::DecoderStart);
}

void CrcReset() {
    RunningCrc = 0;
    CallSlot(Slot::StartEnd);
}

// Calls no further slot, so the nested calls of the start chain unwind from here.
void ChainEnd() {}

void Unscramble() {
    const InputBufferRecord& in = InputBuffer;
    // Zero or negative when the window is already ungarbled. With readPos 100, a window of 50 and
    // ungarbledEnd 120, the 30 bytes from 120 on remain.
    const i32 count = in.readPos + MemberWindowLength() - in.ungarbledEnd;
    if (Password[0] != '\0' && count > 0) {
        // The cycle runs on across loads: each byte is garbled with the next
        // password character, once.
        u8* bytes = in.bytes + in.ungarbledEnd;
        u32 cursor = PasswordCursor;
        for (i32 i = 0; i < count; ++i) {
            u8 key = static_cast<u8>(Password[cursor++]);
            if (key == 0) {
                key = static_cast<u8>(Password[0]);
                // Character 0 was just used, so the next is 1. The saved cursor may rest on the
                // terminator; the next pass then wraps here.
                cursor = 1;
            }
            bytes[i] ^= key;
        }
        PasswordCursor = cursor;
    }
    CallSlot(Slot::Decoder);
}

void CrcWindow() {
    RunningCrc = Crc16(RunningCrc, InputBuffer.bytes + InputBuffer.readPos, MemberWindowLength());
}

void StagingToOutput() {
    const u16 waiting = StagingBuffer.fill;
    StagingBuffer.fill = 0;
    for (u16 done = 0; done < waiting;) {
        const u16 room = static_cast<u16>(OutputBuffer.capacity - OutputBuffer.fill);
        const u16 piece = waiting - done < room ? static_cast<u16>(waiting - done) : room;
        std::memcpy(OutputBuffer.bytes + OutputBuffer.fill, StagingBuffer.bytes + done, piece);
        OutputBuffer.fill = static_cast<u16>(OutputBuffer.fill + piece);
        done = static_cast<u16>(done + piece);
        CallSlot(Slot::Crc);
    }
}

void CrcUpdate() {
    // Covers the buffer from its start, so bytes still there at the next call would count twice.
    RunningCrc = Crc16(RunningCrc, OutputBuffer.bytes, OutputBuffer.fill);
    CallSlot(Slot::Write);
}

void ResetPipelineState() {
    RunningCrc = 0;
    PasswordCursor = 0;
    // Every slot is null from here on; a descriptor must be set before the next CallSlot.
    CurrentDescriptor = {};
}
