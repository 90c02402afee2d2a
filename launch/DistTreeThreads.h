// The distance-tree thread starters and their completion: a starter takes a
// prepared analysis and its reporter, takes the run's data out of the
// analysis (the trees, the distances, the bootstrap partitions and replicate
// distances: the worker owns them while it runs), picks the search from the
// tree pack and starts its thread. The completion object runs when the
// thread ends: it gives the data, with the results, back to the analysis and
// hands the analysis to its result display, or frees it (a stopped or failed
// run, a bootstrap without a single counted replicate).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/MRuntimeProgressDlg.h"
#include "core/TProgressFunc.h"
#include "core/ZelkUtils_Math.h"
#include "launch/ThreadRun.h"
#include "options/MAnalysisInfo.h"

namespace zelk {

class TDistTreeThread;
class TSeqDistBase;
class TTreeSearchThread;

// The replicate distances of a bootstrap run or an interior-branch test: the
// analysis' estimator, with the sequences it reads and the site weights,
// taken out of the analysis for the run and given back by its completion.
class TReplicateDistances {
public:
    // Takes the analysis' estimator (none: every replicate fails), sequences
    // and site weights; the resamples are drawn from a generator seeded with
    // seed.
    TReplicateDistances(TAnalysisInfo& info, std::int32_t seed);
    ~TReplicateDistances();
    TReplicateDistances(const TReplicateDistances&) = delete;
    TReplicateDistances& operator=(const TReplicateDistances&) = delete;

    // One replicate's distances: a resample of the sites drawn into the
    // weights, the estimator re-run with those weights into d, and d made
    // symmetric with a zero diagonal. False when the estimator failed (the
    // replicate does not count). The estimator asks progress whether to stop.
    bool operator()(TSquareMatrix& d, const TProgressFunc& progress);
    // Gives the estimator, the sequences and the weights back.
    void GiveBack(TAnalysisInfo& info);

private:
    std::unique_ptr<TSeqDistBase> FEstimator;
    std::vector<std::string> FSeqs;
    std::vector<std::int32_t> FSiteFreqs;
    // An estimator with its distance options.
    bool FUsable = false;
    bool FWholeMatrix = false;
    TRandomState FRandom;
};

// The thread's termination handler and the owner of the run's analysis and
// reporter while the thread runs. One per started thread; it goes with the
// thread.
class TTreeThreadTerminator final : public TThreadRun {
public:
    using TThreadRun::TThreadRun;

    // Where the run's distances go back: MyBootD for the runs with
    // replicates, MyOriD else.
    bool ReplicateMatrix = false;
    // The replicate distances to give back; none without replicates.
    std::shared_ptr<TReplicateDistances> Replicates;

    // The analysis gets the thread's data back. A stopped run and a run that
    // ended by an exception (whose error report is shown, unless it was
    // shown already) are freed; otherwise the analysis and the reporter go
    // to the display.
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

// The thread's trees count this many replicates: the mean frequency per
// branch of the bootstrap partitions, rounded to the nearest integer (halves
// to even).
std::int32_t ValidBootstrapReplicates(double totalFrequency);

// Whether the first pairwise distances took long enough for a bootstrap to
// report each replicate's distances: more than 5 whole seconds.
bool IsSlowDistanceComputation(std::chrono::steady_clock::duration elapsed);

} // namespace zelk
