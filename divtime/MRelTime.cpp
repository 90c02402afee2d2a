#include "divtime/MRelTime.h"

#include <exception>
#include <memory>
#include <utility>

#include "core/IZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "core/mruntimeprogressdlg.h"
#include "divtime/IRelTimeAnalysisInfo.h"
#include "divtime/MCalibrationData.h"
#include "divtime/MRelTimeAnalyzer.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "trees/MMEThreads.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

// The "Status" row, set on the GUI thread; nothing without a reporter, and a
// failing display never stops the run.
void SetStatus(TRuntimeProgress* progress, const std::string& value) {
    if (progress == nullptr)
        return;
    try {
        SynchronizeCall(
            [progress, &value] { progress->UpdateRunStatusInfo(RelTimeStatusRow, value); });
    } catch (...) {
    }
}

TTreeList& TreesOf(IRelTimeAnalysisInfo& analysis) {
    TTreeList* list = analysis.TreeList();
    if (list == nullptr)
        throw Exception("The RelTime analysis has no tree.");
    return *list;
}

const std::vector<std::string>* LabelsOf(const TTreeList& list) {
    return list.HasInternalLabels() ? &list.InternalLabels : nullptr;
}

} // namespace

void ApplyRelTimeMLSettings(TMLTreeAnalyzer& analyzer, std::int32_t noOfThreads,
                            TClockLevel clockLevel, long double blenFilter) {
    analyzer.SetNoOfThreads(noOfThreads);
    analyzer.FIsGlobalClock = false;
    switch (clockLevel) {
    case clOneStdErr:
        analyzer.FGlobalClockLevel = 1;
        break;
    case clTwoStdErr:
        analyzer.FGlobalClockLevel = 2;
        break;
    case clThreeStdErr:
        analyzer.FGlobalClockLevel = 3;
        break;
    default:
        break;
    }
    if (blenFilter > 0)
        analyzer.BLenFilter = blenFilter;
}

void ConnectRelTimeProgress(TRelTimeAnalyzer& analyzer, TTreeSearchThread& thread) {
    analyzer.OnProgress = [&thread](std::int32_t percent, const std::string&) {
        thread.OnProgress(percent);
        return thread.Terminated();
    };
}

// ---- Given branch lengths ---------------------------------------------------------

TRelTimeBLenThread::TRelTimeBLenThread() = default;

void TRelTimeBLenThread::Search() {
    if (AnalysisInfo == nullptr)
        throw Exception("The RelTime thread was started without an analysis.");
    IRelTimeAnalysisInfo& analysis = *AnalysisInfo;
    analysis.SetSummaryDataType(snTree);
    std::vector<std::string> table;
    auto owned = std::make_unique<TRelTimeAnalyzer>();
    TRelTimeAnalyzer& analyzer = *owned;
    analyzer.NoDataCoverage = true;
    ConnectRelTimeProgress(analyzer, *this);
    analysis.SetRelTimeAnalyzer(std::move(owned));
    SetStatus(ProgressDlg, ComputingRelTimeStatus);
    TTreeList& list = TreesOf(analysis);
    if (list.NoOfTrees() < 1)
        throw Exception("The RelTime analysis has no tree.");
    std::unique_ptr<TTreeData> result;
    TCalibrations* calibrations = analysis.Calibrations();
    if (calibrations == nullptr || calibrations->Count() < 1)
        result =
            analyzer.ComputeRelTimes(list.Items(0), table, analysis.OtuNames(), LabelsOf(list));
    else
        result =
            analyzer.ComputeBLenDivTimes(list.Items(0), table, analysis.OtuNames(), *calibrations);
    if (result == nullptr)
        throw Exception("RelTime gave no timetree.");
    analysis.SetSummaryNoOfTaxa(result->NoOfOTUs());
    analysis.SetResultTable(std::move(table));
    if (!list.Items(0).Assign(*result))
        throw Exception("The timetree does not fit the analysis's tree.");
    SetStatus(ProgressDlg, PreparingResultsStatus);
    OnProgress(100);
}

// ---- Least-squares branch lengths -------------------------------------------------

TRelTimeLSThread::TRelTimeLSThread() = default;

void TRelTimeLSThread::ShowError(const std::string& message) {
    if (UI == nullptr)
        return;
    try {
        SynchronizeCall([this, &message] { UI->MessageDlg("", message, mtError, mbOK, 0); });
    } catch (...) {
    }
}

// The least-squares thread on the analysis's list and distances, to its end,
// with the reporter's Stop pointed at it while it runs (and back at this
// thread afterwards, so the reporter never keeps a freed thread).
bool TRelTimeLSThread::FitLeastSquaresLengths() {
    IRelTimeAnalysisInfo& analysis = *AnalysisInfo;
    auto ols = std::make_unique<TOLSBLenThread>(TreesOf(analysis), analysis.DistanceMatrix());
    ols->SetFreeOnTerminate(false);
    TRuntimeProgress* progress = analysis.Progress();
    ols->ProgressDlg = progress;
    ols->UsePercentGauge = true;
    if (progress != nullptr)
        SynchronizeCall([progress, &ols] {
            progress->SetThread(ols.get());
            if (!progress->IsVisible())
                progress->Show();
        });
    ols->Start();
    ols->WaitFor();
    if (progress != nullptr)
        SynchronizeCall([progress, this] { progress->SetThread(this); });
    return ols->Outcome().Completed();
}

void TRelTimeLSThread::ComputeTimetree() {
    IRelTimeAnalysisInfo& analysis = *AnalysisInfo;
    TTreeList& list = TreesOf(analysis);
    if (list.NoOfTrees() != 1)
        throw Exception("The least-squares step left no fitted tree.");
    std::vector<std::string> table;
    auto owned = std::make_unique<TRelTimeAnalyzer>();
    TRelTimeAnalyzer& analyzer = *owned;
    ConnectRelTimeProgress(analyzer, *this);
    analysis.SetRelTimeAnalyzer(std::move(owned));
    SetStatus(ProgressDlg, ComputingRelTimeStatus);
    std::unique_ptr<TTreeData> result;
    TCalibrations* calibrations = analysis.Calibrations();
    if (calibrations == nullptr) {
        result =
            analyzer.ComputeRelTimes(list.Items(0), table, analysis.OtuNames(), LabelsOf(list));
    } else {
        // The labels are refilled only when the run succeeds.
        std::vector<std::string> labels = list.InternalLabels;
        result = analyzer.ComputeLSDivTimes(list.Items(0), table, analysis.OtuNames(), labels,
                                            *calibrations);
        list.InternalLabels = std::move(labels);
    }
    if (result == nullptr)
        throw Exception("RelTime gave no timetree.");
    // The timetree takes the fitted tree's place.
    if (list.Insert(0, std::move(result)) != nullptr)
        throw Exception("The timetree does not fit the analysis's tree list.");
    list.Delete(1);
    analysis.SetResultTable(std::move(table));
    SetStatus(ProgressDlg, PreparingResultsStatus);
    OnProgress(99);
}

void TRelTimeLSThread::Search() {
    if (AnalysisInfo == nullptr)
        throw Exception("The RelTime thread was started without an analysis.");
    if (!FitLeastSquaresLengths()) {
        ShowError("Unknown error in TOLSThread");
        throw Exception(std::string()); // shown: the run gives no timetree
    }
    ComputeTimetree();
}

bool TRelTimeLSThread::ShowFailure(const std::exception_ptr& error) {
    // Shown as the least-squares failure is; a quiet end was shown already.
    if (!IsQuietEnd(error))
        ShowError(DescribeException(error).Message);
    return true;
}

} // namespace zelk
