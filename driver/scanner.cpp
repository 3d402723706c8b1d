#include "driver/scanner.h"

#include <cstring>
#ifdef VELT_GUARDED_BUFFERS
#include <sanitizer/asan_interface.h>
#endif

#include "driver/console.h"
#include "driver/velt.h"
#include "driver/volume.h"

InputBufferRecord InputBuffer;
RecordHead CurrentHeader;
HostFile ArchiveFile = kNoFile;
u8 DescriptionText[60];
u8 VolumePromptWord[51] = "archive";

namespace {

constexpr char kDefaultPromptWord[] = "archive";

// 0 = skipped, 1 = returned to the caller, 2 = invalid. Methods beyond the
// table are invalid.
constexpr u8 RecordClass[35] = {0, 2, 1, 1, 2, 2, 2, 2, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2,
                                2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 0};

u8 ClassOf(u8 method) {
    return method < sizeof RecordClass ? RecordClass[method] : 2;
}

int Refuse(const char* text) {
    FullProgramHint = 1;
    WriteMessage(text);
    return kScanFailed;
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
    if (!Refill(RefillFor::Records)) {
        // Nothing was carried and nothing came: the data end right behind a
        // method byte, a truncated archive.
        FullProgramHint = 1;
        ExitCode = 1;
        ExitProgram();
    }
    if (kEntryHeaderSize >= in.validEnd) {
        Refuse(Text::Problem);
        return false;
    }
    return true;
}

void ShowDescription(u8 method) {
    InputBufferRecord& in = InputBuffer;
    const u32 size = LoadLe32(in.bytes + in.readPos + 13) & 0xFFFF;
    const u32 reach = in.readPos + kEntryHeaderSize + size;
    if (reach > 65535 || reach >= in.validEnd) CompactHeader();  // the header is whole: it cannot fail

    // Items are read only inside the record's body and the valid bytes, so
    // the NUL below never lands in another record.
    const u32 bodyStart = in.readPos + kEntryHeaderSize;
    const u32 bodySize = LoadLe32(in.bytes + in.readPos + 13);
    const u32 limit = bodySize < in.validEnd - bodyStart ? bodyStart + bodySize : in.validEnd;
    u32 item = bodyStart;
    u16 length = 0;
    bool found = false;
    for (i16 left = static_cast<i16>(size); left > 0; left = static_cast<i16>(left - length)) {
        if (item + 3 > limit) return;
        length = LoadLe16(in.bytes + item);
        if (length < 3 || item + length > limit) return;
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
    if (n >= sizeof DescriptionText) n = sizeof DescriptionText;
    u8* data = in.bytes + item + 3;
    data[n - 1] = 0;
    std::memcpy(DescriptionText, data, n);
    if (method == 20) {
        std::memcpy(VolumePromptWord, DescriptionText, 50);
        VolumePromptWord[50] = 0;
    }
    WriteMessage(method == 20 ? Text::ArchiveDescription : Text::ItemDescription);
    WriteMessage(reinterpret_cast<const char*>(DescriptionText));
}

// Passes the body of the record whose header is at readPos: stepped over
// when it lies in the buffer, else one seek and one read.
void SkipBody() {
    InputBufferRecord& in = InputBuffer;
    const u32 size = LoadLe32(in.bytes + in.readPos + 13);
    const u32 inBuffer = in.validEnd - in.readPos - kEntryHeaderSize;
    if (size < 65536 && size <= inBuffer) {
        in.readPos = static_cast<u16>(in.readPos + kEntryHeaderSize + size);
        return;
    }
    SkipForward(size - inBuffer);
    Refill(RefillFor::Records);  // a failure shows at the next record
}

bool LastTwoAreEndRecord() {
    const InputBufferRecord& in = InputBuffer;
    return in.validEnd >= 2 && in.bytes[in.validEnd - 2] == 0x1A && in.bytes[in.validEnd - 1] == 0x00;
}

}  // namespace

void DecodeEntryHeader(const u8* header, RecordHead& into) {
    std::memcpy(into.name, header, sizeof into.name);
    into.compressedSize = LoadLe32(header + 13);
    into.date = LoadLe16(header + 17);
    into.time = LoadLe16(header + 19);
    into.crc = LoadLe16(header + 21);
    into.uncompressedSize = LoadLe32(header + 23);
}

#ifdef VELT_GUARDED_BUFFERS
void GuardInputBlock(u8* block, std::size_t size) {
    ASAN_UNPOISON_MEMORY_REGION(block, size);
    GuardInput();
}

void GuardInput() {
    const InputBufferRecord& in = InputBuffer;
    ASAN_POISON_MEMORY_REGION(in.bytes + in.validEnd, in.capacity + kInputGuardBytes - in.validEnd);
}

void UnguardInput() {
    const InputBufferRecord& in = InputBuffer;
    ASAN_UNPOISON_MEMORY_REGION(in.bytes + in.carry, in.capacity - in.carry);
}
#else
void GuardInputBlock(u8*, std::size_t) {}
void GuardInput() {}
void UnguardInput() {}
#endif

int ScanRecord() {
    InputBufferRecord& in = InputBuffer;
    for (;;) {
        if (in.readPos >= in.validEnd && !Refill(RefillFor::Records)) return kScanFailed;
        if (in.bytes[in.readPos++] != 0x1A) return Refuse(Text::Problem);
        if (in.readPos >= in.validEnd && !Refill(RefillFor::Records)) return kScanFailed;
        const u8 method = in.bytes[in.readPos++];
        if (method == 0 || method == 31) {
            in.ungarbledEnd = in.readPos;
            return method;
        }
        if (in.readPos + kEntryHeaderSize >= in.validEnd && !CompactHeader()) return kScanFailed;

        const u8* header = in.bytes + in.readPos;
        if (method == 32) {
            // Volume changes only go forward: once the set is known, a volume
            // record in the stream is passed over like any skipped record.
            if (VolumeNumber == 0) {
                if (header[0] != '1' || header[1] != 0) return Refuse(Text::NotFirstVolume);
                VolumeLimit = LoadLe32(header + 23);
                VolumeNumber = 1;
                NoteHeader();
            }
        } else {
            const u8 recordClass = ClassOf(method);
            if (recordClass == 2) return Refuse(Text::Problem);
            if (recordClass == 1) {
                CurrentHeader.marker = 0x1A;
                CurrentHeader.method = method;
                DecodeEntryHeader(header, CurrentHeader);
                NoteHeader();
                in.readPos = static_cast<u16>(in.readPos + kEntryHeaderSize);
                in.ungarbledEnd = in.readPos;
                return method;
            }
            if (method == 20 || method == 21) ShowDescription(method);
        }
        SkipBody();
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
            if (left < 65536 && left <= want) {
                if (left == 0) {
                    NextVolume();
                    want = static_cast<u32>(in.capacity - in.carry);
                } else {
                    want = left;
                }
            }
        }
        UnguardInput();
        const i32 got = HostRead(ArchiveFile, in.bytes + in.carry, want);
        if (got < 0) {
            FullProgramHint = 1;
            ExitCode = 1;
            WriteMessage(Text::CannotRead);
            ExitProgram();
        }
        VolumeBytes += static_cast<u32>(got);
        in.validEnd = static_cast<u16>(in.carry + got);
        in.sourceEnded = static_cast<u32>(got) < want;

        // The read reached the volume's end while a member still needs more
        // than the buffer holds: append the next volume's bytes now.
        const u32 remaining = CurrentHeader.compressedSize;
        const bool appendNext = purpose == RefillFor::MemberData && VolumeNumber != 0 &&
                                VolumeBytes == VolumeLimit && !LastTwoAreEndRecord() &&
                                (remaining >= 65536 || remaining > in.validEnd);
        if (!appendNext) break;
        in.carry = in.validEnd;
        NextVolume();
    }
    in.ungarbledEnd = firstCarry;
    in.readPos = 0;
    in.carry = 0;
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
    if (remaining < 65536 && consumed >= remaining) {
        in.readPos = static_cast<u16>(in.readPos + remaining);
        remaining = 0;
        in.carry = 0;
        return true;
    }
    remaining -= consumed;
    return !Refill(RefillFor::MemberData);
}

bool MoreInputMayFollow() {
    // A volume whose data are used up is followed by the next one at the
    // next Refill.
    return !InputBuffer.sourceEnded || (VolumeNumber != 0 && VolumeBytes == VolumeLimit);
}

void SkipForward(u32 distance) {
    VolumeBytes += distance;
    HostSkipForward(ArchiveFile, distance);
}

void NoteHeader() {
    SplitFinal = SplitContinues;
    SplitContinues = false;
    if (CurrentHeader.compressedSize == kContinuesMark) {
        SplitContinues = true;
        SplitFinal = false;
    }
    if (VolumeLimit == 0) VolumeLimit = kContinuesMark;
}

void ResetScannerState() {
    InputBuffer = {};
    CurrentHeader = {};
    ArchiveFile = kNoFile;
    std::memset(DescriptionText, 0, sizeof DescriptionText);
    std::memset(VolumePromptWord, 0, sizeof VolumePromptWord);
    std::memcpy(VolumePromptWord, kDefaultPromptWord, sizeof kDefaultPromptWord);
}
