// Owns the record stream: ScanRecord walks the archive record by record
// through the InputBuffer, AdvanceInput and Refill feed a member's data to
// its stage chains, and descriptions are shown on the way.
#pragma once

#include "base/codepage.h"
#include "base/types.h"
#include "driver/volume.h"

extern u8 DescriptionText[kUtf8PerStoredByte * 59 + 1];  // translated: room for 3 UTF-8 bytes a stored byte

// The member's compressed bytes that AdvanceInput or PassMemberData have
// passed since it was last set to 0: its size on every volume.
extern u64 MemberBytesPassed;

// Where the record in hand begins: the volume of its marker (1 outside a
// set) and the offset in that volume's file.
extern u16 RecordVolume;
extern u64 RecordOffset;

inline constexpr int kScanFailed = -1;

// Returns the next record's method: 0 (end), 31 (end of directory) or a
// member or directory method with CurrentHeader filled; kScanFailed when the
// data end or the record is refused (its message, if any, is written).
int ScanRecord();

// After a pass of the run chain: true when the member is done.
bool AdvanceInput();

// Passes the member's data undecoded, as listing does, but as extraction
// would read them: what lies in the buffer is stepped over, the rest of a
// body on this volume by one seek, and a body that runs on past the volume's
// data through Refill and its volume changes. Afterwards CurrentHeader holds
// the member's last header, and a compressedSize above 0 that the member
// was cut short.
void PassMemberData();

// Volumes change after a read that reached the volume's limit only while a
// member's data are read.
bool Refill(ReadFor purpose);

// With -c, after ScanRecord refused a damaged record (or the name of one
// was refused): the stream goes on at the next record that a search of the
// volume finds behind the damaged record's start, and the skip is reported.
// A record begun on an earlier volume is searched past where the stream
// goes on: behind the current volume's record, a skip for each volume.
// False when the search finds none.
bool SkipDamagedStretch();

// The refusal was of damage that SkipDamagedStretch may pass over: a byte
// that is not the marker, an invalid method, a record that runs past the end
// of a single archive, an end record that stands where a record was.
extern bool ScanFoundDamage;

// The member's data were cut short: they ran past the archive's data, or
// the volume they went on on was missing or declined.
bool MemberCutShort();

// The member's compressed size as its headers give it: each part's, and a
// part that goes on on the next volume counts the bytes it has on its own.
u64 MemberPacked();

// Names the damage that ended the run without -c, on standard error: where
// the damaged record starts, and on a file that can seek that -c reads on.
void NameDamage();

void ResetScannerState();
