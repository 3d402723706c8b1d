// Writes seed corpora for the fuzz targets with the project's own writer:
//   make_seeds DIR   ->   DIR/program, DIR/method10, DIR/lzw
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/archive.h"
#include "tests/support/lzw_encoder.h"
#include "tests/support/method10_encoder.h"
#include "tests/support/test_data.h"
#include "tests/support/volumes.h"

using namespace velt_test;

namespace {

void Save(const std::filesystem::path& dir, const std::string& name, const Bytes& head, const Bytes& body) {
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
}

// Member targets: the control byte. The program target: control, host and
// mode bytes.
void Save(const std::filesystem::path& dir, const std::string& name, std::uint8_t control, const Bytes& body) {
    Save(dir, name, Bytes{control}, body);
}

void SaveProgram(const std::filesystem::path& dir, const std::string& name, std::uint8_t control, std::uint8_t host,
                 const Bytes& body, std::uint8_t modes = 0) {
    Save(dir, name, Bytes{control, host, modes}, body);
}

Bytes Joined(const std::vector<Bytes>& volumes) {
    Bytes joined;
    for (const Bytes& v : volumes) {
        if (!joined.empty()) joined.insert(joined.end(), {0xF0, 'V', 'O', 'L'});
        joined.insert(joined.end(), v.begin(), v.end());
    }
    return joined;
}

// Text, noise, long runs and run-length escapes.
Bytes Content(int kind, std::size_t size, unsigned seed) {
    switch (kind) {
    case 0: return Prose(size, seed);
    case 1: return RandomBytes(size, seed);
    case 2: return Repetitive(size);
    default: return Escapes(size, seed);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    int n = 0;
    for (int method : {2, 3, 8, 9, 10}) {
        for (int kind = 0; kind < 4; ++kind) {
            Member m;
            m.name = "M" + std::to_string(kind);
            m.method = method;
            m.content = Content(kind, 300 + 700 * static_cast<std::size_t>(kind), static_cast<unsigned>(kind));
            m.lzwBits = 9 + kind;
            ArchiveWriter w;
            w.Description(20, "seed").Directory("D").Add(m).DirectoryEnd().Stored("S", "s").End();
            SaveProgram(root / "program", "archive" + std::to_string(n++), 0x40, 0, w.bytes());
            // Damaged, with -c: a byte of a header, then a bad sector.
            Bytes damaged = w.bytes();
            damaged[damaged.size() / 3] ^= 0x5A;
            for (std::size_t i = damaged.size() / 2; i < damaged.size() / 2 + 64 && i < damaged.size(); ++i) damaged[i] = 0;
            SaveProgram(root / "program", "salvage" + std::to_string(n++), 0x40, 0, damaged, 0x40);
            // Listed, tested, as JSON Lines, under another code page.
            SaveProgram(root / "program", "listed" + std::to_string(n++), 0x00, 0, w.bytes(),
                        static_cast<std::uint8_t>(1 << (kind % 3) | (kind << 3)));
            m.password = "SECRET";
            SaveProgram(root / "program", "garbled" + std::to_string(n++), 0x48, 0, ArchiveWriter().Add(m).End().bytes());

            // A volume set joined by the separator the target splits on,
            // under one of the name shapes.
            VolumeOptions options;
            options.capacities = {400};
            const Bytes joined = Joined(SplitVolumes(ArchiveWriter().Add(m).End().bytes(), options));
            const std::uint8_t shape = static_cast<std::uint8_t>(n % 16);
            SaveProgram(root / "program", "volumes" + std::to_string(n++), 0x84, shape, joined);
            // A volume record inside the stream.
            Bytes inside = ArchiveWriter().Add(m).bytes();
            inside.insert(inside.end(), {0xF0, 'V', 'R', 1});
            inside = ArchiveWriter().Raw(inside).Stored("S", "s").bytes();
            SaveProgram(root / "program", "inside" + std::to_string(n++), 0x86, 0, Joined({inside, inside}));
        }
    }
    // Patterns, members to standard output and archives on pipes.
    {
        ArchiveWriter w;
        w.Description(20, "seed").Directory("D").Stored("A.TXT", "a").Directory("E").Stored("B", "b");
        w.DirectoryEnd().DirectoryEnd().Stored("C", "c").End();
        const Bytes tree = w.bytes();
        const Bytes patterns = Cat(ToBytes(std::string("\xF0PT*B\0\xF0PTc\0", 12)), tree);
        SaveProgram(root / "program", "patterns", 0x40, 0, patterns);
        SaveProgram(root / "program", "patterns-listed", 0x00, 0, patterns, 0x04);
        SaveProgram(root / "program", "patterns-stdout", 0x00, 0x40, patterns, 0x80);
        SaveProgram(root / "program", "stdin", 0x40, 0x80, tree);
        SaveProgram(root / "program", "stdin-stdout", 0x00, 0x80, tree, 0x80);
        Bytes program(3000, 0x41);
        program[0] = 'M';
        program[1] = 'Z';
        SaveProgram(root / "program", "program-on-pipe", 0x00, 0xC0, Cat(program, tree), 0x02);
        Bytes damaged = tree;
        damaged[damaged.size() / 2] ^= 0x5A;
        SaveProgram(root / "program", "salvage-on-pipe", 0x40, 0x40, damaged, 0x40);
        VolumeOptions options;
        options.capacities = {60};
        SaveProgram(root / "program", "volumes-on-pipes", 0x84, 0x40, Joined(SplitVolumes(tree, options)), 0x80);
        SaveProgram(root / "program", "volumes-from-stdin", 0x84, 0x80, Joined(SplitVolumes(tree, options)));
    }
    // Endless sets of empty volumes, entered scanning and inside a member.
    const Bytes firstVolume = Cat(RecordHead(32, NameField("1"), 0, 0, 0, 0, 58),
                                  RecordHead(22, NameField(""), 0, 0, 0, 0, 0));
    SaveProgram(root / "program", "endless-scan", 0x04, 0x10, firstVolume);
    const Bytes splitFirst = Cat(RecordHead(32, NameField("1"), 0, 0, 0, 0, 60),
                                 Cat(RecordHead(2, NameField("M"), 0x7FFFFFFF, 0, 0, 0, 0), Bytes{'a', 'b'}));
    SaveProgram(root / "program", "endless-member", 0x04, 0x20, splitFirst);

    for (int kind = 0; kind < 4; ++kind) {
        const Bytes content = Content(kind, 2000 + 3000 * static_cast<std::size_t>(kind), 10u + kind);
        Save(root / "method10", "m10-" + std::to_string(kind), 0, Method10Encode(RunLengthEncode(content)));
        Save(root / "method10", "m10-small-" + std::to_string(kind), 0x10, Method10Encode(RunLengthEncode(content)));
        for (int bits = 9; bits <= 13; ++bits) {
            Bytes data{static_cast<std::uint8_t>(bits)};
            const Bytes codes = LzwEncode(RunLengthEncode(content), bits);
            data.insert(data.end(), codes.begin(), codes.end());
            Save(root / "lzw", "m8-" + std::to_string(kind) + "-" + std::to_string(bits), 0, data);
        }
        Save(root / "lzw", "m9-" + std::to_string(kind), 0x80, LzwEncode(content, 13));
    }
    return 0;
}
