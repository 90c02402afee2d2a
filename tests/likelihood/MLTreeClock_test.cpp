// Clock trees on the likelihood tree: the time scale from sampling times, the
// heights fitted to the branch lengths, merged clocks, the height loop and the
// variances; the global clock against PAML's baseml.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/TProgressFunc.h"
#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"
#include "likelihood/MLClockHeightFit.h"
#include "likelihood/MLHKYModels.h"
#include "tests/likelihood/MLSearchFixtures.h"
#include "tests/likelihood/MLTreeFixtures.h"

namespace zelk::test {
namespace {

const TLnLFixture& ClockSet(const std::string& name) {
    return FixtureNamed("clock_oracles.txt", name);
}

struct TClockSetup {
    std::vector<std::string> Seqs;
    TTreeData Record{2, true, true, false};
    std::unique_ptr<THKYModel> Model;
    std::unique_ptr<TMLTree> Tree;
};

std::unique_ptr<TClockSetup> MakeClockSetup(const TLnLFixture& set) {
    auto s = std::make_unique<TClockSetup>();
    s->Seqs = set.seqs;
    s->Record = set.Record();
    s->Model = std::make_unique<THKYModel>(false, 1, 0.0L);
    s->Model->SetParamsFromSeqs(s->Seqs);
    s->Tree = std::make_unique<TMLTree>(s->Seqs, s->Record, *s->Model, 2);
    return s;
}

// Two taxa on one merged branch: tip 0 under the root's first branch (path 0),
// tip 1 under the second (path s).
std::unique_ptr<TClockSetup> TwoTips(long double s) {
    auto t = std::make_unique<TClockSetup>();
    t->Seqs = {"ACGTACGTAC", "ACGTACGTTC"};
    t->Record = TTreeData(2, true, false, false);
    t->Record.SetNode(0, 0, 1);
    t->Record.SetBLen(0, 0.0);
    t->Record.SetBLen(1, static_cast<double>(s));
    t->Model = std::make_unique<THKYModel>(false, 1, 0.0L);
    t->Model->SetParamsFromSeqs(t->Seqs);
    t->Tree = std::make_unique<TMLTree>(t->Seqs, t->Record, *t->Model, 1);
    return t;
}

TEST(MLTreeClock, WithoutUsableSamplingTimesThereIsNoTimeScaleAndTipsSitAtZero) {
    for (const std::vector<long double>& times :
         {std::vector<long double>{}, std::vector<long double>{0, 0}, {2005, 2005}}) {
        auto t = TwoTips(0.3L);
        t->Tree->SetSamplingTimeScale(times);
        EXPECT_FALSE(t->Tree->HasTimeScale);
        EXPECT_EQ(t->Tree->TimeFactor, 0.0L);
        EXPECT_EQ(t->Tree->TimeOffset, 0.0L);
        t->Tree->FitHeights(*t->Tree->Root);
        EXPECT_EQ(t->Tree->Node[0]->height, 0.0L);
        EXPECT_EQ(t->Tree->Node[1]->height, 0.0L);
    }
}

TEST(MLTreeClock, TwoDatedTipsWhosePathGrowsWithTimeGiveANegativeFactor) {
    auto t = TwoTips(0.3L);
    const std::vector<long double> times = {2000, 2010};
    t->Tree->SetSamplingTimeScale(times);
    ASSERT_TRUE(t->Tree->HasTimeScale);
    // The later tip is lowest (height 0); the earlier one sits at its path.
    EXPECT_NEAR(static_cast<double>(t->Tree->Node[1]->MinHeight), 0.0, 1e-15);
    EXPECT_NEAR(static_cast<double>(t->Tree->Node[0]->MinHeight), 0.3, 1e-15);
    EXPECT_EQ(t->Tree->TimeOffset, 2010.0L);
    EXPECT_NEAR(static_cast<double>(t->Tree->TimeFactor), -10.0 / 0.3, 1e-9);
    // Tips take their heights; the root's floor is the higher.
    EXPECT_EQ(t->Tree->Node[0]->height, t->Tree->Node[0]->MinHeight);
    EXPECT_EQ(t->Tree->Root->MinHeight, t->Tree->Node[0]->MinHeight);
}

TEST(MLTreeClock, ARootWhoseBranchesCannotSpanItsChildrenGivesAllToTheLowerChild) {
    // ((0, 1), (2, 3)): node 4 at height 0.05, node 5 at 0.3, and the root's
    // two branches sum to 0.1 < 0.25.
    auto t = std::make_unique<TClockSetup>();
    t->Seqs = {"ACGTACGTAC", "ACGTACGTTC", "ACGAACGTAC", "ACGAACCTAC"};
    t->Record = TTreeData(4, true, false, false);
    t->Record.SetNode(0, 0, 1);
    t->Record.SetNode(1, 2, 3);
    t->Record.SetNode(2, 4, 5);
    t->Model = std::make_unique<THKYModel>(false, 1, 0.0L);
    t->Model->SetParamsFromSeqs(t->Seqs);
    t->Tree = std::make_unique<TMLTree>(t->Seqs, t->Record, *t->Model, 1);
    TMLTree& ml = *t->Tree;
    TMLTreeNode& lower = *ml.Node[4];
    TMLTreeNode& higher = *ml.Node[5];
    ml.Node[0]->blen = ml.Node[1]->blen = 0.05L;
    ml.Node[2]->blen = ml.Node[3]->blen = 0.3L;
    lower.blen = 0.04L;
    higher.blen = 0.06L;
    ml.FitHeights(*ml.Root);
    EXPECT_NEAR(static_cast<double>(lower.blen), 0.1, 1e-15);
    EXPECT_EQ(higher.blen, 0.0L);
    EXPECT_NEAR(static_cast<double>(ml.Root->height), 0.15, 1e-15);
    // The higher child comes down to the root's height, its tips stay at 0
    // with the rates that span the shorter durations.
    EXPECT_NEAR(static_cast<double>(higher.height), 0.15, 1e-15);
    EXPECT_EQ(ml.Node[2]->height, 0.0L);
    EXPECT_NEAR(static_cast<double>(ml.Node[2]->rate), 2.0, 1e-12);
    EXPECT_EQ(higher.rate, ml.Root->rate); // no duration left
}

TEST(MLTreeClock, FittedHeightsMakeEveryLengthTheDurationTimesTheRate) {
    auto s = MakeClockSetup(ClockSet("clock8"));
    TMLTree& ml = *s->Tree;
    ml.Initialize(false);
    ASSERT_TRUE(ml.Optimize({}, ""));
    ml.MakeClockHeights({});
    EXPECT_EQ(ml.Root->rate, 1.0L);
    for (std::size_t i = 0; i + 1 < ml.Node.size(); ++i) {
        const TMLTreeNode& x = *ml.Node[i];
        if (x.IsOTU()) {
            EXPECT_EQ(x.height, 0.0L);
        }
        if (x.anc == nullptr)
            continue;
        const long double duration = x.anc->height - x.height;
        EXPECT_GE(duration, -1e-15L);
        if (duration > 1e-11L) {
            EXPECT_NEAR(static_cast<double>(x.blen), static_cast<double>(duration * x.rate), 1e-12);
        }
    }
}

struct TClockCase {
    const char* Name;
    bool Global;
    long double Level;
    bool Option;
    std::int32_t Clocks; // -1: not fixed
};

void PrintTo(const TClockCase& c, std::ostream* os) {
    *os << c.Name;
}

class ClockCounts : public ::testing::TestWithParam<TClockCase> {};

TEST_P(ClockCounts, FollowTheMergingSwitches) {
    const TClockCase& c = GetParam();
    auto s = MakeClockSetup(ClockSet("clock8"));
    TRandomState random;
    SetRandomSeed(random, 3);
    std::int32_t progressCalls = 0;
    const std::int32_t clocks = s->Tree->MakeClockTree(
        s->Record, c.Global,
        [&](std::int32_t, const std::string& status) {
            if (status == "Optimizing ML tree")
                ++progressCalls;
            return false;
        },
        0, c.Level, c.Option, {}, random);
    const std::int32_t n = 8;
    if (c.Clocks >= 0) {
        EXPECT_EQ(clocks, c.Clocks);
    } else {
        EXPECT_GE(clocks, 1);
    }
    const bool merging = c.Global || (c.Option && c.Level > 1e-12L);
    // The height loop reports only when it runs.
    EXPECT_EQ(progressCalls > 0, merging);
    if (c.Global)
        for (std::size_t i = 0; i + 1 < s->Tree->Node.size(); ++i) {
            EXPECT_EQ(s->Tree->Node[i]->rate, 1.0L);
        }
    // The record holds height differences.
    for (std::int32_t i = 0; i < 2 * n - 1; ++i) {
        const TMLTreeNode& x = *s->Tree->Node[static_cast<std::size_t>(i)];
        if (x.anc != nullptr) {
            EXPECT_EQ(s->Record.GetBLen(i), static_cast<double>(x.anc->height - x.height));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Switches, ClockCounts,
    ::testing::Values(TClockCase{"global", true, 0.0L, false, 1},
                      TClockCase{"free_no_option", false, 2.0L, false, 2 * 8 - 3},
                      TClockCase{"free_level_zero", false, 0.0L, true, 2 * 8 - 3},
                      TClockCase{"merged", false, 2.0L, true, -1}),
    [](const auto& info) { return std::string(info.param.Name); });

// The global clock reaches baseml's maximum (model = 4, clock = 1, no gamma)
// within 0.1 and never more than 0.01 above it.
class GlobalClockAgainstBaseml : public ::testing::TestWithParam<std::string> {};

TEST_P(GlobalClockAgainstBaseml, ReachesItsLogLikelihood) {
    const TLnLFixture& set = ClockSet(GetParam());
    auto s = MakeClockSetup(set);
    TRandomState random;
    const std::int32_t clocks =
        s->Tree->MakeClockTree(s->Record, true, {}, 0, 0.0L, false, {}, random);
    EXPECT_EQ(clocks, 1);
    const double lnl = static_cast<double>(s->Tree->LogLikelihood);
    const double baseml = static_cast<double>(set.values.at("lnl_baseml_clock")[0]);
    EXPECT_NEAR(lnl, baseml, 0.1);
    EXPECT_LE(lnl, baseml + 0.01);
    EXPECT_NEAR(static_cast<double>(s->Tree->ComputeLogLikelihood()), lnl, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Baseml, GlobalClockAgainstBaseml, ::testing::Values("clock8", "clock20"),
                         [](const auto& info) { return info.param; });

// The joint fit of the heights on a tree far from clock-like, with dated
// tips (so the floors below the nodes differ): the tips stay, every node
// stays above its children, the lengths are the durations times the rates,
// and it ends where neither another fit nor the single-node steps gain.
TEST(MLTreeClock, TheJointHeightFitKeepsTheTipsAndTheOrderAndEndsAtAStationaryPoint) {
    const TLnLFixture& set = FixtureNamed("clock_nonclock_oracles.txt", "hky30");
    auto s = MakeClockSetup(set);
    TMLTree& ml = *s->Tree;
    ml.Initialize(false);
    ASSERT_TRUE(ml.Optimize({}, ""));
    std::vector<long double> times(set.seqs.size());
    for (std::size_t i = 0; i < times.size(); ++i)
        times[i] = 2000.0L + static_cast<long double>(i % 5);
    ml.MakeClockHeights(times);
    ASSERT_TRUE(ml.HasTimeScale);
    ml.MergeClocks(true, 0.0L);
    ml.BlensFromHeights();
    ml.Initialize(false);
    const long double start = ml.LogLikelihood;
    std::vector<long double> tips;
    for (std::int32_t i = 0; i < ml.NoOfSeqs; ++i)
        tips.push_back(ml.Node[static_cast<std::size_t>(i)]->height);
    const long double gain = TClockHeightFit(ml).Run(1e-7L, 1000);
    EXPECT_GT(gain, 100.0L); // the heights the lengths imply are far off
    EXPECT_NEAR(static_cast<double>(ml.LogLikelihood), static_cast<double>(start + gain), 1e-6);
    EXPECT_NEAR(static_cast<double>(ml.ComputeLogLikelihood()),
                static_cast<double>(ml.LogLikelihood), 1e-6);
    for (std::int32_t i = 0; i < ml.NoOfSeqs; ++i) {
        EXPECT_EQ(ml.Node[static_cast<std::size_t>(i)]->height, tips[static_cast<std::size_t>(i)]);
    }
    for (std::size_t i = 0; i + 1 < ml.Node.size(); ++i) {
        const TMLTreeNode& x = *ml.Node[i];
        if (x.anc == nullptr)
            continue;
        EXPECT_GE(x.anc->height, x.height) << i;
        EXPECT_NEAR(static_cast<double>(x.blen),
                    static_cast<double>((x.anc->height - x.height) * x.rate), 1e-15)
            << i;
    }
    EXPECT_LT(TClockHeightFit(ml).Run(1e-7L, 1000), 1e-3L);
    const long double fitted = ml.LogLikelihood;
    for (int round = 0; round < 6; ++round)
        ml.OptimizeHeights(*ml.Root, round < 3, 0.01L);
    EXPECT_LT(ml.LogLikelihood - fitted, 1e-3L);
}

// A pass of the node-height steps on a global clock where nodes sit at a
// bound (touching their ancestor or their highest child), so their own steps
// cannot move while their children's steps change them: the stored log
// likelihood stays the tree's after every pass, in either order. 60 taxa on
// a random tree, sites simulated on it, fitted under Jukes-Cantor.
struct TBoundCase {
    const char* Name;
    bool ToAncestor; // else down to the highest child
};
void PrintTo(const TBoundCase& c, std::ostream* os) {
    *os << c.Name;
}
class NodeHeightPassAtABound : public ::testing::TestWithParam<TBoundCase> {};

TEST_P(NodeHeightPassAtABound, LeavesTheStoredLogLikelihoodTheTrees) {
    const TTreeData record = RandomTree(60, 4711);
    const std::vector<std::string> seqs = SimulateAlignment(record, 400, 4711);
    TJCModel model(false, 1, 0.0L);
    model.SetParamsFromSeqs(seqs);
    TMLTree ml(seqs, record, model, 2);
    ml.Initialize(false);
    ASSERT_TRUE(ml.Optimize({}, ""));
    ml.MakeClockHeights({});
    ml.MergeClocks(true, 0.0L);
    // Every internal node that is its ancestor's first child and has an
    // internal child of its own goes to its bound, top-down.
    // (A node's index is above its children's.)
    std::int32_t atBound = 0;
    for (std::int32_t i = 2 * ml.NoOfSeqs - 2; i >= ml.NoOfSeqs; --i) {
        TMLTreeNode& x = *ml.Node[static_cast<std::size_t>(i)];
        if (x.anc == nullptr || x.anc->des1 != &x || (x.des1->IsOTU() && x.des2->IsOTU()))
            continue;
        x.height = GetParam().ToAncestor ? x.anc->height : std::max(x.des1->height, x.des2->height);
        ++atBound;
    }
    ASSERT_GT(atBound, 5);
    ml.BlensFromHeights();
    ml.Initialize(false);
    for (int pass = 0; pass < 4; ++pass) {
        ml.OptimizeHeights(*ml.Root, pass % 2 == 0, 0.01L);
        EXPECT_NEAR(static_cast<double>(ml.LogLikelihood),
                    static_cast<double>(ml.ComputeLogLikelihood()), 1e-7)
            << "pass " << pass;
    }
}

INSTANTIATE_TEST_SUITE_P(Bounds, NodeHeightPassAtABound,
                         ::testing::Values(TBoundCase{"touching_the_ancestor", true},
                                           TBoundCase{"touching_the_highest_child", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(MLTreeClock, WithoutReplicatesTheHeightVariancesComeFromTheBranchVariances) {
    auto s = MakeClockSetup(ClockSet("clock8"));
    TMLTree& ml = *s->Tree;
    for (std::size_t i = 0; i + 1 < ml.Node.size(); ++i)
        ml.Node[i]->vr = 0.125L;
    TRandomState random;
    ml.MakeClockTree(s->Record, false, {}, 0, 0.0L, false, {}, random);
    for (std::size_t i = 0; i + 1 < ml.Node.size(); ++i) {
        const TMLTreeNode& x = *ml.Node[i];
        EXPECT_EQ(x.vr, 0.125L); // untouched
        if (x.IsOTU())
            continue;
        auto part = [](const TMLTreeNode& y) {
            return y.rate >= 1e-12L ? y.vh + y.vb / y.rate / y.rate : y.vh;
        };
        EXPECT_NEAR(static_cast<double>(x.vh),
                    static_cast<double>((part(*x.des1) + part(*x.des2)) / 4), 1e-18);
    }
}

TEST(MLTreeClock, ReplicateErrorsAreReproducibleFromTheSeedAndReportEachReplicate) {
    std::vector<std::vector<long double>> runs;
    std::vector<std::string> statuses;
    for (int run = 0; run < 2; ++run) {
        auto s = MakeClockSetup(ClockSet("clock8"));
        TRandomState random;
        SetRandomSeed(random, 77);
        statuses.clear();
        s->Tree->MakeClockTree(
            s->Record, false,
            [&](std::int32_t p, const std::string& status) {
                if (status.rfind("Bootstrapping", 0) == 0)
                    statuses.push_back(std::to_string(p) + " " + status);
                return false;
            },
            3, 0.0L, false, {}, random);
        std::vector<long double> v;
        for (std::size_t i = 0; i + 1 < s->Tree->Node.size(); ++i) {
            v.push_back(s->Tree->Node[i]->vh);
            v.push_back(s->Tree->Node[i]->vr);
        }
        runs.push_back(v);
        // Every replicate leaves the model unweighted again.
        EXPECT_TRUE(s->Model->SiteWeight.empty());
    }
    EXPECT_EQ(runs[0], runs[1]);
    const std::vector<std::string> expected = {"0 Bootstrapping ML clock tree (0/3)",
                                               "33 Bootstrapping ML clock tree (1/3)",
                                               "66 Bootstrapping ML clock tree (2/3)"};
    EXPECT_EQ(statuses, expected);
    // Some internal height varied between replicates.
    bool varied = false;
    for (std::size_t k = 0; k < runs[0].size(); k += 2)
        varied = varied || runs[0][k] > 0;
    EXPECT_TRUE(varied);
}

TEST(MLTreeClock, AStopDuringTheReplicatesStillBuildsTheTreeOnTheFullData) {
    auto s = MakeClockSetup(ClockSet("clock8"));
    TRandomState random;
    SetRandomSeed(random, 1);
    std::int32_t reps = 0;
    s->Tree->MakeClockTree(
        s->Record, false,
        [&](std::int32_t, const std::string& status) {
            if (status.rfind("Bootstrapping", 0) == 0)
                return ++reps == 2; // the second replicate is not run
            return false;
        },
        10, 0.0L, false, {}, random);
    EXPECT_EQ(reps, 2);
    EXPECT_TRUE(s->Model->SiteWeight.empty());
    // Variances over the one replicate that ran: 0.
    for (std::size_t i = 0; i + 1 < s->Tree->Node.size(); ++i)
        if (!s->Tree->Node[i]->IsOTU()) {
            EXPECT_EQ(s->Tree->Node[i]->vh, 0.0L);
        }
    EXPECT_NEAR(static_cast<double>(s->Tree->ComputeLogLikelihood()),
                static_cast<double>(s->Tree->LogLikelihood), 1e-6);
}

TEST(MLTreeClock, TheHeightLoopStopsAfterTenTimesMaxIterRoundsPastAHundredPercent) {
    auto s = MakeClockSetup(ClockSet("clock8"));
    TMLTree& ml = *s->Tree;
    ml.Initialize(false);
    ml.Optimize({}, "");
    ml.MakeClockHeights({});
    ml.MergeClocks(true, 0.0L);
    ml.BlensFromHeights();
    ml.Initialize(false);
    ml.MaxIter = 2;
    ml.deltaL = -1; // never converged
    std::vector<std::int32_t> percents;
    EXPECT_TRUE(ml.OptimizeHeightLoop([&](std::int32_t p, const std::string&) {
        if (p != NoNewPercent)
            percents.push_back(p);
        return false;
    }));
    ASSERT_EQ(percents.size(), 21u); // 20 rounds and the final 100
    EXPECT_EQ(percents[0], 50);
    EXPECT_EQ(percents[19], 1000);
    EXPECT_EQ(percents[20], 100);
}

// A Stop answered in the fit of the full data's heights ends the global clock
// build without a round of the merged clock's heights; so does one asked
// alone (between the steps of that fit's first round), which is asked no
// more. Either way the tree's likelihood is that of its lengths.
struct TClockStopCase {
    const char* Name;
    const char* StopAt; // the status whose report answers Stop; "": the first call asking alone
    std::int32_t HeightReports; // "Optimizing ML tree" reports
};
void PrintTo(const TClockStopCase& c, std::ostream* os) {
    *os << c.Name;
}
class ClockBuildStop : public ::testing::TestWithParam<TClockStopCase> {};

TEST_P(ClockBuildStop, EndsWithoutAnotherRound) {
    const TClockStopCase& c = GetParam();
    auto s = MakeClockSetup(ClockSet("clock8"));
    TRandomState random;
    SetRandomSeed(random, 3);
    // asked: the calls asking alone that were answered Stop.
    std::int32_t heightReports = 0, asked = 0;
    const std::int32_t clocks = s->Tree->MakeClockTree(
        s->Record, true,
        [&](std::int32_t p, const std::string& status) {
            if (IsStopQuestion(p, status)) {
                if (!std::string(c.StopAt).empty())
                    return false;
                ++asked;
                return true;
            }
            if (status == "Optimizing ML tree")
                ++heightReports;
            return status == c.StopAt;
        },
        0, 0.0L, false, {}, random);
    EXPECT_EQ(clocks, 1);
    EXPECT_EQ(heightReports, c.HeightReports);
    EXPECT_EQ(asked, std::string(c.StopAt).empty() ? 1 : 0);
    EXPECT_NEAR(static_cast<double>(s->Tree->ComputeLogLikelihood()),
                static_cast<double>(s->Tree->LogLikelihood), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Fits, ClockBuildStop,
                         ::testing::Values(TClockStopCase{"timetree_fit", "Optimizing timetree", 0},
                                           TClockStopCase{"question_in_the_timetree_fit", "", 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A Stop asked alone during the joint height fit of the height loop's first
// round ends the loop at once, with only its closing report, the tree's
// likelihood that of its lengths.
TEST(MLTreeClock, AStopAskedInTheJointHeightFitEndsTheLoopAtOnce) {
    auto s = MakeClockSetup(ClockSet("clock8"));
    TMLTree& ml = *s->Tree;
    ml.Initialize(false);
    ml.Optimize({}, "");
    ml.MakeClockHeights({});
    ml.MergeClocks(true, 0.0L);
    ml.BlensFromHeights();
    ml.Initialize(false);
    std::vector<std::int32_t> percents;
    std::int32_t asked = 0;
    EXPECT_FALSE(ml.OptimizeHeightLoop([&](std::int32_t p, const std::string& status) {
        if (IsStopQuestion(p, status)) {
            ++asked;
            return true;
        }
        percents.push_back(p);
        return false;
    }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(percents, std::vector<std::int32_t>{100});
    EXPECT_NEAR(static_cast<double>(ml.ComputeLogLikelihood()),
                static_cast<double>(ml.LogLikelihood), 1e-9);
}

TEST(MLTreeClock, WrongSamplingTimesAreRefusedBeforeAnythingChanges) {
    auto s = MakeClockSetup(ClockSet("clock8"));
    TRandomState random;
    const std::vector<long double> times(5, 2000.0L);
    const long double before = s->Tree->Node[0]->blen;
    EXPECT_THROW(s->Tree->MakeClockTree(s->Record, false, {}, 0, 0.0L, false, times, random),
                 Exception);
    EXPECT_EQ(s->Tree->Node[0]->blen, before);
}

} // namespace
} // namespace zelk::test
