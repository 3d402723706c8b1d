// Owns the settings of the run, as the command line (and a self-extracting
// file's block) set them once at start-up; afterwards they are only read,
// but for the names that volume changes and output paths write behind.
#pragma once

#include "base/codepage.h"
#include "base/types.h"

// What the run does with the records it reads.
enum class RunMode : u8 {
    Extract,  // make the files and directories
    List,     // a line per member, directory and description; no body decoded
    Test,     // decode and check every member into no file
};

extern RunMode Mode;
extern u8 JsonLines;  // -j: the listing or test output as JSON Lines, and nothing else
extern u16 CodePage;  // of archive names and texts: a known DOS code page, or kStoredBytes
extern u8 QuietFlag;
extern u8 SkipExisting;  // -n: an existing file is left alone and the run goes on
extern u8 ContinueFlag;  // -c: a member that fails does not end the run
extern u8 ToStandardOutput;  // -p: members' data go to standard output, console text to standard error
extern u8 ArchiveFromInput;  // the archive name is "-": standard input, which no volume can follow

// Extraction into files and directories: not -p, -l or -t.
bool MakesFiles();

// The code page that names and texts are shown in: JSON Lines always
// translate, with code page 437 when the stored bytes were asked for.
inline u16 ShownCodePage() {
    return JsonLines != 0 && CodePage == kStoredBytes ? 437 : CodePage;
}

extern u8 OverwriteFlag;
extern u16 NoPrompt;
extern char* Password;  // upper-cased; empty means none
extern char* ArchiveName;
extern const char* SelfName;
// The first volume's name as it was opened (the entry that matched when
// only a case variant exists), or as it was tried; null when none was given.
extern char* FirstVolumeName;
// What a name without an extension gets, and what every volume of a
// self-extracting set ends in.
inline constexpr char kDefaultExtension[] = ".olm";

extern u32 BaseNameStart;  // positions in ArchiveName
extern u32 ExtensionPos;
extern const char* VolumeExtension;  // with its dot, of any length

// OutputPath holds the normalised destination prefix, then directory and
// member names. OutputPathRoot is where the first name goes. OutputPathRoom
// is the size of its storage from OutputPath[0] as the room rule counts it,
// in stored name bytes; OutputPathCapacity is what it really holds, room
// for every stored byte to become 3 UTF-8 bytes.
// The room rule counts this many spare bytes of stored names behind the
// typed output path.
inline constexpr u32 kOutputSpareRoom = 200;
extern char* OutputPath;
extern u32 OutputPathRoot;
extern u32 OutputPathRoom;
extern u32 OutputPathCapacity;

void ResetSettings();
