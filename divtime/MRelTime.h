// The RelTime worker threads that need no likelihood: RelTime on the user
// tree's own branch lengths, and RelTime on branch lengths fitted by ordinary
// least squares on the analysis's distances. Each gives its timetree, its
// result table and its RelTime analyzer to the analysis. The launcher sets
// AnalysisInfo, the progress reporter and the termination handler, then
// starts the thread, which frees itself after the handler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ZelkConsts.h"
#include "trees/MTreeSearchThread.h"

namespace zelk {

class IRelTimeAnalysisInfo;
class IZelkUI;
class TMLTreeAnalyzer;
class TRelTimeAnalyzer;

inline constexpr const char* RelTimeStatusRow = "Status";
inline constexpr const char* ComputingRelTimeStatus = "Computing RelTime divergence times";
inline constexpr const char* PreparingResultsStatus = "Preparing results";

// RelTime on the first tree of the analysis's list with its own lengths:
// uncalibrated when the calibrations are empty (or absent), else calibrated
// by them. The first tree takes the timetree.
class TRelTimeBLenThread : public TTreeSearchThread {
public:
    TRelTimeBLenThread();

    IRelTimeAnalysisInfo* AnalysisInfo = nullptr; // set by the launcher, not owned

protected:
    void Search() override;
};

// RelTime on ordinary-least-squares lengths: a least-squares thread fits the
// lengths of the first tree's topology on the analysis's distances and
// leaves the fitted tree as the list's only tree; then RelTime runs on it
// (calibrated when the analysis has a calibrations object) and the timetree
// replaces the fitted tree. A failure of either step is shown (the run ends
// as a failure already shown) and leaves the analysis's tree list and table
// as the least-squares step left them.
class TRelTimeLSThread : public TTreeSearchThread {
public:
    TRelTimeLSThread();

    IRelTimeAnalysisInfo* AnalysisInfo = nullptr; // set by the launcher, not owned
    // The seam the failures are shown through; none: nothing is shown.
    IZelkUI* UI = nullptr;

protected:
    void Search() override;
    bool ShowFailure(const std::exception_ptr& error) override;

private:
    bool FitLeastSquaresLengths();
    void ComputeTimetree();
    void ShowError(const std::string& message);
};

// The settings a likelihood RelTime run gives its ML analyzer: the thread
// count asked for, no global clock, the clock level of one, two or three
// standard errors (any other level keeps the analyzer's, 2), and a
// branch-length filter when it is above 0 (0 or -1 keep the analyzer's).
void ApplyRelTimeMLSettings(TMLTreeAnalyzer& analyzer, std::int32_t noOfThreads,
                            TClockLevel clockLevel, long double blenFilter);

// The analyzer's progress callback of a thread: its percentage goes to the
// thread's OnProgress; the answer is the thread's stop request.
void ConnectRelTimeProgress(TRelTimeAnalyzer& analyzer, TTreeSearchThread& thread);

} // namespace zelk
