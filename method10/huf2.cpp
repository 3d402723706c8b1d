#include "method10/huf2.h"

#include <cstring>

SymbolTreeRecord SymbolTree;

namespace {

// After a node has taken over another subtree: what hangs below it points
// back at it.
void Repoint(u16 node) {
    SymbolTreeRecord& t = SymbolTree;
    const i16 x = t.link[node];
    if (x < 0) {
        t.leafNode[-1 - x] = node;
    } else {
        t.parent[x] = node;
        t.parent[x - 1] = node;
    }
}

// The lowest node whose count equals that of node n, given that node n - 1
// has it too. Counts never rise with the node number and the root's exceeds
// every other, so the run begins above node 0: steps back that double until
// they leave the run, then halve back to its first node, whatever its length.
u32 RunStart(const u16* freq, u32 n) {
    const u32 f = freq[n];
    u32 inside = n - 1;  // counts f
    u32 outside = 0;     // counts more
    for (u32 step = 1;; step *= 2) {
        const u32 probe = inside > step ? inside - step : 0;
        if (freq[probe] != f) {
            outside = probe;
            break;
        }
        inside = probe;
    }
    while (inside - outside > 1) {
        const u32 middle = (inside + outside) / 2;
        if (freq[middle] == f) {
            inside = middle;
        } else {
            outside = middle;
        }
    }
    return inside;
}

// Builds the tree from the leaves in nodes 0..313, listed in order of
// non-increasing count. Nodes are filled from 626 upward to 0, leaves taken
// from the end of the list; the list is never overwritten before it is read,
// because the nodes still to fill always outnumber the leaves still to take
// while an internal node remains to be made.
void BuildFromLeafList() {
    SymbolTreeRecord& t = SymbolTree;
    i32 nextLeaf = kSymbolCount - 1;
    i32 p = kLastNode;
    i32 q = kLastNode - 1;
    auto placeLeaf = [&] {
        t.link[p] = t.link[nextLeaf];
        t.freq[p] = t.freq[nextLeaf];
        --nextLeaf;
        --p;
    };
    for (u16 made = 0; made < kSymbolCount - 1; ++made) {
        while (p >= q && nextLeaf >= 0) placeLeaf();
        const u16 f = static_cast<u16>(t.freq[q] + t.freq[q + 1]);
        // A leaf of count f goes below the new internal node.
        while (nextLeaf >= 0 && t.freq[nextLeaf] <= f) placeLeaf();
        t.freq[p] = f;
        t.link[p] = static_cast<i16>(q + 1);
        --p;
        q -= 2;
    }

    t.parent[0] = 0;
    for (u16 n = 0; n < kNodeCount; ++n) Repoint(n);
    t.rootStale = true;
}

// The entries of the prefixes that lead to `node` at this depth: one walk
// down the top of the tree.
void FillRoot(u32 node, u32 depth, u32 prefix) {
    SymbolTreeRecord& t = SymbolTree;
    if (depth < kRootBits && t.link[node] > 0) {
        t.rootInner[node] = 1;
        const u32 x = static_cast<u32>(t.link[node]);
        FillRoot(x, depth + 1, prefix * 2);
        FillRoot(x - 1, depth + 1, prefix * 2 + 1);
        return;
    }
    const u32 span = 1u << (kRootBits - depth);
    for (u32 i = 0; i < span; ++i) t.root[prefix * span + i] = {static_cast<u16>(node), static_cast<u16>(depth)};
}

}  // namespace

// The fresh tree is what a rebuild makes of 314 leaves of count 1 listed
// from symbol 313 down to 0: symbol s lands in node 626 - s, and the pairs
// 626 - 2k, 625 - 2k are joined in node 312 - k.
void InitSymbolTree() {
    SymbolTreeRecord& t = SymbolTree;
    for (u16 i = 0; i < kSymbolCount; ++i) {
        t.link[i] = static_cast<i16>(-1 - (kSymbolCount - 1 - i));
        t.freq[i] = 1;
    }
    BuildFromLeafList();
}

void RebuildTree() {
    SymbolTreeRecord& t = SymbolTree;
    // Leaves move up to nodes 0..313 in node order, so their counts stay in
    // order; a leaf is never written behind the node being read.
    u16 listed = 0;
    for (u16 n = 0; n < kNodeCount && listed < kSymbolCount; ++n) {
        if (t.link[n] >= 0) continue;
        t.link[listed] = t.link[n];
        t.freq[listed] = static_cast<u16>((t.freq[n] + 1) / 2);
        ++listed;
    }
    BuildFromLeafList();
}

void BuildRootTable() {
    SymbolTreeRecord& t = SymbolTree;
    std::memset(t.rootInner, 0, sizeof t.rootInner);
    FillRoot(0, 0, 0);
    t.rootStale = false;
}

void UpdateTree(u16 symbol) {
    SymbolTreeRecord& t = SymbolTree;
    if (t.freq[0] == kRebuildCount) RebuildTree();
    ++t.freq[0];
    u16* const freq = t.freq;
    u32 n = t.leafNode[symbol];
    do {
        const u32 f = freq[n];
        if (freq[n - 1] == f) {
            // Trade places with the lowest node of the run; the counts of the
            // two positions are equal and stay.
            const u32 lead = RunStart(freq, n);
            const i16 moved = t.link[n];
            t.link[n] = t.link[lead];
            t.link[lead] = moved;
            Repoint(static_cast<u16>(n));
            Repoint(static_cast<u16>(lead));
            if ((t.rootInner[n] | t.rootInner[lead]) != 0) t.rootStale = true;
            n = lead;
        }
        freq[n] = static_cast<u16>(f + 1);
        n = t.parent[n];
    } while (n != 0);
}
