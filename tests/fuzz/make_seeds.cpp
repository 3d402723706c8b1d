// Writes seed corpora for the fuzz targets with the project's own writer:
//   make_seeds DIR   ->   DIR/program, DIR/method10, DIR/lzw
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "tests/support/archive.h"
#include "tests/support/lzw_encoder.h"
#include "tests/support/method10_encoder.h"
#include "tests/support/test_data.h"
#include "tests/support/volumes.h"

using namespace velt_test;

namespace {

// An existing file of the same name is replaced, so two seeds in one directory need different
// names.
void Save(const std::filesystem::path& dir, const std::string& name, const Bytes& head, const Bytes& body) {
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
}

// Member targets: the control byte. The program target: control, host and
// mode bytes.
void Save(const std::filesystem::path& dir, const std::string& name, std::uint8_t control, const Bytes& body) {
    // The braces make a vector holding the one byte; parentheses would make a vector of that many
    // zero bytes.
    Save(dir, name, Bytes{control}, body);
}

// Although modes comes last here, so that it can default to 0, it is written third, where
// RunProgram reads it.
void SaveProgram(const std::filesystem::path& dir, const std::string& name, std::uint8_t control, std::uint8_t host,
                 const Bytes& body, std::uint8_t modes = 0) {
    Save(dir, name, Bytes{control, host, modes}, body);
}

// Puts the separator before every volume but the first, which must not be empty, since an empty
// result is how the start is recognised. The seed needs control bit 7, or the separators are read
// as archive data.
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
    // Callers count kinds from 0 to 3, and 3 takes the default branch.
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
        const Bytes patterns = Cat(ToBytes(std::string("\xF0PT*B\0\xF0PTc\0", 11)), tree);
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
    // Every code page, on names, a directory and a description in the
    // upper half; listed, as JSON Lines, tested and extracted.
    {
        std::string high;
        for (int c = 0x80; c < 0x100; c += 11) high += static_cast<char>(c);
        ArchiveWriter w;
        w.Description(20, "\x01" + high).Directory("\x9A\xE1").Stored(high.substr(0, 8), "a");
        w.DirectoryEnd().Stored("\x01\x80.\xFF", "b").Stored(high.substr(3, 8), "c").End();
        const std::uint8_t modes[] = {0x01, 0x05, 0x02, 0x00};
        for (int page = 0; page < 16; ++page) {
            const Bytes chosen = Cat(Bytes{0xF0, 'C', 'P', static_cast<std::uint8_t>(page)}, w.bytes());
            SaveProgram(root / "program", "codepage" + std::to_string(page), page % 4 == 3 ? 0x40 : 0x00, 0, chosen,
                        modes[page % 4]);
        }
        // "?" against the bytes of one character, and a pattern whose
        // unmatched line is longer than the line buffer (each control byte
        // becomes six in JSON).
        const Bytes question = Cat(ToBytes(std::string("\xF0PT?\0\xF0PT*?.\xFF\0\xF0PT\xB0?\0", 19)), w.bytes());
        SaveProgram(root / "program", "question-listed", 0x00, 0, question, 0x01);
        SaveProgram(root / "program", "question-extracted", 0x40, 0, question);
        const Bytes longPattern =
            Cat(Cat(ToBytes("\xF0PT"), Cat(Bytes(1400, 0x01), Bytes{0, 0xF0, 'P', 'T'})),
                Cat(Cat(Bytes(4200, '"'), Bytes{0}), w.bytes()));
        SaveProgram(root / "program", "long-json-list", 0x00, 0, longPattern, 0x05);
        SaveProgram(root / "program", "long-json-test", 0x00, 0, longPattern, 0x06);
    }
    // Method 10 past the adaptive code's rebuild: the root's count reaches
    // 32768 after about 32,500 symbols.
    {
        Method10Writer m10;
        for (int i = 0; i < 33000; ++i) m10.Literal(i % 97 == 0 ? 'b' : 'a');
        m10.End();
        Bytes content;
        for (int i = 0; i < 33000; ++i) content.push_back(i % 97 == 0 ? 'b' : 'a');
        Member m = MemberOf("R", 10, content);
        m.data = m10.Finish();
        SaveProgram(root / "program", "rebuild", 0x00, 0, ArchiveWriter().Add(m).End().bytes(), 0x02);
        Save(root / "method10", "m10-rebuild", 0, *m.data);
    }
    // Self-extracting copies, each flavour of the block, extracting,
    // listing, testing, from a pipe; and program files whose block or
    // archive the search must find, from a file and a pipe, the archive
    // near the end of the first 64 KiB.
    {
        const Bytes archive = ArchiveWriter().Stored("A", "alpha").Directory("D").Stored("B", "b").DirectoryEnd().End().bytes();
        Bytes program(300, 0x41);
        program[0] = 'M';
        program[1] = 'Z';
        for (std::uint8_t flags = 0; flags < 8; ++flags) {
            const Bytes self = Cat(Cat(program, Bytes{0xF0, 'S', 'X', flags}), archive);
            const std::uint8_t modes[] = {0x00, 0x01, 0x02, 0x80};
            // Only extraction takes an output path.
            const std::uint8_t mode = modes[flags % 4];
            SaveProgram(root / "program", "self" + std::to_string(flags), mode == 0 ? 0x60 : 0x20,
                        flags & 4 ? 0x40 : 0x00, self, mode);
        }
        Bytes block{'{', 0, 0, 1, 0, 0, 0, 0, 0, 0, '}', 'v', 'e', 'l', 't', 0};
        const std::size_t at = program.size() + block.size() + 100;
        block[4] = static_cast<std::uint8_t>(at);
        block[5] = static_cast<std::uint8_t>(at >> 8);
        const Bytes carrier = Cat(Cat(Cat(program, block), Bytes(100, 0)), archive);
        Bytes misleading = carrier;
        misleading[program.size() + 4] ^= 1;  // the block's offset holds no record
        for (std::uint8_t host : {0x00, 0x40, 0xC0}) {
            const std::string where = std::to_string(host);
            SaveProgram(root / "program", "block-" + where, 0x00, host, carrier, 0x02);
            SaveProgram(root / "program", "block-miss-" + where, 0x00, host, misleading, 0x01);
            for (int back : {29, 28, 27}) {
                const std::size_t fill = 65536 - program.size() - static_cast<std::size_t>(back);
                const Bytes far = Cat(Cat(program, Bytes{0xF0, 'P', 'A', 'D', static_cast<std::uint8_t>(fill),
                                                         static_cast<std::uint8_t>(fill >> 8), 0x41}),
                                      archive);
                SaveProgram(root / "program", "far-" + where + "-" + std::to_string(back), 0x00, host, far, 0x02);
            }
        }
    }
    // Endless sets of empty volumes, entered scanning and inside a member.
    const Bytes firstVolume = Cat(RecordHead(32, NameField("1"), 0, 0, 0, 0, 58),
                                  RecordHead(22, NameField(""), 0, 0, 0, 0, 0));
    SaveProgram(root / "program", "endless-scan", 0x04, 0x10, firstVolume);
    const Bytes splitFirst = Cat(RecordHead(32, NameField("1"), 0, 0, 0, 0, 60),
                                 Cat(RecordHead(2, NameField("M"), 0x7FFFFFFF, 0, 0, 0, 0), Bytes{'a', 'b'}));
    SaveProgram(root / "program", "endless-member", 0x04, 0x20, splitFirst);

    // Salvage at the edges of the data, with -c: a member's method turned
    // 0, two stray end bytes, a member cut short, a size that runs past the
    // file with a record behind it.
    const Bytes a = ArchiveWriter().Stored("A", "alpha").bytes();
    const Bytes b = ArchiveWriter().Add(MemberOf("B", 3, Prose(600, 1))).bytes();
    const Bytes c = ArchiveWriter().Add(MemberOf("C", 10, Prose(700, 2))).End().bytes();
    Bytes falseEnd = Cat(Cat(a, b), c);
    falseEnd[a.size() + 1] = 0;
    const Bytes strayEnd = Cat(Cat(a, Bytes{0x1A, 0}), Cat(b, c));
    const Bytes whole = Cat(Cat(a, b), c);
    const Bytes cut(whole.begin(), whole.end() - 300);
    Member huge = MemberOf("H", 2, ToBytes("huge"));
    huge.compressedSize = 0x7FFFFF00;
    const Bytes hugeSize = Cat(Cat(a, ArchiveWriter().Add(huge).bytes()), c);
    const std::pair<const char*, const Bytes*> edges[] = {
        {"false-end", &falseEnd}, {"stray-end", &strayEnd}, {"cut", &cut}, {"huge-size", &hugeSize}};
    for (const auto& [name, bytes] : edges) {
        SaveProgram(root / "program", std::string(name) + "-extract", 0x40, 0, *bytes, 0x40);
        SaveProgram(root / "program", std::string(name) + "-test", 0x00, 0, *bytes, 0x42);
        SaveProgram(root / "program", std::string(name) + "-list", 0x00, 0, *bytes, 0x45);
    }
    // Volume sets: a damaged header across a volume change; a split
    // member's header as the last thing on its volume; a last part that
    // claims more than its volume holds.
    auto volume = [](int number, const Bytes& table, const Bytes& records) {
        const auto end = static_cast<std::uint32_t>(29 + table.size() + records.size());
        return Cat(Cat(RecordHead(32, NameField(std::to_string(number)), static_cast<std::uint32_t>(table.size()), 0,
                                  0, 0, end),
                       table),
                   records);
    };
    const Bytes bData = Prose(400, 3);
    Bytes bHead = RecordHead(2, NameField("B"), 400, kDate, kTime, ReferenceCrc16(bData), 400);
    for (const std::uint8_t method : {std::uint8_t{2}, std::uint8_t{4}}) {
        bHead[1] = method;
        const Bytes across = Joined({volume(1, {}, Cat(a, Bytes(bHead.begin(), bHead.begin() + 10))),
                                     volume(2, {}, Cat(Cat(Bytes(bHead.begin() + 10, bHead.end()), bData), c))});
        SaveProgram(root / "program", "across-" + std::to_string(method), 0x84, 0, across, 0x45);
        SaveProgram(root / "program", "across-extract-" + std::to_string(method), 0xC4, 0, across, 0x40);
    }
    const Bytes split = RecordHead(2, NameField("S"), 0x7FFFFFFF, kDate, kTime, 0, 400);
    const Bytes continuation = RecordHead(2, NameField("S"), 400, kDate, kTime, ReferenceCrc16(bData), 400);
    const Bytes lastOnVolume = Joined({volume(1, {}, Cat(a, split)), volume(2, continuation, Cat(bData, c))});
    SaveProgram(root / "program", "last-on-volume", 0xC4, 0, lastOnVolume, 0x40);
    SaveProgram(root / "program", "last-on-volume-list", 0x84, 0, lastOnVolume, 0x45);
    const Bytes claims = Joined({volume(1, {}, Cat(continuation, Bytes(bData.begin(), bData.begin() + 300))),
                                 volume(2, {}, Cat(Bytes(bData.begin() + 300, bData.end()), Bytes{0x1A, 0}))});
    SaveProgram(root / "program", "claims-more", 0xA0, 0, claims, 0x01);
    SaveProgram(root / "program", "claims-more-test", 0x84, 0, claims, 0x02);
    // Past 4 GiB, a sparse file: a member whose data are the hole, one
    // that ends beyond 4 GiB, a stray byte there and a member behind it.
    const std::uint32_t holeSize = 0xFFFF0000u + 4096u * 15;
    const Bytes far = Cat(Cat(RecordHead(2, NameField("A"), holeSize, kDate, kTime, 0, holeSize),
                              Bytes{0xF0, 'H', 'O', 'L', 'E', 15}),
                          Cat(Cat(ArchiveWriter().Add(MemberOf("B", 2, Prose(4100, 4))).bytes(), Bytes{0x55}), c));
    SaveProgram(root / "program", "past-4g", 0x00, 0, far, 0x41);
    SaveProgram(root / "program", "past-4g-json", 0x00, 0, far, 0x45);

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
