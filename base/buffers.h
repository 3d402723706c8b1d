// Owns the four data buffers. Their storage is fixed; the memory plan sets
// the capacities once, before the archive is opened. The InputBuffer's
// positions are moved only by the record stream; fill counts belong to the
// pipeline.
#pragma once

#include <cstddef>

#include "base/types.h"

inline constexpr u16 kWorkAreaSize = 40977;
inline constexpr u16 kFullOutputCapacity = 40000;
inline constexpr u16 kFullInputCapacity = 20000;
inline constexpr u16 kSmallCapacity = 5500;
inline constexpr u16 kStagingCapacity = 20000;

struct DataBuffer {
    u8* bytes;
    u16 capacity;
    u16 fill;
};

// Decoder tables: the LZW dictionary or the sliding window. Each decoder
// reads only the view it wrote.
union WorkAreaRecord {
    u8 bytes[kWorkAreaSize + 1];
    u16 words[(kWorkAreaSize + 1) / 2];
};

// Raw archive bytes. While records are scanned readPos walks them; while a
// member is decoded it stays at the start of the member's unconsumed data,
// and only the record stream (ScanRecord, AdvanceInput, Refill) moves it.
struct InputBufferRecord {
    u8* bytes;
    u16 capacity;
    u16 validEnd;       // valid bytes from the start
    u16 readPos;
    u16 ungarbledEnd;   // member bytes before this are unscrambled already
    u16 carry;          // bytes at the front that the next Refill keeps
    bool endOfData;     // a Refill found nothing at all; every later one fails
    bool lastLoad;      // no later Refill can bring a byte behind validEnd
};

extern WorkAreaRecord WorkArea;
extern InputBufferRecord InputBuffer;
extern DataBuffer StagingBuffer;  // lies right behind the InputBuffer's capacity
extern DataBuffer OutputBuffer;

// Sanitizer and fuzz builds keep the bytes from validEnd to the capacity,
// and a gap between the InputBuffer and the StagingBuffer, unreadable
// between loads, so that a read past the valid data is caught where it
// happens. The shipped layout has no gap.
#if defined(__SANITIZE_ADDRESS__)
#define VELT_GUARDED_BUFFERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELT_GUARDED_BUFFERS 1
#endif
#endif
#ifdef VELT_GUARDED_BUFFERS
inline constexpr u16 kInputGuardBytes = 64;
#else
inline constexpr u16 kInputGuardBytes = 0;
#endif

// The memory plan's outcome: the buffers at these capacities, empty.
void PlaceBuffers(u16 outputCapacity, u16 inputCapacity);

// After a load: the bytes past validEnd and the gap become unreadable.
void GuardInput();
// Before a read: the room behind the carried bytes becomes usable again.
void UnguardInput();

void ResetBuffers();
