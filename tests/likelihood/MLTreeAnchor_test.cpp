// Calibrated timetrees: the propagation and check of the calibrations, the
// time factor fitted without sampling times, bounds already met, and a refit
// that collapses a branch.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"
#include "likelihood/MLHKYModels.h"
#include "tests/likelihood/MLTreeFixtures.h"

namespace zelk::test {
namespace {

// ((0, 1) 4, (2, 3) 5) 6 as a clock tree of rate 1: node 4 at height 0.2,
// node 5 at 0.3, the root at 0.5.
struct TFourTaxa {
    std::vector<std::string> Seqs = {"ACGTACGTACGTAA", "ACGTACGTTCGTAA", "ACGAACGTACCTAA",
                                     "ACGAACCTACCTGA"};
    TTreeData Record{4, true, false, false};
    std::unique_ptr<THKYModel> Model;
    std::unique_ptr<TMLTree> Tree;

    TFourTaxa() {
        Record.SetNode(0, 0, 1);
        Record.SetNode(1, 2, 3);
        Record.SetNode(2, 4, 5);
        for (std::int32_t j = 0; j < 6; ++j)
            Record.SetBLen(j, 0.1);
        Model = std::make_unique<THKYModel>(false, 1, 0.0L);
        Model->SetParamsFromSeqs(Seqs);
        Tree = std::make_unique<TMLTree>(Seqs, Record, *Model, 1);
        Tree->Initialize(false);
        const long double heights[] = {0, 0, 0, 0, 0.2L, 0.3L, 0.5L};
        for (std::size_t i = 0; i < 7; ++i) {
            TMLTreeNode& x = *Tree->Node[i];
            x.height = heights[i];
            x.rate = 1;
        }
        for (std::size_t i = 0; i < 6; ++i) {
            TMLTreeNode& x = *Tree->Node[i];
            x.blen = x.anc->height - x.height;
        }
    }
};

TEST(MLTreeAnchor, TheFactorThirtyExampleMeetsItsBoundsAndChangesNothingElse) {
    TFourTaxa t;
    std::vector<long double> lo(7, 0), hi(7, 0);
    lo[6] = 10;
    hi[6] = 20;
    std::vector<long double> heights, lengths;
    for (std::size_t i = 0; i < 7; ++i) {
        heights.push_back(t.Tree->Node[i]->height);
        lengths.push_back(t.Tree->Node[i]->blen);
    }
    ASSERT_TRUE(t.Tree->AnchorClockTree(&t.Record, lo, hi));
    EXPECT_EQ(t.Tree->TimeFactor, 30.0L);
    EXPECT_NEAR(static_cast<double>(t.Tree->Root->CalMinHeight), 1.0 / 3.0, 1e-15);
    EXPECT_NEAR(static_cast<double>(t.Tree->Root->CalMaxHeight), 2.0 / 3.0, 1e-15);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(t.Tree->Node[i]->height, heights[i]);
        EXPECT_EQ(t.Tree->Node[i]->blen, lengths[i]);
    }
    // The record holds the height differences.
    EXPECT_NEAR(t.Record.GetBLen(4), 0.3, 1e-15);
    EXPECT_NEAR(t.Record.GetBLen(0), 0.2, 1e-15);
}

TEST(MLTreeAnchor, AMaximumBelowADescendantsMinimumIsAContradiction) {
    TFourTaxa t;
    std::vector<long double> lo(7, 0), hi(7, 0);
    hi[6] = 20;
    lo[4] = 30;
    const long double factor = t.Tree->TimeFactor;
    EXPECT_FALSE(t.Tree->AnchorClockTree(&t.Record, lo, hi));
    // Only the arrays changed: the root's minimum rose to its descendant's.
    EXPECT_EQ(lo[6], 30.0L);
    EXPECT_EQ(t.Tree->TimeFactor, factor);
    EXPECT_EQ(t.Tree->Root->CalMaxHeight, 0.0L);
    EXPECT_EQ(t.Record.GetBLen(4), 0.1);
}

TEST(MLTreeAnchor, AMaximumLowersADescendantsLargerOneAndGivesNoneWhereThereIsNone) {
    TFourTaxa t;
    std::vector<long double> lo(7, 0), hi(7, 0);
    hi[6] = 20;
    hi[4] = 50;
    lo[5] = 12;
    ASSERT_TRUE(t.Tree->CheckCalibrations(lo, hi));
    EXPECT_EQ(hi[4], 20.0L);
    EXPECT_EQ(hi[5], 0.0L);
    EXPECT_EQ(lo[6], 12.0L); // minima go up
    // Propagation is idempotent.
    const auto lo2 = lo, hi2 = hi;
    ASSERT_TRUE(t.Tree->CheckCalibrations(lo, hi));
    EXPECT_EQ(lo, lo2);
    EXPECT_EQ(hi, hi2);
}

TEST(MLTreeAnchor, WithoutTimeScaleOrCalibratedNodeThereIsNoFactorToUse) {
    TFourTaxa t;
    std::vector<long double> lo(7, 0), hi(7, 0);
    EXPECT_THROW(t.Tree->AnchorClockTree(&t.Record, lo, hi), Exception);
    EXPECT_EQ(t.Tree->TimeFactor, 0.0L);
    std::vector<long double> shortArray(6, 0);
    EXPECT_THROW(t.Tree->AnchorClockTree(&t.Record, shortArray, hi), Exception);
}

TEST(MLTreeAnchor, ARefitThatBringsANodeToItsAncestorCollapsesTheBranch) {
    const TLnLFixture& set = FixtureNamed("clock_oracles.txt", "clock8");
    THKYModel model(false, 1, 0.0L);
    model.SetParamsFromSeqs(set.seqs);
    TTreeData record = set.Record();
    TMLTree tree(set.seqs, record, model, 2);
    TRandomState random;
    tree.MakeClockTree(record, true, {}, 0, 0.0L, false, {}, random);
    // A node x below an internal parent p: the same time as x's minimum and
    // p's maximum, which no single factor meets at the present heights.
    const std::int32_t n = 8;
    TMLTreeNode* x = nullptr;
    for (std::int32_t i = n; i < 2 * n - 1 && x == nullptr; ++i) {
        TMLTreeNode* c = tree.Node[static_cast<std::size_t>(i)].get();
        if (c->anc != nullptr && c->anc->anc != nullptr && c->height > 0.01L)
            x = c;
    }
    ASSERT_NE(x, nullptr);
    std::vector<long double> lo(2 * n - 1, 0), hi(2 * n - 1, 0);
    lo[static_cast<std::size_t>(x->index)] = 100;
    hi[static_cast<std::size_t>(x->anc->index)] = 100;
    ASSERT_TRUE(tree.AnchorClockTree(&record, lo, hi));
    EXPECT_LT(x->anc->height - x->height, 1e-12L);
    EXPECT_EQ(x->blen, 0.0L);
    EXPECT_EQ(record.GetBLen(x->index), static_cast<double>(x->anc->height - x->height));
    // Both bounds are met, and the tree holds the value of its lengths.
    EXPECT_NEAR(static_cast<double>(x->height), static_cast<double>(x->CalMinHeight), 1e-12);
    EXPECT_NEAR(static_cast<double>(x->anc->height), static_cast<double>(x->anc->CalMaxHeight),
                1e-12);
    tree.UpdateProbMatrices();
    EXPECT_NEAR(static_cast<double>(tree.ComputeLogLikelihood()),
                static_cast<double>(tree.LogLikelihood), 1e-6);
}

} // namespace
} // namespace zelk::test
