// Names and descriptions as the DOS screen showed them: bytes from 0x80 by
// the chosen code page, control bytes by code page 437's glyphs, turned
// into UTF-8; -e alone keeps the stored bytes. The room rule and the cuts
// count stored bytes.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <optional>
#include <set>

#include "base/codepage.h"
#include "tests/support/archive.h"
#include "tests/support/json_lines.h"
#include "tests/support/runner.h"
#include "tests/support/texts.h"
#include "tests/support/volumes.h"

namespace velt_test {
namespace {

using namespace texts;

Member Named(const Bytes& nameBytes, const std::string& content = "x") {
    Member m;
    m.nameField = nameBytes;
    m.nameField->resize(13, 0);
    m.content = ToBytes(content);
    return m;
}

Bytes B(const std::string& s) {
    return ToBytes(s);
}

// Every page the program knows, with the C library's name for it and the
// upper bytes it leaves undefined there.
struct LibraryPage {
    u16 page;
    const char* charset;
    std::set<int> undefined;
};
const std::vector<LibraryPage> kPages = {
    {437, "CP437", {}},
    {737, "CP737", {}},
    {775, "CP775", {}},
    {850, "IBM850", {}},
    {852, "IBM852", {}},
    {855, "IBM855", {}},
    {857, "IBM857", {0xD5, 0xE7, 0xF2}},
    {860, "IBM860", {}},
    {861, "IBM861", {}},
    {862, "IBM862", {}},
    {863, "IBM863", {}},
    {865, "IBM865", {}},
    {866, "IBM866", {}},
    {869, "IBM869", {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x87, 0x93, 0x94}},
};

// The byte as UTF-8 by the C library, or nothing where the page has no
// character for it.
std::optional<std::string> LibraryUtf8(iconv_t converter, u8 byte) {
    char in[1] = {static_cast<char>(byte)};
    char out[8];
    char* inAt = in;
    char* outAt = out;
    std::size_t inLeft = sizeof in;
    std::size_t outLeft = sizeof out;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inAt, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
    return std::string(out, outAt);
}

TEST(CodePages, NamesUnderEachPage) {
    // Bytes where the pages differ, then control bytes, which every page
    // shows with code page 437's glyphs.
    const Bytes name = B("\x9B\xA5\xD0\xE3\xFD.TXT");
    const Bytes controls = B("\x01" "A\x1F\x7F\x1B");
    struct Case {
        std::string page;
        std::string name;      // UTF-8
        std::string controls;  // UTF-8
    };
    const std::vector<Case> cases = {
        {"", "¢Ñ╨π².TXT", "☺A▼⌂←"},  // the default is 437
        {"-e437", "¢Ñ╨π².TXT", "☺A▼⌂←"},
        {"-e850", "øÑðÒ².TXT", "☺A▼⌂←"},
        {"-e852", "ŤąđŃř.TXT", "☺A▼⌂←"},
        {"-e866", "Ые╨у¤.TXT", "☺A▼⌂←"},
        {"-e", "\x9B\xA5\xD0\xE3\xFD.TXT", "\x01" "A\x1F\x7F\x1B"},
    };
    const Bytes archive = ArchiveWriter().Add(Named(name, "one")).Add(Named(controls, "two")).End().bytes();
    for (const Case& c : cases) {
        Sandbox box;
        box.MakeDir("out");
        box.Write("a.olm", archive);
        std::vector<std::string> args{"a.olm", "out"};
        if (!c.page.empty()) args.insert(args.begin(), c.page);
        RunResult r = box.Run(args);
        // Windows stores neither control bytes nor bytes that are not UTF-8.
        const std::string writtenName = AsWritten(c.name, c.page == "-e");
        const std::string writtenControls = AsWritten(c.controls, c.page == "-e");
        EXPECT_EQ(r.out, kBanner + kExtracting + "out/" + writtenName + kExtracting + "out/" + writtenControls)
            << c.page;
        EXPECT_EQ(r.status, 0) << c.page;
        EXPECT_EQ(box.Read("out/" + writtenName), "one") << c.page;
        EXPECT_EQ(box.Read("out/" + writtenControls), "two") << c.page;
    }
}

TEST(CodePages, DirectoriesAndDescriptions) {
    ArchiveWriter w;
    w.Description(20, "Disk \x81 1\tof 2\r\nESC\x1B[31m\x01");
    w.Directory(std::string("D\x84R\x02"));
    w.Description(21, "in \x94");
    w.Stored("F\x8E", "inside");
    w.DirectoryEnd().End();
    Sandbox box;
    box.Write("a.olm", w.bytes());
    RunResult r = box.Run({"a.olm"});
    // CR, LF and TAB stay in descriptions; ESC and the rest become glyphs.
    EXPECT_EQ(r.out, kBanner + kDescription + "Disk ü 1\tof 2\r\nESC←[31m☺" + kItemDescription + "in ö");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.Read("DäR☻/FÄ"), "inside");

    Sandbox raw;
    raw.Write("a.olm", w.bytes());
    r = raw.Run({"-e", "a.olm"});
    EXPECT_EQ(r.out, kBanner + kDescription + "Disk \x81 1\tof 2\r\nESC\x1B[31m\x01" + kItemDescription + "in \x94");
    EXPECT_EQ(raw.Read(AsWritten("D\x84R\x02/F\x8E", true)), "inside");
}

TEST(CodePages, TheDiskPromptNamesTheArchiveTranslated) {
    ArchiveWriter w;
    w.Description(20, std::string(48, '\xB0') + "\x81\x81\x81\x81");  // cut at 50 stored bytes
    Member a;
    a.name = "A";
    a.content = Bytes(3000, 'a');
    w.Add(a).End();
    VolumeOptions split;
    split.capacities = {1500};
    const std::vector<Bytes> volumes = SplitVolumes(w.bytes(), split);
    ASSERT_GE(volumes.size(), 2u);
    Sandbox box;
    for (std::size_t i = 0; i < volumes.size(); ++i) box.Write(i == 0 ? "s.olm" : "s" + std::to_string(i + 1) + ".olm", volumes[i]);
    RunResult r = box.Run({"s"}, "y\ny\ny\n");
    std::string shade;
    for (int i = 0; i < 48; ++i) shade += "░";
    EXPECT_NE(r.out.find(kChangeTo + shade + "üü disk 2" + kContinue), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
}

TEST(CodePages, TheRoomRuleCountsStoredBytes) {
    // Directories of twelve bytes that each become three bytes of UTF-8:
    // the room of 200 stored bytes behind "out/" takes fourteen levels and a
    // file, not fifteen, exactly as for their stored form.
    const Bytes dirName(12, 0xB0);
    std::string utf8Dir;
    for (int i = 0; i < 12; ++i) utf8Dir += "░";
    for (const char* page : {"-e437", "-e"}) {
        for (int levels : {14, 15}) {
            ArchiveWriter w;
            for (int i = 0; i < levels; ++i) w.Directory(std::string(dirName.begin(), dirName.end()));
            w.Add(Named(B("\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0.\xB0\xB0\xB0"), "deep"));
            w.End();
            Sandbox box;
            box.MakeDir("out");
            box.Write("a.olm", w.bytes());
            RunResult r = box.Run({page, "-q", "a.olm", "out"});
            const std::string label = std::string(page) + " " + std::to_string(levels);
            if (levels == 14) {
                EXPECT_EQ(r.status, 0) << label << r.out;
                std::string path = "out";
                for (int i = 0; i < levels; ++i) path += "/" + (page == std::string("-e") ? std::string(dirName.begin(), dirName.end()) : utf8Dir);
                path += page == std::string("-e") ? "/\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0.\xB0\xB0\xB0"
                                                  : "/░░░░░░░░.░░░";
                EXPECT_EQ(box.Read("out/" + AsWritten(path.substr(4), page == std::string("-e"))), "deep") << label;
            } else {
                EXPECT_EQ(r.out, kHint) << label;  // the problem message waits on quiet mode
                EXPECT_EQ(r.status, 1) << label;
            }
        }
    }
}

TEST(CodePages, JsonLinesTranslateEvenWithStoredNames) {
    ArchiveWriter w;
    w.Description(21, "\x9B \"q\" \\ \t");
    w.Add(Named(B("\x9B\x01.TXT")));
    w.End();
    Sandbox box;
    box.Write("a.olm", w.bytes());
    for (const char* page : {"-e", "-e437"}) {
        RunResult r = box.Run({"-j", page, "a.olm"});
        auto objects = ParseJsonLines(r.out);
        ASSERT_TRUE(objects) << r.out;
        ASSERT_EQ(objects->size(), 3u);
        EXPECT_EQ((*objects)[0].object["text"].text, "¢ \"q\" \\ \t") << page;
        EXPECT_EQ((*objects)[1].object["path"].text, "¢☺.TXT") << page;
        EXPECT_EQ((*objects)[1].object["raw"].text, "9B012E545854") << page;
    }
}

TEST(CodePages, UpperBytesAgreeWithTheCLibrary) {
    // Where a page leaves a byte undefined, it shows as under 437.
    const iconv_t base = iconv_open("UTF-8", "CP437");
    ASSERT_NE(base, reinterpret_cast<iconv_t>(-1));
    for (const LibraryPage& p : kPages) {
        EXPECT_TRUE(KnownCodePage(p.page)) << p.page;
        const iconv_t converter = iconv_open("UTF-8", p.charset);
        ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1)) << p.charset;
        std::set<int> undefined;
        for (int b = 0x80; b < 0x100; ++b) {
            const u8 stored = static_cast<u8>(b);
            std::optional<std::string> expected = LibraryUtf8(converter, stored);
            if (!expected) {
                undefined.insert(b);
                expected = LibraryUtf8(base, stored);
            }
            ASSERT_TRUE(expected) << p.charset << " " << b;
            char out[kUtf8PerStoredByte + 1];
            ASSERT_TRUE(TranslateDosText(&stored, 1, p.page, TextKind::Name, out, sizeof out)) << p.page << " " << b;
            EXPECT_EQ(std::string(out), *expected) << p.page << " " << b;
        }
        EXPECT_EQ(undefined, p.undefined) << p.charset;
        iconv_close(converter);
    }
    iconv_close(base);
}

TEST(CodePages, EachPageNamesTheMembersInTheListing) {
    // Three bytes that no two pages show alike, then 857's and 869's
    // undefined bytes: 0xD5 and 0x80.
    const Bytes name = B("\x98\xE8\x9D\xD5.\x80");
    struct Case {
        std::string page;
        std::string name;  // UTF-8
    };
    const std::vector<Case> cases = {
        {"-e437", "ÿΦ¥╒.Ç"},
        {"-e737", "αϋζ╒.Α"},
        {"-e775", "śĶØš.Ć"},
        {"-e850", "ÿÞØı.Ç"},
        {"-e852", "śŔŁŇ.Ç"},
        {"-e855", "ўУЮН.ђ"},
        {"-e857", "İ×Ø╒.Ç"},
        {"-e860", "ÌΦÙ╒.Ç"},
        {"-e861", "ýΦØ╒.Ç"},
        {"-e862", "רΦ¥╒.א"},
        {"-e863", "¤ΦÙ╒.Ç"},
        {"-e865", "ÿΦØ╒.Ç"},
        {"-e866", "ШшЭ╒.А"},
        {"-e869", "ΏξέΩ.Ç"},
        {"-e", "\x98\xE8\x9D\xD5.\x80"},
    };
    Sandbox box;
    box.Write("a.olm", ArchiveWriter().Add(Named(name)).End().bytes());
    std::set<std::string> seen;
    for (const Case& c : cases) {
        EXPECT_TRUE(seen.insert(c.name).second) << c.page << " does not tell its page";
        RunResult r = box.Run({"-l", c.page, "a.olm"});
        EXPECT_NE(r.out.find(" " + c.name + "\n"), std::string::npos) << c.page << "\n" << r.out;
        EXPECT_EQ(r.status, 0) << c.page;
    }
}

TEST(CodePages, AnUnknownPageIsNamedBeforeTheUsage) {
    auto named = [](const std::string& value) { return "\r\nUnknown code page: " + value + "\r\n" + kUsage; };
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"-e1252", "a.olm"}, named("1252")},
        {{"-e858", "a.olm"}, named("858")},     // a DOS page, but not one of these
        {{"-e0437", "a.olm"}, named("0437")},   // three digits and nothing else
        {{"-e437x", "a.olm"}, named("437x")},
        {{"-E86", "a.olm"}, named("86")},
        {{"a.olm", "-e8\xC3\xA9"}, named("8\xC3\xA9")},  // the bytes as typed
        {{"-e1252", "-q", "a.olm"}, named("1252")},  // quiet is not on yet
        {{"-q", "-e1252", "a.olm"}, ""},
        {{"-qe1252", "a.olm"}, ""},
        {{"-e1252", "-j", "a.olm"}, named("1252")},
    };
    Sandbox box;
    box.Write("a.olm", ArchiveWriter().Add(Named(B("A"))).End().bytes());
    for (const Case& c : cases) {
        RunResult r = box.Run(c.args);
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.status, 1) << c.args[0];
    }
    // Behind -j no text is written, as for a bad switch letter there.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-j", "-e1252", "a.olm"}, {"-je1252", "a.olm"}, {"-j", "-x", "a.olm"}}) {
        RunResult r = box.Run(args);
        EXPECT_EQ(r.out.find("\r\n"), std::string::npos) << args[1] << "\n" << r.out;
        EXPECT_EQ(r.status, 1) << args[1];
    }
}

TEST(CodePages, EveryPageTellsItsBytesApart) {
    // Each page gives its 128 upper bytes 128 different characters, none of
    // them ASCII or a control character; ASCII stays ASCII; the control
    // bytes become 32 different glyphs (some of which a page also has
    // among its upper bytes, as 850 has the pilcrow).
    for (const LibraryPage& p : kPages) {
        const u16 page = p.page;
        std::set<u32> upper, glyphs;
        for (int b = 1; b < 256; ++b) {
            const u32 point = DosCodePoint(static_cast<u8>(b), page, TextKind::Name);
            if (b >= 0x80) {
                EXPECT_TRUE(upper.insert(point).second) << page << " " << b;
                EXPECT_GE(point, 0xA0u) << page << " " << b;
            } else if (b < 0x20 || b == 0x7F) {
                EXPECT_TRUE(glyphs.insert(point).second) << page << " " << b;
                EXPECT_GE(point, 0xA0u) << page << " " << b;
            } else {
                EXPECT_EQ(point, static_cast<u32>(b));
            }
        }
    }
}

}  // namespace
}  // namespace velt_test
