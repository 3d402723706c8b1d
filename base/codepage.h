// Owns the DOS code pages: texts from an archive (names, descriptions) are
// turned into UTF-8 as the DOS screen showed them.
#pragma once

#include "base/types.h"

// The code page setting that keeps the stored bytes as they are.
inline constexpr u16 kStoredBytes = 0;

// Names never keep a control byte; descriptions keep CR, LF and TAB.
enum class TextKind { Name, Description };

// Each stored byte becomes at most this many UTF-8 bytes.
inline constexpr u32 kUtf8PerStoredByte = 3;

// Whether the page is one of the DOS code pages known here: 437, 737, 775,
// 850, 852, 855, 857, 860, 861, 862, 863, 865, 866 and 869.
bool KnownCodePage(u16 page);

// The code point the byte stands for: bytes from 0x80 by the page, control
// bytes by the glyphs of code page 437 whatever the page.
u32 DosCodePoint(u8 byte, u16 page, TextKind kind);

// Writes the stored text (up to `length` bytes or its NUL) into `out` as
// UTF-8 with a NUL, or as stored when `page` is kStoredBytes. False, with
// nothing promised about `out`, when `room` bytes do not hold it.
bool TranslateDosText(const u8* stored, u32 length, u16 page, TextKind kind, char* out, u32 room);
