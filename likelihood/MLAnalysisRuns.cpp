/*
 * Runs the model test, the fit of a given tree and the clock test on an analyzer, routing its
 * progress through a latch where a Stop must end the run between steps. The clock test has a fixed
 * order: FitWithoutClock stores the free fit's figures and labels, and FitWithClock then builds
 * the clock tree and compares its likelihood with them. FitUserTreeStep does the first half,
 * MolecularClockTest the statistics.
 */
#include "likelihood/MLAnalysisRuns.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLProgressLatch.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {

std::string FixedText12(long double value, std::int32_t decimals) {
    const double x = static_cast<double>(value);
    if (!std::isfinite(x))
        return FloatToStrShortest(x);
    const double a = std::fabs(x);
    // Digits before the point: 1234.5 has a log10 of about 3.09, giving 4. Values below 1 count as
    // one digit, which also keeps zero away from log10.
    const std::int32_t whole =
        a < 1.0 ? 1 : static_cast<std::int32_t>(std::floor(std::log10(a))) + 1;
    // Thirteen or more whole digits switch to scientific form, one digit before the point and
    // eleven after it.
    if (whole > 12) {
        char text[40];
        std::snprintf(text, sizeof text, "%.11E", x);
        return text;
    }
    // Twelve significant digits, then zeros up to the decimals asked for.
    const std::int32_t shown = std::min(decimals, 12 - whole);
    std::string text = FloatToStrWidth(x, 0, shown);
    if (shown < decimals) {
        // With no decimals shown the text has no point yet, so it is added before the zeros.
        if (shown == 0)
            text += '.';
        text.append(static_cast<std::size_t>(decimals - shown), '0');
    }
    return text;
}

// ---- The model test ----

void RunModelTest(TMLTreeAnalyzer& analyzer, const TProgressFunc& progress) {
    const TScopedProgress scoped(analyzer.OnProgress, progress);
    if (dynamic_cast<const TProteinMatrixModel*>(analyzer.GetModel()) != nullptr)
        analyzer.TestProteinModels();
    else
        analyzer.TestNucModels();
}

// ---- The fit of a given tree ----

bool RunUserTreeFit(TMLTreeAnalyzer& a, const TUserTreeFit& fit, TTreeList& trees,
                    const TProgressFunc& progress) {
    // The latch is declared before the scoped callback and so destroyed after it: the analyzer
    // never keeps a callback into a dead latch.
    TProgressLatch latch(progress);
    const TScopedProgress scoped(a.OnProgress, latch.Func());
    // The first report tells what runs; its answer is left to the fit's own.
    latch.Report(0, "Optimizing tree");
    a.OptimizeMessage = "Optimizing tree";
    // As in the step below: a Stop while the start is made ends the fit.
    if (fit.OptimizeBLens) {
        a.MakeInitialBLens();
        if (latch.Ask())
            return false;
    }
    a.CreateMLTree();
    if (latch.Ask())
        return false;
    // With neither flag set nothing is fitted, and the tree made by CreateMLTree stands as it is.
    if (fit.OptimizeBLens && fit.OptimizeParams)
        a.Optimize();
    else if (fit.OptimizeBLens)
        a.OptimizeQuietly();
    else if (fit.OptimizeParams)
        a.OptimizeModelParameters();
    if (!fit.GlobalClockTree)
        return !latch.Poll();
    if (latch.Poll())
        return false;
    const std::int32_t n = a.GetNoOfSeqs();
    // The flags ask for branch lengths and standard errors but no statistics.
    auto tree = std::make_unique<TTreeData>(n, true, true, false);
    a.GetTreeData(*tree);
    a.SetClock(true, 0);
    a.MakeClockTree(*tree, 0, false);
    // The old tree goes only after the clock tree is built, so a Stop noticed before that leaves
    // the list unchanged.
    if (trees.NoOfTrees() > 0)
        trees.Delete(0);
    if (auto refused = trees.Add(std::move(tree)))
        throw Exception("The clock tree does not fit the analysis's tree list.");
    return !latch.Stopped();
}

// ---- The fit that begins the clock test and RelTime ----

bool FitUserTreeStep(TMLTreeAnalyzer& a, TTreeList& trees, const TUserTreeStep& step,
                     const TProgressFunc& progress, TModelInfo& fitted) {
    TProgressLatch latch(progress);
    const TScopedProgress scoped(a.OnProgress, latch.Func());
    a.InitTree->SetisSE(true);
    a.InitTree->SetisStats(false);
    trees.SetisSE(true);
    trees.SetisStats(false);
    if (step.Report)
        latch.Report(0, step.Status);
    a.OptimizeMessage = step.Status;
    // The start's lengths and the likelihood tree take a while before the
    // fit asks for Stop itself: a Stop meanwhile ends the step after each.
    if (step.InitialBLens) {
        a.MakeInitialBLens();
        if (latch.Ask())
            return false;
    }
    a.CreateMLTree();
    if (latch.Ask())
        return false;
    if (step.OptimizeAll)
        a.Optimize();
    else
        a.OptimizeQuietly();
    // Checked before anything is recorded: a stopped step leaves fitted and ModelList as they
    // were.
    if (latch.Poll())
        return false;
    trees.ValueName = "LogL";
    a.GetModelInfo(fitted);
    a.ModelList.Add(fitted);
    return true;
}

// ---- The clock test ----

TClockTestResult MolecularClockTest(double lnLWithoutClock, double lnLWithClock,
                                    std::int32_t noOfOTUs, std::int32_t noOfClocks) {
    TClockTestResult r;
    // Ten taxa and one clock give 8 degrees of freedom; two taxa with one clock give 0 and raise
    // the exception.
    r.DegreesOfFreedom = noOfOTUs - 1 - noOfClocks;
    if (r.DegreesOfFreedom < 1)
        throw Exception("The clock test has no degrees of freedom: " + std::to_string(noOfOTUs) +
                        " taxa and " + std::to_string(noOfClocks) + " clocks.");
    r.Statistic = lnLWithoutClock - lnLWithClock;
    // The free model contains the clock model, so a negative value can only come from an imperfect
    // fit. With -1000 without the clock and -999.5 with it, the statistic is -0.5, far below 3
    // percent, and becomes 0.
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
    // The chi-square tail of 2D is the upper incomplete gamma function at half the degrees of
    // freedom and half of 2D, hence D itself is passed. For 8 degrees and D = 7.75 this is Q(4,
    // 7.75), about 0.05.
    r.P = r.Statistic > 0 ? GammaQAccurate(r.DegreesOfFreedom / 2.0, r.Statistic) : 1.0;
    return r;
}

TMLClockTest::TMLClockTest(TMLTreeAnalyzer& analyzer, TTreeList& trees, bool optimizeParams)
    : FAnalyzer(analyzer), FTrees(trees), FOptimizeParams(optimizeParams) {}

bool TMLClockTest::FitWithoutClock(const TProgressFunc& progress) {
    if (!FAnalyzer.HasInitTree())
        throw Exception("The clock test needs a user tree.");
    TUserTreeStep step;
    step.Status = "Optimizing user tree";
    step.OptimizeAll = FOptimizeParams;
    if (!FitUserTreeStep(FAnalyzer, FTrees, step, progress, FWithout))
        return false;
    // Taken now, before the clock tree joins the list, for the node table that FitWithClock fills.
    FLabels = FTrees.HasInternalLabels() ? FTrees.InternalLabels : std::vector<std::string>{""};
    return true;
}

bool TMLClockTest::FitWithClock(const std::vector<std::string>& names, std::int32_t bootReps,
                                const TProgressFunc& progress) {
    TMLTreeAnalyzer& a = FAnalyzer;
    TProgressLatch latch(progress);
    const TScopedProgress scoped(a.OnProgress, latch.Func());
    const std::int32_t n = a.GetNoOfSeqs();
    // The clock tree copies the kind of the list's first tree, or of the analyzer's user tree when
    // the list is empty.
    const TTreeData* first = FTrees.NoOfTrees() > 0 ? &FTrees.Items(0) : a.InitTree.get();
    auto clock = std::make_unique<TTreeData>(n, first->isBLen(), first->isSE(), first->isStats());
    a.GetTreeData(*clock);
    // Done before MakeClockTree so that a wrong name list fails before the long computation.
    CheckNodeTableNames(names, n);
    a.MakeClockTree(*clock, bootReps, true);
    TMLNodeTable table = a.ClockTreeTableValues();
    // A Stop ends the clock fit early: no test is made on a tree that was
    // not fitted to its end.
    if (latch.Stopped() || latch.Poll())
        return false;
    Table.Values = std::move(table);
    Table.Names = names;
    Table.Labels = FLabels;
    // Read here because the tree is moved into the list below.
    const std::int32_t otus = clock->NoOfOTUs();
    // The clock tree has lengths; a user tree read without them gets them
    // too, so the list takes both.
    FTrees.SetisBLen(true);
    if (auto refused = FTrees.Add(std::move(clock)))
        throw Exception("The clock tree does not fit the analysis's tree list.");
    // The analyzer now holds the clock fit, so these figures are the ones with the clock; FWithout
    // must come from an earlier FitWithoutClock on the same analyzer.
    TModelInfo with;
    a.GetModelInfo(with);
    a.ModelList.Add(with);
    const TClockTestResult test = MolecularClockTest(FWithout.LnL, with.LnL, otus, a.FNoOfClocks);
    // Filled only once the test has succeeded: if it raises, Results keeps its earlier values,
    // while the table, the tree and the ModelList entry are already in place.
    TMLClockFits& results = Results;
    results.Source = TMLClockFits::cfClockTest;
    results.LnLWithClock = with.LnL;
    results.LnLWithoutClock = FWithout.LnL;
    results.InvarWithClock = with.Invar;
    results.GammaWithClock = with.Gamma;
    results.InvarWithoutClock = FWithout.Invar;
    results.GammaWithoutClock = FWithout.Gamma;
    results.FullModelName = FWithout.FullName;
    results.DegreesOfFreedom = test.DegreesOfFreedom;
    results.P = test.P;
    return true;
}

} // namespace zelk
