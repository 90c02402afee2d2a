/*
 * Turns a fitted user tree into a timetree and gathers what is reported about it. FitUserTree must
 * come first, because BuildTimetree reads its trees from the analyzer and expects the model list
 * to hold the fit without a clock already. BuildTimetree then rearranges the head of the tree
 * list, computes data coverage, has the analyzer build or anchor the clock tree, and fills Table
 * and Results. The run kind decides which of these steps differ, and the analyzer and list belong
 * to the caller.
 */
#include "divtime/MRelTimeMLRun.h"

#include <memory>
#include <optional>
#include <utility>

#include "core/ZelkUtils_NV.h"
#include "divtime/MSiteCoverage.h"
#include "likelihood/MLAnalysisRuns.h"
#include "likelihood/MLProgressLatch.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

void InsertTree(TTreeList& trees, std::int32_t i, std::unique_ptr<TTreeData> tree) {
    // A non-null return from Insert is treated as a refusal of the tree.
    if (trees.Insert(i, std::move(tree)) != nullptr)
        throw Exception("The timetree does not fit the analysis's tree list.");
}

} // namespace

TRelTimeMLRun::TRelTimeMLRun(TMLTreeAnalyzer& analyzer, TTreeList& trees, TKind kind)
    : FAnalyzer(analyzer), FTrees(trees), FKind(kind) {}

bool TRelTimeMLRun::FitUserTree(bool optimizeAll, const TProgressFunc& progress) {
    TUserTreeStep step;
    step.Status = OptimizingUserTreeStatus;
    step.Report = FKind != rkAnchored;
    step.InitialBLens = FKind == rkCalTest;
    step.OptimizeAll = optimizeAll;
    // The call needs somewhere to put the model figures, but this copy is dropped; BuildTimetree
    // reads the clockless figures from the analyzer's ModelList.
    TModelInfo withoutClock;
    return FitUserTreeStep(FAnalyzer, FTrees, step, progress, withoutClock);
}

std::string TRelTimeMLRun::TimetreeStatus(std::int32_t bootReps) const {
    return bootReps < 1          ? ConstructingTimetreeStatus
           : FKind == rkAnchored ? "Constructing  bootstrap timetrees"
                                 : "Constructing bootstrap timetrees";
}

void TRelTimeMLRun::BuildTimetree(const std::vector<std::string>& names, std::int32_t bootReps,
                                  bool mergeRates, std::span<const long double> samplingTimes,
                                  std::vector<long double>* minTimes,
                                  std::vector<long double>* maxTimes,
                                  const TProgressFunc& progress) {
    TMLTreeAnalyzer& a = FAnalyzer;
    TTreeList& trees = FTrees;
    const TScopedProgress scoped(a.OnProgress, progress);

    // The timetree (T1, with statistics) and the ML tree (T2) head the list.
    const std::int32_t n = a.GetNoOfSeqs();
    auto timetree = std::make_unique<TTreeData>(n, true, true, true);
    auto mlTree = std::make_unique<TTreeData>(n, true, true, false);
    a.GetTreeData(*timetree);
    a.GetTreeData(*mlTree);
    // The references are taken before the unique_ptrs are moved into the list. Moving a pointer
    // leaves the tree where it is, so t1 and t2 stay usable while the list holds them.
    TTreeData& t1 = *timetree;
    TTreeData& t2 = *mlTree;
    // The calibration test keeps the user's tree for comparison, which puts it at index 2 after
    // both inserts. For the other kinds it is replaced, and the deletion must precede the inserts
    // while it is still at index 0.
    if (FKind != rkCalTest)
        trees.Delete(0);
    InsertTree(trees, 0, std::move(mlTree));
    // Sampling times count only when there is exactly one per taxon: with n = 10, a list of 9 or
    // 11 is ignored without an error.
    const bool useSamplingTimes =
        FKind != rkAnchored && static_cast<std::int32_t>(samplingTimes.size()) == n;
    if (useSamplingTimes)
        a.SetSamplingTimes(std::vector<long double>(samplingTimes.begin(), samplingTimes.end()));
    InsertTree(trees, 0, std::move(timetree));

    // Data coverage of the timetree's nodes, shared with the ML tree.
    TSiteCoverageComputer coverage;
    coverage.Progress = progress;
    TCoverageSites sites;
    sites.SeqStrings = &a.GetSeqs();
    sites.NoOfSeqs = n;
    sites.NoOfSites = a.GetSeqs().empty() ? 0 : static_cast<std::int32_t>(a.GetSeqs()[0].size());
    // Both branches work on the same tree, as t1 is now item 0 of the list.
    if (FKind == rkPlain)
        coverage.ComputeCoverageOfTree(sites, trees, 0);
    else
        coverage.ComputeCoverage(sites, t1);
    t2.AssignDataCoverage(t1);

    if (progress)
        progress(1, ConstructingTimetreeStatus);
    // Set before the clock step, so a caller that catches a failure from it still sees the flag.
    SequencesReleased = true;

    TMLNodeTable table;
    if (FKind == rkAnchored) {
        // Both arrays are dereferenced unchecked, so an anchored run must supply them.
        if (!a.AnchorClockTreeBootstrap(&t1, *minTimes, *maxTimes, bootReps))
            throw Exception(UnableToCalculateDivTimesMsg);
        CheckNodeTableNames(names, n);
        table = a.RelTimeTableValues();
    } else {
        CheckNodeTableNames(names, n);
        a.MakeClockTree(t1, bootReps, mergeRates);
        table = a.ClockTreeTableValues();
        if (useSamplingTimes)
            table = a.RelTimeTableValues();
    }
    Table.Values = std::move(table);
    Table.Names = names;
    if (trees.HasInternalLabels())
        Table.Labels = trees.InternalLabels;

    // Both models' figures: with the clock (entry 0) and without it (entry 1).
    TModelInfo withClock;
    a.GetModelInfo(withClock);
    // Inserting at 0 pushes the existing clockless entry to index 1. The references below are
    // taken only afterwards, since the insertion changes what each index means.
    a.ModelList.Insert(0, withClock);
    const TModelInfo& with = a.ModelList.GetModelInfo(0);
    const TModelInfo& without = a.ModelList.GetModelInfo(1);
    Results.Source = TMLClockFits::cfRelTime;
    Results.LnLWithClock = with.LnL;
    Results.LnLWithoutClock = without.LnL;
    Results.InvarWithClock = with.Invar;
    Results.GammaWithClock = with.Gamma;
    Results.InvarWithoutClock = without.Invar;
    Results.GammaWithoutClock = without.Gamma;
    Results.FullModelName = with.FullName;
}

} // namespace zelk
