// The pattern matcher against a simple model: a recursive matcher written
// from the rules, over every short pattern and subject of a small alphabet.
#include <gtest/gtest.h>

#include <string>

#include "driver/selection.h"

namespace velt_test {
namespace {

char Fold(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// One character of the subject: a byte, or a UTF-8 lead byte with its
// continuation bytes.
std::size_t CharacterLength(const std::string& s, std::size_t at, bool bytewise) {
    std::size_t end = at + 1;
    while (!bytewise && end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) ++end;
    return end - at;
}

bool Model(const std::string& p, std::size_t pi, const std::string& s, std::size_t si, bool bytewise) {
    if (pi == p.size()) return si == s.size();
    if (p[pi] == '*') {
        for (std::size_t k = si;; k += CharacterLength(s, k, bytewise)) {
            if (Model(p, pi + 1, s, k, bytewise)) return true;
            if (k >= s.size()) return false;
        }
    }
    if (si == s.size()) return false;
    if (p[pi] == '?') return Model(p, pi + 1, s, si + CharacterLength(s, si, bytewise), bytewise);
    return Fold(p[pi]) == Fold(s[si]) && Model(p, pi + 1, s, si + 1, bytewise);
}

bool Matches(const std::string& p, const std::string& s, bool bytewise) {
    return PatternMatches(p.c_str(), reinterpret_cast<const std::uint8_t*>(s.data()),
                          static_cast<std::uint32_t>(s.size()), bytewise);
}

// Every string of up to `length` characters drawn from `alphabet`.
std::vector<std::string> All(const std::vector<std::string>& alphabet, int length) {
    std::vector<std::string> out{""};
    std::vector<std::string> last{""};
    for (int n = 0; n < length; ++n) {
        std::vector<std::string> next;
        for (const std::string& s : last) {
            for (const std::string& c : alphabet) next.push_back(s + c);
        }
        out.insert(out.end(), next.begin(), next.end());
        last = next;
    }
    return out;
}

TEST(Selection, PatternsAgreeWithTheModel) {
    const std::vector<std::string> patterns = All({"a", "B", "*", "?", "/", "\xE2\x96\x91"}, 4);
    const std::vector<std::string> subjects = All({"A", "b", "/", "\xE2\x96\x91", "\xB0"}, 4);
    int matched = 0;
    for (bool bytewise : {false, true}) {
        for (const std::string& p : patterns) {
            for (const std::string& s : subjects) {
                const bool expected = Model(p, 0, s, 0, bytewise);
                ASSERT_EQ(Matches(p, s, bytewise), expected) << "[" << p << "] [" << s << "] " << bytewise;
                matched += expected;
            }
        }
    }
    EXPECT_GT(matched, 1000);  // the table is not all misses
}

// Folding at the edges of the ASCII letters: "`" and "{" stand beside "a"
// and "z", "@" and "[" beside "A" and "Z", 32 apart like the letters.
TEST(Selection, FoldingStopsAtTheLetterEdges) {
    const std::vector<std::string> edges = All({"`", "z", "{", "@", "Z", "[", "*"}, 3);
    for (bool bytewise : {false, true}) {
        for (const std::string& p : edges) {
            for (const std::string& s : edges) {
                if (s.find('*') != std::string::npos) continue;
                ASSERT_EQ(Matches(p, s, bytewise), Model(p, 0, s, 0, bytewise)) << "[" << p << "] [" << s << "] " << bytewise;
            }
        }
    }
    const struct {
        const char* pattern;
        const char* subject;
        bool matches;
    } cases[] = {
        {"*.zip", "A.ZIP", true}, {"*.ZIP", "a.zip", true}, {"z", "Z", true}, {"a", "A", true},
        {"`", "@", false},        {"@", "`", false},        {"{", "[", false}, {"[", "{", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Matches(c.pattern, c.subject, false), c.matches) << c.pattern << " " << c.subject;
}

}  // namespace
}  // namespace velt_test
