// Owns the archive file in hand and the volume state: which volume is open,
// where its data end, how far it has been read, and the change to the next.
#pragma once

#include "base/codepage.h"
#include "base/types.h"
#include "platform/host.h"

extern HostFile ArchiveFile;  // the archive, or the volume being read

extern u16 VolumeNumber;    // 0 outside a volume set, else the current volume
extern u32 VolumeLimit;     // where the current volume's data end
extern u64 VolumeBytes;     // position reached in the current volume file
extern u64 VolumeDataStart; // where the current volume's records start: behind its volume record
extern u64 ClosedVolumeEnd; // where the first volume to close since it was set to 0 ended
extern bool VolumeLost;     // the next volume, asked for a member's data, was missing or declined
extern bool SplitContinues; // the member in progress goes on on the next volume
extern bool SplitFinal;     // the header just taken ends a member begun earlier

extern u8 VolumeHeaderBuffer[30];
extern u8 VolumePromptWord[kUtf8PerStoredByte * 50 + 1];  // names the archive in disk prompts
extern const char* const VolumeDigits;  // the volume number in decimal, inside the disk text

// The volume a record is read from: 1 for an archive that is no set.
inline u16 VolumeShown() {
    return VolumeNumber != 0 ? VolumeNumber : 1;
}

void FormatVolumeNumber(u16 number);

// Who asks for more bytes: the records of the stream, or a member's data,
// which may be cut short where a volume cannot be had.
enum class ReadFor { Records, MemberData };

// Reads exactly 29 bytes; false on a failed or short read.
bool ReadRecordHead(u8* into);

// Bytes of the archive file that were read ahead of the record stream (the
// head of a program file on a pipe): later reads and skips take them first.
// They stay where they are until taken.
void PutBack(const u8* bytes, u32 count);

// Reads as HostRead does, the bytes put back first.
i32 ReadArchive(u8* into, u32 count);

// Moves the archive file forward; the distance counts as read.
void SkipForward(u32 distance);

// Moves the archive file to `offset` in it, which then counts as read.
void MoveTo(u64 offset);

// The bytes of the current volume's data behind what has been read: a
// 32-bit count, the volume records' arithmetic (beyond the limit counts as
// large; so does everything outside a set).
u32 VolumeLeft();

// Where the current file's archive data end: a volume's limit or its
// file's end, whichever comes first; -1 when the file has no size.
i64 VolumeDataEnd();

// Notes the split state of the header just taken into CurrentHeader.
void NoteHeader();

// Closes the current volume and opens the next, positioned behind its
// volume record. For the records the run ends when there is none; for a
// member's data it returns false (and sets VolumeLost): the member is cut
// short there. Standard input has no next volume: nothing is asked or
// opened.
bool NextVolume(ReadFor purpose);

void ResetVolumeState();
