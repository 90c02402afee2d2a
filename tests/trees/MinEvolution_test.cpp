/*
 * Checks the branch length fit and the tree search built on it against distances whose answer is
 * known beforehand. Most tests turn a fixed six-taxon tree into its path distances, so the fit
 * must give back that tree's lengths and the search must reach its topology from several starts.
 * Three-taxon matrices, solvable by hand, pin down where the root edge's length goes. Results are
 * compared as unrooted splits, because the functions settle the root on the last taxon's pendant
 * branch wherever it was before. Too few taxa and malformed trees must throw.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "core/ZelkUtils_NV.h"
#include "tests/trees/TreeSplits.h"
#include "trees/MMinEvolution.h"
#include "trees/MNeighborJoining.h"
#include "trees/MTreeData.h"

namespace zelk {
namespace {

using testing::MatrixOf;
using testing::PathDistances;
using testing::TreeOf;
using testing::UnrootedSplits;

void ExpectSameSplits(const std::map<std::string, double>& got,
                      const std::map<std::string, double>& want, double tol) {
    // Equal sizes plus every wanted split being found make the two key sets identical. A failed
    // ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [split, length] : want) {
        ASSERT_TRUE(got.count(split)) << split;
        EXPECT_NEAR(got.at(split), length, tol) << split;
    }
}

// Six taxa: (((0:1,1:2):1,(2:1.5,3:0.5):2):0.7,(4:1.2,5:0.9):0.3).
TTreeData TrueSixTaxa() {
    // Pair i forms node 6 + i, so {6, 7} is node 8 and the last pair, {8, 9}, is the root, node
    // 10. The lengths follow record numbers 0 to 9; the root has none.
    return TreeOf(6, {{0, 1}, {2, 3}, {6, 7}, {4, 5}, {8, 9}},
                  {1, 2, 1.5, 0.5, 1.2, 0.9, 1, 2, 0.7, 0.3});
}

TEST(OLSBranchLengths, AdditiveMatrixGivesTheTrueLengths) {
    const TTreeData truth = TrueSixTaxa();
    TSquareMatrix d = PathDistances(truth);
    for (std::int32_t i = 0; i < 6; ++i)
        d[i][i] = 5; // zeroed by the fit
    // Only the topology is passed on, so the lengths must come from the matrix.
    TTreeData tree = TreeOf(6, truth.Nodes());
    const double length = OLSBranchLengths(tree, d);
    // The root edge is divided as 0.7 + 0.3 in the truth and 1.0 + 0 in the fit, so a comparison
    // of rooted branches would fail.
    ExpectSameSplits(UnrootedSplits(tree), UnrootedSplits(truth), 1e-12);
    EXPECT_NEAR(length, std::accumulate(tree.BLens().begin(), tree.BLens().end(), 0.0), 1e-12);
    EXPECT_NEAR(length, 11.1, 1e-12);
    for (std::int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(d[i][i], 0);
    // Node 9, the old root's child on the path to taxon 5, gets 0; node 8
    // carries the whole root edge.
    EXPECT_EQ(tree.GetBLen(9), 0);
    EXPECT_NEAR(tree.GetBLen(8), 1.0, 1e-12);
    EXPECT_NEAR(tree.GetBLen(5), 0.9, 1e-12);
}

TEST(OLSBranchLengths, ThreeTaxaGiveTheStarLengths) {
    // The pendant lengths are (3 + 4 - 5) / 2 = 1, (3 + 5 - 4) / 2 = 2 and (4 + 5 - 3) / 2 = 3,
    // which add up to 6.
    auto d = MatrixOf({{0, 3, 4}, {3, 0, 5}, {4, 5, 0}});
    // Taxon 2 is a child of the root: its branch is 0, node 3 carries it.
    TTreeData rooted = TreeOf(3, {{0, 1}, {2, 3}});
    EXPECT_NEAR(OLSBranchLengths(rooted, d), 6, 1e-12);
    EXPECT_EQ(rooted.BLens(), (std::vector<double>{1, 2, 0, 3}));
    // Taxon 2 below node 3: its own branch holds its pendant length.
    TTreeData other = TreeOf(3, {{1, 2}, {0, 3}});
    EXPECT_NEAR(OLSBranchLengths(other, d), 6, 1e-12);
    EXPECT_NEAR(other.GetBLen(0), 1, 1e-12);
    EXPECT_NEAR(other.GetBLen(1), 2, 1e-12);
    EXPECT_NEAR(other.GetBLen(2), 3, 1e-12);
    // Node 3 is the root's child on the path to taxon 2, so it gets the 0 and taxon 0 carries the
    // whole root edge.
    EXPECT_EQ(other.GetBLen(3), 0);
    EXPECT_EQ(other.Nodes(), (std::vector<TNodePair>{{1, 2}, {0, 3}}));
}

TEST(OLSBranchLengths, TooFewTaxaOrABrokenTreeAreErrors) {
    auto d2 = MatrixOf({{0, 1}, {1, 0}});
    TTreeData two = TreeOf(2, {{0, 1}});
    EXPECT_THROW(OLSBranchLengths(two, d2), Exception);
    auto d3 = MatrixOf({{0, 3, 4}, {3, 0, 5}, {4, 5, 0}});
    // Taxon 1 has two parents and taxon 2 has none.
    TTreeData broken = TreeOf(3, {{0, 1}, {1, 3}});
    EXPECT_THROW(OLSBranchLengths(broken, d3), Exception);
    // Nodes 3 and 4 are each a child of the other, so a walk up from taxon 0 would never reach a
    // root.
    TTreeData cycle = TreeOf(3, {{0, 4}, {1, 3}});
    EXPECT_THROW(OLSBranchLengths(cycle, d3), Exception);
}

struct TStartCase {
    const char* name;
    std::vector<TNodePair> pairs;
};
void PrintTo(const TStartCase& c, std::ostream* os) {
    *os << c.name;
}

class SearchMEFromNear : public ::testing::TestWithParam<TStartCase> {};

TEST_P(SearchMEFromNear, FindsTheTrueTreeOfAnAdditiveMatrix) {
    const TTreeData truth = TrueSixTaxa();
    const TSquareMatrix d = PathDistances(truth);
    // The search rewrites pairs and blen in place, so it works on a copy of the constant
    // parameter.
    std::vector<TNodePair> pairs = GetParam().pairs;
    std::vector<double> blen(10, 0.0);
    const double length = SearchMETree(pairs, blen, 6, d);
    EXPECT_NEAR(length, 11.1, 1e-10);
    const TTreeData result = TreeOf(6, pairs, blen);
    ASSERT_TRUE(result.IsWellFormed());
    ExpectSameSplits(UnrootedSplits(result), UnrootedSplits(truth), 1e-10);
    // Rooted on the pendant branch of taxon 5.
    EXPECT_EQ(pairs[4].des1, 5);
    // With 0 here, taxon 5's length of 0.9 has to lie on the other root child for the split check
    // above to hold.
    EXPECT_EQ(blen[5], 0);
}

// The starts range from near to far: the first has all three inner splits of the truth,
// OneInterchange keeps only {0,1}, GrandchildrenSwapped only {4,5}, and the last two keep none.
INSTANTIATE_TEST_SUITE_P(
    Starts, SearchMEFromNear,
    ::testing::Values(TStartCase{"TheTrueTree", {{0, 1}, {2, 3}, {6, 7}, {4, 5}, {8, 9}}},
                      TStartCase{"OneInterchange", {{0, 1}, {2, 4}, {6, 7}, {3, 5}, {8, 9}}},
                      TStartCase{"GrandchildrenSwapped", {{0, 2}, {1, 3}, {6, 7}, {4, 5}, {8, 9}}},
                      TStartCase{"TwoInterchanges", {{0, 4}, {2, 1}, {6, 7}, {3, 5}, {8, 9}}},
                      TStartCase{"Caterpillar", {{0, 5}, {6, 2}, {7, 4}, {8, 1}, {9, 3}}}));

TEST(SearchMETree, ThreeTaxaOnlyReroot) {
    auto d = MatrixOf({{0, 3, 4}, {3, 0, 5}, {4, 5, 0}});
    std::vector<TNodePair> pairs = {{1, 2}, {0, 3}};
    std::vector<double> blen(4, 0.0);
    EXPECT_NEAR(SearchMETree(pairs, blen, 3, d), 6, 1e-12);
    // Three taxa have a single unrooted topology, so only the root moves: from taxon 0's branch to
    // that of taxon 2.
    EXPECT_EQ(pairs[1], (TNodePair{2, 3}));
    const TTreeData tree = TreeOf(3, pairs, blen);
    EXPECT_TRUE(tree.IsWellFormed());
    // Taxon 0 is written as 0 in these keys, so its own branch appears as the other side, "011".
    ExpectSameSplits(UnrootedSplits(tree), {{"010", 2}, {"001", 3}, {"011", 1}}, 1e-12);
}

TEST(SearchMETree, BadInputsAreErrors) {
    auto d2 = MatrixOf({{0, 1}, {1, 0}});
    std::vector<TNodePair> two = {{0, 1}};
    std::vector<double> blen2(2, 0.0);
    EXPECT_THROW(SearchMETree(two, blen2, 2, d2), Exception);
    // Record 4 hangs below record 3: the last pair is not the root.
    auto d3 = MatrixOf({{0, 3, 4}, {3, 0, 5}, {4, 5, 0}});
    std::vector<TNodePair> pairs = {{0, 4}, {1, 2}};
    std::vector<double> blen(4, 0.0);
    EXPECT_THROW(SearchMETree(pairs, blen, 3, d3), Exception);
    // A refused start comes back unchanged.
    EXPECT_EQ(pairs, (std::vector<TNodePair>{{0, 4}, {1, 2}}));
}

TEST(MakeMETree, JoinsThenSearches) {
    const TTreeData truth = TrueSixTaxa();
    TSquareMatrix d = PathDistances(truth);
    // No pairs are supplied, so the topology must come from the distances alone.
    TTreeData tree(6, true, false, false);
    EXPECT_NEAR(MakeMETree(tree, d), 11.1, 1e-10);
    ExpectSameSplits(UnrootedSplits(tree), UnrootedSplits(truth), 1e-10);
    TTreeData two(2, true, false, false);
    auto d2 = MatrixOf({{0, 1}, {1, 0}});
    EXPECT_THROW(MakeMETree(two, d2), Exception);
}

} // namespace
} // namespace zelk
