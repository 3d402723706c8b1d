// The archive input buffer and the record scanner.
#pragma once

#include <cstddef>

#include "driver/types.h"
#include "platform/host.h"

// Raw archive bytes. While records are scanned readPos walks them; while a
// member is decoded it stays at the start of the member's unconsumed data,
// and only ScanRecord, AdvanceInput and Refill move it.
struct InputBufferRecord {
    u8* bytes;
    u16 capacity;
    u16 validEnd;      // valid bytes from the start
    u16 readPos;
    u16 ungarbledEnd;  // member bytes before this are unscrambled already
    u16 carry;         // bytes at the front that the next Refill keeps
    bool endOfData;    // a Refill found nothing at all; every later one fails
    bool sourceEnded;  // the last read met the end of the archive or volume file
};
extern InputBufferRecord InputBuffer;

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
// After the memory plan: the whole block is usable, then guarded as empty.
void GuardInputBlock(u8* block, std::size_t size);
// After a load: the bytes past validEnd and the gap become unreadable.
void GuardInput();
// Before a read: the room behind the carried bytes becomes usable again.
void UnguardInput();

// The first 29 bytes of the current record, decoded. While a member is
// extracted, compressedSize counts its remaining compressed bytes.
struct RecordHead {
    u8 marker;
    u8 method;
    u8 name[13];
    u32 compressedSize;
    u16 date;
    u16 time;
    u16 crc;
    u32 uncompressedSize;
};
inline constexpr u16 kEntryHeaderSize = 27;
inline constexpr u16 kRecordHeadSize = 29;
inline constexpr u32 kContinuesMark = 0x7FFFFFFF;
extern RecordHead CurrentHeader;

// Decodes the 27-byte entry header behind a record's marker and method.
void DecodeEntryHeader(const u8* header, RecordHead& into);

extern HostFile ArchiveFile;
extern u8 DescriptionText[60];
extern u8 VolumePromptWord[51];  // names the archive in disk prompts

inline constexpr int kScanFailed = -1;

// Returns the next record's method: 0 (end), 31 (end of directory) or a
// member or directory method with CurrentHeader filled; kScanFailed when the
// data end or the record is refused (its message, if any, is written).
int ScanRecord();

// After a pass of the run chain: true when the member is done.
bool AdvanceInput();

// Who asks for more bytes: volumes change after a read that reached the
// volume's limit only while a member's data are read.
enum class RefillFor { Records, MemberData };
bool Refill(RefillFor purpose);

// False once no byte can follow validEnd: the archive file has ended and no
// next volume will be opened for more.
bool MoreInputMayFollow();

void SkipForward(u32 distance);
void NoteHeader();

void ResetScannerState();
