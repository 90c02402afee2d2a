/*
 * Turns a tree list, taxon names and optional calibrations into a timetree that takes the input
 * tree's place in the list, while the analyzer and text table come back separately. Given lengths
 * need one step; least-squares lengths need the fit first, because the step after it accepts only
 * a list of exactly one tree. One callback carries status texts and percentages out and brings the
 * stop request back. The thread classes supply that callback and hold data and result until they
 * are taken. The two settings functions for likelihood runs share none of this state.
 */
#include "divtime/MRelTime.h"

#include <exception>
#include <memory>
#include <utility>

#include "core/IZelkUI.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/ZelkUtils_NV.h"
#include "divtime/MCalibrationData.h"
#include "divtime/MRelTimeAnalyzer.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "trees/DistTreeSearch.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

TTreeList& TreesOf(TRelTimeData& data) {
    if (!data.Trees)
        throw Exception("The RelTime analysis has no tree.");
    return *data.Trees;
}

// The pointer looks into the list itself, so it is valid only while the list lives and its labels
// are not replaced. Null makes ComputeRelTimes write "-" for each internal node.
const std::vector<std::string>* LabelsOf(const TTreeList& list) {
    return list.HasInternalLabels() ? &list.InternalLabels : nullptr;
}

void ReportStatus(const TProgressFunc& progress, const char* status) {
    if (progress)
        progress(NoNewPercent, status);
}

// The empty text matters: TRelTimeThread::Report looks at the percentage only when there is no
// status.
void ReportPercent(const TProgressFunc& progress, std::int32_t percent) {
    if (progress)
        progress(percent, std::string());
}

// A new analyzer that reports through progress while the run lasts.
std::unique_ptr<TRelTimeAnalyzer> AnalyzerFor(const TProgressFunc& progress) {
    auto analyzer = std::make_unique<TRelTimeAnalyzer>();
    analyzer->OnProgress = progress;
    return analyzer;
}

// Shared by the check and the fit, so that data accepted by the one are judged under the same
// settings by the other.
TDistTreeSettings LSFitSettings() {
    TDistTreeSettings settings;
    settings.MakeInitialTree = false;
    return settings;
}

// The list and the distances as the least-squares fit's data while it runs,
// and the run's again on every way out. Raises when the fit cannot start
// from them.
class TLSFitData {
public:
    explicit TLSFitData(TRelTimeData& run) : FRun(run) {
        Data.Trees = std::move(FRun.Trees);
        Data.D = std::move(FRun.D);
        try {
            CheckDistTreeData(TDistTreeSearch::OLSLengths, Data, LSFitSettings());
        } catch (...) {
            // A constructor that throws gets no destructor call, so the data must be handed back
            // here or the run would lose its trees and distances.
            GiveBack();
            throw;
        }
    }
    ~TLSFitData() { GiveBack(); }
    // A copy would give back a second time and overwrite the run's data with moved-from members.
    TLSFitData(const TLSFitData&) = delete;
    TLSFitData& operator=(const TLSFitData&) = delete;

    TDistTreeData Data;

private:
    void GiveBack() {
        FRun.Trees = std::move(Data.Trees);
        FRun.D = std::move(Data.D);
    }
    // Must outlive this object, since the destructor writes to it.
    TRelTimeData& FRun;
};

} // namespace

// Defined here, where TTreeList and TCalibrations are complete types; the header only declares
// them, and unique_ptr needs the full type to delete its object.
TRelTimeData::TRelTimeData() = default;
TRelTimeData::~TRelTimeData() = default;
TRelTimeData::TRelTimeData(TRelTimeData&&) noexcept = default;
TRelTimeData& TRelTimeData::operator=(TRelTimeData&&) noexcept = default;

TRelTimeResult::TRelTimeResult() = default;
TRelTimeResult::~TRelTimeResult() = default;
TRelTimeResult::TRelTimeResult(TRelTimeResult&&) noexcept = default;
TRelTimeResult& TRelTimeResult::operator=(TRelTimeResult&&) noexcept = default;

TMLAnalyzerSettings RelTimeMLAnalyzerSettings(TMLAnalyzerSettings settings,
                                              std::int32_t noOfThreads, TClockLevel clockLevel,
                                              long double blenFilter) {
    settings.NoOfThreads = noOfThreads;
    settings.IsGlobalClock = false;
    switch (clockLevel) {
    case clOneStdErr:
        settings.GlobalClockLevel = 1;
        break;
    case clTwoStdErr:
        settings.GlobalClockLevel = 2;
        break;
    case clThreeStdErr:
        settings.GlobalClockLevel = 3;
        break;
    default:
        break;
    }
    if (blenFilter > 0)
        settings.BLenFilter = blenFilter;
    return settings;
}

void ApplyRelTimeMLSettings(TMLTreeAnalyzer& analyzer, std::int32_t noOfThreads,
                            TClockLevel clockLevel, long double blenFilter) {
    // Starts from the analyzer's present settings, so a value the run does not choose is written
    // back unchanged. With clTwoStdErr and a filter of 0, the level becomes 2 and the old filter
    // is set again.
    const TMLAnalyzerSettings settings =
        RelTimeMLAnalyzerSettings(analyzer.Settings(), noOfThreads, clockLevel, blenFilter);
    analyzer.SetNoOfThreads(noOfThreads);
    analyzer.SetClock(settings.IsGlobalClock, settings.GlobalClockLevel);
    analyzer.SetBLenFilter(settings.BLenFilter);
}

// ---- The runs ---------------------------------------------------------------------

TRelTimeResult RunRelTimeOnBLens(TRelTimeData& data, const TProgressFunc& progress) {
    TRelTimeResult out;
    out.Analyzer = AnalyzerFor(progress);
    TRelTimeAnalyzer& analyzer = *out.Analyzer;
    analyzer.NoDataCoverage = true;
    ReportStatus(progress, ComputingRelTimeStatus);
    TTreeList& list = TreesOf(data);
    if (list.NoOfTrees() < 1)
        throw Exception("The RelTime analysis has no tree.");
    std::unique_ptr<TTreeData> result;
    TCalibrations* calibrations = data.Calibrations.get();
    // An empty calibrations object counts as none here, whereas RunRelTimeOnFittedTree tests for
    // null alone.
    if (calibrations == nullptr || calibrations->Count() < 1)
        result = analyzer.ComputeRelTimes(list.Items(0), out.Table, data.OtuNames, LabelsOf(list));
    else
        result =
            analyzer.ComputeBLenDivTimes(list.Items(0), out.Table, data.OtuNames, *calibrations);
    if (result == nullptr)
        throw Exception("RelTime gave no timetree.");
    out.SummaryNoOfTaxa = result->NoOfOTUs();
    if (!list.Items(0).Assign(*result))
        throw Exception("The timetree does not fit the analysis's tree.");
    ReportStatus(progress, PreparingResultsStatus);
    ReportPercent(progress, 100);
    // The analyzer outlives the run inside the result, but the callback may hold a pointer to a
    // thread that frees itself. Clearing it keeps later use of the analyzer from calling into a
    // destroyed thread.
    analyzer.OnProgress = nullptr;
    return out;
}

bool FitRelTimeLSLengths(TRelTimeData& data, const TProgressFunc& progress) {
    // Built outside RecordRun, so unusable data raise an exception instead of turning into a false
    // return. Its destructor puts the trees and distances back after the outcome is known.
    TLSFitData fit(data);
    TRandomState random;
    return RecordRun(
               [&] {
                   if (!StopAsked(progress))
                       RunDistTreeSearch(TDistTreeSearch::OLSLengths, fit.Data, LSFitSettings(),
                                         random, progress);
               },
               [&progress] { return StopAsked(progress); })
        .Completed();
}

void CheckRelTimeLSData(TRelTimeData& data) {
    // Construction does the whole check, and destruction returns the data at once.
    const TLSFitData fit(data);
}

TRelTimeResult RunRelTimeOnFittedTree(TRelTimeData& data, const TProgressFunc& progress) {
    TTreeList& list = TreesOf(data);
    if (list.NoOfTrees() != 1)
        throw Exception("The least-squares step left no fitted tree.");
    TRelTimeResult out;
    out.Analyzer = AnalyzerFor(progress);
    TRelTimeAnalyzer& analyzer = *out.Analyzer;
    ReportStatus(progress, ComputingRelTimeStatus);
    std::unique_ptr<TTreeData> result;
    TCalibrations* calibrations = data.Calibrations.get();
    if (calibrations == nullptr) {
        result = analyzer.ComputeRelTimes(list.Items(0), out.Table, data.OtuNames, LabelsOf(list));
    } else {
        // The labels are refilled only when the run succeeds.
        std::vector<std::string> labels = list.InternalLabels;
        result = analyzer.ComputeLSDivTimes(list.Items(0), out.Table, data.OtuNames, labels,
                                            *calibrations);
        list.InternalLabels = std::move(labels);
    }
    if (result == nullptr)
        throw Exception("RelTime gave no timetree.");
    // The timetree takes the fitted tree's place.
    if (list.Insert(0, std::move(result)) != nullptr)
        throw Exception("The timetree does not fit the analysis's tree list.");
    // The insertion moved the fitted tree from index 0 to 1, so the list goes from fitted, to
    // timetree and fitted, to timetree alone. Deleting only after a successful insertion keeps the
    // fitted tree if the insertion is refused.
    list.Delete(1);
    ReportStatus(progress, PreparingResultsStatus);
    ReportPercent(progress, 99);
    analyzer.OnProgress = nullptr;
    return out;
}

// ---- The threads ------------------------------------------------------------------

TRelTimeThread::TRelTimeThread(TRelTimeData data) : FData(std::move(data)) {}

TRelTimeThread::~TRelTimeThread() = default;

// A non-empty status wins and its percentage is ignored. So (NoNewPercent, "Preparing results")
// sets the row, (100, "") moves the percentage, and (NoNewPercent, "") only asks whether to stop.
bool TRelTimeThread::Report(std::int32_t percent, const std::string& status) {
    if (!status.empty()) {
        // The "Status" row, set on the GUI thread; a failing display never
        // stops the run.
        if (TRuntimeProgress* progress = ProgressDlg) {
            try {
                // The status is captured by reference, which relies on the call having finished
                // before SynchronizeCall returns.
                SynchronizeCall([progress, &status] {
                    progress->UpdateRunStatusInfo(RelTimeStatusRow, status);
                });
            } catch (...) {
            }
        }
    } else if (percent != NoNewPercent) {
        OnProgress(percent);
    }
    return Terminated();
}

// The function holds a bare pointer to this thread and must not be called after the thread is
// gone.
TProgressFunc TRelTimeThread::ProgressFunc() {
    return
        [this](std::int32_t percent, const std::string& status) { return Report(percent, status); };
}

// ---- Given branch lengths ---------------------------------------------------------

TRelTimeBLenThread::TRelTimeBLenThread(TRelTimeData data) : TRelTimeThread(std::move(data)) {}

void TRelTimeBLenThread::Search() {
    // Assigned only when the run returns; an exception leaves FResult empty and passes on to the
    // caller.
    FResult = RunRelTimeOnBLens(FData, ProgressFunc());
}

// ---- Least-squares branch lengths -------------------------------------------------

TRelTimeLSThread::TRelTimeLSThread(TRelTimeData data) : TRelTimeThread(std::move(data)) {}

void TRelTimeLSThread::ShowError(const std::string& message) {
    if (UI == nullptr)
        return;
    // A display that fails is ignored, so its exception cannot replace the failure being reported.
    try {
        SynchronizeCall([this, &message] { UI->MessageDlg("", message, mtError, mbOK, 0); });
    } catch (...) {
    }
}

void TRelTimeLSThread::Search() {
    // Checked before the window is shown, so data that cannot be fitted end the run without
    // opening it.
    CheckRelTimeLSData(FData);
    // The window shows the run while the lengths are fitted.
    if (TRuntimeProgress* progress = ProgressDlg)
        SynchronizeCall([progress] {
            if (!progress->IsVisible())
                progress->Show();
        });
    if (!FitRelTimeLSLengths(FData, ProgressFunc())) {
        ShowError("Unknown error in TOLSThread");
        throw Exception(std::string()); // shown: the run gives no timetree
    }
    // Kept in a local until the stop test below. By then the list in FData already holds the
    // timetree, even if the result is dropped.
    TRelTimeResult result = RunRelTimeOnFittedTree(FData, ProgressFunc());
    // A Stop while RelTime ran leaves no result to show.
    if (!Terminated())
        FResult = std::move(result);
}

bool TRelTimeLSThread::ShowFailure(const std::exception_ptr& error) {
    // Shown as the least-squares failure is; a quiet end was shown already.
    if (!IsQuietEnd(error))
        ShowError(DescribeException(error).Message);
    // True is returned for a quiet end as well, and also when UI is null and nothing was
    // displayed.
    return true;
}

} // namespace zelk
