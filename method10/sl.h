// Owns module sl, the method-10 decoder's frame and its SlidingWindow.
// Literals and matches are assembled in the SlidingWindow and leave it in
// whole windows for the StagingBuffer.
#pragma once

#include "base/types.h"

// The window is the first 8192 bytes of the WorkArea; a match that starts
// at its last position writes up to 58 bytes beyond it, into the overflow
// room behind, and its copy in pieces of 8 bytes up to 7 more.
inline constexpr u16 kWindowSize = 8192;
inline constexpr u16 kWindowOverflow = 65;
inline constexpr u16 kSpacesStart = kWindowSize - 58;  // a member's start may match into these

struct SlidingWindowRecord {
    u16 writePos;  // next window position to write, 0 to 8191
    bool ended;    // the end symbol was read, or the member's bits ran out
};
extern SlidingWindowRecord SlidingWindow;

// Slot 1: the decoder's state for a new member; continues into slot 2.
void WindowStart();

// Slot 6: one pass over the MemberWindow. Full windows go to the
// StagingBuffer, which slot 7 empties whenever it fills up.
void WindowDecode();

// Slot 11: the window's last bytes go on through slot 7; continues into
// slot 12.
void WindowFinish();

// Appends window positions 0 to n - 1 to the StagingBuffer, calling slot 7
// whenever it is full and bytes remain.
void FlushWindow(u16 n);

// The records of the whole method-10 decoder: window, bit reader, trees.
void ResetWindowState();
