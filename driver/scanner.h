// Owns the record stream: ScanRecord walks the archive record by record
// through the InputBuffer, AdvanceInput and Refill feed a member's data to
// its stage chains, and descriptions are shown on the way.
#pragma once

#include "base/types.h"

extern u8 DescriptionText[60];

inline constexpr int kScanFailed = -1;

// Returns the next record's method: 0 (end), 31 (end of directory) or a
// member or directory method with CurrentHeader filled; kScanFailed when the
// data end or the record is refused (its message, if any, is written).
int ScanRecord();

// After a pass of the run chain: true when the member is done.
bool AdvanceInput();

// Who asks for more bytes: volumes change after a read that reached the
// volume's limit only while a member's data are read.
enum class RefillFor { Records, MemberData };
bool Refill(RefillFor purpose);

void ResetScannerState();
