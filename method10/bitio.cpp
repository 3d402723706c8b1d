#include "method10/bitio.h"

#include <cstring>

#include "base/buffers.h"
#include "pipeline/slots.h"

BitReaderRecord BitReader;

void ResetBits() {
    BitReader = {};
}

void BeginPass() {
    BitReaderRecord& r = BitReader;
    const InputBufferRecord& in = InputBuffer;
    const u16 window = MemberWindowLength();
    r.stopFlag = window == 0;
    r.readPtr = in.readPos;
    r.dataEnd = static_cast<u16>(in.readPos + window);
    // Once nothing can follow validEnd the pass reads to the end of the
    // data: a member cut short still finishes.
    r.keepReserve = r.dataEnd == in.validEnd && !in.lastLoad;
}

void KeepReserve() {
    BitReaderRecord& r = BitReader;
    InputBufferRecord& in = InputBuffer;
    const u32 whole = r.bitCount >> 3;
    r.readPtr = static_cast<u16>(r.readPtr - whole);
    r.bitCount &= 7;
    r.bitBuffer = r.bitCount == 0 ? 0 : r.bitBuffer & (~std::uint64_t{0} << (64 - r.bitCount));
    // The reserve is held only while the window ends at validEnd, so every
    // byte moved belongs to the member.
    const u16 kept = static_cast<u16>(in.validEnd - r.readPtr);
    std::memmove(in.bytes, in.bytes + r.readPtr, kept);
    in.carry = kept;
    r.stopFlag = true;
}
