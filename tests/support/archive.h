// The test-support archive writer: assembles records byte by byte, with
// every header field open to override, and encodes member data by method.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velt_test {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(const std::string& text);

// Bitwise CRC-16, reflected polynomial 0xA001: deliberately simple, to check
// the program's table-driven one.
std::uint16_t ReferenceCrc16(const Bytes& data);

// A run-length stream (0x90 escapes a count) that expands to `data`.
Bytes RunLengthEncode(const Bytes& data);

// The bytes of each run-length stage as the program undoes them.
Bytes RunLengthDecode(const Bytes& stream, std::uint8_t lastByte = 0);

// XORs data with the upper-cased password, cycling.
Bytes Garble(const Bytes& data, const std::string& password);

inline constexpr std::uint16_t kDate = ((2024 - 1980) << 9) | (5 << 5) | 17;  // 2024-05-17
inline constexpr std::uint16_t kTime = (13 << 11) | (45 << 5) | (30 / 2);     // 13:45:30

struct Member {
    std::string name;
    int method = 2;
    Bytes content;                 // what the member extracts to
    std::string password;          // garbles the stored data
    int lzwBits = 13;              // M of a method-8 member
    std::uint16_t date = kDate;
    std::uint16_t time = kTime;
    std::optional<Bytes> data;     // stored data as given (before garbling), instead of encoding
    std::optional<std::uint16_t> crc;
    std::optional<std::uint32_t> compressedSize;
    std::optional<std::uint32_t> uncompressedSize;
    std::optional<Bytes> nameField;  // all 13 bytes of the name field
};

// A member of that name, method and content, with the writer's defaults.
Member MemberOf(const std::string& name, int method, const Bytes& content);

// The member's stored data: encoded by its method, then garbled.
Bytes EncodeMember(const Member& member);

// 29 bytes: marker, method and the 27-byte entry header.
Bytes RecordHead(int method, const Bytes& nameField, std::uint32_t compressedSize, std::uint16_t date,
                 std::uint16_t time, std::uint16_t crc, std::uint32_t uncompressedSize);
Bytes NameField(const std::string& name);

struct InfoItem {
    std::uint16_t type = 0;
    Bytes data;
    std::optional<std::uint16_t> length;  // the stored length field, instead of data + 3
};

class ArchiveWriter {
public:
    ArchiveWriter& Add(const Member& member);
    ArchiveWriter& Stored(const std::string& name, const std::string& content);
    ArchiveWriter& Directory(const std::string& name);
    ArchiveWriter& DirectoryEnd();
    // An information record (method 20 or 21) holding the items.
    ArchiveWriter& Info(int method, const std::vector<InfoItem>& items);
    ArchiveWriter& Description(int method, const std::string& text);
    // Any record with a full header and the body behind it.
    ArchiveWriter& Record(int method, const std::string& name, const Bytes& body,
                          std::optional<std::uint32_t> compressedSize = std::nullopt);
    ArchiveWriter& Raw(const Bytes& bytes);
    ArchiveWriter& End();
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

}  // namespace velt_test
