/*
 * Keeps an adaptive Huffman tree in flat arrays: node 0 is the root, and counts never rise as node
 * numbers grow. Update adds one to each count from a symbol's leaf up to the root, trading places
 * first so that this order holds. The constructor and Rebuild fill link and freq, and Relink then
 * derives parent and leaf from them.
 */
#include "tests/support/simple_tree.h"

#include <utility>

namespace velt_test {

SimpleSymbolTree::SimpleSymbolTree() : link(), parent(), freq(), leaf() {
    for (int s = 0; s < kSymbols; ++s) {
        link[626 - s] = static_cast<std::int16_t>(-1 - s);
        freq[626 - s] = 1;
    }
    // Joins pairs from the highest numbers down: node 312 gets children 626 and 625 and count 2,
    // and the root ends with 2 and 1.
    for (int n = 312; n >= 0; --n) {
        const int k = 312 - n;
        link[n] = static_cast<std::int16_t>(626 - 2 * k);
        freq[n] = static_cast<std::uint16_t>(freq[626 - 2 * k] + freq[625 - 2 * k]);
    }
    Relink();
}

void SimpleSymbolTree::Relink() {
    parent[0] = 0;
    for (int n = 0; n < kNodes; ++n) {
        if (link[n] < 0) {
            leaf[-1 - link[n]] = static_cast<std::uint16_t>(n);
        } else {
            parent[link[n]] = static_cast<std::uint16_t>(n);
            parent[link[n] - 1] = static_cast<std::uint16_t>(n);
        }
    }
}

// Moves the two subtrees but leaves parent[a] and parent[b] alone, since those belong to the
// positions.
void SimpleSymbolTree::Exchange(int a, int b) {
    std::swap(link[a], link[b]);
    for (int m : {a, b}) {
        if (link[m] < 0) {
            leaf[-1 - link[m]] = static_cast<std::uint16_t>(m);
        } else {
            parent[link[m]] = static_cast<std::uint16_t>(m);
            parent[link[m] - 1] = static_cast<std::uint16_t>(m);
        }
    }
}

void SimpleSymbolTree::Update(int symbol) {
    if (freq[0] == 0x8000) Rebuild();
    // Counting the root first keeps it above every other count, so the search for equals below
    // stops at node 1 at the latest.
    ++freq[0];
    for (int n = leaf[symbol]; n != 0; n = parent[n]) {
        int lowest = n;
        while (freq[lowest - 1] == freq[n]) --lowest;
        if (lowest != n) {
            Exchange(n, lowest);
            n = lowest;
        }
        ++freq[n];
    }
}

void SimpleSymbolTree::Rebuild() {
    struct Leaf {
        std::int16_t link;
        std::uint16_t count;
    };
    std::vector<Leaf> list;
    for (int n = 0; n < kNodes; ++n) {
        // Rounding up keeps a count of 1 at 1, so no leaf drops to zero.
        if (link[n] < 0) list.push_back({link[n], static_cast<std::uint16_t>((freq[n] + 1) / 2)});
    }
    std::int16_t newLink[kNodes];
    std::uint16_t newFreq[kNodes];
    int p = 626;
    int q = 625;
    auto put = [&] {
        newLink[p] = list.back().link;
        newFreq[p] = list.back().count;
        list.pop_back();
        --p;
    };
    // p is the next free node, filled downwards, and q the lower node of the next pair to join.
    // Leaves counting no more than the pair's sum go in before its parent, which keeps the counts
    // in order.
    for (int made = 0; made < 313; ++made) {
        while (p >= q && !list.empty()) put();
        const int f = newFreq[q] + newFreq[q + 1];
        while (!list.empty() && list.back().count <= f) put();
        newFreq[p] = static_cast<std::uint16_t>(f);
        newLink[p] = static_cast<std::int16_t>(q + 1);
        --p;
        q -= 2;
    }
    for (int n = 0; n < kNodes; ++n) {
        link[n] = newLink[n];
        freq[n] = newFreq[n];
    }
    Relink();
}

std::vector<int> SimpleSymbolTree::CodeOf(int symbol) const {
    std::vector<int> bits;
    for (int n = leaf[symbol]; n != 0; n = parent[n]) bits.insert(bits.begin(), link[parent[n]] == n ? 0 : 1);
    return bits;
}

int SimpleSymbolTree::DepthOf(int symbol) const {
    int depth = 0;
    for (int n = leaf[symbol]; n != 0; n = parent[n]) ++depth;
    return depth;
}

int SimpleSymbolTree::MaxDepth() const {
    int depth[kNodes] = {};
    int deepest = 0;
    for (int n = 1; n < kNodes; ++n) {
        depth[n] = depth[parent[n]] + 1;  // parents are numbered below their children
        if (link[n] < 0 && depth[n] > deepest) deepest = depth[n];
    }
    return deepest;
}

}  // namespace velt_test
