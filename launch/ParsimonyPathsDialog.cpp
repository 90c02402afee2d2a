#include "launch/ParsimonyPathsDialog.h"

#include <algorithm>

#include "core/MDataWindows.h"
#include "core/PrintfText.h"
#include "core/ZelkUI.h"
#include "core/mruntimeprogressdlg.h"

namespace zelk {

std::string PathsCountText(double value) {
    return Printf("%.3e", value);
}

TEvoPathsSeams::TEvoPathsSeams(TRuntimeProgress* progress)
    : FProgress(progress), FLastRefresh(std::chrono::steady_clock::now()) {
    FSeams.AskLimit = [this](std::int32_t maxPaths, bool keepChecking) {
        return AskLimit(maxPaths, keepChecking);
    };
    FSeams.ConfirmAbort = [this] { return ConfirmAbort(); };
    if (FProgress)
        FSeams.Poll = [this](std::int64_t explored, std::int64_t found) {
            return Poll(explored, found);
        };
}

TEvoPathsSeams::~TEvoPathsSeams() = default;

TPathsLimitAnswer TEvoPathsSeams::AskLimit(std::int32_t maxPaths, bool keepChecking) {
    if (!FDialog)
        FDialog = DataWindowFactory().CreateEvoPathsDlg();
    FDialog->SetMaxPaths(maxPaths);
    const TModalResult result = FDialog->ShowModal();
    const TEvoPathsAnswer answer = EvoPathsAnswer(result, *FDialog, maxPaths, keepChecking);
    if (FProgress && (result == mrOK || result == mrAbort))
        FProgress->UpdateRunStatusInfo(MaxPathsRow, PathsCountText(answer.MaxPaths));
    return {answer.MaxPaths, answer.KeepChecking, answer.EndSite};
}

bool TEvoPathsSeams::Poll(std::int64_t explored, std::int64_t found) {
    if (explored % FRefreshEvery == 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now - FLastRefresh > std::chrono::milliseconds(FRefreshEvery)) {
            FLastRefresh = now;
            FProgress->UpdateRunStatusInfo(PathsExploredRow,
                                           PathsCountText(static_cast<double>(explored)));
            FProgress->UpdateRunStatusInfo(PathsFoundRow,
                                           PathsCountText(static_cast<double>(found)));
        }
    }
    if (explored > 100000)
        FRefreshEvery = std::min<std::int64_t>(2 * FRefreshEvery, 5000);
    return FProgress->IsStopBtnDown();
}

bool TEvoPathsSeams::ConfirmAbort() {
    if (FProgress)
        FProgress->Hide();
    if (ZelkUI().MessageDlg("", AbortPathsQuestion, mtConfirmation, mbYesNo, 0) == mrYes)
        return true;
    if (FProgress) {
        FProgress->SetStopBtnDown(false);
        FProgress->Show();
    }
    return false;
}

} // namespace zelk
