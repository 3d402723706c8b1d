// Owns the member patterns of the command line and what they selected: a
// record's path is matched against them before it is made, listed or
// passed over.
#pragma once

#include "base/types.h"

// The patterns where they stand in the arguments, and for each whether it
// selected a member or directory yet. No pattern selects everything.
struct SelectionRecord {
    const char* const* patterns;
    u8* used;
    u32 count;
};
extern SelectionRecord Selection;

// Whether the pattern matches the first `length` bytes of `subject`: ASCII
// letters in either case, "*" any run of bytes ("/" too), "?" one character
// (one UTF-8 sequence, or one byte when `bytewise`).
bool PatternMatches(const char* pattern, const u8* subject, u32 length, bool bytewise);

// Whether the record at `path` (`length` bytes; a directory's with its
// closing "/") is selected: the path, or a directory on it with or without
// its "/", matches a pattern. Every pattern that matches is noted as used.
bool PathSelected(const u8* path, u32 length);

// The end record was reached: each pattern that selected nothing, in
// argument order, is reported, and the run fails.
void ReportUnmatched();

void ResetSelection();
