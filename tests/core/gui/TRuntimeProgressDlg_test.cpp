/*
 * Runs the Qt progress and please-wait windows inside a live event loop and checks what they show
 * and how their buttons act. The progress tests share a fixture that installs a dispatcher and a
 * window factory, makes a reporter from them and clicks the buttons of its dialog. Where a worker
 * is needed, a thread calls the reporter in a loop while the GUI thread pumps events, and a
 * recording UI supplies the answers to questions. The please-wait tests install their own factory
 * and compare an indicator made on the GUI thread with one made on a worker.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkVerConsts.h"
#include "core/gui/MPleaseWaitDlg.h"
#include "core/gui/TQtZelkUI.h"
#include "core/gui/TRuntimeProgressDlg.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

namespace {

// Runs the event loop until done() or five seconds have passed.
bool PumpUntil(const std::function<bool()>& done) {
    // The condition is tested before the clock, so one that already holds returns true without
    // handling an event.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 5000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void PumpFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A worker whose loop reports through the reporter's progress callback.
class TReportingThread final : public TZELKThread {
public:
    explicit TReportingThread(TRuntimeProgress& reporter)
        : TZELKThread(true), FReporter(reporter) {}
    // Runs on every exit from a test, also after a failed ASSERT. Events are pumped while the
    // worker winds down, so that calls it has passed to the GUI thread can still run; going
    // straight to WaitFor would stop the loop that serves them. The reporter must drop its pointer
    // before this object is gone.
    ~TReportingThread() override {
        Terminate();
        PumpUntil([this] { return Finished(); });
        FReporter.SetThread(nullptr);
        WaitFor();
    }
    // Counts only the callbacks that did not answer "cancel". Atomic because the worker writes it
    // while the test reads it on the GUI thread.
    std::atomic<int> Steps{0};

protected:
    void Execute() override {
        for (int i = 0;; ++i) {
            // The modulus keeps the value in 0 to 100: step 100 reports 100 and step 101 starts
            // again at 0.
            if (FReporter.WorkerProgress(i % 101))
                return; // the callback answered "cancel"
            ++Steps;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

private:
    TRuntimeProgress& FReporter;
};

class ProgressWindow : public ::testing::Test {
protected:
    ProgressWindow() {
        Reporter = std::make_unique<TRuntimeProgress>();
        Dlg = dynamic_cast<TRuntimeProgressDlg*>(Reporter->Window());
    }
    ~ProgressWindow() override { Reporter.reset(); }
    void ClickStop() {
        Dlg->StopBitBtn->click();
        QApplication::processEvents(); // the click is handled from the queue
    }

    // Declaration order matters: both ports are filled before the constructor body makes the
    // reporter, and they are emptied only after the destructor has reset it.
    TQtSyncDispatcher Dispatcher;
    TPort<ISyncDispatcher>::TScoped DispatcherInstalled{SyncDispatcherPort(), Dispatcher};
    TPort<const TRuntimeProgressWindowFactory>::TScoped WindowsInstalled{
        RuntimeProgressWindowFactoryPort(), QtRuntimeProgressDlgFactory()};
    std::unique_ptr<TRuntimeProgress> Reporter;
    // Borrowed from the reporter, and null if its window is of another class.
    TRuntimeProgressDlg* Dlg = nullptr;
};

TEST_F(ProgressWindow, ShowsCaptionRowsAndPercent) {
    ASSERT_NE(Dlg, nullptr);
    Reporter->AddRunStatusInfo("Status", "Reading");
    Reporter->Show();
    EXPECT_TRUE(Dlg->isVisible());
    EXPECT_EQ(Dlg->windowTitle().toStdString(), ZelkShortVersion() + ": Progress");
    EXPECT_EQ(Dlg->size(), QSize(616, 506));
    EXPECT_EQ(Dlg->RunStatusStrGrid->item(0, 0)->text(), "Start time");
    // Row 0 holds the start time, so the first added status lands in row 1.
    EXPECT_EQ(Dlg->RunStatusStrGrid->item(1, 1)->text(), "Reading");
    Reporter->UpdatePercent(150);
    EXPECT_EQ(Dlg->PercentGauge->value(), 100);
    EXPECT_FALSE(Dlg->PauseBitBtn->isEnabled());   // no worker to hold
    EXPECT_TRUE(Dlg->AnalysisOptPane->isHidden()); // no options
    Reporter->Hide();
    EXPECT_FALSE(Dlg->isVisible());
}

TEST_F(ProgressWindow, WaitAnimationTicksEvery200ms) {
    Reporter->Show();
    Reporter->SetWaitAnimation(true);
    EXPECT_TRUE(Dlg->GaugePanel->isHidden());
    EXPECT_EQ(Dlg->AnimationTimer->interval(), 200);
    // The animation has its own row below the start time: "-" until the timer first fires, and
    // gone once the animation is switched off.
    EXPECT_EQ(Dlg->RunStatusStrGrid->item(1, 1)->text(), "-");
    EXPECT_TRUE(
        PumpUntil([&] { return Dlg->RunStatusStrGrid->item(1, 1)->text() == "-a---- --------"; }));
    Reporter->SetWaitAnimation(false);
    EXPECT_FALSE(Dlg->AnimationTimer->isActive());
    EXPECT_EQ(Dlg->RunStatusStrGrid->rowCount(), 1);
}

TEST_F(ProgressWindow, StopWithoutWorkerRaisesTheRequest) {
    TRecordingUI ui;
    Reporter->Show();
    ClickStop();
    EXPECT_TRUE(Reporter->IsStopBtnDown());
    EXPECT_FALSE(Dlg->isVisible());
    // With no thread set, Stop takes effect without asking.
    EXPECT_TRUE(ui.Dialogs.empty());
}

TEST_F(ProgressWindow, StopNoKeepsTheWorkerRunningAndYesEndsItThroughItsFlag) {
    // Declared before the worker, so it still exists while the worker's destructor pumps events.
    TRecordingUI ui;
    TReportingThread worker(*Reporter);
    Reporter->SetThread(&worker);
    Reporter->Show();
    worker.Start();
    ASSERT_TRUE(PumpUntil([&] { return worker.Steps > 3; }));

    ui.Answers = {mrNo};
    ClickStop();
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    EXPECT_EQ(ui.Dialogs[0].Text, "Do you want to abort the process?");
    EXPECT_EQ(ui.Dialogs[0].Buttons, mbYesNo);
    EXPECT_TRUE(Dlg->StopBitBtn->isEnabled());
    EXPECT_FALSE(Reporter->IsStopBtnDown());
    EXPECT_TRUE(Dlg->isVisible());
    const int steps = worker.Steps;
    // A fresh count is needed, since steps made before the click prove nothing: from 10 it must
    // reach at least 14.
    ASSERT_TRUE(PumpUntil([&] { return worker.Steps > steps + 3; })); // still running
    EXPECT_FALSE(worker.Terminated());

    ui.Answers = {mrYes};
    ClickStop();
    // Execute returns only when the callback answers "cancel", so finishing shows that the Yes
    // reached the worker.
    ASSERT_TRUE(PumpUntil([&] { return worker.Finished(); }));
    EXPECT_TRUE(worker.Terminated());
    EXPECT_FALSE(Dlg->isVisible());
}

TEST_F(ProgressWindow, PauseHoldsTheWorkerUntilResumed) {
    TRecordingUI ui;
    TReportingThread worker(*Reporter);
    Reporter->SetThread(&worker);
    Reporter->Show();
    EXPECT_TRUE(Dlg->PauseBitBtn->isEnabled());
    worker.Start();
    ASSERT_TRUE(PumpUntil([&] { return worker.Steps > 3; }));

    Dlg->PauseBitBtn->click();
    EXPECT_EQ(Dlg->PauseBitBtn->text(), "&Resume");
    PumpFor(50); // a step in progress ends at its next callback
    const int held = worker.Steps;
    // At 2 ms or more a step, a running worker would have time for dozens of steps here.
    PumpFor(100);
    EXPECT_EQ(worker.Steps, held);

    Dlg->PauseBitBtn->click();
    EXPECT_EQ(Dlg->PauseBitBtn->text(), "&Pause");
    EXPECT_TRUE(PumpUntil([&] { return worker.Steps > held + 3; }));
}

TEST(PleaseWaitWindow, NeverShownInThisEditionAndClosedWhenFreed) {
    const auto installed = PleaseWaitDlgFactoryPort().Scoped(QtPleaseWaitDlgFactory());
    auto wait = std::make_unique<TPleaseWait>();
    wait->SetCaption(ZelkShortVersion() + ": Translating");
    wait->SetAction("Translating...");
    wait->SetPercentDone(250);
    wait->Show();
    auto* dlg = dynamic_cast<TPleaseWaitDlg*>(wait->Dlg());
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(dlg->isVisible());
    // The indicator keeps the number as given, whereas the progress gauge above turns 150 into
    // 100.
    EXPECT_EQ(wait->PercentDone(), 250);
    EXPECT_FALSE(wait->StopRequested());
    wait->Hide();
    EXPECT_FALSE(dlg->isVisible());
    dlg->Show(); // as it would be without the prototyper switch
    EXPECT_TRUE(dlg->isVisible());
    wait.reset();
    // Looks through the top-level widgets by title, because dlg may no longer point to a live
    // window after the reset.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->windowTitle().endsWith(": Translating"));
}

TEST(PleaseWaitWindow, AnIndicatorMadeOnAWorkerThreadHasNoWindow) {
    const auto installed = PleaseWaitDlgFactoryPort().Scoped(QtPleaseWaitDlgFactory());
    bool windowless = false;
    std::thread worker([&] {
        TPleaseWait wait;
        wait.SetPercentDone(40);
        windowless = wait.Dlg() == nullptr && wait.PercentDone() == 40;
    });
    worker.join();
    // Read after join, so a plain bool is enough.
    EXPECT_TRUE(windowless);
    // The same factory is still installed, so only the thread differs from the case above.
    const TPleaseWait onGuiThread;
    EXPECT_NE(onGuiThread.Dlg(), nullptr);
}

} // namespace
} // namespace zelk
