/*
 * Starts distance tree searches, bootstraps and interior branch tests on threads and finishes them
 * when they end. A launch function picks the thread type from the tree pack and prepares what the
 * run needs; StartThread then moves the trees, distances and partitions out of the analysis into
 * the thread. The analysis and progress reporter travel with a TTreeThreadTerminator, whose
 * ThreadDone puts the data back and shows the result or error, or just frees the run. Runs with
 * replicates share one TReplicateDistances, which holds the estimator, sequences and site counts
 * until GiveBack returns them.
 */
#include "launch/DistTreeThreads.h"

#include <exception>
#include <memory>
#include <utility>

#include "core/RoundHalfEven.h"
#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"
#include "distance/MSeqDistBase.h"
#include "launch/MLaunchFrame.h"
#include "launch/ResultDisplays.h"
#include "launch/SeqDistSetup.h"
#include "options/MDistPack.h"
#include "options/MTreePack.h"
#include "trees/MMEThreads.h"
#include "trees/MNJUPGMAThreads.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

// A missing tree pack counts as holding no type, so callers need no null check of their own. After
// a true result MyTreePack can be dereferenced, as the ME branches do.
bool TreePackHas(const TAnalysisInfo& info, TTreeType type) {
    return info.MyTreePack && info.MyTreePack->HasTreeType(type);
}

TTreeList& TreeListOf(TAnalysisInfo& info) {
    if (!info.MyOriTreeList)
        info.MyOriTreeList = std::make_unique<TTreeList>();
    return *info.MyOriTreeList;
}

// Step 1 of every starter: a new tree record in the analysis' tree list.
TTreeData& AddTreeRecord(TAnalysisInfo& info, bool withStats) {
    TTreeList& list = TreeListOf(info);
    auto tree = std::make_unique<TTreeData>(info.NoOfSeqs(), true, withStats, withStats);
    if (auto refused = list.Add(std::move(tree)))
        throw Exception("The new tree does not match the trees of the analysis");
    return list.Items(list.NoOfTrees() - 1);
}

void RequireBootPartitions(const TAnalysisInfo& info) {
    if (!info.MyBootPartitionList)
        throw Exception("The bootstrap run has no partition list");
}

// For runs with replicates StartThread moves MyBootD into the thread, so its dimension must
// already equal the sequence count: 12 sequences need Dim() 12.
void RequireBootMatrix(const TAnalysisInfo& info) {
    if (info.MyBootD.Dim() != info.NoOfSeqs())
        throw Exception("The bootstrap run has no replicate matrix");
}

// The run's data, taken out of the analysis: the trees, the distances
// (MyBootD for the runs with replicates, MyOriD else) and the bootstrap
// partitions.
TDistTreeData TakeRunData(TAnalysisInfo& info, bool replicateMatrix) {
    TDistTreeData data;
    TreeListOf(info);
    data.Trees = info.MyOriTreeList.release();
    data.D = std::move(replicateMatrix ? info.MyBootD : info.MyOriD);
    data.Partitions = info.MyBootPartitionList.release();
    return data;
}

// Must be given the same replicateMatrix as TakeRunData, or the distances would land in the other
// matrix. Partitions are put back only when the run has some, so a run without them leaves the
// member as it is.
void GiveRunDataBack(TAnalysisInfo& info, TDistTreeData data, bool replicateMatrix) {
    info.MyOriTreeList = std::move(data.Trees);
    (replicateMatrix ? info.MyBootD : info.MyOriD) = std::move(data.D);
    if (data.Partitions)
        info.MyBootPartitionList = std::move(data.Partitions);
}

// The replicate distances of the run, seeded from the tree pack (whose
// bootstrap it is), and the resampling function that draws on them.
std::shared_ptr<TReplicateDistances> ReplicatesOf(TAnalysisInfo& info) {
    return std::make_shared<TReplicateDistances>(info,
                                                 info.MyTreePack ? info.MyTreePack->RandSeed() : 1);
}

TResampleFunc ResampleOn(const std::shared_ptr<TReplicateDistances>& replicates) {
    // The lambda holds its own share of the replicates, so they outlive the launch function while
    // the terminator can still reach them to give their contents back.
    return [replicates](TSquareMatrix& d, const TProgressFunc& progress) {
        return (*replicates)(d, progress);
    };
}

// The last steps of every starter: the data out of the analysis, the thread
// made on them, and its start with a completion object that owns the run.
template <class TThread>
void StartThread(std::unique_ptr<TAnalysisInfo>& analysis,
                 std::unique_ptr<TRuntimeProgress>& progress, TDistTreeSettings settings,
                 const std::function<void(TThread&)>& setUp = {},
                 std::shared_ptr<TReplicateDistances> replicates = nullptr) {
    // A replicate object is what marks a run with resampling: it selects MyBootD over MyOriD both
    // here and when ThreadDone gives the data back.
    const bool replicateMatrix = replicates != nullptr;
    auto thread =
        std::make_unique<TThread>(TakeRunData(*analysis, replicateMatrix), std::move(settings));
    if (setUp)
        setUp(*thread);
    // The run data must be in the thread before this line, since the analysis leaves the caller
    // here. From now on the caller's two pointers are empty, and its catch block has no analysis
    // left to free.
    auto run = std::make_shared<TTreeThreadTerminator>(std::move(analysis), std::move(progress));
    run->ReplicateMatrix = replicateMatrix;
    run->Replicates = std::move(replicates);
    StartRunThread(std::move(thread), std::move(run));
}

} // namespace

void TTreeThreadTerminator::ThreadDone(TTreeSearchThread& thread, const TRunOutcome& outcome) {
    std::unique_ptr<TAnalysisInfo> analysis;
    std::unique_ptr<TRuntimeProgress> progress;
    TakeRun(analysis, progress);
    try {
        if (analysis) {
            // The data goes back before the outcome is examined, so stopped and failed runs are
            // also freed as a whole analysis. The cast relies on StartThread being used only with
            // thread types derived from TDistTreeThread.
            GiveRunDataBack(*analysis, static_cast<TDistTreeThread&>(thread).TakeData(),
                            ReplicateMatrix);
            if (Replicates)
                Replicates->GiveBack(*analysis);
        }
        if (!analysis || !progress || outcome.Stopped()) {
            FreeRun(analysis, progress);
            return;
        }
        if (outcome.HasFailure()) {
            const TExceptionInfo error = outcome.Failure();
            FreeRun(analysis, progress);
            if (!outcome.FailureShown())
                ShowErrorReport(error.ClassName, error.Message);
            return;
        }
        progress->UpdateRunStatusInfo("Status", "Preparing display...");
        progress->Refresh();
        if (TreePackHas(*analysis, ttBootstrap)) {
            RequireBootPartitions(*analysis);
            // The valid replicates are counted from the summed partition frequency, not from the
            // number requested. A count of zero throws to the catch below, which frees the run and
            // shows the message.
            analysis->MyValidReps =
                ValidBootstrapReplicates(analysis->MyBootPartitionList->TotalFrequency());
            if (analysis->MyValidReps < 1)
                throw Exception("No bootstrap replicate could be computed: the distances of "
                                "every resampled data set failed.");
            ShowBootstrapDistanceTree(std::move(analysis), std::move(progress));
        } else {
            ShowDistanceTree(std::move(analysis), std::move(progress));
        }
    } catch (...) {
        FreeRun(analysis, progress);
        ShowLauncherException(std::current_exception());
    }
}

bool IsSlowDistanceComputation(std::chrono::steady_clock::duration elapsed) {
    // duration_cast drops the fraction: 5.9 s counts as 5 and is not slow, while 6.0 s is.
    return std::chrono::duration_cast<std::chrono::seconds>(elapsed).count() > 5;
}

std::int32_t ValidBootstrapReplicates(double totalFrequency) {
    // The total is a double, so it is rounded and not truncated: 498.9999 gives 499.
    return RoundHalfEven(totalFrequency);
}

// The initialisers depend on one another: FUsable reads FEstimator and FWholeMatrix reads FUsable,
// so the members must be declared in that order. The && keeps a missing estimator or distance pack
// from being dereferenced; such an object can still be built but refuses each replicate.
TReplicateDistances::TReplicateDistances(TAnalysisInfo& info, std::int32_t seed)
    : FEstimator(info.DistanceEstimator.release()), FSeqs(std::move(info.MySeqStrings)),
      FSiteFreqs(std::move(info.MySiteFreqs)), FUsable(FEstimator && info.MyDistPack),
      FWholeMatrix(FUsable && RunsOnWholeMatrix(*FEstimator, *info.MyDistPack)) {
    SetRandomSeed(FRandom, seed);
    if (FEstimator)
        FEstimator->FSequences = &FSeqs;
}

TReplicateDistances::~TReplicateDistances() = default;

// Call it only once the thread draws no more replicates: FEstimator is empty afterwards while
// FUsable keeps its value. The estimator's pointers are turned to the analysis' own members, since
// until then they refer to this object's sequences and the last replicate's matrix.
void TReplicateDistances::GiveBack(TAnalysisInfo& info) {
    info.MySeqStrings = std::move(FSeqs);
    info.MySiteFreqs = std::move(FSiteFreqs);
    if (FEstimator) {
        FEstimator->FSequences = &info.MySeqStrings;
        FEstimator->FD = &info.MyBootD; // the replicates' matrix
        info.DistanceEstimator = std::move(FEstimator);
    }
}

bool TReplicateDistances::operator()(TSquareMatrix& d, const TProgressFunc& progress) {
    // The draw comes before the check, so it is made even for a replicate that is then refused.
    DrawBootstrapCounts(FRandom, FSiteFreqs);
    if (!FUsable)
        return false;
    TSeqDistBase& estimator = *FEstimator;
    // The estimator asks this replicate's progress only while it runs.
    struct TDetach {
        TSeqDistBase& E;
        // Runs on both returns, after a failure too, so the estimator does not keep a progress
        // function whose replicate is over.
        ~TDetach() { E.SetProgress({}); }
    } detach{estimator};
    try {
        estimator.SetProgress(progress);
        estimator.FreqTable = FSiteFreqs;
        estimator.FNoOfFreqSites = static_cast<std::int32_t>(FSiteFreqs.size());
        estimator.FD = &d;
        if (FWholeMatrix)
            estimator.ComputeDistancesWholeMatrix();
        else
            estimator.ComputeDistances();
        MirrorLowerTriangle(d);
        return true;
    } catch (...) {
        // A failed replicate is reported as false instead of letting the exception out; d may then
        // be partly filled and must not be used.
        return false;
    }
}

void LaunchTreeSearchThread(std::unique_ptr<TAnalysisInfo> analysis,
                            std::unique_ptr<TRuntimeProgress> progress, bool percentGauge) {
    try {
        // This reference must not be used after StartThread: the analysis then belongs to the run,
        // which may already have finished and freed it.
        TAnalysisInfo& info = *analysis;
        const auto gauge = [percentGauge](TDistTreeThread& t) { t.UsePercentGauge = percentGauge; };
        const auto alwaysGauge = [](TDistTreeThread& t) { t.UsePercentGauge = true; };
        // The order of the tests is the precedence: a pack with both ttNJ and ttME runs NJ.
        if (TreePackHas(info, ttNJ)) {
            AddTreeRecord(info, false);
            StartThread<TNJTreeSearchThread>(analysis, progress, {}, gauge);
        } else if (TreePackHas(info, ttUPGMA)) {
            AddTreeRecord(info, false);
            StartThread<TUPGMATreeSearchThread>(analysis, progress, {}, gauge);
        } else if (TreePackHas(info, ttME)) {
            AddTreeRecord(info, false);
            TDistTreeSettings settings;
            settings.MakeInitialTree = true;
            settings.MaxNoOfTrees = info.MyTreePack->MaxTrees();
            StartThread<TMETreeSearchThread>(analysis, progress, std::move(settings), gauge);
        } else if (TreePackHas(info, ttBLens)) {
            // The lengths are fitted to the user tree the list holds; a
            // second record (with lengths) would not match it.
            if (TreeListOf(info).NoOfTrees() == 0)
                AddTreeRecord(info, false);
            // The placement of a query's target is the query analysis' own.
            if (dynamic_cast<TQuorixAnalysisInfo*>(&info) != nullptr) {
                // Done while progress is still held here. The plain pointer stays good through
                // StartThread, which moves the owning pointer and not the analysis object itself.
                progress->SetAnalysisInfo(&info);
                StartThread<TOLSSearchLastOTUPositionThread>(analysis, progress, {}, alwaysGauge);
            } else {
                TDistTreeSettings settings;
                settings.MakeInitialTree = false;
                settings.MaxNoOfTrees = 1;
                StartThread<TOLSBLenThread>(analysis, progress, std::move(settings), alwaysGauge);
            }
        } else {
            throw Exception("The tree options name no distance tree method");
        }
    } catch (...) {
        FreeRun(analysis, progress);
        throw;
    }
}

void LaunchBootstrapTreeThread(std::unique_ptr<TAnalysisInfo> analysis,
                               std::unique_ptr<TRuntimeProgress> progress, bool slowDistance) {
    try {
        TAnalysisInfo& info = *analysis;
        if (TreePackHas(info, ttNJ) || TreePackHas(info, ttUPGMA)) {
            const bool upgma = !TreePackHas(info, ttNJ);
            if (upgma)
                progress->SetRefreshThrottle(true);
            AddTreeRecord(info, false);
            // Both checks come before ReplicatesOf, which empties the analysis of its estimator,
            // sequences and site counts.
            RequireBootMatrix(info);
            RequireBootPartitions(info);
            auto replicates = ReplicatesOf(info);
            TDistTreeSettings settings;
            settings.Resample = ResampleOn(replicates);
            settings.NoOfReps = info.MyNoOfReps;
            const auto rows = [slowDistance](TDistTreeThread& t) {
                t.ShowReplicateProgress = slowDistance;
            };
            if (upgma)
                StartThread<TBootstrapUPGMAThread>(analysis, progress, std::move(settings), rows,
                                                   std::move(replicates));
            else
                StartThread<TBootstrapNJThread>(analysis, progress, std::move(settings), rows,
                                                std::move(replicates));
        } else if (TreePackHas(info, ttME)) {
            AddTreeRecord(info, false);
            RequireBootMatrix(info);
            RequireBootPartitions(info);
            auto replicates = ReplicatesOf(info);
            TDistTreeSettings settings;
            settings.MaxNoOfTrees = info.MyTreePack->MaxTrees();
            settings.Resample = ResampleOn(replicates);
            settings.NoOfReps = info.MyNoOfReps;
            StartThread<TBootstrapMEThread>(analysis, progress, std::move(settings), {},
                                            std::move(replicates));
        } else {
            throw Exception("The tree options name no distance tree method for the bootstrap");
        }
    } catch (...) {
        FreeRun(analysis, progress);
        throw;
    }
}

void LaunchInteriorBranchTestThread(std::unique_ptr<TAnalysisInfo> analysis,
                                    std::unique_ptr<TRuntimeProgress> progress) {
    try {
        TAnalysisInfo& info = *analysis;
        // The user tree the list holds is the tree tested (a second record
        // would not match it); it takes the fitted lengths, which a tree
        // read without lengths has no room for. Without a user tree the test
        // builds its tree in a new record.
        TTreeList& trees = TreeListOf(info);
        if (trees.NoOfTrees() > 0)
            trees.SetisBLen(true);
        else
            AddTreeRecord(info, true);
        RequireBootMatrix(info);
        auto replicates = ReplicatesOf(info);
        TDistTreeSettings settings;
        settings.Resample = ResampleOn(replicates);
        settings.NoOfReps = info.MyNoOfReps;
        // Chosen by precedence: a pack with ttNJ gives 1 even if it also has ttME, ttME without
        // ttNJ gives 2, and neither gives 0.
        settings.InitialTreeMethod = TreePackHas(info, ttNJ) ? 1 : TreePackHas(info, ttME) ? 2 : 0;
        StartThread<TBootstrapUserTreeDistThread>(analysis, progress, std::move(settings), {},
                                                  std::move(replicates));
    } catch (...) {
        FreeRun(analysis, progress);
        throw;
    }
}

} // namespace zelk
