#include "base/codepage.h"

namespace {

// Bytes 0x80-0xFF of a code page as Unicode code points.
struct CodePageTable {
    u16 number;
    u16 upper[128];
};

#include "base/codepage_tables.inc"

// The glyphs the DOS screen showed for the control bytes: 0x7F at index 0,
// then 0x01 to 0x1F.
constexpr u16 kControlGlyphs[32] = {
    0x2302, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

const CodePageTable* FindPage(u16 page) {
    for (const CodePageTable& table : kCodePages) {
        if (table.number == page) return &table;
    }
    return nullptr;
}

// An unknown page never gets past the command line; 437 stands for it all
// the same.
const u16* UpperHalf(u16 page) {
    const CodePageTable* table = FindPage(page);
    return table != nullptr ? table->upper : kCodePages[0].upper;
}

u32 CodePoint(u8 byte, const u16* upper, TextKind kind) {
    if (byte >= 0x80) return upper[byte - 0x80];
    const bool kept = kind == TextKind::Description && (byte == '\r' || byte == '\n' || byte == '\t');
    if (byte == 0x7F) return kControlGlyphs[0];
    if (byte < 0x20 && byte != 0 && !kept) return kControlGlyphs[byte];
    return byte;
}

// Appends the code point as UTF-8 (1 to 3 bytes) if it fits.
bool PutUtf8(u32 point, char* out, u32 room, u32& at) {
    const u32 need = point < 0x80 ? 1 : point < 0x800 ? 2 : 3;
    if (!FitsIn(need, room - at)) return false;
    char* p = out + at;
    if (need == 1) {
        p[0] = static_cast<char>(point);
    } else if (need == 2) {
        p[0] = static_cast<char>(0xC0 | (point >> 6));
        p[1] = static_cast<char>(0x80 | (point & 0x3F));
    } else {
        p[0] = static_cast<char>(0xE0 | (point >> 12));
        p[1] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        p[2] = static_cast<char>(0x80 | (point & 0x3F));
    }
    at += need;
    return true;
}

}  // namespace

bool KnownCodePage(u16 page) {
    return FindPage(page) != nullptr;
}

u32 DosCodePoint(u8 byte, u16 page, TextKind kind) {
    return CodePoint(byte, UpperHalf(page), kind);
}

bool TranslateDosText(const u8* stored, u32 length, u16 page, TextKind kind, char* out, u32 room) {
    const u16* upper = UpperHalf(page);
    u32 at = 0;
    for (u32 i = 0; i < length && stored[i] != 0; ++i) {
        if (page != kStoredBytes) {
            if (!PutUtf8(CodePoint(stored[i], upper, kind), out, room, at)) return false;
        } else if (FitsIn(1, room - at)) {
            out[at++] = static_cast<char>(stored[i]);
        } else {
            return false;
        }
    }
    if (!FitsIn(1, room - at)) return false;
    out[at] = 0;
    return true;
}
