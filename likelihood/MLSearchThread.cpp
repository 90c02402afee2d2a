#include "likelihood/MLSearchThread.h"

#include <cmath>
#include <cstdio>
#include <exception>

#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/mruntimeprogressdlg.h"
#include "likelihood/IMLAnalysisInfo.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {

std::string FixedText12(long double value, std::int32_t decimals) {
    const double x = static_cast<double>(value);
    if (!std::isfinite(x))
        return FloatToStrShortest(x);
    const double a = std::fabs(x);
    const std::int32_t whole =
        a < 1.0 ? 1 : static_cast<std::int32_t>(std::floor(std::log10(a))) + 1;
    if (whole > 12) {
        char text[40];
        std::snprintf(text, sizeof text, "%.11E", x);
        return text;
    }
    // Twelve significant digits, then zeros up to the decimals asked for.
    const std::int32_t shown = std::min(decimals, 12 - whole);
    std::string text = FloatToStrWidth(x, 0, shown);
    if (shown < decimals) {
        if (shown == 0)
            text += '.';
        text.append(static_cast<std::size_t>(decimals - shown), '0');
    }
    return text;
}

// ---- TMLTreeThread ----

TMLTreeThread::TMLTreeThread(TMLTreeAnalyzer* analyzer) : MLTreeAnalyzer(analyzer) {
    FStartTime = NowAsDays();
}

TMLTreeThread::~TMLTreeThread() {
    RestoreProgress();
}

bool TMLTreeThread::ShowFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        // An empty message was shown already (or is a quiet stop).
        if (e.Message().empty() || UI == nullptr)
            return false;
        ShowMessageText(e.Message());
        return true;
    } catch (...) {
        return false;
    }
}

void TMLTreeThread::DoOnProgress() {
    if (ProgressDlg == nullptr)
        return;
    ProgressDlg->UpdateRunStatusInfo(StatusRow, FStatus);
    ProgressDlg->UpdatePercent(Progress);
    if (MLTreeAnalyzer != nullptr && MLTreeAnalyzer->MLTree) {
        const long double logL = MLTreeAnalyzer->GetLogLikelihood();
        if (logL < -1e-12L)
            ProgressDlg->UpdateRunStatusInfo(LogLikelihoodRow, FixedText12(logL, 4));
    }
    ProgressDlg->Refresh();
}

bool TMLTreeThread::AnalyzerProgress(std::int32_t progress, const std::string& status) {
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

IMLAnalysisInfo& TMLTreeThread::TakeAnalysis() {
    if (FAnalysis == nullptr && ProgressDlg != nullptr)
        FAnalysis = dynamic_cast<IMLAnalysisInfo*>(ProgressDlg->RunAnalysis());
    if (FAnalysis == nullptr)
        throw Exception("The maximum-likelihood analysis has no analysis information to run.");
    return *FAnalysis;
}

std::unique_ptr<TMLTreeAnalyzer>
TMLTreeThread::CreateAnalyzer(IMLAnalysisInfo& analysis,
                              std::unique_ptr<TGammaRateVariationModel> model) {
    TTreeList& trees = analysis.NewTreeList();
    const std::int32_t n = analysis.NoOfSeqs();
    if (n < 3 || static_cast<std::int32_t>(analysis.SeqStrings().size()) < 3)
        RaiseShown("A maximum-likelihood analysis needs at least 3 sequences; the data have " +
                   std::to_string(analysis.SeqStrings().size()) + ".");
    std::unique_ptr<TTreeData> initTree;
    if (analysis.HasTreeType(ttUserTree)) {
        const std::string& text = analysis.UserNewickTree();
        if (TrimmedView(text).empty())
            RaiseShown("The analysis needs a user tree, but no tree was given.");
        const std::vector<std::string>& names = analysis.OtuNames();
        if (!trees.ImportFromNewick(text, &names, UI) || trees.NoOfTrees() < 1)
            RaiseShown("The user tree could not be read: " + trees.NewickError().Message());
        initTree = std::make_unique<TTreeData>(n, false, false, false);
        if (!initTree->Assign(trees.Items(0)))
            RaiseShown("The user tree has " + std::to_string(trees.Items(0).NoOfOTUs()) +
                       " taxa but the data have " + std::to_string(n) + ".");
    }
    return std::make_unique<TMLTreeAnalyzer>(analysis.SeqStrings(), std::move(initTree),
                                             std::move(model));
}

IMLAnalysisInfo& TMLTreeThread::BeginSetUp() {
    IMLAnalysisInfo& analysis = TakeAnalysis();
    SetWaitAnimation(true);
    auto model = analysis.CreateSubstitutionModel(true);
    if (MLTreeAnalyzer == nullptr)
        AdoptAnalyzer(analysis, CreateAnalyzer(analysis, std::move(model)));
    InstallProgress(
        [this](std::int32_t p, const std::string& s) { return AnalyzerProgress(p, s); });
    return analysis;
}

void TMLTreeThread::InstallProgress(TProgressFunc callback) {
    if (MLTreeAnalyzer == nullptr)
        return;
    if (!FProgressInstalled) {
        FSavedProgress = MLTreeAnalyzer->OnProgress;
        FProgressInstalled = true;
    }
    MLTreeAnalyzer->OnProgress = std::move(callback);
}

void TMLTreeThread::RestoreProgress() {
    if (!FProgressInstalled)
        return;
    FProgressInstalled = false;
    if (MLTreeAnalyzer != nullptr)
        MLTreeAnalyzer->OnProgress = std::move(FSavedProgress);
    FSavedProgress = nullptr;
}

void TMLTreeThread::ApplyBLenFilter(IMLAnalysisInfo& analysis) {
    if (MLTreeAnalyzer != nullptr && analysis.MLBLensFilter() > -1)
        MLTreeAnalyzer->BLenFilter = analysis.MLBLensFilter();
}

void TMLTreeThread::AdoptAnalyzer(IMLAnalysisInfo& analysis,
                                  std::unique_ptr<TMLTreeAnalyzer> analyzer) {
    MLTreeAnalyzer = analyzer.get();
    analysis.SetMLAnalyzer(std::move(analyzer));
}

void TMLTreeThread::ApplyInitialTreeMethod(IMLAnalysisInfo& analysis) {
    MLTreeAnalyzer->SeqNames = analysis.OtuNames();
    MLTreeAnalyzer->InitialTreeOption = analysis.MLInitialTreeMethod();
    analysis.SetMLInitialTreesMethod(analysis.MLInitialTreeMethod());
}

void TMLTreeThread::SetWaitAnimation(bool on) {
    if (ProgressDlg != nullptr)
        Synchronize([this, on] { ProgressDlg->SetWaitAnimation(on); });
}

void TMLTreeThread::SetStatusRow(const std::string& name, const std::string& value) {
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
            if (!ProgressDlg->IsVisible())
                ProgressDlg->Show();
        });
}

void TMLTreeThread::ShowMessageText(const std::string& text) {
    if (UI == nullptr)
        return;
    Synchronize([&] { UI->MessageDlg(std::string(), text, mtError, mbOK, 0); });
}

void TMLTreeThread::RaiseShown(const std::string& text) {
    if (UI == nullptr)
        throw Exception(text);
    ShowMessageText(text);
    throw Exception(std::string());
}

// ---- TModelTestThread ----

bool TModelTestThread::Initialize() {
    IMLAnalysisInfo& analysis = BeginSetUp();
    ApplyBLenFilter(analysis);
    SetStatusRow(StatusRow, "Making initial tree");
    ProcessMessages();
    ApplyInitialTreeMethod(analysis);
    SetWaitAnimation(false);
    return true;
}

void TModelTestThread::Search() {
    FStartTime = NowAsDays();
    if (!Initialize())
        throw Exception("Failed to initialize TModelTestThread");
    if (dynamic_cast<const TProteinMatrixModel*>(MLTreeAnalyzer->GetModel()) != nullptr)
        MLTreeAnalyzer->TestProteinModels();
    else
        MLTreeAnalyzer->TestNucModels();
}

// ---- TMLTreeAnalyzeThread ----

bool TMLTreeAnalyzeThread::Initialize() {
    IMLAnalysisInfo& analysis = BeginSetUp();
    MLTreeAnalyzer->SetNoOfThreads(analysis.NumThreadsToUse());
    ApplyBLenFilter(analysis);
    if (analysis.InitialUsrOperation() == dtdoMLComputeUserTreeBLens &&
        analysis.HasTreeType(ttClock)) {
        MLTreeAnalyzer->FIsGlobalClock = true;
        analysis.SetClockType(ctGlobal);
        analysis.SetGlobalClock(true);
        analysis.SetClockLevel(clNoStdErr);
    }
    return true;
}

void TMLTreeAnalyzeThread::Search() {
    FStartTime = NowAsDays();
    if (!Initialize())
        throw Exception("Failed to initialize TMLTreeAnalyzeThread");
    FStatus = "Optimizing tree";
    OnProgress(Progress);
    TMLTreeAnalyzer& a = *MLTreeAnalyzer;
    a.OptimizeMessage = "Optimizing tree";
    if (OptimizeBLens)
        a.MakeInitialBLens();
    a.CreateMLTree();
    if (OptimizeBLens && OptimizeParams)
        a.Optimize();
    else if (OptimizeBLens)
        a.OptimizeQuietly();
    else if (OptimizeParams)
        a.OptimizeModelParameters();
    if (FAnalysis->ClockType() == ctGlobal && !Terminated()) {
        const std::int32_t n = a.GetNoOfSeqs();
        auto tree = std::make_unique<TTreeData>(n, true, true, false);
        a.GetTreeData(*tree);
        a.FIsGlobalClock = true;
        a.FGlobalClockLevel = 0;
        a.MakeClockTree(*tree, 0, false);
        TTreeList& trees =
            FAnalysis->TreeList() != nullptr ? *FAnalysis->TreeList() : FAnalysis->NewTreeList();
        if (trees.NoOfTrees() > 0)
            trees.Delete(0);
        if (auto refused = trees.Add(std::move(tree)))
            throw Exception("The clock tree does not fit the analysis's tree list.");
    }
}

// ---- The clock test ----

TClockTestResult MolecularClockTest(double lnLWithoutClock, double lnLWithClock,
                                    std::int32_t noOfOTUs, std::int32_t noOfClocks) {
    TClockTestResult r;
    r.DegreesOfFreedom = noOfOTUs - 1 - noOfClocks;
    if (r.DegreesOfFreedom < 1)
        throw Exception("The clock test has no degrees of freedom: " + std::to_string(noOfOTUs) +
                        " taxa and " + std::to_string(noOfClocks) + " clocks.");
    r.Statistic = lnLWithoutClock - lnLWithClock;
    if (r.Statistic < 0) {
        double fraction = 0, percent = 0;
        PercentDifference(lnLWithoutClock, lnLWithClock, fraction, percent);
        if (percent < 3)
            r.Statistic = 0;
    }
    if (r.Statistic < 0) {
        char text[64];
        std::snprintf(text, sizeof text, "%.3f", r.Statistic);
        throw Exception(std::string("Calculation error: Test statistic cannot be negative (was ") +
                        text + ")");
    }
    r.P = r.Statistic > 0 ? GammaQAccurate(r.DegreesOfFreedom / 2.0, r.Statistic) : 1.0;
    return r;
}

bool TMLClockTestThread::Initialize() {
    IMLAnalysisInfo& analysis = BeginSetUp();
    MLTreeAnalyzer->SetNoOfThreads(analysis.NumThreadsToUse());
    ApplyBLenFilter(analysis);
    MLTreeAnalyzer->FIsGlobalClock = true;
    analysis.SetGlobalClock(true);
    return true;
}

void TMLClockTestThread::Search() {
    FStartTime = NowAsDays();
    if (!Initialize())
        throw Exception("Failed to initialize MLClockTestThread");
    IMLAnalysisInfo& analysis = *FAnalysis;
    TMLTreeAnalyzer& a = *MLTreeAnalyzer;
    try {
        if (!a.HasInitTree())
            throw Exception("The clock test needs a user tree.");
        TTreeList& trees =
            analysis.TreeList() != nullptr ? *analysis.TreeList() : analysis.NewTreeList();
        a.InitTree->SetisSE(true);
        a.InitTree->SetisStats(false);
        trees.SetisSE(true);
        trees.SetisStats(false);
        FStatus = "Optimizing user tree";
        OnProgress(Progress);
        a.OptimizeMessage = "Optimizing user tree";
        OptimizeBLens = true;
        a.MakeInitialBLens();
        a.CreateMLTree();
        if (OptimizeParams)
            a.Optimize();
        else
            a.OptimizeQuietly();
        if (Terminated())
            return;
        trees.ValueName = "LogL";
        const std::vector<std::string> labels =
            trees.HasInternalLabels() ? trees.InternalLabels : std::vector<std::string>{""};
        TModelInfo without;
        a.GetModelInfo(without);
        a.ModelList.Add(without);
        SetStatusRow("status", "Constructing clock tree");
        const std::int32_t n = analysis.NoOfSeqs();
        const TTreeData* first = trees.NoOfTrees() > 0 ? &trees.Items(0) : a.InitTree.get();
        auto clock =
            std::make_unique<TTreeData>(n, first->isBLen(), first->isSE(), first->isStats());
        a.GetTreeData(*clock);
        std::vector<std::string> table;
        a.MakeClockTreeTable(*clock, table, analysis.OtuNames(), &labels, analysis.BootReps(),
                             true);
        // A Stop ends the clock fit early: no test is made on a tree that was
        // not fitted to its end.
        if (Terminated())
            return;
        analysis.SetClockTreeTable(std::move(table));
        const std::int32_t otus = clock->NoOfOTUs();
        // The clock tree has lengths; a user tree read without them gets them
        // too, so the list takes both.
        trees.SetisBLen(true);
        if (auto refused = trees.Add(std::move(clock)))
            throw Exception("The clock tree does not fit the analysis's tree list.");
        TModelInfo with;
        a.GetModelInfo(with);
        a.ModelList.Add(with);
        const TClockTestResult test =
            MolecularClockTest(without.LnL, with.LnL, otus, a.FNoOfClocks);
        TMLClockTestResults results;
        results.LogLikelihoodWithClock = FixedText12(with.LnL, 3);
        results.LogLikelihoodWithoutClock = FixedText12(without.LnL, 3);
        results.InvarWithClock = FloatToStrWidth(with.Invar, 0, 2);
        results.GammaWithClock = FloatToStrWidth(with.Gamma, 0, 3);
        results.InvarWithoutClock = FloatToStrWidth(without.Invar, 0, 2);
        results.GammaWithoutClock = FloatToStrWidth(without.Gamma, 0, 2);
        results.FullModelName = without.FullName;
        results.DegreesOfFreedom = std::to_string(test.DegreesOfFreedom);
        results.MolecularClockTest = FloatToStrShortest(test.P);
        analysis.SetClockTestResults(results);
        IsSuccess = true;
    } catch (const Exception& e) {
        IsSuccess = false;
        ShowMessageText(e.Message());
    }
}

} // namespace zelk
