/*
 * Runs a distance-tree search in a thread and turns its progress calls into updates of the
 * progress window. Search passes on a callback that ends in Report, which sends step names to
 * ShowStep and plain percentages to OnProgress, and whose result tells the search whether to stop.
 * Window updates go through Synchronize, and the displays read the replicate number and percentage
 * from members set beforehand. The joining bootstraps follow the steps within a replicate, while
 * the other bootstraps react just to its end.
 */
#include "trees/MNJUPGMAThreads.h"

#include <cstdio>
#include <utility>

#include "core/MRuntimeProgressDlg.h"

namespace zelk {

namespace {

constexpr const char* BootstrapRepRow = "Bootstrap Rep #";

// The replicate display of the joining bootstraps (GUI thread).
void ShowReplicate(TRuntimeProgress& progress, std::int32_t rep, std::int32_t noOfReps) {
    progress.UpdatePercent(ReplicatePercent(rep, noOfReps));
    AddRowIfAbsent(progress, BootstrapRepRow, ReplicateText(rep, noOfReps));
    progress.Refresh();
}

// The replicate display of the least-squares bootstraps (GUI thread).
void ShowPercent(TRuntimeProgress& progress, std::int32_t rep, std::int32_t noOfReps) {
    progress.UpdatePercent(ReplicatePercent(rep, noOfReps));
    progress.Refresh();
}

} // namespace

std::string ReplicateText(std::int32_t rep, std::int32_t noOfReps) {
    // The digits of the total set the width, so the text keeps its length as rep grows: 7 of 100
    // gives two spaces and then 7/100. Two signed 32-bit numbers and the slash need at most 23
    // characters, which fits the buffer.
    const int width = static_cast<int>(std::to_string(noOfReps).size());
    char text[48];
    std::snprintf(text, sizeof text, "%*d/%d", width, rep, noOfReps);
    return text;
}

TDistTreeThread::TDistTreeThread(TDistTreeSearch search, TDistTreeData data,
                                 TDistTreeSettings settings)
    : FSearch(search), FData(std::move(data)), FSettings(std::move(settings)) {
    // Checks the members, because the parameters have been moved from by now.
    CheckDistTreeData(FSearch, FData, FSettings);
}

bool TDistTreeThread::IsJoiningBootstrap() const {
    return FSearch == TDistTreeSearch::BootstrapUPGMA || FSearch == TDistTreeSearch::BootstrapNJ;
}

void TDistTreeThread::Search() {
    // The bootstraps show each tree's progress in the rows, not the gauge.
    if (IsJoiningBootstrap() || FSearch == TDistTreeSearch::BootstrapME ||
        (FSearch == TDistTreeSearch::InteriorBranchTest && FSettings.InitialTreeMethod != 0))
        UsePercentGauge = false;
    const TProgressFunc progress = [this](std::int32_t percent, const std::string& status) {
        return Report(percent, status);
    };
    // The count is stored when the search returns; if it throws, the former value stays.
    NoOfTreesExamined =
        RunDistTreeSearch(FSearch, FData, FSettings, Random, progress).NoOfTreesExamined;
}

// With a status text, percent holds the replicate number and the text names the step. Without one
// it is a percentage, or NoNewPercent when the call just asks whether to stop.
bool TDistTreeThread::Report(std::int32_t percent, const std::string& status) {
    if (!status.empty())
        ShowStep(percent, status);
    else if (percent != NoNewPercent)
        OnProgress(percent);
    return Terminated();
}

// ProgressDlg is used unchecked, so callers test it first.
void TDistTreeThread::ShowRow(const char* name, const std::string& value) {
    Synchronize([this, name, value] {
        ProgressDlg->UpdateRunStatusInfo(name, value);
        ProgressDlg->Refresh();
    });
}

void TDistTreeThread::ShowStep(std::int32_t rep, const std::string& step) {
    const std::int32_t reps = FSettings.NoOfReps;
    if (!IsJoiningBootstrap()) {
        // The least-squares bootstraps show the percentage of each replicate.
        if (step == ReplicateDoneStep) {
            // Stored before Synchronize, since the display reads Progress and not rep.
            Progress = rep;
            if (ProgressDlg != nullptr)
                Synchronize([this, reps] { ShowPercent(*ProgressDlg, Progress, reps); });
        }
        return;
    }
    const bool upgma = FSearch == TDistTreeSearch::BootstrapUPGMA;
    const bool rows = ShowReplicateProgress;
    // Reads CurRep when it runs, so the start step sets CurRep before using it; the done step
    // shows that same number again.
    const auto display = [this, reps] { ShowReplicate(*ProgressDlg, CurRep, reps); };
    if (step == ReplicatesStartStep) {
        if (ProgressDlg != nullptr)
            Synchronize([this] {
                if (!ShowReplicateProgress)
                    ProgressDlg->RemoveRunStatusInfo(DistCalcRow);
                ProgressDlg->SetRefreshThrottle(true);
            });
    } else if (step == ReplicateStartStep) {
        Progress = rep;
        CurRep = rep;
        if (ProgressDlg != nullptr) {
            // The UPGMA rows change without a refresh; the NJ rows refresh
            // the window after each update.
            if (rows && upgma) {
                SynchronizeIfShown(&TDistTreeThread::DoDistCalcStart);
                SynchronizeIfShown(&TDistTreeThread::DoSearchStart);
            } else if (rows) {
                ShowRow(DistCalcRow, "In Progress...");
                ShowRow(SearchingTreeRow, PercentText(0));
            }
            Synchronize(display);
        }
    } else if (step == ReplicateDistancesStep) {
        if (rows && upgma)
            SynchronizeIfShown(&TDistTreeThread::DoDistCalcDone);
        else if (rows && ProgressDlg != nullptr)
            ShowRow(DistCalcRow, "Done");
    } else if (step == ReplicateTreeStep) {
        if (rows && upgma)
            SynchronizeIfShown(&TDistTreeThread::DoSearchDone);
        else if (rows && ProgressDlg != nullptr)
            ShowRow(SearchingTreeRow, "100%");
    } else if (step == ReplicateDoneStep) {
        if (ProgressDlg != nullptr)
            Synchronize(display);
    }
}

void TDistTreeThread::DoOnProgress() {
    if (!IsJoiningBootstrap()) {
        TTreeSearchThread::DoOnProgress();
        return;
    }
    if (ProgressDlg == nullptr)
        return;
    // Search turns the gauge off for the joining bootstraps, so their percentage goes to the row
    // of the current tree, and nothing is drawn when the rows are switched off.
    if (UsePercentGauge) {
        ProgressDlg->UpdatePercent(Progress);
    } else if (ShowReplicateProgress) {
        AddRowIfAbsent(*ProgressDlg, SearchingTreeRow, PercentText(Progress));
        ProgressDlg->Refresh();
    }
}

} // namespace zelk
