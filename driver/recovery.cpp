#include "driver/recovery.h"

#include <cstring>

#include "base/buffers.h"
#include "base/header.h"
#include "base/settings.h"
#include "driver/command_line.h"
#include "driver/output.h"
#include "driver/volume.h"

namespace {

// The WorkArea holds no decoder state between members, so a search may read
// the file through it.
constexpr u32 kWindowCapacity = 32768;
static_assert(kWindowCapacity <= kWorkAreaSize, "the search window lies in the WorkArea");

struct RecoveryRecord {
    u64 windowStart;
    u32 windowLength;
    i64 fileSize;
} Recovery;

// The head of a program file read from a pipe, which cannot be read again.
u8 ProgramHead[kProgramReach];

// The byte at `offset` of the archive file, or -1 past its end.
int ByteAt(u64 offset) {
    RecoveryRecord& r = Recovery;
    if (offset < r.windowStart || offset - r.windowStart >= r.windowLength) {
        const i32 got = HostReadAt(ArchiveFile, offset, WorkArea.bytes, kWindowCapacity);
        r.windowStart = offset;
        r.windowLength = got > 0 ? static_cast<u32>(got) : 0;
        if (r.windowLength == 0) return -1;
    }
    return WorkArea.bytes[offset - r.windowStart];
}

// Members, directories, descriptions and volume records: the records that
// an archive can start with or go on from.
bool StartsRecord(int method) {
    return method == 2 || method == 3 || method == 8 || method == 9 || method == 10 || method == 20 ||
           method == 21 || method == 30 || method == 32;
}

// Whether a record could start with the 29 bytes: marker and method, a
// name field with a NUL that the name rules accept (a volume record's "1";
// a description's may be empty).
bool HeadAcceptable(const u8* head, RecordHead& h) {
    DecodeRecordHead(head, h);
    if (h.marker != kMarker || !StartsRecord(h.method)) return false;
    const u32 length = static_cast<u32>(strnlen(reinterpret_cast<const char*>(h.name), kNameField));
    if (length == kNameField) return false;
    if (h.method == 32) return length == 1 && h.name[0] == '1';
    return ((h.method == 20 || h.method == 21) && length == 0) || NameIsUsable(h.name, length);
}

// Whether the record stream could read a record at `p` and go on behind
// it: an acceptable head within the file, and at the next record's position
// the marker or the file's end (which only a volume record may meet, unless
// `anyMayEnd`).
bool RecordAt(u64 p, bool anyMayEnd) {
    u8 head[kRecordHeadSize];
    if (HostReadAt(ArchiveFile, p, head, kRecordHeadSize) != kRecordHeadSize) return false;
    RecordHead h;
    if (!HeadAcceptable(head, h)) return false;
    const u64 next = p + kRecordHeadSize + (h.method == 30 ? 0 : h.compressedSize);
    const u64 size = static_cast<u64>(Recovery.fileSize);
    if (next > size) return false;
    if (next == size) return anyMayEnd || h.method == 32;
    u8 marker;
    return HostReadAt(ArchiveFile, next, &marker, 1) == 1 && marker == kMarker;
}

bool Plausible(u64 p) {
    return ByteAt(p) == kMarker && StartsRecord(ByteAt(p + 1));
}

// On a pipe the next record cannot be looked at: a whole acceptable head
// in the bytes read is a candidate.
bool HeadInProgramHead(u64 p, u32 length) {
    RecordHead h;
    return p + kRecordHeadSize <= length && HeadAcceptable(ProgramHead + p, h);
}

// The same search over the bytes read from a pipe; the record stream reads
// them first, from the archive on, or from the start when there is none.
void FindArchiveInProgramPipe() {
    i32 got = HostRead(ArchiveFile, ProgramHead, 2);
    if (got <= 0) return;
    u32 length = static_cast<u32>(got);
    if (length == 2 && ProgramHead[0] == 'M' && ProgramHead[1] == 'Z') {
        got = HostRead(ArchiveFile, ProgramHead + 2, kProgramReach - 2);
        if (got > 0) length += static_cast<u32>(got);
    }
    PutBack(ProgramHead, length);
    if (length < 2 || ProgramHead[0] != 'M' || ProgramHead[1] != 'Z') return;
    i64 found = -1;
    for (u64 b = 0; b + SelfBlock::EndMarker < length && b + kSelfBlockSize < kProgramReach && found < 0; ++b) {
        const u8* block = ProgramHead + b;
        if (block[0] != '{' || block[SelfBlock::EndMarker] != '}' || block[SelfBlock::SelfExtractFlag] == 0) continue;
        const u64 payload = static_cast<u64>(block[SelfBlock::PayloadOffset] | block[SelfBlock::PayloadOffset + 1] << 8);
        if (HeadInProgramHead(payload, length)) found = static_cast<i64>(payload);
    }
    for (u64 p = 2; p < length && found < 0; ++p) {
        if (HeadInProgramHead(p, length)) found = static_cast<i64>(p);
    }
    if (found < 0) return;
    SkipForward(static_cast<u32>(found));
    VolumeExtension = kDefaultExtension;
}

}  // namespace

void FindArchiveInProgramFile() {
    if (HostFileSize(ArchiveFile) < 0) {
        FindArchiveInProgramPipe();
        return;
    }
    u8 first[2];
    if (HostReadAt(ArchiveFile, 0, first, 2) != 2 || first[0] != 'M' || first[1] != 'Z') return;
    Recovery = {};
    Recovery.fileSize = HostFileSize(ArchiveFile);
    if (Recovery.fileSize < 0) return;
    i64 found = -1;
    // First the self-extract block, as this program has one: the first whose
    // payload offset holds a record.
    for (u64 b = 0; b + kSelfBlockSize < kProgramReach && found < 0; ++b) {
        if (ByteAt(b) != '{' || ByteAt(b + SelfBlock::EndMarker) != '}') continue;
        if (ByteAt(b + SelfBlock::SelfExtractFlag) <= 0) continue;
        const int low = ByteAt(b + SelfBlock::PayloadOffset);
        const int high = ByteAt(b + SelfBlock::PayloadOffset + 1);
        if (low < 0 || high < 0) continue;
        const u64 payload = static_cast<u64>(low | high << 8);
        if (RecordAt(payload, false)) found = static_cast<i64>(payload);
    }
    // Failing that, the first offset behind "MZ" that holds one.
    for (u64 p = 2; p < kProgramReach && found < 0; ++p) {
        if (Plausible(p) && RecordAt(p, false)) found = static_cast<i64>(p);
    }
    if (found < 0) return;
    SkipForward(static_cast<u32>(found));
    VolumeExtension = kDefaultExtension;
}

i64 FindNextRecord(u64 from) {
    Recovery = {};
    Recovery.fileSize = HostFileSize(ArchiveFile);
    for (u64 p = from; static_cast<i64>(p) < Recovery.fileSize; ++p) {
        if (Plausible(p) && RecordAt(p, true)) return static_cast<i64>(p);
    }
    return -1;
}

void ResetRecovery() {
    Recovery = {};
}
