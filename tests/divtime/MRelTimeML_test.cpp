// The likelihood RelTime threads run as a launcher runs them: made with the
// run's input value (the analysis' tree list, the user tree first, moved into
// it), the result value written back into the analysis as the completion
// object writes it. The user-tree fit is checked against phangorn's optim.pml
// (tools/reltime/make_ml_fixture.R).
#include "divtime/MRelTimeML.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/MRuntimeProgressDlg.h"
#include "core/ZelkUtils_Text.h"
#include "divtime/MCalibrationData.h"
#include "launch/MLNodeTables.h"
#include "likelihood/MLAnalysisRuns.h"
#include "likelihood/MLHKYModels.h"
#include "likelihood/MLTree.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "tests/likelihood/MLSearchFixtures.h"
#include "tests/likelihood/MLTestAnalysis.h"
#include "tests/support/ThreadStop.h"
#include "tests/support/ThreadTestSupport.h"
#include "trees/MTreeData.h"
#include "trees/MTreeDataAdapter.h"
#include "trees/MTreeList.h"

namespace zelk::test {
namespace {

class TFakeRelTimeMLAnalysis final : public TMLTestAnalysis {
public:
    using TMLTestAnalysis::TMLTestAnalysis;

    TClockLevel LevelAsked = clTwoStdErr;
    bool Merge = false;
    std::vector<std::string> Table{"stale line"};
    bool Released = false;

    // The RelTime input: the likelihood input, the clock level asked, the
    // tree list (moved into it) and the analyzer to drive (none: the run
    // makes one).
    TRelTimeMLInput RelTimeInput(std::unique_ptr<TMLTreeAnalyzer> analyzer = nullptr) {
        TRelTimeMLInput input;
        input.ML = Input();
        input.ClockLevel = LevelAsked;
        input.Trees = std::move(Trees);
        input.Analyzer = std::move(analyzer);
        return input;
    }
    // The run's result, as the completion object writes it. The sequences
    // go when the run says the analyzer holds its own.
    void RecordRun(TRelTimeMLThread& thread) {
        Record(thread.Result());
        TRelTimeMLResult& r = thread.RelTimeResult();
        if (r.Table)
            Table = NodeTableLines(*r.Table);
        if (r.MergeRates)
            Merge = *r.MergeRates;
        if (r.SequencesReleased) {
            Released = true;
            Seqs.clear();
        }
    }
};

// A RelTime thread of kind TThread on the analysis' input.
template <class TThread>
std::unique_ptr<TModelOf<TThread>>
RelTimeThreadOf(TFakeRelTimeMLAnalysis& analysis,
                std::unique_ptr<TMLTreeAnalyzer> analyzer = nullptr) {
    return std::make_unique<TModelOf<TThread>>(analysis,
                                               analysis.RelTimeInput(std::move(analyzer)));
}

// Jukes-Cantor: the fit has no free parameter beside the branch lengths.
std::unique_ptr<TGammaRateVariationModel> JukesCantor() {
    return std::make_unique<TJCModel>(false, 1, 0.0L);
}

// The analysis of an oracle case: its sequences, its tree as the user tree.
void OnCase(TFakeRelTimeMLAnalysis& analysis, const TLnLFixture& c) {
    analysis.Seqs = c.seqs;
    analysis.Names.clear();
    for (std::size_t i = 0; i < c.seqs.size(); ++i)
        analysis.Names.push_back(Concat({"t", std::to_string(i + 1)}));
    analysis.MakeModel = JukesCantor;
    analysis.Trees = std::make_unique<TTreeList>();
    analysis.Trees->OTUNames = analysis.Names;
    analysis.Trees->isRooted = true;
    ASSERT_EQ(analysis.Trees->Add(std::make_unique<TTreeData>(c.Record())), nullptr);
}

// An ultrametric user tree of 8 taxa (for the calibration test), on
// generated sequences.
void OnUltrametricTree(TFakeRelTimeMLAnalysis& analysis) {
    analysis.MakeModel = JukesCantor;
    analysis.Trees = std::make_unique<TTreeList>();
    ASSERT_TRUE(analysis.Trees->ImportFromNewick(
        "((((t1:1,t2:1):1,t3:2):1,t4:3):1,(((t5:1,t6:1):1,t7:2):1,t8:3):1);", &analysis.Names));
    analysis.Trees->isRooted = true;
}

std::string RowValueOf(const TRuntimeProgress& progress, const std::string& name) {
    for (const auto& [n, v] : progress.StatusRows())
        if (n == name)
            return v;
    return "(none)";
}

// Runs the thread to its end on the reporter; its result goes into the
// analysis.
void RunToItsEnd(TRelTimeMLThread& thread, TFakeRelTimeMLAnalysis& analysis,
                 TRuntimeProgress& progress) {
    thread.ProgressDlg = &progress;
    thread.SetFreeOnTerminate(false);
    thread.Start();
    thread.WaitFor();
    analysis.RecordRun(thread);
}

bool IsUltrametric(const TTreeData& tree) {
    TSimpleTreeDataAdapter adapter;
    adapter.SetTreeData(tree, true);
    return adapter.IsLinearized();
}

const std::string Oracle = "../divtime/reltime_ml8.txt";

// ---- The user-tree fit and the timetree -----------------------------------------------

class RelTimeMLOnPhangornSets : public ::testing::TestWithParam<TLnLFixture> {};

TEST_P(RelTimeMLOnPhangornSets, FitsTheUserTreeAsPhangornAndLeavesTheTimetree) {
    const TLnLFixture& c = GetParam();
    TFakeRelTimeMLAnalysis analysis(3, 10, 1);
    OnCase(analysis, c);
    analysis.LevelAsked = clThreeStdErr;
    TRuntimeProgress progress;
    auto owned = RelTimeThreadOf<TRelTimeMLThread>(analysis);
    TRelTimeMLThread& thread = *owned;
    thread.OptimizeWithProgress = true;
    thread.MergeRates = true;
    RunToItsEnd(thread, analysis, progress);

    EXPECT_EQ(testing::FailureName(thread.Outcome()), "none")
        << testing::FailureMessage(thread.Outcome());
    EXPECT_EQ(testing::CompletionCode(thread.Outcome()), 0);
    EXPECT_TRUE(thread.IsSuccess);
    ASSERT_NE(analysis.Analyzer, nullptr);
    const TMLTreeAnalyzer& a = *analysis.Analyzer;
    ASSERT_EQ(a.ModelList.Count(), 2);
    const double without = a.ModelList.GetModelInfo(1).LnL;
    const double with = a.ModelList.GetModelInfo(0).LnL;
    const double expected = static_cast<double>(c.values.at("lnl_optim_pml")[0]);
    EXPECT_NEAR(without, expected, 1e-3) << c.name;
    // The clock-like timetree cannot fit better than the free tree.
    EXPECT_LE(with, without + 1e-6);
    const TMLClockTestResults& r = analysis.ClockResults;
    EXPECT_EQ(r.LogLikelihoodWithoutClock, FixedText12(without, 3));
    EXPECT_EQ(r.LogLikelihoodWithClock, FixedText12(with, 3));
    EXPECT_EQ(r.InvarWithClock, "0.00");
    EXPECT_EQ(r.FullModelName, a.ModelList.GetModelInfo(0).FullName);
    EXPECT_FALSE(r.FullModelName.empty());

    // The settings of a RelTime fit.
    EXPECT_FALSE(a.Settings().IsGlobalClock);
    EXPECT_EQ(a.Settings().GlobalClockLevel, 3);
    EXPECT_TRUE(analysis.GlobalClock);
    EXPECT_TRUE(analysis.Merge);
    EXPECT_TRUE(analysis.Released);
    EXPECT_EQ(a.GetSeqs().size(), c.seqs.size()); // the analyzer keeps its own

    // The list: the timetree, then the ML tree; both share the coverage.
    ASSERT_NE(analysis.Trees, nullptr);
    const TTreeList& trees = *analysis.Trees;
    ASSERT_EQ(trees.NoOfTrees(), 2);
    EXPECT_EQ(trees.ValueName, "LogL");
    const TTreeData& timetree = trees.Items(0);
    const TTreeData& mlTree = trees.Items(1);
    EXPECT_TRUE(IsUltrametric(timetree));
    EXPECT_FALSE(IsUltrametric(mlTree));
    const auto n = static_cast<std::int32_t>(c.seqs.size());
    for (std::int32_t i = 0; i < n - 1; ++i) {
        // Below 1 only where gaps are (3 % of the gappy set's cells).
        EXPECT_GT(timetree.GetDataCoverage(i), 0.9) << i;
        EXPECT_LE(timetree.GetDataCoverage(i), 1.0) << i;
        EXPECT_EQ(mlTree.GetDataCoverage(i), timetree.GetDataCoverage(i)) << i;
    }
    // Without sampling times the table is the clock-tree table.
    ASSERT_GT(analysis.Table.size(), 8u);
    EXPECT_NE(analysis.Table[0].find("RelTime"), std::string::npos);
    EXPECT_EQ(analysis.Table[0].find("DivTime"), std::string::npos);
    EXPECT_EQ(RowValueOf(progress, "status"), "Constructing timetree");
    EXPECT_EQ(progress.Percent(), 100);
}

INSTANTIATE_TEST_SUITE_P(Phangorn, RelTimeMLOnPhangornSets,
                         ::testing::ValuesIn(ReadLnLFixtures(Oracle)),
                         [](const auto& info) { return info.param.name; });

// ---- What each kind of run varies ------------------------------------------------------

enum TKind { kPlain, kAnchored, kCalTest };

struct TKindCase {
    std::string Label;
    TKind Kind;
    std::int32_t BootReps;
    std::int32_t SamplingTimes; // how many are given
    std::string Status;         // the "status" row
    std::int32_t Trees;         // in the list afterwards
    bool DivTimes;              // the table is the RelTime table
};

void PrintTo(const TKindCase& c, std::ostream* os) {
    *os << c.Label;
}

std::unique_ptr<TRelTimeMLThread> MakeThread(TKind kind, std::int32_t n,
                                             TFakeRelTimeMLAnalysis& analysis) {
    if (kind == kAnchored) {
        auto t = RelTimeThreadOf<TAnchoredRelTimeMLThread>(analysis);
        // The root between 10 and 20.
        t->MinTimes.assign(static_cast<std::size_t>(2 * n - 1), 0);
        t->MaxTimes.assign(static_cast<std::size_t>(2 * n - 1), 0);
        t->MinTimes.back() = 10;
        t->MaxTimes.back() = 20;
        return t;
    }
    if (kind == kCalTest)
        return RelTimeThreadOf<TCalTestThread>(analysis);
    return RelTimeThreadOf<TRelTimeMLThread>(analysis);
}

class RelTimeMLKinds : public ::testing::TestWithParam<TKindCase> {};

TEST_P(RelTimeMLKinds, SetTheirStatusListAndTable) {
    const TKindCase& k = GetParam();
    TFakeRelTimeMLAnalysis analysis(8, 150, 11);
    OnUltrametricTree(analysis);
    analysis.Reps = k.BootReps;
    TRuntimeProgress progress;
    auto thread = MakeThread(k.Kind, 8, analysis);
    thread->SamplingTimes.assign(static_cast<std::size_t>(k.SamplingTimes), 0.0L);
    RunToItsEnd(*thread, analysis, progress);
    EXPECT_EQ(testing::FailureName(thread->Outcome()), "none")
        << testing::FailureMessage(thread->Outcome());
    EXPECT_TRUE(thread->IsSuccess);
    EXPECT_EQ(RowValueOf(progress, "status"), k.Status);
    ASSERT_NE(analysis.Trees, nullptr);
    ASSERT_EQ(analysis.Trees->NoOfTrees(), k.Trees);
    EXPECT_TRUE(IsUltrametric(analysis.Trees->Items(0)));
    ASSERT_FALSE(analysis.Table.empty());
    EXPECT_EQ(analysis.Table[0].find("DivTime") != std::string::npos, k.DivTimes);
    if (k.Kind == kAnchored) {
        // The root, bounded by 10 and 20 alone, is put at 15.
        const std::vector<std::string> header = SplitAtChar(analysis.Table.front(), '\t', false);
        const std::vector<std::string> root = SplitAtChar(analysis.Table.back(), '\t', false);
        std::size_t column = 0;
        while (column < header.size() && Trim(header[column]) != "DivTime")
            ++column;
        ASSERT_LT(column, root.size());
        EXPECT_EQ(Trim(root[column]), "15.0000000");
    }
    if (k.Kind == kCalTest) {
        auto& t = static_cast<TCalTestThread&>(*thread);
        for (const TOwnedSimpleTreeNodes* nodes :
             {&t.UserTreeNodes, &t.RelTimeTreeNodes, &t.MLTreeNodes}) {
            ASSERT_EQ(nodes->Nodes.size(), 15u);
            for (std::size_t i = 0; i < 15; ++i)
                EXPECT_EQ(nodes->Nodes[i]->NodeId, static_cast<std::int32_t>(i));
        }
        // The user's own ages: the root at 4, the t1-t2 node at 1.
        EXPECT_DOUBLE_EQ(t.UserTreeNodes.Nodes[14]->Height, 4.0);
        EXPECT_EQ(analysis.Trees->Items(2).NoOfOTUs(), 8);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RelTimeMLKinds,
    ::testing::Values(
        TKindCase{"Plain", kPlain, 0, 0, "Constructing timetree", 2, false},
        TKindCase{"PlainBootstrap", kPlain, 1, 0, "Constructing bootstrap timetrees", 2, false},
        TKindCase{"SamplingTimesOfEveryTaxon", kPlain, 0, 8, "Constructing timetree", 2, true},
        TKindCase{"SamplingTimesOfTooFew", kPlain, 0, 7, "Constructing timetree", 2, false},
        TKindCase{"Anchored", kAnchored, 0, 8, "Constructing timetree", 2, true},
        TKindCase{"AnchoredBootstrap", kAnchored, 1, 0, "Constructing  bootstrap timetrees", 2,
                  true},
        TKindCase{"CalTest", kCalTest, 0, 0, "Constructing timetree", 3, false}));

// ---- Failures and stops ----------------------------------------------------------------

TEST(RelTimeMLFailures, AreKeptWithTheirMessageAndLeaveNoTimetree) {
    struct TFailure {
        std::string Label;
        TKind Kind;
        std::string Newick;
        std::size_t Taxa;
        std::string Message;
    };
    const std::vector<TFailure> failures = {
        {"TreeOfOtherTaxa", kPlain, "((t1:1,t2:1):1,t3:2);", 3,
         "Failed to initialize TReltimeMLThread"},
        {"CalTestTreeOfOtherTaxa", kCalTest, "((t1:1,t2:1):1,t3:2);", 3,
         "Failed to initialize TCaltestThread"},
        {"CalTestUserTreeNotUltrametric", kCalTest,
         "((((t1:1,t2:1.5):1,t3:2):1,t4:3):1,(((t5:1,t6:1):1,t7:2):1,t8:3):1);", 8,
         "User-provided tree is not linearized"},
    };
    for (const TFailure& f : failures) {
        TFakeRelTimeMLAnalysis analysis(8, 100, 5);
        analysis.MakeModel = JukesCantor;
        analysis.Trees = std::make_unique<TTreeList>();
        const std::vector<std::string> names(analysis.Names.begin(),
                                             analysis.Names.begin() + f.Taxa);
        ASSERT_TRUE(analysis.Trees->ImportFromNewick(f.Newick, &names)) << f.Label;
        analysis.Trees->isRooted = true;
        TRuntimeProgress progress;
        auto thread = MakeThread(f.Kind, 8, analysis);
        RunToItsEnd(*thread, analysis, progress);
        EXPECT_EQ(testing::FailureName(thread->Outcome()), "Exception") << f.Label;
        EXPECT_EQ(testing::FailureMessage(thread->Outcome()), f.Message) << f.Label;
        EXPECT_FALSE(thread->IsSuccess) << f.Label;
        EXPECT_EQ(testing::CompletionCode(thread->Outcome()), 1) << f.Label;
        if (f.Kind == kPlain) {
            EXPECT_EQ(analysis.Table, std::vector<std::string>{"stale line"}) << f.Label;
        }
    }
}

TEST(RelTimeMLFailures, CalibrationsThatCannotBeMetGiveTheirMessage) {
    TFakeRelTimeMLAnalysis analysis(8, 100, 5);
    OnUltrametricTree(analysis);
    analysis.Reps = 1; // with replicates the anchoring answers False
    TRuntimeProgress progress;
    const std::int32_t t1t2 = analysis.Trees->FindMRCAByNames("t1", "t2");
    ASSERT_GE(t1t2, 0);
    auto thread = RelTimeThreadOf<TAnchoredRelTimeMLThread>(analysis);
    // The root at most 5, the t1-t2 node at least 8.
    thread->MinTimes.assign(15, 0);
    thread->MaxTimes.assign(15, 0);
    thread->MaxTimes[14] = 5;
    thread->MinTimes[static_cast<std::size_t>(8 + t1t2)] = 8;
    RunToItsEnd(*thread, analysis, progress);
    EXPECT_FALSE(thread->IsSuccess);
    EXPECT_EQ(testing::FailureName(thread->Outcome()), "Exception");
    EXPECT_NE(testing::FailureMessage(thread->Outcome()).find("calibration"), std::string::npos)
        << testing::FailureMessage(thread->Outcome());
    EXPECT_EQ(analysis.Table, std::vector<std::string>{"stale line"});
}

// The run's analyzer, made by the run or taken up from the analysis, draws
// (the clock bootstrap) with the run's seed. Stopped as the fit starts: the
// analyzer is ready by then.
TEST(RelTimeMLSeed, TheAnalyzerDrawsWithTheRunsSeedMadeOrTakenUp) {
    for (const bool takenUp : {false, true}) {
        TFakeRelTimeMLAnalysis analysis(8, 200, 9);
        OnUltrametricTree(analysis);
        analysis.Seed = 77;
        std::unique_ptr<TMLTreeAnalyzer> analyzer;
        if (takenUp) {
            auto tree = std::make_unique<TTreeData>(8, false, false, false);
            ASSERT_TRUE(tree->Assign(analysis.Trees->Items(0)));
            TMLAnalyzerSettings settings;
            settings.RandomSeed = 3;
            analyzer = std::make_unique<TMLTreeAnalyzer>(analysis.Seqs, std::move(tree),
                                                         analysis.CreateModel(), settings);
        }
        testing::TCountingDispatcher dispatcher;
        auto owned = RelTimeThreadOf<TRelTimeMLThread>(analysis, std::move(analyzer));
        TRelTimeMLThread& thread = *owned;
        dispatcher.OnCall = [&](int) {
            if (thread.Status() == OptimizingUserTreeStatus)
                thread.Terminate();
        };
        thread.OptimizeWithProgress = true;
        TRuntimeProgress progress;
        RunToItsEnd(thread, analysis, progress);
        ASSERT_NE(analysis.Analyzer, nullptr) << takenUp;
        EXPECT_EQ(analysis.Analyzer->RandomSeed(), 77) << takenUp;
    }
}

TEST(RelTimeMLStop, DuringTheFitEndsQuietlyWithNoTimetree) {
    TFakeRelTimeMLAnalysis analysis(8, 200, 9);
    OnUltrametricTree(analysis);
    // The reporter's Stop, pressed as soon as the fit is shown.
    testing::TCountingDispatcher dispatcher;
    auto owned = RelTimeThreadOf<TRelTimeMLThread>(analysis);
    TRelTimeMLThread& thread = *owned;
    dispatcher.OnCall = [&](int) {
        if (thread.Status() == OptimizingUserTreeStatus)
            thread.Terminate();
    };
    thread.OptimizeWithProgress = true;
    TRuntimeProgress progress;
    RunToItsEnd(thread, analysis, progress);
    EXPECT_TRUE(thread.Outcome().Stopped());
    EXPECT_EQ(testing::FailureName(thread.Outcome()), "none");
    EXPECT_FALSE(thread.IsSuccess);
    ASSERT_NE(analysis.Trees, nullptr);
    EXPECT_EQ(analysis.Trees->NoOfTrees(), 1); // the user tree alone
    EXPECT_EQ(analysis.Table, std::vector<std::string>{"stale line"});
    EXPECT_FALSE(analysis.Released);
    ASSERT_NE(analysis.Analyzer, nullptr);
    EXPECT_EQ(analysis.Analyzer->ModelList.Count(), 0);
}

// A simulated set of n taxa whose tree is the user tree (rooted).
void OnSimulatedTree(TFakeRelTimeMLAnalysis& analysis, std::int32_t n, std::int32_t sites,
                     std::uint32_t seed) {
    const TTreeData tree = RandomTree(n, seed);
    analysis.Seqs = SimulateAlignment(tree, sites, seed);
    analysis.Names.clear();
    for (std::int32_t i = 0; i < n; ++i)
        analysis.Names.push_back(Concat({"t", std::to_string(i + 1)}));
    analysis.Trees = std::make_unique<TTreeList>();
    analysis.Trees->OTUNames = analysis.Names;
    analysis.Trees->isRooted = true;
    ASSERT_EQ(analysis.Trees->Add(std::make_unique<TTreeData>(tree)), nullptr);
}

// Where the Stop is pressed: the status whose first report starts the
// delay, and the delay.
struct TMLStopPoint {
    std::string Label;
    std::string At;
    std::int32_t AfterMs;
};

void PrintTo(const TMLStopPoint& c, std::ostream* os) {
    *os << c.Label;
}

// A Stop pressed as the user tree's fit starts, or as the timetree's starts,
// ends the run within 0.2 s as stopped, with no timetree (10 taxa: a round
// of a fit between two polls stays short in a sanitised build).
class RelTimeMLStopLatency : public ::testing::TestWithParam<TMLStopPoint> {};

TEST_P(RelTimeMLStopLatency, EndsStoppedWithinAFifthOfASecond) {
    const TMLStopPoint& c = GetParam();
    TFakeRelTimeMLAnalysis analysis(3, 10, 1);
    OnSimulatedTree(analysis, 10, 100, 23);
    analysis.MakeModel = JukesCantor;
    auto thread = RelTimeThreadOf<TRelTimeMLThread>(analysis);
    thread->OptimizeWithProgress = true;
    const TRelTimeMLThread* running = thread.get();
    testing::TCountingDispatcher dispatcher;
    testing::TStopTimer timer;
    dispatcher.OnCall = [&](int) {
        if (running->Status() == c.At)
            timer.Reported();
    };
    TRuntimeProgress progress;
    thread->ProgressDlg = &progress;
    TRunOutcome outcome;
    bool success = true;
    const testing::TStopTimer::TResult r = timer.Run(
        std::move(thread), std::chrono::milliseconds(c.AfterMs), [&](TTreeSearchThread& t) {
            auto& ml = static_cast<TRelTimeMLThread&>(t);
            outcome = ml.Outcome();
            success = ml.IsSuccess;
            analysis.RecordRun(ml);
        });
    RecordProperty("stop_to_end_ms", static_cast<int>(std::lround(r.Seconds * 1000)));
    ASSERT_TRUE(r.Asked) << "the run ended before Stop";
    EXPECT_LT(r.Seconds, 0.2);
    EXPECT_TRUE(outcome.Stopped());
    EXPECT_EQ(testing::FailureName(outcome), "none");
    EXPECT_FALSE(success);
    EXPECT_EQ(analysis.Table, std::vector<std::string>{"stale line"});
}

INSTANTIATE_TEST_SUITE_P(Points, RelTimeMLStopLatency,
                         ::testing::Values(TMLStopPoint{"FitAt0ms", OptimizingUserTreeStatus, 0},
                                           TMLStopPoint{"TimetreeAt0ms", ConstructingTimetreeStatus,
                                                        0}),
                         [](const auto& info) { return info.param.Label; });

// ---- An existing clock tree anchored alone --------------------------------------------

struct TAnchorCase {
    std::string Label;
    bool WithAnalyzer;
    bool WithCalibrations;
    double RootMin, RootMax; // the root's calibration (0: none)
    double PairMin;          // a minimum on the t1-t2 node (0: none)
    std::string Message;     // "none": the run succeeds
};

void PrintTo(const TAnchorCase& c, std::ostream* os) {
    *os << c.Label;
}

class RelTimeMLAnchorOnly : public ::testing::TestWithParam<TAnchorCase> {};

TEST_P(RelTimeMLAnchorOnly, AnchorsTheAnalyzersClockTreeOrKeepsTheFailure) {
    const TAnchorCase& c = GetParam();
    TFakeRelTimeMLAnalysis analysis(8, 100, 5);
    OnUltrametricTree(analysis);
    // The analyzer holds the clock tree, as the comparison hands each run.
    auto user = std::make_unique<TTreeData>(8, true, false, false);
    ASSERT_TRUE(user->Assign(analysis.Trees->Items(0)));
    auto model = JukesCantor();
    model->SetParamsFromSeqs(analysis.Seqs);
    auto ownedAnalyzer =
        std::make_unique<TMLTreeAnalyzer>(analysis.Seqs, std::move(user), std::move(model));
    TMLTreeAnalyzer& analyzer = *ownedAnalyzer;
    analyzer.CreateMLTree();
    auto ownedTimetree = std::make_unique<TTreeData>(8, true, true, false);
    TTreeData& timetree = *ownedTimetree;
    analyzer.GetTreeData(timetree);
    analyzer.MakeClockTree(timetree, 0, false);
    const std::int32_t root = analyzer.MLTree->Root->index;
    const std::int32_t pair = analysis.Trees->FindMRCAByNames("t1", "t2");
    ASSERT_GE(pair, 0);

    auto calibrations = std::make_unique<TCalibrations>();
    auto calibrate = [&](std::int32_t node, double lo, double hi) {
        auto k = std::make_unique<TCalibrationTime>();
        k->NoOfOTUs = 8;
        k->SetNodeID(node - 8);
        k->MinTime = lo > 0 ? lo : -1;
        k->MaxTime = hi > 0 ? hi : -1;
        calibrations->Add(std::move(k));
    };
    if (c.RootMin > 0 || c.RootMax > 0)
        calibrate(root, c.RootMin, c.RootMax);
    if (c.PairMin > 0)
        calibrate(8 + pair, c.PairMin, 0);

    TRuntimeProgress progress;
    auto owned = RelTimeThreadOf<TAnchorMLReltimeTreeThread>(
        analysis, c.WithAnalyzer ? std::move(ownedAnalyzer) : nullptr);
    TAnchorMLReltimeTreeThread& thread = *owned;
    if (c.WithCalibrations)
        thread.Calibrations = std::move(calibrations);
    thread.Tree = std::move(ownedTimetree);
    RunToItsEnd(thread, analysis, progress);

    EXPECT_EQ(thread.Status(), "Anchoring timetree");
    EXPECT_EQ(RowValueOf(progress, "Status"), "Anchoring timetree");
    EXPECT_EQ(testing::FailureMessage(thread.Outcome()), c.Message);
    EXPECT_EQ(thread.IsSuccess, c.Message == "none");
    // Nothing is fitted or built: the list, the table and the models stay.
    EXPECT_EQ(analysis.Trees->NoOfTrees(), 1);
    EXPECT_EQ(analysis.Table, std::vector<std::string>{"stale line"});
    EXPECT_EQ(analyzer.ModelList.Count(), 0);
    if (!thread.IsSuccess)
        return;
    EXPECT_EQ(testing::FailureName(thread.Outcome()), "none");
    // The heights stay in the analyzer, the root's time within its bounds,
    // and the timetree's lengths are the height differences.
    std::vector<long double> heights;
    analyzer.GetNodeHeights(heights);
    const long double time =
        analyzer.MLTree->TimeFactor * heights[static_cast<std::size_t>(root - 8)];
    EXPECT_GE(time, c.RootMin - 1e-9);
    EXPECT_LE(time, c.RootMax + 1e-9);
    for (std::int32_t i = 0; i < 15; ++i) {
        const TMLTreeNode& x = *analyzer.MLTree->Node[static_cast<std::size_t>(i)];
        if (x.anc != nullptr) {
            EXPECT_NEAR(timetree.GetBLen(i), static_cast<double>(x.anc->height - x.height), 1e-12)
                << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RelTimeMLAnchorOnly,
    ::testing::Values(TAnchorCase{"RootBetweenTenAndTwenty", true, true, 10, 20, 0, "none"},
                      TAnchorCase{"ContradictingCalibrations", true, true, 0, 5, 8,
                                  UnableToCalculateDivTimesMsg},
                      TAnchorCase{"NoCalibrations", true, false, 10, 20, 0,
                                  "The timetree has no calibrations to be anchored to."},
                      TAnchorCase{"NoAnalyzer", false, true, 10, 20, 0,
                                  "The timetree to anchor has no analyzer."}),
    [](const auto& info) { return info.param.Label; });

} // namespace
} // namespace zelk::test
