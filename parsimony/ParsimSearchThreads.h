// The exact (branch-and-bound) and close-neighbour-interchange parsimony
// searches on worker threads. TParsimSearchThread holds what they share: the
// informative sites as per-taxon state codes (ambiguity codes are states of
// their own), a tree of light nodes with a Fitch length cached per subtree
// and recomputed lazily along the paths that grafts and prunes mark, the best
// length with the trees of that length, the first-three choice, min-mini
// stepwise addition, branch-and-bound lower bounds, random-addition trees and
// bootstrap resampling. An exception that ends a run is the thread's outcome,
// for the completion object to show.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/ZelkUtils_Math.h"
#include "trees/MTreeList.h"
#include "trees/MTreeSearchThread.h"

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
    std::int32_t DownLength = -1;
    bool IsOTU() const { return Des1 == nullptr; }
};

class TParsimSearchThread : public TTreeSearchThread {
public:
    // seqList: one code buffer per taxon (nucleotide bytes, 0xFF the gap code,
    // when stateWidth is below 9; else amino-acid codes, 0x0FFFFFFF the gap
    // code). A null tree list gives the thread a list of its own. Fewer than
    // three taxa are refused (Exception, code 4513).
    TParsimSearchThread(TTreeList* treeList, std::vector<std::vector<std::uint32_t>> seqList,
                        std::int32_t noOfSites, std::int32_t stateWidth);
    ~TParsimSearchThread() override;

    // Most trees kept in TreeList; 0: no limit.
    std::int32_t MaxNoOfTrees = 0;
    // The thread's own generator; the launcher seeds it before the start.
    TRandomState Random;

    TTreeList& TreeList() { return *FTreeList; }
    std::int32_t NoOfOTUs() const { return FN; }
    std::int32_t NoOfSites() const { return FNoOfSites; }
    std::int32_t NoOfInfoSites() const { return FNoOfInfoSites; }
    std::int32_t ConstContribute() const { return FConstContribute; }
    std::int32_t MinTreeLength() const { return FMinTreeLength; }
    std::int32_t NoOfStateBits() const { return FNoOfStateBits; }
    const std::vector<std::int32_t>& LowerBounds() const { return FLowerBounds; }
    std::int64_t SearchCount() const { return FSearchCount; }
    virtual std::int32_t NoOfTrees() const;
    // 0 before any tree is recorded, else MinTreeLength + ConstContribute
    // (also when no site is informative).
    std::int32_t TotalLength() const;

    // ---- Operations of the searches (worker thread; public for tests) ----
    // Site classification and the taxa's codes (run by Prepare, first).
    void Classify();
    std::int32_t TreeLength();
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
    // Min-mini addition on the three-taxon tree; the finished tree's length.
    // With bounds, each position's bound is searchFactor + its chosen l1.
    std::int32_t AddByMinMini(std::vector<std::int32_t>* bounds = nullptr,
                              std::int32_t searchFactor = 0);
    // The addition order of the exact search: the taxon whose best branches
    // cost most goes first.
    void OrderByMaxMini();
    // Stepwise addition of the taxa in a random order; the finished tree's
    // length.
    std::int32_t MakeRandomAdditionTree();
    // The same in the interleaved order of replicate rep of reps (see
    // InterleavedOrder, with the stride N / reps rounded down, at least 1,
    // and the start rep modulo the stride); draws no random number and puts
    // the positions back in taxon order afterwards.
    std::int32_t MakeInterleavedAdditionTree(std::int32_t rep, std::int32_t reps);
    void Resample();
    TParsNode* Node(std::int32_t position) { return FNodes[static_cast<std::size_t>(position)]; }
    TParsNode* Root() { return Node(2 * FN - 2); }
    std::vector<std::int32_t>* SiteWeights() { return FSiteWeights.get(); }
    void SetSiteWeights(std::unique_ptr<std::vector<std::int32_t>> w) {
        FSiteWeights = std::move(w);
    }

protected:
    void Prepare() override { Classify(); }
    void DoOnProgress() override;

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
    std::int32_t AddInPositionOrder();
    void SwapPositions(std::int32_t i, std::int32_t j);
    void UpdateLength(TParsNode* x);
    // The trees of TreeList as a list of their own (the list is emptied).
    std::unique_ptr<TTreeList> TakeTrees();
    void PutTrees(std::unique_ptr<TTreeList> trees);

    std::int32_t FN = 0;
    std::int32_t FNoOfSites = 0;
    std::int32_t FNoOfInfoSites = 0;
    std::int32_t FConstContribute = 0;
    std::int32_t FMinTreeLength = 0;
    bool FTreeRecorded = false;
    std::int32_t FNoOfStateBits = 8;
    std::int64_t FSearchCount = 0;
    std::vector<std::vector<std::uint32_t>> FSeqList;
    TTreeList* FTreeList = nullptr;
    std::unique_ptr<TTreeList> FOwnTreeList;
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
    std::int32_t PlaneStep(const std::uint64_t* a, const std::uint64_t* b, std::uint64_t* d) const;
    // The whole length with the taxon at position t joined to each branch,
    // from the sets of the current tree seen from both ends of the branch
    // (exact for Fitch lengths); the tree is not changed.
    void InsertionLengths(std::int32_t t, const std::vector<TParsNode*>& branches,
                          std::vector<std::int32_t>& lengths);
    template <typename T>
    void InsertionLengthsOf(std::int32_t t, const std::vector<TParsNode*>& branches,
                            std::vector<std::int32_t>& lengths);
    std::vector<std::uint64_t> FUpPlanes;
    std::vector<std::uint8_t> FUpBytes;
    std::vector<TParsSet> FUpSets;
    std::vector<TParsNode*> FOrder;
    std::vector<std::int32_t> FLowerBounds;
    std::unique_ptr<std::vector<std::int32_t>> FSiteWeights;
};

class TBranchBoundSearchThread : public TParsimSearchThread {
public:
    using TParsimSearchThread::TParsimSearchThread;

protected:
    void Search() override;
    void Recurse(std::int32_t t);
    std::int32_t FSixTaxonCount = 0;
};

class TCNISearchThread : public TParsimSearchThread {
public:
    TCNISearchThread(TTreeList* treeList, std::vector<std::vector<std::uint32_t>> seqList,
                     std::int32_t noOfSites, std::int32_t stateWidth, std::int32_t searchLevel);
    std::int32_t CNILevel() const { return FCNILevel; }

protected:
    void Search() override;
    // One candidate: its length, counted and recorded; True when shorter.
    bool Evaluate();
    bool TrySingle(TParsNode* x);
    bool TryDouble(TParsNode* x);
    bool TryPairs(TParsNode* p1, TParsNode* q1, std::initializer_list<TParsNode*> targets1,
                  TParsNode* p2, TParsNode* q2, std::initializer_list<TParsNode*> targets2);
    bool TryTriple(TParsNode* x);
    bool TryTriples(TParsNode* p1, TParsNode* q1, std::initializer_list<TParsNode*> targets1,
                    TParsNode* p2, TParsNode* q2, std::initializer_list<TParsNode*> targets2,
                    TParsNode* p3, TParsNode* q3, std::initializer_list<TParsNode*> targets3);
    std::int32_t FCNILevel = 0;
    std::unique_ptr<TTreeList> FStartTrees;
    std::unique_ptr<TPartitionList> FCollectedTrees;
};

class TRBA_CNISearchThread : public TCNISearchThread {
public:
    TRBA_CNISearchThread(TTreeList* treeList, std::vector<std::vector<std::uint32_t>> seqList,
                         std::int32_t noOfSites, std::int32_t stateWidth, std::int32_t searchLevel,
                         std::int32_t noOfReps);
    std::int32_t NoOfTrees() const override;
    std::int32_t NoOfReps = 1;
    std::int32_t RepIndex = 0;
    // Build the replicates in interleaved orders instead of random ones.
    bool InterleavedOrder = false;

protected:
    void Search() override;
};

class TMiniMini_CNISearchThread : public TCNISearchThread {
public:
    TMiniMini_CNISearchThread(TTreeList* treeList, std::vector<std::vector<std::uint32_t>> seqList,
                              std::int32_t noOfSites, std::int32_t stateWidth,
                              std::int32_t searchLevel, std::int32_t searchFactor);
    std::int32_t NoOfTrees() const override;
    std::int32_t SearchFactor = 0;

protected:
    void Search() override;
    void Recurse(std::int32_t t);
    void TightenBounds();
    std::vector<std::int32_t> FPositionBounds;
    std::int32_t FSixTaxonCount = 0;
};

// Scores one given tree: Search loads it into the nodes, takes its length
// and records it as the one tree of TreeList (its Value the whole length, as
// TotalLength reads it); nothing is searched.
class TAnalyzeUserTreeThread : public TParsimSearchThread {
public:
    // The tree must be binary over the data's taxa and rooted at its last
    // node; another is refused here (Exception), before anything runs.
    TAnalyzeUserTreeThread(TTreeList* treeList, std::vector<std::vector<std::uint32_t>> seqList,
                           std::int32_t noOfSites, std::int32_t stateWidth,
                           const TTreeData& userTree);

protected:
    void Search() override;

private:
    TTreeData FUserTree;
};

// The bootstrap scheme shared by the three searches: the search on the data,
// then BootReps searches on resampled informative sites whose trees go into
// BootPartitionList; the data's trees get the replicates' support values.
template <typename TSearchBase> class TParsimBootstrap : public TSearchBase {
public:
    using TSearchBase::TSearchBase;
    std::int32_t BootReps = 0;
    TPartitionList* BootPartitionList = nullptr;

protected:
    void Search() override;
    void ShowBootstrap();
};

class TBootstrapBranchBoundSearchThread : public TParsimBootstrap<TBranchBoundSearchThread> {
public:
    TBootstrapBranchBoundSearchThread(TTreeList* treeList,
                                      std::vector<std::vector<std::uint32_t>> seqList,
                                      std::int32_t noOfSites, std::int32_t stateWidth,
                                      std::int32_t bootReps);
};

class TBootstrapRBA_CNISearchThread : public TParsimBootstrap<TRBA_CNISearchThread> {
public:
    TBootstrapRBA_CNISearchThread(TTreeList* treeList,
                                  std::vector<std::vector<std::uint32_t>> seqList,
                                  std::int32_t noOfSites, std::int32_t stateWidth,
                                  std::int32_t searchLevel, std::int32_t noOfReps,
                                  std::int32_t bootReps);
};

class TBootstrapMiniMini_CNISearchThread : public TParsimBootstrap<TMiniMini_CNISearchThread> {
public:
    TBootstrapMiniMini_CNISearchThread(TTreeList* treeList,
                                       std::vector<std::vector<std::uint32_t>> seqList,
                                       std::int32_t noOfSites, std::int32_t stateWidth,
                                       std::int32_t searchLevel, std::int32_t searchFactor,
                                       std::int32_t bootReps);
};

} // namespace zelk
