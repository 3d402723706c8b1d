// Owns the command line, the self-extract configuration block and the name
// storage: it turns the arguments into the settings of base/settings.h.
#pragma once

#include <cstddef>

#include "base/types.h"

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

// The bytes of name storage that these arguments need.
std::size_t NameArenaSize(int argc, char** argv, const char* selfPath);

// Carves the name storage from the host, sized for what ReadCommandLine
// can take for these arguments.
void CarveNameArena(int argc, char** argv, const char* selfPath);

// Reads the switches and arguments, writes the banner, and settles the
// archive name and output path. Ends the run on a bad switch or a missing
// archive name.
void ReadCommandLine(int argc, char** argv, const char* selfPath);

// The typed name had no extension and gained ".olm", which could not be
// opened: ArchiveName is made the typed one again (its volumes still end
// in ".olm"). False when no extension was appended.
bool DropAppendedExtension();

// The archive name and the output path as typed (the archive name is the
// program's own path in self-extract mode); null when not given.
const char* TypedArchiveName();
const char* TypedOutputPath();

// A bare -g asks for the password on the terminal, once the archive is
// open; with no terminal there is none. The answer is upper-cased as a typed
// one is.
void AskForPassword();

void ResetCommandLine();
