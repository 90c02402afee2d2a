#include "divtime/MRelTimeML.h"

#include <memory>
#include <utility>

#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/mruntimeprogressdlg.h"
#include "divtime/IRelTimeMLAnalysisInfo.h"
#include "divtime/MCalibrationData.h"
#include "divtime/MRelTime.h"
#include "divtime/msitecoverage.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "trees/MTreeData.h"
#include "trees/MTreeDataAdapter.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

void InsertTree(TTreeList& trees, std::int32_t i, std::unique_ptr<TTreeData> tree) {
    if (trees.Insert(i, std::move(tree)) != nullptr)
        throw Exception("The timetree does not fit the analysis's tree list.");
}

} // namespace

TRelTimeMLThread::TRelTimeMLThread(TMLTreeAnalyzer* analyzer) : TMLTreeThread(analyzer) {}

IRelTimeMLAnalysisInfo& TRelTimeMLThread::TheAnalysis() {
    if (AnalysisInfo == nullptr) {
        AnalysisInfo = dynamic_cast<IRelTimeMLAnalysisInfo*>(&TakeAnalysis());
        if (AnalysisInfo == nullptr)
            throw Exception("The RelTime analysis has no analysis information to run.");
    }
    FAnalysis = AnalysisInfo;
    return *AnalysisInfo;
}

bool TRelTimeMLThread::Initialize() {
    IRelTimeMLAnalysisInfo& analysis = TheAnalysis();
    auto model = analysis.CreateSubstitutionModel(true);
    TTreeList* trees = analysis.TreeList();
    if (trees == nullptr || trees->NoOfTrees() < 1)
        return false;
    if (MLTreeAnalyzer == nullptr) {
        auto tree = std::make_unique<TTreeData>(trees->NoOfOTUs(), false, false, false);
        if (tree->NoOfOTUs() != analysis.NoOfSeqs() || !tree->Assign(trees->Items(0)))
            return false;
        auto analyzer = std::make_unique<TMLTreeAnalyzer>(analysis.SeqStrings(), std::move(tree),
                                                          std::move(model));
        analyzer->SeqNames = analysis.OtuNames();
        AdoptAnalyzer(analysis, std::move(analyzer));
    }
    ApplyRelTimeMLSettings(*MLTreeAnalyzer, analysis.NumThreadsToUse(), analysis.ClockLevel(),
                           analysis.MLBLensFilter());
    InstallProgress(
        [this](std::int32_t p, const std::string& s) { return AnalyzerProgress(p, s); });
    analysis.SetGlobalClock(true);
    trees->Items(0).SetisSE(true);
    if (!trees->isBLen())
        trees->SetisBLen(true);
    return true;
}

void TRelTimeMLThread::SetPercent(std::int32_t percent) {
    if (ProgressDlg != nullptr)
        Synchronize([this, percent] { ProgressDlg->UpdatePercent(percent); });
}

void TRelTimeMLThread::Search() {
    RunSearch(rkPlain);
}

void TRelTimeMLThread::RunSearch(TRunKind kind, std::vector<long double>* minTimes,
                                 std::vector<long double>* maxTimes) {
    try {
        RunSteps(kind, minTimes, maxTimes);
    } catch (...) {
        IsSuccess = false;
        throw;
    }
}

void TRelTimeMLThread::RunSteps(TRunKind kind, std::vector<long double>* minTimes,
                                std::vector<long double>* maxTimes) {
    FStartTime = NowAsDays();
    if (!Initialize())
        throw Exception(kind == rkCalTest ? "Failed to initialize TCaltestThread"
                                          : "Failed to initialize TReltimeMLThread");
    IRelTimeMLAnalysisInfo& analysis = *AnalysisInfo;
    TMLTreeAnalyzer& a = *MLTreeAnalyzer;
    TTreeList& trees = *analysis.TreeList();

    // The maximum-likelihood fit of the user tree.
    a.InitTree->SetisSE(true);
    a.InitTree->SetisStats(false);
    trees.SetisSE(true);
    trees.SetisStats(false);
    FStatus = OptimizingUserTreeStatus;
    if (kind != rkAnchored)
        OnProgress(Progress);
    a.OptimizeMessage = OptimizingUserTreeStatus;
    analysis.SetMergeRates(MergeRates);
    if (kind == rkCalTest)
        a.MakeInitialBLens();
    a.CreateMLTree();
    if (OptimizeWithProgress)
        a.Optimize();
    else
        a.OptimizeQuietly();
    if (Terminated()) {
        IsSuccess = false;
        return;
    }
    trees.ValueName = "LogL";
    TModelInfo withoutClock;
    a.GetModelInfo(withoutClock);
    a.ModelList.Add(withoutClock);

    // The timetree (T1, with statistics) and the ML tree (T2) head the list.
    const std::int32_t bootReps = analysis.BootReps();
    SetStatusRow("status", bootReps < 1         ? ConstructingTimetreeStatus
                           : kind == rkAnchored ? "Constructing  bootstrap timetrees"
                                                : "Constructing bootstrap timetrees");
    const std::int32_t n = a.GetNoOfSeqs();
    auto timetree = std::make_unique<TTreeData>(n, true, true, true);
    auto mlTree = std::make_unique<TTreeData>(n, true, true, false);
    a.GetTreeData(*timetree);
    a.GetTreeData(*mlTree);
    TTreeData& t1 = *timetree;
    TTreeData& t2 = *mlTree;
    if (kind != rkCalTest)
        trees.Delete(0);
    InsertTree(trees, 0, std::move(mlTree));
    const bool useSamplingTimes =
        kind != rkAnchored && static_cast<std::int32_t>(SamplingTimes.size()) == n;
    if (useSamplingTimes)
        a.SamplingTimes = SamplingTimes;
    InsertTree(trees, 0, std::move(timetree));

    // Data coverage of the timetree's nodes, shared with the ML tree.
    TSiteCoverageComputer coverage;
    coverage.Progress = [this](std::int32_t p, const std::string& s) {
        return AnalyzerProgress(p, s);
    };
    TCoverageSites sites;
    sites.SeqStrings = &a.GetSeqs();
    sites.NoOfSeqs = n;
    sites.NoOfSites = a.GetSeqs().empty() ? 0 : static_cast<std::int32_t>(a.GetSeqs()[0].size());
    if (kind == rkPlain)
        coverage.ComputeCoverageOfTree(sites, trees, 0);
    else
        coverage.ComputeCoverage(sites, t1);
    t2.AssignDataCoverage(t1);

    FStatus = ConstructingTimetreeStatus;
    SetStatusRow(StatusRow, ConstructingTimetreeStatus);
    SetPercent(1);
    analysis.ReleaseSequences();

    const std::vector<std::string>* labels =
        trees.HasInternalLabels() ? &trees.InternalLabels : nullptr;
    const std::vector<std::string>& names = analysis.OtuNames();
    std::vector<std::string> table;
    if (kind == rkAnchored) {
        IsSuccess = a.AnchorClockTreeBootstrap(&t1, *minTimes, *maxTimes, bootReps);
        if (!IsSuccess)
            throw Exception(UnableToCalculateDivTimesMsg);
        a.MakeRelTimeTable(table, names, labels);
    } else {
        a.MakeClockTreeTable(t1, table, names, labels, bootReps, MergeRates);
        if (useSamplingTimes) {
            table.clear();
            a.MakeRelTimeTable(table, names, labels);
        }
    }
    analysis.SetResultTable(std::move(table));

    // Both models' figures: with the clock (entry 0) and without it (entry 1).
    TModelInfo withClock;
    a.GetModelInfo(withClock);
    a.ModelList.Insert(0, withClock);
    const TModelInfo& with = a.ModelList.GetModelInfo(0);
    const TModelInfo& without = a.ModelList.GetModelInfo(1);
    TMLClockTestResults results;
    results.LogLikelihoodWithClock = FixedText12(with.LnL, 3);
    results.LogLikelihoodWithoutClock = FixedText12(without.LnL, 3);
    results.InvarWithClock = FloatToStrWidth(with.Invar, 0, 2);
    results.GammaWithClock = FloatToStrWidth(with.Gamma, 0, 2);
    results.InvarWithoutClock = FloatToStrWidth(without.Invar, 0, 2);
    results.GammaWithoutClock = FloatToStrWidth(without.Gamma, 0, 2);
    results.FullModelName = with.FullName;
    analysis.SetClockTestResults(results);
    CheckTrees(trees);
    SetPercent(100);
}

// ---- Anchored by calibrations -------------------------------------------------------

void TAnchoredRelTimeMLThread::Search() {
    RunSearch(rkAnchored, &MinTimes, &MaxTimes);
}

// ---- An existing clock tree anchored --------------------------------------------------

void TAnchorMLReltimeTreeThread::Search() {
    try {
        FStatus = AnchoringTimetreeStatus;
        SetStatusRow(StatusRow, AnchoringTimetreeStatus);
        SetPercent(1);
        if (MLTreeAnalyzer == nullptr)
            throw Exception("The timetree to anchor has no analyzer.");
        if (Calibrations == nullptr)
            throw Exception("The timetree has no calibrations to be anchored to.");
        Calibrations->PrepareDivTimeArrays(MinTimes, MaxTimes, TheAnalysis().NoOfSeqs(), false);
        IsSuccess = MLTreeAnalyzer->AnchorClockTree(Tree, MinTimes, MaxTimes);
        if (!IsSuccess)
            throw Exception(UnableToCalculateDivTimesMsg);
    } catch (...) {
        IsSuccess = false;
        throw;
    }
}

// ---- The calibration test -----------------------------------------------------------

void TCalTestThread::Search() {
    RunSearch(rkCalTest);
}

namespace {

void MakeNodes(TOwnedSimpleTreeNodes& store, std::int32_t count) {
    store.Owned.clear();
    store.Nodes.clear();
    for (std::int32_t k = 0; k < count; ++k) {
        auto node = std::make_unique<TSimpleTreeNode>();
        node->NodeId = k;
        store.Nodes.push_back(node.get());
        store.Owned.push_back(std::move(node));
    }
}

// The tree's nodes into store when check passes on them, else message.
template <class TCheck>
void StoreNodes(const TTreeData& tree, bool rooted, TCheck check, const char* message,
                TOwnedSimpleTreeNodes& store) {
    TSimpleTreeDataAdapter adapter;
    adapter.SetTreeData(tree, rooted);
    if (!check(adapter))
        throw Exception(message);
    TSimpleTreeNodeArray nodes;
    adapter.GetNodes(nodes);
    CloneSimpleTreeNodeArray(nodes, store.Nodes);
}

} // namespace

void TCalTestThread::CheckTrees(TTreeList& trees) {
    const std::int32_t count = 2 * trees.NoOfOTUs() - 1;
    MakeNodes(UserTreeNodes, count);
    MakeNodes(RelTimeTreeNodes, count);
    MakeNodes(MLTreeNodes, count);
    const auto linearized = [](TSimpleTreeDataAdapter& t) { return t.IsLinearized(); };
    StoreNodes(trees.Items(2), trees.isRooted, linearized, "User-provided tree is not linearized",
               UserTreeNodes);
    StoreNodes(trees.Items(0), true, linearized, "Divergence times not found in reltime tree",
               RelTimeTreeNodes);
    StoreNodes(
        trees.Items(1), false,
        [](TSimpleTreeDataAdapter& t) { return t.ComputePatristicDistances(); },
        "User tree does not have valid branch lengths. This is a bug", MLTreeNodes);
}

} // namespace zelk
