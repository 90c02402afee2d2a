// The progress reporter of long operations: status rows, a percentage, the
// analysis options as text, the worker it supervises and the Stop and Pause
// requests. The reporter is plain C++ and lives on the GUI thread; it drives a
// window through IRuntimeProgressWindow, which the Qt progress window
// implements; the program's start-up installs its factory
// (RuntimeProgressWindowFactoryPort). Without one the reporter works alone.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/ProgressClock.h"
#include "core/TPort.h"
#include "core/TProgressFunc.h"

namespace zelk {

class TRuntimeProgress;
class TZELKThread;
class TAnalysisInfo; // the analysis-information object of the application shell

// The window side of a reporter. Every call comes from the GUI thread.
class IRuntimeProgressWindow {
public:
    virtual ~IRuntimeProgressWindow() = default;
    virtual void SetCaption(const std::string& text) = 0;
    virtual void ShowGauge(int min, int max, int position) = 0;
    virtual void SetGaugePanelVisible(bool visible) = 0;
    // The run-status grid: row count, one row's cells, the name column fitted
    // to a name, an immediate repaint, scrolling a row into view.
    virtual void SetGridRowCount(int rows) = 0;
    virtual void SetGridRow(int row, const std::string& name, const std::string& value) = 0;
    virtual void FitNameColumn(const std::string& name) = 0;
    virtual void RepaintGrid() = 0;
    virtual void ScrollToGridRow(int row) = 0;
    virtual void SetRunStatusPaneVisible(bool visible) = 0;
    virtual void SetAnalysisOptionsPaneVisible(bool visible) = 0;
    // The wait-animation timer (its tick calls AnimationTimerTick).
    virtual void SetAnimationTimerEnabled(bool enabled, int intervalMs) = 0;
    virtual void StopStatusUpdateTimer() = 0;
    virtual void SetStopButtonEnabled(bool enabled) = 0;
    virtual void SetPauseButton(bool enabled, const std::string& caption) = 0;
    virtual void AddStdOutLine(const std::string& line) = 0;
    virtual void ClearStdOut() = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool IsVisible() const = 0;
    virtual void Repaint() = 0;
};

// Creates the window of a new reporter; an empty factory means no window.
using TRuntimeProgressWindowFactory =
    std::function<std::unique_ptr<IRuntimeProgressWindow>(TRuntimeProgress&)>;
// The port, and its installed factory (an empty one when none is installed).
TPort<const TRuntimeProgressWindowFactory>& RuntimeProgressWindowFactoryPort();
const TRuntimeProgressWindowFactory& RuntimeProgressWindowFactory();

// The window's progress bar as callers see it (range and position; the
// position is kept inside the range).
class TPercentGauge {
public:
    int Min() const { return FMin; }
    int Max() const { return FMax; }
    int Position() const { return FPosition; }
    void SetMin(int value);
    void SetMax(int value);
    void SetPosition(int value);

private:
    friend class TRuntimeProgress;
    explicit TPercentGauge(TRuntimeProgress& owner) : FOwner(owner) {}
    void Show() const;
    TRuntimeProgress& FOwner;
    int FMin = 0;
    int FMax = 100;
    int FPosition = 0;
};

// The Stop toggle, whose pressed state is the stop request of loops that poll
// it; readable from any thread.
class TStopButton {
public:
    bool Down() const { return FDown.load(); }
    void SetDown(bool down) { FDown.store(down); }

private:
    std::atomic<bool> FDown{false};
};

inline constexpr const char* StopQuestion = "Do you want to abort the process?";
inline constexpr int AnimationIntervalMs = 200;
inline constexpr int StatusUpdateIntervalMs = 1000;
inline constexpr int StatusUpdateGaugeStep = 5;

class TRuntimeProgress {
public:
    using TRow = std::pair<std::string, std::string>; // name, value

    explicit TRuntimeProgress(IProgressClock& clock = SystemProgressClock());
    // Destroys the window. The supervised worker must have ended or been
    // detached (SetThread(nullptr)) before.
    ~TRuntimeProgress();
    TRuntimeProgress(const TRuntimeProgress&) = delete;
    TRuntimeProgress& operator=(const TRuntimeProgress&) = delete;

    // ---- Status rows ----
    void AddRunStatusInfo(const std::string& name, const std::string& value);
    void UpdateRunStatusInfo(const std::string& name, const std::string& value);
    void RemoveRunStatusInfo(const std::string& name);
    void ShowRunStatusRow(const std::string& name);
    const std::vector<TRow>& StatusRows() const { return FStatusRows; }
    // What the grid holds (shown or waiting for the next repaint).
    const std::vector<TRow>& GridRows() const { return FGrid; }

    // ---- Percentage ----
    void UpdatePercent(int p);
    void SetPosition(int p);
    int Percent() const { return FPercent; }
    TPercentGauge* GetPercentGauge() { return &FGauge; }
    // Each tick of the window's status-update timer.
    void StatusUpdateTimerTick();

    // ---- Stop and the worker ----
    TStopButton* GetStopBtn() { return &FStopBtn; }
    bool IsStopBtnDown() const { return FStopBtn.Down(); }
    void SetStopBtnDown(bool down) { FStopBtn.SetDown(down); }
    // The worker that Stop terminates and Pause holds. The run's completion
    // detaches it (nullptr) or frees the reporter before a self-freeing worker
    // goes away.
    void SetThread(TZELKThread* thread);
    TZELKThread* GetThread() const;
    // The Stop button: without a worker it raises the stop request and hides
    // the window; with one it asks, and on Yes sets the worker's terminate
    // flag, releases a counted likelihood run and closes the window.
    void StopBitBtnClick();
    bool StopButtonEnabled() const { return FStopEnabled; }
    // The Pause button: holds or resumes a worker at its progress callbacks.
    // Disabled without a worker.
    void PauseBitBtnClick();
    bool Paused() const;
    bool PauseButtonEnabled() const { return GetThread() != nullptr; }
    const std::string& PauseCaption() const { return FPauseCaption; }

    // ---- Worker side: the only operations a worker thread calls ----
    // Blocks while the run is paused (until Resume, a confirmed Stop, or the
    // window going away); answers true ("cancel") when the supervised worker
    // has been asked to terminate.
    bool WaitWhilePaused();
    // The progress callback of a supervised worker's loops: waits while
    // paused, shows the percentage through the GUI thread, and answers true
    // ("cancel") once a stop was confirmed.
    bool WorkerProgress(int percent);

    // ---- Texts ----
    void SetCaption(const std::string& text);
    const std::string& WindowCaption() const { return FWindowCaption; }
    const std::string& Caption() const { return FCaption; }
    void SetDataFileName(const std::string& text) { FDataFileName = text; }
    void SetDataTitle(const std::string& text) { FDataTitle = text; }
    const std::string& DataFileName() const { return FDataFileName; }
    const std::string& DataTitle() const { return FDataTitle; }
    void SetAnalysisInfo(TAnalysisInfo* info) { FAnalysisInfo = info; }
    TAnalysisInfo* AnalysisInfo() const { return FAnalysisInfo; }

    // ---- Analysis options ----
    void AddAnalysisOptions(const std::string& name, const std::string& value);
    void MeasureAnalysisOptions() {}
    // Replaces the option lines (the chosen-options summary of the options step).
    void AssignAnalysisOptions(std::vector<std::string> lines) {
        FAnalysisOptions = std::move(lines);
    }
    const std::vector<std::string>& AnalysisOptions() const { return FAnalysisOptions; }
    // The lines of the options memo ("[fsBold]" and what follows cut off).
    std::vector<std::string> AnalysisOptionsMemoLines() const;
    void HideAnalysisOptions();
    void ShowAnalysisOptions();

    // ---- Wait animation ----
    void SetWaitAnimation(bool on);
    bool WaitAnimation() const { return FWaitAnimation; }
    void AnimationTimerTick();
    int AnimationIndex() const { return FAnimationIndex; }
    static const std::array<const char*, 30>& AnimationFrames();

    // ---- Window ----
    void SetUseStatusUpdateTimer(bool flag) { FUseStatusUpdateTimer = flag; }
    bool UseStatusUpdateTimer() const { return FUseStatusUpdateTimer; }
    void SetShowCommandLineOutput(bool flag) { FShowCommandLineOutput = flag; }
    bool ShowCommandLineOutput() const { return FShowCommandLineOutput; }
    void AddStdOutLine(const std::string& text);
    bool HasStdOutLine(const std::string& text) const;
    void ClearStdOut();
    const std::vector<std::string>& StdOutLines() const { return FStdOut; }
    void Show();
    void Hide();
    void SetVisible(bool visible);
    bool IsVisible() const;
    void Refresh();
    void RepaintNow();
    void ProcessMessages();
    void SetRefreshThrottle(bool flag);
    bool RefreshThrottle() const { return FRefreshThrottle; }
    IRuntimeProgressWindow* Window() const { return FWindow.get(); }

private:
    friend class TPercentGauge;
    int RowIndex(const std::string& name) const;
    void ShowGridRow(const std::string& name, const std::string& value);
    void RebuildGrid();
    void ReleasePause();

    IProgressClock& FClock;
    std::string FCaption = "Making Progress";
    std::string FWindowCaption;
    bool FWaitAnimation = false;
    int FAnimationIndex = 0;
    std::string FDataFileName;
    std::string FDataTitle;
    int FPercent = 0;
    bool FRefreshThrottle = false;
    std::chrono::steady_clock::time_point FLastRefresh{};
    std::chrono::steady_clock::time_point FLastGridUpdate{};
    std::vector<TRow> FStatusRows;
    std::vector<TRow> FGrid;
    std::vector<std::string> FAnalysisOptions;
    std::vector<std::string> FStdOut;
    TAnalysisInfo* FAnalysisInfo = nullptr;
    bool FUseStatusUpdateTimer = false;
    bool FShowCommandLineOutput = false;
    bool FVisible = false;
    bool FStopEnabled = true;
    bool FStopAsking = false;
    std::string FPauseCaption = "&Pause";
    TPercentGauge FGauge{*this};
    TStopButton FStopBtn;

    // Shared with the worker thread.
    mutable std::mutex FWorkerMutex;
    std::condition_variable FResumed;
    TZELKThread* FThread = nullptr;
    bool FPaused = false;

    // Expires when the reporter is destroyed: the Stop question notices a
    // completion that freed the reporter while it was open.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    std::unique_ptr<IRuntimeProgressWindow> FWindow;
};

// Console progress (standard output by default): a row named "status" (any
// letter case) as its value alone, any other as five blanks, the name padded
// to 25 characters, " : " and the value; each line flushed.
void WriteRunStatusLine(const std::string& name, const std::string& value);
void WriteRunStatusLine(std::ostream& out, const std::string& name, const std::string& value);
// Writes "." without a line end and flushes it.
void WriteProgressDot();
void WriteProgressDot(std::ostream& out);

// done * 100 / total in 64 bits (0 when total is not positive): a count of
// items near the int range times 100 must not wrap into a negative percent.
int PercentDone(std::int64_t done, std::int64_t total);

// A worker's progress function on a reporter: a report with a text adds the
// run-status row "Status" with it when that row is missing (a row already
// there keeps its value), then the percentage is shown as WorkerProgress
// shows it; the reporter is touched only on the GUI thread. A call with
// NoNewPercent only waits while paused. Answers true once a stop was
// confirmed.
TProgressFunc WorkerProgressFunc(TRuntimeProgress& progress);

// The progress function of a computation on the reporter's own thread: the
// gauge's range is set to 0..100 here; a percentage goes to the gauge
// (UpdatePercent), a status text with NoNewPercent to the "Status" row
// (UpdateRunStatusInfo). Answers whether the Stop button is down.
TProgressFunc CallerProgressFunc(TRuntimeProgress& progress);

} // namespace zelk
