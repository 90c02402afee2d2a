// The maximum-parsimony engine: the parsimony-informative sites of N taxa as
// bit-coded state sets, a rooted binary tree of linked nodes that caches the
// Fitch sets below and above every node, tree surgery for the heuristic
// search, and parsimony branch lengths on a given topology. Lengths are Fitch
// lengths (state changes, each site once or with its integer weight). The
// object works on the thread that calls it; progress and cancellation travel
// through one callback. Lengths and their parts are 64-bit: with weights, or
// with billions of sites, they pass 2^31.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/TProgressFunc.h"
#include "core/ZelkUtils_Math.h"
#include "parsimony/FitchSets.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeList.h"

namespace zelk {

class TTreeData;

enum class TSearchMethod { SPR, TBR };

using TStateSet = std::uint32_t;

struct TMPTreeNode {
    // Node number 0..2N-2; a scratch copy keeps the number of its original.
    std::int32_t Index = 0;
    TMPTreeNode* Anc = nullptr;
    TMPTreeNode* Des1 = nullptr;
    TMPTreeNode* Des2 = nullptr;
    bool DownValid = false;
    bool Searched = false;
    // The whole tree without the subtree of Des2 (UpSet1) or of Des1
    // (UpSet2), seen at this node, and the subtree's own Fitch sets; each has
    // one set per informative site.
    TStateSet* UpSet1 = nullptr;
    TStateSet* UpSet2 = nullptr;
    TStateSet* DownSet = nullptr;
    std::int64_t UpLength1 = 0;
    std::int64_t UpLength2 = 0;
    std::int64_t DownLength = 0;
    // Taxa: the variable sites at which this taxon alone has its state.
    std::int32_t Singletons = 0;

    bool IsOTU() const { return Des1 == nullptr || Des2 == nullptr; }
};

class TMPTree {
public:
    // Letter sequences, all of one length (unequal lengths are refused with
    // an Exception): nucleotide letters when noOfStateBits <= 8, else
    // amino-acid letters. The generator belongs to the owner and must outlive
    // the engine.
    TMPTree(const std::vector<std::string>& seqs, std::int32_t noOfStateBits, TRandomState& random);
    // Codes of the data subset, one per site: nucleotide bytes (A 1, T 2, C 4,
    // G 8, unions for ambiguities, larger values for other symbols) when
    // noOfStateBits is 8, else amino-acid codes (0x0FFFFFFF for gaps and
    // missing data).
    TMPTree(const std::vector<std::vector<std::uint32_t>>& codes, std::int32_t noOfSites,
            std::int32_t noOfStateBits, TRandomState& random);
    ~TMPTree();
    TMPTree(const TMPTree&) = delete;
    TMPTree& operator=(const TMPTree&) = delete;

    TProgressFunc OnCheckCancel;
    std::string Status = "Searching MP tree";
    std::int32_t SearchLevel = 3;
    TSearchMethod SearchMethod = TSearchMethod::SPR;
    bool RandomAddition = false;

    std::int32_t NoOfOTUs() const { return FN; }
    std::int32_t NoOfSites() const { return FNoOfSites; }
    std::int32_t NoOfInfoSites() const { return FNoOfInfoSites; }
    std::int32_t NoOfStateBits() const { return FNoOfStateBits; }
    std::int64_t ConstContribute() const { return FConstContribute; }
    const std::vector<bool>& InfoSiteFlags() const { return FInfoSiteFlags; }

    std::int32_t NoOfReps() const { return FNoOfReps; }
    void SetNoOfReps(std::int32_t n);
    std::int32_t MaxNoOfTrees() const { return FMaxNoOfTrees; }
    void SetMaxNoOfTrees(std::int32_t n);

    // Entry s (from 1) is the weight of site s; the informative sites' weights
    // are kept in site order.
    void SetSiteWeights(const std::vector<std::int32_t>& weightsBySite);
    // The informative sites' weights, or null for unweighted; set directly by
    // the bootstrap. Weights changed here count from the next full pass or
    // search, as the cached lengths do.
    std::vector<std::int32_t>* SiteWeights() { return FSiteWeights.get(); }
    void SetInfoSiteWeights(std::unique_ptr<std::vector<std::int32_t>> weights) {
        FSiteWeights = std::move(weights);
        UpdateWeighting();
    }
    std::int64_t WeightedInfoSites() const;

    // Runs the whole heuristic search; False when the callback asked to stop.
    bool SearchMPTree();
    std::int32_t NoOfTrees() const { return FMPTrees.NoOfTrees(); }
    std::int64_t TreeLength() const;
    TPartitionList& MPTrees() { return FMPTrees; }
    const TPartitionList& MPTrees() const { return FMPTrees; }
    const TTreeList& InitialTrees() const { return FInitialTrees; }
    // Tree i of MPTrees into tree (with branch lengths when tree has isBLen).
    void GetTreeData(TTreeData& tree, std::int32_t i);
    void GetTreeList(TTreeList& trees) const;
    // Per-site parsimony branch lengths on the tree's topology; Value becomes
    // the Fitch length of the informative sites. Nothing for another N.
    void ComputeBLens(TTreeData& tree);

    // ---- The node tree (the search and the tests use these) ----
    TMPTreeNode* Node(std::int32_t i) { return FNodes[static_cast<std::size_t>(i)].get(); }
    TMPTreeNode* Root() { return Node(2 * FN - 2); }
    // Down pass, root up sets and up pass; the Fitch length of the
    // informative sites.
    std::int64_t FullPass();
    // The whole tree's length seen at x, from its parent's cached up sets.
    std::int64_t LengthAt(TMPTreeNode* x);
    void MarkAllInvalid();
    // x leaves with its parent; returns the parent's old parent.
    TMPTreeNode* Prune(TMPTreeNode* x);
    // s becomes the parent of x (first) and y (second), in y's old place.
    void Graft(TMPTreeNode* s, TMPTreeNode* x, TMPTreeNode* y);
    // Moves r onto the branch above x, keeping the cached sets true.
    TMPTreeNode* MoveRoot(TMPTreeNode* r, TMPTreeNode* x);
    // The node links of tree; raises when the pairs do not form one binary
    // tree rooted at node 2N-2.
    void LoadTree(const TTreeData& tree);
    // The current topology as a tree record with Value = length +
    // ConstContribute.
    std::unique_ptr<TTreeData> CurrentTree() const;
    std::int64_t Step(const TStateSet* a, const TStateSet* b, TStateSet* d) const;
    std::int64_t Cost(const TStateSet* a, const TStateSet* b) const;

private:
    class TSearch;
    friend class TSearch;

    void CreateNodes();
    void UpdateWeighting() { FWeighting = WeightingOf(FSiteWeights.get()); }
    // One site's codes, one per taxon (ClassifyParsimSite); an informative
    // site's codes go to kept.
    void ClassifySite(std::int32_t site, const std::vector<TStateSet>& codes,
                      std::vector<std::vector<TStateSet>>& kept);
    void StoreSets(const std::vector<std::vector<TStateSet>>& kept);
    void DownPass(TMPTreeNode* x);
    void RecordTree();

    std::int32_t FN = 0;
    std::int32_t FNoOfSites = 0;
    std::int32_t FNoOfInfoSites = 0;
    std::int32_t FNoOfStateBits = 8;
    std::int64_t FConstContribute = 0;
    std::int32_t FNoOfReps = 1;
    std::int32_t FMaxNoOfTrees = 1;
    TStateSet FAllStates = 0xF;
    std::vector<bool> FInfoSiteFlags;
    std::unique_ptr<std::vector<std::int32_t>> FSiteWeights;
    // How the Fitch steps sum the weights (FitchSets.h).
    TSiteWeighting FWeighting = TSiteWeighting::None;
    std::vector<std::unique_ptr<TMPTreeNode>> FNodes;
    // Every node's three state-set arrays, contiguous.
    std::vector<TStateSet> FPool;
    TPartitionList FMPTrees;
    TTreeList FInitialTrees;
    TRandomState& FRandom;
};

} // namespace zelk
