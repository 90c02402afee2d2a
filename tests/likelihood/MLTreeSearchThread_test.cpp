// The parallel tree search through the analyzer's entry point (the search
// run in place): the result does not depend on the number of threads, the
// walks reach the depths their level allows, and the search never ends below
// its starting tree.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "likelihood/MLModels.h"
#include "likelihood/MLTree.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/MLTreeSearch.h"
#include "tests/likelihood/MLSearchFixtures.h"
#include "tests/likelihood/MLTreeFixtures.h"
#include "tests/support/RecordingUI.h"
#include "tests/support/ThreadTestSupport.h"
#include "trees/MTreeData.h"

namespace zelk::test {
namespace {

// The tree's topology and lengths as text, exact to the last bit of each
// length, and its log likelihood.
struct TSearchResult {
    std::vector<std::string> Nodes;
    long double LogL = 0;
    std::int32_t Passes = 0;
};

TSearchResult ResultOf(const TMLTreeAnalyzer& a) {
    TSearchResult r;
    const TMLTree& tree = *a.MLTree;
    for (std::size_t i = 0; i + 1 < tree.Node.size(); ++i) {
        const TMLTreeNode& x = *tree.Node[i];
        char text[96];
        std::snprintf(text, sizeof text, "%d<%d %La", x.index, x.anc ? x.anc->index : -1, x.blen);
        r.Nodes.push_back(text);
    }
    r.LogL = tree.LogLikelihood;
    return r;
}

struct TThreadCase {
    std::string Name;
    std::int32_t Level;
};
void PrintTo(const TThreadCase& c, std::ostream* os) {
    *os << c.Name;
}

class ThreadCounts : public ::testing::TestWithParam<TThreadCase> {};

TEST_P(ThreadCounts, GiveTheSameTreeAndLikelihoodToTheLastBit) {
    const TTreeData truth = RandomTree(12, 7);
    const std::vector<std::string> seqs = SimulateAlignment(truth, 200, 11);
    // A poor start, so that passes apply several moves at once.
    const TTreeData start = RandomTree(12, 99);
    std::vector<TSearchResult> results;
    for (const std::int32_t threads : {1, 2, 8}) {
        auto a = MakeAnalyzer(seqs, &start, threads, GetParam().Level);
        ASSERT_TRUE(a->SearchMLTree(false)) << threads;
        results.push_back(ResultOf(*a));
    }
    EXPECT_EQ(results[0].Nodes, results[1].Nodes);
    EXPECT_EQ(results[0].Nodes, results[2].Nodes);
    EXPECT_EQ(results[0].LogL, results[1].LogL);
    EXPECT_EQ(results[0].LogL, results[2].LogL);
}

INSTANTIATE_TEST_SUITE_P(Levels, ThreadCounts,
                         ::testing::Values(TThreadCase{"level1", 1}, TThreadCase{"level3", 3}),
                         [](const auto& info) { return info.param.Name; });

// The tree stays one consistent binary tree whose two root branches carry
// one standard error.
void ExpectOneTree(const TMLTree& tree) {
    std::int32_t roots = 0;
    for (std::size_t i = 0; i + 1 < tree.Node.size(); ++i) {
        const TMLTreeNode& x = *tree.Node[i];
        if (x.anc == nullptr)
            ++roots;
        else
            EXPECT_TRUE(x.anc->des1 == &x || x.anc->des2 == &x) << i;
    }
    EXPECT_EQ(roots, 1);
    EXPECT_EQ(tree.Root->des1->vb, tree.Root->des2->vb);
}

long double FittedLogLikelihood(const std::vector<std::string>& seqs, const TTreeData& tree) {
    auto a = MakeAnalyzer(seqs, &tree, 1, 1);
    EXPECT_TRUE(a->PrepareSearchTree(false));
    return a->MLTree->LogLikelihood;
}

TEST(MLTreeSearch, FromNeighbourJoiningReachesTheTrueTreesFit) {
    const TTreeData truth = RandomTree(20, 21);
    const std::vector<std::string> seqs = SimulateAlignment(truth, 500, 5);
    const long double trueLogL = FittedLogLikelihood(seqs, truth);
    auto a = MakeAnalyzer(seqs, nullptr, 2, 3);
    ASSERT_TRUE(a->SearchMLTree(true));
    EXPECT_GT(a->MLTree->LogLikelihood, trueLogL - 1e-4 * std::fabs(trueLogL));
    ExpectOneTree(*a->MLTree);
}

TEST(MLTreeSearch, ImprovesMuchOnARandomStart) {
    const TTreeData truth = RandomTree(16, 21);
    const std::vector<std::string> seqs = SimulateAlignment(truth, 400, 5);
    const TTreeData start = RandomTree(16, 1234);
    const long double startLogL = FittedLogLikelihood(seqs, start);
    auto a = MakeAnalyzer(seqs, &start, 2, 3);
    ASSERT_TRUE(a->SearchMLTree(false));
    EXPECT_GT(a->MLTree->LogLikelihood, startLogL + 100);
    ExpectOneTree(*a->MLTree);
}

TEST(MLTreeSearch, ThreeTaxaHaveNoMoveAndOnlyTheFinalFitChangesTheTree) {
    const std::vector<std::string> seqs = RandomAlignment(3, 120, "ACGT", 3, 0.7);
    TTreeData start(3, true, false, false);
    start.SetNode(0, 0, 1);
    start.SetNode(1, 3, 2);
    for (std::int32_t i = 0; i < 4; ++i)
        start.SetBLen(i, 0.1);
    auto a = MakeAnalyzer(seqs, &start, 2, 3);
    ASSERT_TRUE(a->SearchMLTree(false));
    auto fitted = MakeAnalyzer(seqs, &start, 1, 3);
    ASSERT_TRUE(fitted->PrepareSearchTree(false));
    ASSERT_TRUE(fitted->MLTree->Optimize({}, ""));
    EXPECT_NEAR(static_cast<double>(a->MLTree->LogLikelihood),
                static_cast<double>(fitted->MLTree->LogLikelihood), 1e-6);
}

// Memory running out anywhere in the search (here: the copies of the model
// that the tree's threads need) ends it with the message, shown once through
// the analyzer's UI, and a False result; without a UI nothing is shown.
TEST(MLTreeSearch, RunningOutOfMemoryShowsTheMessageAndReturnsFalse) {
    const TTreeData truth = RandomTree(8, 3);
    const std::vector<std::string> seqs = SimulateAlignment(truth, 100, 4);
    for (const bool withUI : {true, false}) {
        auto a = MakeAnalyzer(seqs, &truth, 2, 1);
        a->CreateMLTree();
        ASSERT_NE(a->MLTree, nullptr);
        a->MLTree->CopyModel =
            [](const TGammaRateVariationModel*) -> std::unique_ptr<TGammaRateVariationModel> {
            throw std::bad_alloc();
        };
        TRecordingUI ui;
        a->UI = withUI ? &ui : nullptr;
        testing::TCountingDispatcher dispatcher;
        EXPECT_FALSE(a->SearchMLTree(false));
        if (!withUI) {
            EXPECT_TRUE(ui.Dialogs.empty());
            continue;
        }
        ASSERT_EQ(ui.Dialogs.size(), 1u);
        EXPECT_EQ(ui.Dialogs[0].Text, SearchOutOfMemoryMessage);
        EXPECT_EQ(ui.Dialogs[0].Kind, mtError);
        EXPECT_EQ(ui.Dialogs[0].Buttons, mbOK);
    }
}

// One node examined on its own: how many regraft pairs each depth saw.
struct TWalkCase {
    std::string Name;
    std::int32_t Level;
    bool LongFirstBranch; // p's branch passes the path test once, not twice
    std::vector<std::int64_t> Evaluations;
};
void PrintTo(const TWalkCase& c, std::ostream* os) {
    *os << c.Name;
}

class Walks : public ::testing::TestWithParam<TWalkCase> {};

// A balanced tree of n taxa (a power of 2): every node far from the tips and
// the root has every neighbour a walk may step to.
TTreeData BalancedTree(std::int32_t n) {
    TTreeData tree(n, true, false, false);
    std::vector<std::int32_t> level;
    for (std::int32_t i = 0; i < n; ++i)
        level.push_back(i);
    std::int32_t next = 0;
    while (level.size() > 1) {
        std::vector<std::int32_t> up;
        for (std::size_t k = 0; k + 1 < level.size(); k += 2) {
            tree.SetNode(next, level[k], level[k + 1]);
            up.push_back(n + next);
            ++next;
        }
        level = up;
    }
    for (std::int32_t i = 0; i < 2 * n - 2; ++i)
        tree.SetBLen(i, 0.05);
    return tree;
}

TEST_P(Walks, ReachTheDepthsTheirLevelAllows) {
    const TWalkCase& c = GetParam();
    const std::int32_t n = 128;
    const TTreeData start = BalancedTree(n);
    // Data of another tree, so that regrafts improve the start.
    const std::vector<std::string> seqs = SimulateAlignment(RandomTree(n, 5), 60, 2);
    auto a = MakeAnalyzer(seqs, &start, 1, c.Level);
    a->CreateMLTree();
    TMLTree& tree = *a->MLTree;
    // No variances: every step passes the path test, except where p's
    // branch is made long against its error (3 errors: one pass, two fail).
    for (std::size_t i = 0; i + 1 < tree.Node.size(); ++i)
        tree.Node[i]->vb = 0;
    // p: three levels above the tips, four below the root.
    TMLTreeNode* p = tree.Node[static_cast<std::size_t>(n)]->anc->anc;
    if (c.LongFirstBranch) {
        p->vb = 1e-4L;
        p->blen = 3 * std::sqrt(p->vb);
    }
    tree.Initialize(false);
    tree.ComputeLUpAll();
    TMLTreeSearch main(*a);
    TMLTreeSearchOnNodeThread worker(*a, 0);
    ASSERT_TRUE(worker.Initialize());
    worker.SearchOnNode(*p);
    EXPECT_EQ(worker.EvaluationsAtDepth, c.Evaluations);
    EXPECT_FALSE(worker.SwapList.empty());
    // Every recorded move names the moved subtree and a regraft of its depth.
    for (const auto& m : worker.SwapList) {
        EXPECT_EQ(m->NodeIds[2], p->anc->des1 == p ? p->anc->des2->index : p->anc->des1->index);
        EXPECT_GT(m->LogL, a->Settings().DeltaL);
        EXPECT_LE(m->Size, 2 * c.Level + 3);
    }
    // The gains are those of the whole tree: each move made alone, with its
    // lengths, gains what its record says.
    const long double L0 = tree.LogLikelihood;
    TTreeData saved(n, true, true, false);
    tree.GetTreeData(saved);
    for (const auto& m : worker.SwapList) {
        tree.SetTreeData(saved);
        tree.Initialize(false);
        for (std::size_t i = 0; i + 1 < tree.Node.size(); ++i)
            tree.Node[i]->Marked = true;
        ASSERT_TRUE(main.ApplyMove(*m));
        main.RecomputeMovedTree();
        EXPECT_NEAR(static_cast<double>(tree.LogLikelihood - L0), static_cast<double>(m->LogL),
                    1e-6 * std::fabs(static_cast<double>(L0)))
            << "kind " << m->Kind << " size " << m->Size;
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, Walks,
                         ::testing::Values(
                             // Level 1: the two regrafts onto p's children only.
                             TWalkCase{"level1", 1, false, {0, 0, 1}},
                             // Level 3: down at depths 2, 3 and 4; up at 3 and 4, none at 2.
                             TWalkCase{"level3", 3, false, {0, 0, 1, 2 + 2, 4 + 3}},
                             // The first branch counts twice: the down walk stops after depth 2.
                             TWalkCase{"level3_long_first_branch", 3, true, {0, 0, 1, 2, 3}}),
                         [](const auto& info) { return info.param.Name; });

} // namespace
} // namespace zelk::test
