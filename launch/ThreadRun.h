// The one launch path of the analyses that run on a worker thread: the base
// of their completion objects (the terminators), which own the run's
// analysis and reporter while the worker runs; the one start of a worker,
// wired to its reporter and its completion object; and the one release of a
// run.
#pragma once

#include <memory>

#include "core/MRuntimeProgressDlg.h"
#include "core/TRunOutcome.h"
#include "options/MAnalysisInfo.h"

namespace zelk {

class TTreeSearchThread;

// Frees a run: the reporter goes first, detached from its worker and
// unlinked from the analysis, then the analysis.
// Either may be null.
void FreeRun(std::unique_ptr<TAnalysisInfo>& analysis, std::unique_ptr<TRuntimeProgress>& progress);

// A started worker's completion object. It owns the run until ThreadDone
// hands it on (to a display) or frees it; whatever it still holds goes with
// it.
class TThreadRun {
public:
    TThreadRun() = default;
    TThreadRun(std::unique_ptr<TAnalysisInfo> analysis, std::unique_ptr<TRuntimeProgress> progress);
    virtual ~TThreadRun();
    TThreadRun(const TThreadRun&) = delete;
    TThreadRun& operator=(const TThreadRun&) = delete;

    // Takes the run over.
    void Adopt(std::unique_ptr<TAnalysisInfo> analysis, std::unique_ptr<TRuntimeProgress> progress);
    TAnalysisInfo* Analysis() const { return FAnalysis.get(); }
    TRuntimeProgress* Progress() const { return FProgress.get(); }

    // Runs once when the thread ends, on the GUI thread, with the thread's
    // outcome.
    virtual void ThreadDone(TTreeSearchThread& thread, const TRunOutcome& outcome) = 0;

protected:
    // Takes the run out of the object: the worker is detached from the
    // reporter (it frees itself after the handler).
    void TakeRun(std::unique_ptr<TAnalysisInfo>& analysis,
                 std::unique_ptr<TRuntimeProgress>& progress);

private:
    std::unique_ptr<TAnalysisInfo> FAnalysis;
    std::unique_ptr<TRuntimeProgress> FProgress;
};

// What a start does besides wiring and starting the worker.
struct TRunStartOptions {
    // Shows the progress window when it is hidden.
    bool ShowWindow = true;
    // A likelihood run: counted on the main window (with the analysis' thread
    // count) as it starts; its completion releases it.
    bool CountLikelihoodRun = false;
};

// The one start of a worker: its progress reporter is the run's, its
// termination handler the run's ThreadDone (with the thread's outcome), the
// reporter's Stop and Pause reach it, the progress window is shown, and it
// starts. From here the thread, the completion object and the run belong to
// each other. Without a reporter the thread runs with no display at all.
void StartRunThread(std::unique_ptr<TTreeSearchThread> thread, std::shared_ptr<TThreadRun> run,
                    const TRunStartOptions& options = {});

} // namespace zelk
