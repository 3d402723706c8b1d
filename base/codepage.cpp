#include "base/codepage.h"

namespace {

// A page other than 437 is 437 with its runs of kChanges[start, start + length)
// written over it.
struct CodePage {
    u16 number;
    u16 start;
    u16 length;
};

#include "base/codepage_tables.inc"

constexpr bool RunsWithinChanges() {
    for (const CodePage& page : kCodePages) {
        if (page.start + page.length > sizeof kChanges / sizeof kChanges[0]) return false;
    }
    return true;
}
static_assert(RunsWithinChanges());

// The glyphs the DOS screen showed for the control bytes: 0x7F at index 0,
// then 0x01 to 0x1F.
constexpr u16 kControlGlyphs[32] = {
    0x2302, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

const CodePage* FindPage(u16 page) {
    for (const CodePage& table : kCodePages) {
        if (table.number == page) return &table;
    }
    return nullptr;
}

// Writes the page's upper half into `upper`, once per text. An unknown page
// never gets past the command line; 437 stands for it all the same.
void UpperHalf(u16 page, u16 (&upper)[128]) {
    for (u32 i = 0; i < 128; ++i) upper[i] = kPage437[i];
    const CodePage* table = FindPage(page);
    if (table == nullptr) return;
    // A value below 0x80 starts a run at that byte; code points are all higher.
    u32 at = 0;
    for (u32 i = table->start; i < table->start + table->length; ++i) {
        const u16 value = kChanges[i];
        if (value < 0x80) {
            at = value;
        } else {
            upper[at++ & 0x7F] = value;
        }
    }
}

u32 CodePoint(u8 byte, const u16* upper, TextKind kind) {
    if (byte >= 0x80) return upper[byte - 0x80];
    const bool kept = kind == TextKind::Description && (byte == '\r' || byte == '\n' || byte == '\t');
    if (byte == 0x7F) return kControlGlyphs[0];
    if (byte < 0x20 && byte != 0 && !kept) return kControlGlyphs[byte];
    return byte;
}

// Writes the code point as `need` bytes of UTF-8; one byte is the point as
// it is, which also writes a stored byte unchanged.
void PutUtf8(u32 point, u32 need, char* p) {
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
}

}  // namespace

bool KnownCodePage(u16 page) {
    return FindPage(page) != nullptr;
}

u32 DosCodePoint(u8 byte, u16 page, TextKind kind) {
    u16 upper[128];
    UpperHalf(page, upper);
    return CodePoint(byte, upper, kind);
}

bool TranslateDosText(const u8* stored, u32 length, u16 page, TextKind kind, char* out, u32 room) {
    u16 upper[128];
    UpperHalf(page, upper);
    u32 at = 0;
    for (u32 i = 0; i < length && stored[i] != 0; ++i) {
        const bool asStored = page == kStoredBytes;
        const u32 point = asStored ? stored[i] : CodePoint(stored[i], upper, kind);
        const u32 need = asStored || point < 0x80 ? 1 : point < 0x800 ? 2 : 3;
        if (!FitsIn(need, room - at)) return false;
        PutUtf8(point, need, out + at);
        at += need;
    }
    if (!FitsIn(1, room - at)) return false;
    out[at] = 0;
    return true;
}
