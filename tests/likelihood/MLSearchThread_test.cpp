// The ML analysis threads started as a launcher starts them: made with the
// run's input value, on a progress reporter, the thread freeing itself after
// its termination handler, which records what the completion object reads
// and writes the run's result value into the test's analysis.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/MRuntimeProgressDlg.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "likelihood/MLAnalysisRuns.h"
#include "likelihood/MLBootstrapThread.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLNucModels.h"
#include "likelihood/MLSearchThread.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/MLTreeSearchThread.h"
#include "tests/likelihood/MLSearchFixtures.h"
#include "tests/likelihood/MLSettingsFixture.h"
#include "tests/likelihood/MLTestAnalysis.h"
#include "tests/likelihood/MLTreeFixtures.h"
#include "tests/support/RecordingUI.h"
#include "tests/support/ThreadStop.h"
#include "tests/support/ThreadTestSupport.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk::test {
namespace {

using TFakeAnalysis = TMLTestAnalysis;

// The value of a run-status row; "(none)" when absent.
std::string RowValueOf(const TRuntimeProgress& progress, const std::string& name) {
    for (const auto& [n, v] : progress.StatusRows())
        if (n == name)
            return v;
    return "(none)";
}

// What the completion object reads: the thread's outcome (Canceled: stopped;
// ReturnValue: the completion code; the failure's class name and message,
// "none" without one).
struct TOutcome {
    bool Canceled = false;
    std::int32_t ReturnValue = -1;
    std::string ExceptionName;
    std::string ExceptionMessage;
    TRunEnd End = TRunEnd::Completed;
    std::int32_t ModelCount = -1;
    bool IsSuccess = false; // the clock test's
};

// In the thread's termination handler: what the completion object reads,
// and the run's result into the analysis.
TOutcome TakeOutcome(TMLTreeThread& s, TFakeAnalysis& analysis) {
    const TRunOutcome& r = s.Outcome();
    TOutcome o{r.Stopped(), testing::CompletionCode(r), testing::FailureName(r),
               testing::FailureMessage(r), r.End};
    if (s.Analyzer() != nullptr)
        o.ModelCount = s.Analyzer()->ModelList.Count();
    if (const auto* c = dynamic_cast<const TMLClockTestThread*>(&s))
        o.IsSuccess = c->IsSuccess;
    analysis.Record(s.Result());
    return o;
}

// Starts the self-freeing thread on the reporter and waits until it is gone;
// its result goes into the analysis.
TOutcome RunThread(std::unique_ptr<TMLTreeThread> thread, TFakeAnalysis& analysis,
                   TRuntimeProgress& progress,
                   const std::function<void(TMLTreeThread&)>& before = {}) {
    thread->ProgressDlg = &progress;
    std::promise<TOutcome> done;
    auto future = done.get_future();
    thread->SetOnTerminate([&](TZELKThread& t) {
        done.set_value(TakeOutcome(static_cast<TMLTreeThread&>(t), analysis));
    });
    const std::int32_t live = RunningThreadCount.load();
    TMLTreeThread* raw = thread.release();
    if (before)
        before(*raw);
    raw->Start();
    TOutcome outcome = future.get();
    while (RunningThreadCount.load() >= live)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return outcome;
}

TEST(MLTreeThread, TerminatedBeforeTheStartNeverSearches) {
    TFakeAnalysis analysis(5, 60, 1);
    TRuntimeProgress progress;
    const TOutcome o = RunThread(ThreadOf<TModelTestThread>(analysis), analysis, progress,
                                 [](TMLTreeThread& t) { t.Terminate(); });
    EXPECT_TRUE(o.Canceled);
    EXPECT_EQ(o.ReturnValue, 1);
    EXPECT_EQ(o.ExceptionName, "none");
    EXPECT_EQ(o.ExceptionMessage, "none");
    EXPECT_EQ(analysis.TreeListsMade, 0);
    EXPECT_EQ(analysis.Analyzer, nullptr);
}

struct TFailureCase {
    std::string Name;
    std::function<void()> Raise;
    bool WithUI;
    TRunEnd End;
    std::string ExceptionName;
    std::string ExceptionMessage;
    std::string Shown; // the message box's text; empty: none
};
void PrintTo(const TFailureCase& c, std::ostream* os) {
    *os << c.Name;
}

class ThreadFailure : public ::testing::TestWithParam<TFailureCase> {};

TEST_P(ThreadFailure, IsRecordedForTheCompletionAndNeverEndsTheProgram) {
    const TFailureCase& c = GetParam();
    TFakeAnalysis analysis(5, 60, 2);
    analysis.ModelFailure = c.Raise;
    TRuntimeProgress progress;
    TRecordingUI ui;
    const TOutcome o = RunThread(ThreadOf<TMLTreeAnalyzeThread>(analysis), analysis, progress,
                                 [&](TMLTreeThread& t) { t.UI = c.WithUI ? &ui : nullptr; });
    EXPECT_FALSE(o.Canceled);
    EXPECT_EQ(o.ReturnValue, 1);
    EXPECT_EQ(o.End, c.End);
    EXPECT_EQ(o.ExceptionName, c.ExceptionName);
    EXPECT_EQ(o.ExceptionMessage, c.ExceptionMessage);
    if (c.Shown.empty()) {
        EXPECT_TRUE(ui.Dialogs.empty());
    } else {
        ASSERT_EQ(ui.Dialogs.size(), 1u);
        EXPECT_EQ(ui.Dialogs[0].Text, c.Shown);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ThreadFailure,
    ::testing::Values(TFailureCase{"out_of_memory", [] { throw std::bad_alloc(); }, true,
                                   TRunEnd::Failed, "EOutOfMemory", "Out of memory", ""},
                      TFailureCase{"error_shown", [] { throw Exception("no model applies"); }, true,
                                   TRunEnd::FailureShown, "Exception", "no model applies",
                                   "no model applies"},
                      TFailureCase{"error_without_ui", [] { throw Exception("no model applies"); },
                                   false, TRunEnd::Failed, "Exception", "no model applies", ""},
                      TFailureCase{"quiet_error", [] { throw Exception(std::string()); }, true,
                                   TRunEnd::FailureShown, "Exception", "", ""},
                      TFailureCase{"other_object",
                                   [] { throw std::runtime_error("vector too long"); }, true,
                                   TRunEnd::Failed, "Exception", "vector too long", ""},
                      TFailureCase{"not_an_exception", [] { throw 42; }, true, TRunEnd::Failed,
                                   "Exception", "Unknown error", ""}),
    [](const auto& info) { return info.param.Name; });

struct TBadInputCase {
    std::string Name;
    std::int32_t Taxa;
    std::string Newick;
    std::string Start; // the error text begins so
};
void PrintTo(const TBadInputCase& c, std::ostream* os) {
    *os << c.Name;
}

class ThreadBadInput : public ::testing::TestWithParam<TBadInputCase> {};

TEST_P(ThreadBadInput, GivesAClearErrorAndLeavesNothingRunning) {
    const TBadInputCase& c = GetParam();
    TFakeAnalysis analysis(c.Taxa, 60, 3);
    analysis.Newick = c.Newick;
    analysis.TreeTypes = {ttUserTree};
    TRuntimeProgress progress;
    TRecordingUI ui;
    const std::int32_t before = RunningThreadCount.load();
    const TOutcome o = RunThread(ThreadOf<TMLTreeAnalyzeThread>(analysis), analysis, progress,
                                 [&](TMLTreeThread& t) { t.UI = &ui; });
    EXPECT_EQ(o.End, TRunEnd::FailureShown);
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    EXPECT_EQ(ui.Dialogs[0].Text.rfind(c.Start, 0), 0u) << ui.Dialogs[0].Text;
    EXPECT_EQ(analysis.Analyzer, nullptr);
    EXPECT_EQ(RunningThreadCount.load(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, ThreadBadInput,
    ::testing::Values(
        TBadInputCase{"unparsable", 4, "((t1,t2),(t3,t4);", "The user tree could not be read"},
        TBadInputCase{"other_taxa", 4, "((t1,t2),(t3,x9));", "The user tree could not be read"},
        TBadInputCase{"missing", 4, "", "The analysis needs a user tree"},
        TBadInputCase{"two_taxa", 2, "(t1,t2);",
                      "A maximum-likelihood analysis needs at least 3 sequences"}),
    [](const auto& info) { return info.param.Name; });

TEST(MLTreeThread, TheAnalyzeThreadFitsTheUserTreeAndTheFilterFollowsTheAnalysis) {
    for (const long double filter : {-1.0L, 2.0L}) {
        TFakeAnalysis analysis(6, 120, 4);
        analysis.Newick = "(((t1,t2),t3),((t4,t5),t6));";
        analysis.TreeTypes = {ttUserTree};
        analysis.Filter = filter;
        analysis.Threads = 2;
        TRuntimeProgress progress;
        auto thread = ThreadOf<TMLTreeAnalyzeThread>(analysis);
        thread->OptimizeBLens = true;
        thread->OptimizeParams = true;
        const TOutcome o = RunThread(std::move(thread), analysis, progress);
        EXPECT_EQ(o.ExceptionName, "none") << o.ExceptionMessage;
        EXPECT_EQ(o.ReturnValue, 0);
        ASSERT_NE(analysis.Analyzer, nullptr);
        // -1 is "not set": the analyzer's own 3.5 stays.
        EXPECT_EQ(analysis.Analyzer->Settings().BLenFilter, filter < 0 ? 3.5L : 2.0L);
        ASSERT_NE(analysis.Analyzer->MLTree, nullptr);
        EXPECT_LT(analysis.Analyzer->GetLogLikelihood(), -1e-12L);
        // The progress callback went back to the analyzer's own (none).
        EXPECT_FALSE(analysis.Analyzer->OnProgress);
        EXPECT_EQ(RowValueOf(progress, "Status"), "Optimizing tree");
    }
}

TEST(MLTreeThread, AUserTreeWithTheClockOptionGetsItsGlobalClockTree) {
    TFakeAnalysis analysis(6, 120, 5);
    analysis.Newick = "(((t1,t2),t3),((t4,t5),t6));";
    analysis.TreeTypes = {ttUserTree, ttClock};
    analysis.Operation = dtdoMLComputeUserTreeBLens;
    TRuntimeProgress progress;
    auto thread = ThreadOf<TMLTreeAnalyzeThread>(analysis);
    thread->OptimizeBLens = true;
    thread->OptimizeParams = true;
    const TOutcome o = RunThread(std::move(thread), analysis, progress);
    EXPECT_EQ(o.ExceptionName, "none") << o.ExceptionMessage;
    EXPECT_EQ(analysis.Clock, ctGlobal);
    EXPECT_EQ(analysis.Level, clNoStdErr);
    EXPECT_TRUE(analysis.GlobalClock);
    ASSERT_NE(analysis.Trees, nullptr);
    ASSERT_EQ(analysis.Trees->NoOfTrees(), 1);
    // The clock tree replaced the user tree: tips at one height, so both
    // root-to-tip sums agree.
    const TTreeData& t = analysis.Trees->Items(0);
    ASSERT_TRUE(t.isBLen());
    std::vector<double> depth(11, 0.0);
    for (std::int32_t k = 4; k >= 0; --k) {
        const auto [a, b] = t.GetNode(k);
        depth[static_cast<std::size_t>(a)] = depth[static_cast<std::size_t>(6 + k)] + t.GetBLen(a);
        depth[static_cast<std::size_t>(b)] = depth[static_cast<std::size_t>(6 + k)] + t.GetBLen(b);
    }
    for (std::size_t i = 1; i < 6; ++i)
        EXPECT_NEAR(depth[i], depth[0], 1e-6) << i;
}

// Runs a thread as the launcher does and presses Stop at the reported status
// stopAt once it has been shown `after` times before (every report counts,
// also repeats). Returns the outcome; statuses: each change once.
struct TStoppedRun {
    TOutcome Outcome;
    std::vector<std::string> Statuses;
    bool Stopped = false;
};
TStoppedRun RunStoppingAt(std::unique_ptr<TMLTreeThread> thread, TFakeAnalysis& analysis,
                          const std::string& stopAt, std::int32_t after, TRecordingUI& ui) {
    testing::TCountingDispatcher dispatcher;
    TMLTreeThread* running = nullptr;
    TStoppedRun run;
    std::int32_t seen = 0;
    dispatcher.OnCall = [&](int) {
        const std::string& s = running->Status();
        if (run.Statuses.empty() || run.Statuses.back() != s)
            run.Statuses.push_back(s);
        if (s == stopAt && seen++ == after && !run.Stopped) {
            run.Stopped = true;
            running->Terminate();
        }
    };
    TRuntimeProgress progress;
    run.Outcome = RunThread(std::move(thread), analysis, progress, [&](TMLTreeThread& t) {
        running = &t;
        t.UI = &ui;
    });
    return run;
}

// A Stop while the given tree is optimised: the thread ends as canceled with
// nothing recorded as an error, the analyzer stays with the analysis with a
// tree whose stored likelihood is that of its branch lengths, and a clock
// tree asked for is not built from the unfinished fit.
struct TAnalyzeStopCase {
    std::string Name;
    bool Clock;
};
void PrintTo(const TAnalyzeStopCase& c, std::ostream* os) {
    *os << c.Name;
}

class AnalyzeThreadStop : public ::testing::TestWithParam<TAnalyzeStopCase> {};

// The analysis of the stop cases and its thread (both switches set).
void OnStopCase(TFakeAnalysis& analysis, bool clock) {
    analysis.Newick = "(((t1,t2),t3),((t4,t5),t6));";
    analysis.TreeTypes =
        clock ? std::vector<TTreeType>{ttUserTree, ttClock} : std::vector<TTreeType>{ttUserTree};
    if (clock)
        analysis.Operation = dtdoMLComputeUserTreeBLens;
    analysis.Threads = 2;
}
std::unique_ptr<TMLTreeAnalyzeThread> FittingThread(const TFakeAnalysis& analysis) {
    auto thread = ThreadOf<TMLTreeAnalyzeThread>(analysis);
    thread->OptimizeBLens = true;
    thread->OptimizeParams = true;
    return thread;
}

TEST_P(AnalyzeThreadStop, EndsCanceledWithTheAnalyzerWholeAndNoClockTree) {
    const TAnalyzeStopCase& c = GetParam();
    TFakeAnalysis analysis(6, 120, 21);
    OnStopCase(analysis, c.Clock);
    const std::int32_t before = RunningThreadCount.load(); // a thread counts from its creation
    auto thread = FittingThread(analysis);
    TRecordingUI ui;
    // The first report is the thread's own, before the fit; the second is
    // the analyzer's from inside it.
    const TStoppedRun run = RunStoppingAt(std::move(thread), analysis, "Optimizing tree", 1, ui);
    ASSERT_TRUE(run.Stopped);
    EXPECT_TRUE(run.Outcome.Canceled);
    EXPECT_EQ(run.Outcome.ReturnValue, 1);
    EXPECT_EQ(run.Outcome.ExceptionName, "none");
    EXPECT_EQ(run.Outcome.ExceptionMessage, "none");
    EXPECT_TRUE(ui.Dialogs.empty());
    EXPECT_EQ(RunningThreadCount.load(), before);
    ASSERT_NE(analysis.Analyzer, nullptr);
    TMLTreeAnalyzer& a = *analysis.Analyzer;
    EXPECT_FALSE(a.OnProgress);
    ASSERT_NE(a.MLTree, nullptr);
    const long double logL = a.MLTree->LogLikelihood;
    EXPECT_TRUE(std::isfinite(static_cast<double>(logL)));
    EXPECT_LT(logL, -1e-12L);
    EXPECT_EQ(a.MLTree->ComputeLogLikelihood(), logL);
    // The fit was stopped short of where the same fit run to its end gets.
    TFakeAnalysis full(6, 120, 21);
    OnStopCase(full, false); // the stopped run never reaches its clock step
    TRuntimeProgress progress;
    const TOutcome o = RunThread(FittingThread(full), full, progress);
    EXPECT_EQ(o.ReturnValue, 0);
    ASSERT_NE(full.Analyzer, nullptr);
    ASSERT_NE(full.Analyzer->MLTree, nullptr);
    EXPECT_LT(logL, full.Analyzer->MLTree->LogLikelihood);
    // Only the user tree is in the list: no clock tree replaced it.
    ASSERT_NE(analysis.Trees, nullptr);
    ASSERT_EQ(analysis.Trees->NoOfTrees(), 1);
    EXPECT_FALSE(analysis.Trees->Items(0).isBLen());
}

INSTANTIATE_TEST_SUITE_P(Trees, AnalyzeThreadStop,
                         ::testing::Values(TAnalyzeStopCase{"user_tree", false},
                                           TAnalyzeStopCase{"user_tree_with_clock", true}),
                         [](const auto& info) { return info.param.Name; });

TEST(MLTreeThread, AProteinModelRunsTheProteinTestAndAStopEndsAfterTheCandidate) {
    TFakeAnalysis analysis(4, 40, 6);
    analysis.Protein = true;
    analysis.Seqs = RandomAlignment(4, 40, "ARNDCQEGHILKMFPSTWYV", 6, 0.75);
    analysis.Method = 1;
    // A Stop (the reporter's button terminates the thread) while the third
    // candidate is tested: that one is finished, no other is tried.
    testing::TCountingDispatcher dispatcher;
    TMLTreeThread* running = nullptr;
    std::vector<std::string> tested;
    dispatcher.OnCall = [&](int) {
        const std::string& s = running->Status();
        if (s.rfind("Testing", 0) == 0 && (tested.empty() || tested.back() != s)) {
            tested.push_back(s);
            if (tested.size() == 3)
                running->Terminate();
        }
    };
    TRuntimeProgress progress;
    const TOutcome o = RunThread(ThreadOf<TModelTestThread>(analysis), analysis, progress,
                                 [&](TMLTreeThread& t) { running = &t; });
    EXPECT_TRUE(o.Canceled);
    EXPECT_EQ(o.ReturnValue, 1);
    EXPECT_EQ(o.ExceptionName, "none");
    // The WAG analysis selects the protein candidates (Dayhoff first, 56 in
    // all: MLModelTest covers the whole list).
    EXPECT_EQ(o.ModelCount, 3);
    ASSERT_EQ(tested.size(), 3u);
    EXPECT_EQ(tested[0], "Testing Dayhoff model");
    ASSERT_NE(analysis.Analyzer, nullptr);
    EXPECT_EQ(analysis.Analyzer->Settings().InitialTreeOption, 1);
    EXPECT_EQ(analysis.Analyzer->SeqNames, analysis.Names);
}

TEST(MLTreeThread, AWAGModelRunsTheWholeProteinTestInItsOrder) {
    TFakeAnalysis analysis(5, 60, 22);
    analysis.Protein = true;
    analysis.Seqs = RandomAlignment(5, 60, "ARNDCQEGHILKMFPSTWYV", 22, 0.75);
    TRuntimeProgress progress;
    const TOutcome o = RunThread(ThreadOf<TModelTestThread>(analysis), analysis, progress);
    EXPECT_FALSE(o.Canceled);
    EXPECT_EQ(o.ReturnValue, 0);
    EXPECT_EQ(o.ExceptionName, "none") << o.ExceptionMessage;
    ASSERT_EQ(o.ModelCount, 56);
    ASSERT_NE(analysis.Analyzer, nullptr);
    const std::vector<std::string> rows = {"Dayhoff", "JTT",   "WAG",  "LG",
                                           "mtREV24", "cpREV", "rtREV"};
    const std::vector<std::string> variants = {"",   "+I",   "+G",   "+G+I",
                                               "+F", "+I+F", "+G+F", "+G+I+F"};
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t v = 0; v < variants.size(); ++v) {
            const TModelInfo& info =
                analysis.Analyzer->ModelList.GetModelInfo(static_cast<std::int32_t>(r * 8 + v));
            EXPECT_EQ(info.ModelName, rows[r] + variants[v]);
            EXPECT_TRUE(std::isfinite(info.LnL)) << info.ModelName;
            EXPECT_LT(info.LnL, 0.0) << info.ModelName;
        }
}

// A search started as the launcher starts it, with the statuses it showed;
// stopAt: the status at whose first report the Stop comes (empty: none).
// slowSearchShown: each report of the search takes 310 ms to show, so the
// final fit's first report always passes the 300 ms throttle.
struct TSearchRun {
    TOutcome Outcome;
    std::vector<std::string> Statuses;
};
TSearchRun RunSearch(TFakeAnalysis& analysis, const std::string& stopAt,
                     bool slowSearchShown = false) {
    testing::TCountingDispatcher dispatcher;
    TMLTreeThread* running = nullptr;
    TSearchRun run;
    dispatcher.OnCall = [&](int) {
        const std::string& s = running->Status();
        if (slowSearchShown && s == SearchingMLTreeStatus)
            std::this_thread::sleep_for(std::chrono::milliseconds(310));
        if (run.Statuses.empty() || run.Statuses.back() != s) {
            run.Statuses.push_back(s);
            if (!stopAt.empty() && s == stopAt)
                running->Terminate();
        }
    };
    TRuntimeProgress progress;
    run.Outcome = RunThread(ThreadOf<TMLTreeSearchThread>(analysis), analysis, progress,
                            [&](TMLTreeThread& t) { running = &t; });
    return run;
}

bool Contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

TEST(MLTreeSearchThread, ALaunchedSearchTakesItsLevelFromTheTreePackAndEndsWithTheFinalFit) {
    TFakeAnalysis analysis(10, 150, 8);
    analysis.TreeTypes = {ttSPRFast};
    analysis.Threads = 2;
    analysis.Method = 0;
    const TSearchRun run = RunSearch(analysis, "", true);
    EXPECT_EQ(run.Outcome.ExceptionName, "none") << run.Outcome.ExceptionMessage;
    EXPECT_EQ(run.Outcome.ReturnValue, 0);
    EXPECT_FALSE(run.Outcome.Canceled);
    ASSERT_NE(analysis.Analyzer, nullptr);
    EXPECT_EQ(analysis.Analyzer->Settings().SearchLevel, 3);
    EXPECT_EQ(analysis.Analyzer->SeqNames, analysis.Names);
    EXPECT_FALSE(analysis.Analyzer->OnProgress);
    EXPECT_TRUE(Contains(run.Statuses, "Searching ML tree"));
    EXPECT_TRUE(Contains(run.Statuses, "Optimizing final tree"));
    EXPECT_LT(analysis.Analyzer->GetLogLikelihood(), -1e-12L);
}

TEST(MLTreeSearchThread, AStopInTheSearchEndsItWithoutTheFinalFit) {
    TFakeAnalysis analysis(10, 150, 8);
    analysis.Threads = 2;
    const TSearchRun run = RunSearch(analysis, "Searching ML tree");
    EXPECT_TRUE(run.Outcome.Canceled);
    EXPECT_EQ(run.Outcome.ReturnValue, 1);
    EXPECT_EQ(run.Outcome.ExceptionName, "none");
    EXPECT_FALSE(Contains(run.Statuses, "Optimizing final tree"));
    ASSERT_NE(analysis.Analyzer, nullptr);
    EXPECT_EQ(analysis.Analyzer->Settings().SearchLevel, 1);
    EXPECT_FALSE(analysis.Analyzer->OnProgress);
}

// The Stop pressed while the search runs ends the thread within 0.2 s: the
// search asks at every report and between its polls of the worker pool.
TEST(MLTreeSearchThread, AStopInTheSearchEndsTheThreadWithinAFifthOfASecond) {
    TFakeAnalysis analysis(24, 400, 31);
    analysis.Threads = 2;
    testing::TCountingDispatcher dispatcher;
    TMLTreeThread* running = nullptr;
    std::atomic<bool> pressed{false};
    std::chrono::steady_clock::time_point at;
    dispatcher.OnCall = [&](int) {
        if (!pressed && running->Status() == SearchingMLTreeStatus) {
            at = std::chrono::steady_clock::now();
            pressed = true;
            running->Terminate();
        }
    };
    TRuntimeProgress progress;
    const TOutcome o = RunThread(ThreadOf<TMLTreeSearchThread>(analysis), analysis, progress,
                                 [&](TMLTreeThread& t) { running = &t; });
    const auto ended = std::chrono::steady_clock::now();
    ASSERT_TRUE(pressed);
    EXPECT_TRUE(o.Canceled);
    EXPECT_LT(ended - at, std::chrono::milliseconds(200));
}

// A bootstrap started as the launcher starts it: the percentages it showed
// (each change once), its partitions, as text, and the outcome. stopInRep:
// the replicate (0-based) during which the Stop comes (-1: none).
struct TBootRun {
    TOutcome Outcome;
    std::vector<std::int32_t> Percents;
    std::vector<std::string> Partitions;
    // Each partition's count, by its side without taxon 0 (taxon numbers).
    std::map<std::vector<std::int32_t>, double> Supports;
    double Replicates = 0;
    std::string LastStatus;
};
// watch: called before each synchronised call with the thread and the
// reporter, as the previous calls left it.
using TBootWatch = std::function<void(TBootstrapMLThread&, const TRuntimeProgress&)>;
TBootRun RunBootstrap(TFakeAnalysis& analysis, std::int32_t reps, std::int32_t seed,
                      std::int32_t stopInRep = -1, const TBootWatch& watch = {}) {
    testing::TCountingDispatcher dispatcher;
    TBootstrapMLThread* running = nullptr;
    TBootRun run;
    TRuntimeProgress progress;
    dispatcher.OnCall = [&](int) {
        if (run.Percents.empty() || run.Percents.back() != running->Progress)
            run.Percents.push_back(running->Progress);
        run.LastStatus = running->Status();
        if (stopInRep >= 0 && running->CurRep == stopInRep)
            running->Terminate();
        if (watch)
            watch(*running, progress);
    };
    analysis.Reps = reps;
    analysis.Seed = seed;
    auto thread = ThreadOf<TBootstrapMLThread>(
        analysis, std::make_unique<TPartitionList>(analysis.NoOfSeqs(), 0));
    run.Outcome = RunThread(std::move(thread), analysis, progress, [&](TMLTreeThread& t) {
        running = static_cast<TBootstrapMLThread*>(&t);
    });
    const TPartitionList& partitions = *analysis.BootPartitions;
    for (std::int32_t i = 0; i < partitions.NoOfPartitions(); ++i) {
        const TPartition& p = *partitions.GetPartition(i);
        run.Partitions.push_back(p.Dump());
        std::vector<std::int32_t> side;
        for (std::int32_t t = 0; t < p.Size(); ++t)
            if (p.GetBit(t) != p.GetBit(0))
                side.push_back(t);
        run.Supports[side] += p.Freq;
    }
    run.Replicates = partitions.TotalFrequency();
    return run;
}

// The analyzer holds the full data's fit again: no site weights, and the
// likelihood of its tree as a fresh fit of that tree computes it.
void ExpectRestored(TMLTreeAnalyzer& a) {
    EXPECT_TRUE(a.GetModel()->SiteWeight.empty());
    const long double logL = a.MLTree->LogLikelihood;
    EXPECT_EQ(a.MLTree->ComputeLogLikelihood(), logL);
    EXPECT_LT(logL, -1e-12L);
}

struct TBootCase {
    std::string Name;
    std::int32_t Reps;
    std::vector<std::int32_t> Percents; // after the full data's search
};
void PrintTo(const TBootCase& c, std::ostream* os) {
    *os << c.Name;
}

class BootReplicates : public ::testing::TestWithParam<TBootCase> {};

TEST_P(BootReplicates, ShowTruncatedPercentagesAndRestoreTheAnalyzer) {
    const TBootCase& c = GetParam();
    TFakeAnalysis analysis(7, 90, 12);
    const TBootRun run = RunBootstrap(analysis, c.Reps, 3);
    EXPECT_EQ(run.Outcome.ExceptionName, "none") << run.Outcome.ExceptionMessage;
    EXPECT_EQ(run.Outcome.ReturnValue, 0);
    // The percentages from the first one of the replicates on.
    std::vector<std::int32_t> tail;
    auto zero = std::find(run.Percents.rbegin(), run.Percents.rend(), 0);
    ASSERT_NE(zero, run.Percents.rend());
    tail.assign(zero.base(), run.Percents.end());
    EXPECT_EQ(tail, c.Percents);
    EXPECT_EQ(run.LastStatus, "Preparing display");
    EXPECT_EQ(run.Replicates, c.Reps);
    ASSERT_NE(analysis.Analyzer, nullptr);
    ExpectRestored(*analysis.Analyzer);
    // The replicate settings stay.
    EXPECT_EQ(analysis.Analyzer->Settings().SearchLevel, 1);
    EXPECT_EQ(analysis.Analyzer->RandomSeed(), 3);
}

INSTANTIATE_TEST_SUITE_P(Counts, BootReplicates,
                         ::testing::Values(TBootCase{"none", 0, {100}},
                                           TBootCase{"three", 3, {33, 66, 100}}),
                         [](const auto& info) { return info.param.Name; });

TEST(BootstrapMLThread, ASeedGivesTheSameCountsWithOneOrFourThreadsAndOnReruns) {
    std::vector<TBootRun> runs;
    for (const std::int32_t threads : {1, 4, 1}) {
        TFakeAnalysis analysis(8, 100, 21);
        analysis.Threads = threads;
        runs.push_back(RunBootstrap(analysis, 4, 77));
        EXPECT_EQ(runs.back().Outcome.ReturnValue, 0);
    }
    EXPECT_FALSE(runs[0].Partitions.empty());
    EXPECT_EQ(runs[0].Partitions, runs[1].Partitions);
    EXPECT_EQ(runs[0].Partitions, runs[2].Partitions);
}

// The replicates are drawn on the bootstrap's own thread, one after another;
// the likelihood's eight threads fit each the same as one does.
TEST(BootstrapMLThread, EightThreadsFitTheSameReplicatesAsOne) {
    std::vector<TBootRun> runs;
    for (const std::int32_t threads : {1, 8}) {
        TFakeAnalysis analysis(8, 100, 21);
        analysis.Threads = threads;
        runs.push_back(RunBootstrap(analysis, 4, 78));
        EXPECT_EQ(runs.back().Outcome.ReturnValue, 0);
    }
    EXPECT_FALSE(runs[0].Partitions.empty());
    EXPECT_EQ(runs[1].Partitions, runs[0].Partitions);
}

// Two shares of replicates agree within 4 standard errors of their
// difference (from the pooled share, so that 0 or 100 in one sample does not
// count as exact).
bool WithinSamplingError(double x, double n, double y, double m) {
    const double pooled = (x + y) / (n + m);
    const double se = std::sqrt(pooled * (1 - pooled) * (1 / n + 1 / m));
    return std::fabs(x / n - y / m) <= 4 * se;
}

// Replicates of a simulated set of 40 taxa (GTR+G4, gaps and ambiguity
// codes) beside IQ-TREE's full bootstrap (100 replicates), its quick -fast
// one and 100 neighbour-joining bootstrap trees, the kind of tree each
// replicate search starts from (tools/likelihood/make_bootstrap_oracle.R
// wrote the three). A replicate search starts from the neighbour-joining
// tree of its resample and, at level 1 with its path filter, 10 passes and
// the replicate threshold of 0.001, leaves part of that tree standing: a
// split's support agrees with IQ-TREE's full bootstrap within sampling error,
// or lies between it and the starts' (within sampling error of the nearer);
// 15 of the 414 splits do the latter. The printed table holds the four. 100
// replicates take about 17 minutes in the sanitised debug build and 8 in the
// plain one (fewer are too few for the test): it runs with
// ZELK_ML_REFERENCE_ALL=1 in the environment.
TEST(BootstrapMLThread, SupportsLieBetweenTheStartsAndIqtreesWithinSamplingError) {
    if (std::getenv("ZELK_ML_REFERENCE_ALL") == nullptr)
        GTEST_SKIP() << "100 replicates of 40 taxa: ZELK_ML_REFERENCE_ALL=1 runs it";
    const TLnLFixture& c = FixtureNamed("bootstrap_oracle.txt", "boot40");
    const auto n = static_cast<std::int32_t>(c.seqs.size());
    TFakeAnalysis analysis(n, 10, 1);
    analysis.Seqs = c.seqs;
    analysis.Threads = 2;
    analysis.MakeModel = [] { return std::make_unique<TGTRModel>(false, 4, 0.0L); };
    const std::int32_t reps = 100;
    const double peerReps = 100;
    const TBootRun run = RunBootstrap(analysis, reps, 20261216);
    ASSERT_EQ(run.Outcome.ExceptionName, "none") << run.Outcome.ExceptionMessage;
    ASSERT_EQ(run.Replicates, reps);
    struct TCounts {
        double Ours = 0, Full = 0, Fast = 0, NJ = 0;
    };
    // "split_k full fast nj taxon...".
    std::map<std::vector<std::int32_t>, TCounts> splits;
    for (const auto& [key, v] : c.values)
        if (key.rfind("split_", 0) == 0) {
            TCounts& s = splits[std::vector<std::int32_t>(v.begin() + 3, v.end())];
            s.Full = static_cast<double>(v[0]);
            s.Fast = static_cast<double>(v[1]);
            s.NJ = static_cast<double>(v[2]);
        }
    ASSERT_FALSE(splits.empty());
    for (const auto& [side, count] : run.Supports)
        if (side.size() >= 2 && static_cast<std::int32_t>(side.size()) <= n - 2)
            splits[side].Ours = count;
    std::int32_t agreeing = 0;
    for (const auto& [side, s] : splits) {
        std::string taxa;
        for (const std::int32_t t : side)
            taxa += " " + std::to_string(t);
        const bool agrees = WithinSamplingError(s.Ours, reps, s.Full, peerReps);
        agreeing += agrees;
        const double share = s.Ours / reps;
        const bool between = share >= std::min(s.Full, s.NJ) / peerReps &&
                             share <= std::max(s.Full, s.NJ) / peerReps;
        if (std::max({s.Ours / reps, s.Full / peerReps, s.NJ / peerReps}) >= 0.2 || !agrees)
            std::printf("split {%s }: ours %3.0f of %d, iqtree %3.0f, -fast %3.0f, nj %3.0f of "
                        "100%s\n",
                        taxa.c_str(), s.Ours, reps, s.Full, s.Fast, s.NJ, agrees ? "" : "  *");
        EXPECT_TRUE(agrees || between || WithinSamplingError(s.Ours, reps, s.NJ, peerReps))
            << "split {" << taxa << " }: ours " << s.Ours << " of " << reps << ", iqtree " << s.Full
            << ", nj " << s.NJ;
    }
    std::printf("%d of %zu splits within sampling error of iqtree's support (* the others)\n",
                agreeing, splits.size());
}

TEST(BootstrapMLThread, AStopEndsAfterTheCurrentReplicateWithoutAddingItAndRestores) {
    TFakeAnalysis analysis(7, 90, 12);
    const TBootRun run = RunBootstrap(analysis, 4, 3, 1);
    EXPECT_TRUE(run.Outcome.Canceled);
    EXPECT_EQ(run.Outcome.ReturnValue, 1);
    EXPECT_EQ(run.Replicates, 1);
    EXPECT_EQ(run.LastStatus, "Preparing display");
    ASSERT_NE(analysis.Analyzer, nullptr);
    ExpectRestored(*analysis.Analyzer);
}

// The rows a bootstrap writes beside the percentages: the replicate under
// way, and, after a full-data search of more than 20,000 ms (made to look
// that long here), the operation, with the status saying what each
// replicate starts with.
struct TBootRowsCase {
    std::string Name;
    bool LongFullSearch;
    std::string Operation; // the "Operation" row; "(none)": absent
    std::string StatusBeforeReplicates;
};
void PrintTo(const TBootRowsCase& c, std::ostream* os) {
    *os << c.Name;
}

class BootRows : public ::testing::TestWithParam<TBootRowsCase> {};

TEST_P(BootRows, NameEachReplicateAndTheOperationOfALongBootstrap) {
    const TBootRowsCase& c = GetParam();
    TFakeAnalysis analysis(7, 90, 12);
    std::vector<std::string> replicates;
    std::vector<std::string> statuses;
    std::string operation;
    auto note = [](std::vector<std::string>& values, const std::string& v) {
        if (v != "(none)" && (values.empty() || values.back() != v))
            values.push_back(v);
    };
    auto watch = [&](TBootstrapMLThread& t, const TRuntimeProgress& progress) {
        note(replicates, RowValueOf(progress, "Replicate No.  "));
        note(statuses, RowValueOf(progress, "Status"));
        operation = RowValueOf(progress, "Operation");
        // During the full-data search (it started, it has not ended): start
        // it 21 s earlier.
        TMLTreeAnalyzer* a = t.Analyzer();
        if (c.LongFullSearch && a != nullptr && a->EndTime == a->StartTime)
            a->StartTime -= 21000.0 / 86400000.0;
    };
    const TBootRun run = RunBootstrap(analysis, 3, 5, -1, watch);
    EXPECT_EQ(run.Outcome.ExceptionName, "none") << run.Outcome.ExceptionMessage;
    EXPECT_EQ(run.Outcome.ReturnValue, 0);
    EXPECT_EQ(replicates, (std::vector<std::string>{"1 of 3", "2 of 3", "3 of 3"}));
    EXPECT_EQ(operation, c.Operation);
    EXPECT_TRUE(Contains(statuses, c.StatusBeforeReplicates));
    EXPECT_EQ(run.LastStatus, "Preparing display");
}

INSTANTIATE_TEST_SUITE_P(
    FullSearch, BootRows,
    ::testing::Values(TBootRowsCase{"quick", false, "(none)", "Bootstrapping ML tree"},
                      TBootRowsCase{"over_20000_ms", true, "Bootstrapping ML tree",
                                    "Preparing replicate"}),
    [](const auto& info) { return info.param.Name; });

// After a full-data search of under 20,000 ms a replicate's search shows
// nothing of its own (its reports carry the bootstrap's status); from 20,000
// ms on its own statuses pass. The bootstrap's clock gives the full search's
// length; a run without a reporter shows nothing and still adds every
// replicate.
struct TQuietCase {
    std::string Name;
    double LastSearchMs;
    bool WithReporter;
    bool Shown; // the replicates' searches show their own statuses
};
void PrintTo(const TQuietCase& c, std::ostream* os) {
    *os << c.Name;
}

class QuietSearch : public ::testing::TestWithParam<TQuietCase> {};

TEST_P(QuietSearch, FollowsTheLastSearchsTime) {
    const TQuietCase& c = GetParam();
    const std::vector<std::string> seqs = SimulateAlignment(RandomTree(6, 3), 80, 4);
    auto a = MakeAnalyzer(seqs, nullptr, 1, 1);
    const std::int32_t reps = 2;
    TPartitionList partitions(a->GetNoOfSeqs(), 0);
    // The full search starts on the first reading and ends on the second.
    const TBootClock clock = [ms = c.LastSearchMs, readings = 0]() mutable {
        return 46000.0 + (readings++ == 0 ? 0.0 : ms / 86400000.0);
    };
    TMLBootstrap boot(*a, reps, 5, &partitions, clock);
    // The statuses shown once the replicates began, the bootstrap's own apart.
    const std::set<std::string> bootstraps = {TMLBootstrap::BootstrappingStatus,
                                              TMLBootstrap::PreparingReplicateStatus,
                                              TMLBootstrap::PreparingDisplayStatus};
    std::set<std::string> own;
    std::set<std::string> replicates;
    TProgressFunc progress;
    if (c.WithReporter)
        progress = [&](std::int32_t p, const std::string& s) {
            // Calls that only ask for Stop show nothing.
            if (boot.InReplicates() && !IsStopQuestion(p, s))
                (bootstraps.contains(s) ? own : replicates).insert(s);
            return false;
        };
    ASSERT_TRUE(boot.Run(progress));
    EXPECT_EQ(a->LastSearchMilliseconds(), static_cast<std::int64_t>(c.LastSearchMs));
    EXPECT_EQ(partitions.TotalFrequency(), reps);
    if (!c.WithReporter) {
        EXPECT_TRUE(own.empty());
        EXPECT_TRUE(replicates.empty());
        return;
    }
    EXPECT_EQ(own, (std::set<std::string>{TMLBootstrap::BootstrappingStatus,
                                          TMLBootstrap::PreparingDisplayStatus}));
    // A replicate's search always shows its start.
    EXPECT_EQ(replicates.contains(SearchingMLTreeStatus), c.Shown);
    if (!c.Shown) {
        EXPECT_EQ(replicates, std::set<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(LastSearch, QuietSearch,
                         ::testing::Values(TQuietCase{"ms19999", 19999.0, true, false},
                                           TQuietCase{"ms20000", 20000.0, true, true},
                                           TQuietCase{"no_reporter", 19999.0, false, false}),
                         [](const auto& info) { return info.param.Name; });

TEST(MakeBootTable, DrawsAsManySitesAsThereAreAndLeavesEntryZero) {
    TRandomState random;
    SetRandomSeed(random, 9);
    std::vector<std::int32_t> table(51, 7);
    MakeBootTable(table, 50, random);
    EXPECT_EQ(table[0], 0);
    std::int32_t total = 0;
    std::int32_t absent = 0;
    for (std::size_t s = 1; s < table.size(); ++s) {
        total += table[s];
        absent += table[s] == 0;
    }
    EXPECT_EQ(total, 50);
    // About e^-1 of the sites are not drawn.
    EXPECT_GT(absent, 8);
    EXPECT_LT(absent, 30);
}

TEST(MolecularClockTest, PValuesAgreeWithRsChiSquareTail) {
    std::ifstream in(std::string(ZELK_TEST_DATA_DIR) + "/likelihood/clocktest_pvalues.txt");
    ASSERT_TRUE(in) << "clocktest_pvalues.txt";
    double without = 0, with = 0, p = 0;
    std::int32_t taxa = 0, clocks = 0, cases = 0;
    while (in >> without >> with >> taxa >> clocks >> p) {
        const TClockTestResult r = MolecularClockTest(without, with, taxa, clocks);
        EXPECT_EQ(r.DegreesOfFreedom, taxa - 1 - clocks);
        EXPECT_NEAR(r.P, p, 1e-10 * std::max(p, 1e-300)) << without << " " << with << " " << taxa;
        ++cases;
    }
    EXPECT_GT(cases, 0);
}

TEST(MolecularClockTest, ANegativeStatisticWithinThreePercentIsZeroAndBeyondItAnError) {
    // -1000 without and -995 with the clock: 0.5 percent apart.
    const TClockTestResult r = MolecularClockTest(-1000, -995, 20, 1);
    EXPECT_EQ(r.Statistic, 0.0);
    EXPECT_EQ(r.P, 1.0);
    EXPECT_EQ(r.DegreesOfFreedom, 18);
    // -1000 and -950: about 5.1 percent.
    try {
        MolecularClockTest(-1000, -950, 20, 1);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "Calculation error: Test statistic cannot be negative (was -50.000)");
    }
    // A violated clock on 20 taxa: 2D = 40 on 18 degrees of freedom.
    EXPECT_NEAR(MolecularClockTest(-1000, -1020, 20, 1).P, 0.0020872590491350191, 1e-12);
    EXPECT_THROW(MolecularClockTest(-1000, -1001, 3, 2), Exception);
}

// The analysis of a clock fixture: its sequences, its tree as the user tree.
void OnClockSet(TFakeAnalysis& analysis, const std::string& name,
                const std::string& file = "clock_oracles.txt") {
    const TLnLFixture& set = FixtureNamed(file, name);
    analysis.Seqs = set.seqs;
    analysis.Names.clear();
    for (std::size_t i = 0; i < set.seqs.size(); ++i)
        analysis.Names.push_back("t" + std::to_string(i + 1));
    TTreeList list;
    list.OTUNames = analysis.Names;
    list.Add(std::make_unique<TTreeData>(set.Record()));
    analysis.Newick = list.OutputNewickTree(0, false, false, 0.0);
    analysis.TreeTypes = {ttUserTree};
}

TEST(MLClockTestThread, BothFitsReachBasemlAndTheTestIsWritten) {
    for (const std::string name : {"clock8", "clock20"}) {
        const TLnLFixture& set = FixtureNamed("clock_oracles.txt", name);
        TFakeAnalysis analysis(3, 10, 7);
        OnClockSet(analysis, name);
        ASSERT_FALSE(analysis.Newick.empty());
        TRuntimeProgress progress;
        auto thread = ThreadOf<TMLClockTestThread>(analysis);
        thread->OptimizeParams = true;
        TRecordingUI ui;
        const TOutcome o =
            RunThread(std::move(thread), analysis, progress, [&](TMLTreeThread& t) { t.UI = &ui; });
        EXPECT_EQ(o.ExceptionName, "none") << o.ExceptionMessage;
        for (const TRecordedDialog& d : ui.Dialogs)
            ADD_FAILURE() << d.Text;
        EXPECT_TRUE(o.IsSuccess) << name;
        ASSERT_NE(analysis.Analyzer, nullptr);
        ASSERT_EQ(analysis.Analyzer->ModelList.Count(), 2);
        const double without = analysis.Analyzer->ModelList.GetModelInfo(0).LnL;
        const double with = analysis.Analyzer->ModelList.GetModelInfo(1).LnL;
        EXPECT_NEAR(without, set.values.at("lnl_baseml_noclock")[0], 0.1) << name;
        EXPECT_NEAR(with, set.values.at("lnl_baseml_clock")[0], 0.1) << name;
        const std::int32_t n = static_cast<std::int32_t>(set.seqs.size());
        const TClockTestResult test = MolecularClockTest(without, with, n, 1);
        const TMLClockTestResults& r = analysis.ClockResults;
        EXPECT_EQ(r.LogLikelihoodWithoutClock, FixedText12(without, 3));
        EXPECT_EQ(r.LogLikelihoodWithClock, FixedText12(with, 3));
        EXPECT_EQ(r.DegreesOfFreedom, std::to_string(n - 2));
        EXPECT_EQ(r.MolecularClockTest, FloatToStrShortest(test.P));
        EXPECT_FALSE(r.FullModelName.empty());
        EXPECT_TRUE(analysis.GlobalClock);
        EXPECT_FALSE(analysis.ClockTable.empty());
        ASSERT_NE(analysis.Trees, nullptr);
        EXPECT_EQ(analysis.Trees->NoOfTrees(), 2); // the user tree and the clock tree
        EXPECT_EQ(analysis.Trees->ValueName, "LogL");
    }
}

// On a tree far from clock-like (30 taxa, HKY+G) the test's statistic is
// the difference of the two maxima, and the clock model's row counts n - 1
// node heights where the free tree counts 2n - 3 branch lengths.
TEST(MLClockTestThread, OnATreeFarFromClockLikeTheStatisticIsThatOfTheTwoMaxima) {
    const TLnLFixture& set = FixtureNamed("clock_nonclock_oracles.txt", "hky30");
    TFakeAnalysis analysis(3, 10, 7);
    OnClockSet(analysis, "hky30", "clock_nonclock_oracles.txt");
    analysis.MakeModel = [] { return std::make_unique<THKYModel>(false, 4, 0.0L); };
    TRuntimeProgress progress;
    auto thread = ThreadOf<TMLClockTestThread>(analysis);
    thread->OptimizeParams = true;
    const TOutcome o = RunThread(std::move(thread), analysis, progress);
    EXPECT_EQ(o.ExceptionName, "none") << o.ExceptionMessage;
    ASSERT_NE(analysis.Analyzer, nullptr);
    ASSERT_EQ(analysis.Analyzer->ModelList.Count(), 2);
    const TModelInfo& without = analysis.Analyzer->ModelList.GetModelInfo(0);
    const TModelInfo& with = analysis.Analyzer->ModelList.GetModelInfo(1);
    const double clock = set.values.at("lnl_baseml_clock")[0];
    const double noClock = set.values.at("lnl_baseml_noclock")[0];
    EXPECT_GE(with.LnL, clock - 0.01);
    EXPECT_LE(with.LnL, clock + 0.01);
    EXPECT_NEAR(without.LnL - with.LnL, noClock - clock, 0.005);
    const std::int32_t n = 30;
    EXPECT_EQ(without.NoOfParams - with.NoOfParams, (2 * n - 3) - (n - 1));
    const TMLClockTestResults& r = analysis.ClockResults;
    EXPECT_EQ(r.DegreesOfFreedom, std::to_string(n - 2));
    EXPECT_EQ(r.MolecularClockTest,
              FloatToStrShortest(MolecularClockTest(without.LnL, with.LnL, n, 1).P));
}

TEST(MLClockTestThread, WithoutAUserTreeTheTestFailsWithAClearMessage) {
    TFakeAnalysis analysis(6, 60, 8);
    TRuntimeProgress progress;
    TRecordingUI ui;
    const TOutcome o = RunThread(ThreadOf<TMLClockTestThread>(analysis), analysis, progress,
                                 [&](TMLTreeThread& t) { t.UI = &ui; });
    EXPECT_FALSE(o.IsSuccess);
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    EXPECT_EQ(ui.Dialogs[0].Text, "The clock test needs a user tree.");
}

// A Stop while the clock test fits its trees ends it as canceled (the
// completion then shows nothing), with no message shown and nothing left
// running. A Stop in the first fit ends the test there; one in the clock
// fit stops that fit, and no test is made on the stopped clock tree (only
// the fit without the clock stays listed).
struct TClockStopCase {
    std::string Name;
    std::string StopAt;  // the status at whose report Stop is pressed
    std::int32_t After;  // reports of it let through first
    std::int32_t Models; // models listed by the analyzer at the end
};
void PrintTo(const TClockStopCase& c, std::ostream* os) {
    *os << c.Name;
}

class ClockTestStop : public ::testing::TestWithParam<TClockStopCase> {};

TEST_P(ClockTestStop, EndsCanceledShowingNothingAndLeavesNothingRunning) {
    const TClockStopCase& c = GetParam();
    TFakeAnalysis analysis(3, 10, 7);
    OnClockSet(analysis, "clock8");
    const std::int32_t before = RunningThreadCount.load();
    auto thread = ThreadOf<TMLClockTestThread>(analysis);
    thread->OptimizeParams = true;
    TRecordingUI ui;
    const TStoppedRun run = RunStoppingAt(std::move(thread), analysis, c.StopAt, c.After, ui);
    ASSERT_TRUE(run.Stopped);
    EXPECT_TRUE(run.Outcome.Canceled);
    EXPECT_EQ(run.Outcome.ReturnValue, 1);
    EXPECT_EQ(run.Outcome.ExceptionName, "none");
    EXPECT_FALSE(run.Outcome.IsSuccess);
    for (const TRecordedDialog& d : ui.Dialogs)
        ADD_FAILURE() << d.Text;
    EXPECT_TRUE(analysis.ClockResults.MolecularClockTest.empty());
    EXPECT_TRUE(analysis.ClockResults.DegreesOfFreedom.empty());
    EXPECT_TRUE(analysis.ClockTable.empty());
    EXPECT_EQ(analysis.Analyzer != nullptr ? analysis.Analyzer->ModelList.Count() : -1, c.Models);
    EXPECT_EQ(RunningThreadCount.load(), before);
    ASSERT_NE(analysis.Analyzer, nullptr);
    EXPECT_FALSE(analysis.Analyzer->OnProgress);
}

INSTANTIATE_TEST_SUITE_P(
    Fits, ClockTestStop,
    ::testing::Values(TClockStopCase{"without_clock", "Optimizing user tree", 1, 0},
                      TClockStopCase{"with_clock", "Optimizing ML tree", 0, 1}),
    [](const auto& info) { return info.param.Name; });

// ---- Stop latency ----

// A run stopped from the test's thread as the reporter's Stop stops it,
// delay after the first synchronised call at which reached holds of the
// thread: what the completion object read, and the time from the press to
// the run's end.
struct TTimedStop {
    TOutcome Outcome;
    testing::TStopTimer::TResult Timed;
};
TTimedStop StopAfter(std::unique_ptr<TMLTreeThread> thread, TFakeAnalysis& analysis,
                     const std::function<bool(const TMLTreeThread&)>& reached,
                     std::chrono::milliseconds delay, TRecordingUI& ui) {
    testing::TCountingDispatcher dispatcher;
    testing::TStopTimer timer;
    const TMLTreeThread* running = thread.get();
    dispatcher.OnCall = [&](int) {
        if (reached(*running))
            timer.Reported();
    };
    TRuntimeProgress progress;
    thread->ProgressDlg = &progress;
    thread->UI = &ui;
    TTimedStop run;
    run.Timed = timer.Run(std::move(thread), delay, [&](TTreeSearchThread& t) {
        run.Outcome = TakeOutcome(static_cast<TMLTreeThread&>(t), analysis);
    });
    ::testing::Test::RecordProperty("stop_to_end_ms",
                                    static_cast<int>(std::lround(run.Timed.Seconds * 1000)));
    return run;
}

// Where in a run the Stop is pressed: the status whose first report starts
// the delay, and the delay.
struct TStopPoint {
    std::string Name;
    std::string At;
    std::int32_t AfterMs;
};
void PrintTo(const TStopPoint& c, std::ostream* os) {
    *os << c.Name;
}

TTimedStop StopAt(std::unique_ptr<TMLTreeThread> thread, TFakeAnalysis& analysis,
                  const TStopPoint& point, TRecordingUI& ui) {
    return StopAfter(
        std::move(thread), analysis,
        [&point](const TMLTreeThread& t) { return t.Status() == point.At; },
        std::chrono::milliseconds(point.AfterMs), ui);
}

// A Stop pressed while the bootstrap searches the full data's tree, or while
// it searches the replicates, ends it within 0.2 s as stopped: no replicate
// the Stop cut short is added, and in the replicates the analyzer gets the
// full data's fit back. A hundred replicates of 24 taxa take far longer
// than the test waits.
class BootStopLatency : public ::testing::TestWithParam<TStopPoint> {};

TEST_P(BootStopLatency, EndsStoppedWithinAFifthOfASecond) {
    const TStopPoint& c = GetParam();
    TFakeAnalysis analysis(24, 400, 31);
    analysis.Threads = 2;
    analysis.Reps = 100;
    analysis.Seed = 3;
    TRecordingUI ui;
    const TTimedStop run =
        StopAt(ThreadOf<TBootstrapMLThread>(
                   analysis, std::make_unique<TPartitionList>(analysis.NoOfSeqs(), 0)),
               analysis, c, ui);
    ASSERT_TRUE(run.Timed.Asked) << "the bootstrap ended before Stop";
    EXPECT_LT(run.Timed.Seconds, 0.2);
    EXPECT_TRUE(run.Outcome.Canceled);
    EXPECT_EQ(run.Outcome.ReturnValue, 1);
    EXPECT_EQ(run.Outcome.ExceptionName, "none");
    EXPECT_TRUE(ui.Dialogs.empty());
    ASSERT_NE(analysis.BootPartitions, nullptr);
    const double added = analysis.BootPartitions->TotalFrequency();
    ASSERT_NE(analysis.Analyzer, nullptr);
    if (c.At == SearchingMLTreeStatus) {
        EXPECT_EQ(added, 0);
    } else {
        EXPECT_LT(added, analysis.Reps);
        ExpectRestored(*analysis.Analyzer);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Points, BootStopLatency,
    ::testing::Values(TStopPoint{"full_search_at_0ms", SearchingMLTreeStatus, 0},
                      TStopPoint{"full_search_at_100ms", SearchingMLTreeStatus, 100},
                      TStopPoint{"replicates_at_0ms", TMLBootstrap::BootstrappingStatus, 0},
                      TStopPoint{"replicates_at_700ms", TMLBootstrap::BootstrappingStatus, 700}),
    [](const auto& info) { return info.param.Name; });

// A Stop pressed while the model test fits its candidates (pressed between
// two reports, as a user presses it) ends the test as stopped, with nothing
// shown and no more candidates than were reported, within 0.2 s: the fits
// under way are told to stop rather than finished.
class ModelTestStopLatency : public ::testing::TestWithParam<TStopPoint> {};

TEST_P(ModelTestStopLatency, EndsStoppedWithinAFifthOfASecondWithoutFinishingTheFitsUnderWay) {
    const TStopPoint& c = GetParam();
    TFakeAnalysis analysis(6, 100, 41);
    TRecordingUI ui;
    std::atomic<std::int32_t> reported{0};
    std::string last;
    const TTimedStop run = StopAfter(
        ThreadOf<TModelTestThread>(analysis), analysis,
        [&](const TMLTreeThread& t) {
            if (t.Status() != last && t.Status().rfind("Testing", 0) == 0)
                ++reported;
            last = t.Status();
            return t.Status() == c.At;
        },
        std::chrono::milliseconds(c.AfterMs), ui);
    ASSERT_TRUE(run.Timed.Asked) << "the model test ended before Stop";
    EXPECT_LT(run.Timed.Seconds, 0.2);
    EXPECT_TRUE(run.Outcome.Canceled);
    EXPECT_EQ(run.Outcome.ReturnValue, 1);
    EXPECT_EQ(run.Outcome.ExceptionName, "none");
    EXPECT_TRUE(ui.Dialogs.empty());
    EXPECT_LE(run.Outcome.ModelCount, reported.load());
    EXPECT_LT(run.Outcome.ModelCount, 24);
}

INSTANTIATE_TEST_SUITE_P(
    Points, ModelTestStopLatency,
    ::testing::Values(TStopPoint{"first_row_at_20ms", "Testing GTR+I model", 20},
                      TStopPoint{"last_of_first_row_at_0ms", "Testing GTR+G+I model", 0}),
    [](const auto& info) { return info.param.Name; });

// The analysis of a simulated set: n taxa, its tree as the user tree.
void OnSimulatedSet(TFakeAnalysis& analysis, std::int32_t n, std::int32_t sites,
                    std::uint32_t seed) {
    const TTreeData tree = RandomTree(n, seed);
    analysis.Seqs = SimulateAlignment(tree, sites, seed);
    analysis.Names.clear();
    for (std::int32_t i = 0; i < n; ++i)
        analysis.Names.push_back("t" + std::to_string(i + 1));
    TTreeList list;
    list.OTUNames = analysis.Names;
    list.Add(std::make_unique<TTreeData>(tree));
    analysis.Newick = list.OutputNewickTree(0, false, false, 0.0);
    analysis.TreeTypes = {ttUserTree};
}

// A Stop pressed while the clock test fits the user tree, the clock tree's
// heights or the merged clock's heights ends it within 0.2 s as stopped,
// with nothing shown and no test made (16 taxa: a round of the fits between
// two polls stays short in a sanitised build).
struct TClockLatencyCase {
    TStopPoint Point;
    std::int32_t Models; // models listed by the analyzer at the end
};
void PrintTo(const TClockLatencyCase& c, std::ostream* os) {
    *os << c.Point.Name;
}
class ClockTestStopLatency : public ::testing::TestWithParam<TClockLatencyCase> {};

TEST_P(ClockTestStopLatency, EndsStoppedWithinAFifthOfASecond) {
    const TClockLatencyCase& c = GetParam();
    TFakeAnalysis analysis(3, 10, 7);
    OnSimulatedSet(analysis, 16, 200, 19);
    analysis.Threads = 2;
    auto thread = ThreadOf<TMLClockTestThread>(analysis);
    thread->OptimizeParams = true;
    TRecordingUI ui;
    const TTimedStop run = StopAt(std::move(thread), analysis, c.Point, ui);
    ASSERT_TRUE(run.Timed.Asked) << "the clock test ended before Stop";
    EXPECT_LT(run.Timed.Seconds, 0.2);
    EXPECT_TRUE(run.Outcome.Canceled);
    EXPECT_EQ(run.Outcome.ReturnValue, 1);
    EXPECT_EQ(run.Outcome.ExceptionName, "none");
    EXPECT_FALSE(run.Outcome.IsSuccess);
    for (const TRecordedDialog& d : ui.Dialogs)
        ADD_FAILURE() << d.Text;
    EXPECT_TRUE(analysis.ClockResults.MolecularClockTest.empty());
    EXPECT_TRUE(analysis.ClockTable.empty());
    ASSERT_NE(analysis.Analyzer, nullptr);
    EXPECT_EQ(analysis.Analyzer->ModelList.Count(), c.Models);
    EXPECT_FALSE(analysis.Analyzer->OnProgress);
}

INSTANTIATE_TEST_SUITE_P(
    Points, ClockTestStopLatency,
    ::testing::Values(TClockLatencyCase{{"user_tree_at_0ms", "Optimizing user tree", 0}, 0},
                      TClockLatencyCase{{"user_tree_at_30ms", "Optimizing user tree", 30}, 0},
                      TClockLatencyCase{{"timetree_at_0ms", "Optimizing timetree", 0}, 1},
                      TClockLatencyCase{{"clock_heights_at_0ms", "Optimizing ML tree", 0}, 1}),
    [](const auto& info) { return info.param.Point.Name; });

// A thread whose GUI-side progress step can be called directly.
class TShownThread : public TMLTreeAnalyzeThread {
public:
    using TMLTreeAnalyzeThread::AnalyzerProgress;
    using TMLTreeAnalyzeThread::DoOnProgress;
    using TMLTreeAnalyzeThread::TMLTreeAnalyzeThread;
};

TEST(MLTreeThread, TheLogLikelihoodRowAppearsOnlyOnceSomethingWasComputed) {
    const auto seqs = RandomAlignment(5, 80, "ACGT", 9, 0.75);
    auto model = std::make_unique<THKYModel>(false, 1, 0.0L);
    model->SetParamsFromSeqs(seqs);
    TRuntimeProgress progress;
    TShownThread t{TMLRunInput{}};
    t.Result().Analyzer = std::make_unique<TMLTreeAnalyzer>(
        seqs, std::make_unique<TTreeData>(RandomTree(5, 9)), std::move(model), SettingsOf(1));
    TMLTreeAnalyzer& a = *t.Analyzer();
    t.ProgressDlg = &progress;
    t.AnalyzerProgress(40, "Optimizing tree");
    t.DoOnProgress(); // no likelihood tree yet
    EXPECT_EQ(RowValueOf(progress, "Status"), "Optimizing tree");
    EXPECT_EQ(RowValueOf(progress, "Log Likelihood"), "(none)");
    EXPECT_EQ(progress.Percent(), 40);
    a.CreateMLTree();
    t.DoOnProgress();
    EXPECT_EQ(RowValueOf(progress, "Log Likelihood"), FixedText12(a.GetLogLikelihood(), 4));
    EXPECT_EQ(RowValueOf(progress, "Log Likelihood").find('.'),
              RowValueOf(progress, "Log Likelihood").size() - 5);
}

TEST(FixedText12, KeepsTwelveSignificantDigits) {
    EXPECT_EQ(FixedText12(-1234.56789L, 4), "-1234.5679");
    EXPECT_EQ(FixedText12(-0.5L, 4), "-0.5000");
    EXPECT_EQ(FixedText12(-123456789012.345L, 4), "-123456789012.0000");
    EXPECT_EQ(FixedText12(-12345678.123456789L, 4), "-12345678.1235");
}

} // namespace
} // namespace zelk::test
