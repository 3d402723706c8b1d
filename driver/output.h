// Owns the member's output file and the directory nesting of the output
// path: PrepareOutput acts on directory records and creates files, and
// FlushOutput is the sink stage of every chain (WriteWindow that of stored
// members).
#pragma once

#include "base/header.h"
#include "base/types.h"
#include "platform/host.h"

// The directory nesting of the output path: where the next name is written
// at each level. Every level takes at least two bytes of the output path's
// room, so the room bounds the depth.
inline constexpr u16 kMaxDepth = 128;
struct PathStackRecord {
    u32 insertion[kMaxDepth];  // in OutputPath, as written (translated)
    u32 stored[kMaxDepth];     // the same place counted in stored name bytes, for the room rule
    // Each level's directory record: it is made (and listed) only once it,
    // or a member below it, is selected. Level 0 is the output path.
    RecordHead head[kMaxDepth];
    u16 volume[kMaxDepth];
    bool made[kMaxDepth];
    u16 top;                   // 0 is the root: the end of the normalised output path
};
extern PathStackRecord PathStack;

extern HostFile OutputFile;

// A file that the run creates is written in whole blocks at block-aligned
// offsets, and a member's last bytes at its end: the system caches a file
// written so in large pieces, which costs it far less than pieces of odd
// sizes (20 MB written 20,000 bytes at a time take it about 1.8 times as
// long). Standard output and the host's test sink get each piece as it comes.
inline constexpr u32 kOutputBlockSize = 65536;
struct OutputBlockRecord {
    alignas(64) u8 bytes[kOutputBlockSize];
    u32 fill;  // bytes held back: below kOutputBlockSize, and 0 between members
};
extern OutputBlockRecord OutputBlock;

enum class PrepareResult {
    Failed,
    BadName,   // a name the name rules refuse: damage that -c may pass over
    Declined,  // the user (or quiet mode) would not overwrite: the run ends
    Skipped,   // -n found something there, or no pattern selects it: its data are to be passed over
    Handled,
};

// A name is only ever one component of the path: not empty, with a NUL in
// its field, without "/", "\\" or ":", and not "." or "..".
bool NameIsUsable(const u8* name, u32 length);

void ResetPathStack(u32 rootInsertion);

// Acts on a directory record, or creates the member's output file (asking
// before an existing one is replaced), for a selected record; the unmade
// directories above it are made (or listed) first. Listing and testing only
// name them in OutputPath: nothing is made. With -p a member's file is
// standard output. `volume` is where the record stands, for its listing.
PrepareResult PrepareOutput(int method, u16 volume);

// The sink of testing: the OutputBuffer's bytes have been counted into the
// CRC, and nothing is written.
void DiscardOutput();

// Writes the OutputBuffer's waiting bytes (into the block first, for a file
// of the run's own) and empties it; a failed or short write ends the run.
void FlushOutput();

// Slot 6 of a stored member: its MemberWindow, unscrambled in place, goes
// into the CRC and then on to the output straight from the InputBuffer,
// with no copy through the OutputBuffer. Testing puts CrcWindow in its place.
void WriteWindow();

// Writes the bytes held back for a block; a failed or short write ends the
// run. The end of a member's finish chain writes them, and so does the end
// of the run, wherever it comes.
void WriteHeldBack();

void SetOutputDateTime();
void CloseOutput();

void ResetOutputState();
