// The adaptive symbol tree: its fresh codes, the first updates, rebuilds,
// and the update and the root table against the simple model over long
// runs, symbol by symbol.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>

#include "tests/method10/tree_support.h"

namespace velt_test {

std::string TreeFault() {
    const SymbolTreeRecord& t = SymbolTree;
    std::set<int> symbols;
    for (int n = 0; n < kNodeCount; ++n) {
        const std::string at = " at node " + std::to_string(n);
        if (n > 0 && t.freq[n] > t.freq[n - 1]) return "order" + at;
        if (t.link[n] < 0) {
            const int s = -1 - t.link[n];
            if (s >= kSymbolCount || !symbols.insert(s).second) return "leaf symbol" + at;
            if (t.leafNode[s] != n) return "leafNode" + at;
            if (t.freq[n] == 0) return "zero count" + at;
        } else {
            const int x = t.link[n];
            if (x <= n + 1 || x >= kNodeCount || x % 2 != 0) return "children" + at;
            if (t.parent[x] != n || t.parent[x - 1] != n) return "parent" + at;
            if (t.freq[n] != t.freq[x] + t.freq[x - 1]) return "sum" + at;
        }
    }
    if (t.freq[0] > kRebuildCount) return "root count";
    return RootTableFault();
}

std::string RootTableFault() {
    const SymbolTreeRecord& t = SymbolTree;
    if (t.rootStale) return "";
    for (u32 prefix = 0; prefix < (1u << kRootBits); ++prefix) {
        const RootEntry entry = t.root[prefix];
        if (entry.bits > kRootBits) return "root entry " + std::to_string(prefix) + " takes too many bits";
        u32 node = 0;
        for (u32 bit = 0; bit < entry.bits; ++bit) {
            if (t.link[node] < 0) return "root entry " + std::to_string(prefix) + " passes a leaf";
            if (t.rootInner[node] == 0) return "inner node " + std::to_string(node) + " not marked";
            node = static_cast<u32>(t.link[node]) - ((prefix >> (kRootBits - 1 - bit)) & 1);
        }
        if (node != entry.node) return "root entry " + std::to_string(prefix) + " leads elsewhere";
    }
    return "";
}

namespace {

// Decodes a code twice from the same tree: with the reader holding just its
// bits (read one at a time near the end of the data) and with more bits
// behind it (the root table and the unchecked walk). Both must take the
// code's bits alone and leave the same tree.
int Decode(const std::string& bits) {
    const SymbolTreeRecord before = SymbolTree;
    BitReaderRecord exact = ReaderOf(bits);
    const int s = DecodeSymbol(exact);
    EXPECT_EQ(exact.bitCount, 0u) << bits;
    EXPECT_FALSE(exact.stopFlag) << bits;
    const SymbolTreeRecord after = SymbolTree;

    SymbolTree = before;
    const std::string behind = "1011001110001111000011111000001";
    BitReaderRecord ahead = ReaderOf(bits + behind);
    EXPECT_EQ(DecodeSymbol(ahead), s) << bits;
    EXPECT_EQ(ahead.bitCount, behind.size()) << bits;
    EXPECT_EQ(ahead.bitBuffer >> (64 - behind.size()), std::stoull(behind, nullptr, 2)) << bits;
    EXPECT_EQ(std::memcmp(SymbolTree.link, after.link, sizeof after.link), 0) << bits;
    EXPECT_EQ(std::memcmp(SymbolTree.freq, after.freq, sizeof after.freq), 0) << bits;
    return s;
}

bool SameAsModel(const SimpleSymbolTree& model) {
    const SymbolTreeRecord& t = SymbolTree;
    return std::memcmp(t.link, model.link, sizeof t.link) == 0 &&
           std::memcmp(t.parent, model.parent, sizeof t.parent) == 0 &&
           std::memcmp(t.freq, model.freq, sizeof t.freq) == 0 &&
           std::memcmp(t.leafNode, model.leaf, sizeof t.leafNode) == 0;
}

TEST(SymbolTree, FreshCodes) {
    InitSymbolTree();
    EXPECT_EQ(TreeFault(), "");
    EXPECT_EQ(SymbolTree.freq[0], 314);
    EXPECT_EQ(ProgramCodeOf(0), "110001100");
    EXPECT_EQ(ProgramCodeOf(65), "111001101");
    EXPECT_EQ(ProgramCodeOf(256), "10001100");
    EXPECT_EQ(ProgramCodeOf(313), "11000101");
    const SimpleSymbolTree model;
    for (int s = 0; s < kSymbolCount; ++s) {
        EXPECT_EQ(ProgramCodeOf(s).size(), s <= 115 ? 9u : 8u) << s;
        EXPECT_EQ(ProgramCodeOf(s), SimpleCodeOf(model, s)) << s;
    }
    EXPECT_TRUE(SameAsModel(model));
    for (int s : {0, 65, 256, 313}) {
        InitSymbolTree();
        const std::string code = ProgramCodeOf(s);
        InitSymbolTree();
        EXPECT_EQ(Decode(code), s);
    }
}

TEST(SymbolTree, CodesAfterTheFirstSymbols) {
    InitSymbolTree();
    EXPECT_EQ(Decode("111001101"), 65);
    EXPECT_EQ(SymbolTree.leafNode[65], 313);
    EXPECT_EQ(ProgramCodeOf(65), "11000101");
    EXPECT_EQ(Decode(ProgramCodeOf(66)), 66);
    EXPECT_EQ(ProgramCodeOf(66), "11000100");
    EXPECT_EQ(ProgramCodeOf(65), "11000101");
    EXPECT_EQ(TreeFault(), "");
}

TEST(SymbolTree, FirstRebuildComesWithThe32455thSymbol) {
    InitSymbolTree();
    SimpleSymbolTree model;
    std::mt19937 rng(5);
    for (int i = 0; i < 32454; ++i) {
        const u16 s = static_cast<u16>(rng() % 40);
        UpdateTree(s);
        model.Update(s);
    }
    EXPECT_EQ(SymbolTree.freq[0], 0x8000);  // never halved so far
    EXPECT_EQ(TreeFault(), "");
    UpdateTree(7);
    model.Update(7);
    EXPECT_GE(SymbolTree.freq[0], 16384 + 1);
    EXPECT_LE(SymbolTree.freq[0], 16541 + 1);
    EXPECT_EQ(TreeFault(), "");
    EXPECT_TRUE(SameAsModel(model));
}

// Leaves in nodes 313..626 with the given counts, in order; the rest
// internal in name only, as a rebuild reads nothing but the leaves.
void SetLeaves(const std::vector<u16>& counts) {
    SymbolTreeRecord& t = SymbolTree;
    for (int n = 0; n < 313; ++n) t.link[n] = 1;
    for (int i = 0; i < kSymbolCount; ++i) {
        t.link[313 + i] = static_cast<i16>(-1 - i);
        t.freq[313 + i] = counts[static_cast<std::size_t>(i)];
    }
}

TEST(SymbolTree, RebuildHalvesCountsRoundingUp) {
    std::vector<u16> counts(kSymbolCount, 1);
    counts[0] = 101;
    counts[1] = 100;
    counts[2] = 3;
    counts[3] = 2;
    SetLeaves(counts);
    RebuildTree();
    EXPECT_EQ(TreeFault(), "");
    const u16 halved[] = {51, 50, 2, 1, 1};
    for (int s = 0; s < 5; ++s) EXPECT_EQ(SymbolTree.freq[SymbolTree.leafNode[s]], halved[s]) << s;
}

TEST(SymbolTree, RebuildPutsALeafOfTheSameCountBelowTheNewNode) {
    // Halved: symbols 0-310 count 3, 311 count 2, 312 and 313 count 1.
    std::vector<u16> counts(kSymbolCount, 6);
    counts[311] = 4;
    counts[312] = 2;
    counts[313] = 1;
    SetLeaves(counts);
    RebuildTree();
    EXPECT_EQ(TreeFault(), "");
    const SymbolTreeRecord& t = SymbolTree;
    // The pair 625/626 of the two 1s is joined in node 623, count 2; the leaf
    // of count 2 lies below it, in node 624.
    EXPECT_EQ(t.leafNode[313], 626);
    EXPECT_EQ(t.leafNode[312], 625);
    EXPECT_EQ(t.leafNode[311], 624);
    EXPECT_EQ(t.link[623], 626);
    EXPECT_EQ(t.freq[623], 2);
    EXPECT_EQ(t.freq[624], 2);
}

// Symbol sources of different shapes: flat, skewed, bursts of one symbol,
// and a slowly drifting favourite set.
u16 NextSymbol(std::mt19937& rng, int shape, long step) {
    switch (shape) {
    case 0: return static_cast<u16>(rng() % kSymbolCount);
    case 1: {
        std::geometric_distribution<int> g(0.08);
        return static_cast<u16>(g(rng) % kSymbolCount);
    }
    case 2: return static_cast<u16>((step / 997) * 37 % kSymbolCount);
    default: {
        const int base = static_cast<int>(step / 5000) * 11;
        return static_cast<u16>((base + static_cast<int>(rng() % 24)) % kSymbolCount);
    }
    }
}

// Every symbol's code in the model, first bit at bit 31, from one walk down
// the model's tree (parents are numbered below their children).
struct ModelCodes {
    std::uint32_t code[kSymbolCount];
    int length[kSymbolCount];
};
ModelCodes CodesOf(const SimpleSymbolTree& model) {
    ModelCodes codes{};
    std::uint32_t code[kNodeCount] = {};
    int depth[kNodeCount] = {};
    for (int n = 0; n < kNodeCount; ++n) {
        if (model.link[n] < 0) {
            const int s = -1 - model.link[n];
            codes.code[s] = code[n];
            codes.length[s] = depth[n];
            continue;
        }
        for (int bit = 0; bit < 2; ++bit) {
            const int child = model.link[n] - bit;
            depth[child] = depth[n] + 1;
            code[child] = code[n] | static_cast<std::uint32_t>(bit) << (31 - depth[n]);
        }
    }
    return codes;
}

// A reader holding the code and then `more` random bits: with 32 more the
// whole code is at hand (the root table and the unchecked walk), with none
// it is read bit by bit as at the end of the data.
BitReaderRecord ReaderOf(std::uint32_t code, int length, int more, std::mt19937& rng) {
    BitReaderRecord r{};
    r.bitBuffer = static_cast<std::uint64_t>(code) << 32;
    if (more > 0) r.bitBuffer |= static_cast<std::uint64_t>(rng()) << (32 - length);
    r.bitCount = static_cast<u32>(length + more);
    return r;
}

// Every symbol's code, as the model has it, is read as that symbol from the
// program's tree as it stands, both ways, taking its bits alone.
std::string CodesFault(const SimpleSymbolTree& model, std::mt19937& rng) {
    const ModelCodes codes = CodesOf(model);
    for (int s = 0; s < kSymbolCount; ++s) {
        for (int more : {32, 0}) {
            BitReaderRecord r = ReaderOf(codes.code[s], codes.length[s], more, rng);
            if (ReadSymbol(r) != s || r.bitCount != static_cast<u32>(more) || r.stopFlag) {
                return "code of symbol " + std::to_string(s) + (more == 0 ? ", read bit by bit" : "");
            }
        }
    }
    return "";
}

// Each symbol is decoded from the model's code, which also counts it in the
// model. After every symbol the two trees agree node by node and the root
// table agrees with the tree; every code is read right after each of the
// first 20000 symbols, and after every 256th symbol and every rebuild.
TEST(SymbolTree, DecodingAgreesWithTheSimpleModelThroughManyRebuilds) {
    std::mt19937 rng(1990);
    constexpr long kSymbols = 600000;
    long staleAfterUpdate = 0;
    for (int shape = 0; shape < 4; ++shape) {
        InitSymbolTree();
        SimpleSymbolTree model;
        int rebuilds = 0;
        for (long step = 0; step < kSymbols; ++step) {
            const u16 s = NextSymbol(rng, shape, step);
            const bool rebuilding = SymbolTree.freq[0] == kRebuildCount;
            std::uint32_t code = 0;
            const std::vector<int> bits = model.CodeOf(s);
            for (std::size_t i = 0; i < bits.size(); ++i) code |= static_cast<std::uint32_t>(bits[i]) << (31 - i);
            BitReaderRecord r = ReaderOf(code, static_cast<int>(bits.size()), 32, rng);
            const bool tableInUse = !SymbolTree.rootStale;
            const u16 got = DecodeSymbol(r);
            model.Update(s);
            rebuilds += rebuilding;
            staleAfterUpdate += tableInUse && SymbolTree.rootStale;
            ASSERT_TRUE(got == s && r.bitCount == 32) << "shape " << shape << " step " << step << " symbol " << s;
            ASSERT_TRUE(SameAsModel(model)) << "shape " << shape << " step " << step;
            ASSERT_EQ(RootTableFault(), "") << "shape " << shape << " step " << step;
            if (step < 20000 || step % 256 == 0 || rebuilding) {
                ASSERT_EQ(CodesFault(model, rng), "") << "shape " << shape << " step " << step;
            }
            if (step % 4096 == 0 || rebuilding) {
                ASSERT_EQ(TreeFault(), "") << "shape " << shape << " step " << step;
            }
        }
        EXPECT_GE(rebuilds, 30) << shape;
    }
    // Swaps at the top of the tree do come: the table went stale thousands
    // of times.
    EXPECT_GE(staleAfterUpdate, 5000);
}

int ProgramMaxDepth() {
    const SymbolTreeRecord& t = SymbolTree;
    int depth[kNodeCount] = {};
    int deepest = 0;
    for (int n = 1; n < kNodeCount; ++n) {
        depth[n] = depth[t.parent[n]] + 1;  // parents are numbered below their children
        if (t.link[n] < 0 && depth[n] > deepest) deepest = depth[n];
    }
    return deepest;
}

// The deepest trees come from a few symbols counted like Fibonacci numbers
// (1, 1, 2, 3, 5, ...) and all others counted alike, just high enough not to
// be joined before that chain; a chain of 9 and 89 for the rest gives the
// deepest Huffman tree of this kind within a root of 0x8000, 17 levels. Each
// symbol is fed round by round up to its count.
TEST(SymbolTree, NoCodeOutgrowsTheReserve) {
    int deepest = 0;
    for (int chain = 6; chain <= 12; ++chain) {
        for (int extra = 0; extra <= 40; extra += 8) {
            std::vector<int> count(kSymbolCount);
            int a = 1, b = 1;
            for (int i = 0; i < chain; ++i) {
                count[static_cast<std::size_t>(i)] = a;
                const int next = a + b;
                a = b;
                b = next;
            }
            long total = 0;
            for (int i = chain; i < kSymbolCount; ++i) count[static_cast<std::size_t>(i)] = b + extra;
            for (int c : count) total += c;
            if (total > kRebuildCount) continue;
            InitSymbolTree();
            for (bool fed = true; fed;) {
                fed = false;
                for (int s = 0; s < kSymbolCount; ++s) {
                    if (SymbolTree.freq[SymbolTree.leafNode[s]] >= count[static_cast<std::size_t>(s)]) continue;
                    UpdateTree(static_cast<u16>(s));
                    fed = true;
                }
                deepest = std::max(deepest, ProgramMaxDepth());
            }
        }
    }
    EXPECT_GE(deepest, 17);  // the counts do build the deepest trees of their kind
    EXPECT_LE(deepest, static_cast<int>(kMaxCodeBits));
    std::printf("deepest leaf seen: %d (bound %u)\n", deepest, kMaxCodeBits);
}

}  // namespace
}  // namespace velt_test
