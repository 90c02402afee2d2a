// The merge of a search pass and the threshold of a candidate, on a start
// tree that is wrong in three separate places: the candidates that mend them
// are found by examining one node each, and the merge is handed chosen sets
// of them (with forged ones where a case needs a move that no search would
// record: one that overlaps, one that makes the tree worse).
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "likelihood/MLTree.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/MLTreeNode.h"
#include "likelihood/MLTreeSearch.h"
#include "tests/likelihood/MLSearchFixtures.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"

namespace zelk::test {
namespace {

constexpr std::int32_t Taxa = 16;

// Sixteen taxa in four regions of four, (((0,1),(2,3)),((4,5),(6,7))) and
// the same for 8..15. A region as it stands in the start is ((a,b),(c,d));
// mended, it is (((c,d),a),b): the move that prunes (c,d) with its parent
// and regrafts it onto a's branch. Pairs 0..7 are the cherries (a,b) and
// (c,d) of each region (in a mended region (c,d) and ((c,d),a)), 8..11 the
// regions, 12, 13 their pairs and 14 the root: a node's parent always comes
// later.
TTreeData RegionTree(bool mendX, bool mendY, bool mendZ) {
    TTreeData tree(Taxa, true, false, false);
    const bool mend[4] = {mendX, mendY, mendZ, false};
    for (std::int32_t r = 0; r < 4; ++r) {
        const std::int32_t t = 4 * r; // a = t, b = t+1, c = t+2, d = t+3
        const std::int32_t first = 2 * r;
        if (mend[r]) {
            tree.SetNode(first, t + 2, t + 3);
            tree.SetNode(first + 1, Taxa + first, t);
            tree.SetNode(8 + r, Taxa + first + 1, t + 1);
        } else {
            tree.SetNode(first, t, t + 1);
            tree.SetNode(first + 1, t + 2, t + 3);
            tree.SetNode(8 + r, Taxa + first, Taxa + first + 1);
        }
    }
    tree.SetNode(12, Taxa + 8, Taxa + 9);
    tree.SetNode(13, Taxa + 10, Taxa + 11);
    tree.SetNode(14, Taxa + 12, Taxa + 13);
    for (std::int32_t i = 0; i < 2 * Taxa - 2; ++i)
        tree.SetBLen(i, i < Taxa ? 0.1 : 0.06);
    return tree;
}

// Node A of region r (its cherry (a,b) in the start).
std::int32_t CherryOf(std::int32_t r) {
    return Taxa + 2 * r;
}

// True when the two records have the same unrooted topology.
bool SameTopology(const TTreeData& x, const TTreeData& y) {
    TPartitionList list(Taxa, 2);
    list.AddTreeWithFreq(x, 0);
    return !list.AddTreeWithFreq(y, 0);
}

// The data of the mended tree on the start, its lengths and model fitted
// once for every case; each case begins from that fit with every partial
// current, as a pass finds the tree.
class MergeFixture {
public:
    MergeFixture() : Analyzer(Shared().Analyzer.get()), StartRecord(*Shared().Record) {
        TMLTree& tree = Tree();
        tree.SetTreeData(StartRecord);
        tree.Initialize(false);
        tree.UpdateProbMatrices();
        tree.LogLikelihood = tree.ComputeLogLikelihood();
        tree.ComputeLUpAll();
        StartLogL = tree.LogLikelihood;
    }
    TMLTree& Tree() { return *Analyzer->MLTree; }

    // The candidates recorded by examining node id with the given limits.
    std::vector<std::unique_ptr<TSwapData>> Examine(std::int32_t id, long double deltaL,
                                                    std::int32_t maxIter) {
        TMLTreeSearchOnNodeThread worker(*Analyzer, 0);
        worker.DeltaL = deltaL;
        worker.MaxIter = maxIter;
        EXPECT_TRUE(worker.Initialize());
        worker.SearchOnNode(*Tree().Node[static_cast<std::size_t>(id)]);
        return std::move(worker.SwapList);
    }

    // The best candidate that examining region r's cherry records.
    TSwapData BestMove(std::int32_t r) {
        auto found =
            Examine(CherryOf(r), Analyzer->Settings().DeltaL, Analyzer->Settings().MaxIter);
        if (found.empty()) {
            ADD_FAILURE() << "no move mends region " << r;
            return TSwapData(0);
        }
        TSwapData best = *found.front();
        for (const auto& c : found)
            if (c->LogL > best.LogL)
                best = *c;
        return best;
    }

    // Hands the candidates to a merge, as one thread's list.
    std::int32_t Merge(const std::vector<TSwapData>& candidates) {
        TMLTreeSearch main(*Analyzer);
        main.Workers.push_back(std::make_unique<TMLTreeSearchOnNodeThread>(*Analyzer, 0));
        for (const TSwapData& c : candidates)
            main.Workers[0]->SwapList.push_back(std::make_unique<TSwapData>(c));
        return main.MergeAndApply();
    }

    TMLTreeAnalyzer* Analyzer;
    const TTreeData& StartRecord;
    long double StartLogL = 0;

private:
    struct TFit {
        std::unique_ptr<TMLTreeAnalyzer> Analyzer;
        std::unique_ptr<TTreeData> Record;
    };
    static TFit& Shared() {
        static TFit fit = [] {
            const TTreeData start = RegionTree(false, false, false);
            TFit f;
            f.Analyzer = MakeAnalyzer(SimulateAlignment(RegionTree(true, true, true), 600, 17),
                                      &start, 1, 1);
            EXPECT_TRUE(f.Analyzer->PrepareSearchTree(false));
            f.Record = std::make_unique<TTreeData>(Taxa, true, true, false);
            f.Analyzer->MLTree->GetTreeData(*f.Record);
            return f;
        }();
        return fit;
    }
};

enum TMove { mX, mY, mZ, mXOtherKind, mZSpoilt };

struct TMergeCase {
    std::string Name;
    std::vector<TMove> Candidates; // in the order the thread recorded them
    std::int32_t Applied;
    bool MendedX, MendedY, MendedZ;
};
void PrintTo(const TMergeCase& c, std::ostream* os) {
    *os << c.Name;
}

class PassMerge : public ::testing::TestWithParam<TMergeCase> {};

TEST_P(PassMerge, AppliesTheBestMovesThatDoNotOverlapAndNeverEndsBelowTheStart) {
    const TMergeCase& c = GetParam();
    MergeFixture f;
    const TSwapData x = f.BestMove(0);
    std::vector<TSwapData> candidates;
    for (const TMove m : c.Candidates) {
        switch (m) {
        case mX:
            candidates.push_back(x);
            break;
        case mY:
            candidates.push_back(f.BestMove(1));
            break;
        case mZ:
            candidates.push_back(f.BestMove(2));
            break;
        case mXOtherKind: {
            // The same nodes, the regraft onto b's branch, half the gain.
            TSwapData o = x;
            o.Kind = 3 - x.Kind;
            o.LogL = x.LogL / 2;
            candidates.push_back(o);
            break;
        }
        case mZSpoilt: {
            // Region Z's move with lengths that ruin the fit, ranked below X.
            TSwapData z = f.BestMove(2);
            for (std::int32_t i = 1; i <= z.Size; ++i)
                z.BLens[static_cast<std::size_t>(i)] = 3.0L;
            z.LogL = x.LogL / 2;
            candidates.push_back(z);
            break;
        }
        }
    }
    EXPECT_EQ(f.Merge(candidates), c.Applied);

    TMLTree& tree = f.Tree();
    TTreeData after(Taxa, true, true, false);
    tree.GetTreeData(after);
    EXPECT_TRUE(SameTopology(after, RegionTree(c.MendedX, c.MendedY, c.MendedZ)));
    // The tree is left current and no worse than it started.
    EXPECT_EQ(tree.ComputeLogLikelihood(), tree.LogLikelihood);
    EXPECT_GE(tree.LogLikelihood, f.StartLogL);
    // A region no applied move touched keeps its lengths.
    const bool mended[4] = {c.MendedX, c.MendedY, c.MendedZ, false};
    for (std::int32_t r = 0; r < 4; ++r) {
        if (mended[r])
            continue;
        std::vector<std::int32_t> nodes = {4 * r,       4 * r + 1,       4 * r + 2,   4 * r + 3,
                                           CherryOf(r), CherryOf(r) + 1, Taxa + 8 + r};
        for (const std::int32_t id : nodes)
            EXPECT_EQ(static_cast<double>(tree.Node[static_cast<std::size_t>(id)]->blen),
                      f.StartRecord.GetBLen(id))
                << "region " << r << " node " << id;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Candidates, PassMerge,
    ::testing::Values(TMergeCase{"none", {}, 0, false, false, false},
                      TMergeCase{"apart", {mZ, mX}, 2, true, false, true},
                      // X and Y share only the top of their records, which the merge
                      // does not hold against a move.
                      TMergeCase{"sharing_the_top", {mX, mY}, 2, true, true, false},
                      // The other kind shares every node with X's move and gains less.
                      TMergeCase{"overlapping", {mXOtherKind, mZ, mX}, 2, true, false, true},
                      // Together worse than the start: the start back, X's move alone.
                      TMergeCase{"worse_together", {mZSpoilt, mX}, 1, true, false, false}),
    [](const auto& info) { return info.param.Name; });

// A candidate must gain more than the threshold: with one round of local
// branch fitting (so the gain does not depend on the threshold) the move of
// region X is recorded just below its gain and not at exactly its gain.
struct TThresholdCase {
    std::string Name;
    long double GainShare; // the threshold as a share of the move's gain
    bool Recorded;
};
void PrintTo(const TThresholdCase& c, std::ostream* os) {
    *os << c.Name;
}

class CandidateThreshold : public ::testing::TestWithParam<TThresholdCase> {};

TEST_P(CandidateThreshold, IsAGainAboveDeltaL) {
    const TThresholdCase& c = GetParam();
    MergeFixture f;
    const auto any = f.Examine(CherryOf(0), 0.0L, 1);
    ASSERT_FALSE(any.empty());
    const TSwapData& move = *any.front();
    // Gain and start likelihood are close, so L0 + gain is the move's
    // likelihood to the last bit and the comparison at equality is exact.
    ASSERT_EQ(f.StartLogL + move.LogL - f.StartLogL, move.LogL);
    const auto found = f.Examine(CherryOf(0), move.LogL * c.GainShare, 1);
    bool recorded = false;
    for (const auto& m : found)
        recorded = recorded || (m->Kind == move.Kind && m->LogL == move.LogL);
    EXPECT_EQ(recorded, c.Recorded);
}

INSTANTIATE_TEST_SUITE_P(Gains, CandidateThreshold,
                         ::testing::Values(TThresholdCase{"just_below", 1 - 1e-9L, true},
                                           TThresholdCase{"exactly", 1.0L, false}),
                         [](const auto& info) { return info.param.Name; });

} // namespace
} // namespace zelk::test
