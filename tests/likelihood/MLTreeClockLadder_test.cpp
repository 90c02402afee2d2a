// The global clock on ladder-shaped trees far from clock-like
// (tools/likelihood/make_ladder_clock_fixtures.py: caterpillars of 50 and 80
// taxa, every length drawn from 0.001-0.3, 500 sites simulated under
// Jukes-Cantor): the clock start leaves no branch of length 0, the joint
// height fit never ends below the tree it is given and counts its gain from
// it, and the clock test's fits reach PAML baseml's maxima.
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "likelihood/MLAnalysisRuns.h"
#include "likelihood/MLBranchFit.h"
#include "likelihood/MLClockBootstrap.h"
#include "likelihood/MLClockHeightFit.h"
#include "likelihood/MLHKYModels.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "tests/likelihood/MLSettingsFixture.h"
#include "tests/likelihood/MLTreeFixtures.h"
#include "trees/MTreeList.h"

namespace zelk::test {
namespace {

const TLnLFixture& Ladder(const std::string& name) {
    return FixtureNamed("clock_ladder_oracles.txt", name);
}

double Value(const TLnLFixture& set, const std::string& key) {
    return static_cast<double>(set.values.at(key)[0]);
}

// The set's tree with the lengths of the fit without the clock (fitted once)
// and its model.
struct TFittedLadder {
    TJCModel Model{false, 1, 0.0L};
    TTreeData Record{2, true, false, false};
};

std::unique_ptr<TFittedLadder> Fitted(const std::string& name) {
    static std::map<std::string, TTreeData> fitted;
    const TLnLFixture& set = Ladder(name);
    auto f = std::make_unique<TFittedLadder>();
    f->Model.SetParamsFromSeqs(set.seqs);
    f->Record = set.Record();
    if (const auto it = fitted.find(name); it != fitted.end()) {
        f->Record = it->second;
        return f;
    }
    TMLTree ml(set.seqs, f->Record, f->Model, 4);
    ml.Initialize(false);
    EXPECT_TRUE(ml.Optimize({}, ""));
    EXPECT_TRUE(ml.GetTreeData(f->Record));
    fitted.emplace(name, f->Record);
    return f;
}

// The sites charged UnderflowSitePenalty: the penalty is not weighted, so
// doubling every site's weight doubles the rest of the log likelihood alone.
std::int32_t SitesAtThePenalty(TMLTree& ml) {
    const long double once = ml.ComputeLogLikelihood();
    const std::vector<std::int32_t> twice(static_cast<std::size_t>(ml.NoOfSites) + 1, 2);
    long double doubled = 0;
    {
        TSiteWeightGuard unweight(*ml.Model);
        ml.Model->SiteWeight = twice;
        doubled = ml.ComputeLogLikelihood();
    }
    ml.ComputeLogLikelihood();
    return static_cast<std::int32_t>(
        std::lround(static_cast<double>((doubled - 2 * once) / UnderflowSitePenalty)));
}

class LadderClock : public ::testing::TestWithParam<std::string> {};

// The clock start (the heights the lengths imply, one rate) puts every node
// at least the branch fits' shortest length above its children, so no site
// is lost to a length of 0, and the joint fit climbs from it.
TEST_P(LadderClock, StartsWithNoBranchOfLengthZeroAndTheFitClimbsFromIt) {
    const TLnLFixture& set = Ladder(GetParam());
    const auto f = Fitted(GetParam());
    TMLTree ml(set.seqs, f->Record, f->Model, 4);
    ml.Initialize(false);
    ml.MakeClockHeights({});
    ml.MergeClocks(true, 0.0L);
    ml.BlensFromHeights();
    ml.Initialize(false);
    std::int32_t shorter = 0;
    for (std::size_t i = 0; i + 1 < ml.Node.size(); ++i) {
        const TMLTreeNode& x = *ml.Node[i];
        if (x.anc != nullptr && x.blen < MinBranchLength * (1 - 1e-9L))
            ++shorter;
    }
    EXPECT_EQ(shorter, 0);
    EXPECT_EQ(SitesAtThePenalty(ml), 0);
    const long double start = ml.LogLikelihood;
    const long double gain = TClockHeightFit(ml).Run(ml.deltaL, 500);
    EXPECT_GT(ml.LogLikelihood, start + 1000);
    EXPECT_NEAR(static_cast<double>(gain), static_cast<double>(ml.LogLikelihood - start), 1e-6);
    EXPECT_NEAR(static_cast<double>(ml.ComputeLogLikelihood()),
                static_cast<double>(ml.LogLikelihood), 1e-6);
    EXPECT_EQ(SitesAtThePenalty(ml), 0);
}

// From the heights the lengths imply under one rate, with no floor (nodes
// above their ancestors, lengths of 0): the fit's shares cannot give that
// tree back, and the fit measures its gain from the tree as it was given and
// never ends below it.
TEST_P(LadderClock, TheJointFitNeverEndsBelowTheTreeItIsGivenAndCountsItsGainFromIt) {
    const TLnLFixture& set = Ladder(GetParam());
    const auto f = Fitted(GetParam());
    TMLTree ml(set.seqs, f->Record, f->Model, 4);
    ml.Initialize(false);
    ml.MakeClockHeights({});
    for (std::size_t i = 0; i + 1 < ml.Node.size(); ++i)
        ml.Node[i]->rate = 1;
    ml.BlensFromHeights();
    ml.Initialize(false);
    const long double start = ml.LogLikelihood;
    const long double gain = TClockHeightFit(ml).Run(ml.deltaL, 500);
    EXPECT_GE(ml.LogLikelihood, start);
    EXPECT_NEAR(static_cast<double>(gain), static_cast<double>(ml.LogLikelihood - start), 1e-6);
    EXPECT_NEAR(static_cast<double>(ml.ComputeLogLikelihood()),
                static_cast<double>(ml.LogLikelihood), 1e-6);
}

// The clock test as it runs: the user tree fitted without the clock, then
// the clock tree. Both reach baseml's maxima on the same model, no site of
// the clock tree is lost, and the statistic is the difference of the two.
TEST_P(LadderClock, TheClockTestReachesBasemlsMaxima) {
    const TLnLFixture& set = Ladder(GetParam());
    auto model = std::make_unique<TJCModel>(false, 1, 0.0L);
    model->SetParamsFromSeqs(set.seqs);
    TMLTreeAnalyzer a(set.seqs, std::make_unique<TTreeData>(set.Record()), std::move(model),
                      SettingsOf(4, [](TMLAnalyzerSettings& s) {
                          s.NoOfThreads = 4;
                          s.IsGlobalClock = true;
                      }));
    TTreeList trees;
    TMLClockTest test(a, trees, true);
    ASSERT_TRUE(test.FitWithoutClock({}));
    std::vector<std::string> names;
    for (std::size_t i = 0; i < set.seqs.size(); ++i)
        names.push_back(std::string("t").append(std::to_string(i + 1)));
    ASSERT_TRUE(test.FitWithClock(names, 0, {}));
    const TMLClockFits& r = test.Results;
    const double baseml = Value(set, "lnl_baseml_clock");
    const double basemlFree = Value(set, "lnl_baseml_noclock");
    EXPECT_GE(r.LnLWithClock, baseml - 0.01);
    EXPECT_LE(r.LnLWithClock, baseml + 0.01);
    EXPECT_NEAR(r.LnLWithoutClock, basemlFree, 0.01);
    EXPECT_EQ(SitesAtThePenalty(*a.MLTree), 0);
    EXPECT_NEAR(static_cast<double>(a.MLTree->ComputeLogLikelihood()), r.LnLWithClock, 1e-6);
    const auto n = static_cast<std::int32_t>(set.seqs.size());
    EXPECT_EQ(r.DegreesOfFreedom, n - 2);
    const TClockTestResult expected = MolecularClockTest(r.LnLWithoutClock, r.LnLWithClock, n, 1);
    EXPECT_NEAR(expected.Statistic, basemlFree - baseml, 0.02);
    EXPECT_EQ(r.P, expected.P);
}

INSTANTIATE_TEST_SUITE_P(Baseml, LadderClock, ::testing::Values("lad50", "lad80"),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace zelk::test
