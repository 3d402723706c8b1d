/*
 * Builds archives in memory for the tests. A member's content is encoded by its method, garbled if
 * it has a password and put behind a header, and the record is appended to the writer's bytes.
 * Header values are worked out from the member unless it overrides them, so a test can make a
 * header that disagrees with its data. Records stand in the order of the calls, and the end marker
 * is there only if the caller adds it.
 */
#include "tests/support/archive.h"

#include "tests/support/lzw_encoder.h"
#include "tests/support/method10_encoder.h"

namespace velt_test {
namespace {

void PutLe(Bytes& out, std::uint32_t value, int bytes) {
    // Low byte first on any machine: 0x1234 in two bytes gives 0x34, 0x12. Higher bytes of the
    // value are dropped.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

Bytes ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::uint16_t ReferenceCrc16(const Bytes& data) {
    std::uint16_t crc = 0;
    for (std::uint8_t b : data) {
        crc ^= b;
        // The reflected form shifts right and folds in the polynomial when a 1 falls out: a crc of
        // 1 becomes 0xA001 in one step.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

Bytes RunLengthEncode(const Bytes& data) {
    Bytes out;
    auto literal = [&](std::uint8_t b) {
        out.push_back(b);
        if (b == 0x90) out.push_back(0);
    };
    for (std::size_t i = 0; i < data.size();) {
        std::uint8_t b = data[i];
        // The run stops at 255 because its count must fit one byte; 300 equal bytes become runs of
        // 255 and 45.
        std::size_t run = 1;
        while (i + run < data.size() && data[i + run] == b && run < 255) ++run;
        literal(b);
        // The count covers the literal just written. A run of two goes out as two literals, since
        // an escape would be no shorter.
        if (run >= 3) {
            out.push_back(0x90);
            out.push_back(static_cast<std::uint8_t>(run));
        } else if (run == 2) {
            literal(b);
        }
        i += run;
    }
    return out;
}

Bytes RunLengthDecode(const Bytes& stream, std::uint8_t lastByte) {
    Bytes out;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        std::uint8_t b = stream[i];
        if (b != 0x90) {
            out.push_back(b);
            lastByte = b;
            continue;
        }
        // This steps onto the count. A stream that ends in a bare 0x90 has none, and the escape is
        // dropped.
        if (++i == stream.size()) break;
        if (stream[i] == 0) {
            out.push_back(0x90);
            lastByte = 0x90;
        } else {
            // Zero was handled above, so the subtraction cannot wrap; 0xFF adds 254 copies and
            // leaves lastByte as it was.
            out.insert(out.end(), stream[i] - 1u, lastByte);
        }
    }
    return out;
}

Bytes Garble(const Bytes& data, const std::string& password) {
    // Returning here also keeps the modulo below from dividing by an empty key's size.
    if (password.empty()) return data;
    std::string key = password;
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    Bytes out = data;
    // XOR undoes itself, so a second call with the same password restores the data.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] ^= static_cast<std::uint8_t>(key[i % key.size()]);
    return out;
}

Member MemberOf(const std::string& name, int method, const Bytes& content) {
    Member m;
    m.name = name;
    m.method = method;
    m.content = content;
    return m;
}

Bytes EncodeMember(const Member& m) {
    Bytes data;
    // Data given by the test skip the encoding but are still garbled below.
    if (m.data) {
        data = *m.data;
    } else {
        switch (m.method) {
        case 2: data = m.content; break;
        case 3: data = RunLengthEncode(m.content); break;
        case 8:
            // The code width goes in front of the codes as a byte of its own, and the content is
            // run-length encoded first. Method 9 does neither.
            data.push_back(static_cast<std::uint8_t>(m.lzwBits));
            {
                Bytes codes = LzwEncode(RunLengthEncode(m.content), m.lzwBits);
                data.insert(data.end(), codes.begin(), codes.end());
            }
            break;
        case 9: data = LzwEncode(m.content, 13); break;
        case 10: data = Method10Encode(RunLengthEncode(m.content)); break;
        default: data = m.content; break;
        }
    }
    return Garble(data, m.password);
}

Bytes NameField(const std::string& name) {
    Bytes field(13, 0);
    // A name of 13 characters or more fills the field and leaves no zero at its end.
    for (std::size_t i = 0; i < name.size() && i < 13; ++i) field[i] = static_cast<std::uint8_t>(name[i]);
    return field;
}

Bytes RecordHead(int method, const Bytes& nameField, std::uint32_t compressedSize, std::uint16_t date,
                 std::uint16_t time, std::uint16_t crc, std::uint32_t uncompressedSize) {
    Bytes out{0x1A, static_cast<std::uint8_t>(method)};
    Bytes field = nameField;
    // Any other length would shift the fields behind it; the head must come to 2 + 13 + 4 + 2 + 2
    // + 2 + 4 = 29 bytes.
    field.resize(13, 0);
    out.insert(out.end(), field.begin(), field.end());
    PutLe(out, compressedSize, 4);
    PutLe(out, date, 2);
    PutLe(out, time, 2);
    PutLe(out, crc, 2);
    PutLe(out, uncompressedSize, 4);
    return out;
}

ArchiveWriter& ArchiveWriter::Add(const Member& m) {
    Bytes data = EncodeMember(m);
    // The default compressed size counts the data as stored, while the CRC and uncompressed size
    // describe the content, even when the test supplies the data itself.
    Bytes head = RecordHead(m.method, m.nameField ? *m.nameField : NameField(m.name),
                            m.compressedSize.value_or(static_cast<std::uint32_t>(data.size())), m.date, m.time,
                            m.crc.value_or(ReferenceCrc16(m.content)),
                            m.uncompressedSize.value_or(static_cast<std::uint32_t>(m.content.size())));
    bytes_.insert(bytes_.end(), head.begin(), head.end());
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
}

ArchiveWriter& ArchiveWriter::Stored(const std::string& name, const std::string& content) {
    Member m;
    m.name = name;
    m.content = ToBytes(content);
    return Add(m);
}

ArchiveWriter& ArchiveWriter::Directory(const std::string& name) {
    Bytes head = RecordHead(30, NameField(name), 0, kDate, kTime, 0, 0);
    bytes_.insert(bytes_.end(), head.begin(), head.end());
    return *this;
}

ArchiveWriter& ArchiveWriter::DirectoryEnd() {
    // Only the marker and the method are written, with no header behind them.
    bytes_.push_back(0x1A);
    bytes_.push_back(31);
    return *this;
}

ArchiveWriter& ArchiveWriter::Info(int method, const std::vector<InfoItem>& items) {
    Bytes body;
    for (const InfoItem& item : items) {
        // The length counts its own two bytes and the type byte, so 5 bytes of data give 8.
        PutLe(body, item.length.value_or(static_cast<std::uint16_t>(item.data.size() + 3)), 2);
        body.push_back(static_cast<std::uint8_t>(item.type));
        body.insert(body.end(), item.data.begin(), item.data.end());
    }
    return Record(method, "", body);
}

ArchiveWriter& ArchiveWriter::Description(int method, const std::string& text) {
    Bytes data = ToBytes(text);
    // The closing zero is part of the item: "abc" makes a length of 7.
    data.push_back(0);
    return Info(method, {InfoItem{0, data, std::nullopt}});
}

ArchiveWriter& ArchiveWriter::Record(int method, const std::string& name, const Bytes& body,
                                     std::optional<std::uint32_t> compressedSize) {
    // An override changes only the header field; the whole body is still written.
    Bytes head = RecordHead(method, NameField(name), compressedSize.value_or(static_cast<std::uint32_t>(body.size())),
                            kDate, kTime, 0, 0);
    bytes_.insert(bytes_.end(), head.begin(), head.end());
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    return *this;
}

ArchiveWriter& ArchiveWriter::Raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

ArchiveWriter& ArchiveWriter::End() {
    bytes_.push_back(0x1A);
    bytes_.push_back(0);
    return *this;
}

}  // namespace velt_test
