// Owns the search for a record where the record stream offers none: the
// archive inside a DOS program file, and (with -c) the next intact record
// behind a damaged stretch.
#pragma once

#include "base/header.h"
#include "base/types.h"

// A program file's archive starts in its first 64 KiB; on a file that
// cannot seek they are read into a buffer of their own, with the 28 bytes
// that a head starting at their last byte needs, which the memory plan
// counts.
inline constexpr u32 kProgramReach = 65536;
inline constexpr u32 kProgramHeadSize = kProgramReach + kRecordHeadSize - 1;

// A DOS program file ("MZ") named as the archive: finds the archive inside
// its first 64 KiB and moves the file there, as a self-extracting file's
// start-up does. Nothing changes when the file begins with a record, is no
// DOS program, or holds no archive (the record stream then refuses it). On
// a pipe the bytes read for the search are put back for the record stream;
// a candidate is checked in them as in the file, but one whose next record
// lies beyond them is taken unchecked.
void FindArchiveInProgramFile();

// The first offset from `from` up to the end of the current file's archive
// data at which a record begins that the record stream could read on from,
// or -1 when there is none. One pass over the file.
i64 FindNextRecord(u64 from);

// An end record at `p` that -c is to doubt: when the bytes behind its method
// read as a member header, the method was a member's (kEndIsDamage: the
// search starts behind p as for any damage); when a record starts right
// behind it, it is two stray bytes (that record's offset). Padding behind a
// real end record passes neither test: kEndIsReal.
inline constexpr i64 kEndIsReal = -2;
inline constexpr i64 kEndIsDamage = -1;
i64 CheckEndRecord(u64 p);

void ResetRecovery();
