// Owns the output of the list and test modes: a line, or a JSON object, for
// each record as the run meets it, and the summary that ends every such run.
#pragma once

#include "base/header.h"
#include "base/types.h"

// Before the first record: the summary is written however the run ends.
void StartListing();

// The end record was reached: the record stream was read whole.
void ListingComplete();

// What the record stream said of a member before its data were read.
struct MemberEntry {
    RecordHead first;  // its first header: name and size
    u16 volume;        // where that header stands
    u64 packed;        // its compressed bytes on every volume
};

enum class TestStatus { Ok, Crc, Damaged };

// A member whose data have been passed or tested; `last` is its last header
// (date, time and CRC), the path is OutputPath.
void ListMember(const MemberEntry& entry, const RecordHead& last, TestStatus status);

// A directory start or end, named by OutputPath up to `end`.
void ListDirectory(const RecordHead& head, u16 volume, u32 end);
void ListDirectoryEnd(u16 volume, u32 end);

// A description as the screen showed it, translated.
void ListDescription(u8 method, const char* text, u16 volume);

// A damaged stretch that -c passed over: where it starts in its file, and
// how long it is. Extraction says so in a message, listing and testing in
// a line of their own.
void ReportSkipped(u32 offset, u32 bytes, u16 volume);

void ResetListing();
