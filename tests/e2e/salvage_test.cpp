// Salvage with -c: behind a damaged stretch the run goes on at the next
// record that is whole, so every member whose record and data are intact
// comes out byte for byte; nothing is written outside the output path and
// every run ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "tests/support/archive.h"
#include "tests/support/json_lines.h"
#include "tests/support/runner.h"
#include "tests/support/test_data.h"
#include "tests/support/texts.h"
#include "tests/support/volumes.h"

namespace velt_test {
namespace {

using namespace texts;

struct Laid {
    Bytes archive;
    std::vector<Member> members;
    std::vector<std::size_t> starts;  // where each member's record starts
    std::vector<std::size_t> ends;    // and where its data end
};

Laid Lay(const std::vector<int>& methods, std::uint32_t seed) {
    Laid laid;
    ArchiveWriter w;
    for (std::size_t i = 0; i < methods.size(); ++i) {
        Member m;
        m.name = "M" + std::to_string(i) + ".DAT";
        m.method = methods[i];
        m.content = Prose(1200 + 500 * i, seed + static_cast<std::uint32_t>(i));
        laid.starts.push_back(w.bytes().size());
        w.Add(m);
        laid.ends.push_back(w.bytes().size());
        laid.members.push_back(m);
    }
    laid.archive = w.End().bytes();
    return laid;
}

std::string Str(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// The members that a run extracted whole, by index.
std::vector<bool> Recovered(const Sandbox& box, const Laid& laid) {
    std::vector<bool> whole;
    for (const Member& m : laid.members) whole.push_back(box.Read("out/" + m.name) == Str(m.content));
    return whole;
}

enum class Damage { Marker, Method, Name, HugeSize, SectorOverHeader, SectorOverHeaderAndData };

void Apply(Bytes& archive, std::size_t start, Damage d) {
    switch (d) {
    case Damage::Marker: archive[start] = 0x1B; break;
    case Damage::Method: archive[start + 1] = 4; break;
    case Damage::Name: archive[start + 3] = '/'; break;
    case Damage::HugeSize: archive[start + 18] = 0xF0; break;
    case Damage::SectorOverHeader:
    case Damage::SectorOverHeaderAndData: {
        // Over a header: the sector ends with it (and covers the member
        // before, if any); over a header and data: it begins with it.
        const std::size_t from = d == Damage::SectorOverHeader && start + 29 >= 512 ? start + 29 - 512 : start;
        for (std::size_t i = from; i < from + 512 && i < archive.size(); ++i) archive[i] = 0;
        break;
    }
    }
}

TEST(Salvage, ATableOfDamage) {
    const Damage kinds[] = {Damage::Marker, Damage::Method, Damage::Name, Damage::HugeSize, Damage::SectorOverHeader,
                            Damage::SectorOverHeaderAndData};
    const char* const names[] = {"marker", "method", "name", "huge size", "sector over header",
                                 "sector over header and data"};
    const int methods[] = {2, 3, 8, 9, 10};
    unsigned withC = 0, without = 0, intact = 0;
    for (int k = 0; k < 6; ++k) {
        for (int method : methods) {
            for (int position : {0, 2, 4}) {
                // The damaged member has the method; the others the rest.
                std::vector<int> order{2, 3, 8, 9, 10};
                std::swap(order[static_cast<std::size_t>(position)],
                          *std::find(order.begin(), order.end(), method));
                const Laid laid = Lay(order, static_cast<std::uint32_t>(k * 100 + method + position));
                Bytes damaged = laid.archive;
                const std::size_t start = laid.starts[static_cast<std::size_t>(position)];
                Apply(damaged, start, kinds[k]);
                // Which members keep every byte of their record and data.
                std::vector<bool> expect;
                for (std::size_t i = 0; i < laid.members.size(); ++i) {
                    bool whole = true;
                    for (std::size_t b = laid.starts[i]; b < laid.ends[i]; ++b) whole = whole && damaged[b] == laid.archive[b];
                    expect.push_back(whole);
                }
                const std::string label = std::string(names[k]) + ", method " + std::to_string(method) +
                                          ", position " + std::to_string(position);
                Sandbox box;
                box.MakeDir("out");
                box.Write("sentinel", std::string("outside"));
                box.Write("a.olm", damaged);
                RunOptions options;
                options.timeoutSeconds = 20;
                RunResult r = box.Run({"-c", "a.olm", "out"}, "", options);
                EXPECT_FALSE(r.timedOut) << label;
                EXPECT_EQ(r.status, 1) << label;
                EXPECT_EQ(box.Read("sentinel"), "outside") << label;
                EXPECT_EQ(box.List().size(), 3u + box.List("out").size()) << label;  // out, sentinel, a.olm
                const std::vector<bool> got = Recovered(box, laid);
                for (std::size_t i = 0; i < expect.size(); ++i) {
                    if (expect[i]) {
                        EXPECT_TRUE(got[i]) << label << ": member " << i << " is intact but was lost";
                    }
                    intact += expect[i];
                    withC += got[i];
                }
                Sandbox plain;
                plain.MakeDir("out");
                plain.Write("a.olm", damaged);
                EXPECT_EQ(plain.Run({"a.olm", "out"}).status, 1) << label;
                for (bool g : Recovered(plain, laid)) without += g;
            }
        }
    }
    std::printf("salvage table: %u of %u intact members recovered with -c, %u without\n", withC, intact, without);
}

TEST(Salvage, ASectorOverTheEndRecord) {
    for (int method : {2, 3, 8, 9, 10}) {
        const Laid laid = Lay({10, 9, 8, 3, method}, static_cast<std::uint32_t>(method));
        Bytes damaged = laid.archive;
        for (std::size_t i = damaged.size() - 512; i < damaged.size(); ++i) damaged[i] = 0;
        Sandbox box;
        box.MakeDir("out");
        box.Write("a.olm", damaged);
        RunResult r = box.Run({"-c", "a.olm", "out"});
        EXPECT_EQ(r.status, 1) << method;
        const std::vector<bool> got = Recovered(box, laid);
        for (std::size_t i = 0; i + 1 < got.size(); ++i) EXPECT_TRUE(got[i]) << method << " member " << i;
    }
}

TEST(Salvage, WhatTheMessagesAndModesSay) {
    Laid laid = Lay({2, 3, 2}, 7);
    Bytes damaged = laid.archive;
    damaged[laid.starts[1]] = 0x00;  // the second member's marker
    const std::size_t skipped = laid.starts[2] - laid.starts[1];
    Sandbox box;
    box.MakeDir("out");
    box.Write("a.olm", damaged);
    RunResult r = box.Run({"-c", "a.olm", "out"});
    EXPECT_EQ(r.out, kBanner + kExtracting + "out/M0.DAT" + kProblem + "\r\nSkipped " + std::to_string(skipped) +
                         " damaged bytes\r\n" + kExtracting + "out/M2.DAT" + kHint);
    EXPECT_EQ(r.status, 1);
    // Quiet mode shows what follows the first failure.
    r = box.Run({"-qco", "a.olm", "out"});
    EXPECT_EQ(r.out, "\r\nSkipped " + std::to_string(skipped) + " damaged bytes\r\n" + kExtracting + "out/M2.DAT" + kHint);

    r = box.Run({"-ct", "a.olm"});
    EXPECT_EQ(r.out, kBanner + "OK M0.DAT" + "\n" + kProblem + "SKIPPED " + std::to_string(skipped) + " bytes at " +
                         std::to_string(laid.starts[1]) + "\nOK M2.DAT\n" + kHint + "2 tested, 0 failed\n");
    EXPECT_EQ(r.status, 1);
    r = box.Run({"-ctj", "a.olm"});
    auto objects = ParseJsonLines(r.out);
    ASSERT_TRUE(objects) << r.out;
    ASSERT_EQ(objects->size(), 4u);
    JsonValue& skip = (*objects)[1];
    EXPECT_EQ(skip.keys, (std::vector<std::string>{"type", "offset", "bytes", "volume"}));
    EXPECT_EQ(skip.object["type"].text, "skipped");
    EXPECT_EQ(skip.object["offset"].number, laid.starts[1]);
    EXPECT_EQ(skip.object["bytes"].number, skipped);
    EXPECT_EQ(skip.object["volume"].number, 1u);
    JsonValue& summary = (*objects)[3].object["summary"];
    EXPECT_TRUE(summary.object["complete"].flag);
    // The loss shows in the summary, not only in the status.
    EXPECT_EQ(summary.object["skipped"].number, 1u);
    EXPECT_EQ(summary.object["skippedBytes"].number, skipped);
    EXPECT_EQ(r.status, 1);

    // Without -c nothing changes.
    r = box.Run({"-o", "a.olm", "out"});
    EXPECT_EQ(r.out, kBanner + kExtracting + "out/M0.DAT" + kProblem + kHint);
}

TEST(Salvage, DirectoriesKeepTheirLevel) {
    ArchiveWriter w;
    w.Directory("D");
    const std::size_t dirAt = 0;
    w.Stored("A", "alpha").Stored("B", "beta").DirectoryEnd().Stored("C", "gamma").End();
    Bytes damaged = w.bytes();
    damaged[dirAt] = 0x55;  // the directory's start is lost
    Sandbox box;
    box.MakeDir("out");
    box.Write("a.olm", damaged);
    RunResult r = box.Run({"-c", "a.olm", "out"});
    // A and B land at the level the run had; the end of a directory that
    // never opened is refused as it always is.
    EXPECT_EQ(box.Read("out/A"), "alpha");
    EXPECT_EQ(box.Read("out/B"), "beta");
    EXPECT_FALSE(box.Exists("out/C"));
    EXPECT_EQ(r.status, 1);
}

// Not under wine: the program's reads are counted in /proc, where wine's own count too.
TEST(Salvage, OneVolumeAtATimeAndOnePassOverTheFile) {
    // The header of the member that goes on on the next volume is damaged:
    // the search goes to the first volume's end and no further, so the
    // members behind it are not reached.
    const Laid laid = Lay({2, 3, 2, 3}, 21);
    VolumeOptions split;
    split.capacities = {3000};
    std::vector<Bytes> volumes = SplitVolumes(laid.archive, split);
    ASSERT_GE(volumes.size(), 2u);
    Sandbox box;
    box.MakeDir("out");
    Bytes first = volumes[0];
    const Bytes mark{0x1A, 0x02, 'M', '2'};
    const auto at = std::search(first.begin(), first.end(), mark.begin(), mark.end());
    ASSERT_NE(at, first.end());
    *at = 0x00;
    box.Write("s.olm", first);
    for (std::size_t v = 1; v < volumes.size(); ++v) box.Write("s" + std::to_string(v + 1) + ".olm", volumes[v]);
    RunResult r = box.Run({"-kc", "s", "out"});
    EXPECT_EQ(r.status, 1);
    const std::vector<bool> got = Recovered(box, laid);
    EXPECT_EQ(got, (std::vector<bool>{true, true, false, false}));

    // Megabytes of noise with no record in them: one read of the file, not
    // one per byte.
    Sandbox noise;
    const Bytes head = ArchiveWriter().Stored("A", "a").bytes();
    Bytes big = Cat(head, RandomBytes(4 << 20, 5));
    for (std::size_t i = head.size(); i < big.size(); ++i) {
        if (big[i] == 0x1A) big[i] = 0x1B;
    }
    noise.Write("n.olm", big);
    RunOptions options;
    options.timeoutSeconds = 30;
    r = noise.Run({"-cq", "n.olm"}, "", options);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 1);
    if (r.bytesRead < 0) GTEST_SKIP() << "/proc cannot tell this process's reads";
    EXPECT_LT(r.bytesRead, 3ll * static_cast<long long>(big.size()));
}

TEST(Salvage, RandomBadSectors) {
    // Random archives, with bad sectors of 512 zero bytes at random places:
    // the members outside the damage come out whole.
    std::mt19937 rng(512);
    unsigned withC = 0, without = 0, intact = 0;
    for (int round = 0; round < 40; ++round) {
        std::vector<int> methods;
        const int count = 3 + static_cast<int>(rng() % 6);
        static const int kMethods[] = {2, 3, 8, 9, 10};
        for (int i = 0; i < count; ++i) methods.push_back(kMethods[rng() % 5]);
        const Laid laid = Lay(methods, rng());
        Bytes damaged = laid.archive;
        const int sectors = 1 + static_cast<int>(rng() % 3);
        for (int s = 0; s < sectors; ++s) {
            const std::size_t at = rng() % damaged.size();
            for (std::size_t i = at; i < at + 512 && i < damaged.size(); ++i) damaged[i] = 0;
        }
        Sandbox box;
        box.MakeDir("out");
        box.Write("a.olm", damaged);
        RunOptions options;
        options.timeoutSeconds = 20;
        RunResult r = box.Run({"-cq", "a.olm", "out"}, "", options);
        EXPECT_FALSE(r.timedOut) << round;
        const std::vector<bool> got = Recovered(box, laid);
        for (std::size_t i = 0; i < laid.members.size(); ++i) {
            bool whole = true;
            for (std::size_t b = laid.starts[i]; b < laid.ends[i]; ++b) whole = whole && damaged[b] == laid.archive[b];
            if (whole) {
                EXPECT_TRUE(got[i]) << "round " << round << ": member " << i << " is intact but was lost";
            }
            intact += whole;
            withC += got[i];
        }
        Sandbox plain;
        plain.MakeDir("out");
        plain.Write("a.olm", damaged);
        plain.Run({"-q", "a.olm", "out"});
        for (bool g : Recovered(plain, laid)) without += g;
    }
    std::printf("random bad sectors: %u of %u intact members recovered with -c, %u without\n", withC, intact,
                without);
}

}  // namespace
}  // namespace velt_test
