// Members encoded by the test encoder and extracted by the whole program,
// under both buffer plans, with and without passwords, and with their data
// ending at and around the ends of the buffer loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "base/buffers.h"
#include "base/header.h"
#include "tests/support/in_process.h"
#include "tests/support/test_data.h"
#include "tests/support/method10_encoder.h"
#include "tests/support/texts.h"

namespace velt_test {
namespace {

struct Content {
    std::string name;
    Bytes bytes;
};

const std::vector<Content>& Contents() {
    static const std::vector<Content> contents = {
        {"EMPTY", {}},
        {"ONE", {'A'}},
        {"ESCAPE", {0x90}},
        {"TEXT.TXT", Prose(150000, 1)},
        {"DATA.BIN", Binary(120000, 2)},
        {"RANDOM", RandomBytes(200000, 3)},
        {"SAME", Repetitive(3000000)},
        {"LARGE.TXT", Prose(2500000, 4)},
    };
    return contents;
}

TEST(RoundTrip, EveryKindOfContentUnderBothPlans) {
    for (const std::string password : {"", "Velt7"}) {
        ArchiveWriter writer;
        for (const Content& c : Contents()) {
            Member m;
            m.name = c.name;
            m.method = 10;
            m.content = c.bytes;
            m.password = password;
            writer.Add(m);
        }
        const Bytes archive = writer.End().bytes();
        for (Plan plan : kPlans) {
            const Extracted e = Extract(archive, plan, {"-g" + password, "a.olm"});
            EXPECT_EQ(e.status, 0) << Name(plan) << " [" << password << "]";
            EXPECT_EQ(e.console.find(texts::kCrc), std::string::npos) << Name(plan);
            for (const Content& c : Contents()) {
                ASSERT_EQ(e.files.count(c.name), 1u) << c.name;
                EXPECT_TRUE(e.files.at(c.name) == c.bytes) << c.name << " " << Name(plan) << " [" << password << "]";
            }
        }
    }
}

TEST(RoundTrip, WrongPasswordFailsTheCrcCheck) {
    Member m;
    m.name = "SECRET";
    m.method = 10;
    m.content = Prose(30000, 9);
    m.password = "right";
    const Bytes archive = ArchiveWriter().Add(m).End().bytes();
    for (Plan plan : kPlans) {
        const Extracted e = Extract(archive, plan, {"-gwrong", "a.olm"});
        EXPECT_EQ(e.status, 1);
        EXPECT_NE(e.console.find(texts::kCrc), std::string::npos);
    }
}

// A skipped record of growing size in front moves the member's data end
// across the end of a load: it lands at the load's end, a few bytes short of
// it, and a few bytes beyond it (a last window of a few bytes). The loads
// before it end a few bytes early, by the bytes carried, which depend on the
// stream; a few contents together meet every case.
TEST(RoundTrip, DataEndingAtAndAroundTheLoadEnds) {
    const std::size_t before = 2 * kRecordHeadSize;  // the pad record's head and the member's
    for (Plan plan : kPlans) {
        const std::size_t capacity = plan == Plan::Small ? 5500 : 20000;
        std::set<long> seen;
        for (std::uint32_t seed = 7; seed < 13; ++seed) {
            Member m;
            m.name = "M";
            m.method = 10;
            m.content = Binary(30000, seed);
            m.data = EncodeMember(m);  // encoded once for all the pads
            const std::size_t size = m.data->size();
            const std::size_t loads = (before + size) / capacity + 1;
            const std::size_t lowest = loads * capacity - 5 * loads - 8 - before - size;
            for (std::size_t pad = lowest; pad < lowest + 5 * loads + 16; ++pad) {
                ArchiveWriter writer;
                writer.Record(22, "PAD", Bytes(pad, 0x5A)).Add(m);
                const std::size_t dataEnd = writer.bytes().size();
                ASSERT_EQ(dataEnd, before + pad + size);
                const Bytes archive = writer.Record(22, "AFTER", Bytes(16, 0)).End().bytes();
                const Extracted e = Extract(archive, plan);
                ASSERT_EQ(e.status, 0) << pad << " " << Name(plan);
                ASSERT_TRUE(e.files.at("M") == m.content) << pad << " " << Name(plan);
                // Where each read ended; the last one meets the end of the file.
                std::size_t loadEnd = 0;
                for (std::size_t read : e.readSizes) {
                    loadEnd += read;
                    if (loadEnd < archive.size()) seen.insert(static_cast<long>(loadEnd - dataEnd));
                }
            }
        }
        for (long offset = -5; offset <= 5; ++offset) {
            EXPECT_EQ(seen.count(offset), 1u) << "no load ended " << offset << " bytes after the data, " << Name(plan);
        }
    }
}

}  // namespace
}  // namespace velt_test
