// What the exact (branch-and-bound) and close-neighbour-interchange parsimony
// searches share (parsimony/ParsimSearches.h): the informative sites as
// per-taxon state codes (ambiguity codes are states of their own), a tree of
// light nodes with a Fitch length cached per subtree and recomputed lazily
// along the paths that grafts and prunes mark, the best length with the trees
// of that length, the first-three choice, min-mini stepwise addition,
// branch-and-bound lower bounds, random-addition trees and bootstrap
// resampling. A search runs on the thread that calls Run; its progress and
// Stop go through the progress function it is given. Lengths, their parts and
// the bounds are 64-bit: with weights, or with billions of sites, they pass
// 2^31.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/TProgressFunc.h"
#include "core/ZelkUtils_Math.h"
#include "parsimony/FitchSets.h"
#include "parsimony/ParsimSearchSettings.h"
#include "trees/MTreeList.h"

namespace zelk {

class TPartitionList;
struct TThreeBest;

using TParsSet = std::uint32_t;

struct TParsNode {
    std::int32_t Index = 0;
    TParsNode* Anc = nullptr;
    TParsNode* Sibling = nullptr;
    TParsNode* Des1 = nullptr;
    TParsNode* Des2 = nullptr;
    // One set per informative site: bytes for nucleotides, 32-bit sets for
    // amino acids (the other pointer is null).
    std::uint8_t* DownBytes = nullptr;
    TParsSet* DownSet = nullptr;
    // Nucleotide sets as four bit planes (A, T, C, G) of 64 sites per word,
    // when every code fits them; DownBytes is then null.
    std::uint64_t* Planes = nullptr;
    // -1: not valid.
    std::int64_t DownLength = -1;
    bool IsOTU() const { return Des1 == nullptr; }
};

// Raises "A parsimony search needs at least 3 taxa; the data have n."
// (HC_Not_Enough_Taxa) for fewer than three taxa, which have no tree to
// search; every parsimony search asks before it is built.
void RequireParsimonyTaxa(std::size_t noOfTaxa);

class TParsimSearch {
public:
    // Takes the most trees kept and the seed of the settings. Fewer than
    // three taxa are refused (Exception, code 4513).
    explicit TParsimSearch(TParsimData data, const TParsimSearchSettings& settings = {});
    virtual ~TParsimSearch();
    TParsimSearch(const TParsimSearch&) = delete;
    TParsimSearch& operator=(const TParsimSearch&) = delete;

    // Most trees kept in TreeList; 0: no limit.
    std::int32_t MaxNoOfTrees = 0;
    // The search's own generator.
    TRandomState Random;
    std::int32_t NoOfTreesExamined = 0;
    // The latest percentage reported.
    std::int32_t Progress = 0;

    // The site classification, then the search, on the calling thread; the
    // trees found (TreeList is left empty). Each report goes to progress;
    // once it answers true the search ends soon, with what it has so far.
    // The counts above and those below may be read from within a report.
    TParsimSearchResult Run(const TProgressFunc& progress);

    TTreeList& TreeList() { return FTreeList; }
    std::int32_t NoOfOTUs() const { return FN; }
    std::int32_t NoOfSites() const { return FNoOfSites; }
    std::int32_t NoOfInfoSites() const { return FNoOfInfoSites; }
    std::int64_t ConstContribute() const { return FConstContribute; }
    std::int64_t MinTreeLength() const { return FMinTreeLength; }
    std::int32_t NoOfStateBits() const { return FNoOfStateBits; }
    const std::vector<std::int64_t>& LowerBounds() const { return FLowerBounds; }
    std::int64_t SearchCount() const { return FSearchCount; }
    virtual std::int32_t NoOfTrees() const;
    // 0 before any tree is recorded, else MinTreeLength + ConstContribute
    // (also when no site is informative).
    std::int64_t TotalLength() const;
    // The bootstrap replicates finished; 0 outside a bootstrap.
    std::int32_t BootstrapsDone() const { return FBootstrapsDone; }

    // ---- Operations of the searches (public for tests) ----
    // Site classification and the taxa's codes (run first).
    void Classify();
    std::int64_t TreeLength();
    void Graft(TParsNode* s, TParsNode* a, TParsNode* b);
    void Prune(TParsNode* a);
    // Raises unless the tree is binary over the N taxa, rooted at node 2N-2.
    void CheckLoadable(const TTreeData& tree) const;
    void LoadTree(const TTreeData& tree);
    void SetMinTree();
    void AddTree();
    void ChooseFirstThree();
    void MakeThreeTaxonTree();
    void ComputeLowerBounds();
    // The four additions below end early, with a part of a tree, once a stop
    // is asked (StopAsked): a caller checks it before reading the tree.
    // Min-mini addition on the three-taxon tree; the finished tree's length.
    // With bounds, each position's bound is searchFactor + its chosen l1.
    std::int64_t AddByMinMini(std::vector<std::int64_t>* bounds = nullptr,
                              std::int32_t searchFactor = 0);
    // The addition order of the exact search: the taxon whose best branches
    // cost most goes first.
    void OrderByMaxMini();
    // Stepwise addition of the taxa in a random order; the finished tree's
    // length.
    std::int64_t MakeRandomAdditionTree();
    // The same in the interleaved order of replicate rep of reps (see
    // InterleavedOrder, with the stride N / reps rounded down, at least 1,
    // and the start rep modulo the stride); draws no random number and puts
    // the positions back in taxon order afterwards.
    std::int64_t MakeInterleavedAdditionTree(std::int32_t rep, std::int32_t reps);
    void Resample();
    TParsNode* Node(std::int32_t position) { return FNodes[static_cast<std::size_t>(position)]; }
    TParsNode* Root() { return Node(2 * FN - 2); }
    // The informative sites' weights, or null; weights changed here count
    // from the next run.
    std::vector<std::int32_t>* SiteWeights() { return FSiteWeights.get(); }
    void SetSiteWeights(std::unique_ptr<std::vector<std::int32_t>> w) {
        FSiteWeights = std::move(w);
        UpdateWeighting();
    }

protected:
    virtual void Search() = 0;
    // The result of a finished run (the bootstrap adds its partitions).
    virtual TParsimSearchResult TakeResult();
    // Reports percent (kept as Progress) to the run's progress function;
    // true, and StopAsked from then on, when it asks to stop.
    bool Report(std::int32_t percent);
    bool StopAsked() const { return FStopAsked; }
    // StopAsked, for the loops that may run long between reports: when the
    // last report is older than a twentieth of a second, Progress is
    // reported again, so that a stop is seen soon.
    bool PollStop();
    // The same for the innermost loops: the clock is read at every 64th
    // call only.
    bool CheckStop() {
        if ((++FStopChecks & 63) != 0 || FStopAsked)
            return FStopAsked;
        return PollStop();
    }

    // Marks a node stale and its ancestors up to the first stale one.
    void Mark(TParsNode* x);
    // The branches a taxon at position t may join, in the searches' order.
    void BranchCandidates(std::int32_t t, std::vector<TParsNode*>& out);
    // Tries the taxon at position k on each branch in turn (through its spare
    // internal node), records the lengths in best and returns the last branch
    // of the shortest length.
    TParsNode* BestPlacement(std::int32_t k, const std::vector<TParsNode*>& branches,
                             TThreeBest& best);
    std::int32_t Differences(std::int32_t i, std::int32_t j) const;
    // The taxa at positions 3 .. N-1 added in turn to the three-taxon tree,
    // each on its shortest branch (the first strictly shortest).
    std::int64_t AddInPositionOrder();
    void SwapPositions(std::int32_t i, std::int32_t j);
    void UpdateLength(TParsNode* x);
    // The trees of TreeList as a list of their own (the list is emptied).
    std::unique_ptr<TTreeList> TakeTrees();
    void PutTrees(std::unique_ptr<TTreeList> trees);

    std::int32_t FN = 0;
    std::int32_t FNoOfSites = 0;
    std::int32_t FNoOfInfoSites = 0;
    std::int64_t FConstContribute = 0;
    std::int64_t FMinTreeLength = 0;
    bool FTreeRecorded = false;
    std::int32_t FNoOfStateBits = 8;
    std::int64_t FSearchCount = 0;
    std::int32_t FBootstrapsDone = 0;
    std::vector<std::vector<std::uint32_t>> FSeqList;
    TTreeList FTreeList;
    TProgressFunc FProgress;
    bool FStopAsked = false;
    std::uint32_t FStopChecks = 0;
    std::chrono::steady_clock::time_point FLastReport;
    std::vector<std::unique_ptr<TParsNode>> FNodeStore;
    std::vector<TParsNode*> FNodes;
    std::vector<TParsSet> FPool;
    std::vector<std::uint8_t> FBytePool;
    std::vector<std::uint64_t> FPlanePool;
    std::int32_t FWords = 0; // words per plane
    // Node x's code at informative site s, whatever its form.
    TParsSet Code(const TParsNode* x, std::int32_t s) const {
        if (x->Planes != nullptr) {
            const std::uint64_t* w = x->Planes + 4 * (s / 64);
            const std::uint64_t bit = std::uint64_t{1} << (s % 64);
            TParsSet c = 0;
            for (int k = 0; k < 4; ++k)
                c |= ((w[k] & bit) != 0 ? TParsSet{1} : 0) << k;
            return c;
        }
        return x->DownBytes != nullptr ? x->DownBytes[s] : x->DownSet[s];
    }
    std::int64_t PlaneStep(const std::uint64_t* a, const std::uint64_t* b, std::uint64_t* d) const;
    // The same summed in Sum: 32 bits unless the weights are Wide
    // (TSiteWeighting).
    template <typename Sum>
    Sum PlaneStepSum(const std::uint64_t* a, const std::uint64_t* b, std::uint64_t* d) const;
    // The whole length with the taxon at position t joined to each branch,
    // from the sets of the current tree seen from both ends of the branch
    // (exact for Fitch lengths); the tree is not changed.
    void InsertionLengths(std::int32_t t, const std::vector<TParsNode*>& branches,
                          std::vector<std::int64_t>& lengths);
    // Each branch's cost summed in Sum, as PlaneStepSum.
    template <typename T, typename Sum>
    void InsertionLengthsOf(std::int32_t t, const std::vector<TParsNode*>& branches,
                            std::vector<std::int64_t>& lengths);
    std::vector<std::uint64_t> FUpPlanes;
    std::vector<std::uint8_t> FUpBytes;
    std::vector<TParsSet> FUpSets;
    std::vector<TParsNode*> FOrder;
    std::vector<std::int64_t> FLowerBounds;
    std::unique_ptr<std::vector<std::int32_t>> FSiteWeights;
    // How the Fitch steps sum the weights (FitchSets.h).
    TSiteWeighting FWeighting = TSiteWeighting::None;
    void UpdateWeighting() { FWeighting = WeightingOf(FSiteWeights.get()); }
};

} // namespace zelk
