// Command line, switches, the self-extract configuration and archive naming.
#pragma once

#include "driver/types.h"

// The configuration record inside the program image. A self-extracting copy
// of the program has it patched; the program only reads it, in place.
inline constexpr int kSelfBlockSize = 84;
extern "C" volatile u8 SelfExtractBlock[kSelfBlockSize];

namespace SelfBlock {
inline constexpr int StartMarker = 0;
inline constexpr int QuietDefault = 1;
inline constexpr int OverwriteDefault = 2;
inline constexpr int SelfExtractFlag = 3;
inline constexpr int PayloadOffset = 4;
inline constexpr int EndMarker = 10;
inline constexpr int DefaultSelfName = 11;
inline constexpr int DefaultSelfNameRoom = 73;
}  // namespace SelfBlock

bool SelfExtractMode();
u16 PayloadOffset();

// Settings of the run.
extern u8 QuietFlag;
extern u8 OverwriteFlag;
extern u16 NoPrompt;
extern char* Password;  // upper-cased; empty means none
extern char* ArchiveName;
extern const char* SelfName;
extern u32 BaseNameStart;  // positions in ArchiveName
extern u32 ExtensionPos;
extern const char* VolumeExtension;  // with its dot, of any length

// OutputPath holds the normalised destination prefix, then directory and
// member names. OutputPathRoot is where the first name goes; OutputPathRoom
// is the size of its storage from OutputPath[0].
extern char* OutputPath;
extern u32 OutputPathRoot;
extern u32 OutputPathRoom;

// Bytes of name storage that ReadCommandLine can take for these arguments.
std::size_t CommandLineNeed(int argc, char** argv, const char* selfPath);

// Reads the switches and arguments, writes the banner, and settles the
// archive name and output path. Ends the run on a bad switch or a missing
// archive name.
void ReadCommandLine(int argc, char** argv, const char* selfPath);
