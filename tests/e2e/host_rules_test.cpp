// The rules by which each host stores what an archive names: the same cases
// run against the Linux program and, under wine, against velt.exe, whose
// name and date rules are Windows' own.
#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/support/archive.h"
#include "tests/support/runner.h"
#include "tests/support/texts.h"

namespace velt_test {
namespace {

using namespace texts;

TEST(HostNames, WhatWindowsCannotStoreIsWrittenUnderASafeName) {
    // Devices, refused bytes and a name that ends in dots, in a directory
    // that is a device too; listing and JSON keep the stored names.
    ArchiveWriter w;
    w.Stored("CON", "console").Stored("AUX.TXT", "aux").Stored("A<B>", "angles").Stored("DOTS..", "dots");
    w.Stored("COM10", "ten").Directory("NUL").Stored("LPT1.", "inside").DirectoryEnd().End();
    Sandbox box;
    box.Write("a.olm", w.bytes());
    RunResult r = box.Run({"a.olm", "out"});
    const std::vector<std::pair<std::string, std::string>> files = {
        {"CON", "console"}, {"AUX.TXT", "aux"}, {"A<B>", "angles"}, {"DOTS..", "dots"},
        {"COM10", "ten"},   {"NUL/LPT1.", "inside"},
    };
    std::string lines = kBanner;
    for (const auto& [name, content] : files) {
        lines += kExtracting + "out/" + AsWritten(name);
        EXPECT_EQ(box.Read("out/" + AsWritten(name)), content) << name;
    }
    EXPECT_EQ(r.out, lines);
    EXPECT_EQ(r.status, 0);
    if (UnderLauncher()) {
        EXPECT_EQ(AsWritten("NUL/LPT1."), "_NUL/_LPT1_");
        EXPECT_EQ(AsWritten("COM10"), "COM10");
        EXPECT_EQ(box.List("out").size(), files.size() + 1);  // the files and the directory, nothing else
    }

    // Patterns match the stored names, as listed, not the written ones.
    r = box.Run({"a.olm", "picked", "NUL", "CON", "A<B>"});
    EXPECT_EQ(r.out, kBanner + kExtracting + "picked/" + AsWritten("CON") + kExtracting + "picked/" + AsWritten("A<B>") +
                         kExtracting + "picked/" + AsWritten("NUL/LPT1."));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.Read("picked/" + AsWritten("NUL/LPT1.")), "inside");

    r = box.Run({"-l", "a.olm"});
    EXPECT_NE(r.out.find(" CON\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" NUL/LPT1.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" A<B>\n"), std::string::npos) << r.out;

    // JSON Lines name the written path beside the stored one where they differ.
    r = box.Run({"-j", "a.olm"});
    const bool windows = UnderLauncher();
    EXPECT_EQ(r.out.find("{\"type\":\"file\",\"path\":\"CON\",\"written\":\"_CON\",") != std::string::npos, windows)
        << r.out;
    EXPECT_EQ(r.out.find("\"path\":\"NUL/\",\"written\":\"_NUL/\",") != std::string::npos, windows) << r.out;
    EXPECT_EQ(r.out.find("\"path\":\"NUL/LPT1.\",\"written\":\"_NUL/_LPT1_\",") != std::string::npos, windows)
        << r.out;
    EXPECT_NE(r.out.find("{\"type\":\"file\",\"path\":\"COM10\",\"raw\""), std::string::npos) << r.out;
    // With -e alone the names written are the stored bytes: no key.
    r = box.Run({"-j", "-e", "a.olm"});
    EXPECT_EQ(r.out.find("\"written\""), std::string::npos) << r.out;
}

TEST(HostNames, NamesThatDifferInCaseMeetOnWindows) {
    // A case-blind file system holds one of the two: the second member finds
    // the first as an existing file.
    Sandbox box;
    box.Write("a.olm", ArchiveWriter().Stored("READ.ME", "upper").Stored("read.me", "lower").End().bytes());
    RunResult r = box.Run({"-n", "a.olm", "out"});
    EXPECT_EQ(r.status, 0);
    if (UnderLauncher()) {
        EXPECT_EQ(r.out, kBanner + kExtracting + "out/READ.ME" + kSkipping + "out/read.me");
        EXPECT_EQ(box.Read("out/READ.ME"), "upper");
        EXPECT_FALSE(box.Exists("out/read.me"));
        r = box.Run({"-o", "a.olm", "out"});
        EXPECT_EQ(box.Read("out/READ.ME"), "lower");
    } else {
        EXPECT_EQ(r.out, kBanner + kExtracting + "out/READ.ME" + kExtracting + "out/read.me");
        EXPECT_EQ(box.Read("out/read.me"), "lower");
    }
}

TEST(HostPaths, WindowsSwitchesAndSeparators) {
    // On Windows "/" starts a switch and "\\" separates typed paths, which
    // the messages show; member paths in reports keep "/". On Linux the same
    // tokens are a path and a name with a backslash in it.
    ArchiveWriter w;
    w.Directory("DOCS").Stored("USAGE.TXT", "usage").DirectoryEnd().Stored("TOP.TXT", "top").End();
    Sandbox box;
    box.Write("a.olm", w.bytes());
    box.MakeDir("sub");
    RunOptions raw;
    raw.windowsForms = true;
    RunResult r = box.Run({"/?"}, "", raw);
    if (UnderLauncher()) {
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("[/o] [/q] [/g<password>]"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("      /e<codepage> = "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("; /e alone: as stored"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("      - as <archive name>"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("      --help = "), std::string::npos) << r.out;
    } else {
        EXPECT_EQ(r.out, kBanner + kCannotOpen);
        EXPECT_EQ(r.status, 1);
    }

    // "/o" replaces, and a typed "/" is shown as the host's separator.
    box.Write("sub/TOP.TXT", std::string("old"));
    r = box.Run({"/o", "a.olm", "sub/", "DOCS\\USAGE.TXT", "TOP.TXT"}, "", raw);
    if (UnderLauncher()) {
        EXPECT_EQ(r.out, kBanner + kExtracting + "sub\\DOCS\\USAGE.TXT" + kExtracting + "sub\\TOP.TXT");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(box.Read("sub/DOCS/USAGE.TXT"), "usage");
        EXPECT_EQ(box.Read("sub/TOP.TXT"), "top");
    } else {
        EXPECT_EQ(r.out, kBanner + kCannotOpen);  // "/o" is the archive's name
        EXPECT_EQ(r.status, 1);
    }
}

TEST(HostPaths, PathsPastTheOldLimitOf260) {
    // The typed path alone is 255 characters: every member lies past 260.
    std::string deep = "out";
    for (int i = 0; i < 6; ++i) deep += "/" + std::string(41, static_cast<char>('a' + i));
    ArchiveWriter w;
    w.Directory("DIRECTORY").Stored("MEMBER.TXT", "far").DirectoryEnd().End();
    Sandbox box;
    box.Write("a.olm", w.bytes());
    RunResult r = box.Run({"a.olm", deep + "/"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(box.Read(deep + "/DIRECTORY/MEMBER.TXT"), "far");
    EXPECT_EQ(r.out, kBanner + kExtracting + deep + "/DIRECTORY/MEMBER.TXT");
    r = box.Run({"-n", "a.olm", deep});
    EXPECT_EQ(r.out, kBanner + kSkipping + deep + "/DIRECTORY/MEMBER.TXT");
}

TEST(HostDates, TheStoredWordsAreTheLocalTime) {
    if (access("/usr/share/zoneinfo/Europe/Berlin", R_OK) != 0) GTEST_SKIP() << "no time zone data";
    auto word = [](int year, int month, int day) {
        return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
    };
    auto clock = [](int hour, int minute, int second) {
        return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
    };
    struct Case {
        const char* name;
        std::uint16_t date, time;
        const char* zone;
        long long linuxOffset;    // seconds the zone is ahead of UTC, by its history
        long long windowsOffset;  // by the rules Windows keeps: today's, for every year
    };
    const Case cases[] = {
        {"MONTH0", word(1990, 0, 10), clock(12, 0, 0), "UTC", 0, 0},          // 1989-12-10
        {"APRIL31", word(1990, 4, 31), clock(8, 30, 0), "UTC", 0, 0},        // 1990-05-01
        {"MIDNIGHT", word(1990, 12, 31), clock(24, 0, 0), "UTC", 0, 0},      // 1991-01-01 00:00
        {"SUMMER", word(1990, 7, 15), clock(12, 0, 0), "Europe/Berlin", 7200, 7200},
        {"WINTER", word(1990, 1, 15), clock(12, 0, 0), "Europe/Berlin", 3600, 3600},
        // Summer time in 1990 ended in September; today it ends in October.
        {"OCTOBER", word(1990, 10, 3), clock(14, 15, 8), "Europe/Berlin", 3600, 7200},
    };
    for (const Case& c : cases) {
        const std::string content = "dated";
        Member m = MemberOf(c.name, 2, Bytes(content.begin(), content.end()));
        m.date = c.date;
        m.time = c.time;
        Sandbox box;
        box.Write("a.olm", ArchiveWriter().Add(m).End().bytes());
        RunOptions options;
        options.timeZone = c.zone;
        RunResult r = box.Run({"a.olm"}, "", options);
        EXPECT_EQ(r.status, 0) << c.name << r.out;
        const long long offset = UnderLauncher() ? c.windowsOffset : c.linuxOffset;
        EXPECT_EQ(box.List()[c.name].mtime, DosToUnix(c.date, c.time) - offset) << c.name;
    }
}

}  // namespace
}  // namespace velt_test
