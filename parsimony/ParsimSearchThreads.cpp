/*
 * Runs a parsimony search on a worker thread and shows its progress in a dialog. Search hands
 * Report to the search object's Run; each report copies the tree count, and its answer carries a
 * termination request back into the search. Finished bootstrap replicates are displayed apart from
 * ordinary percentages. The factory at the end picks the thread class by method.
 */
#include "parsimony/ParsimSearchThreads.h"

#include <string>

#include "core/MRuntimeProgressDlg.h"
#include "core/RoundHalfEven.h"
#include "parsimony/MPTreeSearchThread.h"
#include "parsimony/ParsimSearches.h"

namespace zelk {

TParsimSearchThread::TParsimSearchThread(TParsimData data, const TParsimSearchSettings& settings)
    : FSearch(MakeParsimSearch(std::move(data), settings)), FSettings(settings) {}

TParsimSearchThread::~TParsimSearchThread() = default;

void TParsimSearchThread::Search() {
    if (FSettings.Bootstrap)
        UsePercentGauge = false;
    FResult =
        FSearch->Run([this](std::int32_t percent, const std::string&) { return Report(percent); });
    // Read once more, as trees may have been examined since the last report.
    NoOfTreesExamined = FSearch->NoOfTreesExamined;
}

bool TParsimSearchThread::Report(std::int32_t percent) {
    NoOfTreesExamined = FSearch->NoOfTreesExamined;
    // Only the first report after a replicate finishes shows the replicate count; later ones find
    // it unchanged and pass on their percentage.
    if (FSearch->BootstrapsDone() == FShownBootstraps) {
        OnProgress(percent);
    } else {
        // A replicate is done: its display is not skipped when it fails.
        FShownBootstraps = FSearch->BootstrapsDone();
        Progress = FShownBootstraps;
        if (ProgressDlg != nullptr)
            Synchronize([this] { ShowBootstrap(); });
    }
    return Terminated();
}

void TParsimSearchThread::DoOnProgress() {
    if (ProgressDlg != nullptr) {
        ProgressDlg->UpdateRunStatusInfo("Trees Examined", std::to_string(NoOfTreesExamined));
        ProgressDlg->UpdateRunStatusInfo("Parsimony Trees", std::to_string(FSearch->NoOfTrees()));
        ProgressDlg->UpdateRunStatusInfo("Tree Length", std::to_string(FSearch->TotalLength()));
    }
    TTreeSearchThread::DoOnProgress();
}

void TParsimSearchThread::ShowBootstrap() {
    const std::int32_t reps = FSettings.BootReps;
    if (ProgressDlg == nullptr || reps <= 0)
        return;
    // Progress holds finished replicates here, not a percentage: 25 of 200 gives 12.5, shown as
    // 12. The check above keeps zero out of the division.
    ProgressDlg->UpdatePercent(RoundHalfEven(100.0 * Progress / reps));
    if (FSettings.Method == TParsimSearchMethod::RandomAdditionCNI) {
        ProgressDlg->UpdateRunStatusInfo("Bootstraps Completed",
                                         std::to_string(Progress) + " / " + std::to_string(reps));
        ProgressDlg->UpdateRunStatusInfo("Trees Examined", std::to_string(NoOfTreesExamined));
    }
    ProgressDlg->Refresh();
}

std::unique_ptr<TParsimThread> MakeParsimSearchThread(TParsimData data,
                                                      const TParsimSearchSettings& settings) {
    if (settings.Method == TParsimSearchMethod::SPR || settings.Method == TParsimSearchMethod::TBR)
        return std::make_unique<TMPTreeSearchThread>(data, settings);
    return std::make_unique<TParsimSearchThread>(std::move(data), settings);
}

} // namespace zelk
