/*
 * Turns a whole archive into the files of a volume set, or into a self-extracting program, for use
 * as test input. SplitVolumes first has Parse cut the archive into records, then pours them into
 * volumes while counting down the room left, and last puts a volume record and a table in front of
 * each volume's data. A member cut at a volume's end leaves its next header in the following
 * volume's table, not among the data. MakeSelfExtracting works on its own: it patches the
 * program's configuration block and appends the archive.
 */
#include "tests/support/volumes.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

namespace velt_test {
namespace {

// Stands in the size field of a part whose member goes on in the next volume.
constexpr std::uint32_t kContinues = 0x7FFFFFFF;

struct Record {
    Bytes head;  // 2 or 29 bytes
    Bytes body;
    // True for the methods whose body may be split over volumes; other records are kept whole.
    bool member;
};

// Reads four bytes, lowest first, without a bounds check, so the caller makes sure they exist. The
// casts come before the shifts to keep a high top byte out of the sign bit of int.
std::uint32_t Le32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void PutLe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PutLe16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Walks the archive from header to header and throws when a record does not start with 0x1A or is
// cut short. Input that ends on a record boundary is accepted even without an end record.
std::vector<Record> Parse(const Bytes& a) {
    std::vector<Record> records;
    std::size_t at = 0;
    while (at < a.size()) {
        if (a[at] != 0x1A || at + 1 >= a.size()) throw std::runtime_error("SplitVolumes: not a record");
        const std::uint8_t method = a[at + 1];
        // These two methods have no header fields, just the marker and the method byte.
        if (method == 0 || method == 31) {
            records.push_back({Bytes(a.begin() + at, a.begin() + at + 2), {}, false});
            at += 2;
            // Method 0 ends the archive; bytes behind it are dropped.
            if (method == 0) break;
            continue;
        }
        if (at + 29 > a.size()) throw std::runtime_error("SplitVolumes: header cut short");
        Bytes head(a.begin() + at, a.begin() + at + 29);
        // Method 30 is taken as a bare header whatever its size field says, so what follows it is
        // parsed as records of its own.
        std::size_t size = method == 30 ? 0 : Le32(a, at + 15);
        if (at + 29 + size > a.size()) throw std::runtime_error("SplitVolumes: body cut short");
        Bytes body(a.begin() + at + 29, a.begin() + at + 29 + size);
        const bool member = method == 2 || method == 3 || method == 8 || method == 9 || method == 10;
        records.push_back({head, body, member});
        at += 29 + size;
    }
    return records;
}

struct Volume {
    Bytes data;
    // Empty on the first volume and on one that starts with a new record.
    std::optional<Bytes> continuation;  // the record that counts in this volume's table
};

}  // namespace

// The capacities must not be empty, and each needs at least 30 bytes, so that a member's 29-byte
// header gets a data byte behind it.
std::vector<Bytes> SplitVolumes(const Bytes& archive, const VolumeOptions& o) {
    const std::vector<Record> records = Parse(archive);
    std::vector<Volume> volumes(1);
    auto capacity = [&](std::size_t index) {
        return index < o.capacities.size() ? o.capacities[index] : o.capacities.back();
    };
    std::size_t room = capacity(0);
    auto next = [&] {
        volumes.emplace_back();
        room = capacity(volumes.size() - 1);
    };
    // A whole record may be larger than the room left, so the subtraction stops at zero instead of
    // wrapping round.
    auto put = [&](const Bytes& bytes) {
        volumes.back().data.insert(volumes.back().data.end(), bytes.begin(), bytes.end());
        room -= std::min(room, bytes.size());
    };
    // The table position of the record that counts: with two unused records in front, it is entry
    // 2, counted from 0.
    const std::uint16_t index = static_cast<std::uint16_t>(o.extraContinuations);

    for (std::size_t r = 0; r < records.size(); ++r) {
        const Record& rec = records[r];
        const bool last = r + 1 == records.size();
        const bool splittable = rec.member && !rec.body.empty();
        // A header needs a byte of its data behind it on its own volume.
        if (splittable && 29 + rec.body.size() > room && room < 30) next();
        if (!splittable || 29 + rec.body.size() <= room) {
            // Whole, with a byte of the next record behind a header.
            const std::size_t need = rec.head.size() + rec.body.size() + (last ? 0 : 1);
            // A member that fits exactly still moves on if another record follows: 29 + 71 bytes
            // need 101 with a room of 100. An empty volume takes the record anyway, even past its
            // capacity.
            if (need > room && !volumes.back().data.empty()) next();
            put(rec.head);
            put(rec.body);
            continue;
        }
        Bytes head = rec.head;
        const std::uint16_t crc = static_cast<std::uint16_t>(head[23] | head[24] << 8);
        const std::uint32_t size = static_cast<std::uint32_t>(rec.body.size());
        PutLe32(head, 15, kContinues);
        // While the member goes on, its CRC field holds the table index instead; the real CRC
        // waits for the last part.
        PutLe16(head, 23, index);
        const std::uint16_t date = static_cast<std::uint16_t>(head[19] | head[20] << 8);
        int earlier = 0;  // parts before this one
        if (o.partDates) PutLe16(head, 19, static_cast<std::uint16_t>(date - 1));
        put(head);
        // With capacities of 4000, a body of 9971 bytes splits into 3971 behind the header, then
        // 4000, then 2000. Headers in a table do not use up room.
        std::size_t done = std::min(room, rec.body.size());
        put(Bytes(rec.body.begin(), rec.body.begin() + static_cast<long>(done)));
        while (done < size) {
            next();
            const std::size_t part = std::min(room, size - done);
            const bool more = done + part < size;
            Bytes cont = rec.head;
            PutLe32(cont, 15, more ? kContinues : static_cast<std::uint32_t>(part));
            PutLe16(cont, 23, more ? index : crc);
            ++earlier;
            // For three parts the stored dates are date - 1, date - 2 and the true date on the
            // last.
            if (o.partDates && more) PutLe16(cont, 19, static_cast<std::uint16_t>(date - 1 - earlier));
            volumes.back().continuation = cont;
            put(Bytes(rec.body.begin() + static_cast<long>(done), rec.body.begin() + static_cast<long>(done + part)));
            done += part;
        }
    }

    std::vector<Bytes> files;
    for (std::size_t v = 0; v < volumes.size(); ++v) {
        Bytes table;
        if (volumes[v].continuation) {
            for (int i = 0; i < o.extraContinuations; ++i) {
                Bytes dummy = RecordHead(2, NameField("UNUSED" + std::to_string(i)), 0x12345, 0, 0, 0xBEEF, 7);
                table.insert(table.end(), dummy.begin(), dummy.end());
            }
            table.insert(table.end(), volumes[v].continuation->begin(), volumes[v].continuation->end());
        }
        const bool lastVolume = v + 1 == volumes.size();
        const std::size_t offset = v == 0 ? o.firstOffset : 0;
        // Counts from the start of the file to the end of this volume's data, so a program in
        // front of the first volume is included, though its bytes are not added here. Without
        // program or table, 4000 data bytes give 4029.
        std::uint32_t limit = static_cast<std::uint32_t>(offset + 29 + table.size() + volumes[v].data.size());
        if (lastVolume && o.noLimitOnLast) limit = 0;
        Bytes file = RecordHead(32, NameField(std::to_string(v + 1)), static_cast<std::uint32_t>(table.size()), 0, 0,
                                0, limit);
        file.insert(file.end(), table.begin(), table.end());
        file.insert(file.end(), volumes[v].data.begin(), volumes[v].data.end());
        files.push_back(file);
    }
    return files;
}

Bytes ReadBinary(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Stream buffer iterators take the bytes raw, without skipping white space.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes MakeSelfExtracting(const Bytes& program, const Bytes& archive, const SelfOptions& o) {
    // The pristine block: "{", nine zero bytes, "}", the default name "velt".
    Bytes pattern{'{', 0, 0, 0, 0, 0, 0, 0, 0, 0, '}', 'v', 'e', 'l', 't', 0};
    auto at = std::search(program.begin(), program.end(), pattern.begin(), pattern.end());
    if (at == program.end()) throw std::runtime_error("no configuration block in the program");
    // A second match would leave it unclear which block to patch.
    if (std::search(at + 1, program.end(), pattern.begin(), pattern.end()) != program.end())
        throw std::runtime_error("two configuration blocks in the program");
    Bytes out = program;
    const std::size_t block = static_cast<std::size_t>(at - program.begin());
    const std::size_t offset = program.size() + o.padding;
    // The block stores the archive's offset in 16 bits.
    if (offset > 0xFFFF) throw std::runtime_error("the program is too large for a self-extracting file");
    out[block + 1] = o.quiet ? 1 : 0;
    out[block + 2] = o.overwrite ? 1 : 0;
    out[block + 3] = 1;
    PutLe16(out, block + 4, static_cast<std::uint16_t>(offset));
    // Replaces the default name and fills the rest of the 73 bytes with zeros; a longer name is
    // cut. The program must reach at least 84 bytes from the start of the block.
    for (std::size_t i = 0; i < 73; ++i) out[block + 11 + i] = i < o.defaultName.size() ? o.defaultName[i] : 0;
    out.insert(out.end(), o.padding, 0);
    out.insert(out.end(), archive.begin(), archive.end());
    return out;
}

}  // namespace velt_test
