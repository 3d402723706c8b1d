#include "driver/volume.h"

#include <cstring>

#include "driver/command_line.h"
#include "driver/console.h"
#include "driver/scanner.h"
#include "driver/velt.h"
#include "platform/host.h"

u16 VolumeNumber;
u32 VolumeLimit;
u32 VolumeBytes;
bool SplitContinues;
bool SplitFinal;
u8 VolumeHeaderBuffer[30];

namespace {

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
    const u8* head = VolumeHeaderBuffer;
    if (!ReadRecordHead(VolumeHeaderBuffer)) return false;
    if (head[0] != 0x1A || head[1] != 32) return false;
    if (std::memcmp(head + 2, VolumeDigits, std::strlen(VolumeDigits) + 1) != 0) return false;
    VolumeLimit = LoadLe32(head + 25);
    const u32 body = LoadLe32(head + 15);
    u32 rest = body;
    if (SplitContinues) {
        const u32 index = CurrentHeader.crc;
        const u32 upTo = 29 * (index + 1);
        if (body < upTo) return false;
        SkipForward(29 * index);
        // Read aside first, so that a failed read leaves the index intact
        // for the next attempt.
        u8 continuation[kRecordHeadSize];
        if (!ReadRecordHead(continuation)) return false;
        CurrentHeader.marker = continuation[0];
        CurrentHeader.method = continuation[1];
        DecodeEntryHeader(continuation + 2, CurrentHeader);
        rest = body - upTo;
    }
    if (rest != 0) SkipForward(rest);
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

bool ReadRecordHead(u8* into) {
    const i32 got = HostRead(ArchiveFile, into, kRecordHeadSize);
    if (got != kRecordHeadSize) return false;
    VolumeBytes += kRecordHeadSize;
    return true;
}

void NextVolume() {
    // The number has five digits at most and never comes round again.
    if (VolumeNumber == kLastVolume) {
        ExitCode = 1;
        ExitProgram();
    }
    ++VolumeNumber;
    FormatVolumeNumber(VolumeNumber);
    NameNextVolume();
    HostClose(ArchiveFile);
    ArchiveFile = kNoFile;
    for (;;) {
        if (NoPrompt == 0) {
            WriteMessage(Text::ChangeTo);
            WriteMessage(reinterpret_cast<const char*>(VolumePromptWord));
            WriteMessage(DiskText);
            WriteMessage(Text::AskContinue);
            if (!AskYesNo()) {
                ExitCode = 1;
                ExitProgram();
            }
        }
        if (OpenVolume()) return;
        if (NoPrompt != 0) {
            ExitCode = 1;
            ExitProgram();
        }
        WriteMessage(Text::WrongDisk);
        HostClose(ArchiveFile);
        ArchiveFile = kNoFile;
    }
}

void ResetVolumeState() {
    VolumeNumber = 0;
    VolumeLimit = 0;
    VolumeBytes = 0;
    SplitContinues = false;
    SplitFinal = false;
    std::memset(VolumeHeaderBuffer, 0, sizeof VolumeHeaderBuffer);
    std::memcpy(DiskText, kDiskTemplate, sizeof kDiskTemplate);
}
