/*
 * Runs the maximum-likelihood analyses on worker threads and carries their progress to a dialog. A
 * Search method fills the analyzer settings, has BeginSetUp put a tree list and an analyzer into
 * FResult, then passes the analyzer and the progress function to the code that does the computing.
 * Progress comes back through AnalyzerProgress, which stores the percentage and status for
 * DoOnProgress to display and returns the terminate flag, so one call both reports and asks
 * whether to stop. The window helpers go through Synchronize and do nothing when no dialog is
 * attached.
 */
#include "likelihood/MLSearchThread.h"

#include <exception>

#include "core/IZelkUI.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/ZelkUtils_NV.h"
#include "likelihood/MLAnalysisRuns.h"
#include "likelihood/MLGammaModel.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/MLTreeSearch.h"
#include "trees/MTreeList.h"

namespace zelk {

// ---- TMLTreeThread ----

TMLTreeThread::TMLTreeThread(TMLRunInput input) : FInput(std::move(input)) {}

// Defaulted here, where the included headers make the analyzer and tree list complete types, as
// deleting what FResult owns requires.
TMLTreeThread::~TMLTreeThread() = default;

bool TMLTreeThread::ShowFailure(const std::exception_ptr& error) {
    return ShowSearchFailure(UI, error);
}

void TMLTreeThread::DoOnProgress() {
    if (ProgressDlg == nullptr)
        return;
    ProgressDlg->UpdateRunStatusInfo(StatusRow, FStatus);
    ProgressDlg->UpdatePercent(Progress);
    // The analyzer exists before it has a tree, so both are tested before the likelihood is read.
    if (const TMLTreeAnalyzer* a = Analyzer(); a != nullptr && a->MLTree) {
        const long double logL = a->GetLogLikelihood();
        // A value of zero, or within rounding of it, counts as not computed yet and leaves the row
        // as it was.
        if (logL < -1e-12L)
            ProgressDlg->UpdateRunStatusInfo(LogLikelihoodRow, FixedText12(logL, 4));
    }
    ProgressDlg->Refresh();
}

bool TMLTreeThread::AnalyzerProgress(std::int32_t progress, const std::string& status) {
    // A call that only asks for Stop (StopAsked) has nothing to show.
    if (IsStopQuestion(progress, status))
        return Terminated();
    Progress = progress;
    FStatus = status;
    if (ProgressDlg != nullptr && ProgressDlg->GetPercentGauge() != nullptr) {
        try {
            OnProgress(progress);
        } catch (const Exception&) {
            // A failing display never stops the analysis.
        }
    }
    return Terminated();
}

TProgressFunc TMLTreeThread::ProgressFunc() {
    // The function holds a bare this, so it must not be called after the thread object is gone.
    return [this](std::int32_t p, const std::string& s) { return AnalyzerProgress(p, s); };
}

std::unique_ptr<TGammaRateVariationModel> TMLTreeThread::MakeModel() {
    return MakeSubstitutionModel(FInput.Model, FInput.Seqs);
}

TMLTreeAnalyzer& TMLTreeThread::BeginSetUp(TMLAnalyzerSettings settings, bool showStatus) {
    SetWaitAnimation(true);
    if (showStatus && FInput.Model.HasOptions)
        SetStatusRow(StatusRow, "Setting model parameters");
    auto model = MakeModel();
    // The analyzer is given a reference to this list, so the list has to exist first and stay in
    // place while the analyzer uses it.
    FResult.Trees = std::make_unique<TTreeList>();
    FResult.Analyzer =
        MakeMLAnalyzer(FInput, std::move(model), *FResult.Trees, UI, std::move(settings));
    return *FResult.Analyzer;
}

// Dereferences FResult.Analyzer, so it may only be called after BeginSetUp.
void TMLTreeThread::ApplySeqNames() {
    FResult.Analyzer->SeqNames = FInput.Names;
}

void TMLTreeThread::SetWaitAnimation(bool on) {
    if (ProgressDlg != nullptr)
        Synchronize([this, on] { ProgressDlg->SetWaitAnimation(on); });
}

void TMLTreeThread::SetStatusRow(const std::string& name, const std::string& value) {
    // Capturing by reference relies on Synchronize returning only after the lambda has run.
    if (ProgressDlg != nullptr)
        Synchronize([&] { ProgressDlg->UpdateRunStatusInfo(name, value); });
}

void TMLTreeThread::ProcessMessages() {
    if (ProgressDlg != nullptr)
        Synchronize([this] { ProgressDlg->ProcessMessages(); });
}

void TMLTreeThread::ShowProgressWindow() {
    if (ProgressDlg != nullptr)
        Synchronize([this] {
            // The visibility test sits inside the lambda so that it runs together with Show on the
            // GUI thread.
            if (!ProgressDlg->IsVisible())
                ProgressDlg->Show();
        });
}

void TMLTreeThread::ShowMessageText(const std::string& text) {
    if (UI == nullptr)
        return;
    Synchronize([&] { UI->MessageDlg(std::string(), text, mtError, mbOK, 0); });
}

// ---- TModelTestThread ----

void TModelTestThread::Search() {
    TMLAnalyzerSettings settings;
    ApplyBLenFilter(settings, FInput);
    settings.InitialTreeOption = FInput.InitialTreeMethod;
    TMLTreeAnalyzer& a = BeginSetUp(std::move(settings));
    SetStatusRow(StatusRow, "Making initial tree");
    ProcessMessages();
    ApplySeqNames();
    SetWaitAnimation(false);
    RunModelTest(a, ProgressFunc());
}

// ---- TMLTreeAnalyzeThread ----

void TMLTreeAnalyzeThread::Search() {
    TMLAnalyzerSettings settings;
    settings.NoOfThreads = FInput.Threads;
    ApplyBLenFilter(settings, FInput);
    // The clock applies only when both hold: the operation fits branch lengths to a user tree and
    // the input asks for a clock tree.
    const bool globalClock = FInput.Operation == dtdoMLComputeUserTreeBLens && FInput.ClockTree;
    settings.IsGlobalClock = globalClock;
    TMLTreeAnalyzer& a = BeginSetUp(std::move(settings));
    if (globalClock) {
        FResult.ClockType = ctGlobal;
        FResult.GlobalClock = true;
        FResult.ClockLevel = clNoStdErr;
    }
    TUserTreeFit fit;
    fit.OptimizeBLens = OptimizeBLens;
    fit.OptimizeParams = OptimizeParams;
    // The clock type set by this run wins; without one, the input's own choice decides.
    fit.GlobalClockTree = FResult.ClockType.value_or(FInput.ClockType) == ctGlobal;
    RunUserTreeFit(a, fit, *FResult.Trees, ProgressFunc());
}

// ---- TMLClockTestThread ----

void TMLClockTestThread::Search() {
    TMLAnalyzerSettings settings;
    settings.NoOfThreads = FInput.Threads;
    ApplyBLenFilter(settings, FInput);
    settings.IsGlobalClock = true;
    TMLTreeAnalyzer& a = BeginSetUp(std::move(settings));
    FResult.GlobalClock = true;
    try {
        TMLClockTest test(a, *FResult.Trees, OptimizeParams);
        // A false result from either fit ends the run early, with IsSuccess still false and no
        // table or test results stored.
        if (!test.FitWithoutClock(ProgressFunc()))
            return;
        SetStatusRow("status", "Constructing clock tree");
        if (!test.FitWithClock(FInput.Names, FInput.BootReps, ProgressFunc()))
            return;
        FResult.ClockTreeTable = std::move(test.Table);
        FResult.ClockTest = std::move(test.Results);
        // Set last, so that true means the table and the test results are already in FResult.
        IsSuccess = true;
    } catch (const Exception& e) {
        IsSuccess = false;
        ShowMessageText(e.Message());
    }
}

} // namespace zelk
