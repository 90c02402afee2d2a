// Base of every worker thread that builds or searches trees. Its work is
// Search, unless the thread was asked to stop before; how it ended is the
// thread's outcome (Outcome). It carries progress to the
// progress window only by synchronising with the GUI thread, and only when a
// reporter is attached. The thread is created suspended and frees itself
// after its termination handler.
#pragma once

#include <cstdint>
#include <string>

#include "core/ZelkUtils_NV.h"

namespace zelk {

class TRuntimeProgress;

class TTreeSearchThread : public TZELKThread {
public:
    TTreeSearchThread();

    // The analysis's progress reporter, not owned; null: no display at all.
    TRuntimeProgress* ProgressDlg = nullptr;
    // True: reports move the percent gauge; False: the "Searching Tree" row.
    bool UsePercentGauge = true;
    std::int32_t NoOfTreesExamined = 0;
    // The latest progress report (a percentage, or a replicate number).
    std::int32_t Progress = 0;
    // Bootstrap runs: each replicate shows its "Dist Calc" and "Searching
    // Tree" rows.
    bool ShowReplicateProgress = false;

    // Worker thread: records the value and, with a reporter attached, shows it
    // through the GUI thread; a failing display is ignored.
    virtual void OnProgress(std::int32_t progress);

protected:
    // The work step of every tree thread; the subclasses give Search.
    void Execute() final;

    // GUI thread.
    virtual void DoOnProgress();
    // The work of the thread (worker thread).
    virtual void Search() = 0;
    // GUI thread, run through Synchronize with a reporter attached.
    virtual void DoDistCalcStart();
    virtual void DoDistCalcDone();
    virtual void DoSearchStart();
    virtual void DoSearchDone();

    // Runs a row operation on the GUI thread, only with a reporter attached.
    void SynchronizeIfShown(void (TTreeSearchThread::*operation)());
};

// Adds a run-status row only when none of that name is there: a row that is
// already shown keeps its value.
void AddRowIfAbsent(TRuntimeProgress& progress, const std::string& name, const std::string& value);

// "%3d%%" of a value: right-aligned in three places and a percent sign.
std::string PercentText(std::int32_t value);

inline constexpr const char* DistCalcRow = "Dist Calc";
inline constexpr const char* SearchingTreeRow = "Searching Tree";

} // namespace zelk
