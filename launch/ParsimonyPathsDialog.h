// The seams of the parsimony enumeration of a site's reconstructions through
// the program's windows: the paths dialog (made on first need through the
// data-window factory, freed with this object, that is when the enumeration
// ends), the run's Stop button and the abort question.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "parsimony/MComputeParsimInfo.h"

namespace zelk {

class IEvoPathsDlg;
class TRuntimeProgress;

// The progress rows of the enumeration.
inline constexpr const char* MaxPathsRow = "Max Paths to Explore(per site)";
inline constexpr const char* PathsExploredRow = "Paths Explored(current site)";
inline constexpr const char* PathsFoundRow = "Equivocal Paths Found(current site)";
inline constexpr const char* AbortPathsQuestion =
    "Do you want to abort calculation of average branch lengths?";

// A count as the rows show it ("%.3e").
std::string PathsCountText(double value);

class TEvoPathsSeams {
public:
    // Without a reporter there is no Stop button to poll and no row to show.
    explicit TEvoPathsSeams(TRuntimeProgress* progress = nullptr);
    ~TEvoPathsSeams();
    TEvoPathsSeams(const TEvoPathsSeams&) = delete;
    TEvoPathsSeams& operator=(const TEvoPathsSeams&) = delete;

    // For TComputeParsimInfo::EnumerateSitePaths; valid while this lives.
    const TPathsSeams& Seams() const { return FSeams; }
    // The dialog once a site reached its limit (null before).
    const IEvoPathsDlg* Dialog() const { return FDialog.get(); }

private:
    TPathsLimitAnswer AskLimit(std::int32_t maxPaths, bool keepChecking);
    bool Poll(std::int64_t explored, std::int64_t found);
    bool ConfirmAbort();

    TRuntimeProgress* FProgress;
    std::unique_ptr<IEvoPathsDlg> FDialog;
    TPathsSeams FSeams;
    // The counts' rows are refreshed every FRefreshEvery combinations once
    // more than that many milliseconds have passed since the last refresh.
    std::int64_t FRefreshEvery = 1000;
    std::chrono::steady_clock::time_point FLastRefresh;
};

} // namespace zelk
