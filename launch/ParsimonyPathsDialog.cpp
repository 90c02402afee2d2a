/*
 * Connects the enumeration of parsimony paths to the user interface. TEvoPathsSeams fills a set of
 * callbacks and hands them to TPathsProgress, which passes them on to the computation; these
 * callbacks poll Stop, write rows, show or hide the window and ask about the limit.
 * ComputeAvgMPBranchLengths puts its own progress window underneath and adds the gauge to the same
 * callbacks.
 */
#include "launch/ParsimonyPathsDialog.h"

#include "core/MDataWindows.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/ZelkUI.h"
#include "launch/MLaunchFrame.h"

namespace zelk {

TEvoPathsSeams::TEvoPathsSeams(TRuntimeProgress* progress)
    : TEvoPathsSeams(progress, SystemProgressClock()) {}

TEvoPathsSeams::TEvoPathsSeams(TRuntimeProgress* progress, IProgressClock& clock)
    : FProgress(progress) {
    TPathsRunSeams run;
    // The callback holds this object's address, so the object can be neither copied nor destroyed
    // while a run may still ask.
    run.AskLimit = [this](std::int32_t maxPaths, bool keepChecking) {
        return AskLimit(maxPaths, keepChecking);
    };
    run.UI = &ZelkUI();
    run.Clock = &clock;
    if (FProgress) {
        // Pending events run first, so a click on Stop is seen; the request
        // is released once reported.
        run.Progress = [progress](std::int32_t, const std::string&) {
            progress->ProcessMessages();
            if (!progress->IsStopBtnDown())
                return false;
            progress->SetStopBtnDown(false);
            return true;
        };
        run.ShowRow = [progress](const std::string& name, const std::string& value) {
            progress->UpdateRunStatusInfo(name, value);
        };
        run.ShowWindow = [progress](bool visible) {
            if (visible)
                progress->Show();
            else
                progress->Hide();
        };
    }
    FPaths = std::make_unique<TPathsProgress>(std::move(run));
}

TEvoPathsSeams::~TEvoPathsSeams() = default;

TPathsLimitAnswer TEvoPathsSeams::AskLimit(std::int32_t maxPaths, bool keepChecking) {
    // One dialog serves every later question of this object; only its limit is set anew each time.
    if (!FDialog)
        FDialog = DataWindowFactory().CreateEvoPathsDlg();
    FDialog->SetMaxPaths(maxPaths);
    const TModalResult result = FDialog->ShowModal();
    const TEvoPathsAnswer answer = EvoPathsAnswer(result, *FDialog, maxPaths, keepChecking);
    // Any other way of closing the dialog leaves the row as it was.
    if (FProgress && (result == mrOK || result == mrAbort))
        FProgress->UpdateRunStatusInfo(MaxPathsRow, PathsCountText(answer.MaxPaths));
    return {answer.MaxPaths, answer.KeepChecking, answer.EndSite};
}

TAvgBranchLengths ComputeAvgMPBranchLengths(TComputeParsimInfo& parsim) {
    return ComputeAvgMPBranchLengths(parsim, SystemProgressClock());
}

TAvgBranchLengths ComputeAvgMPBranchLengths(TComputeParsimInfo& parsim, IProgressClock& clock) {
    TRuntimeProgress progress(clock);
    progress.SetDataFileName(ActiveDataFileName());
    progress.SetDataTitle(ActiveDataTitle());
    progress.SetCaption(AvgBLenCaption);
    progress.AddRunStatusInfo("Status", AvgBLenStatus);
    progress.SetPosition(0);
    progress.Show();
    // Declared after the window, so it is destroyed first and its callbacks never outlast the
    // reporter they point to.
    const TEvoPathsSeams seams(&progress, clock);
    TPathsRunSeams run = seams.RunSeams();
    // The capture copies the earlier callback before the assignment replaces it, so the new one
    // moves the gauge and then still polls Stop. Only the local copy of the seams changes.
    run.Progress = [&progress, stop = run.Progress](std::int32_t percent,
                                                    const std::string& status) {
        progress.UpdatePercent(percent);
        return stop(percent, status);
    };
    return parsim.ComputeAvgBranchLengths(run);
}

} // namespace zelk
