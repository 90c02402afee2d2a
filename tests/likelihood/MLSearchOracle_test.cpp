// Tree searches from one neighbour-joining start on simulated sets, against
// PhyML's SPR search and IQ-TREE's search from the same start
// (tools/likelihood/make_search_oracles.R wrote the fixture).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "likelihood/MLNucModels.h"
#include "likelihood/MLTree.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "tests/likelihood/MLTreeFixtures.h"
#include "trees/MTreeData.h"

namespace zelk::test {
namespace {

// The nontrivial splits of a rooted record, each as the side without taxon 0.
std::set<std::vector<bool>> Splits(const TTreeData& tree) {
    const std::int32_t n = tree.NoOfOTUs();
    // One row per node, one flag per taxon: rows 0 to n-1 are the taxa, the rest the internal
    // nodes, and the last row, 2n-2, is the root.
    std::vector<std::vector<bool>> below(static_cast<std::size_t>(2 * n - 1),
                                         std::vector<bool>(static_cast<std::size_t>(n)));
    for (std::int32_t i = 0; i < n; ++i)
        below[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] = true;
    // Node n+i's children may come later in the list: fill from the root down.
    std::set<std::vector<bool>> splits;
    // Recurses into both children before merging their rows, so the order of the pairs in the
    // record doesn't matter. A taxon's row is already set and ends the recursion.
    std::function<void(std::int32_t)> fill = [&](std::int32_t x) {
        if (x < n)
            return;
        const TNodePair pair = tree.GetNode(x - n);
        fill(pair.des1);
        fill(pair.des2);
        auto& set = below[static_cast<std::size_t>(x)];
        for (std::size_t k = 0; k < set.size(); ++k)
            set[k] = below[static_cast<std::size_t>(pair.des1)][k] ||
                     below[static_cast<std::size_t>(pair.des2)][k];
    };
    fill(2 * n - 2);
    // The root is left out, since its row holds every taxon and splits nothing.
    for (std::int32_t i = n; i < 2 * n - 2; ++i) {
        std::vector<bool> side = below[static_cast<std::size_t>(i)];
        // Both sides of an edge must give the same key. The root's two children describe one
        // unrooted edge: with pairs (0,1), (2,3), (4,5), node 4 holds {0,1} and flips to {2,3},
        // which is also node 5's row, so the set keeps one entry.
        if (side[0])
            side.flip();
        const auto size = std::count(side.begin(), side.end(), true);
        // A side of 1 or n-1 taxa is a terminal branch, which every tree of these taxa has.
        if (size >= 2 && size <= n - 2)
            splits.insert(side);
    }
    return splits;
}

// Counts the splits found in just one of the two trees; where the roots sit has no effect. With 37
// splits each and 35 shared, the distance is 74 - 70 = 4.
std::int32_t RobinsonFoulds(const TTreeData& a, const TTreeData& b) {
    const auto sa = Splits(a);
    const auto sb = Splits(b);
    std::int32_t shared = 0;
    for (const auto& s : sa)
        shared += sb.count(s) > 0;
    return static_cast<std::int32_t>(sa.size() + sb.size()) - 2 * shared;
}

class SearchOracle : public ::testing::TestWithParam<std::string> {};

TEST_P(SearchOracle, ReachesPhymlsLikelihoodFromTheSameStart) {
    const TLnLFixture& c = FixtureNamed("search_oracles.txt", GetParam());
    const auto n = static_cast<std::int32_t>(c.seqs.size());
    const TTreeData truth = c.Record();
    auto start = std::make_unique<TTreeData>(n, true, false, false);
    const auto& pairs = c.values.at("start");
    // The fixture lists the pairs flat: elements 2i and 2i+1 are the children of node n+i.
    for (std::int32_t i = 0; i < n - 1; ++i)
        start->SetNode(i, static_cast<std::int32_t>(pairs[static_cast<std::size_t>(2 * i)]),
                       static_cast<std::int32_t>(pairs[static_cast<std::size_t>(2 * i + 1)]));
    const auto& blen = c.values.at("start_blen");
    for (std::size_t j = 0; j < blen.size(); ++j)
        start->SetBLen(static_cast<std::int32_t>(j), static_cast<double>(blen[j]));
    auto model = std::make_unique<TGTRModel>(false, 4, 0.0L);
    model->SetParamsFromSeqs(c.seqs);
    TMLAnalyzerSettings settings;
    settings.ProcessorCount = 8;
    settings.NoOfThreads = 2;
    settings.SearchLevel = 3; // the fast SPR search
    // The analyzer takes over start and model, so both pointers are null from here on.
    TMLTreeAnalyzer a(c.seqs, std::move(start), std::move(model), std::move(settings));
    ASSERT_TRUE(a.SearchMLTree(false));
    const long double phyml = c.values.at("lnl_phyml")[0];
    const long double ours = a.MLTree->LogLikelihood;
    TTreeData found(n, true, true, false);
    a.GetTreeData(found);
    const std::int32_t rf = RobinsonFoulds(found, truth);
    std::printf("%s: lnL %.4Lf (phyml %.4Lf, iqtree %.4Lf); RF to the true tree %d (phyml %d, "
                "iqtree %d)\n",
                c.name.c_str(), ours, phyml, c.values.at("lnl_iqtree")[0], rf,
                static_cast<int>(c.values.at("rf_phyml")[0]),
                static_cast<int>(c.values.at("rf_iqtree")[0]));
    // Log-likelihoods are negative, so the slack is taken from the absolute value: at -20000 it is
    // 2, and -20002 still passes.
    EXPECT_GE(ours, phyml - 1e-4L * std::fabs(phyml));
    // Between fully resolved trees, one differing split counts twice, once per tree, so 2 allows
    // one more wrong split than IQ-TREE's tree has.
    EXPECT_LE(rf, static_cast<std::int32_t>(c.values.at("rf_iqtree")[0]) + 2);
}

// Each string is both the fixture's key and the test's name suffix, so it must stay valid in a
// GoogleTest name.
INSTANTIATE_TEST_SUITE_P(Sets, SearchOracle,
                         ::testing::Values("close40", "divergent40", "gapped60"),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace zelk::test
