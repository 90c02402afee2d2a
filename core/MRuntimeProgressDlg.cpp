/*
 * Keeps the state of a long operation (status rows, percentage, option lines, output lines) and
 * mirrors it to a window when the installed factory supplies one. Each change goes into the
 * reporter's own fields first and then to the window, so callers get the same answers without one.
 * A worker thread enters through WorkerProgress or WaitWhilePaused, which hold it while paused and
 * report a termination request; display changes reach the GUI thread through SynchronizeCall.
 * FThread and FPaused are shared between the threads under FWorkerMutex, while the other display
 * state belongs to the GUI thread. Free functions at the end write console progress and adapt a
 * reporter to TProgressFunc.
 */
#include "core/MRuntimeProgressDlg.h"

#include "core/ZelkUtils_Text.h"

#include <algorithm>
#include <ctime>
#include <iostream>
#include <ostream>

#include "core/MainWindowState.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkVerConsts.h"

namespace zelk {

namespace {

using std::chrono::milliseconds;

// The port's default: an empty std::function, which tests false, so the TRuntimeProgress
// constructor skips window creation.
const TRuntimeProgressWindowFactory& NoWindow() {
    static const TRuntimeProgressWindowFactory factory;
    return factory;
}

// Local date and time, locale-free: "YYYY-MM-DD HH:MM:SS".
std::string DateTimeText(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    localtime_r(&t, &parts);
    // The formatted text takes 19 characters plus the terminator for a four-digit year, so 32
    // bytes leave room.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// The row's key. SetWaitAnimation adds and erases the row under this name and AnimationTimerTick
// updates it, so all three must use the same text.
const char* const PleaseWaitRow = "Please wait";

} // namespace

TPort<const TRuntimeProgressWindowFactory>& RuntimeProgressWindowFactoryPort() {
    // A function-local static is built on first use, so start-up code can reach the port
    // regardless of the initialization order of other source files.
    static TPort<const TRuntimeProgressWindowFactory> port(&NoWindow);
    return port;
}

const TRuntimeProgressWindowFactory& RuntimeProgressWindowFactory() {
    return RuntimeProgressWindowFactoryPort().Get();
}

// ---- TPercentGauge -------------------------------------------------------------

void TPercentGauge::SetMin(int value) {
    // The maximum is raised before the position is clamped, because std::clamp requires low <=
    // high. With 0..100, SetMin(150) gives the range 150..150 and position 150.
    FMin = value;
    FMax = std::max(FMax, FMin);
    FPosition = std::clamp(FPosition, FMin, FMax);
    Show();
}

void TPercentGauge::SetMax(int value) {
    // Mirror of SetMin: the minimum gives way to a lower maximum. With 0..100 at position 80,
    // SetMax(50) moves the position to 50.
    FMax = value;
    FMin = std::min(FMin, FMax);
    FPosition = std::clamp(FPosition, FMin, FMax);
    Show();
}

void TPercentGauge::SetPosition(int value) {
    FPosition = std::clamp(value, FMin, FMax);
    Show();
}

void TPercentGauge::Show() const {
    if (FOwner.FWindow)
        FOwner.FWindow->ShowGauge(FMin, FMax, FPosition);
}

// ---- TRuntimeProgress ----------------------------------------------------------

TRuntimeProgress::TRuntimeProgress(IProgressClock& clock)
    : FClock(clock), FWindowCaption(ZelkShortVersion() + ": Progress") {
    // The grid starts with one blank row, which the "Start time" row added below fills as index 0.
    FGrid.resize(1);
    // The factory gets a reference to this object. All members are already initialized here, but
    // the caption, gauge and first row have not been sent to the window yet.
    if (const TRuntimeProgressWindowFactory& factory = RuntimeProgressWindowFactory())
        FWindow = factory(*this);
    if (FWindow) {
        FWindow->SetCaption(FWindowCaption);
        FGauge.Show();
        FWindow->SetPauseButton(false, FPauseCaption);
    }
    AddRunStatusInfo("Start time", DateTimeText(FClock.WallNow()));
    // Switched on last, so the start-time row above is repainted at once; from here on the
    // one-second intervals apply.
    SetRefreshThrottle(true);
}

// The order matters. ReleasePause still uses the window and wakes a held worker; resetting FAlive
// lets an open Stop question see that the reporter is gone; the window goes while the members it
// refers to through its owner still exist.
TRuntimeProgress::~TRuntimeProgress() {
    ReleasePause();
    FAlive.reset();
    FWindow.reset();
    FAnalysisInfo = nullptr;
}

// Linear search by exact name. The index found is also the row's position in the grid, so both
// lists must keep the same order.
int TRuntimeProgress::RowIndex(const std::string& name) const {
    for (std::size_t i = 0; i < FStatusRows.size(); ++i)
        if (FStatusRows[i].first == name)
            return static_cast<int>(i);
    return -1;
}

void TRuntimeProgress::ShowGridRow(const std::string& name, const std::string& value) {
    const int index = RowIndex(name);
    if (index < 0)
        return;
    // One added row is enough, since new status rows are appended one at a time: with a grid of 1
    // row, index 1 grows it to 2.
    if (static_cast<int>(FGrid.size()) < index + 1) {
        FGrid.emplace_back();
        if (FWindow)
            FWindow->SetGridRowCount(static_cast<int>(FGrid.size()));
    }
    if (index >= static_cast<int>(FGrid.size()))
        return; // beyond the grid: kept in the rows, not shown
    FGrid[index] = {name, value};
    if (FWindow)
        FWindow->SetGridRow(index, name, value);
    const auto now = FClock.Now();
    // The interval is shared by all rows: after a repaint at 0 ms, a change to any row at 400 ms
    // is stored and passed to the window but not repainted here, while one at 1000 ms is.
    if (FRefreshThrottle && now - FLastGridUpdate < milliseconds(1000))
        return; // in the grid, repainted at the next paint
    FLastGridUpdate = now;
    if (FWindow)
        FWindow->RepaintGrid();
}

void TRuntimeProgress::RebuildGrid() {
    // At least one row remains, so an empty status list shows a single blank row. Rows are copied
    // from the start, which restores the match between grid and list indexes after an erase.
    FGrid.assign(std::max<std::size_t>(1, FStatusRows.size()), TRow{});
    std::copy(FStatusRows.begin(), FStatusRows.end(), FGrid.begin());
    if (!FWindow)
        return;
    FWindow->SetGridRowCount(static_cast<int>(FGrid.size()));
    for (std::size_t i = 0; i < FGrid.size(); ++i)
        FWindow->SetGridRow(static_cast<int>(i), FGrid[i].first, FGrid[i].second);
    FWindow->RepaintGrid();
}

// Names are unique keys: adding an existing name replaces its value in place and keeps its
// position. The list is changed before the grid, because ShowGridRow looks the row up there.
void TRuntimeProgress::AddRunStatusInfo(const std::string& name, const std::string& value) {
    const int index = RowIndex(name);
    if (index < 0)
        FStatusRows.emplace_back(name, value);
    else
        FStatusRows[index].second = value;
    try {
        ShowGridRow(name, value);
        if (FWindow)
            FWindow->FitNameColumn(name);
    } catch (...) {
        // A failing grid update leaves the row in the list.
    }
}

void TRuntimeProgress::UpdateRunStatusInfo(const std::string& name, const std::string& value) {
    const int index = RowIndex(name);
    if (index < 0) {
        AddRunStatusInfo(name, value);
        return;
    }
    // An unchanged value ends here, so repeated reports cause no grid work.
    if (FStatusRows[index].second == value)
        return;
    FStatusRows[index].second = value;
    try {
        ShowGridRow(name, value);
    } catch (...) {
    }
    if (FRefreshThrottle) {
        const auto now = FClock.Now();
        if (now - FLastRefresh > milliseconds(500))
            FLastRefresh = now;
    }
}

void TRuntimeProgress::RemoveRunStatusInfo(const std::string& name) {
    const int index = RowIndex(name);
    if (index < 0)
        return;
    FStatusRows.erase(FStatusRows.begin() + index);
    // Rows behind the erased one move up, so the whole grid is refilled rather than one row
    // cleared.
    RebuildGrid();
}

void TRuntimeProgress::ShowRunStatusRow(const std::string& name) {
    if (!FWindow)
        return;
    FWindow->SetRunStatusPaneVisible(true);
    const int index = RowIndex(name);
    if (index >= 0 && index < static_cast<int>(FGrid.size()))
        FWindow->ScrollToGridRow(index);
}

void TRuntimeProgress::UpdatePercent(int p) {
    // A negative FPercent, which SetPosition can store, blocks updates here until SetPosition sets
    // another value.
    if (p == FPercent || FPercent < 0)
        return;
    // Only the upper end is capped here: 120 is stored as 100. The gauge then clamps to its own
    // range.
    FPercent = std::min(p, 100);
    FGauge.SetPosition(FPercent);
}

void TRuntimeProgress::SetPosition(int p) {
    // Unlike UpdatePercent, stores the value as given, even outside 0..100; just the gauge
    // position is clamped.
    FPercent = p;
    FGauge.SetPosition(p);
}

void TRuntimeProgress::StatusUpdateTimerTick() {
    // Moves the gauge without touching FPercent, so the next accepted UpdatePercent puts it back
    // to the real percentage. Clamping ends the climb at the maximum: 98 + 5 stays at 100.
    FGauge.SetPosition(FGauge.Position() + StatusUpdateGaugeStep);
}

// ---- Stop, Pause and the worker ------------------------------------------------------

void TRuntimeProgress::SetThread(TZELKThread* thread) {
    {
        std::lock_guard<std::mutex> lock(FWorkerMutex);
        FThread = thread;
    }
    // Detaching also clears a pause, so that it does not carry over to the next worker. The lock
    // is released first because ReleasePause takes the same non-recursive mutex.
    if (thread == nullptr)
        ReleasePause();
    if (FWindow)
        FWindow->SetPauseButton(thread != nullptr, FPauseCaption);
}

TZELKThread* TRuntimeProgress::GetThread() const {
    std::lock_guard<std::mutex> lock(FWorkerMutex);
    return FThread;
}

void TRuntimeProgress::StopBitBtnClick() {
    if (GetThread() == nullptr) {
        SetStopBtnDown(true);
        Hide();
        ProcessMessages();
        return;
    }
    // A second click that arrives while the question is open is ignored, so one question is shown
    // at a time.
    if (FStopAsking)
        return;
    FStopAsking = true;
    FStopEnabled = false;
    if (FWindow)
        FWindow->SetStopButtonEnabled(false);
    // The worker runs on while the question is open; it is never suspended.
    const std::weak_ptr<bool> alive = FAlive;
    const TModalResult answer = ZelkUI().MessageDlg("", StopQuestion, mtConfirmation, mbYesNo, 0);
    // Tested through a local weak pointer before any member is touched, since this object may no
    // longer exist after the dialog returns.
    if (alive.expired())
        return; // the run's completion freed the reporter meanwhile
    FStopAsking = false;
    // Read again rather than kept from before the question: the worker may have been detached
    // while the user was deciding.
    TZELKThread* thread = GetThread();
    if (answer != mrYes || thread == nullptr) {
        // No, or the run ended while the question was open.
        FStopEnabled = true;
        if (FWindow)
            FWindow->SetStopButtonEnabled(true);
        SetStopBtnDown(false);
        if (thread == nullptr && answer == mrYes)
            Hide();
        return;
    }
    // The flag is set before the worker is woken, so a held worker leaves WaitWhilePaused with
    // true instead of running on for another step.
    thread->Terminate();
    ReleasePause(); // a held worker must see its flag
    // The cast yields null for other kinds of worker, which are then left with the terminate flag
    // alone.
    if (auto* mlRun = dynamic_cast<TCountedMLRun*>(thread))
        mlRun->ReleaseMLRun();
    Hide();
}

void TRuntimeProgress::PauseBitBtnClick() {
    bool paused = false;
    {
        std::lock_guard<std::mutex> lock(FWorkerMutex);
        if (FThread == nullptr)
            return; // nothing to hold: the button is disabled
        // Toggled under the lock because the worker reads it in its wait condition. Window calls
        // follow after the lock is released.
        FPaused = !FPaused;
        paused = FPaused;
    }
    if (!paused)
        FResumed.notify_all();
    FPauseCaption = paused ? "&Resume" : "&Pause";
    if (FWindow)
        FWindow->SetPauseButton(true, FPauseCaption);
}

bool TRuntimeProgress::Paused() const {
    std::lock_guard<std::mutex> lock(FWorkerMutex);
    return FPaused;
}

void TRuntimeProgress::ReleasePause() {
    {
        std::lock_guard<std::mutex> lock(FWorkerMutex);
        if (!FPaused)
            return;
        FPaused = false;
    }
    // Notified outside the lock, so the woken worker can take it at once. GetThread below locks
    // the same mutex and would deadlock inside the block above.
    FResumed.notify_all();
    FPauseCaption = "&Pause";
    if (FWindow)
        FWindow->SetPauseButton(GetThread() != nullptr, FPauseCaption);
}

bool TRuntimeProgress::WaitWhilePaused() {
    std::unique_lock<std::mutex> lock(FWorkerMutex);
    // Waiting gives up the mutex, which lets the GUI thread change FPaused. The condition is
    // rechecked after each wake-up, so a spurious one does not resume the run. Calling this on the
    // GUI thread while paused would block the thread that handles Resume.
    FResumed.wait(lock, [this] { return !FPaused || (FThread && FThread->Terminated()); });
    return FThread != nullptr && FThread->Terminated();
}

bool TRuntimeProgress::WorkerProgress(int percent) {
    if (WaitWhilePaused())
        return true;
    // The mutex is not held across this call, since GUI handlers such as PauseBitBtnClick need it
    // too.
    SynchronizeCall([this, percent] {
        UpdatePercent(percent);
        Refresh();
    });
    // The flag is read again, because a stop may have been confirmed while the percentage was
    // being shown.
    std::lock_guard<std::mutex> lock(FWorkerMutex);
    return FThread != nullptr && FThread->Terminated();
}

// ---- Texts and options -----------------------------------------------------------

void TRuntimeProgress::SetCaption(const std::string& text) {
    FWindowCaption = text;
    if (FWindow)
        FWindow->SetCaption(text);
}

void TRuntimeProgress::AddAnalysisOptions(const std::string& name, const std::string& value) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (name.rfind("====", 0) == 0)
        FAnalysisOptions.push_back(name); // a separator line
    else
        FAnalysisOptions.push_back(name + " : " + value);
}

std::vector<std::string> TRuntimeProgress::AnalysisOptionsMemoLines() const {
    std::vector<std::string> lines;
    lines.reserve(FAnalysisOptions.size());
    // Without the marker, find returns npos and substr keeps the whole line; "Model[fsBold]x"
    // becomes "Model".
    for (const std::string& line : FAnalysisOptions)
        lines.push_back(line.substr(0, line.find("[fsBold]")));
    return lines;
}

void TRuntimeProgress::HideAnalysisOptions() {
    if (FWindow)
        FWindow->SetAnalysisOptionsPaneVisible(false);
}

void TRuntimeProgress::ShowAnalysisOptions() {
    if (FWindow)
        FWindow->SetAnalysisOptionsPaneVisible(true);
}

// ---- Wait animation ------------------------------------------------------------------

const std::array<const char*, 30>& TRuntimeProgress::AnimationFrames() {
    static const std::array<const char*, 30> frames = {
        "------ --------", "-a---- --------", "-a---- -----e--", "-a--n- -----e--",
        "Ma--n- -----e--", "Ma--n- ----re--", "Ma--n- -r--re--", "Ma--n- -ro-re--",
        "Ma-in- -ro-re--", "Ma-in- -rogre--", "Ma-in- -rogres-", "Makin- -rogres-",
        "Makin- -rogress", "Making -rogress", "Making progress", "Making progress",
        "M--------------", "Ma-------------", "Mak------------", "Maki-----------",
        "Makin----------", "Making---------", "Making --------", "Making p-------",
        "Making pr------", "Making pro-----", "Making prog----", "Making progr---",
        "Making progre--", "Making progres-"};
    return frames;
}

void TRuntimeProgress::SetWaitAnimation(bool on) {
    FWaitAnimation = on;
    if (on) {
        // Adds the row that the timer's ticks then overwrite with the animation frames.
        AddRunStatusInfo(PleaseWaitRow, "-");
        if (FWindow) {
            FWindow->SetGaugePanelVisible(false);
            FWindow->SetAnimationTimerEnabled(true, AnimationIntervalMs);
        }
        return;
    }
    if (FWindow)
        FWindow->SetAnimationTimerEnabled(false, AnimationIntervalMs);
    const int index = RowIndex(PleaseWaitRow);
    if (index >= 0)
        FStatusRows.erase(FStatusRows.begin() + index);
    // The grid is rebuilt from the remaining rows, so every row stays shown.
    if (FWindow) {
        FWindow->StopStatusUpdateTimer();
        FWindow->SetGaugePanelVisible(true);
    }
    RebuildGrid();
}

void TRuntimeProgress::AnimationTimerTick() {
    const int count = static_cast<int>(AnimationFrames().size());
    // Advances before showing, so the first tick of a new reporter shows frame 1; after frame 29,
    // (29 + 1) % 30 returns to frame 0. The index is not reset between animations.
    FAnimationIndex = (FAnimationIndex + 1) % count;
    UpdateRunStatusInfo(PleaseWaitRow, AnimationFrames()[FAnimationIndex]);
}

// ---- Window ------------------------------------------------------------------------

void TRuntimeProgress::AddStdOutLine(const std::string& text) {
    FStdOut.push_back(text);
    if (FWindow)
        FWindow->AddStdOutLine(text);
}

bool TRuntimeProgress::HasStdOutLine(const std::string& text) const {
    return std::find(FStdOut.begin(), FStdOut.end(), text) != FStdOut.end();
}

void TRuntimeProgress::ClearStdOut() {
    FStdOut.clear();
    if (FWindow)
        FWindow->ClearStdOut();
}

void TRuntimeProgress::Show() {
    FVisible = true;
    if (FWindow)
        FWindow->Show();
    ProcessMessages();
}

void TRuntimeProgress::Hide() {
    // Exceptions from the window are swallowed; FVisible is already false by then.
    try {
        FVisible = false;
        ReleasePause(); // a hidden window cannot be resumed
        if (FWindow)
            FWindow->Hide();
    } catch (...) {
    }
}

void TRuntimeProgress::SetVisible(bool visible) {
    FVisible = visible;
    if (!FWindow)
        return;
    if (visible)
        FWindow->Show();
    else
        Hide();
}

bool TRuntimeProgress::IsVisible() const {
    // With a window, its own state decides; FVisible answers only when there is none.
    return FWindow ? FWindow->IsVisible() : FVisible;
}

void TRuntimeProgress::Refresh() {
    const auto now = FClock.Now();
    // A call within a second of FLastRefresh is dropped, not queued. RepaintNow bypasses this
    // limit and leaves the time unchanged.
    if (FRefreshThrottle && now - FLastRefresh < milliseconds(1000))
        return;
    FLastRefresh = now;
    if (FWindow)
        FWindow->Repaint();
}

void TRuntimeProgress::RepaintNow() {
    if (FWindow)
        FWindow->Repaint();
}

void TRuntimeProgress::ProcessMessages() {
    ZelkUI().ProcessMessages();
}

void TRuntimeProgress::SetRefreshThrottle(bool flag) {
    FRefreshThrottle = flag;
    if (flag) {
        // Both intervals start now, so the first throttled repaint comes a full second after
        // switching on.
        FLastRefresh = FClock.Now();
        FLastGridUpdate = FLastRefresh;
    }
}

// ---- Console ----------------------------------------------------------------------

void WriteRunStatusLine(std::ostream& out, const std::string& name, const std::string& value) {
    if (SameText(name, "status", crLocale))
        out << value << '\n';
    else
        out << "     " << PadStrToWidth(name, 25) << " : " << value << '\n';
    out.flush();
}

void WriteRunStatusLine(const std::string& name, const std::string& value) {
    WriteRunStatusLine(std::cout, name, value);
}

void WriteProgressDot(std::ostream& out) {
    out << '.';
    out.flush();
}

void WriteProgressDot() {
    WriteProgressDot(std::cout);
}

int PercentDone(std::int64_t done, std::int64_t total) {
    // Division truncates, so 199 of 200 gives 99. The result is not capped: 3 of 2 gives 150,
    // which UpdatePercent limits to 100.
    return total > 0 ? static_cast<int>(done * 100 / total) : 0;
}

// The returned function holds a reference, so the reporter must outlive it. The status text is
// also captured by reference, which relies on SynchronizeCall finishing the lambda before it
// returns.
TProgressFunc WorkerProgressFunc(TRuntimeProgress& progress) {
    return [&progress](std::int32_t percent, const std::string& status) {
        if (!status.empty())
            SynchronizeCall([&progress, &status] { progress.AddRunStatusInfo("Status", status); });
        if (percent == NoNewPercent)
            return progress.WaitWhilePaused();
        return progress.WorkerProgress(percent);
    };
}

TProgressFunc CallerProgressFunc(TRuntimeProgress& progress) {
    progress.GetPercentGauge()->SetMin(0);
    progress.GetPercentGauge()->SetMax(100);
    return [&progress](std::int32_t percent, const std::string& status) {
        // A call carrying a percentage ignores its status text; the text is used only together
        // with NoNewPercent.
        if (percent != NoNewPercent)
            progress.UpdatePercent(percent);
        else if (!status.empty())
            progress.UpdateRunStatusInfo("Status", status);
        return progress.IsStopBtnDown();
    };
}

} // namespace zelk
