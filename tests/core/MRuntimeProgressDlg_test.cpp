/*
 * Tests the progress reporter: its status rows, percent gauge, repaint throttling, wait animation,
 * option lines, console output, and the Stop and Pause buttons. The reporter talks to a window
 * made by an installed factory and reads time from a clock passed in, so the fixture supplies a
 * recording window and a clock that moves when told. The throttle tests can therefore work in
 * exact milliseconds. The last tests use worker threads and scripted dialogs to check that Stop
 * acts on the worker still attached when the question is answered.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

#include "core/MRuntimeProgressDlg.h"
#include "core/MainWindowState.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkVerConsts.h"
#include "tests/support/FakeProgressClock.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

namespace {

using namespace std::chrono_literals;

using TFakeClock = testing::TFakeProgressClock;

// Records what the reporter asks of its window.
class TFakeWindow final : public IRuntimeProgressWindow {
public:
    int GaugeCalls = 0, GaugePosition = 0, GridRepaints = 0, Repaints = 0, GridRowCount = 1;
    bool GaugePanelVisible = true, AnimationTimer = false, Visible = false, StopEnabled = true;
    bool PauseEnabled = false;
    int AnimationInterval = 0;
    std::string Caption, PauseCaption;

    void SetCaption(const std::string& text) override { Caption = text; }
    void ShowGauge(int, int, int position) override {
        ++GaugeCalls;
        GaugePosition = position;
    }
    void SetGaugePanelVisible(bool visible) override { GaugePanelVisible = visible; }
    void SetGridRowCount(int rows) override { GridRowCount = rows; }
    void SetGridRow(int, const std::string&, const std::string&) override {}
    void FitNameColumn(const std::string&) override {}
    void RepaintGrid() override { ++GridRepaints; }
    void ScrollToGridRow(int) override {}
    void SetRunStatusPaneVisible(bool) override {}
    void SetAnalysisOptionsPaneVisible(bool) override {}
    void SetAnimationTimerEnabled(bool enabled, int intervalMs) override {
        AnimationTimer = enabled;
        AnimationInterval = intervalMs;
    }
    void StopStatusUpdateTimer() override {}
    void SetStopButtonEnabled(bool enabled) override { StopEnabled = enabled; }
    void SetPauseButton(bool enabled, const std::string& caption) override {
        PauseEnabled = enabled;
        PauseCaption = caption;
    }
    void AddStdOutLine(const std::string&) override {}
    void ClearStdOut() override {}
    void Show() override { Visible = true; }
    void Hide() override { Visible = false; }
    bool IsVisible() const override { return Visible; }
    void Repaint() override { ++Repaints; }
};

class ProgressModel : public ::testing::Test {
protected:
    // Created in the body, after all members exist, because the reporter asks the factory for its
    // window while it is being constructed, and that call sets Window.
    ProgressModel() { Reporter = std::make_unique<TRuntimeProgress>(Clock); }
    ~ProgressModel() override { Reporter.reset(); }
    std::string Value(const std::string& name) const {
        for (const auto& [n, v] : Reporter->GridRows())
            if (n == name)
                return v;
        return "<not in grid>";
    }

    TFakeClock Clock;
    // Borrowed: the window belongs to the unique_ptr handed to the reporter, so the pointer is
    // good while Reporter holds its window.
    TFakeWindow* Window = nullptr;
    const TRuntimeProgressWindowFactory FakeWindows = [this](TRuntimeProgress&) {
        auto window = std::make_unique<TFakeWindow>();
        Window = window.get();
        return window;
    };
    TPort<const TRuntimeProgressWindowFactory>::TScoped WindowsInstalled{
        RuntimeProgressWindowFactoryPort(), FakeWindows};
    std::unique_ptr<TRuntimeProgress> Reporter;
};

TEST_F(ProgressModel, NewReporterShowsStartTimeAndVersionCaption) {
    ASSERT_EQ(Reporter->StatusRows().size(), 1u);
    EXPECT_EQ(Reporter->StatusRows()[0].first, "Start time");
    EXPECT_EQ(Reporter->GridRows()[0].first, "Start time");
    EXPECT_EQ(Window->Caption, ZelkShortVersion() + ": Progress");
    EXPECT_EQ(Reporter->Caption(), "Making Progress");
    EXPECT_TRUE(Reporter->RefreshThrottle());
    EXPECT_FALSE(Window->PauseEnabled); // no worker to hold
}

TEST(ProgressModelHeadless, WorksWithoutAWindow) {
    TFakeClock clock;
    // No factory is installed in this test, so the reporter has no window; rows, percent and
    // visibility must come from its own state.
    TRuntimeProgress reporter(clock);
    reporter.UpdateRunStatusInfo("Status", "Reading");
    reporter.UpdatePercent(40);
    reporter.Show();
    EXPECT_TRUE(reporter.IsVisible());
    EXPECT_EQ(reporter.Percent(), 40);
    EXPECT_EQ(reporter.StatusRows().back().second, "Reading");
}

// ---- Percent rules ----

struct PercentCase {
    const char* Name;
    std::vector<std::pair<char, int>> Steps; // 'U' UpdatePercent, 'P' SetPosition
    // Percent is the reporter's own value and Gauge the position shown, which can differ: -1
    // leaves the gauge at 0, and 250 shows as 100.
    int Percent;
    int Gauge;
};

class PercentRules : public ProgressModel, public ::testing::WithParamInterface<PercentCase> {};

TEST_P(PercentRules, FollowTheRules) {
    const PercentCase& c = GetParam();
    for (const auto& [op, value] : c.Steps)
        op == 'U' ? Reporter->UpdatePercent(value) : Reporter->SetPosition(value);
    EXPECT_EQ(Reporter->Percent(), c.Percent);
    EXPECT_EQ(Reporter->GetPercentGauge()->Position(), c.Gauge);
}

// UpdatePercent caps at 100, while SetPosition stores the value as given. A position of -1 turns
// percent updates off until a later position turns them on: in onAgain, -1 switches off, 50 is
// ignored, 10 switches on and 60 is taken.
INSTANTIATE_TEST_SUITE_P(
    Cases, PercentRules,
    ::testing::Values(PercentCase{"above100", {{'U', 150}}, 100, 100},
                      PercentCase{"plain", {{'U', 37}}, 37, 37},
                      PercentCase{"offAfterNegative", {{'P', -1}, {'U', 50}}, -1, 0},
                      PercentCase{"onAgain", {{'P', -1}, {'U', 50}, {'P', 10}, {'U', 60}}, 60, 60},
                      PercentCase{"setPositionUnclamped", {{'P', 250}}, 250, 100}),
    [](const auto& info) { return std::string(info.param.Name); });

// Past 21,474,836 items (p + 1) * 100 wraps in 32 bits.
TEST(PercentDoneTest, CountsPastTheIntRangeTimesAHundred) {
    // 21,474,837 * 100 is 2,147,483,700, just above the largest 32-bit int, so the half-way case
    // fails unless the product is formed in a wider type. A total of 0 yields 0 instead of a
    // division by zero.
    const struct {
        std::int64_t Done, Total;
        int Percent;
    } cases[] = {
        {0, 10, 0},
        {5, 10, 50},
        {10, 10, 100},
        {21'474'837, 42'949'674, 50},
        {30'000'000, 30'000'000, 100},
        {2'147'483'647, 2'147'483'647, 100},
        {1, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PercentDone(c.Done, c.Total), c.Percent) << c.Done << " of " << c.Total;
}

TEST_F(ProgressModel, SamePercentCostsNothing) {
    Reporter->UpdatePercent(20);
    const int calls = Window->GaugeCalls;
    Reporter->UpdatePercent(20);
    EXPECT_EQ(Window->GaugeCalls, calls);
}

// ---- Throttles ----

TEST_F(ProgressModel, UnchangedValueNeitherChangesNorRepaints) {
    Clock.Advance(2000ms);
    Reporter->UpdateRunStatusInfo("Status", "Reading");
    const int repaints = Window->GridRepaints;
    // Two seconds pass first, so the one-second throttle cannot be what holds the repaint back;
    // the unchanged value is.
    Clock.Advance(2000ms);
    Reporter->UpdateRunStatusInfo("Status", "Reading");
    EXPECT_EQ(Window->GridRepaints, repaints);
    Reporter->Refresh(); // LastRefresh was not moved by the unchanged value
    EXPECT_EQ(Window->Repaints, 1);
}

TEST_F(ProgressModel, TenUpdatesInOneSecondRepaintTheGridAtMostOnce) {
    const int before = Window->GridRepaints;
    // Updates fall at 0, 99 and so on up to 891 ms, all within one second of the start. The rows
    // take each value at once even while the window is not repainted: row 0 receives 0, 3, 6 and
    // 9. At 1190 ms the next update brings the single repaint that is expected in total.
    for (int i = 0; i < 10; ++i) {
        Reporter->UpdateRunStatusInfo("Row " + std::to_string(i % 3), std::to_string(i));
        Clock.Advance(99ms);
    }
    EXPECT_LE(Window->GridRepaints - before, 1);
    EXPECT_EQ(Value("Row 0"), "9");
    EXPECT_EQ(Value("Row 1"), "7");
    EXPECT_EQ(Value("Row 2"), "8");
    Clock.Advance(200ms); // a second has passed since the last repaint
    Reporter->UpdateRunStatusInfo("Row 0", "10");
    EXPECT_EQ(Window->GridRepaints - before, 1);
}

TEST_F(ProgressModel, RefreshRepaintsAtMostOnceASecond) {
    Reporter->Refresh();
    EXPECT_EQ(Window->Repaints, 0);
    // A full 1000 ms must pass: 999 is too early, and of the two calls at 1000 the second is held
    // back again. With the throttle off, each call repaints, giving 1 + 2 = 3.
    Clock.Advance(999ms);
    Reporter->Refresh();
    EXPECT_EQ(Window->Repaints, 0);
    Clock.Advance(1ms);
    Reporter->Refresh();
    Reporter->Refresh();
    EXPECT_EQ(Window->Repaints, 1);
    Reporter->SetRefreshThrottle(false);
    Reporter->Refresh();
    Reporter->Refresh();
    EXPECT_EQ(Window->Repaints, 3);
}

TEST_F(ProgressModel, RowChangeAfterHalfASecondPostponesTheNextRefresh) {
    Clock.Advance(600ms);
    Reporter->UpdateRunStatusInfo("Status", "a"); // new row: no postponing
    Reporter->UpdateRunStatusInfo("Status", "b"); // LastRefresh moves to 600
    // At 1100 ms more than a second has passed since the start but just 500 ms since the change at
    // 600, so nothing is painted; at 1600 the full second is reached.
    Clock.Advance(500ms);                         // 1100
    Reporter->Refresh();
    EXPECT_EQ(Window->Repaints, 0);
    Clock.Advance(500ms); // 1600
    Reporter->Refresh();
    EXPECT_EQ(Window->Repaints, 1);
}

// ---- Rows ----

TEST_F(ProgressModel, RowsKeepTheirOrderAndRemovingRebuildsTheGrid) {
    Reporter->AddRunStatusInfo("A", "1");
    Reporter->AddRunStatusInfo("B", "2");
    Reporter->AddRunStatusInfo("A", "3"); // replaced in place
    ASSERT_EQ(Reporter->StatusRows().size(), 3u);
    EXPECT_EQ(Reporter->StatusRows()[1], TRuntimeProgress::TRow("A", "3"));
    Reporter->RemoveRunStatusInfo("A");
    ASSERT_EQ(Reporter->GridRows().size(), 2u);
    EXPECT_EQ(Reporter->GridRows()[1], TRuntimeProgress::TRow("B", "2"));
    EXPECT_EQ(Window->GridRowCount, 2);
}

// ---- Wait animation ----

TEST_F(ProgressModel, WaitAnimationShowsFramesAndEndsCleanly) {
    Reporter->AddRunStatusInfo("Status", "Reading");
    Reporter->SetWaitAnimation(true);
    EXPECT_EQ(Value("Please wait"), "-");
    EXPECT_FALSE(Window->GaugePanelVisible);
    EXPECT_TRUE(Window->AnimationTimer);
    EXPECT_EQ(Window->AnimationInterval, 200);
    Reporter->AnimationTimerTick();
    EXPECT_EQ(Value("Please wait"), "-a---- --------");
    // Together with the tick above this makes thirty, which brings the index round to 0. The row
    // then shows the frame for index 0, which differs from the single dash put there at the start.
    for (int i = 1; i < 30; ++i)
        Reporter->AnimationTimerTick();
    EXPECT_EQ(Reporter->AnimationIndex(), 0); // wrapped after the last frame
    EXPECT_EQ(Value("Please wait"), "------ --------");

    Reporter->SetWaitAnimation(false);
    EXPECT_FALSE(Window->AnimationTimer);
    EXPECT_TRUE(Window->GaugePanelVisible);
    EXPECT_EQ(Value("Please wait"), "<not in grid>");
    // Rows added afterwards are still shown.
    Reporter->AddRunStatusInfo("Later", "x");
    Reporter->UpdateRunStatusInfo("Status", "Done");
    EXPECT_EQ(Value("Later"), "x");
    EXPECT_EQ(Value("Status"), "Done");
}

// ---- Options ----

TEST_F(ProgressModel, OptionLinesSeparatorsAndBoldMarker) {
    // The stored options keep the [fsBold] marker, while the memo lines drop it together with the
    // value behind it. A separator made of equals signs is stored alone, without its value.
    Reporter->AddAnalysisOptions("No. of Seqs", "12");
    Reporter->AddAnalysisOptions("==== Data ====", "ignored");
    Reporter->AddAnalysisOptions("Method[fsBold]", "NJ");
    EXPECT_EQ(
        Reporter->AnalysisOptions(),
        (std::vector<std::string>{"No. of Seqs : 12", "==== Data ====", "Method[fsBold] : NJ"}));
    EXPECT_EQ(Reporter->AnalysisOptionsMemoLines(),
              (std::vector<std::string>{"No. of Seqs : 12", "==== Data ====", "Method"}));
}

// ---- Console ----

TEST(ConsoleProgress, RunStatusLines) {
    struct Case {
        const char* Name;
        const char* Value;
        const char* Line;
    };
    // A name equal to Status, whatever its case, prints its value alone. Others get five leading
    // spaces and are padded to 25 characters so that the colons line up; a longer name is printed
    // whole and pushes its colon to the right.
    const Case cases[] = {
        {"Status", "Aligning", "Aligning\n"},
        {"STATUS", "x", "x\n"},
        {"Iter", "3", "     Iter                      : 3\n"},
        {"A name that is longer than twenty-five", "v",
         "     A name that is longer than twenty-five : v\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        WriteRunStatusLine(out, c.Name, c.Value);
        EXPECT_EQ(out.str(), c.Line) << c.Name;
    }
    std::ostringstream dots;
    WriteProgressDot(dots);
    WriteProgressDot(dots);
    EXPECT_EQ(dots.str(), "..");
}

// ---- Stop and Pause ----

// A worker whose loop asks the reporter's worker side until told to stop.
class TLoopThread final : public TZELKThread {
public:
    TLoopThread(TRuntimeProgress& reporter) : TZELKThread(true), FReporter(reporter) {}
    // The thread must have ended before Steps and the reporter reference go away, so the
    // destructor asks it to stop and waits. Leaving this to the base class would be too late.
    ~TLoopThread() override {
        Terminate();
        WaitFor();
    }
    std::atomic<int> Steps{0};

protected:
    void Execute() override {
        // WaitWhilePaused blocks while the reporter is paused and returns true once the worker
        // should end, so this one call serves both Pause and Stop.
        while (!FReporter.WaitWhilePaused()) {
            ++Steps;
            std::this_thread::sleep_for(1ms);
        }
    }

private:
    TRuntimeProgress& FReporter;
};

// Also counts as an ML run, so Stop and the completion can both try to release it. Its loop polls
// Terminated alone and does not touch a reporter, which lets a test free the reporter first.
class TMLLoopThread final : public TZELKThread, public TCountedMLRun {
public:
    TMLLoopThread() : TZELKThread(true) {}
    ~TMLLoopThread() override {
        Terminate();
        WaitFor();
    }

protected:
    void Execute() override {
        while (!Terminated())
            std::this_thread::sleep_for(1ms);
    }
};

// Polls in real time, not on the fake clock, and gives up after five seconds, so a condition that
// does not come true gives false instead of an endless wait.
bool WaitUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST_F(ProgressModel, StopWithoutWorkerRaisesTheRequestAndHides) {
    TRecordingUI ui;
    Reporter->Show();
    // With no worker attached there is nothing to confirm, so the request is raised without a
    // question.
    Reporter->StopBitBtnClick();
    EXPECT_TRUE(Reporter->IsStopBtnDown());
    EXPECT_TRUE(Reporter->GetStopBtn()->Down());
    EXPECT_FALSE(Window->Visible);
    EXPECT_TRUE(ui.Dialogs.empty()); // nothing asked
}

TEST_F(ProgressModel, PauseHoldsTheWorkerAndStopEndsItThroughItsFlag) {
    TRecordingUI ui;
    TLoopThread worker(*Reporter);
    Reporter->SetThread(&worker);
    EXPECT_TRUE(Window->PauseEnabled);
    worker.Start();
    ASSERT_TRUE(WaitUntil([&] { return worker.Steps > 0; }));

    Reporter->PauseBitBtnClick();
    EXPECT_EQ(Window->PauseCaption, "&Resume");
    std::this_thread::sleep_for(20ms); // let a step in progress finish
    const int held = worker.Steps;
    // Fifty milliseconds would be enough for many steps of about one millisecond, so an equal
    // count means the worker is really held.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(worker.Steps, held);

    ui.Answers = {mrNo};
    Reporter->StopBitBtnClick(); // No: still held, still alive
    EXPECT_FALSE(worker.Terminated());
    EXPECT_TRUE(Reporter->Paused());

    ui.Answers = {mrYes};
    Reporter->StopBitBtnClick(); // Yes wakes the held worker, which ends
    ASSERT_TRUE(WaitUntil([&] { return worker.Finished(); }));
    EXPECT_TRUE(worker.Terminated());
    EXPECT_EQ(ui.Dialogs.size(), 2u);
    EXPECT_EQ(ui.Dialogs[0].Text, "Do you want to abort the process?");
    EXPECT_EQ(ui.Dialogs[0].Buttons, mbYesNo);
    // Detaches the worker before it is destroyed at the end of the test, because the fixture's
    // reporter lives longer.
    Reporter->SetThread(nullptr);
}

TEST(StoppedMLRun, CountersAreReleasedOnceWhenStopAndCompletionBothRelease) {
    struct Case {
        bool Multi;
        std::int32_t Singles;
        bool MultiAfter;
        std::int32_t SinglesAfter;
    };
    // The second row starts with two single-threaded runs on purpose: one release leaves 1, a
    // second would take it to 0.
    for (const Case c : {Case{true, 0, false, 0}, Case{false, 2, false, 1}}) {
        TStoredMainWindowState state;
        state.SetMultithreadedMLIsRunning(c.Multi);
        state.SetNumSingleThreadedMLAnalyses(c.Singles);
        const auto installed = MainWindowStatePort().Scoped(state);
        TRecordingUI ui;
        ui.Answers = {mrYes};
        {
            // Declared before the worker so that it is destroyed after it; the state is checked
            // once both are gone, which covers what their destructors do too.
            TRuntimeProgress reporter;
            TMLLoopThread worker;
            reporter.SetThread(&worker);
            worker.Start();
            reporter.StopBitBtnClick();
            worker.WaitFor();
            EXPECT_FALSE(worker.ReleaseMLRun()); // the completion's release
            reporter.SetThread(nullptr);
        }
        EXPECT_EQ(state.MultithreadedMLIsRunning(), c.MultiAfter);
        EXPECT_EQ(state.NumSingleThreadedMLAnalyses(), c.SinglesAfter);
    }
}

// Answers the Stop question after the run's completion has freed the reporter,
// as a worker ending while the question is open does.
class TCompletingUI final : public IZelkUI {
public:
    // Points at the test's owning pointer, so the dialog can destroy the reporter from inside the
    // reporter's own StopBitBtnClick.
    std::unique_ptr<TRuntimeProgress>* Reporter = nullptr;
    TModalResult MessageDlg(const std::string&, const std::string&, TMsgDlgType, TMsgDlgButtons,
                            int, TMsgDlgButtons) override {
        Reporter->reset();
        return mrYes;
    }
    TModalResult MessageDlgWithCheckBox(const std::string&, const std::string&, const std::string&,
                                        bool&, TMsgDlgType, TMsgDlgButtons, int) override {
        return mrNo;
    }
    void ShowMessage(const std::string&) override {}
};

TEST(StopQuestion, SurvivesTheReporterBeingFreedWhileOpen) {
    TCompletingUI ui;
    const auto installed = ZelkUIPort().Scoped(ui);
    auto reporter = std::make_unique<TRuntimeProgress>();
    ui.Reporter = &reporter;
    TMLLoopThread worker;
    reporter->SetThread(&worker);
    reporter->StopBitBtnClick(); // must not touch the freed reporter
    EXPECT_EQ(reporter, nullptr);
    EXPECT_FALSE(worker.Terminated());
}

TEST(StopQuestion, RunThatEndedWhileOpenIsNotStopped) {
    TStoredMainWindowState state;
    state.SetNumSingleThreadedMLAnalyses(1);
    const auto installed = MainWindowStatePort().Scoped(state);
    TRuntimeProgress reporter;
    TMLLoopThread worker;
    reporter.SetThread(&worker);
    // Simulate the completion detaching the worker while the question is open
    // by answering from a UI that detaches first.
    struct TDetachingUI final : public IZelkUI {
        TRuntimeProgress* R;
        TMLLoopThread* W;
        TModalResult MessageDlg(const std::string&, const std::string&, TMsgDlgType, TMsgDlgButtons,
                                int, TMsgDlgButtons) override {
            // Both steps come before the answer, as when a run completes: the count is released,
            // then the worker detached. Stop then finds no worker and, despite the Yes, must
            // neither terminate nor release.
            W->ReleaseMLRun();
            R->SetThread(nullptr);
            return mrYes;
        }
        TModalResult MessageDlgWithCheckBox(const std::string&, const std::string&,
                                            const std::string&, bool&, TMsgDlgType, TMsgDlgButtons,
                                            int) override {
            return mrNo;
        }
        void ShowMessage(const std::string&) override {}
    } detaching;
    detaching.R = &reporter;
    detaching.W = &worker;
    {
        const auto uiInstalled = ZelkUIPort().Scoped(detaching);
        reporter.StopBitBtnClick();
    }
    EXPECT_FALSE(worker.Terminated());
    EXPECT_EQ(state.NumSingleThreadedMLAnalyses(), 0); // released once, by the completion
}

} // namespace

} // namespace zelk
