// Owns the settings of the run, as the command line (and a self-extracting
// file's block) set them once at start-up; afterwards they are only read,
// but for the names that volume changes and output paths write behind.
#pragma once

#include "base/types.h"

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

void ResetSettings();
