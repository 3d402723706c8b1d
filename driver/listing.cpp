#include "driver/listing.h"

#include <cstring>

#include "base/console.h"
#include "base/exit.h"
#include "base/settings.h"

namespace {

// One line at a time, written whole. A path holds at most 3 bytes for each
// of its ~200 stored bytes, and JSON doubles a byte at most, so a line never
// comes near this; the appends stop at it all the same.
constexpr u32 kLineRoom = 4096;
constexpr char kHexDigits[] = "0123456789ABCDEF";

struct ListingRecord {
    char line[kLineRoom];
    u32 used;
    u32 files;
    u32 dirs;
    u32 failed;
    u64 size;
    u64 packed;
    bool complete;
} Listing;

void Put(char c) {
    if (Listing.used < kLineRoom) Listing.line[Listing.used++] = c;
}

void Put(const char* text) {
    while (*text != '\0') Put(*text++);
}

void PutPadded(u64 value, u32 width, char pad) {
    char digits[20];
    u32 n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (u32 i = n; i < width; ++i) Put(pad);
    while (n > 0) Put(digits[--n]);
}

void PutHex4(u16 value) {
    for (int shift = 12; shift >= 0; shift -= 4) Put(kHexDigits[(value >> shift) & 15]);
}

// The DOS words as they stand, not normalised: a month 0 shows as 00.
void PutDate(u16 date, u16 time, char between) {
    PutPadded(1980u + (date >> 9), 4, '0');
    Put('-');
    PutPadded((date >> 5) & 15u, 2, '0');
    Put('-');
    PutPadded(date & 31u, 2, '0');
    Put(between);
    PutPadded(time >> 11, 2, '0');
    Put(':');
    PutPadded((time >> 5) & 63u, 2, '0');
    Put(':');
    PutPadded((time & 31u) * 2, 2, '0');
}

// The text, up to its NUL or `length` bytes, as a JSON string.
void PutJsonString(const char* text, u32 length) {
    Put('"');
    for (u32 i = 0; i < length && text[i] != '\0'; ++i) {
        const u8 c = static_cast<u8>(text[i]);
        if (c == '"' || c == '\\') {
            Put('\\');
            Put(static_cast<char>(c));
        } else if (c == '\n') {
            Put("\\n");
        } else if (c == '\r') {
            Put("\\r");
        } else if (c == '\t') {
            Put("\\t");
        } else if (c < 0x20) {
            Put("\\u00");
            Put(kHexDigits[c >> 4]);
            Put(kHexDigits[c & 15]);
        } else {
            Put(static_cast<char>(c));
        }
    }
    Put('"');
}

// ,"key": (the first key of an object opens it instead)
void PutKey(const char* key) {
    Put(Listing.used == 0 ? '{' : ',');
    Put('"');
    Put(key);
    Put("\":");
}

void PutJsonNumber(const char* key, u64 value) {
    PutKey(key);
    PutPadded(value, 0, ' ');
}

void PutRawName(const u8* name) {
    PutKey("raw");
    Put('"');
    for (u32 i = 0; i < kNameField && name[i] != 0; ++i) {
        Put(kHexDigits[name[i] >> 4]);
        Put(kHexDigits[name[i] & 15]);
    }
    Put('"');
}

// Part of OutputPath, from its start to `end`, as a JSON string.
void PutPath(u32 end) {
    PutKey("path");
    PutJsonString(OutputPath, end);
}

void EndLine() {
    if (JsonLines != 0) Put('}');
    Put('\n');
    WriteLine(Listing.line, Listing.used);
    Listing.used = 0;
}

void PutPathText(u32 end) {
    for (u32 i = 0; i < end && OutputPath[i] != '\0'; ++i) Put(OutputPath[i]);
}

void WriteSummary() {
    ListingRecord& l = Listing;
    if (JsonLines != 0) {
        Put("{\"summary\":{\"files\":");
        PutPadded(l.files, 0, ' ');
        PutJsonNumber("dirs", l.dirs);
        PutJsonNumber("size", l.size);
        PutJsonNumber("packed", l.packed);
        if (Mode == RunMode::Test) PutJsonNumber("failed", l.failed);
        PutKey("complete");
        Put(l.complete ? "true}" : "false}");
        EndLine();
        return;
    }
    if (Mode == RunMode::Test) {
        PutPadded(l.files, 0, ' ');
        Put(" tested, ");
        PutPadded(l.failed, 0, ' ');
        Put(" failed");
    } else {
        PutPadded(l.size, 10, ' ');
        Put(' ');
        PutPadded(l.packed, 10, ' ');
        Put(' ');
        PutPadded(l.files, 0, ' ');
        Put(" files, ");
        PutPadded(l.dirs, 0, ' ');
        Put(" directories");
    }
    EndLine();
}

}  // namespace

void StartListing() {
    AtRunEnd = WriteSummary;
}

void ListingComplete() {
    Listing.complete = true;
}

void ListMember(const MemberEntry& entry, const RecordHead& last, TestStatus status) {
    ListingRecord& l = Listing;
    ++l.files;
    l.size += entry.first.uncompressedSize;
    l.packed += entry.packed;
    if (status != TestStatus::Ok) ++l.failed;
    // Listing and testing name members below an empty root.
    const u32 end = static_cast<u32>(std::strlen(OutputPath));
    if (JsonLines != 0) {
        PutKey("type");
        Put("\"file\"");
        PutPath(end);
        PutRawName(entry.first.name);
        PutJsonNumber("method", entry.first.method);
        PutJsonNumber("packed", entry.packed);
        PutJsonNumber("size", entry.first.uncompressedSize);
        PutKey("date");
        Put('"');
        PutDate(last.date, last.time, 'T');
        Put('"');
        PutKey("crc");
        Put('"');
        PutHex4(last.crc);
        Put('"');
        PutJsonNumber("volume", entry.volume);
        if (Mode == RunMode::Test) {
            PutKey("status");
            Put(status == TestStatus::Damaged ? "\"damaged\"" : status == TestStatus::Crc ? "\"crc\"" : "\"ok\"");
        }
        EndLine();
        return;
    }
    if (Mode == RunMode::Test) {
        // Quiet mode keeps only what failed.
        if (status == TestStatus::Ok && QuietFlag != 0) return;
        Put(status == TestStatus::Damaged ? "DAMAGED " : status == TestStatus::Crc ? "CRC " : "OK ");
        PutPathText(end);
        EndLine();
        return;
    }
    PutPadded(entry.first.uncompressedSize, 10, ' ');
    Put(' ');
    PutPadded(entry.packed, 10, ' ');
    Put(' ');
    PutPadded(entry.first.method, 2, ' ');
    Put(' ');
    PutDate(last.date, last.time, ' ');
    Put(' ');
    PutHex4(last.crc);
    Put(' ');
    PutPathText(end);
    EndLine();
}

void ListDirectory(const RecordHead& head, u16 volume, u32 end) {
    ++Listing.dirs;
    if (JsonLines != 0) {
        PutKey("type");
        Put("\"dir\"");
        PutPath(end);
        PutRawName(head.name);
        PutJsonNumber("method", head.method);
        PutKey("date");
        Put('"');
        PutDate(head.date, head.time, 'T');
        Put('"');
        PutJsonNumber("volume", volume);
        EndLine();
        return;
    }
    if (Mode == RunMode::Test) return;
    // The member columns, blank: size, packed, method, date, time, CRC.
    for (int i = 0; i < 50; ++i) Put(' ');
    PutPathText(end);
    EndLine();
}

void ListDirectoryEnd(u16 volume, u32 end) {
    if (JsonLines == 0) return;
    PutKey("type");
    Put("\"dirend\"");
    PutPath(end);
    PutJsonNumber("volume", volume);
    EndLine();
}

void ListDescription(u8 method, const char* text, u16 volume) {
    if (JsonLines == 0 && Mode == RunMode::Test) return;
    if (JsonLines != 0) {
        PutKey("type");
        Put("\"description\"");
        PutJsonNumber("method", method);
        PutKey("text");
        PutJsonString(text, kLineRoom);
        PutJsonNumber("volume", volume);
        EndLine();
        return;
    }
    Put("   ");
    Put(text);
    EndLine();
}

void ReportSkipped(u32 offset, u32 bytes, u16 volume) {
    if (Mode == RunMode::Extract) {
        // A message like the others, under the quiet rule.
        Put("\r\nSkipped ");
        PutPadded(bytes, 0, ' ');
        Put(" damaged bytes\r\n");
        Put('\0');
        WriteMessage(Listing.line);
        Listing.used = 0;
        return;
    }
    if (JsonLines != 0) {
        PutKey("type");
        Put("\"skipped\"");
        PutJsonNumber("offset", offset);
        PutJsonNumber("bytes", bytes);
        PutJsonNumber("volume", volume);
        EndLine();
        return;
    }
    Put("SKIPPED ");
    PutPadded(bytes, 0, ' ');
    Put(" bytes at ");
    PutPadded(offset, 0, ' ');
    EndLine();
}

void ResetListing() {
    Listing = {};
}
