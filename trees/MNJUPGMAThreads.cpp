#include "trees/MNJUPGMAThreads.h"

#include <cstdio>
#include <vector>

#include "core/mruntimeprogressdlg.h"
#include "trees/MNeighborJoining.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"

namespace zelk {

namespace {

constexpr const char* BootstrapRepRow = "Bootstrap Rep #";

// The replicate display (GUI thread).
void ShowReplicate(TRuntimeProgress& progress, std::int32_t rep, std::int32_t noOfReps) {
    progress.UpdatePercent(static_cast<int>(static_cast<double>(rep) / noOfReps * 100));
    AddRowIfAbsent(progress, BootstrapRepRow, ReplicateText(rep, noOfReps));
    progress.Refresh();
}

void CheckBootstrap(const TPartitionList* list, const TResampleFunc& resample,
                    std::int32_t noOfReps) {
    if (noOfReps > 0 && (list == nullptr || !resample))
        throw Exception("A bootstrap run needs a partition list and a resampling function.");
}

// Support counts of the tree's internal branches into its statistics.
void StoreSupport(TPartitionList& list, TTreeData& tree) {
    std::vector<double> freqs;
    list.GetFrequencies(tree, &freqs);
    const std::int32_t n = tree.NoOfOTUs();
    for (std::size_t i = 0; i < freqs.size(); ++i)
        tree.SetStats(n + static_cast<std::int32_t>(i), freqs[i]);
}

} // namespace

std::int32_t JoinProgress(std::int32_t maxProgress, std::int32_t n, std::int32_t noOfOTUs) {
    // In this order: the rounding decides where the truncation lands.
    const double pairs = static_cast<double>(n - 2) * (n - 1) / noOfOTUs;
    return static_cast<std::int32_t>(maxProgress - maxProgress * pairs / (noOfOTUs - 1));
}

std::string ReplicateText(std::int32_t rep, std::int32_t noOfReps) {
    const int width = static_cast<int>(std::to_string(noOfReps).size());
    char text[48];
    std::snprintf(text, sizeof text, "%*d/%d", width, rep, noOfReps);
    return text;
}

void TJoiningTreeSearchThread::Search() {
    const std::int32_t n = Tree->NoOfOTUs();
    JoinClusters(*Tree, *D, FMethod, RandomTieBreak, &Random, [this, n](std::int32_t active) {
        OnProgress(JoinProgress(MaxProgress, active, n));
        return Terminated();
    });
}

void TBootstrapJoiningThread::DoOnProgress() {
    if (ProgressDlg == nullptr)
        return;
    if (UsePercentGauge) {
        ProgressDlg->UpdatePercent(Progress);
    } else if (ShowReplicateProgress) {
        AddRowIfAbsent(*ProgressDlg, SearchingTreeRow, PercentText(Progress));
        ProgressDlg->Refresh();
    }
}

void TBootstrapJoiningThread::Search() {
    CheckBootstrap(PartitionList, ResampleFunc, NoOfReps);
    // UPGMA breaks ties at random on the data's tree too; NJ only in the
    // replicates.
    const bool upgma = Method() == TJoinMethod::UPGMA;
    const auto prepareWindow = [this] {
        if (ProgressDlg != nullptr)
            Synchronize([this] {
                if (!ShowReplicateProgress)
                    ProgressDlg->RemoveRunStatusInfo(DistCalcRow);
                ProgressDlg->SetRefreshThrottle(true);
            });
    };
    UsePercentGauge = false;
    if (upgma) {
        prepareWindow();
        RandomTieBreak = true;
        TJoiningTreeSearchThread::Search();
    } else {
        TJoiningTreeSearchThread::Search();
        prepareWindow();
        RandomTieBreak = true;
    }
    const auto kept = CopyTreeData(*Tree);
    const bool rows = ShowReplicateProgress;
    // The NJ rows refresh the window after each update.
    const auto row = [this](const char* name, const std::string& value) {
        Synchronize([this, name, value] {
            ProgressDlg->UpdateRunStatusInfo(name, value);
            ProgressDlg->Refresh();
        });
    };
    const auto display = [this] { ShowReplicate(*ProgressDlg, CurRep, NoOfReps); };
    for (std::int32_t rep = 1; rep <= NoOfReps; ++rep) {
        Progress = rep;
        CurRep = rep;
        if (ProgressDlg != nullptr) {
            if (rows && upgma) {
                SynchronizeIfShown(&TBootstrapJoiningThread::DoDistCalcStart);
                SynchronizeIfShown(&TBootstrapJoiningThread::DoSearchStart);
            } else if (rows) {
                row(DistCalcRow, "In Progress...");
                row(SearchingTreeRow, PercentText(0));
            }
            Synchronize(display);
        }
        if (!ResampleFunc(ProgressDlg))
            continue;
        if (rows && upgma)
            SynchronizeIfShown(&TBootstrapJoiningThread::DoDistCalcDone);
        else if (rows && ProgressDlg != nullptr)
            row(DistCalcRow, "Done");
        TJoiningTreeSearchThread::Search();
        if (rows && upgma)
            SynchronizeIfShown(&TBootstrapJoiningThread::DoSearchDone);
        else if (rows && ProgressDlg != nullptr)
            row(SearchingTreeRow, "100%");
        if (Terminated())
            break;
        PartitionList->AddTreeWithFreq(*Tree, 0);
        if (ProgressDlg != nullptr)
            Synchronize(display);
    }
    Tree->Assign(*kept);
    if (PartitionList != nullptr)
        StoreSupport(*PartitionList, *Tree);
}

} // namespace zelk
