#include "method10/huf1.h"

PositionEntry PositionLookup[256];

// Codes are canonical and the lengths never fall with the symbol, so each
// code's entries directly follow the previous code's; the code is complete,
// 256 entries in all.
void BuildPositionCode() {
    u32 length = 3;
    u32 step = 0;
    u32 entry = 0;
    for (u8 symbol = 0; symbol < 64; ++symbol) {
        if (symbol == LengthSteps[step]) {
            ++length;
            ++step;
        }
        for (u32 span = 1u << (8 - length); span > 0 && entry < 256; --span) {
            PositionLookup[entry++] = {symbol, static_cast<u8>(length)};
        }
    }
}
