// A deliberately simple model of the adaptive symbol tree, for tests only:
// no blocks; an updated node finds the node it trades places with by walking
// along its run of equal counts. It drives the test encoder and checks the
// program's tree node by node.
#pragma once

#include <cstdint>
#include <vector>

namespace velt_test {

class SimpleSymbolTree {
public:
    static constexpr int kSymbols = 314;
    static constexpr int kNodes = 627;

    SimpleSymbolTree();  // every symbol counted once

    // Counts the symbol; rebuilds first when the root counts 0x8000.
    void Update(int symbol);
    // Halves the counts and builds the tree anew.
    void Rebuild();

    // The symbol's code, first bit first.
    std::vector<int> CodeOf(int symbol) const;
    int DepthOf(int symbol) const;
    int MaxDepth() const;

    std::int16_t link[kNodes];    // internal: 0-child x, 1-child x - 1; leaf: -1 - symbol
    std::uint16_t parent[kNodes];
    std::uint16_t freq[kNodes];
    std::uint16_t leaf[kSymbols];  // the node of each symbol's leaf

private:
    void Relink();
    void Exchange(int a, int b);
};

}  // namespace velt_test
