// The distance-tree thread starters and their completion: a starter takes a
// prepared analysis and its reporter, picks the tree-building thread from the
// tree pack, wires it to the reporter and to a completion object, and starts
// it. The completion object runs when the thread ends and hands the analysis
// to its result display, or frees it (a stopped or failed run, a bootstrap
// without a single counted replicate).
#pragma once

#include <chrono>
#include <memory>

#include "app/options/MAnalysisInfo.h"
#include "core/mruntimeprogressdlg.h"
#include "launch/ThreadRun.h"

namespace zelk {

class TTreeSearchThread;

// The thread's termination handler and the owner of the run's analysis and
// reporter while the thread runs. One per started thread; it goes with the
// thread.
class TTreeThreadTerminator final : public TThreadRun {
public:
    using TThreadRun::TThreadRun;

    // A stopped run and a run that ended by an exception (whose error report
    // is shown, unless it was shown already) are freed; otherwise the
    // analysis and the reporter go to the display.
    void ThreadDone(TTreeSearchThread& thread, const TRunOutcome& outcome) override;
};

// The starters. Each takes the analysis and the reporter (linked both ways)
// and starts the thread, which owns them through its completion object. A
// tree pack naming no tree type the starter knows is refused with an
// Exception; on any failure before the start both are freed.
void LaunchTreeSearchThread(std::unique_ptr<TAnalysisInfo> analysis,
                            std::unique_ptr<TRuntimeProgress> progress, bool percentGauge);
void LaunchBootstrapTreeThread(std::unique_ptr<TAnalysisInfo> analysis,
                               std::unique_ptr<TRuntimeProgress> progress, bool slowDistance);
void LaunchInteriorBranchTestThread(std::unique_ptr<TAnalysisInfo> analysis,
                                    std::unique_ptr<TRuntimeProgress> progress);

// One bootstrap replicate's distances: a resample of the sites drawn from the
// run's generator into MySiteFreqs, the analysis' estimator re-run with those
// weights into MyBootD, and MyBootD made symmetric with a zero diagonal.
// False when the estimator failed (the replicate does not count).
bool BootstrapReplicateDistances(TAnalysisInfo& analysis, TRandomState& random);

// The thread's trees count this many replicates: the mean frequency per
// branch of the bootstrap partitions, rounded to the nearest integer (halves
// to even).
std::int32_t ValidBootstrapReplicates(double totalFrequency);

// Whether the first pairwise distances took long enough for a bootstrap to
// report each replicate's distances: more than 5 whole seconds.
bool IsSlowDistanceComputation(std::chrono::steady_clock::duration elapsed);

} // namespace zelk
