// velt-collection OUT_DIR [COUNT] [--small | --bench | --cd]: writes a collection of COUNT
// archives (300 by default) below OUT_DIR, as old disks and BBS dumps hold
// them: clean archives with and without an extension, damaged ones, cut
// ones, garbled ones, volume sets (one without its first volume), DOS
// program files with an archive inside, in nested folders, with files that
// are no archive among them. --small makes every archive a few members of
// a few KiB; --bench makes every archive a floppy disk's worth (eight
// members of 480 KB of text, LZW and the sliding window, about 1.3 MB
// packed), copies of twenty, for timing; --cd makes them as a shareware CD
// holds them (2 to 12 members of 4 KB to 256 KB each, spread evenly on a log
// scale, in all four methods: about 250 KB packed on average), copies of a
// hundred, for timing. Seeded: the same bytes on every run.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/archive.h"
#include "tests/support/random_archive.h"
#include "tests/support/test_data.h"
#include "tests/support/volume_names.h"
#include "tests/support/volumes.h"

using namespace velt_test;

namespace {

std::filesystem::path Root;

void Write(const std::string& name, const Bytes& bytes) {
    const std::filesystem::path path = Root / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "velt-collection: cannot write %s\n", path.c_str());
        std::exit(2);
    }
}

Bytes DiskArchive(std::uint32_t seed) {
    ArchiveWriter w;
    for (std::uint32_t i = 0; i < 8; ++i) {
        w.Add(MemberOf("PART" + std::to_string(i) + ".DOC", i % 2 == 0 ? 8 : 10, English(480000, seed * 10 + i)));
    }
    return w.End().bytes();
}

Bytes CdArchive(std::uint32_t seed) {
    ArchiveWriter w;
    static const int kMethods[] = {8, 10, 8, 10, 3, 2};
    std::mt19937 rng(seed);
    const std::uint32_t members = 2 + rng() % 11;
    for (std::uint32_t i = 0; i < members; ++i) {
        const double share = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
        const auto size = static_cast<std::size_t>(4000.0 * std::pow(64.0, share));
        w.Add(MemberOf("FILE" + std::to_string(i) + ".TXT", kMethods[(seed + i) % 6], English(size, seed * 16 + i)));
    }
    return w.End().bytes();
}

Bytes SmallArchive(std::uint32_t seed) {
    ArchiveWriter w;
    static const int kMethods[] = {2, 3, 8, 10};
    for (std::uint32_t i = 0; i < 4; ++i) {
        w.Add(MemberOf("FILE" + std::to_string(i) + ".TXT", kMethods[(seed + i) % 4], English(2000 + (seed * 7 + i) % 3000, seed * 10 + i)));
    }
    return w.End().bytes();
}

void VolumeSet(const std::string& stem, const Bytes& archive, std::size_t capacity, bool withoutFirst) {
    VolumeOptions options;
    options.capacities = {capacity};
    const std::vector<Bytes> volumes = SplitVolumes(archive, options);
    const std::vector<std::string> names = VolumeNames(stem + ".OLM", static_cast<int>(volumes.size()));
    for (std::size_t v = withoutFirst ? 1 : 0; v < volumes.size(); ++v) Write(names[v], volumes[v]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: velt-collection OUT_DIR [COUNT] [--small | --bench | --cd]\n");
        return 2;
    }
    Root = argv[1];
    int count = 300;
    bool small = false;
    bool bench = false;
    bool cd = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--small") {
            small = true;
        } else if (arg == "--bench") {
            bench = true;
        } else if (arg == "--cd") {
            cd = true;
        } else {
            count = std::stoi(arg);
        }
    }
    static const char* kFolders[] = {"CD1/GAMES", "CD1/UTILS", "CD2", "BBS/UPLOADS", "BBS/FILES/OLD", ""};
    std::vector<Bytes> disks;
    for (std::uint32_t d = 0; bench && d < 20; ++d) disks.push_back(DiskArchive(d + 1));
    for (std::uint32_t d = 0; cd && d < 100; ++d) disks.push_back(CdArchive(d + 1));
    for (int i = 0; i < count; ++i) {
        const std::uint32_t seed = static_cast<std::uint32_t>(1000 + i);
        const std::string folder = kFolders[i % 6];
        const std::string stem = (folder.empty() ? "" : folder + "/") + "A" + std::to_string(i);
        if (small || bench || cd) {
            Write(stem + ".OLM", bench || cd ? disks[static_cast<std::size_t>(i) % disks.size()] : SmallArchive(seed));
            continue;
        }
        switch (i % 12) {
        case 0: Write(stem, RandomArchive(seed)); break;  // no extension
        case 1: Write(stem + ".OLM", Damaged(RandomArchive(seed), seed)); break;
        case 2: {
            const Bytes whole = RandomArchive(seed);
            Write(stem + ".OLM", Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() * 2 / 3)));
            break;
        }
        // A set's stem ends in a letter, so that no other archive's name is
        // one of its volumes' names.
        case 3: VolumeSet(stem + "V", RandomArchive(seed), 30000, false); break;
        case 4: Write(stem + ".EXE", ProgramFileHolding(RandomArchive(seed), 2000 + i * 13, seed)); break;
        case 5: Write(stem + ".OLM", RandomArchive(seed, "SECRET")); break;  // garbled: every member fails
        case 6: Write(stem + ".TXT", English(500 + static_cast<std::size_t>(i), seed)); break;  // no archive
        case 7: VolumeSet(stem + "V", RandomArchive(seed), 20000, i == 7); break;
        default: Write(stem + ".olm", RandomArchive(seed)); break;
        }
    }
    Write("EMPTY.OLM", {});
    return 0;
}
