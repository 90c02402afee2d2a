/*
 * Runs the tree search thread with scripted bodies in place of a real search and checks how it
 * starts, reports, stops and ends. RunToEnd takes the thread over, runs it and returns its
 * outcome, so a test reads results from that record and not from the thread. A counting dispatcher
 * shows how many calls were synchronised, and TRuntimeProgress shows what they displayed. Progress
 * goes either to the percent gauge or to a status row, depending on UsePercentGauge, and without a
 * reporter it is only stored.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "core/MRuntimeProgressDlg.h"
#include "tests/support/ThreadTestSupport.h"
#include "trees/MTreeSearchThread.h"

namespace zelk {
namespace {

using testing::RunToEnd;

// The value of a run-status row; "(none)" when absent.
std::string RowValue(const std::vector<TRuntimeProgress::TRow>& rows, const std::string& name) {
    for (const auto& [n, v] : rows)
        if (n == name)
            return v;
    return "(none)";
}
using testing::TCountingDispatcher;

// A search that runs a scripted body, with the protected steps reachable.
class TScriptedSearch : public TTreeSearchThread {
public:
    std::function<void(TScriptedSearch&)> Body;
    bool Ran = false;
    int CallsSeenBySearch = -1;
    TCountingDispatcher* Dispatcher = nullptr;

    enum TRowStep { DistCalcStart, SearchStart, DistCalcDone, SearchDone };
    // The row steps are protected in the base class. This public method lets a test body trigger
    // them one at a time, along the same SynchronizeIfShown path, which skips the call when no
    // reporter is set.
    void Row(TRowStep step) {
        switch (step) {
        case DistCalcStart:
            return SynchronizeIfShown(&TScriptedSearch::DoDistCalcStart);
        case SearchStart:
            return SynchronizeIfShown(&TScriptedSearch::DoSearchStart);
        case DistCalcDone:
            return SynchronizeIfShown(&TScriptedSearch::DoDistCalcDone);
        case SearchDone:
            return SynchronizeIfShown(&TScriptedSearch::DoSearchDone);
        }
    }

protected:
    // Ran is set before Body, so it stays true even when the body throws.
    void Search() override {
        Ran = true;
        if (Body)
            Body(*this);
        if (Dispatcher != nullptr)
            CallsSeenBySearch = Dispatcher->Calls.load();
    }
};

TEST(TreeSearchThread, StartsSuspendedWithTheTabledFields) {
    auto t = std::make_unique<TScriptedSearch>();
    EXPECT_TRUE(t->FreeOnTerminate());
    EXPECT_EQ(t->ProgressDlg, nullptr);
    EXPECT_TRUE(t->UsePercentGauge);
    EXPECT_EQ(t->NoOfTreesExamined, 0);
    EXPECT_EQ(t->Progress, 0);
    EXPECT_FALSE(t->Outcome().Stopped());
    EXPECT_FALSE(t->ShowReplicateProgress);
    // Gives a thread that had started by mistake time to reach Search, which would set Ran.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(t->Ran);
    // The object frees itself at termination by default. Here the unique_ptr owns it, so that must
    // be switched off or it could be freed twice.
    t->SetFreeOnTerminate(false); // destroyed here, never started
}

TEST(TreeSearchThread, CompletedSearchReturnsZero) {
    auto t = std::make_unique<TScriptedSearch>();
    t->Body = [](TScriptedSearch& s) { s.NoOfTreesExamined = 7; };
    const auto out = RunToEnd(std::move(t));
    EXPECT_FALSE(out.Canceled);
    EXPECT_EQ(out.ReturnValue, 0);
    EXPECT_EQ(out.NoOfTreesExamined, 7);
    EXPECT_FALSE(out.HasFatal);
}

TEST(TreeSearchThread, StopBeforeStartRunsNoSearch) {
    auto t = std::make_unique<TScriptedSearch>();
    // The flag lives in the test because the search object is handed over to RunToEnd and can't be
    // asked afterwards.
    bool ran = false;
    t->Body = [&ran](TScriptedSearch&) { ran = true; };
    TScriptedSearch* raw = t.get();
    // The raw pointer is taken before the move so that the callback can still reach the thread.
    // The stop request comes before the search begins, so Search must not run at all, and the
    // result is a cancel with return value 1.
    const auto out = RunToEnd(std::move(t), [raw] { raw->Terminate(); });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(out.Canceled);
    EXPECT_EQ(out.ReturnValue, 1);
}

TEST(TreeSearchThread, StopDuringTheLastStepStillCancels) {
    auto t = std::make_unique<TScriptedSearch>();
    // The stop request is the last thing the body does and nothing inside the search notices it.
    // The thread must look once more after Search returns, or this would count as completed.
    t->Body = [](TScriptedSearch& s) { s.Terminate(); };
    const auto out = RunToEnd(std::move(t));
    EXPECT_TRUE(out.Canceled);
    EXPECT_EQ(out.ReturnValue, 1);
}

// A failure and a cancel both return 1, so callers must use Canceled and HasFatal to tell them
// apart. The exception must not leave the thread; its message is kept in the outcome.
TEST(TreeSearchThread, ExceptionInSearchIsKeptAndNotACancel) {
    auto t = std::make_unique<TScriptedSearch>();
    t->Body = [](TScriptedSearch&) { throw Exception("distances failed"); };
    const auto out = RunToEnd(std::move(t));
    EXPECT_FALSE(out.Canceled);
    EXPECT_EQ(out.ReturnValue, 1);
    ASSERT_TRUE(out.HasFatal);
    EXPECT_EQ(out.Fatal.Message, "distances failed");
}

TEST(TreeSearchThread, WithoutReporterProgressOnlyStoresTheValue) {
    TCountingDispatcher dispatcher;
    auto t = std::make_unique<TScriptedSearch>();
    t->Dispatcher = &dispatcher;
    t->Body = [](TScriptedSearch& s) {
        // Eleven progress reports and a row step are made without a reporter. None of them may be
        // synchronised, since each would make the search wait for the main thread for nothing.
        for (int p = 0; p <= 100; p += 10)
            s.OnProgress(p);
        s.Row(TScriptedSearch::DistCalcStart);
    };
    const auto out = RunToEnd(std::move(t));
    EXPECT_EQ(out.Progress, 100);
    EXPECT_EQ(out.ReturnValue, 0);
    // Only the termination handler is synchronised, after the search.
    EXPECT_EQ(dispatcher.Calls.load(), 1);
}

TEST(TreeSearchThread, GaugeProgressGoesToThePercentAndIsClamped) {
    TCountingDispatcher dispatcher;
    TRuntimeProgress progress;
    auto t = std::make_unique<TScriptedSearch>();
    t->ProgressDlg = &progress;
    t->Dispatcher = &dispatcher;
    std::vector<int> seen;
    t->Body = [&](TScriptedSearch& s) {
        for (const int p : {10, 55, 130}) {
            s.OnProgress(p);
            // Reading the percent straight after the report works only because the report is
            // synchronised: the display has been updated when OnProgress returns. The value 130 is
            // shown as 100.
            seen.push_back(progress.Percent());
        }
    };
    RunToEnd(std::move(t));
    EXPECT_EQ(seen, (std::vector<int>{10, 55, 100}));
    EXPECT_EQ(dispatcher.Calls.load(), 4); // three reports and the handler
    // In gauge mode, progress must not create a status row as well.
    EXPECT_EQ(RowValue(progress.StatusRows(), "Searching Tree"), "(none)");
}

TEST(TreeSearchThread, RowProgressAddsSearchingTreeOnce) {
    TCountingDispatcher dispatcher;
    TRuntimeProgress progress;
    auto t = std::make_unique<TScriptedSearch>();
    t->ProgressDlg = &progress;
    t->UsePercentGauge = false;
    std::vector<std::vector<TRuntimeProgress::TRow>> rows;
    t->Body = [&](TScriptedSearch& s) {
        s.OnProgress(5);
        // The rows are copied after each report because a later one could change them. The report
        // of 60 adds no second row and leaves the text of the first, and the gauge stays at 0 in
        // this mode.
        rows.push_back(progress.StatusRows());
        s.OnProgress(60);
        rows.push_back(progress.StatusRows());
    };
    RunToEnd(std::move(t));
    EXPECT_EQ(RowValue(rows[0], "Searching Tree"), "  5%");
    EXPECT_EQ(RowValue(rows[1], "Searching Tree"), "  5%");
    EXPECT_EQ(rows[0].size(), rows[1].size());
    EXPECT_EQ(progress.Percent(), 0);
}

TEST(TreeSearchThread, TheFourRowTextsAreExact) {
    TCountingDispatcher dispatcher;
    TRuntimeProgress progress;
    auto t = std::make_unique<TScriptedSearch>();
    t->ProgressDlg = &progress;
    std::vector<std::vector<TRuntimeProgress::TRow>> rows;
    t->Body = [&](TScriptedSearch& s) {
        for (const auto op : {TScriptedSearch::DistCalcStart, TScriptedSearch::SearchStart,
                              TScriptedSearch::DistCalcDone, TScriptedSearch::SearchDone}) {
            s.Row(op);
            rows.push_back(progress.StatusRows());
        }
    };
    RunToEnd(std::move(t));
    ASSERT_EQ(rows.size(), 4u);
    // One line per step, each showing both rows after it. A step touches only its own row: the
    // distance step ends as Done while the search row still reads 0 percent, and the last step
    // sets that to 100.
    const std::vector<std::pair<std::string, std::string>> expected = {{"In Progress...", "(none)"},
                                                                       {"In Progress...", "  0%"},
                                                                       {"Done", "  0%"},
                                                                       {"Done", "100%"}};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(RowValue(rows[k], "Dist Calc"), expected[k].first) << k;
        EXPECT_EQ(RowValue(rows[k], "Searching Tree"), expected[k].second) << k;
    }
}

TEST(TreeSearchThread, FailingDisplayDoesNotStopTheSearch) {
    TCountingDispatcher dispatcher;
    // Both reports below fail in the dispatcher. The display is only a side effect, so the search
    // goes on, the progress value is still stored as 80 and the result is still 0.
    dispatcher.FailNext = 2;
    TRuntimeProgress progress;
    auto t = std::make_unique<TScriptedSearch>();
    t->ProgressDlg = &progress;
    bool finished = false;
    t->Body = [&](TScriptedSearch& s) {
        s.OnProgress(40);
        s.OnProgress(80);
        finished = true;
    };
    const auto out = RunToEnd(std::move(t));
    EXPECT_TRUE(finished);
    EXPECT_EQ(out.Progress, 80);
    EXPECT_EQ(out.ReturnValue, 0);
}

// Padding to three digits keeps the text at four characters, so the column doesn't shift as the
// number grows.
TEST(TreeSearchThread, PercentTextIsRightAlignedInThree) {
    EXPECT_EQ(PercentText(0), "  0%");
    EXPECT_EQ(PercentText(42), " 42%");
    EXPECT_EQ(PercentText(100), "100%");
}

} // namespace
} // namespace zelk
