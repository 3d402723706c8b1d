#include "pipeline/run_length.h"

#include <cstring>

#include "base/buffers.h"
#include "pipeline/slots.h"

RunLengthStateRecord RunLengthState;

void RunLengthStart() {
    RunLengthState.escapePending = false;
    RunLengthState.hasRun = false;
    CallSlot(Slot::CrcStart);
}

void RunLengthExpand() {
    const u8* in = StagingBuffer.bytes;
    const u8* const end = in + StagingBuffer.fill;
    u8* const out = OutputBuffer.bytes;
    // Between input bytes the fill stays below the limit, so a run of up to
    // 254 copies never needs a test per byte.
    const u32 limit = OutputBuffer.capacity - 4u;
    u32 fill = OutputBuffer.fill;
    u8 last = RunLengthState.lastByte;
    bool escape = RunLengthState.escapePending;

    auto flush = [&] {
        OutputBuffer.fill = static_cast<u16>(fill);
        CallSlot(Slot::Crc);
        fill = OutputBuffer.fill;
    };

    while (in < end) {
        if (!escape) {
            // Literals, the common case: copy them up to the next escape in
            // pieces that end exactly where the one-byte loop would flush.
            const u8* stop = static_cast<const u8*>(std::memchr(in, kRunEscape, static_cast<std::size_t>(end - in)));
            if (stop == nullptr) stop = end;
            while (in < stop) {
                const u32 room = limit - fill;
                const u32 piece = static_cast<u32>(stop - in) < room ? static_cast<u32>(stop - in) : room;
                std::memcpy(out + fill, in, piece);
                in += piece;
                fill += piece;
                last = in[-1];
                if (fill >= limit) flush();
            }
            if (in < end) {
                escape = true;
                ++in;
            }
            continue;
        }
        escape = false;
        const u8 count = *in++;
        if (count == 0) {
            if (fill + 2 >= limit) flush();
            out[fill++] = kRunEscape;
            last = kRunEscape;
        } else {
            const u32 copies = count - 1u;
            if (fill + copies + 2 >= limit) flush();
            std::memset(out + fill, last, copies);
            fill += copies;
        }
    }

    OutputBuffer.fill = static_cast<u16>(fill);
    RunLengthState.lastByte = last;
    RunLengthState.escapePending = escape;
    StagingBuffer.fill = 0;
    RunLengthState.hasRun = true;
}

void RunLengthFinish() {
    if (RunLengthState.hasRun && OutputBuffer.fill != 0) CallSlot(Slot::Crc);
    CallSlot(Slot::CrcFinish);
}

void ResetRunLengthState() {
    RunLengthState = {};
}
