// Owns module huf2, the adaptive Huffman code (SymbolTree) of literals, the
// end symbol and match lengths. Encoder and decoder evolve the same tree
// symbol by symbol, so every step here must be repeated exactly.
#pragma once

#include "base/types.h"
#include "method10/bitio.h"

inline constexpr u16 kSymbolCount = 314;  // 256 literals, the end, 57 lengths
inline constexpr u16 kNodeCount = 627;
inline constexpr u16 kLastNode = kNodeCount - 1;
inline constexpr u16 kEndSymbol = 256;
inline constexpr u16 kRebuildCount = 0x8000;

// No leaf lies deeper than 21, so no code is longer than 21 bits. The nodes
// are numbered in order of non-increasing count, siblings x and x - 1 side
// by side, children numbered above their parent (pairs are always nodes
// 2j - 1 and 2j). Take a leaf at depth d, the path v0 (root) .. vd and the
// sibling ui of each vi. The pair of v(i+1) lies above vi, which lies in the
// pair of ui, so ui is numbered below v(i+1) and count(ui) >= count(v(i+1)).
// Hence count(v(i-1)) = count(vi) + count(ui) >= count(vi) + count(v(i+1)),
// with count(vd) >= 1 and count(v(d-1)) >= 2: the root counts at least the
// Fibonacci number F(d + 2). The root never counts more than 0x8000 = 32768
// when a symbol is decoded, and F(24) = 46368 > 32768, so d <= 21.
inline constexpr u32 kMaxCodeBits = 21;

// The root table decodes the first kRootBits bits of a code in one look-up.
inline constexpr u32 kRootBits = 6;

// Where the path of a prefix leaves the table: a node at depth kRootBits,
// or a shallower one that was a leaf when the table was filled (should it
// have taken over a subtree since, the walk goes on below it).
struct RootEntry {
    u16 node;
    u16 bits;  // the prefix bits the path takes, its depth
};

// The tree as an array of nodes in order of count; node 0 is the root. A
// run of nodes of equal count is found in the count array itself: an
// updated node trades places with the lowest node of its run.
struct SymbolTreeRecord {
    i16 link[kNodeCount];     // internal: its 0-child x (1-child x - 1); leaf: -1 - symbol
    u16 parent[kNodeCount];   // none for the root (0)
    u16 freq[kNodeCount];     // leaf: the symbol's count; internal: the sum of its children's
    u16 leafNode[kSymbolCount];
    // The root table holds node numbers, so it depends only on the links of
    // the internal nodes its paths pass through (its inner nodes): it goes
    // stale when one of those trades places, or the tree is built anew, and
    // is filled again before the next read.
    RootEntry root[1u << kRootBits];
    u8 rootInner[kNodeCount];  // 1 for the table's inner nodes
    bool rootStale;
};
extern SymbolTreeRecord SymbolTree;

// The fresh tree of a member: every symbol counted once.
void InitSymbolTree();

// Counts the symbol and reshapes the tree; rebuilds it first when the root
// has reached 0x8000.
void UpdateTree(u16 symbol);

// Halves every count and builds the tree anew from the leaves.
void RebuildTree();

// Fills the root table from the tree as it stands.
void BuildRootTable();

// Reads one symbol's code.
inline u16 ReadSymbol(BitReaderRecord& r) {
    SymbolTreeRecord& t = SymbolTree;
    const i16* const link = t.link;
    if (t.rootStale) BuildRootTable();
    // Internal nodes link to positive numbers, leaves to negative ones.
    i32 node;
    if (r.bitCount >= kMaxCodeBits) {
        // The whole code is at hand: no test per bit.
        const RootEntry entry = t.root[r.bitBuffer >> (64 - kRootBits)];
        std::uint64_t bits = r.bitBuffer << entry.bits;
        u32 taken = entry.bits;
        node = link[entry.node];
        while (node > 0) {
            node = link[node - static_cast<i32>(bits >> 63)];
            bits <<= 1;
            ++taken;
        }
        r.bitBuffer = bits;
        r.bitCount -= taken;
    } else {
        // The last bits of the data: running out must raise stopFlag.
        node = link[0];
        while (node > 0) node = link[node - static_cast<i32>(GetBit(r))];
    }
    return static_cast<u16>(-1 - node);
}

// Reads one symbol's code and counts the symbol.
inline u16 DecodeSymbol(BitReaderRecord& r) {
    const u16 symbol = ReadSymbol(r);
    UpdateTree(symbol);
    return symbol;
}
