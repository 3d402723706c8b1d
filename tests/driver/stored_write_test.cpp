// Stored members are written from the input buffer where they were read:
// every byte once, unscrambled, under both plans, in every mode, whether
// the member lies on one volume or runs across three, and a full disk ends
// the run as it always did.
#include <gtest/gtest.h>

#include "tests/support/archive.h"
#include "tests/support/in_process.h"
#include "tests/support/test_data.h"
#include "tests/support/texts.h"
#include "tests/support/volumes.h"

namespace velt_test {
namespace {

using namespace texts;

Member StoredMember(const std::string& name, const Bytes& content, const std::string& password) {
    Member m = MemberOf(name, 2, content);
    m.password = password;
    return m;
}

// The archive, or its volumes v.olm, v2.olm, ... when `split`.
std::map<std::string, Bytes> Inputs(const Bytes& archive, bool split) {
    if (!split) return {{"v.olm", archive}};
    VolumeOptions options;
    options.capacities = {9000, 30000, 7000};
    std::map<std::string, Bytes> inputs;
    const std::vector<Bytes> volumes = SplitVolumes(archive, options);
    for (std::size_t i = 0; i < volumes.size(); ++i)
        inputs[i == 0 ? "v.olm" : "v" + std::to_string(i + 1) + ".olm"] = volumes[i];
    return inputs;
}

Bytes Joined(const Bytes& a, const Bytes& b) {
    Bytes joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}

TEST(StoredWrite, EveryByteOnceInEveryModeAndPlan) {
    // Sizes around both plans' loads: empty, one byte, a load less one,
    // several loads with a ragged end.
    const std::vector<std::size_t> sizes{0, 1, 5499, 20001, 47123};
    for (const std::string password : {"", "Key"}) {
        for (bool split : {false, true}) {
            ArchiveWriter w;
            std::vector<Member> members;
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                members.push_back(StoredMember("M" + std::to_string(i), RandomBytes(sizes[i], 40 + i), password));
                w.Add(members.back());
            }
            w.End();
            const std::map<std::string, Bytes> inputs = Inputs(w.bytes(), split);
            std::vector<std::string> tail{"-k", "v.olm"};
            if (!password.empty()) tail.push_back("-gkey");
            Bytes all;
            for (const Member& m : members) all = Joined(all, m.content);
            for (Plan plan : kPlans) {
                const std::string label = std::string(Name(plan)) + (split ? ", split" : "") +
                                          (password.empty() ? "" : ", garbled");
                std::vector<std::string> args = tail;
                args.push_back("out");
                const Extracted out = RunInProcess(inputs, plan, args);
                EXPECT_EQ(out.status, 0) << label << out.console;
                std::size_t written = 0;
                for (const Member& m : members) {
                    EXPECT_TRUE(out.files.at("out/" + m.name) == m.content) << label << " " << m.name;
                    written += m.content.size();
                }
                std::size_t writes = 0;
                for (std::size_t size : out.writeSizes) writes += size;
                EXPECT_EQ(writes, written) << label;

                args = tail;
                args.insert(args.begin(), "-p");
                fake::Host& piped = fake::Fresh();
                if (plan == Plan::Small) piped.memoryLimit = kSmallPlanLimit;
                for (const auto& [name, data] : inputs) piped.files[name].data = data;
                EXPECT_EQ(fake::Run(args), 0) << label;
                EXPECT_TRUE(piped.standardOutput == std::string(all.begin(), all.end())) << label;

                args = tail;
                args.insert(args.begin(), "-t");
                const Extracted tested = RunInProcess(inputs, plan, args);
                EXPECT_EQ(tested.status, 0) << label << tested.console;
                EXPECT_TRUE(tested.files.empty()) << label;
                EXPECT_TRUE(tested.writeSizes.empty()) << label;

                // A wrong password still unscrambles, to other bytes.
                if (!password.empty()) {
                    args.back() = "-gkez";
                    EXPECT_EQ(RunInProcess(inputs, plan, args).status, 1) << label;
                }
            }
        }
    }
}

TEST(StoredWrite, AFullDiskEndsTheRunWhereverItComes) {
    const Member big = StoredMember("BIG", RandomBytes(60000, 7), "pw");
    Member first = StoredMember("A", ToBytes("first"), "pw");
    Member last = StoredMember("C", ToBytes("c"), "pw");
    const Bytes archive = ArchiveWriter().Add(first).Add(big).Add(last).End().bytes();
    // Each file may grow to `room` bytes: BIG meets the full disk at its
    // start, inside a load, at a load's end, and one byte before its end.
    for (long long room : {5LL, 4000LL, 5500LL, 20000LL, 30000LL, 59999LL}) {
        for (Plan plan : kPlans) {
            const std::string label = std::string(Name(plan)) + ", room " + std::to_string(room);
            fake::Host& host = fake::Fresh();
            if (plan == Plan::Small) host.memoryLimit = kSmallPlanLimit;
            host.files["a.olm"].data = archive;
            host.writeLimit = room;
            EXPECT_EQ(fake::Run({"-q", "-gPW", "a.olm"}), 1) << label;
            EXPECT_EQ(host.console, kCannotWrite) << label;
            EXPECT_EQ(host.files["A"].data, ToBytes("first")) << label;
            const Bytes& kept = host.files["BIG"].data;
            ASSERT_EQ(kept.size(), static_cast<std::size_t>(room)) << label;
            EXPECT_TRUE(std::equal(kept.begin(), kept.end(), big.content.begin())) << label;
            EXPECT_FALSE(host.files["BIG"].dated) << label;
            EXPECT_EQ(host.files.count("C"), 0u) << label;
        }
    }
}

}  // namespace
}  // namespace velt_test
