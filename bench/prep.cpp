// bench-prep: makes benchmark inputs with the project's own writer.
//   bench-prep rle IN OUT                  OUT := the run-length stream of IN
//   bench-prep wrap METHOD CODED SKIP ORIGINAL OUT [WIDTH]
//       OUT := an archive with one member DATA of METHOD whose stored data is
//       CODED without its first SKIP bytes (behind a width byte WIDTH, for
//       method 8) and whose CRC and size are those of ORIGINAL
// Both stream through their files, so that a member of several GB needs
// little memory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "tests/support/archive.h"

using namespace velt_test;

namespace {

[[noreturn]] void Fail(const std::string& why) {
    std::cerr << "bench-prep: " << why << "\n";
    std::exit(2);
}

Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) Fail("cannot write " + path);
}

// Streams through a file of CRC-16 without holding it.
std::uint16_t FileCrc(const std::string& path, std::uint64_t& size) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read " + path);
    std::vector<char> buffer(1 << 20);
    std::uint16_t crc = 0;
    size = 0;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        std::streamsize got = in.gcount();
        for (std::streamsize i = 0; i < got; ++i) {
            crc ^= static_cast<std::uint8_t>(buffer[static_cast<std::size_t>(i)]);
            for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
        }
        size += static_cast<std::uint64_t>(got);
    }
    return crc;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "rle" && argc == 4) {
        Write(argv[3], RunLengthEncode(Read(argv[2])));
        return 0;
    }
    if (mode == "wrap" && (argc == 7 || argc == 8)) {
        const int method = std::atoi(argv[2]);
        const std::string coded = argv[3];
        const std::uint64_t skip = static_cast<std::uint64_t>(std::atoll(argv[4]));
        std::uint64_t size = 0, codedSize = 0;
        const std::uint16_t crc = FileCrc(argv[5], size);
        FileCrc(coded, codedSize);
        if (codedSize < skip) Fail("coded file shorter than its header");
        const std::uint64_t stored = codedSize - skip + (argc == 8 ? 1 : 0);
        if (stored >= 0xFFFFFFFFu || stored == 0x7FFFFFFF || size > 0xFFFFFFFFu) Fail("member too large");
        std::ofstream out(argv[6], std::ios::binary);
        const Bytes head = RecordHead(method, NameField("DATA"), static_cast<std::uint32_t>(stored), kDate, kTime, crc,
                                      static_cast<std::uint32_t>(size));
        out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
        if (argc == 8) out.put(static_cast<char>(std::atoi(argv[7])));
        std::ifstream in(coded, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(skip));
        std::vector<char> buffer(1 << 20);
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            out.write(buffer.data(), in.gcount());
        }
        out.put(0x1A);
        out.put(0);
        if (!out) Fail(std::string("cannot write ") + argv[6]);
        return 0;
    }
    Fail("usage: bench-prep rle IN OUT | wrap METHOD CODED SKIP ORIGINAL OUT [WIDTH]");
}
