// Owns the Windows host's rules that need no system call: the storable
// form of a member's name and the normalisation of DOS date fields. Kept
// apart from the host so that every build can test them.
#pragma once

#include <cstdint>

// Rewrites one component a member's name adds, in place, so that Windows
// stores it under a name that opens as that file and nothing else:
// < > " | ? * and bytes 1-31 become "_", with `storedBytes` so does each byte
// that is not valid UTF-8; each "." or space at the end becomes "_"; a
// component whose base (before its first ".") names a device gets a leading
// "_". Returns the new length, or 0 when it needs more than `capacity`.
std::uint32_t WindowsStorableName(char* component, std::uint32_t length, std::uint32_t capacity, bool storedBytes);

// The bytes of `text` (`count` of them) up to the start of a UTF-8 sequence
// at its end that has not all come yet: a console write converts those, and
// holds the rest back for the next write.
std::uint32_t WholeCharacters(const char* text, std::uint32_t count);

// A calendar time whose fields are in range.
struct CivilTime {
    int year;
    int month;  // 1-12
    int day;    // 1-31
    int hour;
    int minute;
    int second;
};

// The DOS words read as local fields and normalised the way mktime does:
// month 0 is December of the year before, 31 April is 1 May, 24:00 is the
// next day's midnight.
CivilTime NormalisedDosTime(std::uint16_t date, std::uint16_t time);
