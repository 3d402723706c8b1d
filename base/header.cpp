/*
 * Reads record fields one by one from fixed offsets, so struct padding and host byte order do not
 * matter.
 */
#include "base/header.h"

#include <cstring>

RecordHead CurrentHeader;

void DecodeEntryHeader(const u8* header, RecordHead& into) {
    // Copies all 13 bytes as stored, so the name has a NUL only if the record supplied one.
    std::memcpy(into.name, header + HeaderField::Name, sizeof into.name);
    into.compressedSize = LoadLe32(header + HeaderField::CompressedSize);
    into.date = LoadLe16(header + HeaderField::Date);
    into.time = LoadLe16(header + HeaderField::Time);
    into.crc = LoadLe16(header + HeaderField::Crc);
    into.uncompressedSize = LoadLe32(header + HeaderField::UncompressedSize);
}

void DecodeRecordHead(const u8* head, RecordHead& into) {
    into.marker = head[0];
    into.method = head[1];
    DecodeEntryHeader(head + 2, into);
}

void ResetHeader() {
    CurrentHeader = {};
}
