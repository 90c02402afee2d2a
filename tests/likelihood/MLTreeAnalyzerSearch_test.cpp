// The starting tree of a search and moving the root of a likelihood tree.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "likelihood/MLModels.h"
#include "likelihood/MLTree.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "tests/likelihood/MLSettingsFixture.h"
#include "tests/likelihood/MLTreeFixtures.h"
#include "trees/MTreeData.h"

namespace zelk::test {
namespace {

using TEdges =
    std::map<std::pair<std::int32_t, std::int32_t>, std::tuple<long double, long double, bool>>;

// The edges of the unrooted tree (the two root branches as one: summed
// length, the larger variance, fixed when both are) with their lengths,
// variances and Fixed flags.
TEdges UnrootedEdges(const TMLTree& tree) {
    TEdges edges;
    const TMLTreeNode& root = *tree.Root;
    for (std::int32_t i = 0; i < 2 * tree.NoOfSeqs - 1; ++i) {
        const TMLTreeNode& y = *tree.Node[static_cast<std::size_t>(i)];
        if (&y == &root)
            continue;
        if (y.anc == &root) {
            if (root.des1 != &y)
                continue;
            const TMLTreeNode& z = *root.des2;
            edges[{std::min(y.index, z.index), std::max(y.index, z.index)}] = {
                y.blen + z.blen, std::max(y.vb, z.vb), y.Fixed && z.Fixed};
        } else {
            edges[{std::min(y.index, y.anc->index), std::max(y.index, y.anc->index)}] = {
                y.blen, y.vb, y.Fixed};
        }
    }
    return edges;
}

// Every node's children point back at it, and depths follow the children.
void ExpectConsistent(const TMLTreeNode& x) {
    if (x.IsOTU())
        return;
    EXPECT_EQ(x.des1->anc, &x) << x.index;
    EXPECT_EQ(x.des2->anc, &x) << x.index;
    ExpectConsistent(*x.des1);
    ExpectConsistent(*x.des2);
    EXPECT_EQ(x.depth, 1 + std::max(x.des1->depth, x.des2->depth)) << x.index;
}

struct TRootCase {
    std::string Name;
    std::int32_t Node; // index of x; -1 and -2: the root's first and second child
};
void PrintTo(const TRootCase& c, std::ostream* os) {
    *os << c.Name;
}

class ChangeRootCases : public ::testing::TestWithParam<TRootCase> {};

TEST_P(ChangeRootCases, KeepsTheUnrootedTreeAndItsLikelihood) {
    const std::int32_t n = 9;
    const auto seqs = RandomAlignment(n, 150, "ACGT", 41, 0.7);
    THKYModel model(false, 1, 0.0L);
    model.SetParamsFromSeqs(seqs);
    TMLTree tree(seqs, RandomTree(n, 41), model, 1);
    tree.Initialize(false);
    // Some fixed branches and a variance on each, so the flags and the
    // variances are seen to travel with their edges.
    for (std::size_t i = 0; i < static_cast<std::size_t>(2 * n - 1); i += 3)
        tree.Node[i]->Fixed = true;
    for (std::size_t i = 0; i < static_cast<std::size_t>(2 * n - 1); ++i)
        tree.Node[i]->vb = 1e-4L * static_cast<long double>(i + 1);
    const long double before = tree.LogLikelihood;
    const TEdges edges = UnrootedEdges(tree);
    TMLTreeNode& root = *tree.Root;
    TMLTreeNode* x = GetParam().Node == -1 ? root.des1
                     : GetParam().Node == -2
                         ? root.des2
                         : tree.Node[static_cast<std::size_t>(GetParam().Node)].get();
    ASSERT_NE(x, &root);
    const long double xLen = x->blen;
    TMLTreeAnalyzer::ChangeRoot(root, *x);
    EXPECT_EQ(root.des1, x);
    EXPECT_EQ(x->blen, 0.0L);
    EXPECT_EQ(x->vb, 0.0L);
    if (GetParam().Node >= 0) {
        EXPECT_EQ(root.des2->blen, xLen);
    }
    ExpectConsistent(root);
    EXPECT_EQ(UnrootedEdges(tree), edges);
    // A reversible model gives the same likelihood wherever the root sits.
    tree.Initialized = false;
    tree.Initialize(false);
    EXPECT_NEAR(static_cast<double>(tree.LogLikelihood / before), 1.0, 1e-12);
}

// The root's children, and tips and internal nodes one to several branches
// below them.
INSTANTIATE_TEST_SUITE_P(Places, ChangeRootCases,
                         ::testing::Values(TRootCase{"root_first_child", -1},
                                           TRootCase{"root_second_child", -2},
                                           TRootCase{"tip_0", 0}, TRootCase{"tip_5", 5},
                                           TRootCase{"tip_8", 8}, TRootCase{"pair_9", 9},
                                           TRootCase{"pair_12", 12}),
                         [](const auto& info) { return info.param.Name; });

// An analyzer on generated data with a user tree; its statuses are recorded.
struct TSearchSetup {
    std::vector<std::pair<std::int32_t, std::string>> Calls;
    std::unique_ptr<TMLTreeAnalyzer> A;
    explicit TSearchSetup(bool withTree) {
        const std::int32_t n = 8;
        const auto seqs = RandomAlignment(n, 200, "ACGT", 43, 0.7);
        auto model = std::make_unique<THKYModel>(false, 1, 0.0L);
        model->SetParamsFromSeqs(seqs);
        A = std::make_unique<TMLTreeAnalyzer>(
            seqs, withTree ? std::make_unique<TTreeData>(RandomTree(n, 43)) : nullptr,
            std::move(model),
            SettingsOf(2, [&](TMLAnalyzerSettings& s) { s.InitialTreeOption = 0; }));
        A->OnProgress = [this](std::int32_t p, const std::string& s) {
            Calls.emplace_back(p, s);
            return false;
        };
    }
    bool Saw(const std::string& status) const {
        return std::any_of(Calls.begin(), Calls.end(),
                           [&](const auto& c) { return c.second == status; });
    }
};

TEST(MLAnalyzerSearch, AGivenInitialTreeIsKeptUnlessANewOneIsAsked) {
    for (const bool makeNew : {false, true}) {
        TSearchSetup s(true);
        TTreeData given(8, true, false, false);
        ASSERT_TRUE(given.Assign(RandomTree(8, 43)));
        ASSERT_TRUE(s.A->PrepareSearchTree(makeNew));
        // A new initial tree is made only on request.
        EXPECT_EQ(s.Saw("Computing initial parameter values"), makeNew) << makeNew;
        TTreeData now(8, true, true, false);
        s.A->GetTreeData(now);
        bool sameTopology = true;
        for (std::int32_t k = 0; k < 7; ++k)
            sameTopology = sameTopology && now.GetNode(k) == given.GetNode(k);
        if (!makeNew) {
            EXPECT_TRUE(sameTopology);
        }
        EXPECT_EQ(s.Calls.front(),
                  makeNew ? std::make_pair(0, std::string("Computing initial parameter values"))
                          : std::make_pair(0, std::string("Optimizing initial tree")));
    }
}

TEST(MLAnalyzerSearch, WithoutAnInitialTreeOneIsMadeAndTheFitImprovesOnTheStart) {
    TSearchSetup s(false);
    ASSERT_TRUE(s.A->PrepareSearchTree(false));
    EXPECT_TRUE(s.A->HasInitTree());
    EXPECT_TRUE(s.Saw("Computing initial parameter values"));
    const long double fitted = s.A->GetLogLikelihood();
    // The same start without the fit.
    TSearchSetup start(false);
    start.A->Initialize(0);
    start.A->MakeInitialBLens();
    EXPECT_GT(fitted, start.A->MLTree->LogLikelihood);
}

TEST(MLAnalyzerSearch, AStopAtTheStartingTreeEndsBeforeTheOptimisation) {
    TSearchSetup s(true);
    s.A->OnProgress = [&](std::int32_t p, const std::string& status) {
        s.Calls.emplace_back(p, status);
        return status == "Optimizing initial tree";
    };
    EXPECT_FALSE(s.A->PrepareSearchTree(false));
    ASSERT_EQ(s.Calls.size(), 1u);
    const long double stopped = s.A->MLTree->LogLikelihood;
    // Only the starting lengths: the same as the start of an unstopped run.
    TSearchSetup start(true);
    start.A->MakeInitialBLens();
    EXPECT_EQ(stopped, start.A->MLTree->LogLikelihood);
}

} // namespace
} // namespace zelk::test
