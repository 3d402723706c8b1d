// The Windows host's name and date rules, which need no system call: run on
// every build, so that the rule velt.exe applies is checked without wine.
#include <gtest/gtest.h>

#include <string>

#include "platform/windows_names.h"

namespace {

std::string Storable(const std::string& name, bool storedBytes = false, std::uint32_t room = 64) {
    std::string buffer = name;
    buffer.resize(room < name.size() ? name.size() : room);
    const std::uint32_t length =
        WindowsStorableName(buffer.data(), static_cast<std::uint32_t>(name.size()), room, storedBytes);
    return length == 0 ? std::string("<no room>") : buffer.substr(0, length);
}

TEST(WindowsNames, TheRuleTable) {
    struct Case {
        const char* name;
        const char* written;
    };
    const Case cases[] = {
        {"README.TXT", "README.TXT"},
        // Devices, with and without extensions, in any case; longer names are files.
        {"CON", "_CON"}, {"con", "_con"}, {"Prn.txt", "_Prn.txt"}, {"AUX.A.B", "_AUX.A.B"}, {"NUL", "_NUL"},
        {"COM1", "_COM1"}, {"com9.log", "_com9.log"}, {"LPT1", "_LPT1"}, {"LPT9.X", "_LPT9.X"},
        {"CON .TXT", "_CON .TXT"}, {"COM\xC2\xB9", "_COM\xC2\xB9"}, {"LPT\xC2\xB3.A", "_LPT\xC2\xB3.A"},
        {"COM10", "COM10"}, {"COM0", "COM0"}, {"LPT", "LPT"}, {"CONSOLE", "CONSOLE"}, {"NULL.TXT", "NULL.TXT"},
        {"ACON", "ACON"}, {"CO", "CO"}, {".CON", ".CON"},
        // Every byte Windows refuses in a name.
        {"A<B>C", "A_B_C"}, {"\"Q\"", "_Q_"}, {"A|B", "A_B"}, {"WHAT?", "WHAT_"}, {"*.*", "_._"},
        {"\x01\x1F", "__"}, {"TAB\tX", "TAB_X"},
        // Dots and spaces at the end, each one.
        {"A.", "A_"}, {"A..", "A__"}, {"A .", "A__"}, {"B ", "B_"}, {"...", "___"}, {"A.B", "A.B"},
        // Both rules at once: the base before the first "." still names the device.
        {"CON.", "_CON_"}, {"AUX?.", "AUX__"},
        // Translated names are UTF-8 and kept.
        {"\xC3\xA4\xE2\x95\xA8.TXT", "\xC3\xA4\xE2\x95\xA8.TXT"},
    };
    for (const Case& c : cases) EXPECT_EQ(Storable(c.name), c.written) << c.name;
}

TEST(WindowsNames, StoredBytesThatAreNotUtf8) {
    struct Case {
        const char* name;
        const char* written;
    };
    const Case cases[] = {
        {"\x9B\xA5.TXT", "__.TXT"},                // code-page bytes
        {"\xC3\xA4", "\xC3\xA4"},                  // valid UTF-8 stays
        {"\xC3", "_"}, {"\xC3" "A", "_A"},         // a lead without its continuation
        {"\xC0\x80", "__"}, {"\xE0\x80\x80", "___"},  // overlong forms
        {"\xED\xA0\x80", "___"},                   // a surrogate
        {"\xF4\x90\x80\x80", "____"},              // past U+10FFFF
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // four bytes, valid
        {"\x80X", "_X"}, {"\x01\xFF", "__"},
    };
    for (const Case& c : cases) EXPECT_EQ(Storable(c.name, true), c.written) << c.name;
    // Without -e alone the name is the translation, UTF-8 by construction.
    EXPECT_EQ(Storable("\xC3\xA4", false), "\xC3\xA4");
}

TEST(WindowsNames, TheDevicePrefixNeedsRoom) {
    EXPECT_EQ(Storable("CON", false, 4), "_CON");
    EXPECT_EQ(Storable("CON", false, 3), "<no room>");
    EXPECT_EQ(Storable("CONX", false, 4), "CONX");
}

TEST(WindowsConsole, ACharacterCutBetweenWritesIsHeldBack) {
    struct Case {
        std::string text;
        std::uint32_t whole;
    };
    const Case cases[] = {
        {"", 0}, {"abc", 3}, {"a\xC3", 1}, {"a\xC3\xA4", 3}, {"\xE2\x95", 0}, {"x\xE2\x95\xA8", 4},
        {"\xF0\x9F\x98", 0}, {"\xF0\x9F\x98\x80", 4}, {"ab\xF0", 2},
        // Bytes that can never complete are passed on, to be shown as U+FFFD.
        {"\x80\x80\x80\x80", 4}, {"a\xFF", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WholeCharacters(c.text.data(), static_cast<std::uint32_t>(c.text.size())), c.whole) << c.text;
    }
}

TEST(WindowsDates, FieldsAreNormalisedAsMktimeDoes) {
    struct Case {
        int year, month, day, hour, minute, second;  // stored fields, as the DOS words hold them
        CivilTime expected;
    };
    const Case cases[] = {
        {1990, 10, 3, 14, 15, 8, {1990, 10, 3, 14, 15, 8}},
        {1990, 0, 10, 12, 0, 0, {1989, 12, 10, 12, 0, 0}},    // month 0: December before
        {1990, 4, 31, 0, 0, 0, {1990, 5, 1, 0, 0, 0}},        // 31 April
        {1992, 2, 30, 0, 0, 0, {1992, 3, 1, 0, 0, 0}},        // 30 February of a leap year
        {1990, 12, 31, 24, 0, 0, {1991, 1, 1, 0, 0, 0}},      // 24:00 on New Year's Eve
        {1990, 13, 1, 0, 0, 0, {1991, 1, 1, 0, 0, 0}},        // month 13
        {1990, 15, 31, 31, 63, 62, {1991, 4, 1, 8, 4, 2}},    // every field at its top
        {1990, 6, 0, 0, 0, 0, {1990, 5, 31, 0, 0, 0}},        // day 0
        {2107, 12, 31, 23, 59, 58, {2107, 12, 31, 23, 59, 58}},
        {1980, 0, 0, 0, 0, 0, {1979, 11, 30, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const auto date = static_cast<std::uint16_t>(((c.year - 1980) << 9) | (c.month << 5) | c.day);
        const auto time = static_cast<std::uint16_t>((c.hour << 11) | (c.minute << 5) | (c.second / 2));
        const CivilTime got = NormalisedDosTime(date, time);
        const std::string label = std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day);
        EXPECT_EQ(got.year, c.expected.year) << label;
        EXPECT_EQ(got.month, c.expected.month) << label;
        EXPECT_EQ(got.day, c.expected.day) << label;
        EXPECT_EQ(got.hour, c.expected.hour) << label;
        EXPECT_EQ(got.minute, c.expected.minute) << label;
        EXPECT_EQ(got.second, c.expected.second) << label;
    }
}

}  // namespace
