// The seams of the parsimony enumeration of a site's reconstructions through
// the program's windows: the paths dialog (made on first need through the
// data-window factory, freed with this object, that is when the enumeration
// ends), the run's Stop button, its rows and the questions; and the average
// MP branch lengths under their own progress window.
#pragma once

#include <cstdint>
#include <memory>

#include "parsimony/MComputeParsimInfo.h"

namespace zelk {

class IEvoPathsDlg;
class IProgressClock;
class TRuntimeProgress;

class TEvoPathsSeams {
public:
    // Without a reporter there is no Stop button to poll and no row to show.
    explicit TEvoPathsSeams(TRuntimeProgress* progress = nullptr);
    TEvoPathsSeams(TRuntimeProgress* progress, IProgressClock& clock);
    ~TEvoPathsSeams();
    TEvoPathsSeams(const TEvoPathsSeams&) = delete;
    TEvoPathsSeams& operator=(const TEvoPathsSeams&) = delete;

    // For TComputeParsimInfo::EnumerateSitePaths; valid while this lives.
    const TPathsSeams& Seams() const { return FPaths->Seams(); }
    // For the runs over every site (TComputeParsimInfo::ComputeAvgBranchLengths);
    // valid while this lives.
    const TPathsRunSeams& RunSeams() const { return FPaths->Run(); }
    // The dialog once a site reached its limit (null before).
    const IEvoPathsDlg* Dialog() const { return FDialog.get(); }

private:
    TPathsLimitAnswer AskLimit(std::int32_t maxPaths, bool keepChecking);

    TRuntimeProgress* FProgress;
    std::unique_ptr<IEvoPathsDlg> FDialog;
    std::unique_ptr<TPathsProgress> FPaths;
};

inline constexpr const char* AvgBLenCaption = "Maximum Parsimony Analysis";

// The average MP branch lengths of the data and tree held by parsim, under a
// progress window for the main window's data ("Maximum Parsimony Analysis",
// "Status" = "Computing average branch lengths", the gauge, the site and the
// paths rows); Stop, the questions and the messages go through ZelkUI().
// The window is freed at the end.
TAvgBranchLengths ComputeAvgMPBranchLengths(TComputeParsimInfo& parsim);
TAvgBranchLengths ComputeAvgMPBranchLengths(TComputeParsimInfo& parsim, IProgressClock& clock);

} // namespace zelk
