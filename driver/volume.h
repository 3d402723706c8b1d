// Volume sets: archives that span several files, with members split
// across them.
#pragma once

#include "driver/types.h"

extern u16 VolumeNumber;    // 0 outside a volume set, else the current volume
extern u32 VolumeLimit;     // where the current volume's data end
extern u32 VolumeBytes;     // position reached in the current volume file
extern bool SplitContinues; // the member in progress goes on on the next volume
extern bool SplitFinal;     // the header just taken ends a member begun earlier

extern u8 VolumeHeaderBuffer[30];
extern const char* const VolumeDigits;  // the volume number in decimal, inside the disk text

void FormatVolumeNumber(u16 number);

// Reads exactly 29 bytes; false on a failed or short read.
bool ReadRecordHead(u8* into);

// Closes the current volume and opens the next, positioned behind its
// volume record. Returns only on success; otherwise the run ends.
void NextVolume();

void ResetVolumeState();
