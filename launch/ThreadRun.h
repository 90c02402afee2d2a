// What the tree-thread starters share: the owner of a run's analysis and
// reporter while its worker runs (the thread's completion object), the
// release of a run, and the start of a worker wired to its reporter and its
// completion object.
#pragma once

#include <memory>

#include "app/options/MAnalysisInfo.h"
#include "core/mruntimeprogressdlg.h"

namespace zelk {

class TTreeSearchThread;

// The reporter goes first (unlinked from the analysis and its worker), then
// the analysis.
void FreeRun(std::unique_ptr<TAnalysisInfo>& analysis, std::unique_ptr<TRuntimeProgress>& progress);

// A started worker's completion object. It owns the run until ThreadDone
// hands it on (to a display) or frees it; whatever it still holds goes with
// it.
class TThreadRun {
public:
    TThreadRun(std::unique_ptr<TAnalysisInfo> analysis, std::unique_ptr<TRuntimeProgress> progress);
    virtual ~TThreadRun();
    TThreadRun(const TThreadRun&) = delete;
    TThreadRun& operator=(const TThreadRun&) = delete;

    TAnalysisInfo& Analysis() const { return *FAnalysis; }
    TRuntimeProgress& Progress() const { return *FProgress; }

    // Runs once when the thread ends, on the GUI thread.
    virtual void ThreadDone(TTreeSearchThread& thread) = 0;

protected:
    // Takes the run out of the object (the worker detached from the
    // reporter: it frees itself after the handler).
    void TakeRun(std::unique_ptr<TAnalysisInfo>& analysis,
                 std::unique_ptr<TRuntimeProgress>& progress);

private:
    std::unique_ptr<TAnalysisInfo> FAnalysis;
    std::unique_ptr<TRuntimeProgress> FProgress;
};

// The completion object and the reporter wired to the thread (its progress
// reporter, its end handler, the reporter's worker), the progress window
// shown, then the start. From here the thread, the completion object and the
// run belong to each other.
void StartRunThread(std::unique_ptr<TTreeSearchThread> thread, std::shared_ptr<TThreadRun> run);

} // namespace zelk
