// The library's reader path: an archive (or a volume set, files separated
// by "\xF0VOL") through the C API, from memory or a reader.
//   byte 0: bit 0 a reader (else memory), bit 1 the reader can seek, bit 2
//     salvage, bit 3 a password, bits 4-5 the call (list, test, read all,
//     read positions 0 and 2), bit 6 the reader gives short reads, bit 7
//     the stored bytes of names;
//   the rest, the archive.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "velt.h"

namespace {

struct Span {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
    bool shortReads;
};

struct Input {
    std::vector<Span> volumes;
    bool shortReads;
    bool seek;
};

long Read(void* context, void* into, std::size_t count) {
    Span& s = *static_cast<Span*>(context);
    std::size_t n = s.size - s.at < count ? s.size - s.at : count;
    if (s.shortReads && n > 7) n = 7;
    if (n > 0) std::memcpy(into, s.data + s.at, n);
    s.at += n;
    return static_cast<long>(n);
}

int Seek(void* context, std::uint64_t offset) {
    Span& s = *static_cast<Span*>(context);
    if (offset > s.size) return 1;
    s.at = static_cast<std::size_t>(offset);
    return 0;
}

int OpenVolume(void* context, unsigned number, velt_reader* into) {
    Input& in = *static_cast<Input*>(context);
    if (number < 2 || number > in.volumes.size()) return 1;
    Span& s = in.volumes[number - 1];
    s.at = 0;
    *into = {&s, Read, in.seek ? Seek : nullptr, in.seek ? static_cast<std::int64_t>(s.size) : -1, nullptr};
    return 0;
}

int Row(void*, const velt_entry* e) {
    // Every field is read, so that a bad pointer shows.
    volatile std::size_t sum = e->path_length + std::strlen(e->path) + e->raw_length;
    if (e->description != nullptr) sum = sum + std::strlen(e->description);
    (void)sum;
    return VELT_CONTINUE;
}

int Data(void*, const void* bytes, std::size_t count) {
    volatile std::uint8_t last = count > 0 ? static_cast<const std::uint8_t*>(bytes)[count - 1] : 0;
    (void)last;
    return VELT_CONTINUE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t control = data[0];
    Input in;
    in.shortReads = (control & 0x40) != 0;
    in.seek = (control & 2) != 0;
    // Each volume in a block of its own, so that a read past one shows.
    std::vector<std::vector<std::uint8_t>> blocks;
    static const std::uint8_t kSeparator[] = {0xF0, 'V', 'O', 'L'};
    std::size_t from = 1;
    for (std::size_t i = 1; i <= size; ++i) {
        const bool end = i == size;
        if (!end && (i + 4 > size || std::memcmp(data + i, kSeparator, 4) != 0)) continue;
        blocks.emplace_back(data + from, data + i);
        from = i + 4;
        i += 3;
    }
    for (auto& b : blocks) in.volumes.push_back({b.data(), b.size(), 0, in.shortReads});

    velt_options options{};
    options.password = (control & 8) != 0 ? "Secret" : nullptr;
    options.codepage = (control & 0x80) != 0 ? VELT_STORED_BYTES : 0;
    options.salvage = (control & 4) != 0;
    options.open_volume = OpenVolume;
    options.volume_context = &in;
    Span& first = in.volumes[0];
    velt_archive* a;
    if ((control & 1) != 0) {
        velt_reader r{&first, Read, in.seek ? Seek : nullptr, in.seek ? static_cast<std::int64_t>(first.size) : -1, nullptr};
        a = velt_open_reader(&r, &options);
    } else {
        a = velt_open_memory(first.data, first.size, &options);
    }
    if (a == nullptr) return 0;
    velt_read_callbacks callbacks{nullptr, Row, Data, Row, Row};
    const long positions[] = {0, 2};
    velt_selection some{nullptr, 0, positions, 2, nullptr, 0};
    switch ((control >> 4) & 3) {
    case 0: velt_list(a, Row, nullptr); break;
    case 1: velt_test(a, Row, nullptr); break;
    case 2: velt_read(a, nullptr, &callbacks); break;
    case 3: velt_read(a, &some, &callbacks); break;
    }
    volatile std::size_t n = std::strlen(velt_message(a)) + std::strlen(velt_cause(a));
    (void)n;
    velt_close(a);
    return 0;
}
