#include "driver/scanner.h"

#include <cstring>

#include "base/buffers.h"
#include "base/codepage.h"
#include "base/console.h"
#include "base/exit.h"
#include "base/header.h"
#include "base/settings.h"
#include "driver/listing.h"
#include "driver/recovery.h"
#include "driver/volume.h"
#include "platform/host.h"

u8 DescriptionText[kUtf8PerStoredByte * 59 + 1];
u64 MemberBytesPassed;
bool ScanFoundDamage;

namespace {

// A description shows at most 59 stored bytes, the disk prompt 50.
constexpr u16 kDescriptionCut = 60;
constexpr u16 kPromptCut = 50;

// The last read met the end of the archive or volume file.
bool SourceEnded;

// Where the record in hand starts in the archive or volume file.
u32 RecordOffset;

// Whether a member's pass may count on more bytes behind validEnd: the file
// goes on, or its volume is used up and the next one follows. Worked out
// afresh before each pass, since the first volume record is met only after
// the load that holds it.
void NoteLastLoad() {
    InputBuffer.lastLoad = SourceEnded && !(VolumeNumber != 0 && VolumeBytes == VolumeLimit);
}

// 0 = skipped, 1 = returned to the caller, 2 = invalid. Methods beyond the
// table are invalid.
constexpr u8 RecordClass[35] = {0, 2, 1, 1, 2, 2, 2, 2, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2,
                                2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 0};

u8 ClassOf(u8 method) {
    return method < sizeof RecordClass ? RecordClass[method] : 2;
}

int Refuse(const char* text) {
    ReportHidden(text, Hint::With);
    return kScanFailed;
}

int RefuseDamage() {
    ScanFoundDamage = true;
    return Refuse(Text::Problem);
}

// Moves the unread bytes to the front and reads behind them, so that the
// header at readPos lies wholly in the buffer with a byte behind it.
bool CompactHeader() {
    InputBufferRecord& in = InputBuffer;
    if (in.readPos < in.validEnd) {
        const u16 kept = static_cast<u16>(in.validEnd - in.readPos);
        std::memmove(in.bytes, in.bytes + in.readPos, kept);
        in.carry = kept;
    }
    // Nothing carried and nothing came: the data end right behind a method
    // byte, a truncated archive.
    if (!Refill(RefillFor::Records)) FailSilently(Hint::With);
    if (kEntryHeaderSize >= in.validEnd) {
        RefuseDamage();
        return false;
    }
    return true;
}

// The entry header at readPos, decoded; it lies wholly in the buffer.
RecordHead HeaderAtReadPos() {
    RecordHead head{};
    DecodeEntryHeader(InputBuffer.bytes + InputBuffer.readPos, head);
    return head;
}

// With -c, a record whose header or body would run past the end of its file
// is damage (a size made huge), not a member to read to the file's end. A
// member that goes on on the next volume has no end here to check.
bool WithinFile(u8 method, const RecordHead& head) {
    if (ContinueFlag == 0) return true;
    const i64 size = HostFileSize(ArchiveFile);
    if (size < 0) return true;
    u64 end = static_cast<u64>(RecordOffset) + kRecordHeadSize;
    if (method != 30 && head.compressedSize != kContinuesMark) end += head.compressedSize;
    return end <= static_cast<u64>(size);
}

void ShowDescription(u8 method, u32 bodySize) {
    InputBufferRecord& in = InputBuffer;
    const u32 size = bodySize & 0xFFFF;
    // The header and the body of the low 16 bits of the size lie in the
    // buffer with a byte behind them; else they move to the front.
    if (!FitsIn(kEntryHeaderSize + size, in.validEnd - in.readPos - 1u)) CompactHeader();  // the header is whole

    // Items are read only inside the record's body and the valid bytes, so
    // the NUL below never lands in another record.
    const u32 bodyStart = in.readPos + kEntryHeaderSize;
    const u32 limit = FitsIn(bodySize, in.validEnd - bodyStart) ? bodyStart + bodySize : in.validEnd;
    u32 item = bodyStart;
    u16 length = 0;
    bool found = false;
    for (i16 left = static_cast<i16>(size); left > 0; left = static_cast<i16>(left - length)) {
        if (!FitsIn(3, limit - item)) return;
        length = LoadLe16(in.bytes + item);
        if (length < 3 || !FitsIn(length, limit - item)) return;
        if (in.bytes[item + 2] == 0) {
            found = true;
            break;
        }
        item += length;
    }
    if (!found) return;

    u16 n = static_cast<u16>(length - 3);
    if (n == 0) return;
    DescriptionShown = n;
    if (n >= kDescriptionCut) n = kDescriptionCut;
    u8* data = in.bytes + item + 3;
    data[n - 1] = 0;
    // The cuts count stored bytes; what is shown is their translation, which
    // the texts have room for.
    const u16 page = ShownCodePage();
    TranslateDosText(data, n, page, TextKind::Description, reinterpret_cast<char*>(DescriptionText),
                     sizeof DescriptionText);
    if (method == 20) {
        TranslateDosText(data, kPromptCut, page, TextKind::Description, reinterpret_cast<char*>(VolumePromptWord),
                         sizeof VolumePromptWord);
    }
    if (Mode != RunMode::Extract) {
        ListDescription(method, reinterpret_cast<const char*>(DescriptionText), VolumeShown());
        return;
    }
    WriteMessage(method == 20 ? Text::ArchiveDescription : Text::ItemDescription);
    WriteMessage(reinterpret_cast<const char*>(DescriptionText));
}

// Passes the body of the record whose header is at readPos: stepped over
// when it lies in the buffer, else one seek and one read.
void SkipBody(u32 size) {
    InputBufferRecord& in = InputBuffer;
    const u32 inBuffer = in.validEnd - in.readPos - kEntryHeaderSize;
    if (FitsIn(size, inBuffer)) {
        in.readPos = static_cast<u16>(in.readPos + kEntryHeaderSize + size);
        return;
    }
    SkipForward(size - inBuffer);
    Refill(RefillFor::Records);  // a failure shows at the next record
}

bool LastTwoAreEndRecord() {
    const InputBufferRecord& in = InputBuffer;
    return in.validEnd >= 2 && in.bytes[in.validEnd - 2] == kMarker && in.bytes[in.validEnd - 1] == 0x00;
}

}  // namespace

int ScanRecord() {
    InputBufferRecord& in = InputBuffer;
    ScanFoundDamage = false;
    for (;;) {
        if (in.readPos >= in.validEnd && !Refill(RefillFor::Records)) return kScanFailed;
        RecordOffset = VolumeBytes - in.validEnd + in.readPos;
        if (in.bytes[in.readPos++] != kMarker) return RefuseDamage();
        if (in.readPos >= in.validEnd && !Refill(RefillFor::Records)) return kScanFailed;
        const u8 method = in.bytes[in.readPos++];
        if (method == 0 || method == 31) {
            in.ungarbledEnd = in.readPos;
            return method;
        }
        if (in.readPos + kEntryHeaderSize >= in.validEnd && !CompactHeader()) return kScanFailed;
        RecordHead head = HeaderAtReadPos();
        if (!WithinFile(method, head)) return RefuseDamage();

        if (method == 32) {
            // Volume changes only go forward: once the set is known, a volume
            // record in the stream is passed over like any skipped record.
            if (VolumeNumber == 0) {
                if (head.name[0] != '1' || head.name[1] != 0) return Refuse(Text::NotFirstVolume);
                VolumeLimit = head.uncompressedSize;
                VolumeNumber = 1;
                NoteHeader();
            }
        } else {
            const u8 recordClass = ClassOf(method);
            if (recordClass == 2) return RefuseDamage();
            if (recordClass == 1) {
                head.marker = kMarker;
                head.method = method;
                CurrentHeader = head;
                NoteHeader();
                NoteLastLoad();
                in.readPos = static_cast<u16>(in.readPos + kEntryHeaderSize);
                in.ungarbledEnd = in.readPos;
                return method;
            }
            if (method == 20 || method == 21) ShowDescription(method, head.compressedSize);
        }
        SkipBody(head.compressedSize);
    }
}

bool Refill(RefillFor purpose) {
    InputBufferRecord& in = InputBuffer;
    if (in.endOfData) return false;
    const u16 firstCarry = in.carry;
    // One read, and one more for each volume whose bytes are appended: a
    // loop, so that a run of empty volumes costs no stack.
    for (;;) {
        u32 want = static_cast<u32>(in.capacity - in.carry);
        if (VolumeNumber != 0) {
            const u32 left = VolumeLimit - VolumeBytes;
            if (FitsIn(left, want)) {
                if (left == 0) {
                    NextVolume();
                    want = static_cast<u32>(in.capacity - in.carry);
                } else {
                    want = left;
                }
            }
        }
        UnguardInput();
        const i32 got = ReadArchive(in.bytes + in.carry, want);
        if (got < 0) FailShown(Text::CannotRead, Hint::With);
        VolumeBytes += static_cast<u32>(got);
        in.validEnd = static_cast<u16>(in.carry + got);
        SourceEnded = static_cast<u32>(got) < want;

        // The read reached the volume's end while a member still needs more
        // than the buffer holds: append the next volume's bytes now.
        const bool appendNext = purpose == RefillFor::MemberData && VolumeNumber != 0 &&
                                VolumeBytes == VolumeLimit && !LastTwoAreEndRecord() &&
                                !FitsIn(CurrentHeader.compressedSize, in.validEnd);
        if (!appendNext) break;
        in.carry = in.validEnd;
        NextVolume();
    }
    in.ungarbledEnd = firstCarry;
    in.readPos = 0;
    in.carry = 0;
    NoteLastLoad();
    GuardInput();
    if (in.validEnd == 0) {
        in.endOfData = true;
        return false;
    }
    return true;
}

bool AdvanceInput() {
    InputBufferRecord& in = InputBuffer;
    const u16 consumed = static_cast<u16>(in.validEnd - in.readPos - in.carry);
    u32& remaining = CurrentHeader.compressedSize;
    if (FitsIn(remaining, consumed)) {
        MemberBytesPassed += remaining;
        in.readPos = static_cast<u16>(in.readPos + remaining);
        remaining = 0;
        in.carry = 0;
        return true;
    }
    MemberBytesPassed += consumed;
    remaining -= consumed;
    return !Refill(RefillFor::MemberData);
}

void PassMemberData() {
    InputBufferRecord& in = InputBuffer;
    for (;;) {
        const u16 inBuffer = static_cast<u16>(in.validEnd - in.readPos);
        u32& remaining = CurrentHeader.compressedSize;
        if (FitsIn(remaining, inBuffer)) {
            MemberBytesPassed += remaining;
            in.readPos = static_cast<u16>(in.readPos + remaining);
            remaining = 0;
            return;
        }
        if (!SplitContinues) {
            // The rest lies on this volume: one seek, then the next record.
            MemberBytesPassed += remaining;
            SkipForward(remaining - inBuffer);
            remaining = 0;
            in.readPos = in.validEnd;
            Refill(RefillFor::Records);  // a failure shows at the next record
            return;
        }
        // It runs on to the next volume, whose change happens in Refill.
        MemberBytesPassed += inBuffer;
        remaining -= inBuffer;
        in.readPos = in.validEnd;
        if (!Refill(RefillFor::MemberData)) return;
    }
}

bool SkipDamagedStretch() {
    // The search reads the file again; a pipe cannot be.
    if (HostFileSize(ArchiveFile) < 0) {
        ReportShown(Text::SalvageNeedsSeek);
        return false;
    }
    const i64 found = FindNextRecord(static_cast<u64>(RecordOffset) + 1);
    if (found < 0) return false;
    const u32 skipped = static_cast<u32>(found) - RecordOffset;
    // Read on from there: the buffer's bytes are dropped and the file is
    // moved to the record, which counts as read.
    InputBufferRecord& in = InputBuffer;
    HostSeekTo(ArchiveFile, static_cast<u64>(found));
    VolumeBytes = static_cast<u32>(found);
    in.readPos = in.validEnd = in.carry = in.ungarbledEnd = 0;
    in.endOfData = false;
    GuardInput();
    ReportSkipped(RecordOffset, skipped, VolumeShown());
    return true;
}

void ResetScannerState() {
    ScanFoundDamage = false;
    RecordOffset = 0;
    SourceEnded = false;
    MemberBytesPassed = 0;
    std::memset(DescriptionText, 0, sizeof DescriptionText);
}
