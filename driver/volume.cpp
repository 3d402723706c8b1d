#include "driver/volume.h"

#include <cstring>

#include "base/buffers.h"
#include "base/console.h"
#include "base/exit.h"
#include "base/header.h"
#include "base/settings.h"

HostFile ArchiveFile = kNoFile;
u16 VolumeNumber;
u32 VolumeLimit;
u64 VolumeBytes;
u64 VolumeDataStart;
u64 ClosedVolumeEnd;
bool VolumeLost;
bool SplitContinues;
bool SplitFinal;
u8 VolumeHeaderBuffer[30];
u8 VolumePromptWord[kUtf8PerStoredByte * 50 + 1] = "archive";

namespace {

constexpr char kDefaultPromptWord[] = "archive";

struct PutBackRecord {
    const u8* bytes;
    u32 count;
} Ahead;

// Takes up to `count` of the bytes put back, into `into` unless null.
u32 TakeAhead(u8* into, u32 count) {
    PutBackRecord& a = Ahead;
    const u32 taken = count < a.count ? count : a.count;
    if (taken == 0) return 0;
    if (into != nullptr) std::memcpy(into, a.bytes, taken);
    a.bytes += taken;
    a.count -= taken;
    return taken;
}

constexpr char kDiskTemplate[] = " disk nnnnnnnn";
constexpr std::size_t kDigitsAt = 6;
// The digits are written over the n's, with their NUL.
char DiskText[sizeof kDiskTemplate] = " disk nnnnnnnn";
constexpr u32 kMaxNamePart = 8;
constexpr u16 kLastVolume = 65535;

// Writes the next volume's name over the digits and extension of the last,
// keeping the file name part within 8 characters.
void NameNextVolume() {
    const std::size_t digits = std::strlen(VolumeDigits);
    char* name = ArchiveName;
    std::memcpy(name + ExtensionPos, VolumeDigits, digits);
    std::strcpy(name + ExtensionPos + digits, VolumeExtension);
    // A ":" behind the last "." puts the extension before the name part,
    // which is then left as it is.
    if (ExtensionPos < BaseNameStart) return;
    const u32 part = static_cast<u32>(ExtensionPos + digits - BaseNameStart);
    if (part > kMaxNamePart) {
        const u32 excess = part - kMaxNamePart;
        char* from = name + BaseNameStart + excess;
        std::memmove(name + BaseNameStart, from, std::strlen(from) + 1);
        ExtensionPos -= excess;
    }
}

// Opens the named volume and checks its volume record; a split member's
// continuation record is read over CurrentHeader. False means wrong disk.
bool OpenVolume() {
    ArchiveFile = HostOpenArchive(ArchiveName);
    if (ArchiveFile == kNoFile) return false;
    VolumeBytes = 0;
    if (!ReadRecordHead(VolumeHeaderBuffer)) return false;
    RecordHead head;
    DecodeRecordHead(VolumeHeaderBuffer, head);
    if (head.marker != kMarker || head.method != 32) return false;
    if (std::memcmp(head.name, VolumeDigits, std::strlen(VolumeDigits) + 1) != 0) return false;
    VolumeLimit = head.uncompressedSize;
    const u32 body = head.compressedSize;
    u32 rest = body;
    if (SplitContinues) {
        // The index comes from the archive: its table entry must lie inside
        // the body (29 × 65536 fits in 32 bits).
        const u32 index = CurrentHeader.crc;
        const u32 upTo = kRecordHeadSize * (index + 1);
        if (body < upTo) return false;
        SkipForward(kRecordHeadSize * index);
        // Read aside first, so that a failed read leaves the index intact
        // for the next attempt.
        u8 continuation[kRecordHeadSize];
        if (!ReadRecordHead(continuation)) return false;
        DecodeRecordHead(continuation, CurrentHeader);
        rest = body - upTo;
    }
    if (rest != 0) SkipForward(rest);
    VolumeDataStart = VolumeBytes;
    NoteHeader();
    if (SplitFinal) CurrentHeader.compressedSize += InputBuffer.carry;
    return true;
}

}  // namespace

const char* const VolumeDigits = DiskText + kDigitsAt;

void FormatVolumeNumber(u16 number) {
    char* out = DiskText + kDigitsAt;
    bool started = false;
    static constexpr u16 kDivisors[] = {10000, 1000, 100, 10, 1};
    for (u16 divisor : kDivisors) {
        const u16 digit = static_cast<u16>(number / divisor);
        number = static_cast<u16>(number % divisor);
        if (digit != 0) started = true;
        if (started) *out++ = static_cast<char>('0' + digit);
    }
    *out = '\0';
}

void PutBack(const u8* bytes, u32 count) {
    Ahead = {bytes, count};
}

i32 ReadArchive(u8* into, u32 count) {
    const u32 taken = TakeAhead(into, count);
    if (taken == count) return static_cast<i32>(taken);
    const i32 got = HostRead(ArchiveFile, into + taken, count - taken);
    if (got < 0) return taken > 0 ? static_cast<i32>(taken) : -1;
    return static_cast<i32>(taken + static_cast<u32>(got));
}

void SkipForward(u32 distance) {
    VolumeBytes += distance;
    const u32 taken = TakeAhead(nullptr, distance);
    if (taken < distance) HostSkipForward(ArchiveFile, distance - taken);
}

void MoveTo(u64 offset) {
    VolumeBytes = offset;
    HostSeekTo(ArchiveFile, offset);
}

u32 VolumeLeft() {
    if (VolumeNumber == 0 || VolumeBytes > VolumeLimit) return 0xFFFFFFFF;
    return VolumeLimit - static_cast<u32>(VolumeBytes);
}

i64 VolumeDataEnd() {
    const i64 size = HostFileSize(ArchiveFile);
    if (VolumeNumber != 0 && size > static_cast<i64>(VolumeLimit)) return VolumeLimit;
    return size;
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

bool ReadRecordHead(u8* into) {
    const i32 got = ReadArchive(into, kRecordHeadSize);
    if (got != kRecordHeadSize) return false;
    VolumeBytes += kRecordHeadSize;
    return true;
}

namespace {

enum class NextVolumeResult { Opened, NotFound, Declined };

// The report's error when a volume cannot be had, and the same words on
// standard error; standard input, which has no next volume, gets only the
// report's.
void NoteVolumeMissing(NextVolumeResult why) {
    const char* what = why == NextVolumeResult::Declined ? " declined: " : " not found: ";
    NoteMessage("volume ");
    NoteMessagePiece(VolumeDigits);
    NoteMessagePiece(what);
    NoteMessagePiece(ArchiveName);
    if (ArchiveFromInput != 0) return;
    CauseBegin();
    CausePiece("volume ");
    CausePiece(VolumeDigits);
    CausePiece(what);
    CausePiece(ArchiveName);
    CauseEnd();
}

// Asks for the next volume (unless -k) and opens it, until it is the right
// one or none is to be had.
NextVolumeResult OpenNextVolume() {
    NameNextVolume();
    HostClose(ArchiveFile);
    ArchiveFile = kNoFile;
    for (;;) {
        if (NoPrompt == 0) {
            WriteMessage(Text::ChangeTo);
            WriteMessage(reinterpret_cast<const char*>(VolumePromptWord));
            WriteMessage(DiskText);
            WriteMessage(Text::AskContinue);
            if (!AskYesNo()) return NextVolumeResult::Declined;
        }
        if (OpenVolume()) return NextVolumeResult::Opened;
        if (NoPrompt != 0) return NextVolumeResult::NotFound;
        WriteMessage(Text::WrongDisk);
        HostClose(ArchiveFile);
        ArchiveFile = kNoFile;
    }
}

}  // namespace

bool NextVolume(ReadFor purpose) {
    // The number has five digits at most and never comes round again.
    if (VolumeNumber == kLastVolume) FailSilently();
    if (ClosedVolumeEnd == 0) ClosedVolumeEnd = VolumeBytes;
    ++VolumeNumber;
    FormatVolumeNumber(VolumeNumber);
    // Standard input has no next volume: nothing is asked or opened.
    const NextVolumeResult result = ArchiveFromInput == 0 ? OpenNextVolume() : NextVolumeResult::NotFound;
    if (result == NextVolumeResult::Opened) return true;
    NoteVolumeMissing(result);
    if (purpose == ReadFor::Records) FailSilently();
    if (ArchiveFile != kNoFile) HostClose(ArchiveFile);
    ArchiveFile = kNoFile;
    VolumeLost = true;
    ExitCode = 1;
    return false;
}

void ResetVolumeState() {
    Ahead = {};
    ArchiveFile = kNoFile;
    VolumeNumber = 0;
    VolumeLimit = 0;
    VolumeBytes = 0;
    VolumeDataStart = 0;
    ClosedVolumeEnd = 0;
    VolumeLost = false;
    SplitContinues = false;
    SplitFinal = false;
    std::memset(VolumeHeaderBuffer, 0, sizeof VolumeHeaderBuffer);
    std::memcpy(DiskText, kDiskTemplate, sizeof kDiskTemplate);
    std::memset(VolumePromptWord, 0, sizeof VolumePromptWord);
    std::memcpy(VolumePromptWord, kDefaultPromptWord, sizeof kDefaultPromptWord);
}
