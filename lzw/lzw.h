// Owns the LZW decoder of methods 8 and 9 and its records (LzwDictionary,
// LzwPieces, LzwState, LzwPresetBits): codes of 9 bits growing one bit at a time up to
// maxBits, a clear code, codes packed least significant bit first in groups
// of eight.
#pragma once

#include "base/types.h"

// Set by the extraction loop before each member: 13 for method 9, whose
// streams carry no width byte; 0 for method 8.
extern u16 LzwPresetBits;

inline constexpr u16 ClearCode = 256;
inline constexpr u16 NoCode = 0xFFFF;
inline constexpr u16 kDictionarySize = 8192;  // codes below 2^13

// Three tables indexed by code, together the first 40960 bytes of the
// WorkArea. Entries 0-255 are rebuilt for every member; the others are
// always written before they are read.
struct LzwDictionaryRecord {
    u8* suffixByte;     // the last byte of the code's string
    u16* stringLength;  // its length in bytes
    u16* prefixLink;    // the code of the string less its last byte; NoCode for 0-255
};
extern const LzwDictionaryRecord LzwDictionary;

// Beside the dictionary, for speed: each string cut into pieces of 8 bytes
// from its first byte on. The last piece of code x (1 to 8 bytes) is kept
// whole, in memory order, with 0s behind it; the string before it, whose
// length is a multiple of 8, is that of another code. So a string is
// written 8 bytes at a time. Entries are made with the dictionary's.
struct LzwPieceRecord {
    u64 lastPiece[kDictionarySize];
    u16 before[kDictionarySize];  // the code of the string before the last piece; unused up to 8 bytes
};
extern LzwPieceRecord LzwPieces;

// Kept between passes, so that a pass resumes exactly where the last one
// stopped: inside a code, inside the pass over the rest of a group, or
// before the width byte.
struct LzwStateRecord {
    u16 maxBits;       // M, 9 to 13
    u16 codeWidth;     // 9 to M; 0 while M is not taken yet
    u16 widthLimit;    // a width change is due once nextFree passes it
    u16 tableLimit;    // 2^M: no entry is made from here on
    u16 nextFree;      // the next entry to create
    u16 previousCode;  // the code handled last, or NoCode after a reset
    u16 groupCount;    // codes read in the current group, 0 to 8
    u16 heldBits;      // the first bits of the next code, from bit 0
    u16 heldCount;     // how many; during a group pass, bits not yet counted
    u16 clearPending;  // the last code was ClearCode: width 9 comes next
    u8 firstByte;      // the first byte of the string decoded last
    u16 codeError;     // an unusable code was met in this member
    u16 widthRefused;  // this member's M is outside 9 to 13
};
extern LzwStateRecord LzwState;

// Entries 0-255 stand for their byte; nextFree and previousCode start afresh.
void ResetDictionary();

// Slot 1: a new member, awaiting M. Continues into slot 2.
void LzwStart();

// Slot 6: decodes the whole MemberWindow into the StagingBuffer, calling
// slot 7 before a string would not fit. Moves none of the InputBuffer's
// positions and never carries bytes back.
void LzwDecode();

// Slot 11: hands the last strings on, reports the member's errors and
// continues into slot 12.
void LzwFinish();

void ResetLzwState();
