// Owns the record header: the layout of a record's first 29 bytes, its one
// decoder, and CurrentHeader, the header of the record in hand.
#pragma once

#include "base/types.h"

inline constexpr u16 kEntryHeaderSize = 27;  // behind the marker and method bytes
inline constexpr u16 kRecordHeadSize = 29;
inline constexpr u8 kMarker = 0x1A;
inline constexpr u32 kContinuesMark = 0x7FFFFFFF;  // the member goes on on the next volume

// Field offsets within the 27-byte entry header.
namespace HeaderField {
inline constexpr int Name = 0;
inline constexpr int CompressedSize = 13;
inline constexpr int Date = 17;
inline constexpr int Time = 19;
inline constexpr int Crc = 21;
inline constexpr int UncompressedSize = 23;
}  // namespace HeaderField

inline constexpr u32 kNameField = 13;

// A record's first 29 bytes, decoded.
struct RecordHead {
    u8 marker;
    u8 method;
    u8 name[kNameField];
    u32 compressedSize;  // while a member is extracted: its remaining compressed bytes
    u16 date;
    u16 time;
    u16 crc;             // of a member that continues: the index of its continuation record
    u32 uncompressedSize;
};
extern RecordHead CurrentHeader;

// Decodes the 27-byte entry header behind a record's marker and method.
void DecodeEntryHeader(const u8* header, RecordHead& into);

// Decodes a whole 29-byte record head: marker, method and entry header.
void DecodeRecordHead(const u8* head, RecordHead& into);

void ResetHeader();
