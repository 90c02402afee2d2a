/*
 * Keeps a vector of heights beside the tree's own data and checks each single access against the
 * vector's size.
 */
#include "trees/CalTestTreeData.h"

#include "core/ZelkUtils_NV.h"

namespace zelk {

// For 5 taxa this makes 10 heights, all 0, with indexes 0..9.
TCaltestTreeData::TCaltestTreeData(std::int32_t n, bool withBLen, bool withSE, bool withStats)
    : TTreeData(n, withBLen, withSE, withStats),
      FNodeHeights(static_cast<std::size_t>(2 * NoOfOTUs()), 0.0) {}

double TCaltestTreeData::GetNodeHeight(std::int32_t i) const {
    if (i < 0 || i >= NoOfNodeHeights())
        throw Exception("Node height " + std::to_string(i) + " is outside 0.." +
                        std::to_string(NoOfNodeHeights() - 1) + ".");
    return FNodeHeights[static_cast<std::size_t>(i)];
}

void TCaltestTreeData::SetNodeHeight(std::int32_t i, double x) {
    if (i < 0 || i >= NoOfNodeHeights())
        throw Exception("Node height " + std::to_string(i) + " is outside 0.." +
                        std::to_string(NoOfNodeHeights() - 1) + ".");
    FNodeHeights[static_cast<std::size_t>(i)] = x;
}

bool TCaltestTreeData::Assign(const TCaltestTreeData& source) {
    // A refusal returns before the heights are touched, so they still belong to the old tree.
    if (!TTreeData::Assign(source))
        return false;
    FNodeHeights = source.FNodeHeights;
    return true;
}

} // namespace zelk
