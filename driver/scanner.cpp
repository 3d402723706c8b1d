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
u16 RecordVolume;
u64 RecordOffset;

namespace {

// A description shows at most 59 stored bytes, the disk prompt 50.
constexpr u16 kDescriptionCut = 60;
constexpr u16 kPromptCut = 50;

// The last read met the end of the archive or volume file.
bool SourceEnded;

// A run names its damage once.
bool DamageNamed;

// Where a search behind a damaged record starts, or the record it found
// already (-1: none yet).
u64 SearchFrom;
i64 FoundRecord;

// Whether a member's pass may count on more bytes behind validEnd: the file
// goes on, or its volume is used up and the next one follows. Worked out
// afresh before each pass, since the first volume record is met only after
// the load that holds it.
void NoteLastLoad() {
    InputBuffer.lastLoad = (SourceEnded && !(VolumeNumber != 0 && VolumeBytes == VolumeLimit)) || VolumeLost;
}

int Refuse(const char* text) {
    ReportHidden(text, Hint::With);
    return kScanFailed;
}

int RefuseDamage() {
    ScanFoundDamage = true;
    return Refuse(Text::Problem);
}

// Damage whose search starts elsewhere than behind the record's start, or
// whose next record is known already.
int RefuseDamageResuming(u64 searchFrom, i64 found) {
    SearchFrom = searchFrom;
    FoundRecord = found;
    return RefuseDamage();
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
    if (!Refill(ReadFor::Records)) FailSilently(Hint::With);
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

// With -c, a record that would run past the end of the archive's data is
// damage (a size made huge), unless it is a member and no record follows
// its header: then it is a member cut short, read as far as the data go.
// In a set a member may go on on the next volume, and a header that began
// on an earlier one has no end to measure here: never damage.
int CheckSize(u8 method, const RecordHead& head) {
    if (ContinueFlag == 0 || method == 30 || method == 32) return 0;
    const bool member = (RoleOf(method) & MethodRole::Member) != 0;
    if (VolumeNumber != 0 && (member || RecordVolume != VolumeShown())) return 0;
    const i64 end = VolumeDataEnd();
    if (end < 0) return 0;
    const u64 headerEnd = RecordOffset + kRecordHeadSize;
    if (headerEnd + head.compressedSize <= static_cast<u64>(end)) return 0;
    if (!member) return RefuseDamage();
    const i64 found = FindNextRecord(headerEnd);
    return found < 0 ? 0 : RefuseDamageResuming(headerEnd, found);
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
        ListDescription(method, reinterpret_cast<const char*>(DescriptionText), RecordVolume);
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
    Refill(ReadFor::Records);  // a failure shows at the next record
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
        if (in.readPos >= in.validEnd && !Refill(ReadFor::Records)) return kScanFailed;
        RecordOffset = VolumeBytes - in.validEnd + in.readPos;
        RecordVolume = VolumeShown();
        ClosedVolumeEnd = 0;
        SearchFrom = RecordOffset + 1;
        FoundRecord = -1;
        if (in.bytes[in.readPos++] != kMarker) return RefuseDamage();
        if (in.readPos >= in.validEnd && !Refill(ReadFor::Records)) return kScanFailed;
        const u8 method = in.bytes[in.readPos++];
        if (method == 0 || method == 31) {
            in.ungarbledEnd = in.readPos;
            if (method == 0 && ContinueFlag != 0 && RecordVolume == VolumeShown()) {
                const i64 behind = CheckEndRecord(RecordOffset);
                if (behind != kEndIsReal) return RefuseDamageResuming(RecordOffset + 1, behind);
            }
            return method;
        }
        // A header that is the last thing on its volume is whole already:
        // it is taken before the next volume opens, so that a member's split
        // is known when the change reads its continuation.
        const bool lastOnVolume =
            in.readPos + kEntryHeaderSize == in.validEnd && VolumeNumber != 0 && VolumeLeft() == 0;
        if (in.readPos + kEntryHeaderSize >= in.validEnd && !lastOnVolume && !CompactHeader()) return kScanFailed;
        RecordHead head = HeaderAtReadPos();
        if (CheckSize(method, head) == kScanFailed) return kScanFailed;

        const u8 role = RoleOf(method);
        if (method == 32) {
            // Volume changes only go forward: once the set is known, a volume
            // record in the stream is passed over like any skipped record.
            if (VolumeNumber == 0) {
                if (head.name[0] != '1' || head.name[1] != 0) return Refuse(Text::NotFirstVolume);
                VolumeLimit = head.uncompressedSize;
                VolumeNumber = 1;
                NoteHeader();
            }
        } else if ((role & MethodRole::Valid) == 0) {
            return RefuseDamage();
        } else if ((role & MethodRole::Returned) != 0) {
            head.marker = kMarker;
            head.method = method;
            CurrentHeader = head;
            NoteHeader();
            NoteLastLoad();
            in.readPos = static_cast<u16>(in.readPos + kEntryHeaderSize);
            in.ungarbledEnd = in.readPos;
            return method;
        } else if (method == 20 || method == 21) {
            ShowDescription(method, head.compressedSize);
        }
        SkipBody(head.compressedSize);
    }
}

bool Refill(ReadFor purpose) {
    InputBufferRecord& in = InputBuffer;
    if (in.endOfData) return false;
    const u16 firstCarry = in.carry;
    // One read, and one more for each volume whose bytes are appended: a
    // loop, so that a run of empty volumes costs no stack.
    for (;;) {
        u32 want = static_cast<u32>(in.capacity - in.carry);
        const u32 left = VolumeLeft();
        if (FitsIn(left, want)) {
            if (left != 0) {
                want = left;
            } else if (VolumeLost || !NextVolume(purpose)) {
                want = 0;  // the member is cut short here
            }
        }
        UnguardInput();
        const i32 got = want == 0 ? 0 : ReadArchive(in.bytes + in.carry, want);
        if (got < 0) FailShown(Text::CannotRead, Hint::With);
        VolumeBytes += static_cast<u32>(got);
        in.validEnd = static_cast<u16>(in.carry + got);
        SourceEnded = static_cast<u32>(got) < want || VolumeLost;

        // The read reached the volume's end while a member still needs more
        // than the buffer holds: append the next volume's bytes now.
        const bool appendNext = purpose == ReadFor::MemberData && VolumeNumber != 0 && !VolumeLost &&
                                VolumeBytes == VolumeLimit && !LastTwoAreEndRecord() &&
                                !FitsIn(CurrentHeader.compressedSize, in.validEnd);
        if (!appendNext) break;
        in.carry = in.validEnd;
        if (!NextVolume(ReadFor::MemberData)) break;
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
    return !Refill(ReadFor::MemberData);
}

void PassMemberData() {
    InputBufferRecord& in = InputBuffer;
    u32& remaining = CurrentHeader.compressedSize;
    for (;;) {
        const u16 inBuffer = static_cast<u16>(in.validEnd - in.readPos);
        if (FitsIn(remaining, inBuffer)) {
            MemberBytesPassed += remaining;
            in.readPos = static_cast<u16>(in.readPos + remaining);
            remaining = 0;
            return;
        }
        MemberBytesPassed += inBuffer;
        remaining -= inBuffer;
        in.readPos = in.validEnd;
        if (SplitContinues) {
            // It runs on to the next volume, whose change happens in Refill.
            if (!Refill(ReadFor::MemberData)) return;
            continue;
        }
        // The rest on this volume by one seek; the next record is read by
        // the next scan, so that this member is done before a volume change.
        const u32 onVolume = VolumeLeft();
        const u32 step = remaining < onVolume ? remaining : onVolume;
        MemberBytesPassed += step;
        remaining -= step;
        SkipForward(step);
        if (remaining == 0) return;
        // It claims more than its volume holds: read on where extraction
        // would, on the next volume.
        if (!Refill(ReadFor::MemberData)) return;
    }
}

bool MemberCutShort() {
    return CurrentHeader.compressedSize != 0;
}

u64 MemberPacked() {
    return MemberBytesPassed + (SplitContinues ? 0 : CurrentHeader.compressedSize);
}

namespace {

// Reading goes on at `found` in the current file.
void ResumeAt(i64 found) {
    InputBufferRecord& in = InputBuffer;
    MoveTo(static_cast<u64>(found));
    in.readPos = in.validEnd = in.carry = in.ungarbledEnd = 0;
    in.endOfData = false;
    GuardInput();
}

}  // namespace

bool SkipDamagedStretch() {
    // The search reads the file again; a pipe cannot be.
    if (HostFileSize(ArchiveFile) < 0) {
        ReportShown(Text::SalvageNeedsSeek);
        return false;
    }
    const u16 volume = VolumeShown();
    if (RecordVolume != volume) {
        // The record began on an earlier volume: that one is skipped to its
        // end, and the search goes on where the stream does.
        ReportSkipped(RecordOffset, ClosedVolumeEnd - RecordOffset, RecordVolume);
        const i64 found = FindNextRecord(VolumeDataStart);
        if (found < 0) return false;
        ResumeAt(found);
        const u64 skipped = static_cast<u64>(found) - VolumeDataStart;
        if (skipped != 0) ReportSkipped(VolumeDataStart, skipped, volume);
        return true;
    }
    const i64 found = FoundRecord >= 0 ? FoundRecord : FindNextRecord(SearchFrom);
    if (found < 0) return false;
    ResumeAt(found);
    ReportSkipped(RecordOffset, static_cast<u64>(found) - RecordOffset, volume);
    return true;
}

void NameDamage() {
    if (DamageNamed) return;
    DamageNamed = true;
    CauseBegin();
    CausePiece("damaged data at offset ");
    CauseNumber(RecordOffset);
    if (HostFileSize(ArchiveFile) >= 0) CausePiece("; -c reads on past it");
    CauseEnd();
}

void ResetScannerState() {
    DamageNamed = false;
    ScanFoundDamage = false;
    RecordVolume = 0;
    RecordOffset = 0;
    SearchFrom = 0;
    FoundRecord = -1;
    SourceEnded = false;
    MemberBytesPassed = 0;
    std::memset(DescriptionText, 0, sizeof DescriptionText);
}
