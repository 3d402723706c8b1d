// Owns the one comparison of names that ignores ASCII case, which the hosts'
// case-ignoring opens and the layers above share: DOS names copied to other
// systems keep their upper case, and only ASCII letters fold.
#pragma once

inline bool SameIgnoringAsciiCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a);
        unsigned char y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
        if (x == 0) return true;
    }
}
