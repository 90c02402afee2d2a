#include "launch/DistTreeThreads.h"

#include <cmath>
#include <exception>
#include <memory>
#include <utility>

#include "app/options/mdistpack.h"
#include "app/options/mtreepack.h"
#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"
#include "distance/MSeqDistBase.h"
#include "launch/MLaunchFrame.h"
#include "launch/ResultDisplays.h"
#include "launch/SeqDistSetup.h"
#include "trees/MMEThreads.h"
#include "trees/MNJUPGMAThreads.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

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

TPartitionList& BootPartitions(TAnalysisInfo& info) {
    if (!info.MyBootPartitionList)
        throw Exception("The bootstrap run has no partition list");
    return *info.MyBootPartitionList;
}

TSquareMatrix& BootMatrix(TAnalysisInfo& info) {
    if (info.MyBootD.Dim() != info.NoOfSeqs())
        throw Exception("The bootstrap run has no replicate matrix");
    return info.MyBootD;
}

// The replicate callback of a bootstrap thread: one generator per run,
// seeded from the tree pack (whose bootstrap it is), drawn in replicate
// order.
TResampleFunc ReplicateCallback(TAnalysisInfo& info) {
    auto random = std::make_shared<TRandomState>();
    SetRandomSeed(*random, info.MyTreePack ? info.MyTreePack->RandSeed() : 1);
    return
        [&info, random](TRuntimeProgress*) { return BootstrapReplicateDistances(info, *random); };
}

// Steps 2 to 6 of every starter.
void StartThread(std::unique_ptr<TTreeSearchThread> thread,
                 std::unique_ptr<TAnalysisInfo>& analysis,
                 std::unique_ptr<TRuntimeProgress>& progress) {
    StartRunThread(std::move(thread), std::make_shared<TTreeThreadTerminator>(std::move(analysis),
                                                                              std::move(progress)));
}

} // namespace

void TTreeThreadTerminator::ThreadDone(TTreeSearchThread& /*thread*/, const TRunOutcome& outcome) {
    std::unique_ptr<TAnalysisInfo> analysis;
    std::unique_ptr<TRuntimeProgress> progress;
    TakeRun(analysis, progress);
    try {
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
            analysis->MyValidReps =
                ValidBootstrapReplicates(BootPartitions(*analysis).TotalFrequency());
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
    return std::chrono::duration_cast<std::chrono::seconds>(elapsed).count() > 5;
}

std::int32_t ValidBootstrapReplicates(double totalFrequency) {
    return static_cast<std::int32_t>(std::nearbyint(totalFrequency));
}

bool BootstrapReplicateDistances(TAnalysisInfo& info, TRandomState& random) {
    DrawBootstrapCounts(random, info.MySiteFreqs);
    try {
        TSeqDistBase* estimator = info.DistanceEstimator.get();
        if (estimator == nullptr || !info.MyDistPack)
            return false;
        estimator->FreqTable = info.MySiteFreqs;
        estimator->FNoOfFreqSites = static_cast<std::int32_t>(info.MySiteFreqs.size());
        RunSeqDistEstimator(*estimator, *info.MyDistPack);
        TSquareMatrix& d = info.MyBootD;
        for (std::int32_t i = 0; i < d.Dim(); ++i) {
            d[i][i] = 0.0;
            for (std::int32_t j = 0; j < i; ++j)
                d[j][i] = d[i][j];
        }
        return true;
    } catch (...) {
        return false;
    }
}

void LaunchTreeSearchThread(std::unique_ptr<TAnalysisInfo> analysis,
                            std::unique_ptr<TRuntimeProgress> progress, bool percentGauge) {
    try {
        TAnalysisInfo& info = *analysis;
        std::unique_ptr<TTreeSearchThread> thread;
        if (TreePackHas(info, ttNJ)) {
            auto nj =
                std::make_unique<TNJTreeSearchThread>(AddTreeRecord(info, false), info.MyOriD);
            nj->UsePercentGauge = percentGauge;
            thread = std::move(nj);
        } else if (TreePackHas(info, ttUPGMA)) {
            auto upgma =
                std::make_unique<TUPGMATreeSearchThread>(AddTreeRecord(info, false), info.MyOriD);
            upgma->UsePercentGauge = percentGauge;
            thread = std::move(upgma);
        } else if (TreePackHas(info, ttME)) {
            AddTreeRecord(info, false);
            auto me = std::make_unique<TMETreeSearchThread>(TreeListOf(info), info.MyOriD);
            me->MakeInitialTree = true;
            me->MaxNoOfTrees = info.MyTreePack->MaxTrees();
            me->UsePercentGauge = percentGauge;
            thread = std::move(me);
        } else if (TreePackHas(info, ttBLens)) {
            // The lengths are fitted to the user tree the list holds; a
            // second record (with lengths) would not match it.
            if (TreeListOf(info).NoOfTrees() == 0)
                AddTreeRecord(info, false);
            // The placement of a query's target is the query analysis' own.
            if (dynamic_cast<TQuorixAnalysisInfo*>(&info) != nullptr) {
                auto place = std::make_unique<TOLSSearchLastOTUPositionThread>(TreeListOf(info),
                                                                               info.MyOriD);
                place->UsePercentGauge = true;
                progress->SetAnalysisInfo(&info);
                thread = std::move(place);
            } else {
                auto ols = std::make_unique<TOLSBLenThread>(TreeListOf(info), info.MyOriD);
                ols->MakeInitialTree = false;
                ols->MaxNoOfTrees = 1;
                ols->UsePercentGauge = true;
                thread = std::move(ols);
            }
        } else {
            throw Exception("The tree options name no distance tree method");
        }
        StartThread(std::move(thread), analysis, progress);
    } catch (...) {
        FreeRun(analysis, progress);
        throw;
    }
}

void LaunchBootstrapTreeThread(std::unique_ptr<TAnalysisInfo> analysis,
                               std::unique_ptr<TRuntimeProgress> progress, bool slowDistance) {
    try {
        TAnalysisInfo& info = *analysis;
        std::unique_ptr<TTreeSearchThread> thread;
        if (TreePackHas(info, ttNJ) || TreePackHas(info, ttUPGMA)) {
            const bool upgma = !TreePackHas(info, ttNJ);
            if (upgma)
                progress->SetRefreshThrottle(true);
            TTreeData& tree = AddTreeRecord(info, false);
            std::unique_ptr<TBootstrapJoiningThread> boot;
            if (upgma)
                boot = std::make_unique<TBootstrapUPGMAThread>(tree, BootMatrix(info));
            else
                boot = std::make_unique<TBootstrapNJThread>(tree, BootMatrix(info));
            boot->PartitionList = &BootPartitions(info);
            boot->ResampleFunc = ReplicateCallback(info);
            boot->NoOfReps = info.MyNoOfReps;
            boot->ShowReplicateProgress = slowDistance;
            thread = std::move(boot);
        } else if (TreePackHas(info, ttME)) {
            AddTreeRecord(info, false);
            auto boot = std::make_unique<TBootstrapMEThread>(TreeListOf(info), BootMatrix(info));
            boot->MaxNoOfTrees = info.MyTreePack->MaxTrees();
            boot->PartitionList = &BootPartitions(info);
            boot->ResampleFunc = ReplicateCallback(info);
            boot->NoOfReps = info.MyNoOfReps;
            thread = std::move(boot);
        } else {
            throw Exception("The tree options name no distance tree method for the bootstrap");
        }
        StartThread(std::move(thread), analysis, progress);
    } catch (...) {
        FreeRun(analysis, progress);
        throw;
    }
}

void LaunchInteriorBranchTestThread(std::unique_ptr<TAnalysisInfo> analysis,
                                    std::unique_ptr<TRuntimeProgress> progress) {
    try {
        TAnalysisInfo& info = *analysis;
        AddTreeRecord(info, true);
        auto thread =
            std::make_unique<TBootstrapUserTreeDistThread>(TreeListOf(info), BootMatrix(info));
        thread->ResampleFunc = ReplicateCallback(info);
        thread->NoOfReps = info.MyNoOfReps;
        thread->InitialTreeMethod = TreePackHas(info, ttNJ) ? 1 : TreePackHas(info, ttME) ? 2 : 0;
        StartThread(std::move(thread), analysis, progress);
    } catch (...) {
        FreeRun(analysis, progress);
        throw;
    }
}

} // namespace zelk
