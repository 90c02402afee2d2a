// The tree search's moves around the root of its starting tree: a start
// rooted on an interior edge whose interchange is the one move that gains,
// and a simulated set whose neighbour-joining start leaves that move to the
// root's edge.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "likelihood/MLHKYModels.h"
#include "likelihood/MLTree.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/MLTreeNode.h"
#include "tests/likelihood/ModelTestSupport.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"

namespace zelk::test {
namespace {

// Columns of an alignment (one letter per taxon) and how often each occurs.
using TColumns = std::vector<std::pair<std::string, std::int32_t>>;

std::vector<std::string> AlignmentOf(const TColumns& columns) {
    std::vector<std::string> seqs(columns.front().first.size());
    for (const auto& [column, count] : columns)
        for (std::int32_t k = 0; k < count; ++k)
            for (std::size_t t = 0; t < column.size(); ++t)
                seqs[t] += column[t];
    return seqs;
}

// A record of n taxa from its node pairs (node n + i has pair i; the last is
// the root), every branch 0.05 long.
TTreeData TreeOf(std::int32_t n, const std::vector<std::pair<std::int32_t, std::int32_t>>& pairs) {
    TTreeData tree(n, true, false, false);
    for (std::size_t i = 0; i < pairs.size(); ++i)
        tree.SetNode(static_cast<std::int32_t>(i), pairs[i].first, pairs[i].second);
    for (std::int32_t j = 0; j < 2 * n - 2; ++j)
        tree.SetBLen(j, 0.05);
    return tree;
}

// True when the two records have the same unrooted topology.
bool SameTopology(const TTreeData& x, const TTreeData& y) {
    TPartitionList list(x.NoOfOTUs(), 2);
    list.AddTreeWithFreq(x, 0);
    return !list.AddTreeWithFreq(y, 0);
}

std::unique_ptr<TMLTreeAnalyzer> JCAnalyzer(const std::vector<std::string>& seqs,
                                            std::unique_ptr<TTreeData> start, std::int32_t threads,
                                            std::int32_t level) {
    auto model = std::make_unique<TJCModel>(false, 1, 0.0L);
    model->SetParamsFromSeqs(seqs);
    TMLAnalyzerSettings settings;
    settings.ProcessorCount = 8;
    settings.NoOfThreads = threads;
    settings.SearchLevel = level;
    return std::make_unique<TMLTreeAnalyzer>(seqs, std::move(start), std::move(model),
                                             std::move(settings));
}

// A start rooted on an interior edge whose first interchange gives the tree
// the columns support; every other move of the start loses.
struct TRootEdgeCase {
    std::string Name;
    std::int32_t Taxa;
    TColumns Columns;
    std::vector<std::pair<std::int32_t, std::int32_t>> Start; // the root joins the last two
    std::vector<std::pair<std::int32_t, std::int32_t>> Best;
    std::int32_t Threads;
    std::int32_t Level;
};
void PrintTo(const TRootEdgeCase& c, std::ostream* os) {
    *os << c.Name;
}

class RootEdgeInterchange : public ::testing::TestWithParam<TRootEdgeCase> {};

TEST_P(RootEdgeInterchange, IsFoundAndTheSearchEndsOnTheBestTree) {
    const TRootEdgeCase& c = GetParam();
    const std::vector<std::string> seqs = AlignmentOf(c.Columns);
    const TTreeData start = TreeOf(c.Taxa, c.Start);
    const TTreeData best = TreeOf(c.Taxa, c.Best);
    auto given = std::make_unique<TTreeData>(c.Taxa, true, false, false);
    given->Assign(start);
    auto a = JCAnalyzer(seqs, std::move(given), c.Threads, c.Level);
    ASSERT_TRUE(a->PrepareSearchTree(false));
    const long double startLogL = a->MLTree->LogLikelihood;
    // The taxon with the longest branch in the fitted start (a root child's
    // branch is both root branches), the first in index order.
    const TMLTreeNode& root = *a->MLTree->Root;
    std::int32_t longest = 0;
    long double longestLength = -1;
    for (std::int32_t k = 0; k < c.Taxa; ++k) {
        const TMLTreeNode& x = *a->MLTree->Node[static_cast<std::size_t>(k)];
        const long double length = x.anc == &root ? root.des1->blen + root.des2->blen : x.blen;
        if (length > longestLength) {
            longest = k;
            longestLength = length;
        }
    }
    ASSERT_TRUE(a->SearchMLTree(false));
    TTreeData found(c.Taxa, true, true, false);
    a->GetTreeData(found);
    EXPECT_TRUE(SameTopology(found, best));
    EXPECT_GT(a->MLTree->LogLikelihood, startLogL + 1.0L);
    // The result's root sits on that taxon's branch.
    EXPECT_EQ(a->MLTree->Root->des1->index, longest);
    EXPECT_EQ(a->MLTree->Root->des1->blen, 0.0L);
}

// Four taxa: the start's one interior edge holds the root. Six taxa: the
// start ((0,2),(1,3)),(4,5) is rooted on the edge between its two sides, and
// the columns ask for ((0,2),4) beside ((1,3),5), one interchange of that
// edge; the start's other interior edges are the best tree's.
const TColumns FourTaxa = {{"AAAA", 40}, {"CCCC", 20}, {"GGGG", 20}, {"TTTT", 20},
                           {"CACA", 8},  {"GTGT", 4},  {"CCAA", 2},  {"AAAT", 5},
                           {"AATA", 3},  {"ATAA", 2},  {"TAAA", 1}};
const TColumns SixTaxa = {
    {"AAAAAA", 40}, {"CCCCCC", 20}, {"GGGGGG", 20}, {"TTTTTT", 20}, {"CACAAA", 4}, {"GAGAAA", 2},
    {"ACACAA", 4},  {"AGAGAA", 2},  {"CACACA", 4},  {"TGTGTG", 2},  {"AAAACC", 2}, {"AAAAAT", 5},
    {"AAAATA", 2},  {"AAATAA", 1},  {"AATAAA", 1},  {"ATAAAA", 1},  {"TAAAAA", 1}};

INSTANTIATE_TEST_SUITE_P(
    Starts, RootEdgeInterchange,
    ::testing::Values(
        TRootEdgeCase{
            "four_taxa", 4, FourTaxa, {{0, 1}, {2, 3}, {4, 5}}, {{0, 2}, {1, 3}, {4, 5}}, 1, 1},
        TRootEdgeCase{"six_taxa_level_1",
                      6,
                      SixTaxa,
                      {{0, 2}, {1, 3}, {6, 7}, {4, 5}, {8, 9}},
                      {{0, 2}, {6, 4}, {1, 3}, {8, 5}, {7, 9}},
                      1,
                      1},
        TRootEdgeCase{"six_taxa_level_5_two_threads",
                      6,
                      SixTaxa,
                      {{0, 2}, {1, 3}, {6, 7}, {4, 5}, {8, 9}},
                      {{0, 2}, {6, 4}, {1, 3}, {8, 5}, {7, 9}},
                      2,
                      5}),
    [](const auto& info) { return info.param.Name; });

// Ten taxa, 64,800 sites simulated under Jukes-Cantor on a tree with three
// very short interior branches. The neighbour-joining start roots the tree
// on the interior edge whose interchange the best tree needs; a search that
// keeps the root there ends near -316,923.30 at every level, one that moves
// it onto a taxon's branch at -316,907.78.
class TenTaxaSearch : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(TenTaxaSearch, ReachesTheBestTreeFromTheDefaultStart) {
    std::vector<std::string> seqs = ReadFastaSeqs("ten_taxa_64800.fas");
    ASSERT_EQ(seqs.size(), 10u);
    for (std::string& s : seqs)
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    auto a = JCAnalyzer(seqs, nullptr, 4, GetParam());
    ASSERT_TRUE(a->SearchMLTree(false));
    const long double logL = a->MLTree->LogLikelihood;
    std::printf("level %d: lnL %.4Lf\n", GetParam(), logL);
    EXPECT_GE(logL, -316907.78L);
}

INSTANTIATE_TEST_SUITE_P(Levels, TenTaxaSearch, ::testing::Values(1, 3, 5),
                         [](const auto& info) { return "level_" + std::to_string(info.param); });

} // namespace
} // namespace zelk::test
