// The aligner's rooted guide tree: built from a TTreeData, re-rooted at the
// node that best balances the mean leaf distances of its two sides, and the
// quantities the progressive phase reads from it (leaf weights, patristic
// distances, the join order as group vectors).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelk {

class TTreeData;

// The guide tree of n sequences from their distances d (rows and columns
// 0..n-1) as clustalw 2.1 makes it: neighbour joining that joins the first
// of equally good pairs (by second member, then first; clusters in sequence
// order, a joined pair taking the place of its first member), the last three
// clusters under one node, branch lengths below 0.0001 set to 0, written as
// Newick with five decimals and read back (clustalw aligns along the tree it
// read from its tree file). Fills tree (n taxa, branch lengths).
void MakeGuideTree(TTreeData& tree, const std::vector<std::vector<double>>& d, std::int32_t n);
// The Newick text of that tree, taxa named 1..n.
std::string GuideTreeNewick(const std::vector<std::vector<double>>& d, std::int32_t n);

struct TGuideNode {
    std::int32_t Left = -1, Right = -1, Parent = -1;
    double Dist = 0.0; // length of the branch above the node
    bool IsLeaf = false;
    std::int32_t LeafCount = 0;
};

class TGuideNodeTree {
public:
    // Nodes 0..n-1 are the taxa, n + p the tree's internal pair p; with more
    // than two taxa the tree is re-rooted.
    TGuideNodeTree(const TTreeData& tree, std::int32_t n);

    std::int32_t Root() const { return FRoot; }
    const TGuideNode& Node(std::int32_t k) const { return FNodes[static_cast<std::size_t>(k)]; }
    std::int32_t NodeCount() const { return static_cast<std::int32_t>(FNodes.size()); }

    // Weights of the leaves, summing to about total (at least 1 each); equal
    // weights (100 / n) when fewer than two leaves.
    std::vector<std::int32_t> LeafWeights(std::int32_t total = 100) const;
    // The patristic distance of two leaves.
    double LeafDistance(std::int32_t i, std::int32_t j) const;
    // The patristic distances from leaf i to every leaf.
    std::vector<double> LeafDistances(std::int32_t i) const;
    // The same as clustalw sums them: the branch lengths from each of the two
    // leaves up to the first node they share, each sum in single precision,
    // then the two sums added.
    std::vector<double> PathDistances(std::int32_t i) const;
    // One vector per internal node, children before parents: 1 = below the
    // left child, 2 = below the right child, 0 = elsewhere.
    std::vector<std::vector<std::int32_t>> Sets() const;

    // The balance of the leaf distances about node p (RootMean for the root)
    // and the largest walked distance; public for tests.
    double NodeMean(std::int32_t p, double& maxDist) const;
    double RootMean(std::int32_t root, double& maxDist) const;

private:
    TGuideNode& At(std::int32_t k) { return FNodes[static_cast<std::size_t>(k)]; }
    void Reroot();
    // Every node from the root down, each before its children, left first.
    std::vector<std::int32_t> PreOrder() const;
    void InsertRoot(std::int32_t p, double diff);
    void CountLeaves();
    std::int32_t WalkSets(std::int32_t node, std::vector<std::vector<std::int32_t>>& sets,
                          std::vector<std::int32_t>& marks) const;

    std::int32_t FN;
    std::vector<TGuideNode> FNodes;
    std::int32_t FRoot = -1;
};

} // namespace zelk
