// web-cases OUT_DIR: writes the archives that the web tests run both
// flavours over, and OUT_DIR/cases.json naming them:
//   [{"name", "archive", "files": [...], "listOnly", "args": [[...], ...]}, ...]
// Each case is run with -l -j, -t -j and extraction (listOnly: only -l -j
// and -l), once for each set of extra arguments. Seeded: the same bytes on
// every run.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/archive.h"
#include "tests/support/random_archive.h"
#include "tests/support/test_data.h"
#include "tests/support/volume_names.h"
#include "tests/support/volumes.h"

using namespace velt_test;

namespace {

struct Case {
    std::string name;
    std::string archive;
    std::vector<std::string> files;
    std::vector<std::vector<std::string>> args{{}};
    bool listOnly = false;  // too large to decode in a test
};

std::string Dir;
std::vector<Case> Cases;

void Write(const std::string& name, const Bytes& bytes) {
    std::ofstream out(Dir + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "web-cases: cannot write %s\n", name.c_str());
        std::exit(2);
    }
}

void Single(const std::string& name, const Bytes& bytes, std::vector<std::vector<std::string>> args = {{}}) {
    const std::string file = name + ".OLM";
    Write(file, bytes);
    Cases.push_back({name, file, {file}, std::move(args)});
}

void Volumes(const std::string& name, const Bytes& archive, std::size_t capacity) {
    VolumeOptions options;
    options.capacities = {capacity};
    const std::vector<Bytes> volumes = SplitVolumes(archive, options);
    const std::vector<std::string> names = VolumeNames(name + ".OLM", static_cast<int>(volumes.size()));
    Case c{name, names[0], {}, {{}}};
    for (std::size_t v = 0; v < volumes.size(); ++v) {
        Write(names[v], volumes[v]);
        c.files.push_back(names[v]);
    }
    Cases.push_back(c);
    // The same set with its last volume missing.
    Case missing{name + "-MISSING", "M" + names[0], {}, {{}}};
    const std::vector<std::string> other = VolumeNames(missing.archive, static_cast<int>(volumes.size()));
    for (std::size_t v = 0; v + 1 < volumes.size(); ++v) {
        Write(other[v], volumes[v]);
        missing.files.push_back(other[v]);
    }
    Cases.push_back(missing);
}

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        if (ch == '"' || ch == '\\') out += '\\';
        out += ch;
    }
    return out + "\"";
}

std::string List(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + Quoted(items[i]);
    return out + "]";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: web-cases OUT_DIR\n");
        return 2;
    }
    Dir = argv[1];
    const std::vector<std::vector<std::string>> pages{{}, {"-e850"}, {"-e"}};
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        Single("R" + std::to_string(seed), RandomArchive(seed), seed <= 3 ? pages : std::vector<std::vector<std::string>>{{}});
    }
    Single("GARBLED", RandomArchive(101, "SECRET"), {{"-gsecret"}, {"-gwrong"}, {}});
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        const Bytes bytes = Damaged(RandomArchive(200 + seed), seed);
        Single("D" + std::to_string(seed), bytes, {{}, {"-c"}});
        // Cut short: an interrupted download.
        Single("CUT" + std::to_string(seed), Bytes(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() * 2 / 3)),
               {{}, {"-c"}});
    }
    // Stray bytes between members: a stretch that -c passes over.
    Single("STRAY", ArchiveWriter().Add(MemberOf("FIRST.TXT", 3, English(3000, 1))).Raw({0x55, 0x1A, 0x77})
                        .Add(MemberOf("SECOND.TXT", 10, English(5000, 2))).End().bytes(), {{}, {"-c"}});
    // Names that the page's zip must keep apart: stored bytes that are not
    // UTF-8 (both U+FFFD as text), and one path twice.
    Single("NAMES", ArchiveWriter().Stored("A\x81.TXT", "first\r\n").Stored("A\x82.TXT", "second\r\n")
                        .Stored("SAME.TXT", "one\r\n").Stored("SAME.TXT", "two\r\n").Stored("NOEXT", "x").Stored("NOEXT", "y")
                        .End().bytes(), {{}, {"-e"}});
    Volumes("SET", RandomArchive(300), 9000);
    Volumes("THREE", ArchiveWriter().Add(MemberOf("BIG.TXT", 3, English(20000, 7))).Stored("LAST.TXT", "the end\r\n").End().bytes(), 8000);
    // Past 4 GiB, sparse: two stored members of 3 GiB, whose bytes are
    // never read by a listing, then a small one at 6 GiB.
    {
        std::ofstream huge(Dir + "/HUGE.OLM", std::ios::binary);
        constexpr std::uint32_t kThreeGiB = 3u << 30;
        std::uint64_t at = 0;
        auto put = [&](const Bytes& bytes) {
            huge.seekp(static_cast<std::streamoff>(at));
            huge.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            at += bytes.size();
        };
        for (const char* name : {"FIRST.BIN", "SECOND.BIN"}) {
            put(RecordHead(2, NameField(name), kThreeGiB, kDate, kTime, 0, kThreeGiB));
            at += kThreeGiB;
        }
        put(ArchiveWriter().Stored("LAST.TXT", "behind six GiB\r\n").End().bytes());
        if (!huge) {
            std::fprintf(stderr, "web-cases: cannot write HUGE.OLM\n");
            return 2;
        }
        Cases.push_back({"HUGE", "HUGE.OLM", {"HUGE.OLM"}, {{}}, true});
    }
    // A DOS program file with an archive behind it.
    Write("SETUP.EXE", ProgramFileHolding(RandomArchive(400), 3001, 5));
    Cases.push_back({"PROGRAM", "SETUP.EXE", {"SETUP.EXE"}, {{}}});
    Write("EMPTY.OLM", {});
    Cases.push_back({"EMPTY", "EMPTY.OLM", {"EMPTY.OLM"}, {{}}});
    Write("TEXT.OLM", ToBytes("this is no archive at all\n"));
    Cases.push_back({"TEXT", "TEXT.OLM", {"TEXT.OLM"}, {{}}});

    std::ofstream out(Dir + "/cases.json");
    out << "[\n";
    for (std::size_t i = 0; i < Cases.size(); ++i) {
        const Case& c = Cases[i];
        out << (i ? ",\n" : "") << "{\"name\":" << Quoted(c.name) << ",\"archive\":" << Quoted(c.archive)
            << ",\"files\":" << List(c.files) << ",\"listOnly\":" << (c.listOnly ? "true" : "false") << ",\"args\":[";
        for (std::size_t a = 0; a < c.args.size(); ++a) out << (a ? "," : "") << List(c.args[a]);
        out << "]}";
    }
    out << "\n]\n";
    return out ? 0 : 1;
}
