/*
 * Runs a parsimony search on a worker thread. The engine's progress callback lands in Report,
 * which stores the status text, calls OnProgress and returns Terminated() as the answer to whether
 * the search should stop. DoOnProgress fills the dialog's rows from that stored status and from
 * the engine's counts.
 */
#include "parsimony/MPTreeSearchThread.h"

#include "core/MRuntimeProgressDlg.h"

namespace zelk {

TMPTreeSearchThread::TMPTreeSearchThread(const TParsimData& data,
                                         const TParsimSearchSettings& settings)
    : FSearch(data, settings) {}

TMPTreeSearchThread::~TMPTreeSearchThread() = default;

void TMPTreeSearchThread::Search() {
    FResult = FSearch.Run([this](std::int32_t percent, const std::string& status) {
        return Report(percent, status);
    });
}

bool TMPTreeSearchThread::Report(std::int32_t percent, const std::string& status) {
    Status = status;
    OnProgress(percent);
    return Terminated();
}

void TMPTreeSearchThread::DoOnProgress() {
    if (ProgressDlg == nullptr)
        return;
    const TMPTree& engine = FSearch.Engine();
    // The base class's display is used only in this case; with a nonzero replicate number the
    // gauge is set and refreshed here directly.
    if (FSearch.CurrentRep() == 0) {
        ProgressDlg->UpdateRunStatusInfo("Status", Status);
        ProgressDlg->UpdateRunStatusInfo("Parsimony Trees", std::to_string(engine.NoOfTrees()));
        ProgressDlg->UpdateRunStatusInfo("Tree Length", std::to_string(engine.TreeLength()));
        TTreeSearchThread::DoOnProgress();
        return;
    }
    ProgressDlg->UpdateRunStatusInfo("Status", Status);
    ProgressDlg->UpdateRunStatusInfo("No. Of Reps", std::to_string(FSearch.CurrentRep()));
    ProgressDlg->SetPosition(Progress);
    ProgressDlg->Refresh();
}

} // namespace zelk
