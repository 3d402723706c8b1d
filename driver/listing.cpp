#include "driver/listing.h"

#include <cstring>

#include "base/codepage.h"
#include "base/console.h"
#include "base/exit.h"
#include "base/settings.h"
#include "platform/host.h"

// Counts go up even when no line is written for the event, so the summary also covers members that
// quiet testing leaves out.
ReportTotals Totals;

namespace {

// One line at a time, behind two bytes kept for the "\r\n" that starts a
// line when the console is not at a line start. A line that fits is one
// write; a longer one (a typed pattern or archive name has no bound, and
// JSON writes up to 6 bytes for one of its bytes) goes out in pieces as the
// room fills, so it is never cut.
constexpr u32 kLineRoom = 8192;
// A string's length when only its NUL ends it.
constexpr u32 kWholeString = 0xFFFFFFFFu;
constexpr u32 kLineStart = 2;
constexpr char kHexDigits[] = "0123456789ABCDEF";
// The names start at offset 50, which is 10 + 1+10 + 1+2 + 1+19 + 1+4 + 1 for the columns and
// their leading spaces. A change of width in kTextColumns must be matched here and in the blank 50
// of a directory row.
constexpr char kHeading[] = "      Size     Packed Me Date       Time     CRC  Name\n";

struct ListingRecord {
    char line[kLineRoom];
    u32 used;
    bool inLine;    // a report line is being made: a full room is written out
    bool pieceOut;  // part of this line is written already
} Listing;

// What a row's column or key shows.
enum class Field : u8 {
    None,  // nothing but the prefix, or `width` spaces
    Type,
    Path,
    Written,
    Raw,
    Method,
    Packed,
    Size,
    Date,
    DosDate,
    DosTime,
    Crc,
    Volume,
    Status,
    Text,
    Offset,
    Bytes,
    Files,
    FilesNoun,
    Dirs,
    DirsNoun,
    Failed,
    TotalSize,
    TotalPacked,
    Complete,
    Skipped,
    SkippedBytes,
    Archive,
    Error,
};

// The JSON Lines: each kind's keys, in the order written.
// Texts are held in the tables, not pointed to, so that they need no
// relocation.
struct JsonKey {
    ReportKind kind;
    Field field;
    // Just fits the longest key, "skippedBytes": 12 characters and the NUL.
    char key[13];
};
constexpr JsonKey kJsonKeys[] = {
    {ReportKind::File, Field::Type, "type"},
    {ReportKind::File, Field::Path, "path"},
    {ReportKind::File, Field::Written, "written"},
    {ReportKind::File, Field::Raw, "raw"},
    {ReportKind::File, Field::Method, "method"},
    {ReportKind::File, Field::Packed, "packed"},
    {ReportKind::File, Field::Size, "size"},
    {ReportKind::File, Field::Date, "date"},
    {ReportKind::File, Field::DosDate, "dosdate"},
    {ReportKind::File, Field::DosTime, "dostime"},
    {ReportKind::File, Field::Crc, "crc"},
    {ReportKind::File, Field::Volume, "volume"},
    {ReportKind::File, Field::Status, "status"},
    {ReportKind::Dir, Field::Type, "type"},
    {ReportKind::Dir, Field::Path, "path"},
    {ReportKind::Dir, Field::Written, "written"},
    {ReportKind::Dir, Field::Raw, "raw"},
    {ReportKind::Dir, Field::Method, "method"},
    {ReportKind::Dir, Field::Date, "date"},
    {ReportKind::Dir, Field::DosDate, "dosdate"},
    {ReportKind::Dir, Field::DosTime, "dostime"},
    {ReportKind::Dir, Field::Volume, "volume"},
    {ReportKind::DirEnd, Field::Type, "type"},
    {ReportKind::DirEnd, Field::Path, "path"},
    {ReportKind::DirEnd, Field::Volume, "volume"},
    {ReportKind::Description, Field::Type, "type"},
    {ReportKind::Description, Field::Method, "method"},
    {ReportKind::Description, Field::Text, "text"},
    {ReportKind::Description, Field::Volume, "volume"},
    {ReportKind::Skipped, Field::Type, "type"},
    {ReportKind::Skipped, Field::Offset, "offset"},
    {ReportKind::Skipped, Field::Bytes, "bytes"},
    {ReportKind::Skipped, Field::Volume, "volume"},
    {ReportKind::Unmatched, Field::Type, "type"},
    {ReportKind::Unmatched, Field::Text, "pattern"},
    {ReportKind::Summary, Field::Files, "files"},
    {ReportKind::Summary, Field::Dirs, "dirs"},
    {ReportKind::Summary, Field::TotalSize, "size"},
    {ReportKind::Summary, Field::TotalPacked, "packed"},
    {ReportKind::Summary, Field::Failed, "failed"},
    {ReportKind::Summary, Field::Complete, "complete"},
    {ReportKind::Summary, Field::Skipped, "skipped"},
    {ReportKind::Summary, Field::SkippedBytes, "skippedBytes"},
    {ReportKind::Summary, Field::Archive, "archive"},
    {ReportKind::Summary, Field::Error, "error"},
};

// The text lines: each kind's columns in each mode, in the order written;
// a kind with no column in a mode writes no line there.
constexpr u8 kList = 1;
// The modes are bits, so that one column can serve both, as those of a skipped stretch do.
constexpr u8 kTest = 2;
struct TextColumn {
    u8 modes;
    ReportKind kind;
    Field field;
    u8 width;        // numbers are right-aligned in it; Field::None writes it as spaces
    // Just fits " bytes at ": 10 characters and the NUL.
    char prefix[11];  // written before the value
};
// Nouns are split into a stem in the prefix and an ending chosen by the count: 1 file and 2
// directories come out as " file" with nothing added and " director" with "ies". The last entry
// has width 0, so it writes its prefix alone. Directory ends and unmatched patterns have no column
// at all and appear only in JSON.
constexpr TextColumn kTextColumns[] = {
    {kList, ReportKind::File, Field::Size, 10, ""},
    {kList, ReportKind::File, Field::Packed, 10, " "},
    {kList, ReportKind::File, Field::Method, 2, " "},
    {kList, ReportKind::File, Field::Date, 0, " "},
    {kList, ReportKind::File, Field::Crc, 0, " "},
    {kList, ReportKind::File, Field::Path, 0, " "},
    {kTest, ReportKind::File, Field::Status, 0, ""},
    {kTest, ReportKind::File, Field::Path, 0, " "},
    // A directory under the member columns, blank.
    {kList, ReportKind::Dir, Field::None, 50, ""},
    {kList, ReportKind::Dir, Field::Path, 0, ""},
    {kList, ReportKind::Description, Field::Text, 0, "   "},
    {kList | kTest, ReportKind::Skipped, Field::Bytes, 0, "SKIPPED "},
    {kList | kTest, ReportKind::Skipped, Field::Offset, 0, " bytes at "},
    {kList, ReportKind::Summary, Field::TotalSize, 10, ""},
    {kList, ReportKind::Summary, Field::TotalPacked, 10, " "},
    {kList, ReportKind::Summary, Field::Files, 0, " "},
    {kList, ReportKind::Summary, Field::FilesNoun, 0, " file"},
    {kList, ReportKind::Summary, Field::Dirs, 0, ", "},
    {kList, ReportKind::Summary, Field::DirsNoun, 0, " director"},
    {kTest, ReportKind::Summary, Field::Files, 0, ""},
    {kTest, ReportKind::Summary, Field::Failed, 0, " tested, "},
    {kTest, ReportKind::Summary, Field::None, 0, " failed"},
};

// Indexed by ReportKind and TestStatus.
constexpr char kTypeNames[][12] = {"file", "dir", "dirend", "description", "skipped", "unmatched", "summary"};
struct StatusWords {
    char text[10];
    char json[10];
};
constexpr StatusWords kStatusWords[] = {{"OK", "ok"}, {"CRC", "crc"}, {"DAMAGED", "damaged"}, {"TRUNCATED", "truncated"}};

// The line so far, behind the line end it needs when the console's last
// line is open, and the room empty again.
void WritePiece() {
    ListingRecord& l = Listing;
    const u32 from = !l.pieceOut && ConsoleAtLineStart() ? kLineStart : 0;
    WriteLine(l.line + from, l.used - from);
    l.pieceOut = true;
    l.used = 0;
}

// Outside a report line (a short message built here) a full room drops the
// byte; no message comes near it.
void Put(char c) {
    if (Listing.used == kLineRoom) {
        if (!Listing.inLine) return;
        WritePiece();
    }
    Listing.line[Listing.used++] = c;
}

void Put(const char* text) {
    while (*text != '\0') Put(*text++);
}

// Digits come out lowest first and are written back in reverse. The loop runs at least once, so 0
// gives "0", and 20 digits hold the largest u64. `width` is a minimum: 7 in width 2 with '0' gives
// "07", while a longer number is written in full.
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
    // The year is the top 7 bits counted from 1980, the month the next 4, the day the low 5:
    // 0x5A21 is 45, 1, 1 and gives 2025-01-01.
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
    // Seconds are stored in units of two, so 15 shows as 30, and the out-of-range 31 as 62.
    PutPadded((time & 31u) * 2, 2, '0');
}

// Whether the words are a date and time of the Gregorian calendar.
bool IsCalendarDate(u16 date, u16 time) {
    // February has its leap-year length here; the 29th is checked against the year below.
    static constexpr u8 kMonthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const u32 year = 1980u + (date >> 9);
    const u32 month = (date >> 5) & 15u;
    const u32 day = date & 31u;
    // The month is tested before it is used as an index: its 4 bits can hold 0 or 13 to 15, which
    // lie outside the table.
    if (month < 1 || month > 12 || day < 1 || day > kMonthDays[month - 1]) return false;
    // The century rule matters, because 7 bits of year reach 2107 and 2100 is not a leap year.
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    if (month == 2 && day == 29 && !leap) return false;
    // The last field counts two-second units, so 29 stands for 58 seconds and 30 would already be
    // 60.
    return (time >> 11) <= 23 && ((time >> 5) & 63u) <= 59 && (time & 31u) <= 29;
}

// The length of the well-formed UTF-8 sequence at `s`, or 0.
u32 Utf8Length(const u8* s, u32 left) {
    // The caller must have at least one byte left, as the first is read unchecked.
    const u8 c = s[0];
    if (c < 0x80) return 1;
    u32 length;
    u8 low = 0x80;
    u8 high = 0xBF;
    // C0 and C1 are left out because they could only begin an overlong form of an ASCII character.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        // The second byte's range is narrowed for four lead bytes: E0 and F0 would otherwise allow
        // overlong forms, ED the surrogates, and F4 values above U+10FFFF.
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The length is compared first, so that the second byte is read only when it belongs to the
    // text.
    if (left < length || s[1] < low || s[1] > high) return 0;
    for (u32 i = 2; i < length; ++i) {
        if (s[i] < 0x80 || s[i] > 0xBF) return 0;
    }
    return length;
}

// The text, up to its NUL or `length` bytes, as a JSON string; a byte that
// is not part of well-formed UTF-8 becomes U+FFFD.
void PutJsonString(const char* text, u32 length) {
    const u8* s = reinterpret_cast<const u8*>(text);
    u32 n = 0;
    while (n < length && s[n] != 0) ++n;
    Put('"');
    for (u32 i = 0; i < n;) {
        const u8 c = s[i];
        const u32 sequence = Utf8Length(s + i, n - i);
        if (sequence == 0) {
            Put("\xEF\xBF\xBD");
            // Only one byte is skipped, so a good character right after a broken sequence is kept:
            // E2 82 41 gives two replacement characters and then "A".
            ++i;
            continue;
        }
        if (sequence > 1) {
            for (u32 k = 0; k < sequence; ++k) Put(static_cast<char>(s[i + k]));
            i += sequence;
            continue;
        }
        ++i;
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

// The stored name bytes as hex pairs, "AB" giving "4142", so no byte needs escaping or has to be
// valid UTF-8. A name that fills the field has no NUL, hence the bound of kNameField.
void PutRawName(const u8* name) {
    Put('"');
    for (u32 i = 0; i < kNameField && name[i] != 0; ++i) {
        Put(kHexDigits[name[i] >> 4]);
        Put(kHexDigits[name[i] & 15]);
    }
    Put('"');
}

// A row carries only the end of its path; the characters are read from OutputPath, which must
// still hold the name when the row is emitted.
void PutPathText(u32 end) {
    for (u32 i = 0; i < end && OutputPath[i] != '\0'; ++i) Put(OutputPath[i]);
}

// The value of a field that is a number.
u64 NumberOf(const ReportRow& row, Field field) {
    const ReportTotals& t = Totals;
    switch (field) {
    case Field::Method: return row.method;
    case Field::Packed: return row.packed;
    case Field::Size: return row.size;
    case Field::DosDate: return row.date;
    case Field::DosTime: return row.time;
    case Field::Volume: return row.volume;
    case Field::Offset: return row.offset;
    case Field::Bytes: return row.bytes;
    case Field::Files: return t.files;
    case Field::Dirs: return t.dirs;
    case Field::Failed: return t.failed;
    case Field::TotalSize: return t.size;
    case Field::TotalPacked: return t.packed;
    case Field::Skipped: return t.skipped;
    case Field::SkippedBytes: return t.skippedBytes;
    // A numeric field added to a table without a case here would quietly print 0.
    default: return 0;
    }
}

// The path as extraction would write it, where the host stores some names
// under others (a device name, a byte it refuses). With -e alone the names
// written are the stored bytes, which the path here does not hold: no key.
char WrittenPath[kUtf8PerStoredByte * kOutputSpareRoom + kNameField + 8];
u32 WrittenLength;

bool WrittenDiffers(const ReportRow& row) {
    if (CodePage == kStoredBytes) return false;
    u32 out = 0;
    for (u32 at = 0; at < row.pathLength;) {
        u32 end = at;
        while (end < row.pathLength && OutputPath[end] != '/') ++end;
        const u32 length = end - at;
        // The rule may add one byte per component, and a separator follows.
        if (out + length + 2 > sizeof WrittenPath) return false;
        std::memcpy(WrittenPath + out, OutputPath + at, length);
        const u32 written = length == 0 ? 0
                                        : HostWritableName(WrittenPath + out, length,
                                                           static_cast<u32>(sizeof WrittenPath - out - 1), false);
        if (length != 0 && written == 0) return false;
        out += written;
        if (end < row.pathLength) WrittenPath[out++] = '/';
        at = end + 1;
    }
    WrittenLength = out;
    return out != row.pathLength || std::memcmp(WrittenPath, OutputPath, out) != 0;
}

// Keys that only some runs, or some rows, have.
bool KeyShown(const ReportRow& row, Field field) {
    if (field == Field::Written) return WrittenDiffers(row);
    if (field == Field::Status || field == Field::Failed) return Mode == RunMode::Test;
    if (field == Field::Error) return !Totals.complete || EveryMemberFailed();
    return true;
}

void PutJsonValue(const ReportRow& row, Field field) {
    switch (field) {
    case Field::Type:
        Put('"');
        Put(kTypeNames[static_cast<u8>(row.kind)]);
        Put('"');
        return;
    case Field::Path: PutJsonString(OutputPath, row.pathLength); return;
    case Field::Written: PutJsonString(WrittenPath, WrittenLength); return;
    case Field::Raw: PutRawName(row.raw); return;
    case Field::Date:
        if (!IsCalendarDate(row.date, row.time)) {
            Put("null");
            return;
        }
        Put('"');
        PutDate(row.date, row.time, 'T');
        Put('"');
        return;
    case Field::Crc:
        Put('"');
        PutHex4(row.crc);
        Put('"');
        return;
    case Field::Status:
        Put('"');
        Put(kStatusWords[static_cast<u8>(row.status)].json);
        Put('"');
        return;
    case Field::Text: PutJsonString(row.text, kWholeString); return;
    case Field::Complete: Put(Totals.complete ? "true" : "false"); return;
    case Field::Archive:
        if (FirstVolumeName == nullptr) {
            Put("null");
        } else {
            PutJsonString(FirstVolumeName, kWholeString);
        }
        return;
    case Field::Error: {
        // The members' evidence outweighs whatever message came last.
        const char* error = LastMessageText();
        if (error[0] == '\0') error = "archive ends early";
        if (EveryMemberFailed()) error = EveryMemberFailedText;
        PutJsonString(error, kWholeString);
        return;
    }
    default: break;
    }
    PutPadded(NumberOf(row, field), 0, ' ');
}

void FormatJson(const ReportRow& row) {
    const bool summary = row.kind == ReportKind::Summary;
    Put(summary ? "{\"summary\":{" : "{");
    bool first = true;
    for (const JsonKey& k : kJsonKeys) {
        if (k.kind != row.kind || !KeyShown(row, k.field)) continue;
        if (!first) Put(',');
        first = false;
        Put('"');
        Put(k.key);
        Put("\":");
        PutJsonValue(row, k.field);
    }
    Put(summary ? "}}" : "}");
}

void PutTextValue(const ReportRow& row, const TextColumn& column) {
    const ReportTotals& t = Totals;
    switch (column.field) {
    case Field::None:
        for (u32 i = 0; i < column.width; ++i) Put(' ');
        return;
    case Field::Path: PutPathText(row.pathLength); return;
    case Field::Date: PutDate(row.date, row.time, ' '); return;
    case Field::Crc: PutHex4(row.crc); return;
    case Field::Status: Put(kStatusWords[static_cast<u8>(row.status)].text); return;
    case Field::Text: Put(row.text); return;
    case Field::FilesNoun: Put(t.files == 1 ? "" : "s"); return;
    case Field::DirsNoun: Put(t.dirs == 1 ? "y" : "ies"); return;
    default: break;
    }
    PutPadded(NumberOf(row, column.field), column.width, ' ');
}

// False when the row has no line in this mode.
bool FormatText(const ReportRow& row) {
    // Only these two column sets exist; any mode but Test gets the listing's.
    const u8 mode = Mode == RunMode::Test ? kTest : kList;
    bool any = false;
    for (const TextColumn& c : kTextColumns) {
        if (c.kind != row.kind || (c.modes & mode) == 0) continue;
        any = true;
        Put(c.prefix);
        PutTextValue(row, c);
    }
    return any;
}

void BeginLine() {
    Listing.line[0] = '\r';
    Listing.line[1] = '\n';
    Listing.used = kLineStart;
    Listing.inLine = true;
    Listing.pieceOut = false;
}

// A line starts where the console's last line ended.
void WriteListingLine() {
    Put('\n');
    WritePiece();
    Listing.inLine = false;
    Listing.pieceOut = false;
    Listing.used = 0;
}

void Emit(ReportRow row) {
    row.path = OutputPath;
    if (row.kind != ReportKind::Summary) HostReportRow(row);
    BeginLine();
    if (JsonLines != 0) {
        FormatJson(row);
    } else if (!FormatText(row)) {
        return;
    }
    WriteListingLine();
}

void WriteSummary() {
    // The row stays zeroed but for its kind, because every summary field is taken from Totals or
    // from global settings.
    ReportRow row{};
    row.kind = ReportKind::Summary;
    Emit(row);
}

}  // namespace

bool IsCalendarDateTime(u16 date, u16 time) {
    return IsCalendarDate(date, time);
}

// Only installs the hook. SettleMode calls this as soon as it sees -j, so the totals are read
// later, when the hook runs.
void StartListing() {
    AtRunEnd = WriteSummary;
}

void ListingOpened() {
    if (Mode != RunMode::List || JsonLines != 0) return;
    BeginLine();
    Put(kHeading);
    // WriteListingLine adds its own "\n"; without this step a blank line would follow the heading.
    Listing.used -= 1;  // the line end comes with the line
    WriteListingLine();
}

// Until this is called the JSON summary says "complete":false and carries an "error" key.
void ListingComplete() {
    Totals.complete = true;
}

void ListMember(const MemberEntry& entry, const RecordHead& last, TestStatus status) {
    ReportTotals& t = Totals;
    ++t.files;
    t.size += entry.first.uncompressedSize;
    t.packed += entry.packed;
    if (status != TestStatus::Ok) ++t.failed;
    // Quiet testing keeps only what failed.
    if (Mode == RunMode::Test && JsonLines == 0 && status == TestStatus::Ok && QuietFlag != 0) return;
    ReportRow row{};
    row.kind = ReportKind::File;
    // Listing and testing name members below an empty root.
    row.pathLength = static_cast<u32>(std::strlen(OutputPath));
    row.raw = entry.first.name;
    row.method = entry.first.method;
    row.packed = entry.packed;
    row.size = entry.first.uncompressedSize;
    row.date = last.date;
    row.time = last.time;
    row.crc = last.crc;
    row.volume = entry.volume;
    row.status = status;
    Emit(row);
}

void ListDirectory(const RecordHead& head, u16 volume, u32 end) {
    ++Totals.dirs;
    ReportRow row{};
    row.kind = ReportKind::Dir;
    row.pathLength = end;
    row.raw = head.name;
    row.method = head.method;
    row.date = head.date;
    row.time = head.time;
    row.volume = volume;
    Emit(row);
}

void ListDirectoryEnd(u16 volume, u32 end) {
    ReportRow row{};
    row.kind = ReportKind::DirEnd;
    row.pathLength = end;
    row.volume = volume;
    Emit(row);
}

void ListDescription(u8 method, const char* text, u16 volume) {
    ReportRow row{};
    row.kind = ReportKind::Description;
    row.method = method;
    row.text = text;
    row.volume = volume;
    Emit(row);
}

void ReportSkipped(u64 offset, u64 bytes, u16 volume) {
    ++Totals.skipped;
    Totals.skippedBytes += bytes;
    // While extracting there is no listing line to add to, so the line buffer serves as scratch
    // space for an ordinary message. It starts at 0, not behind the reserved pair, because the
    // text brings its own line ends: 512 bytes give "Skipped 512 damaged bytes" between two of
    // them.
    if (Mode == RunMode::Extract) {
        // A message like the others, under the quiet rule.
        Listing.used = 0;
        Put("\r\nSkipped ");
        PutPadded(bytes, 0, ' ');
        Put(" damaged bytes\r\n");
        // WriteMessage is given no length, so the text needs its NUL.
        Put('\0');
        WriteMessage(Listing.line);
        return;
    }
    ReportRow row{};
    row.kind = ReportKind::Skipped;
    row.offset = offset;
    row.bytes = bytes;
    row.volume = volume;
    Emit(row);
}

void ListUnmatched(const char* pattern) {
    if (JsonLines == 0) return;
    ReportRow row{};
    row.kind = ReportKind::Unmatched;
    row.text = pattern;
    Emit(row);
}

// Clears the counts and the buffer so that another run starts from zero; AtRunEnd is not touched
// here.
void ResetListing() {
    Listing = {};
    Totals = {};
}
