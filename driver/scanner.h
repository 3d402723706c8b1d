// Owns the record stream: ScanRecord walks the archive record by record
// through the InputBuffer, AdvanceInput and Refill feed a member's data to
// its stage chains, and descriptions are shown on the way.
#pragma once

#include "base/codepage.h"
#include "base/types.h"

extern u8 DescriptionText[kUtf8PerStoredByte * 59 + 1];  // translated: room for 3 UTF-8 bytes a stored byte

// The member's compressed bytes that AdvanceInput or PassMemberData have
// passed since it was last set to 0: its size on every volume.
extern u64 MemberBytesPassed;

inline constexpr int kScanFailed = -1;

// Returns the next record's method: 0 (end), 31 (end of directory) or a
// member or directory method with CurrentHeader filled; kScanFailed when the
// data end or the record is refused (its message, if any, is written).
int ScanRecord();

// After a pass of the run chain: true when the member is done.
bool AdvanceInput();

// Passes the member's data undecoded, as listing does: what lies in the
// buffer is stepped over, the rest of a body on this volume by one seek, and
// a body that runs on to later volumes through Refill and its volume
// changes. Afterwards CurrentHeader holds the member's last header.
void PassMemberData();

// Who asks for more bytes: volumes change after a read that reached the
// volume's limit only while a member's data are read.
enum class RefillFor { Records, MemberData };
bool Refill(RefillFor purpose);

// With -c, after ScanRecord refused a damaged record (or the name of one
// was refused): the stream goes on at the next record that a search of this
// file finds behind the damaged record's start, and the skip is reported.
// False when the search finds none, or the refusal was not of that kind.
bool SkipDamagedStretch();

// The refusal was of damage that SkipDamagedStretch may pass over: a byte
// that is not the marker, an invalid method, a header or body that runs past
// the end of the file.
extern bool ScanFoundDamage;

void ResetScannerState();
