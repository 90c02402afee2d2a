/*
 * Runs a search on its own thread and passes its state to a progress dialog. Execute starts Search
 * unless the thread has been terminated. OnProgress stores the value in Progress first, then has
 * DoOnProgress read it through Synchronize. With no dialog set, the search runs without display.
 */
#include "trees/MTreeSearchThread.h"

#include <cstdio>

#include "core/MRuntimeProgressDlg.h"

namespace zelk {

TTreeSearchThread::TTreeSearchThread() : TZELKThread(true) {
    SetFreeOnTerminate(true);
}

void AddRowIfAbsent(TRuntimeProgress& progress, const std::string& name, const std::string& value) {
    for (const auto& row : progress.StatusRows())
        if (row.first == name)
            return;
    progress.AddRunStatusInfo(name, value);
}

std::string PercentText(std::int32_t value) {
    char text[16];
    // Padded to three places, so 7 gives "  7%"; the longest 32-bit value, with sign, '%' and
    // terminator, takes 13 of the 16 characters.
    std::snprintf(text, sizeof text, "%3d%%", value);
    return text;
}

void TTreeSearchThread::Execute() {
    if (!Terminated())
        Search();
}

void TTreeSearchThread::OnProgress(std::int32_t progress) {
    Progress = progress;
    if (ProgressDlg == nullptr)
        return;
    try {
        Synchronize([this] { DoOnProgress(); });
    } catch (...) {
        // A failing display never stops a search.
    }
}

void TTreeSearchThread::DoOnProgress() {
    if (ProgressDlg == nullptr)
        return;
    if (UsePercentGauge) {
        ProgressDlg->UpdatePercent(Progress);
    } else {
        AddRowIfAbsent(*ProgressDlg, SearchingTreeRow, PercentText(Progress));
        ProgressDlg->Refresh();
    }
}

void TTreeSearchThread::DoDistCalcStart() {
    ProgressDlg->UpdateRunStatusInfo(DistCalcRow, "In Progress...");
}

void TTreeSearchThread::DoDistCalcDone() {
    ProgressDlg->UpdateRunStatusInfo(DistCalcRow, "Done");
}

void TTreeSearchThread::DoSearchStart() {
    ProgressDlg->UpdateRunStatusInfo(SearchingTreeRow, PercentText(0));
}

void TTreeSearchThread::DoSearchDone() {
    ProgressDlg->UpdateRunStatusInfo(SearchingTreeRow, "100%");
}

void TTreeSearchThread::SynchronizeIfShown(void (TTreeSearchThread::*operation)()) {
    // The start and done steps above use ProgressDlg without a test, so they rely on this check.
    if (ProgressDlg != nullptr)
        Synchronize([this, operation] { (this->*operation)(); });
}

} // namespace zelk
