// The searches on the parsimony search core: branch and bound, the bounded
// min-mini search, random addition, close-neighbour interchange and their
// bootstrap runs, and the length of a given tree. Each is a plain object that
// runs on the calling thread (TParsimSearch::Run).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "parsimony/ParsimSearch.h"
#include "parsimony/ParsimSearchSettings.h"
#include "trees/MTreeData.h"

namespace zelk {

class TPartitionList;

class TBranchBoundSearch : public TParsimSearch {
public:
    // Takes the most trees kept and the seed of the settings.
    TBranchBoundSearch(TParsimData data, const TParsimSearchSettings& settings);

protected:
    void Search() override;
    void Recurse(std::int32_t t);
    std::int32_t FSixTaxonCount = 0;
};

// Interchanges of one (level 1), two (level 2) or three (level 3) subtrees
// from each tree of TreeList in turn; the shortest trees reached replace them.
class TCNISearch : public TParsimSearch {
public:
    // Takes the level, the most trees kept and the seed of the settings.
    TCNISearch(TParsimData data, const TParsimSearchSettings& settings);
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

class TRBA_CNISearch : public TCNISearch {
public:
    // Also takes the replicates and the interleaved orders of the settings.
    TRBA_CNISearch(TParsimData data, const TParsimSearchSettings& settings);
    std::int32_t NoOfTrees() const override;
    std::int32_t NoOfReps = 1;
    std::int32_t RepIndex = 0;
    // Build the replicates in interleaved orders instead of random ones.
    bool InterleavedOrder = false;

protected:
    void Search() override;
};

class TMiniMini_CNISearch : public TCNISearch {
public:
    // Also takes the search factor of the settings.
    TMiniMini_CNISearch(TParsimData data, const TParsimSearchSettings& settings);
    std::int32_t NoOfTrees() const override;
    std::int32_t SearchFactor = 0;

protected:
    void Search() override;
    void Recurse(std::int32_t t);
    void TightenBounds();
    std::vector<std::int64_t> FPositionBounds;
    std::int32_t FSixTaxonCount = 0;
};

// Scores one given tree: Search loads it into the nodes, takes its length
// and records it as the one tree of TreeList (its Value the whole length, as
// TotalLength reads it); nothing is searched.
class TAnalyzeUserTree : public TParsimSearch {
public:
    // The tree must be binary over the data's taxa and rooted at its last
    // node; another is refused here (Exception), before anything runs.
    TAnalyzeUserTree(TParsimData data, const TTreeData& userTree);

protected:
    void Search() override;

private:
    TTreeData FUserTree;
};

// The bootstrap scheme shared by the three searches: the search on the data,
// then BootReps searches on resampled informative sites whose trees go into
// the result's partition list; the data's trees get the replicates' support
// values. After each replicate the overall percentage is reported with
// BootstrapsDone counting it.
template <typename TSearchBase> class TParsimBootstrap : public TSearchBase {
public:
    // Also takes the replicates of the settings.
    TParsimBootstrap(TParsimData data, const TParsimSearchSettings& settings);
    std::int32_t BootReps = 0;

protected:
    void Search() override;
    TParsimSearchResult TakeResult() override;
    std::unique_ptr<TPartitionList> FBootPartitions;
};

using TBootstrapBranchBoundSearch = TParsimBootstrap<TBranchBoundSearch>;
using TBootstrapRBA_CNISearch = TParsimBootstrap<TRBA_CNISearch>;
using TBootstrapMiniMini_CNISearch = TParsimBootstrap<TMiniMini_CNISearch>;

// The search of the settings' method and bootstrap choice on the data, ready
// to run; raises for the heuristic methods (parsimony/MPSearch.h runs them)
// and as the search's construction does.
std::unique_ptr<TParsimSearch> MakeParsimSearch(TParsimData data,
                                                const TParsimSearchSettings& settings);

} // namespace zelk
