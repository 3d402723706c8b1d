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

// What each method makes of a record: the one table that the record
// stream, the search for records and the method table read. Methods
// without an entry (1, 4 to 7, 11 to 19, 33, 35 and up) are invalid.
namespace MethodRole {
inline constexpr u8 Valid = 1;     // the record stream reads it
inline constexpr u8 Returned = 2;  // handed to the extraction loop (else passed over)
inline constexpr u8 Member = 4;    // a member with a decoder
inline constexpr u8 Starts = 8;    // a record the search accepts: an archive may go on from it
}  // namespace MethodRole

inline constexpr u8 kSkippedRole = MethodRole::Valid;
inline constexpr u8 kMemberRole = MethodRole::Valid | MethodRole::Returned | MethodRole::Member | MethodRole::Starts;
inline constexpr u8 kMethodRoles[35] = {
    kSkippedRole, 0, kMemberRole, kMemberRole, 0, 0, 0, 0, kMemberRole, kMemberRole, kMemberRole,  // 0 to 10
    0, 0, 0, 0, 0, 0, 0, 0, 0,                                                                    // 11 to 19
    kSkippedRole | MethodRole::Starts, kSkippedRole | MethodRole::Starts,                         // descriptions
    kSkippedRole, kSkippedRole, kSkippedRole, kSkippedRole, kSkippedRole, kSkippedRole, kSkippedRole, kSkippedRole,
    MethodRole::Valid | MethodRole::Returned | MethodRole::Starts,  // 30, a directory
    MethodRole::Valid | MethodRole::Returned,                       // 31, its end
    MethodRole::Valid | MethodRole::Returned | MethodRole::Starts,  // 32, a volume record
    0, kSkippedRole,
};

constexpr u8 RoleOf(unsigned method) {
    return method < sizeof kMethodRoles ? kMethodRoles[method] : 0;
}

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
