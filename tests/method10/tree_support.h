// Looks into the program's symbol tree for the tests.
#pragma once

#include <string>

#include "method10/bitio.h"
#include "method10/huf2.h"
#include "tests/support/simple_tree.h"

namespace velt_test {

// The code of a symbol in the program's tree, as "0" and "1".
inline std::string ProgramCodeOf(int symbol) {
    std::string code;
    for (int n = SymbolTree.leafNode[symbol]; n != 0; n = SymbolTree.parent[n]) {
        code.insert(code.begin(), SymbolTree.link[SymbolTree.parent[n]] == n ? '0' : '1');
    }
    return code;
}

inline std::string SimpleCodeOf(const SimpleSymbolTree& tree, int symbol) {
    std::string code;
    for (int bit : tree.CodeOf(symbol)) code.push_back(bit != 0 ? '1' : '0');
    return code;
}

// A reader holding exactly these bits and nothing after them.
inline BitReaderRecord ReaderOf(const std::string& bits) {
    BitReaderRecord r{};
    for (char c : bits) {
        r.bitBuffer |= static_cast<std::uint64_t>(c == '1') << (63 - r.bitCount);
        ++r.bitCount;
    }
    return r;
}

// Every invariant of the tree and its root table; empty when all hold.
std::string TreeFault();

// Unless it is marked stale, the root table holds for every prefix a node
// that the walk from the root reaches along the prefix's first bits, and
// every node that walk passes is marked as an inner node; empty when it
// does. (A node at depth below kRootBits that was a leaf may have become
// internal since: the decoder walks on from it.)
std::string RootTableFault();

}  // namespace velt_test
