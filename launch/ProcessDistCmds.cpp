// The distance and selection-test launcher: pairwise distances, group and
// overall means, diversity measures, and the codon-based Z-test and Fisher's
// exact test. The estimator runs on the calling thread; the results go to a
// matrix window and everything else the launcher made is freed on return.
#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/ZelkConsts.h"
#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkVerConsts.h"
#include "distance/MSeqDistBase.h"
#include "launch/AnalysisLaunchers.h"
#include "launch/DistTestProbability.h"
#include "launch/MLaunchFrame.h"
#include "launch/SeqDistSetup.h"
#include "options/MDistPack.h"
#include "results/MDisplayMatrix.h"
#include "results/ResultWindows.h"

namespace zelk {

namespace {

// The scope of the results: the option code of the analysis (a test's is
// taken from its distance pack).
TDistTreeDlgOption ResultScope(TDistTreeDlgOption option, const TDistPack& pack, bool isTest) {
    if (!isTest)
        return option;
    // A test takes the first scope its distance pack names, in this order: a pack that holds both
    // gdPairwise and gdOverallMean gives pairwise results. A pack with none of the three raises
    // before anything is computed.
    if (pack.HasDistType(gdPairwise))
        return dtdoPairwiseDist;
    if (pack.HasDistType(gdOverallMean))
        return dtdoOverallMean;
    if (pack.HasDistType(gdWithinGroupMean))
        return dtdoWithinGroupMean;
    throw Exception("The selection test names no scope: choose pairwise, overall or "
                    "within-group values");
}

// True for the scopes whose result is one number, kept in MeanD and MeanV. The range comparison
// relies on the order of the enumeration: an option inserted between its two ends would count as a
// single value too.
bool IsSingleValueScope(TDistTreeDlgOption scope) {
    return scope == dtdoOverallMean ||
           (scope >= dtdoAvgDiversityWithinSubPops && scope <= dtdoPropOfInterPopDiversity);
}

// Decides whether the estimator gets the group count and the group ids.
// dtdoAvgDiversityForEntirePop falls to the default although it is a diversity scope, as do the
// pairwise and overall mean scopes.
bool UsesGroups(TDistTreeDlgOption scope) {
    switch (scope) {
    case dtdoWithinGroupMean:
    case dtdoBetweenGroupMean:
    case dtdoNetGroupMean:
    case dtdoAvgDiversityWithinSubPops:
    case dtdoInterPopDiversity:
    case dtdoPropOfInterPopDiversity:
        return true;
    default:
        return false;
    }
}

// Each title starts with ": " because it is appended straight to the program version in the window
// caption. An empty string leaves the version standing alone.
std::string ScopeTitle(TDistTreeDlgOption scope, const TDistPack& pack, bool isTest) {
    if (isTest) {
        // A test is titled by its hypothesis and not by its scope, so a pairwise and an overall
        // Z-test of one kind share a title.
        if (pack.HasDistType(gdExactTest))
            return ": Test Selection: Fisher's Exact Test";
        if (pack.HasDistType(gdNeutralEvolTest))
            return ": Z-Test of Neutral Evolution";
        if (pack.HasDistType(gdPosSelTest))
            return ": Z-Test of Positive Selection";
        if (pack.HasDistType(gdPurifySelTest))
            return ": Z-Test of Purifying Selection";
        return std::string();
    }
    switch (scope) {
    case dtdoPairwiseDist:
        return ": Pairwise Distances";
    case dtdoOverallMean:
        return ": Overall mean distance";
    case dtdoWithinGroupMean:
        return ": Within Mean Group Distance";
    case dtdoBetweenGroupMean:
        return ": Between Group Mean Distance";
    case dtdoNetGroupMean:
        return ": Net Between Group Mean Distances";
    case dtdoAvgDiversityWithinSubPops:
        return ": Mean Diversity Within Subpopulations";
    case dtdoAvgDiversityForEntirePop:
        return ": Mean Diversity in Entire Population";
    case dtdoInterPopDiversity:
        return ": Mean Interpopulational Diversity";
    case dtdoPropOfInterPopDiversity:
        return ": Coefficient of Differentiation";
    default:
        return std::string();
    }
}

// The results of one scope: a lower triangle (pairs or groups), an array
// (within groups) or one value, each with its variances when asked for.
struct TDistResults {
    // WireResults hands the estimator the addresses of members of this struct, so an instance has
    // to stay where it is until the estimator has run. Only the members of the chosen scope get
    // filled.
    TSquareMatrix D, V;
    std::vector<double> ArrayD, ArrayV;
    double MeanD = 0.0, MeanV = 0.0;
    // Says whether the variance members mean anything; the functions below test it before they
    // read V, ArrayV or MeanV.
    bool HasV = false;
};

// Single-value scopes need no allocation, since MeanD and MeanV are plain members that start at 0.
// A variance matrix or array is made with the same size as its values, so one index serves both.
TDistResults AllocateResults(TDistTreeDlgOption scope, std::int32_t noOfSeqs, std::int32_t noOfGps,
                             bool withVariances) {
    TDistResults r;
    r.HasV = withVariances;
    if (scope == dtdoPairwiseDist || scope == dtdoBetweenGroupMean || scope == dtdoNetGroupMean) {
        // The matrix has a row per sequence or per group: 10 sequences in 3 groups give 10 rows
        // for pairwise distances and 3 for between-group means.
        const std::int32_t rows = scope == dtdoPairwiseDist ? noOfSeqs : noOfGps;
        r.D = NewPointerMatrix(rows, false);
        if (withVariances)
            r.V = NewPointerMatrix(rows, false);
    } else if (scope == dtdoWithinGroupMean) {
        r.ArrayD = NewPointerArray(noOfGps);
        if (withVariances)
            r.ArrayV = NewPointerArray(noOfGps);
    }
    return r;
}

// Points the estimator at the storage that AllocateResults made for the same scope, so both must
// be called with one scope and the branches of the two must agree. For matrices and single values,
// a null variance pointer stands for no variances.
void WireResults(TSeqDistBase& estimator, TDistTreeDlgOption scope, TDistResults& r) {
    switch (scope) {
    case dtdoPairwiseDist:
        estimator.FD = &r.D;
        estimator.FV = r.HasV ? &r.V : nullptr;
        break;
    case dtdoWithinGroupMean:
        estimator.FWithinGpD = r.ArrayD;
        if (r.HasV)
            estimator.FWithinGpV = r.ArrayV;
        break;
    case dtdoBetweenGroupMean:
    case dtdoNetGroupMean:
        estimator.FBetweenGpD = &r.D;
        estimator.FBetweenGpV = r.HasV ? &r.V : nullptr;
        break;
    default:
        // Takes the overall mean and the diversity scopes, which have no case of their own.
        estimator.FMeanD = &r.MeanD;
        estimator.FMeanV = r.HasV ? &r.MeanV : nullptr;
        break;
    }
}

// Replaces every result of the scope by its test probability and its
// variance by the statistic.
void ConvertTestResults(TDistTreeDlgOption scope, const TDistPack& pack, TDistResults& r) {
    // Exact test results pass through as the estimator left them. This return stands before the
    // variance check, so such a test may run without a variance method.
    if (pack.HasDistType(gdExactTest))
        return;
    // Without variances V and ArrayV were never allocated, so the loops below would index empty
    // storage.
    if (!r.HasV)
        throw Exception("The selection test needs a variance method");
    // The random test has its own probability function, used for pairwise results only; in another
    // scope the pack goes on to the general conversion below.
    if (pack.HasDistType(gdTestRandom) && scope == dtdoPairwiseDist) {
        // Starting at row 1 with j below i visits each pair once and skips the diagonal: 4
        // sequences give 3 rows and 6 pairs.
        for (std::int32_t i = 1; i < r.D.Dim(); ++i)
            for (std::int32_t j = 0; j < i; ++j) {
                const TTestOutcome o = RandomTestProbability(r.D[i][j], r.V[i][j]);
                r.D[i][j] = o.Probability;
                r.V[i][j] = o.Statistic;
            }
        return;
    }
    // Only the neutrality test asks for a two-sided probability; the other tests that get here are
    // one-sided.
    const bool twoSided = pack.HasDistType(gdNeutralEvolTest);
    // Both inputs are read before either is overwritten, because d and v are references to the
    // stored results themselves. Converting the same results twice would therefore treat
    // probabilities as distances.
    const auto convert = [twoSided](double& d, double& v) {
        const TTestOutcome o = ComputeTestProbability(d, v, twoSided);
        d = o.Probability;
        v = o.Statistic;
    };
    if (scope == dtdoWithinGroupMean) {
        for (std::size_t k = 0; k < r.ArrayD.size(); ++k)
            convert(r.ArrayD[k], r.ArrayV[k]);
    } else if (IsSingleValueScope(scope)) {
        convert(r.MeanD, r.MeanV);
    } else {
        // ResultScope gives a test only pairwise, overall or within-group scope, so for tests this
        // branch means the pairwise matrix.
        for (std::int32_t i = 1; i < r.D.Dim(); ++i)
            for (std::int32_t j = 0; j < i; ++j)
                convert(r.D[i][j], r.V[i][j]);
    }
}

// The group name of each group: that of the first taxon in it.
std::vector<std::string> GroupNames(const TAnalysisInfo& info) {
    // The count is raised to at least 0 before the cast, since a negative number would turn into a
    // huge unsigned size.
    std::vector<std::string> names(static_cast<std::size_t>(std::max(info.NoOfGps(), 0)));
    // A separate flag marks a group as named, so an empty name from its first taxon is kept and
    // not replaced by that of a later one.
    std::vector<bool> named(names.size(), false);
    for (std::size_t t = 0; t < info.MyGpIds.size() && t < info.MyIncludedOtus.size(); ++t) {
        // Ids that are negative or beyond the group count are skipped. With ids 1, -1, 0, 1 and
        // two groups, group 1 is named by the first taxon, group 0 by the third, and the fourth
        // changes nothing.
        const std::int32_t g = info.MyGpIds[t];
        if (g < 0 || static_cast<std::size_t>(g) >= names.size() || named[g])
            continue;
        names[g] = info.MyIncludedOtus[t]->GpName;
        named[g] = true;
    }
    return names;
}

// Has to run after the model's ComputationType was set from the pack, because the diversity branch
// replaces that value.
void LabelModel(TD_DisplayMatrix& model, const TAnalysisInfo& info, TDistTreeDlgOption scope) {
    if (scope == dtdoPairwiseDist) {
        model.SetNoOfTaxa(info.NoOfSeqs());
        for (std::int32_t i = 0; i < info.NoOfSeqs(); ++i)
            model.SetTaxonName(i, info.MyIncludedOtus[static_cast<std::size_t>(i)]->Name);
        if (info.NoOfGps() > 0) {
            // For pairwise results the group names are stored per taxon: entry i is the group of
            // taxon i, so the count is the number of sequences and names may repeat.
            model.SetNoOfGroups(info.NoOfSeqs());
            for (std::int32_t i = 0; i < info.NoOfSeqs(); ++i)
                model.SetGroupName(i, info.MyIncludedOtus[static_cast<std::size_t>(i)]->GpName);
        }
    } else if (scope == dtdoOverallMean) {
        model.SetNoOfGroups(1);
        model.SetGroupName(0, "Overall");
    } else if (IsSingleValueScope(scope)) {
        // Diversity values are presented as an overall mean whatever computation type the pack
        // reported.
        model.ComputationType = gdOverallMean;
        model.SetNoOfGroups(1);
        model.SetGroupName(0, "Diversity");
    } else {
        const std::vector<std::string> names = GroupNames(info);
        model.SetNoOfGroups(static_cast<std::int32_t>(names.size()));
        for (std::size_t g = 0; g < names.size(); ++g)
            model.SetGroupName(static_cast<std::int32_t>(g), names[g]);
    }
}

// Hands the results to the model; the variances of a non-test become
// standard errors first.
void HandOverResults(TD_DisplayMatrix& model, TDistTreeDlgOption scope, TDistResults& r,
                     bool isTest) {
    // For a test the second values already hold statistics from ConvertTestResults, so no root is
    // taken. Otherwise a variance of 0.0004 becomes a standard error of 0.02.
    if (r.HasV && !isTest) {
        // V is allocated only for the matrix scopes; it stays empty for arrays and single values.
        if (!r.V.Empty())
            SqrtMatrixEntries(r.V, r.V.Dim(), false);
        SqrtArrayEntries(r.ArrayV);
        // A zero or negative variance is left as it is, since the root of a negative number would
        // be NaN.
        if (r.MeanV > 0.0)
            r.MeanV = std::sqrt(r.MeanV);
    }
    if (scope == dtdoWithinGroupMean) {
        // The arrays are moved out, so the results must not be read again after this call.
        model.Values = std::move(r.ArrayD);
        if (r.HasV)
            model.SecondValues = std::move(r.ArrayV);
    } else if (IsSingleValueScope(scope)) {
        model.Values = {r.MeanD};
        if (r.HasV)
            model.SecondValues = {r.MeanV};
    } else {
        model.ValueMatrix = LowerTriangleRows(r.D);
        if (r.HasV)
            model.SecondMatrix = LowerTriangleRows(r.V);
    }
}

// The exact test is looked for first. A test whose pack has neither type gets the plain distance
// template.
const char* TemplateName(const TDistPack& pack, bool isTest) {
    if (isTest && pack.HasDistType(gdExactTest))
        return "Fishers_Exact_Test.htm";
    if (isTest && pack.HasDistType(gdZSelectionTest))
        return "Codon_based_Z_test.htm";
    return "Distance_Matrix.htm";
}

// The computing path after a confirmed options step.
void RunDistanceComputation(TLaunchFrame& frame, TDistTreeDlgOption option) {
    TAnalysisInfo& info = frame.Analysis();
    TRuntimeProgress& progress = frame.Progress();
    if (!info.MyDistPack)
        throw Exception("The analysis holds no distance options");
    const TDistPack& pack = *info.MyDistPack;

    const bool isTest = option == dtdoSelectionZTest || option == dtdoSelectionExactTest;
    const TDistTreeDlgOption scope = ResultScope(option, pack, isTest);
    frame.ShowPreparingData();

    // The subset is taken before the site count is read, and a count below 1 ends the run here,
    // before results are allocated.
    TSeqSubset subset = TakeAnalysisSubset(info);
    if (info.NoOfSites() < 1)
        RaiseErrorMessage(HC_No_Common_Sites, NoCommonSitesMessage(), true);
    progress.AddAnalysisOptions("No. of Sites", std::to_string(info.NoOfSites()));

    const bool withVariances = pack.VarType() != gdNone;
    // Declared before the estimator and so destroyed after it, which keeps the storage alive for
    // as long as the estimator may point to it.
    TDistResults results = AllocateResults(scope, info.NoOfSeqs(), info.NoOfGps(), withVariances);

    std::unique_ptr<TSeqDistBase> estimator = CreateSeqDistEstimator(pack);
    SetUpMatrixEstimator(*estimator, progress, pack, subset.Seqs);
    if (UsesGroups(scope)) {
        estimator->FNoOfGps = info.NoOfGps();
        estimator->FGpId = info.MyGpIds;
    }
    WireResults(*estimator, scope, results);

    progress.MeasureAnalysisOptions();
    progress.UpdateRunStatusInfo("Status", "Computing distances");
    estimator->FNoOfSites = info.NoOfSites();
    RunSeqDistEstimator(*estimator, pack);

    progress.UpdateRunStatusInfo("Status", "Preparing display of results");
    auto model = std::make_unique<TD_DisplayMatrix>();
    // A named local lives until this function returns, well after the model has moved to the
    // dialog. As an unnamed temporary it would end on this very line.
    const TDisplayMatrixAnalysisLink link(*model, info);
    auto viewState = std::make_unique<TVS_DisplayMatrix>();
    // The model gets a plain pointer while the unique_ptr keeps ownership. Moving that unique_ptr
    // into the dialog later does not change the object's address, so the pointer still fits.
    model->SetViewState(viewState.get());

    if (!isTest) {
        model->ValueCaption = pack.Acronym();
        progress.AddAnalysisOptions(pack.Acronym(), "Estimate");
        if (!withVariances) {
            model->NoSecondValue = true;
        } else {
            model->SecondCaption = "S.E.";
            progress.AddAnalysisOptions("S.E", "Standard error");
        }
    } else {
        model->ShowsStatistic = true;
        model->ValueCaption = "Prob";
        model->SecondCaption = "Stat";
        progress.AddAnalysisOptions("Prob (black)",
                                    "Probability computed (must be <0.05 for hypothesis "
                                    "rejection at 5% level [yellow backgroud])");
        if (withVariances)
            progress.AddAnalysisOptions("Stat (blue)",
                                        "Statistic used to compute the probability (blue).");
    }
    model->CaptionGenerator->LoadTemplate(TemplateName(pack, isTest));
    model->DataTitle = ActiveDataTitle();
    // Comes after the last option was added above, so the model gets the complete list.
    model->SetAnalysisOptions(progress.AnalysisOptions());
    model->MethodName = pack.Name();
    model->ComputationType = pack.ComputationType();
    model->IsTestOrDifference = isTest || pack.IsDiffSynNonsynTest();
    model->IsSelectionTest = isTest;

    // The conversion must come before HandOverResults, which moves or copies the results into the
    // model.
    if (isTest)
        ConvertTestResults(scope, pack, results);
    LabelModel(*model, info, scope);
    HandOverResults(*model, scope, results, isTest);
    model->Prepare();

    // The reference is taken before the move below leaves the unique_ptr empty; the caption
    // generator is still reached through it afterwards.
    TD_DisplayMatrix& shown = *model;
    IDisplayMatrixDlg& dialog = *ResultWindowFactory().CreateDisplayMatrixDlg();
    dialog.SetMatrixData(std::move(model));
    dialog.SetViewState(std::move(viewState));
    if (IsSingleValueScope(scope) && scope != dtdoOverallMean)
        dialog.SetDisplayKind(14);
    dialog.SetCaption(ZelkShortVersion() + ScopeTitle(scope, pack, isTest));
    shown.CaptionGenerator->AssignData(pack);
    shown.CaptionGenerator->AssignData(shown);
    shown.CaptionGenerator->AssignData(dialog);
    shown.CaptionGenerator->AssignData(info);
    dialog.Show();
    // The data file name is added to the caption as it reads after Show, giving the version, the
    // scope title and then the file name in parentheses.
    dialog.SetCaption(dialog.Caption() + " (" + info.DataFilename + ")");
    info.AnalysisSummary->CompleteSummary(info);
}

} // namespace

// The frame is declared outside the lambda, so the analysis and the progress it holds outlast the
// whole guarded body. Options that are not confirmed end the command without a result window.
void ProcessDistanceCommand(TDistTreeDlgOption option, TProcessPack& request, bool prototyper) {
    TLaunchFrame frame;
    RunLauncher([&] {
        frame.CreateProgress(ActiveDataFileName(), ActiveDataTitle());
        frame.CreateAnalysis(request, option);
        frame.Analysis().SetProgress(&frame.Progress());
        if (!frame.Analysis().ApplyAnalysisOptions(option, prototyper))
            return;
        RunDistanceComputation(frame, option);
    });
}

void ProcessDistanceCommand(TDistTreeDlgOption option, TProcessPack& request) {
    ProcessDistanceCommand(option, request, IsPrototyper);
}

} // namespace zelk
