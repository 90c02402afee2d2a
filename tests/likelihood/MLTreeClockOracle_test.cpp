// The global clock on trees far from clock-like (tools/likelihood/
// make_nonclock_fixtures.R: random rooted trees of 30 to 80 taxa, 1,000 to
// 3,000 sites simulated under HKY+G and GTR+G, some with invariant sites)
// reaches the maximum of PAML's baseml from its default start, and the clock
// test's statistic is the difference of the two maxima.
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/ZelkUtils_Math.h"
#include "likelihood/MLHKYModels.h"
#include "likelihood/MLNucModels.h"
#include "tests/likelihood/MLTreeFixtures.h"

namespace zelk::test {
namespace {

const TLnLFixture& Set(const std::string& name) {
    return FixtureNamed("clock_nonclock_oracles.txt", name);
}

std::unique_ptr<TGammaRateVariationModel> ModelOf(const TLnLFixture& set) {
    std::unique_ptr<TGammaRateVariationModel> m;
    if (set.values.at("gtr")[0] != 0)
        m = std::make_unique<TGTRModel>(false, 4, 0.0L);
    else
        m = std::make_unique<THKYModel>(false, 4, 0.0L);
    m->SetParamsFromSeqs(set.seqs);
    return m;
}

class GlobalClockOnNonClockTrees : public ::testing::TestWithParam<std::string> {};

TEST_P(GlobalClockOnNonClockTrees, ReachBasemlsMaximumAndTheStatisticOfTheTwoMaxima) {
    const TLnLFixture& set = Set(GetParam());
    auto model = ModelOf(set);
    TTreeData record = set.Record();
    TMLTree tree(set.seqs, record, *model, 4);
    tree.Initialize(true);
    ASSERT_TRUE(tree.Optimize({}, ""));
    const double free = static_cast<double>(tree.LogLikelihood);
    TRandomState random;
    EXPECT_EQ(tree.MakeClockTree(record, true, {}, 0, 0.0L, false, {}, random), 1);
    const double clock = static_cast<double>(tree.LogLikelihood);
    const double baseml = static_cast<double>(set.values.at("lnl_baseml_clock")[0]);
    const double basemlFree = static_cast<double>(set.values.at("lnl_baseml_noclock")[0]);
    EXPECT_GE(clock, baseml - 0.01);
    EXPECT_LE(clock, baseml + 0.01);
    EXPECT_NEAR(static_cast<double>(tree.ComputeLogLikelihood()), clock, 1e-6);
    // The statistic of the clock test from the two maxima.
    EXPECT_NEAR(free - clock, basemlFree - baseml, 0.005);
}

INSTANTIATE_TEST_SUITE_P(Baseml, GlobalClockOnNonClockTrees,
                         ::testing::Values("hky30", "hky40", "hky55i", "gtr35", "gtr50i", "gtr65",
                                           "hky80"),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace zelk::test
