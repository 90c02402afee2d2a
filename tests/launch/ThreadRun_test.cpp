// The one launch path: the start of a worker wired to its reporter and its
// completion object (the window shown, Stop and Pause pointed at the worker,
// the likelihood run counted, the outcome handed to the completion), and
// what the RelTime and likelihood completions do with each outcome.
#include "launch/ThreadRun.h"

#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "core/MainWindowState.h"
#include "core/ZelkUtils_NV.h"
#include "divtime/MRelTime.h"
#include "launch/ProcessMLTreeCmds.h"
#include "launch/ProcessRelTimeCmds.h"
#include "likelihood/MLSearchThread.h"
#include "tests/support/LaunchFixtures.h"
#include "tests/support/LaunchRunFixture.h"
#include "trees/MTreeSearchThread.h"

namespace zelk {
namespace {

// A tree thread whose work is scripted.
class TScriptedWork final : public TTreeSearchThread {
public:
    // Called from Search with the thread itself as its argument, so a script can stop its own run
    // or throw. While empty, Search returns at once.
    std::function<void(TScriptedWork&)> Work;

protected:
    // Nothing is caught here: what Work throws leaves Search, and the completion gets it as a
    // Failed outcome.
    void Search() override {
        if (Work)
            Work(*this);
    }
};

// What the completion object was handed, and what it saw of its run.
struct TEnd {
    // Tells a run that ended from one whose completion was not called; End alone cannot, as it
    // starts out as Completed.
    bool Called = false;
    TRunEnd End = TRunEnd::Completed;
    std::string Message;
    bool HadAnalysis = false;
    // Stays false for a run without a reporter too, as there is then nothing to look at.
    bool ReporterWasDetached = false;
};

// Copies the outcome into a record that belongs to the test, because the completion object may be
// gone by the time the test looks at it. The record must outlive the run.
class TKeptEnd final : public TThreadRun {
public:
    explicit TKeptEnd(TEnd& end) : FEnd(end) {}
    void ThreadDone(TTreeSearchThread&, const TRunOutcome& outcome) override {
        std::unique_ptr<TAnalysisInfo> analysis;
        std::unique_ptr<TRuntimeProgress> progress;
        // The analysis and the reporter move from the run into these two locals, which own them
        // from here on.
        TakeRun(analysis, progress);
        FEnd.Called = true;
        FEnd.End = outcome.End;
        FEnd.Message = outcome.Failure().Message;
        FEnd.HadAnalysis = analysis != nullptr;
        // Read before FreeRun, which leaves both pointers null. A reporter that still named its
        // worker here would point at a thread about to go.
        FEnd.ReporterWasDetached = progress && progress->GetThread() == nullptr;
        FreeRun(analysis, progress);
    }

private:
    TEnd& FEnd;
};

class ThreadRunTest : public HandMadeRunTest {
protected:
    // The likelihood counters live here; the work copies them while it runs, since a completion
    // may change them afterwards.
    TTestMainWindowState State;
    TEnd End;
    // Seen inside the work: the reporter's worker, the thread's reporter and
    // the likelihood counters.
    bool WorkerWasTheThread = false;
    bool ReporterWasTheRuns = false;
    bool Multithreaded = false;
    // Starts at -1, a value no test expects, so work that did not run cannot pass for a count of
    // 0.
    std::int32_t SingleThreaded = -1;

    // Call this before Run: it takes the reporter's address from Progress, and Run moves Progress
    // away. In the other order the work would compare against null.
    std::unique_ptr<TScriptedWork> Thread(std::function<void(TScriptedWork&)> more = {}) {
        auto thread = std::make_unique<TScriptedWork>();
        TRuntimeProgress* reporter = Progress.get();
        // The address is captured by value, as the fixture's Progress is empty once the work runs.
        // The fixture itself is captured by pointer, so a test has to wait for its threads before
        // it ends.
        thread->Work = [this, reporter, more](TScriptedWork& t) {
            WorkerWasTheThread = reporter != nullptr && reporter->GetThread() == &t;
            // Holds without a reporter as well, since null equals null; the check of the worker
            // before it is then false.
            ReporterWasTheRuns = t.ProgressDlg == reporter;
            Multithreaded = State.MultithreadedML;
            SingleThreaded = State.SingleThreadedML;
            if (more)
                more(t);
        };
        return thread;
    }
    // Leaves Analysis and Progress empty, so a test that starts a second run must fill them again
    // first.
    std::shared_ptr<TKeptEnd> Run() {
        auto run = std::make_shared<TKeptEnd>(End);
        run->Adopt(std::move(Analysis), std::move(Progress));
        return run;
    }
};

TEST_F(ThreadRunTest, AStartShowsTheWindowPointsStopAtTheWorkerAndHandsOverTheOutcome) {
    auto thread = Thread();
    StartRunThread(std::move(thread), Run());
    // The flags and the record are written during the run, so they are read only after this wait.
    WaitForThreads();
    EXPECT_TRUE(WorkerWasTheThread);
    EXPECT_TRUE(ReporterWasTheRuns);
    EXPECT_EQ(Windows.Shown, 1);
    ASSERT_TRUE(End.Called);
    EXPECT_EQ(End.End, TRunEnd::Completed);
    EXPECT_TRUE(End.HadAnalysis);
    EXPECT_TRUE(End.ReporterWasDetached);
    EXPECT_EQ(Windows.Live, 0);
    // Not a likelihood run: nothing counted.
    EXPECT_FALSE(Multithreaded);
    EXPECT_EQ(SingleThreaded, 0);
}

TEST_F(ThreadRunTest, TheCompletionReadsAStopAndAFailureFromTheOutcome) {
    // The work returns normally after Terminate, yet the run must count as Stopped and not as
    // Completed.
    auto stopped = Thread([](TScriptedWork& t) { t.Terminate(); });
    StartRunThread(std::move(stopped), Run());
    WaitForThreads();
    EXPECT_EQ(End.End, TRunEnd::Stopped);

    // Clears the first run's record, so that its values cannot satisfy the checks of the second.
    End = {};
    Analysis = std::make_unique<TAnalysisInfo>();
    Progress = std::make_unique<TRuntimeProgress>();
    auto failed = Thread([](TScriptedWork&) { throw Exception("no common sites"); });
    StartRunThread(std::move(failed), Run());
    WaitForThreads();
    EXPECT_EQ(End.End, TRunEnd::Failed);
    EXPECT_EQ(End.Message, "no common sites");
    EXPECT_EQ(Windows.Live, 0);
}

TEST_F(ThreadRunTest, AHiddenStartLeavesTheWindowAsItIs) {
    auto thread = Thread();
    StartRunThread(std::move(thread), Run(), {.ShowWindow = false});
    WaitForThreads();
    EXPECT_TRUE(WorkerWasTheThread);
    EXPECT_EQ(Windows.Shown, 0);
    EXPECT_TRUE(End.Called);
}

TEST_F(ThreadRunTest, ALikelihoodRunIsCountedWithTheAnalysisThreads) {
    Analysis->MyNumThreadsToUse = 1;
    auto thread = Thread();
    auto run = Run();
    StartRunThread(std::move(thread), run, {.CountLikelihoodRun = true});
    // The test gives up its share while the worker may still be running, so the launch itself has
    // to keep the completion alive.
    run.reset();
    WaitForThreads();
    EXPECT_EQ(SingleThreaded, 1);
    EXPECT_FALSE(Multithreaded);

    // With more threads the run counts as the one multithreaded run.
    End = {};
    // TKeptEnd does not release a counted run, so the 1 left by the first start is cleared by
    // hand; otherwise the 0 expected below would not hold.
    State.SingleThreadedML = 0;
    Analysis = std::make_unique<TAnalysisInfo>();
    Progress = std::make_unique<TRuntimeProgress>();
    Analysis->MyNumThreadsToUse = 4;
    auto multithreaded = Thread();
    StartRunThread(std::move(multithreaded), Run(), {.CountLikelihoodRun = true});
    WaitForThreads();
    EXPECT_TRUE(Multithreaded);
    EXPECT_EQ(SingleThreaded, 0);
}

TEST_F(ThreadRunTest, WithoutAReporterTheWorkerRunsWithNoDisplay) {
    // Done before Thread is called, so that the address the work compares with is null.
    Progress.reset();
    auto thread = Thread();
    StartRunThread(std::move(thread), Run());
    WaitForThreads();
    EXPECT_TRUE(ReporterWasTheRuns); // null
    EXPECT_EQ(Windows.Shown, 0);
    ASSERT_TRUE(End.Called);
    EXPECT_EQ(End.End, TRunEnd::Completed);
}

TEST_F(ThreadRunTest, FreeRunUnlinksTheReporterFirstAndTakesNulls) {
    // Linked both ways, as in a real run: whichever object went first would leave the other with a
    // dangling pointer if the links were not cut beforehand.
    Analysis->SetProgress(Progress.get());
    Progress->SetAnalysisInfo(Analysis.get());
    FreeRun(Analysis, Progress);
    EXPECT_EQ(Analysis, nullptr);
    EXPECT_EQ(Progress, nullptr);
    EXPECT_EQ(Windows.Live, 0);
    FreeRun(Analysis, Progress); // nothing left: nothing happens
}

// ---- The completions' answers to each outcome -----------------------------------------

struct TOutcomeCase {
    std::string Name;
    // A function and not a value, so that each test builds its own outcome when it runs instead of
    // when the suite is registered.
    std::function<TRunOutcome()> Outcome;
    std::string Shown; // the one dialog's text; empty: none
};

void PrintTo(const TOutcomeCase& c, std::ostream* os) {
    *os << c.Name;
}

// Wraps the exception without throwing it, giving the same kind of pointer that a catch block
// would capture.
std::exception_ptr Raised(const std::string& message) {
    return std::make_exception_ptr(Exception(message));
}

class CompletionTest : public HandMadeRunTest, public ::testing::WithParamInterface<TOutcomeCase> {
protected:
    TTestMainWindowState State;
    void ExpectShown() {
        EXPECT_EQ(Windows.Live, 0);
        // The text after << is evaluated only when the check fails, so the first dialog is not
        // read from an empty list. In the other branch ASSERT_EQ stops before the index for the
        // same reason.
        if (GetParam().Shown.empty()) {
            EXPECT_TRUE(UI.Dialogs.empty()) << UI.Dialogs[0].Text;
        } else {
            ASSERT_EQ(UI.Dialogs.size(), 1u);
            EXPECT_EQ(UI.Dialogs[0].Text, GetParam().Shown);
        }
    }
};

// A RelTime run on given branch lengths: its thread shows nothing itself,
// so a failure is shown by the completion.
class RelTimeCompletion : public CompletionTest {};

TEST_P(RelTimeCompletion, FreesTheRunAndShowsWhatWasNotShown) {
    TRelTimeTerminator terminator(dtdoRelTimeBLens);
    terminator.Adopt(std::move(Analysis), std::move(Progress));
    {
        // The thread is built but not started: ThreadDone is called directly, and the thread is
        // destroyed before the checks.
        TRelTimeBLenThread thread{TRelTimeData()};
        terminator.ThreadDone(thread, GetParam().Outcome());
    }
    ExpectShown();
}

// In the last case the second argument of Fail marks the failure as shown already, so a dialog
// here would be a second one for the same error.
INSTANTIATE_TEST_SUITE_P(
    Ends, RelTimeCompletion,
    ::testing::Values(
        TOutcomeCase{"Stopped", [] { return TRunOutcome::Stop(); }, ""},
        TOutcomeCase{
            "Failed",
            [] { return TRunOutcome::Fail(Raised("Invalid divergence time constraints")); },
            "Error: Invalid divergence time constraints"},
        TOutcomeCase{"OutOfMemory",
                     [] { return TRunOutcome::Fail(std::make_exception_ptr(std::bad_alloc())); },
                     ErrorReportText("EOutOfMemory", "Out of memory")},
        TOutcomeCase{"FailureShown", [] { return TRunOutcome::Fail(Raised("shown"), true); }, ""}),
    [](const auto& info) { return info.param.Name; });

// A likelihood run: every end releases the counted run once.
class LikelihoodCompletion : public CompletionTest {};

TEST_P(LikelihoodCompletion, ReleasesFreesAndShowsWhatWasNotShown) {
    auto terminator = std::make_shared<TMLThreadTerminator>();
    terminator->Adopt(std::move(Analysis), std::move(Progress));
    // Counts the run as a start on one thread would, so the counter stands at 1 and the completion
    // has to bring it back to 0 whatever the outcome.
    CountMLRunCounters(State, 1);
    {
        TModelTestThread thread{TMLRunInput{}};
        terminator->ThreadDone(thread, GetParam().Outcome());
    }
    EXPECT_EQ(State.SingleThreadedML, 0);
    ExpectShown();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, LikelihoodCompletion,
    ::testing::Values(
        TOutcomeCase{"Stopped", [] { return TRunOutcome::Stop(); }, ""},
        TOutcomeCase{"Failed",
                     [] {
                         // A standard exception, unlike the program's own Exception in the RelTime
                         // cases, is expected as a full error report and not as a plain "Error: "
                         // line.
                         return TRunOutcome::Fail(
                             std::make_exception_ptr(std::runtime_error("vector too long")));
                     },
                     ErrorReportText("Exception", "vector too long")},
        TOutcomeCase{"OutOfMemory",
                     [] { return TRunOutcome::Fail(std::make_exception_ptr(std::bad_alloc())); },
                     ErrorReportText("EOutOfMemory", "Out of memory")},
        TOutcomeCase{"FailureShown",
                     [] { return TRunOutcome::Fail(Raised("no model applies"), true); }, ""}),
    [](const auto& info) { return info.param.Name; });

} // namespace
} // namespace zelk
