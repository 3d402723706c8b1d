#include "driver/selection.h"

#include "base/console.h"
#include "base/run_state.h"
#include "base/settings.h"
#include "driver/listing.h"

SelectionRecord Selection;

namespace {

u8 Folded(u8 c) {
    return c >= 'a' && c <= 'z' ? static_cast<u8>(c - 32) : c;
}

// The bytes of the character at `at`: a lead byte and its continuation bytes.
u32 CharacterAt(const u8* subject, u32 at, u32 length, bool bytewise) {
    u32 end = at + 1;
    if (!bytewise) {
        while (end < length && (subject[end] & 0xC0) == 0x80) ++end;
    }
    return end - at;
}

}  // namespace

bool PatternMatches(const char* pattern, const u8* subject, u32 length, bool bytewise) {
    const u8* p = reinterpret_cast<const u8*>(pattern);
    // The last "*" seen and the subject position it was tried at: on a
    // mismatch it takes one character more. Linear in pattern x subject.
    const u8* star = nullptr;
    u32 starAt = 0;
    u32 at = 0;
    while (at < length) {
        if (*p == '*') {
            star = ++p;
            starAt = at;
            continue;
        }
        if (*p == '?') {
            at += CharacterAt(subject, at, length, bytewise);
            ++p;
            continue;
        }
        if (*p != 0 && Folded(*p) == Folded(subject[at])) {
            ++p;
            ++at;
            continue;
        }
        if (star == nullptr) return false;
        p = star;
        starAt += CharacterAt(subject, starAt, length, bytewise);
        at = starAt;
    }
    while (*p == '*') ++p;
    return *p == 0;
}

bool PathSelected(const u8* path, u32 length) {
    SelectionRecord& s = Selection;
    if (s.count == 0) return true;
    const bool bytewise = CodePage == kStoredBytes;
    bool selected = false;
    for (u32 i = 0; i < s.count; ++i) {
        // The whole path, then each directory on it without and with its "/".
        bool match = PatternMatches(s.patterns[i], path, length, bytewise);
        for (u32 at = 0; at < length && !match; ++at) {
            if (path[at] != '/') continue;
            match = PatternMatches(s.patterns[i], path, at, bytewise) ||
                    PatternMatches(s.patterns[i], path, at + 1, bytewise);
        }
        if (!match) continue;
        s.used[i] = 1;
        selected = true;
    }
    return selected;
}

void ReportUnmatched() {
    const SelectionRecord& s = Selection;
    for (u32 i = 0; i < s.count; ++i) {
        if (s.used[i] != 0) continue;
        ExitCode = 1;
        WriteMessage(Text::NoMemberMatches);
        WriteMessage(s.patterns[i]);
        WriteMessage(Text::LineEnd);
        ListUnmatched(s.patterns[i]);
    }
}

void ResetSelection() {
    Selection = {};
}
