#include "divtime/MRelTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "core/MRuntimeProgressDlg.h"
#include "divtime/MCalibrationData.h"
#include "divtime/MRelTimeAnalyzer.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "tests/divtime/DivTimeFixtures.h"
#include "tests/likelihood/MLSettingsFixture.h"
#include "tests/support/RandomTree.h"
#include "tests/support/RecordingUI.h"
#include "tests/support/ThreadStop.h"
#include "tests/support/ThreadTestSupport.h"
#include "tests/trees/TreeSplits.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {
namespace {

// What the completion object keeps of a run in the analysis: the data it
// gives the thread, and back; the result of a completed run.
class TFakeRelTimeAnalysis final {
public:
    TTreeList List;
    std::unique_ptr<TCalibrations> Cals;
    TSquareMatrix D;
    std::unique_ptr<TRelTimeAnalyzer> Analyzer;
    std::vector<std::string> Table{"stale line"};
    TSnTokenCode DataType = snNoToken;
    std::int32_t NoOfTaxa = 0;

    // The run's data, taken out (the taxon names copied).
    TRelTimeData Take() {
        TRelTimeData data;
        data.Trees = std::make_unique<TTreeList>(std::move(List));
        data.OtuNames = data.Trees->OTUNames;
        data.Calibrations = std::move(Cals);
        data.D = std::move(D);
        return data;
    }
    // The data back and, when the run completed, its result.
    void GiveBack(TRelTimeThread& thread) {
        TRelTimeData data = thread.TakeData();
        List = std::move(*data.Trees);
        Cals = std::move(data.Calibrations);
        D = std::move(data.D);
        std::optional<TRelTimeResult> result = thread.TakeResult();
        if (!result)
            return;
        if (result->SummaryNoOfTaxa) {
            DataType = snTree;
            NoOfTaxa = *result->SummaryNoOfTaxa;
        }
        Analyzer = std::move(result->Analyzer);
        Table = std::move(result->Table);
    }
};

// The worked tree: root 2.75; lengths 2, 2, 0.75 and 2.75.
const char* const Worked = "((A:1,B:4):1,D:2.5);";

void ExpectWorkedTimetree(const TTreeData& t, const TTreeList& list) {
    const std::int32_t ab = list.FindMRCAByNames("A", "B");
    ASSERT_GE(ab, 0);
    EXPECT_DOUBLE_EQ(t.GetBLen(0), 2);
    EXPECT_DOUBLE_EQ(t.GetBLen(1), 2);
    EXPECT_DOUBLE_EQ(t.GetBLen(3 + ab), 0.75);
    EXPECT_DOUBLE_EQ(t.GetBLen(2), 2.75);
}

// Starts a self-freeing thread, hands it to read in its termination handler
// (what the completion object sees) and waits until it is gone.
template <class T>
void RunThread(std::unique_ptr<T> thread, const std::function<void(T&)>& read = {}) {
    std::promise<void> done;
    auto future = done.get_future();
    T* raw = thread.release();
    raw->SetOnTerminate([&](TZELKThread& t) {
        if (read)
            read(static_cast<T&>(t));
        done.set_value();
    });
    const std::int32_t live = RunningThreadCount.load();
    raw->Start();
    future.get();
    while (RunningThreadCount.load() >= live)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// ReturnValue 0: completed, 1: not; the failure's class name and message,
// "none" without one.
struct TOutcome {
    std::int32_t ReturnValue = -1;
    std::string ExceptionName, ExceptionMessage;
    TRunEnd End = TRunEnd::Completed;
};

TOutcome RunBLen(TFakeRelTimeAnalysis& analysis, TRuntimeProgress* progress = nullptr) {
    auto thread = std::make_unique<TRelTimeBLenThread>(analysis.Take());
    thread->ProgressDlg = progress;
    TOutcome out;
    RunThread<TRelTimeBLenThread>(std::move(thread), [&](TRelTimeBLenThread& t) {
        analysis.GiveBack(t);
        const TRunOutcome& o = t.Outcome();
        const TExceptionInfo failure = o.Failure();
        out = {o.Completed() ? 0 : 1, o.HasFailure() ? failure.ClassName : "none",
               o.HasFailure() ? failure.Message : "none", o.End};
    });
    return out;
}

std::string StatusOf(const TRuntimeProgress& progress) {
    for (const auto& [name, value] : progress.StatusRows())
        if (name == "Status")
            return value;
    return "(none)";
}

// ---- Given branch lengths -----------------------------------------------------------

struct TCalibrationCase {
    std::string Label;
    bool HasObject;
    bool Calibrated;
};

void PrintTo(const TCalibrationCase& c, std::ostream* os) {
    *os << c.Label;
}

class RelTimeBLenThread : public ::testing::TestWithParam<TCalibrationCase> {};

// No calibrations object and an empty one both give the uncalibrated run;
// one calibration gives the calibrated run with its time factor.
TEST_P(RelTimeBLenThread, LeavesTheTimetreeTableAndAnalyzerInTheAnalysis) {
    TFakeRelTimeAnalysis analysis;
    analysis.List = TreeListOf(Worked);
    if (GetParam().HasObject)
        analysis.Cals = std::make_unique<TCalibrations>();
    if (GetParam().Calibrated)
        analysis.Cals->Add(
            MakeCalibration({"A", "B", 10, 20, analysis.List.FindMRCAByNames("A", "B"), "ab"}, 3));
    TRuntimeProgress progress;
    const TOutcome out = RunBLen(analysis, &progress);
    EXPECT_EQ(out.ReturnValue, 0);
    EXPECT_EQ(out.ExceptionName, "none");
    EXPECT_EQ(out.ExceptionMessage, "none");
    EXPECT_EQ(analysis.DataType, snTree);
    EXPECT_EQ(analysis.NoOfTaxa, 3);
    ASSERT_EQ(analysis.List.NoOfTrees(), 1);
    ExpectWorkedTimetree(analysis.List.Items(0), analysis.List);
    ASSERT_NE(analysis.Analyzer, nullptr);
    EXPECT_TRUE(analysis.Analyzer->NoDataCoverage);
    EXPECT_EQ(analysis.Analyzer->Root()->Height, 2.75L);
    EXPECT_EQ(analysis.Analyzer->TimeFactor, GetParam().Calibrated ? 7.5L : 0.0L);
    ASSERT_FALSE(analysis.Table.empty());
    EXPECT_NE(analysis.Table[0], "stale line");
    // The calibrated table has times and, here, no coverage column.
    EXPECT_EQ(analysis.Table[0].find("DivTime") != std::string::npos, GetParam().Calibrated);
    EXPECT_EQ(analysis.Table[0].find("Data Coverage"), std::string::npos);
    EXPECT_EQ(StatusOf(progress), "Preparing results");
    EXPECT_EQ(progress.Percent(), 100);
}

INSTANTIATE_TEST_SUITE_P(Table, RelTimeBLenThread,
                         ::testing::Values(TCalibrationCase{"NoObject", false, false},
                                           TCalibrationCase{"EmptyObject", true, false},
                                           TCalibrationCase{"OneCalibration", true, true}));

// Nothing shows them on the thread: the completion object does.
TEST(RelTimeBLenThreadFailures, AreTheRunsFailureAndChangeNoTree) {
    TFakeRelTimeAnalysis analysis;
    analysis.List = TreeListOf(Worked);
    // Bounds that contradict each other down the tree.
    analysis.Cals = std::make_unique<TCalibrations>();
    analysis.Cals->Add(
        MakeCalibration({"A", "D", -1, 5, analysis.List.FindMRCAByNames("A", "D")}, 3));
    analysis.Cals->Add(
        MakeCalibration({"A", "B", 8, -1, analysis.List.FindMRCAByNames("A", "B")}, 3));
    const TTreeData before = analysis.List.Items(0);
    const TOutcome out = RunBLen(analysis);
    EXPECT_EQ(out.ReturnValue, 1);
    EXPECT_EQ(out.End, TRunEnd::Failed);
    EXPECT_EQ(out.ExceptionName, "Exception");
    EXPECT_EQ(out.ExceptionMessage, "Invalid divergence time constraints");
    for (std::int32_t j = 0; j < 4; ++j)
        EXPECT_EQ(analysis.List.Items(0).GetBLen(j), before.GetBLen(j)) << j;
    EXPECT_EQ(analysis.Table, std::vector<std::string>{"stale line"});
    // A tree without lengths, and no tree at all.
    TFakeRelTimeAnalysis noLengths;
    noLengths.List = TreeListOf("((A,B),D);");
    EXPECT_EQ(RunBLen(noLengths).End, TRunEnd::Failed);
    TFakeRelTimeAnalysis empty;
    const TOutcome none = RunBLen(empty);
    EXPECT_EQ(none.End, TRunEnd::Failed);
    EXPECT_EQ(none.ExceptionMessage, "The RelTime analysis has no tree.");
}

// ---- Least-squares branch lengths ---------------------------------------------------

// Runs the thread with a reporter; stopAtFit: Stop reaches the thread while
// it fits the lengths in place (at the fit's first call to the GUI thread,
// which shows the window).
void RunLS(TFakeRelTimeAnalysis& analysis, TRecordingUI& ui, bool stopAtFit = false) {
    TRuntimeProgress progress;
    const bool fits = analysis.List.NoOfTrees() > 0;
    auto thread = std::make_unique<TRelTimeLSThread>(analysis.Take());
    TRelTimeLSThread* raw = thread.get();
    thread->ProgressDlg = &progress;
    thread->UI = &ui;
    struct TStopper final : ISyncDispatcher {
        TZELKThread* Own = nullptr;
        bool Stop = false;
        int Calls = 0;
        void RunOnGuiThread(const std::function<void()>& call) override {
            call();
            if (Stop && ++Calls == 1)
                Own->Terminate();
        }
    } stopper;
    stopper.Own = raw;
    stopper.Stop = stopAtFit;
    TPort<ISyncDispatcher>::TScoped scoped(SyncDispatcherPort(), stopper);
    RunThread<TRelTimeLSThread>(std::move(thread), [&](TRelTimeLSThread& t) {
        analysis.GiveBack(t);
        // While the thread's handler runs, the reporter's Stop is the
        // thread's own (or none): the fit has no thread of its own.
        EXPECT_TRUE(progress.GetThread() == &t || progress.GetThread() == nullptr);
        progress.SetThread(nullptr);
    });
    // Once the fit could start, it showed the window.
    if (fits) {
        EXPECT_TRUE(progress.IsVisible());
    }
}

// Additive distances of the worked tree, so least squares gives its lengths.
void SetWorkedDistances(TFakeRelTimeAnalysis& analysis) {
    // A 5, A-D 4.5, B-D 7.5 (A:1, B:4, the root path 3.5 to D).
    const std::int32_t a = 0, b = 1, d = 2;
    std::vector<std::vector<double>> rows(3, std::vector<double>(3, 0));
    rows[a][b] = rows[b][a] = 5;
    rows[a][d] = rows[d][a] = 4.5;
    rows[b][d] = rows[d][b] = 7.5;
    analysis.D = testing::MatrixOf(rows);
}

TEST(RelTimeLSThread, FitsTheLengthsAndLeavesTheTimetreeAlone) {
    TFakeRelTimeAnalysis analysis;
    analysis.List = TreeListOf("((A,B),D);");
    analysis.List.SetisBLen(true);
    SetWorkedDistances(analysis);
    TRecordingUI ui;
    RunLS(analysis, ui);
    EXPECT_TRUE(ui.Dialogs.empty());
    ASSERT_EQ(analysis.List.NoOfTrees(), 1);
    ExpectWorkedTimetree(analysis.List.Items(0), analysis.List);
    ASSERT_NE(analysis.Analyzer, nullptr);
    EXPECT_FALSE(analysis.Analyzer->NoDataCoverage);
    // The relative-time table: header, taxa, internal nodes; no times.
    ASSERT_EQ(analysis.Table.size(), 6u);
    EXPECT_EQ(analysis.Table[0].find("DivTime"), std::string::npos);
}

TEST(RelTimeLSThread, CalibratedRunLabelsTheCalibratedNode) {
    TFakeRelTimeAnalysis analysis;
    analysis.List = TreeListOf("((A,B),D);");
    analysis.List.SetisBLen(true);
    SetWorkedDistances(analysis);
    analysis.Cals = std::make_unique<TCalibrations>();
    auto c = MakeCalibration({"A", "B", 10, 20}, 3);
    c->SetTaxonAIndex(0);
    c->SetTaxonBIndex(1);
    c->MRCAName = "AB fossil";
    analysis.Cals->Add(std::move(c));
    TRecordingUI ui;
    RunLS(analysis, ui);
    EXPECT_TRUE(ui.Dialogs.empty());
    ASSERT_EQ(analysis.List.NoOfTrees(), 1);
    EXPECT_EQ(analysis.Analyzer->TimeFactor, 7.5L);
    const std::int32_t ab = analysis.List.FindMRCAByNames("A", "B");
    ASSERT_EQ(analysis.List.InternalLabels.size(), 5u);
    EXPECT_EQ(analysis.List.InternalLabels[static_cast<std::size_t>(3 + ab)], "AB fossil");
    EXPECT_EQ(analysis.Table[static_cast<std::size_t>(4 + ab)].substr(0, 9), "AB fossil");
}

// The least-squares fit as a plain call on the calling thread: it fits in
// place; a stop asked before it starts, or a list it cannot start from,
// leaves the trees and the distances in the run's data as they were.
TEST(RelTimeLSFit, FitsInPlaceAndGivesTheDataBackOnEveryWayOut) {
    const auto fresh = [] {
        TFakeRelTimeAnalysis analysis;
        analysis.List = TreeListOf("((A,B),D);");
        analysis.List.SetisBLen(true);
        SetWorkedDistances(analysis);
        return analysis.Take();
    };
    {
        TRelTimeData data = fresh();
        ASSERT_TRUE(FitRelTimeLSLengths(data, {}));
        ASSERT_TRUE(data.Trees);
        ASSERT_EQ(data.Trees->NoOfTrees(), 1);
        // A:1, B:4 (the fit of the additive distances).
        EXPECT_DOUBLE_EQ(data.Trees->Items(0).GetBLen(0), 1);
        EXPECT_DOUBLE_EQ(data.Trees->Items(0).GetBLen(1), 4);
        EXPECT_EQ(data.D.Dim(), 3);
    }
    {
        TRelTimeData data = fresh();
        const double before = data.Trees->Items(0).GetBLen(0);
        std::int32_t asked = 0;
        EXPECT_FALSE(FitRelTimeLSLengths(data, [&asked](std::int32_t, const std::string&) {
            ++asked;
            return true;
        }));
        EXPECT_GE(asked, 1);
        ASSERT_TRUE(data.Trees);
        ASSERT_EQ(data.Trees->NoOfTrees(), 1);
        EXPECT_EQ(data.Trees->Items(0).GetBLen(0), before);
        EXPECT_EQ(data.D[1][0], 5);
    }
    {
        TRelTimeData data = fresh();
        data.Trees->DeleteAll();
        EXPECT_THROW(CheckRelTimeLSData(data), Exception);
        EXPECT_THROW(FitRelTimeLSLengths(data, {}), Exception);
        ASSERT_TRUE(data.Trees);
        EXPECT_EQ(data.D[2][1], 7.5);
    }
}

struct TLSFailure {
    std::string Label;
    std::function<void(TFakeRelTimeAnalysis&)> Setup;
    bool StopAtFit;
    std::string Message;
};

void PrintTo(const TLSFailure& c, std::ostream* os) {
    *os << c.Label;
}

class RelTimeLSThreadFailures : public ::testing::TestWithParam<TLSFailure> {};

// Every failure is shown once and leaves no timetree and no table.
TEST_P(RelTimeLSThreadFailures, AreShownAndLeaveNoTimetree) {
    TFakeRelTimeAnalysis analysis;
    analysis.List = TreeListOf("((A,B),D);");
    analysis.List.SetisBLen(true);
    SetWorkedDistances(analysis);
    GetParam().Setup(analysis);
    TRecordingUI ui;
    RunLS(analysis, ui, GetParam().StopAtFit);
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    EXPECT_EQ(ui.Dialogs[0].Text, GetParam().Message);
    EXPECT_EQ(ui.Dialogs[0].Kind, mtError);
    EXPECT_EQ(analysis.Table, std::vector<std::string>{"stale line"});
    EXPECT_LE(analysis.List.NoOfTrees(), 1);
    // The timetree would give A the length 2 (the fit gives it 1).
    if (analysis.List.NoOfTrees() == 1) {
        EXPECT_NE(analysis.List.Items(0).GetBLen(0), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RelTimeLSThreadFailures,
    ::testing::Values(
        TLSFailure{"StoppedFit", [](TFakeRelTimeAnalysis&) {}, true, "Unknown error in TOLSThread"},
        TLSFailure{"NoTree", [](TFakeRelTimeAnalysis& a) { a.List.DeleteAll(); }, false,
                   "The tree list holds no tree to start from."},
        TLSFailure{"ContradictingBounds",
                   [](TFakeRelTimeAnalysis& a) {
                       a.Cals = std::make_unique<TCalibrations>();
                       a.Cals->Add(
                           MakeCalibration({"A", "D", -1, 5, a.List.FindMRCAByNames("A", "D")}, 3));
                       a.Cals->Add(
                           MakeCalibration({"A", "B", 8, -1, a.List.FindMRCAByNames("A", "B")}, 3));
                   },
                   false, "Invalid divergence time constraints"},
        // An empty calibrations object asks for the calibrated run, which has
        // no time factor.
        TLSFailure{"EmptyCalibrations",
                   [](TFakeRelTimeAnalysis& a) { a.Cals = std::make_unique<TCalibrations>(); },
                   false,
                   "The divergence time constraints give no time factor: no calibrated internal "
                   "node has a height above zero."}));

// A random tree of n taxa with lengths, alone in the list, and its additive
// distances: a least-squares run of some size.
void OnRandomTree(TFakeRelTimeAnalysis& analysis, std::int32_t n, std::uint32_t seed) {
    const TTreeData tree = testing::RandomTree(n, seed, testing::TLengthRange{0.01, 0.3});
    TTreeList list;
    for (std::int32_t i = 0; i < n; ++i)
        list.OTUNames.push_back("t" + std::to_string(i + 1));
    ASSERT_EQ(list.Add(std::make_unique<TTreeData>(tree)), nullptr);
    analysis.List = std::move(list);
    // Each open clade's taxa with their distances to its node; a join sets
    // the distances across its two clades.
    TSquareMatrix d = NewSquareMatrix(n);
    std::vector<std::vector<std::pair<std::int32_t, double>>> below(
        static_cast<std::size_t>(2 * n - 1));
    for (std::int32_t i = 0; i < n; ++i)
        below[static_cast<std::size_t>(i)] = {{i, 0.0}};
    for (std::int32_t k = 0; k < n - 1; ++k) {
        const TNodePair pair = tree.GetNode(k);
        auto& a = below[static_cast<std::size_t>(pair.des1)];
        auto& b = below[static_cast<std::size_t>(pair.des2)];
        const double la = tree.GetBLen(pair.des1), lb = tree.GetBLen(pair.des2);
        for (const auto& [x, dx] : a)
            for (const auto& [y, dy] : b)
                d[x][y] = d[y][x] = dx + la + dy + lb;
        auto& joined = below[static_cast<std::size_t>(n + k)];
        for (const auto& [x, dx] : a)
            joined.emplace_back(x, dx + la);
        for (const auto& [y, dy] : b)
            joined.emplace_back(y, dy + lb);
        a.clear();
        b.clear();
    }
    analysis.D = std::move(d);
}

// The least-squares run of 2000 taxa with Stop pressed delay after the given
// synchronised call (1: the window shown before the fit; 2: the RelTime
// step's status after it): the time from the press to the end, and what the
// completion object would read, the run's data and result given to the
// analysis.
struct TLSStopped {
    testing::TStopTimer::TResult Timed;
    TRunOutcome Outcome;
};
TLSStopped StopLSRun(TFakeRelTimeAnalysis& analysis, TRecordingUI& ui, std::int32_t call,
                     std::chrono::milliseconds delay) {
    OnRandomTree(analysis, 2000, 5);
    TRuntimeProgress progress;
    auto thread = std::make_unique<TRelTimeLSThread>(analysis.Take());
    thread->ProgressDlg = &progress;
    thread->UI = &ui;
    testing::TCountingDispatcher dispatcher;
    testing::TStopTimer timer;
    dispatcher.OnCall = [&](int number) {
        if (number == call)
            timer.Reported();
    };
    TLSStopped run;
    run.Timed = timer.Run(std::move(thread), delay, [&](TTreeSearchThread& t) {
        run.Outcome = t.Outcome();
        analysis.GiveBack(static_cast<TRelTimeThread&>(t));
    });
    return run;
}

class RelTimeLSStopLatency : public ::testing::TestWithParam<std::int32_t> {};

// A Stop pressed while the lengths are fitted ends the run within 0.2 s, the
// fit's failure shown and no timetree or table made: the fit asks for Stop
// while it sums the distances.
TEST_P(RelTimeLSStopLatency, EndsTheFitWithinAFifthOfASecond) {
    TFakeRelTimeAnalysis analysis;
    TRecordingUI ui;
    const TLSStopped run = StopLSRun(analysis, ui, 1, std::chrono::milliseconds(GetParam()));
    RecordProperty("stop_to_end_ms", static_cast<int>(std::lround(run.Timed.Seconds * 1000)));
    ASSERT_TRUE(run.Timed.Asked) << "the run ended before Stop";
    EXPECT_LT(run.Timed.Seconds, 0.2);
    EXPECT_TRUE(run.Outcome.FailureShown());
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    EXPECT_EQ(ui.Dialogs[0].Text, "Unknown error in TOLSThread");
    EXPECT_EQ(analysis.Table, std::vector<std::string>{"stale line"});
    EXPECT_EQ(analysis.Analyzer, nullptr);
}

INSTANTIATE_TEST_SUITE_P(AfterMilliseconds, RelTimeLSStopLatency, ::testing::Values(0, 20));

// A Stop pressed as RelTime starts on the fitted lengths ends the run as
// stopped with no result (RelTime itself runs to its end).
TEST(RelTimeLSStop, AsRelTimeStartsLeavesNoResult) {
    TFakeRelTimeAnalysis analysis;
    TRecordingUI ui;
    const TLSStopped run = StopLSRun(analysis, ui, 2, std::chrono::milliseconds(0));
    ASSERT_TRUE(run.Timed.Asked) << "the run ended before Stop";
    EXPECT_TRUE(run.Outcome.Stopped());
    EXPECT_TRUE(ui.Dialogs.empty());
    EXPECT_EQ(analysis.Table, std::vector<std::string>{"stale line"});
    EXPECT_EQ(analysis.Analyzer, nullptr);
}

} // namespace
} // namespace zelk

namespace zelk {
namespace {

struct TSettingsCase {
    std::string Label;
    TClockLevel Level;
    long double Filter;
    std::int32_t ExpectedLevel;
    long double ExpectedFilter;
};

void PrintTo(const TSettingsCase& c, std::ostream* os) {
    *os << c.Label;
}

class RelTimeMLSettings : public ::testing::TestWithParam<TSettingsCase> {};

TEST_P(RelTimeMLSettings, SetTheClockLevelAndFilterOnlyWhenGiven) {
    const std::vector<std::string> seqs{"ACGTACGTAC", "ACGTACGTTC", "ACGAACGTAC", "ACGAACCTAC"};
    auto model = std::make_unique<TJCModel>(false, 1, 0.0L);
    model->SetParamsFromSeqs(seqs);
    TMLTreeAnalyzer analyzer(
        seqs, nullptr, std::move(model),
        SettingsOf(8, [&](TMLAnalyzerSettings& s) { s.IsGlobalClock = true; }));
    ApplyRelTimeMLSettings(analyzer, 3, GetParam().Level, GetParam().Filter);
    EXPECT_FALSE(analyzer.Settings().IsGlobalClock);
    EXPECT_EQ(analyzer.GetNoOfThreads(), 3);
    EXPECT_EQ(analyzer.Settings().GlobalClockLevel, GetParam().ExpectedLevel);
    EXPECT_EQ(analyzer.Settings().BLenFilter, GetParam().ExpectedFilter);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RelTimeMLSettings,
    ::testing::Values(TSettingsCase{"OneStdErr", clOneStdErr, 2.5L, 1, 2.5L},
                      TSettingsCase{"TwoStdErr", clTwoStdErr, 0.5L, 2, 0.5L},
                      TSettingsCase{"ThreeStdErr", clThreeStdErr, 1, 3, 1},
                      TSettingsCase{"NoStdErrKeepsTwo", clNoStdErr, -1, 2, 3.5L},
                      TSettingsCase{"UnknownKeepsTwo", clUnknown, 0, 2, 3.5L}));

} // namespace
} // namespace zelk
