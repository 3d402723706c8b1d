// Owns the report of the list and test modes: one ReportRow for each object
// (a member, a directory start or end, a description, a skipped stretch,
// the summary) as the record stream meets it, the totals behind the
// summary, and the two writers that format a row: text columns or JSON
// keys, each from one table.
#pragma once

#include "base/header.h"
#include "base/types.h"
#include "platform/host.h"

// A row is the host's own (platform/host.h): the report and a host that
// keeps the rows read one record. Each kind fills the fields its table
// names; the path is OutputPath up to pathLength. A member cut short is
// truncated first, then damaged, then of a bad CRC.
using ReportKind = HostRowKind;
using TestStatus = HostRowStatus;
using ReportRow = HostRow;

// The run's totals, for the summary.
struct ReportTotals {
    u32 files;
    u32 dirs;
    u32 failed;
    u32 skipped;
    u64 skippedBytes;
    u64 size;
    u64 packed;
    bool complete;  // the end record was reached
};
extern ReportTotals Totals;

// From here on the summary is written however the run ends (JSON Lines
// arm it as soon as -j is read, so that a usage fault still reports).
void StartListing();

// Once the archive is open: -l writes its heading.
void ListingOpened();

// The end record was reached: the record stream was read whole.
void ListingComplete();

// What the record stream said of a member before its data were read.
struct MemberEntry {
    RecordHead first;  // its first header: name and size
    u16 volume;        // where that header stands
    u64 packed;        // its compressed bytes on every volume
};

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
// a line of their own; every mode counts it.
void ReportSkipped(u64 offset, u64 bytes, u16 volume);

// A pattern that selected nothing: an object of its own in JSON Lines (the
// other modes have the message).
void ListUnmatched(const char* pattern);

// Whether the DOS words are a date and time of the Gregorian calendar: a
// JSON row's date is null when they are not.
bool IsCalendarDateTime(u16 date, u16 time);

void ResetListing();
