#include "platform/windows_names.h"

namespace {

bool Forbidden(unsigned char c) {
    return (c >= 1 && c <= 31) || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*';
}

bool Continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at `at`, or 0 when it is none:
// no overlong forms, no surrogates, nothing past U+10FFFF.
std::uint32_t SequenceAt(const unsigned char* s, std::uint32_t at, std::uint32_t length) {
    const unsigned char lead = s[at];
    if (lead < 0x80) return 1;
    std::uint32_t count;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (length - at < count) return 0;
    if (s[at + 1] < low || s[at + 1] > high) return 0;
    for (std::uint32_t i = 2; i < count; ++i) {
        if (!Continuation(s[at + i])) return 0;
    }
    return count;
}

unsigned char Upper(unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}

// COM and LPT take a digit 1-9 or a superscript 1, 2 or 3, which Windows
// also reads as a port number.
std::uint32_t PortDigitLength(const unsigned char* s, std::uint32_t length) {
    if (length >= 1 && s[0] >= '1' && s[0] <= '9') return 1;
    if (length >= 2 && s[0] == 0xC2 && (s[1] == 0xB9 || s[1] == 0xB2 || s[1] == 0xB3)) return 2;
    return 0;
}

bool NamesDevice(const unsigned char* s, std::uint32_t length) {
    std::uint32_t base = 0;
    while (base < length && s[base] != '.') ++base;
    // Windows drops spaces at the end of the base when it looks for a device.
    while (base > 0 && s[base - 1] == ' ') --base;
    if (base < 3) return false;
    const unsigned char a = Upper(s[0]), b = Upper(s[1]), c = Upper(s[2]);
    const bool three = (a == 'C' && b == 'O' && c == 'N') || (a == 'P' && b == 'R' && c == 'N') ||
                       (a == 'A' && b == 'U' && c == 'X') || (a == 'N' && b == 'U' && c == 'L');
    if (three) return base == 3;
    const bool port = (a == 'C' && b == 'O' && c == 'M') || (a == 'L' && b == 'P' && c == 'T');
    if (!port) return false;
    const std::uint32_t digit = PortDigitLength(s + 3, base - 3);
    return digit != 0 && base == 3 + digit;
}

}  // namespace

std::uint32_t WindowsStorableName(char* component, std::uint32_t length, std::uint32_t capacity, bool storedBytes) {
    auto* s = reinterpret_cast<unsigned char*>(component);
    for (std::uint32_t at = 0; at < length;) {
        if (Forbidden(s[at])) s[at] = '_';
        if (!storedBytes) {
            ++at;
            continue;
        }
        const std::uint32_t sequence = SequenceAt(s, at, length);
        if (sequence == 0) {
            s[at++] = '_';
        } else {
            at += sequence;
        }
    }
    // The device is judged before the end is rewritten: Windows drops the
    // dots of "CON." and finds the device.
    const bool device = NamesDevice(s, length);
    for (std::uint32_t end = length; end > 0 && (s[end - 1] == '.' || s[end - 1] == ' '); --end) s[end - 1] = '_';
    if (!device) return length;
    if (length + 1 > capacity) return 0;
    for (std::uint32_t i = length; i > 0; --i) s[i] = s[i - 1];
    s[0] = '_';
    return length + 1;
}

std::uint32_t WholeCharacters(const char* text, std::uint32_t count) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    // A lead byte among the last three whose sequence runs past the end.
    for (std::uint32_t back = 1; back <= 3 && back <= count; ++back) {
        const unsigned char c = s[count - back];
        if (Continuation(c)) continue;
        const std::uint32_t need = c >= 0xF8 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return need > back ? count - back : count;
    }
    return count;
}

namespace {

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
long long DaysFromCivil(long long y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

CivilTime CivilFromDays(long long z, long long seconds) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return {static_cast<int>(y), m, d, static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
            static_cast<int>(seconds % 60)};
}

}  // namespace

CivilTime NormalisedDosTime(std::uint16_t date, std::uint16_t time) {
    long long year = 1980 + (date >> 9);
    int month = ((date >> 5) & 15) - 1;  // 0-based, may be -1 or past 11
    if (month < 0) {
        month += 12;
        --year;
    }
    year += month / 12;
    month %= 12;
    const long long days = DaysFromCivil(year, month + 1, 1) + (date & 31) - 1;
    const long long seconds = (time >> 11) * 3600LL + ((time >> 5) & 63) * 60LL + (time & 31) * 2LL;
    return CivilFromDays(days + seconds / 86400, seconds % 86400);
}
