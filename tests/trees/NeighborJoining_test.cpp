#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "core/ZelkUtils_NV.h"
#include "tests/trees/TreeSplits.h"
#include "trees/MNeighborJoining.h"
#include "trees/MTreeData.h"

namespace zelk {
namespace {

using testing::MatrixOf;
using testing::RowsOf;
using testing::UnrootedSplits;

TTreeData NewTree(std::int32_t n) {
    return TTreeData(n, true, false, false);
}

TEST(NeighborJoining, TwoTaxaGiveHalfTheDistanceEach) {
    auto d = MatrixOf({{0, 3}, {3, 0}});
    TTreeData tree = NewTree(2);
    MakeNJTree(tree, d);
    EXPECT_EQ(tree.GetNode(0), (TNodePair{0, 1}));
    EXPECT_DOUBLE_EQ(tree.GetBLen(0), 1.5);
    EXPECT_DOUBLE_EQ(tree.GetBLen(1), 1.5);
    EXPECT_EQ(tree.FindRoot(), 2);
}

// Three taxa: every Q is equal, so the last pair of the scan, positions
// (2, 1), is joined first with n-2 = 1 in the branch formula.
TEST(NeighborJoining, ThreeTaxaJoinTheLastPairFirst) {
    auto d = MatrixOf({{0, 3, 4}, {3, 0, 5}, {4, 5, 0}});
    TTreeData tree = NewTree(3);
    MakeNJTree(tree, d);
    EXPECT_EQ(tree.GetNode(0), (TNodePair{1, 2}));
    EXPECT_EQ(tree.GetNode(1), (TNodePair{0, 3}));
    EXPECT_DOUBLE_EQ(tree.GetBLen(1), 2);
    EXPECT_DOUBLE_EQ(tree.GetBLen(2), 3);
    EXPECT_DOUBLE_EQ(tree.GetBLen(0), 0.5);
    EXPECT_DOUBLE_EQ(tree.GetBLen(3), 0.5);
}

TEST(NeighborJoining, EqualDistancesJoinTheLastPositionsEachTime) {
    auto d = MatrixOf({{0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 0}});
    TTreeData tree = NewTree(4);
    MakeNJTree(tree, d);
    EXPECT_EQ(tree.GetNode(0), (TNodePair{2, 3}));
    EXPECT_EQ(tree.GetNode(1), (TNodePair{1, 4}));
    EXPECT_EQ(tree.GetNode(2), (TNodePair{0, 5}));
}

// An additive matrix of the tree ((0:1,1:2):1.5,2:0.5,(3:1,4:3):2) gives the
// tree back with its edge lengths.
TEST(NeighborJoining, AdditiveMatrixGivesTheTreeBack) {
    auto d = MatrixOf({{0, 3, 3, 5.5, 7.5},
                       {3, 0, 4, 6.5, 8.5},
                       {3, 4, 0, 3.5, 5.5},
                       {5.5, 6.5, 3.5, 0, 4},
                       {7.5, 8.5, 5.5, 4, 0}});
    const std::map<std::string, double> expected = {
        {"01000", 2}, {"00100", 0.5}, {"00010", 1},   {"00001", 3},
        {"01111", 1}, {"00011", 2},   {"00111", 1.5},
    };
    TTreeData tree = NewTree(5);
    MakeNJTree(tree, d);
    ASSERT_TRUE(tree.IsWellFormed());
    const auto splits = UnrootedSplits(tree);
    ASSERT_EQ(splits.size(), expected.size());
    for (const auto& [split, length] : expected) {
        ASSERT_TRUE(splits.count(split)) << split;
        EXPECT_NEAR(splits.at(split), length, 1e-12) << split;
    }
}

TEST(NeighborJoining, BuildsFromTheLowerTriangleAndRestoresItFromTheUpper) {
    // Lower triangle: the additive matrix above; upper: something else.
    const std::vector<std::vector<double>> rows = {
        {0, 9, 9, 9}, {3, 0, 9, 9}, {4, 5, 0, 9}, {6, 7, 2, 0}};
    auto d = MatrixOf(rows);
    TTreeData tree = NewTree(4);
    MakeNJTree(tree, d);
    // d(0,1)=3, d(2,3)=2: taxa 2 and 3 join.
    const auto splits = UnrootedSplits(tree);
    EXPECT_TRUE(splits.count("0011"));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(d[i][j], i > j ? rows[j][i] : rows[i][j]) << i << "," << j;
}

TEST(NeighborJoining, NegativeLengthsStayAsComputed) {
    // d(0,1) far larger than the detour through 2 forces a negative branch.
    auto d = MatrixOf({{0, 10, 1, 5}, {10, 0, 1, 5}, {1, 1, 0, 5}, {5, 5, 5, 0}});
    TTreeData tree = NewTree(4);
    MakeNJTree(tree, d);
    EXPECT_TRUE(tree.HasNegativeBranchLengths());
}

TEST(NeighborJoining, NonFiniteDistanceIsAnErrorAndChangesNothing) {
    for (const double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        const std::vector<std::vector<double>> rows = {{0, 1, 2}, {1, 0, 3}, {2, bad, 0}};
        auto d = MatrixOf(rows);
        TTreeData tree = NewTree(3);
        const TTreeData before = tree;
        try {
            MakeNJTree(tree, d);
            FAIL() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.HelpContext(), HC_Missing_Or_Invalid_Distances);
            EXPECT_NE(e.Message().find("taxa 2 and 3"), std::string::npos) << e.Message();
        }
        EXPECT_EQ(tree.Nodes(), before.Nodes());
        EXPECT_EQ(tree.BLens(), before.BLens());
        EXPECT_EQ(d[1][2], 3);
    }
}

TEST(NeighborJoining, FirstNonFiniteDistanceAnywhereIsNamed) {
    // Far along a row, of either sign, after an earlier bad row; the
    // largest finite distance is no error.
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::int32_t row, column;
        double bad;
        const char* taxa;
    } cases[] = {{6, 5, -inf, "taxa 6 and 7"},
                 {7, 2, std::numeric_limits<double>::quiet_NaN(), "taxa 3 and 8"},
                 {5, 0, inf, "taxa 1 and 6"}};
    for (const auto& c : cases) {
        auto d = MatrixOf(std::vector<std::vector<double>>(9, std::vector<double>(9, 1.0)));
        for (std::int32_t i = 0; i < 9; ++i)
            d[i][i] = 0;
        d[c.row][c.column] = c.bad;
        d[8][7] = c.bad; // a later row: the first one is named
        d[2][1] = std::numeric_limits<double>::max();
        TTreeData tree = NewTree(9);
        try {
            MakeNJTree(tree, d);
            FAIL() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.HelpContext(), HC_Missing_Or_Invalid_Distances);
            EXPECT_NE(e.Message().find(c.taxa), std::string::npos) << e.Message();
        }
    }
}

TEST(NeighborJoining, BadArgumentsAreErrors) {
    auto small = MatrixOf({{0, 1}, {1, 0}});
    TTreeData three = NewTree(3);
    EXPECT_THROW(MakeNJTree(three, small), Exception);
    auto d = MatrixOf({{0, 1}, {1, 0}});
    TTreeData noLengths(2, false, false, false);
    EXPECT_THROW(MakeNJTree(noLengths, d), Exception);
    TTreeData two = NewTree(2);
    EXPECT_THROW(MakeNJTree(two, d, true, nullptr), Exception);
}

TEST(NeighborJoining, RandomTieBreakDrawsFromTheGivenGenerator) {
    const std::vector<std::vector<double>> equal(6, std::vector<double>(6, 1.0));
    std::set<std::string> seen;
    for (std::int32_t seed = 1; seed <= 20; ++seed) {
        TRandomState a, b;
        SetRandomSeed(a, seed);
        SetRandomSeed(b, seed);
        auto d1 = MatrixOf(equal);
        auto d2 = MatrixOf(equal);
        TTreeData t1 = NewTree(6), t2 = NewTree(6);
        MakeNJTree(t1, d1, true, &a);
        MakeNJTree(t2, d2, true, &b);
        EXPECT_TRUE(t1.IsWellFormed());
        EXPECT_EQ(t1.Nodes(), t2.Nodes()) << "seed " << seed;
        EXPECT_EQ(Ran1(a), Ran1(b));
        std::string key;
        for (const TNodePair& pr : t1.Nodes())
            key += std::to_string(pr.des1) + "," + std::to_string(pr.des2) + ";";
        seen.insert(key);
    }
    EXPECT_GT(seen.size(), 5u);
}

// With d(i, j) = 0 lambda is 0.5, so the first reduction is the plain one:
// taxa 0 and 1 (distance 0) join first, and the second join is the same too.
TEST(LambdaNeighborJoining, ZeroDistanceReducesLikePlainJoining) {
    const std::vector<std::vector<double>> rows = {
        {0, 0, 4, 5, 6}, {0, 0, 4, 5, 6}, {4, 4, 0, 3, 4}, {5, 5, 3, 0, 3}, {6, 6, 4, 3, 0}};
    auto d1 = MatrixOf(rows);
    auto d2 = MatrixOf(rows);
    TTreeData a = NewTree(5), b = NewTree(5);
    MakeNJTree(a, d1);
    MakeLambdaNJTree(b, d2);
    ASSERT_EQ(a.GetNode(0), (TNodePair{0, 1}));
    ASSERT_EQ(a.GetNode(1), b.GetNode(1));
    for (const std::int32_t v : {0, 1, a.GetNode(1).des1, a.GetNode(1).des2})
        EXPECT_EQ(a.GetBLen(v), b.GetBLen(v)) << v;
}

// Lambda is not clamped: rows far apart in their sums give lambda outside
// [0, 1] and a tree different from plain joining.
TEST(LambdaNeighborJoining, LambdaIsNotClamped) {
    const std::vector<std::vector<double>> rows = {
        {0, 0.1, 5, 5, 5}, {0.1, 0, 1, 1, 1}, {5, 1, 0, 1, 1}, {5, 1, 1, 0, 1}, {5, 1, 1, 1, 0}};
    auto d1 = MatrixOf(rows);
    auto d2 = MatrixOf(rows);
    TTreeData a = NewTree(5), b = NewTree(5);
    MakeNJTree(a, d1);
    MakeLambdaNJTree(b, d2);
    EXPECT_EQ(a.Nodes()[0], b.Nodes()[0]);
    EXPECT_NE(a.BLens(), b.BLens());
}

struct TFillCase {
    const char* name;
    std::vector<std::vector<double>> in;
    std::vector<std::vector<double>> out;
};

void PrintTo(const TFillCase& c, std::ostream* os) {
    *os << c.name;
}

class FillMissing : public ::testing::TestWithParam<TFillCase> {};

TEST_P(FillMissing, FillsAsTabled) {
    auto d = MatrixOf(GetParam().in);
    FillMissingDistances(d, d.Dim());
    EXPECT_EQ(RowsOf(d), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Cases, FillMissing,
                         ::testing::Values(
                             // Nearest of 1 is 2, of 0 is 2; D[1][2] is taken for (1, 0).
                             TFillCase{"FromTheNeighbourOfJ",
                                       {{0, -1, 1}, {-1, 0, 2}, {1, 2, 0}},
                                       {{0, 2, 1}, {2, 0, 2}, {1, 2, 0}}},
                             // Ties go to the later taxon: taxon 2 (not 1) is 3's nearest, so
                             // D[2][0] = 6 is taken.
                             TFillCase{"TiesGoToTheLaterTaxon",
                                       {{0, 4, 6, -1}, {4, 0, 7, 1}, {6, 7, 0, 1}, {-1, 1, 1, 0}},
                                       {{0, 4, 6, 6}, {4, 0, 7, 1}, {6, 7, 0, 1}, {6, 1, 1, 0}}},
                             // Distances above 10 are never neighbours: both stay at taxon 0 and
                             // the entry ends as 0.
                             TFillCase{"AboveTenEndsAtZero",
                                       {{0, -1, 20}, {-1, 0, 30}, {20, 30, 0}},
                                       {{0, 0, 20}, {0, 0, 30}, {20, 30, 0}}},
                             // A gap only in the upper triangle is left alone.
                             TFillCase{"UpperOnlyUntouched",
                                       {{0, -1, 1}, {2, 0, 2}, {1, 2, 0}},
                                       {{0, -1, 1}, {2, 0, 2}, {1, 2, 0}}}));

} // namespace
} // namespace zelk
