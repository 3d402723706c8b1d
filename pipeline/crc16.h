// Owns the CRC-16 and its tables: reflected polynomial 0xA001, initial value
// 0, no final XOR; the CRC of "123456789" is 0xBB3D.
#pragma once

#include "base/types.h"

// Builds the tables and picks the fastest method the processor offers; once,
// at start-up.
void BuildCrcTables();

// Carries the CRC `crc` on over `count` more bytes.
u16 Crc16(u16 crc, const u8* bytes, u32 count);

// The table method alone, whatever the processor: tests compare the two.
u16 Crc16Tables(u16 crc, const u8* bytes, u32 count);
