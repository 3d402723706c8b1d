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
    const u8* window;  // the WorkArea, or ProgramHead on a pipe
    u64 windowStart;
    u32 windowLength;
    u64 dataEnd;  // where the records of the file being searched end
    bool onPipe;  // the window is ProgramHead, all of the pipe that can be looked at
} Recovery;

// The data end of a pipe that goes on past its head: beyond every offset.
constexpr u64 kEndUnknown = ~u64{0};

// The head of a program file read from a pipe, which cannot be read again.
u8 ProgramHead[kProgramHeadSize];

// The bytes of the archive file from `offset` on that the window holds,
// at least `count` of them unless the data end first: the window is moved
// to `offset` when it does not hold them. Their number is put in `got`.
const u8* WindowAt(u64 offset, u32 count, u32& got) {
    RecoveryRecord& r = Recovery;
    got = 0;
    if (offset >= r.dataEnd) return nullptr;
    const u64 wanted = r.dataEnd - offset < count ? r.dataEnd - offset : count;
    if (offset < r.windowStart || offset + wanted > r.windowStart + r.windowLength) {
        if (r.onPipe) return nullptr;
        const u64 rest = r.dataEnd - offset;
        const u32 length = rest < kWindowCapacity ? static_cast<u32>(rest) : kWindowCapacity;
        const i32 read = HostReadAt(ArchiveFile, offset, WorkArea.bytes, length);
        r.windowStart = offset;
        r.windowLength = read > 0 ? static_cast<u32>(read) : 0;
    }
    if (offset + wanted > r.windowStart + r.windowLength) return nullptr;
    got = static_cast<u32>(r.windowStart + r.windowLength - offset);
    return r.window + (offset - r.windowStart);
}

// The byte at `offset`, or -1 past the data.
int ByteAt(u64 offset) {
    u32 got;
    const u8* at = WindowAt(offset, 1, got);
    return at != nullptr ? *at : -1;
}

// Whether the 27-byte entry header at `header`, under `method`, has a name
// field with a NUL that the name rules accept (a volume record's "1"; a
// description's may be empty).
bool NameAcceptable(u8 method, const u8* header) {
    const u8* name = header + HeaderField::Name;
    const void* nul = std::memchr(name, 0, kNameField);
    if (nul == nullptr) return false;
    const u32 length = static_cast<u32>(static_cast<const u8*>(nul) - name);
    if (method == 32) return length == 1 && name[0] == '1';
    return ((method == 20 || method == 21) && length == 0) || NameIsUsable(name, length);
}

// Whether the 27-byte entry header at `header`, under `method`, describes
// a record that the stream could read and go on behind (it stands at `p`):
// an acceptable name, and at the next record's position the marker or the
// data's end (which only a volume record may meet, unless `anyMayEnd`). On
// a pipe a next record beyond its head cannot be looked at: it is trusted.
bool ReadsOnFrom(u64 p, u8 method, const u8* header, bool anyMayEnd) {
    if (!NameAcceptable(method, header)) return false;
    const u32 size = method == 30 ? 0 : LoadLe32(header + HeaderField::CompressedSize);
    const u64 next = p + kRecordHeadSize + size;
    if (next > Recovery.dataEnd) return false;
    if (next == Recovery.dataEnd) return anyMayEnd || method == 32;
    // Far ahead the one byte is read alone: moving the window there and
    // back would cost two loads for each record that gets this far.
    const RecoveryRecord& r = Recovery;
    if (next >= r.windowStart && next - r.windowStart < r.windowLength) {
        return r.window[next - r.windowStart] == kMarker;
    }
    if (r.onPipe) return true;
    u8 marker;
    return HostReadAt(ArchiveFile, next, &marker, 1) == 1 && marker == kMarker;
}

// The methods that start a record, for every byte value: the search's
// hot loop looks them up without a bound.
struct StartsTable {
    bool starts[256];
    constexpr StartsTable() : starts{} {
        for (unsigned m = 0; m < 256; ++m) starts[m] = (RoleOf(m) & MethodRole::Starts) != 0;
    }
};
constexpr StartsTable kStarts;

// Whether a record that the stream could read and go on behind starts at
// `p`: marker, a method that starts a record, the header within the data.
// The window stays where it is.
bool RecordAt(u64 p, bool anyMayEnd) {
    u32 got;
    const u8* head = WindowAt(p, kRecordHeadSize, got);
    if (head == nullptr || got < kRecordHeadSize) return false;
    if (head[0] != kMarker || !kStarts.starts[head[1]]) return false;
    return ReadsOnFrom(p, head[1], head + 2, anyMayEnd);
}

// The search starts afresh on the current file.
bool StartSearch() {
    Recovery = {};
    Recovery.window = WorkArea.bytes;
    const i64 end = VolumeDataEnd();
    if (end < 0) return false;
    Recovery.dataEnd = static_cast<u64>(end);
    return true;
}

// A pipe cannot be read again: its head is read into ProgramHead (only two
// bytes when they are not "MZ") and put back for the record stream, which
// reads them first. The search then looks at the head as at a file's
// window, whose data end where the pipe ended within it.
bool ReadProgramHead() {
    RecoveryRecord& r = Recovery;
    r = {};
    i32 got = HostRead(ArchiveFile, ProgramHead, 2);
    if (got <= 0) return false;
    u32 length = static_cast<u32>(got);
    const bool program = length == 2 && ProgramHead[0] == 'M' && ProgramHead[1] == 'Z';
    if (program) {
        got = HostRead(ArchiveFile, ProgramHead + 2, kProgramHeadSize - 2);
        if (got > 0) length += static_cast<u32>(got);
    }
    PutBack(ProgramHead, length);
    r.window = ProgramHead;
    r.windowLength = length;
    r.onPipe = true;
    // A read fills the whole request unless the pipe ends.
    r.dataEnd = length < kProgramHeadSize ? length : kEndUnknown;
    return program;
}

}  // namespace

void FindArchiveInProgramFile() {
    if (HostFileSize(ArchiveFile) < 0) {
        if (!ReadProgramHead()) return;
    } else {
        u8 first[2];
        if (HostReadAt(ArchiveFile, 0, first, 2) != 2 || first[0] != 'M' || first[1] != 'Z') return;
        if (!StartSearch()) return;
    }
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
        if (RecordAt(p, false)) found = static_cast<i64>(p);
    }
    if (found < 0) return;
    SkipForward(static_cast<u32>(found));
    VolumeExtension = kDefaultExtension;
}

i64 FindNextRecord(u64 from) {
    if (!StartSearch()) return -1;
    u64 p = from;
    for (;;) {
        // The offsets whose whole header lies in the window are tried in
        // place; a record needs its header within the data.
        u32 got;
        const u8* window = WindowAt(p, kRecordHeadSize, got);
        if (window == nullptr || got < kRecordHeadSize) return -1;
        const u32 span = got - kRecordHeadSize + 1;
        for (u32 i = 0; i < span; ++i) {
            if (window[i] != kMarker) {
                // Markers close together are met byte by byte, long
                // stretches without one passed at the C library's speed.
                if (window[i + 1] == kMarker) continue;
                const void* marker = std::memchr(window + i, kMarker, span - i);
                if (marker == nullptr) break;
                i = static_cast<u32>(static_cast<const u8*>(marker) - window);
            }
            if (!kStarts.starts[window[i + 1]]) continue;
            // A name needs a NUL within its field: the offsets up to the
            // first whose field holds the next NUL are passed at once, so
            // that markers without NULs go at the C library's speed too.
            const void* zero = std::memchr(window + i + 2, 0, got - i - 2);
            if (zero == nullptr) break;
            const u32 nul = static_cast<u32>(static_cast<const u8*>(zero) - window);
            if (nul >= i + 2 + kNameField) {
                i = nul - kNameField - 2;
                continue;
            }
            if (RecordAt(p + i, true)) return static_cast<i64>(p + i);
        }
        p += span;
    }
}

i64 CheckEndRecord(u64 p) {
    if (!StartSearch()) return kEndIsReal;
    u32 got;
    const u8* behind = WindowAt(p + 2, kEntryHeaderSize, got);
    if (behind != nullptr && got >= kEntryHeaderSize && ReadsOnFrom(p, 2, behind, true)) return kEndIsDamage;
    return RecordAt(p + 2, true) ? static_cast<i64>(p + 2) : kEndIsReal;
}

void ResetRecovery() {
    Recovery = {};
}
