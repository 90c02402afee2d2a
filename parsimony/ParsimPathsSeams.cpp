/*
 * Connects a caller's progress and question callbacks to those an enumeration of reconstructions
 * calls. The constructor installs lambdas that capture this, which is why the object cannot be
 * copied. Poll refreshes the count rows when they are due and passes a stop request back, and
 * ConfirmStop puts the question to the user.
 */
#include "parsimony/ParsimPathsSeams.h"

#include <algorithm>
#include <cstdio>

#include "core/IZelkUI.h"
#include "core/ProgressClock.h"

namespace zelk {

std::string PathsCountText(double value) {
    // The program keeps the C numeric locale: the decimal separator is a point.
    char text[32];
    const int size = std::snprintf(text, sizeof text, "%.3e", value);
    return size > 0 ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

TPathsProgress::TPathsProgress(TPathsRunSeams run) : FRun(std::move(run)) {
    FLastRefresh = Now();
    FSeams.AskLimit = FRun.AskLimit;
    FSeams.ConfirmAbort = [this] { return ConfirmStop(FRun, AbortPathsQuestion); };
    // ShowRow alone is enough to need polling, because the timed row refresh happens inside Poll.
    if (FRun.Progress || FRun.ShowRow)
        FSeams.Poll = [this](std::int64_t explored, std::int64_t found) {
            return Poll(explored, found);
        };
    if (FRun.ShowRow)
        FSeams.ShowCounts = [this](std::int64_t explored, std::int64_t found) {
            ShowCounts(explored, found);
        };
}

std::chrono::steady_clock::time_point TPathsProgress::Now() const {
    return (FRun.Clock ? *FRun.Clock : SystemProgressClock()).Now();
}

void TPathsProgress::ShowCounts(std::int64_t explored, std::int64_t found) const {
    FRun.ShowRow(PathsExploredRow, PathsCountText(static_cast<double>(explored)));
    FRun.ShowRow(PathsFoundRow, PathsCountText(static_cast<double>(found)));
}

bool TPathsProgress::Poll(std::int64_t explored, std::int64_t found) {
    if (FRun.ShowRow && explored % FRefreshEvery == 0) {
        const auto now = Now();
        if (now - FLastRefresh > std::chrono::milliseconds(FRefreshEvery)) {
            FLastRefresh = now;
            ShowCounts(explored, found);
        }
    }
    // Successive polls past 100000 give 2000, 4000, then 5000. The value serves as both a count
    // and milliseconds, and it stays raised for later sites.
    if (explored > 100000)
        FRefreshEvery = std::min<std::int64_t>(2 * FRefreshEvery, 5000);
    return FRun.Progress && FRun.Progress(FPercent, std::string());
}

bool ConfirmStop(const TPathsRunSeams& run, const std::string& question) {
    if (!run.UI)
        return true;
    if (run.ShowWindow)
        run.ShowWindow(false);
    if (run.UI->MessageDlg("", question, mtConfirmation, mbYesNo, 0) == mrYes)
        return true;
    // Reached only when the answer is not Yes; after Yes the window stays hidden.
    if (run.ShowWindow)
        run.ShowWindow(true);
    return false;
}

} // namespace zelk
