// RelTime without likelihood: on the user tree's own branch lengths, and on
// branch lengths fitted by ordinary least squares to the analysis's
// distances. Each run is a plain call on the calling thread that works on
// the run's data (TRelTimeData) and gives its result (TRelTimeResult: the
// RelTime analyzer and the result table); the worker threads below are thin
// adaptors that run it and show its progress. The launcher takes the data
// out of the analysis when it makes the thread; the completion object gives
// the data and the result to the analysis. A thread frees itself after its
// termination handler.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/TProgressFunc.h"
#include "core/ZelkConsts.h"
#include "core/ZelkUtils_Math.h"
#include "likelihood/MLAnalyzerSettings.h"
#include "trees/MTreeSearchThread.h"

namespace zelk {

class IZelkUI;
class TCalibrations;
class TMLTreeAnalyzer;
class TRelTimeAnalyzer;
class TTreeList;

inline constexpr const char* RelTimeStatusRow = "Status";
inline constexpr const char* ComputingRelTimeStatus = "Computing RelTime divergence times";
inline constexpr const char* PreparingResultsStatus = "Preparing results";

// What a RelTime run works on, and after the run its timetree.
struct TRelTimeData {
    TRelTimeData();
    ~TRelTimeData();
    TRelTimeData(TRelTimeData&&) noexcept;
    TRelTimeData& operator=(TRelTimeData&&) noexcept;

    // The input trees (the user tree first) and, after a run, the timetree.
    std::unique_ptr<TTreeList> Trees;
    // The taxon names, in sequence order.
    std::vector<std::string> OtuNames;
    // Null: the analysis has no calibrations object at all.
    std::unique_ptr<TCalibrations> Calibrations;
    // The pairwise distances of the taxa (least-squares lengths).
    TSquareMatrix D;
};

// What a completed run gives the analysis besides its data.
struct TRelTimeResult {
    TRelTimeResult();
    ~TRelTimeResult();
    TRelTimeResult(TRelTimeResult&&) noexcept;
    TRelTimeResult& operator=(TRelTimeResult&&) noexcept;

    // Kept by the analysis for the result display (its progress function
    // cleared).
    std::unique_ptr<TRelTimeAnalyzer> Analyzer;
    // The result text table.
    std::vector<std::string> Table;
    // The branch-length run: the summary's number of taxa (its data type is
    // then the tree's).
    std::optional<std::int32_t> SummaryNoOfTaxa;
};

// RelTime on the first tree of the list with its own lengths: uncalibrated
// when the calibrations are empty (or absent), else calibrated by them. The
// first tree takes the timetree. Reports the status texts (NoNewPercent with
// the text), the analyzer's percentages and 100 at the end. Raises on
// failure, the trees unchanged.
TRelTimeResult RunRelTimeOnBLens(TRelTimeData& data, const TProgressFunc& progress);

// The ordinary-least-squares lengths of the first tree's topology fitted to
// the distances, in place: the list then holds the fitted tree alone. Raises
// when the list cannot be fitted (no tree, fewer than 3 taxa, a matrix
// smaller than the tree); False when the fit failed or was stopped (progress
// is asked before it starts and after it).
bool FitRelTimeLSLengths(TRelTimeData& data, const TProgressFunc& progress);
// Raises as FitRelTimeLSLengths does when the data cannot be fitted; the
// data are left as they are.
void CheckRelTimeLSData(TRelTimeData& data);

// RelTime on the tree the least-squares fit left as the list's only tree
// (calibrated when the data have a calibrations object); the timetree
// replaces the fitted tree. Reports as above, 99 at the end. Raises on
// failure, the list as the fit left it.
TRelTimeResult RunRelTimeOnFittedTree(TRelTimeData& data, const TProgressFunc& progress);

// The base of the two threads: the data it was given and, once the run
// completed, its result; its progress shows the status texts in the
// "Status" row and the percentages as OnProgress does.
class TRelTimeThread : public TTreeSearchThread {
public:
    ~TRelTimeThread() override;

    TRelTimeData& Data() { return FData; }
    // The completion takes the data and the result over (after the run).
    TRelTimeData TakeData() { return std::move(FData); }
    std::optional<TRelTimeResult> TakeResult() { return std::move(FResult); }

protected:
    explicit TRelTimeThread(TRelTimeData data);
    // The run's progress function (worker thread); the answer is Terminated.
    bool Report(std::int32_t percent, const std::string& status);
    TProgressFunc ProgressFunc();

    TRelTimeData FData;
    std::optional<TRelTimeResult> FResult;
};

// RunRelTimeOnBLens on a worker.
class TRelTimeBLenThread final : public TRelTimeThread {
public:
    explicit TRelTimeBLenThread(TRelTimeData data);

protected:
    void Search() override;
};

// RelTime on ordinary-least-squares lengths: CheckRelTimeLSData, the window
// shown, FitRelTimeLSLengths, then RunRelTimeOnFittedTree. A failure of either step
// is shown (the run ends as a failure already shown); a Stop while RelTime
// runs leaves no result.
class TRelTimeLSThread final : public TRelTimeThread {
public:
    explicit TRelTimeLSThread(TRelTimeData data);

    // The seam the failures are shown through; none: nothing is shown.
    IZelkUI* UI = nullptr;

protected:
    void Search() override;
    bool ShowFailure(const std::exception_ptr& error) override;

private:
    void ShowError(const std::string& message);
};

// The settings a likelihood RelTime run gives its ML analyzer, made from
// settings: the thread count asked for, no global clock, the clock level of
// one, two or three standard errors (any other level keeps the one of
// settings, by default 2), and a branch-length filter when it is above 0 (0
// or -1 keep the one of settings).
TMLAnalyzerSettings RelTimeMLAnalyzerSettings(TMLAnalyzerSettings settings,
                                              std::int32_t noOfThreads, TClockLevel clockLevel,
                                              long double blenFilter);
// The same settings into an analyzer that the run takes up.
void ApplyRelTimeMLSettings(TMLTreeAnalyzer& analyzer, std::int32_t noOfThreads,
                            TClockLevel clockLevel, long double blenFilter);

} // namespace zelk
