// Adapters between the pair-array tree (TTreeData) and linked trees:
// TSimpleTreeDataAdapter builds simple nodes numbered as TTreeData (taxa
// 0..N-1, internal node i at N+i); TFpNodeTreeDataAdapter builds node
// records numbered from 1 (taxon k at k+1, internal node i at N+1+i) and
// re-roots them on the outgroup.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "trees/MSimpleTreeNode.h"
#include "trees/MTreeNode.h"

namespace zelk {

class TTreeData;
class TCaltestTreeData;

class TSimpleTreeDataAdapter {
public:
    double TreeValue = 0.0;

    std::int32_t NoOfOTUs() const { return FN; }
    std::int32_t NoOfNodes() const { return FN > 0 ? 2 * FN - 1 : 0; }
    TSimpleTreeNode* Root() const { return FRoot; }

    // Builds the nodes; without keep the two root branches are merged into
    // the second. Raises for a tree whose pairs do not form one tree.
    void SetTreeData(const TTreeData& tree, bool keepRootBranches);
    // Raises when the tree's N differs.
    void GetTreeData(TTreeData& tree) const;
    // Sets every internal node's Height; the root's two sides are not compared.
    bool IsLinearized();
    bool ComputePatristicDistances();
    // The adapter's own nodes, still owned by it.
    void GetNodes(TSimpleTreeNodeArray& nodes) const;
    void SetNodes(const TSimpleTreeNodeArray& nodes);
    void SetOutgroupToSmallerRootSide(TTreeData& tree);
    bool GetLinearizedHeights(TCaltestTreeData& tree);

private:
    void MakeNodes(std::int32_t n);

    std::vector<std::unique_ptr<TSimpleTreeNode>> FNodes;
    std::int32_t FN = 0;
    TSimpleTreeNode* FRoot = nullptr;
};

class TFpNodeTreeDataAdapter {
public:
    bool isBLen = false, isSE = false, isStats = false;

    std::int32_t NoOfOTUs() const { return FN; }
    std::int32_t NoOfNodes() const { return FN > 0 ? 2 * FN - 1 : 0; }
    TNode* Root() const { return FRoot; }
    // Record k (1..2N-1).
    TNode* Node(std::int32_t k) const { return FNodes.at(static_cast<std::size_t>(k - 1)).get(); }

    // Raises for a tree whose pairs do not form one tree.
    void SetTreeData(const TTreeData& tree);
    // Raises when the tree's N differs.
    void GetTreeData(TTreeData& tree) const;
    void RootOnOutgroup();
    void GetNodeTable(std::vector<TNode*>& table) const;

private:
    std::vector<std::unique_ptr<TNode>> FNodes;
    std::int32_t FN = 0;
    TNode* FRoot = nullptr;
};

} // namespace zelk
