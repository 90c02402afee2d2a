// Linked node records of the tree-drawing layer and the operations that
// re-root such a tree on its outgroup: cluster sizes, the choice of the
// rooting node, re-rooting on a branch and mirroring.
#pragma once

#include <cstdint>
#include <string>

namespace zelk {

// Everything that belongs to the branch above a node; re-rooting moves whole
// blocks between nodes.
struct TBranchBlock {
    double BLen = 0.0;
    double SE = 0.0;
    double HeightUp =
        0.0; // BLen + the longer of the parent's HeightUp and the sibling's HeightDown
    double HeightDown = 0.0; // the longest path from the top of the branch down to a taxon
    double Extra = 0.0;
    double Stats = 0.0;
    std::int32_t StatsInt = 0;
};

struct TNode {
    std::int32_t Index = 0; // 1..N the taxa, N+1..2N-1 the internal nodes
    TNode* Anc = nullptr;
    TNode* Des1 = nullptr;
    TNode* Des2 = nullptr;
    std::int32_t Size = 0; // taxa in the cluster below
    std::int32_t Depth = 0;
    TBranchBlock Branch;
    std::int32_t MinOtu = 0; // the smallest taxon Index in the cluster
    double DataCoverage = 0.0;
    bool IsOtu = false;
    bool Compressed = false;
    bool OutgroupMember = false;
    bool Mark = false;
    std::string Name, SpeciesName;
};
using TpNode = TNode*;

// Size and MinOtu of every internal node at and below the node.
void SetClusterSizes(TNode* node);
// The node above whose branch the tree is to be rooted on its outgroup
// (each taxon's Mark holding its outgroup flag, cluster sizes set); the root
// when there is no outgroup or every taxon belongs to it.
TNode* FindOutgroupRoot(TNode* root);
// Moves the root onto the branch above p, reusing the root record. The
// branch above p is split by the nodes' heights (halved when they are equal).
// When p is a child of the root: nothing with keep; otherwise the root moves
// within its two branches, p's keeping nine tenths, or, with balance, to the
// point where the deepest taxa on both sides are equally far from it.
void ChangeRoot(TNode* root, TNode* p, bool balance, bool keep);
// HeightDown of every node bottom-up (its BLen plus the longer HeightDown of
// its children), then HeightUp top-down (its BLen plus the longer of its
// parent's HeightUp and its sibling's HeightDown; 0 for the root).
void ComputeHeights(TNode* root);
// Drawing levels of a condensed tree: taxa at level 0, an internal node one
// level above its highest kept child. An internal branch whose StatsInt is
// below the cutoff is collapsed (Compressed) and drawn at its parent's
// level, its children hanging from the parent. The root is never collapsed.
void SetCondensedDepths(TNode* root, std::int32_t cutoff);
// Children ordered by cluster size: the larger first under the root and
// under a Des1 child, last under a Des2 child; equal sizes put the smaller
// MinOtu first. Sets the cluster sizes first.
void SortClusterBySize(TNode* root);
// Children ordered by their smallest taxon, the smaller MinOtu first. Sets
// the cluster sizes first.
void SortClusterByMinOtu(TNode* root);
// Swaps Des1 and Des2 of every internal node of the subtree.
void FlipCluster(TNode* node);
void SwapNodes(TNode*& a, TNode*& b);
// The other child of the node's parent; null for the root.
TNode* Sibling(const TNode* node);

class TSimpleTreeNode;
// ChangeRoot for the simple nodes, on the topology only: parents and
// children move, no branch value does. Nothing when p is the root or a
// child of it.
void ChangeRoot(TSimpleTreeNode* root, TSimpleTreeNode* p);

} // namespace zelk
