#include "method10/huf2.h"

SymbolTreeRecord SymbolTree;

namespace {

void FreeAllBlocks() {
    SymbolTreeRecord& t = SymbolTree;
    for (u16 id = 0; id < kBlockIds; ++id) t.freeBlocks[id] = id;
    t.freeTop = kBlockIds;
}

// There are more ids than nodes, and every block holds a node, so the stack
// never runs dry.
u16 TakeBlock() {
    SymbolTreeRecord& t = SymbolTree;
    return t.freeBlocks[--t.freeTop];
}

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

    FreeAllBlocks();
    for (u16 n = 0; n < kNodeCount; ++n) {
        if (n != 0 && t.freq[n] == t.freq[n - 1]) {
            t.block[n] = t.block[n - 1];
        } else {
            const u16 id = TakeBlock();
            t.block[n] = id;
            t.leader[id] = n;
        }
    }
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

void UpdateTree(u16 symbol) {
    SymbolTreeRecord& t = SymbolTree;
    if (t.freq[0] == kRebuildCount) RebuildTree();
    ++t.freq[0];
    u16 n = t.leafNode[symbol];
    while (n != 0) {
        const u16 b = t.block[n];
        const u16 lead = t.leader[b];
        if (lead != n) {
            // Trade places with the block's leader, which leaves the block;
            // the counts of the two positions are equal and stay.
            t.leader[b] = static_cast<u16>(lead + 1);
            const i16 moved = t.link[n];
            t.link[n] = t.link[lead];
            t.link[lead] = moved;
            Repoint(n);
            Repoint(lead);
            n = lead;
        } else if (n < kLastNode && t.block[n + 1] == b) {
            t.leader[b] = static_cast<u16>(n + 1);
        } else {
            // Alone in its block: the block keeps its id, or merges upward.
            ++t.freq[n];
            if (t.freq[n] == t.freq[n - 1]) {
                t.freeBlocks[t.freeTop++] = b;
                t.block[n] = t.block[n - 1];
            }
            n = t.parent[n];
            continue;
        }
        ++t.freq[n];
        if (t.freq[n] == t.freq[n - 1]) {
            t.block[n] = t.block[n - 1];
        } else {
            const u16 id = TakeBlock();
            t.block[n] = id;
            t.leader[id] = n;
        }
        n = t.parent[n];
    }
}
