// The launchers of the statistical tests of sequence data: Tajima's
// relative-rate and neutrality tests, the pattern-homogeneity analyses and
// the composite-likelihood pattern and bias. Each computes on the calling
// thread and shows its result itself (an HTML caption in a result browser, or
// the matrix window), then frees everything it made.
#include "launch/ProcessTestCmds.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/MD_InputSeqData.h"
#include "core/MOtuInfo.h"
#include "core/PrintfText.h"
#include "core/ZelkConsts.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"
#include "distance/MNucDist.h"
#include "distance/MSeqDistBase.h"
#include "launch/AnalysisLaunchers.h"
#include "launch/MLaunchFrame.h"
#include "launch/SeqDistSetup.h"
#include "options/MAnalysisInfo.h"
#include "options/MDistPack.h"
#include "results/MDisplayMatrix.h"
#include "results/MLegendGenerator.h"
#include "results/ResultWindows.h"

namespace zelk {

// ---- The computations ----

bool IsTransition(std::uint8_t a, std::uint8_t b) {
    // The pairs 0 with 3 and 1 with 2, in either order: A with G and T with C when the codes
    // follow the A, T, C, G order of MCLRates. Equal codes give false, and so does a code above 3,
    // so callers count every other unequal pair as a transversion.
    return (a == 0 && b == 3) || (a == 3 && b == 0) || (a == 1 && b == 2) || (a == 2 && b == 1);
}

// The squared difference over the sum, with one degree of freedom. For 15 and 5 it is 10 * 10 / 20
// = 5.0. Two zero counts give 0 instead of a division by zero, and the sum is formed in double so
// large counts can't overflow an integer.
double RelativeRateChiSquare(std::int32_t m1, std::int32_t m2) {
    const double sum = static_cast<double>(m1) + m2;
    if (sum == 0.0)
        return 0.0;
    const double diff = static_cast<double>(m1) - m2;
    return diff * diff / sum;
}

TRelativeRateCounts CountRelativeRateSites(const std::string& a, const std::string& b,
                                           const std::string& c, std::int32_t sites,
                                           const std::function<void(std::int32_t)>& progress) {
    TRelativeRateCounts n;
    // The strings hold state codes, not letters, and must be at least this many sites long, as the
    // index isn't checked.
    for (std::int32_t s = 0; s < sites; ++s) {
        const auto x = static_cast<std::uint8_t>(a[static_cast<std::size_t>(s)]);
        const auto y = static_cast<std::uint8_t>(b[static_cast<std::size_t>(s)]);
        const auto z = static_cast<std::uint8_t>(c[static_cast<std::size_t>(s)]);
        // The letters in the counter names give the pattern over a, b and c: ijj means that a
        // alone differs, iji that b does, iij that c does. The order of the tests matters, since
        // the identical case would satisfy the later ones too. Codes 0, 3, 3 add one to m_ijj and,
        // being a transition, one to ts_ijj.
        if (x == y && y == z) {
            ++n.m_iii;
        } else if (y == z) {
            ++n.m_ijj;
            ++(IsTransition(x, z) ? n.ts_ijj : n.tv_ijj);
        } else if (x == z) {
            ++n.m_iji;
            ++(IsTransition(y, z) ? n.ts_iji : n.tv_iji);
        } else if (x == y) {
            ++n.m_iij;
            ++(IsTransition(x, z) ? n.ts_iij : n.tv_iij);
        } else {
            // Three different states favour neither lineage and have no single pair to classify,
            // so they get no transition or transversion count.
            ++n.m_ijk;
        }
        if (progress)
            progress(s);
    }
    return n;
}

// The upper tail of the chi-square distribution, from the incomplete gamma function at half the
// degrees of freedom and half the statistic. A statistic near zero returns a fixed value just
// under 1 without calling GammaQ, and other results are capped at MaxProbability.
double ChiSquareProbability(double chiSquare, std::int32_t degFreedom) {
    if (chiSquare < 1e-6)
        return 0.999999;
    const double p = GammaQ(degFreedom / 2.0, chiSquare / 2.0);
    return p > MaxProbability ? MaxProbability : p;
}

// Compares the changes unique to the first sequence with those unique to the second; the third
// serves as the reference. With both kinds of change chosen the two statistics add up, one degree
// of freedom apiece: transitions 15 and 5 give 5.0, transversions 6 and 2 give 2.0, so the test
// uses 7.0 with 2 degrees. allDifferences overrides the other two switches.
TRelativeRateTest RelativeRateTest(const TRelativeRateCounts& counts, bool allDifferences,
                                   bool transitions, bool transversions) {
    TRelativeRateTest t;
    if (allDifferences) {
        t.DegFreedom = 1;
        t.ChiSquare = RelativeRateChiSquare(counts.m_ijj, counts.m_iji);
    } else {
        if (transitions) {
            t.ChiSquare += RelativeRateChiSquare(counts.ts_ijj, counts.ts_iji);
            ++t.DegFreedom;
        }
        if (transversions) {
            t.ChiSquare += RelativeRateChiSquare(counts.tv_ijj, counts.tv_iji);
            ++t.DegFreedom;
        }
    }
    t.P = ChiSquareProbability(t.ChiSquare, t.DegFreedom);
    return t;
}

TNeutralityTest TajimaNeutralityTest(const std::vector<std::string>& seqs, std::int32_t sites,
                                     std::uint8_t unusable,
                                     const std::function<void(std::int32_t)>& progress) {
    TNeutralityTest r;
    const auto m = static_cast<std::int32_t>(seqs.size());
    // Counts differing pairs over all sites, while r.S counts a site once however many of its
    // pairs differ. Four sequences with codes 0, 0, 0, 3 at a site add 3 to the total and 1 to S.
    double total = 0.0;
    for (std::int32_t s = 0; s < sites; ++s) {
        bool segregating = false;
        for (std::int32_t i = 0; i < m; ++i) {
            const auto x = static_cast<std::uint8_t>(seqs[static_cast<std::size_t>(i)][s]);
            // An unusable state forms no pair, so it can't make a site segregating.
            if (x == unusable)
                continue;
            for (std::int32_t j = i + 1; j < m; ++j) {
                const auto y = static_cast<std::uint8_t>(seqs[static_cast<std::size_t>(j)][s]);
                if (y != unusable && x != y) {
                    total += 1.0;
                    segregating = true;
                }
            }
        }
        if (segregating)
            ++r.S;
        if (progress)
            progress(s);
    }
    // The counts become doubles here so that the formulas below divide without truncation. The
    // number of sites and the number of sequences less one are both divisors.
    const double n = sites;
    const double md = m;
    const double S = r.S;
    r.pS = S / n;
    // The pair total over the m(m - 1) / 2 pairs and the sites. With 4 sequences, 10 sites and a
    // total of 3 this is 2 * 3 / 4 / 3 / 10 = 0.05.
    r.Pi = 2.0 * total / md / (md - 1.0) / n;
    // A1 is the sum of 1/i and A2 of 1/i² for i below the number of sequences. For 4 sequences A1
    // = 1 + 0.5 + 0.3333 = 1.8333 and A2 = 1.3611.
    for (std::int32_t i = 1; i <= m - 1; ++i) {
        r.A1 += 1.0 / i;
        r.A2 += 1.0 / (static_cast<double>(i) * i);
    }
    r.Theta = r.pS / r.A1;
    // Both terms are per sequence, not per site, hence the factor n. Continuing the example with S
    // = 1: 10 * 0.05 - 1 / 1.8333 = -0.0455.
    r.Diff = n * r.Pi - S / r.A1;
    const double b1 = (md + 1.0) / 3.0 / (md - 1.0);
    const double b2 = 2.0 * (md * md + md + 3.0) / 9.0 / md / (md - 1.0);
    const double e1 = (r.A1 * b1 - 1.0) / (r.A1 * r.A1);
    const double e2 = (r.A2 / (r.A1 * r.A1) + b2 - (md + 2.0) / r.A1 / md) / (r.A1 * r.A1 + r.A2);
    // The variance of the difference in Tajima's form, e1 * S + e2 * S * (S - 1). In the example S
    // = 1 drops the second term, e1 is 0.00551 and SE is 0.0742, which makes D about -0.61.
    r.SE = std::sqrt(e1 * S + e2 * S * (S - 1.0));
    // Guards the division. Without segregating sites SE is 0 and D stays uncomputed; a NaN also
    // fails this comparison. The launcher then prints "n/c" in place of D.
    r.HasD = r.SE > 1e-11;
    if (r.HasD)
        r.D = r.Diff / r.SE;
    return r;
}

TMCLRates MCLRates(double k1, double k2, double fA, double fT, double fC, double fG) {
    // Each entry is the frequency of the target base, multiplied by k1 for A with G and by k2 for
    // T with C. With all frequencies 0.25 and k1 = k2 = 2, a row adds up to 0.25 + 0.25 + 0.5 =
    // 1.0 and Sum to 4.0.
    TMCLRates r;
    // Rows and columns A, T, C, G.
    r.Q = {{{0.0, fT, fC, k1 * fG},
            {fA, 0.0, k2 * fC, fG},
            {fA, k2 * fT, 0.0, fG},
            {k1 * fA, fT, fC, 0.0}}};
    for (const auto& row : r.Q)
        for (const double q : row)
            r.Sum += q;
    // The launcher divides the entries by Sum to get percentages, so a zero sum has to stop here.
    if (r.Sum == 0.0)
        throw Exception("Calculation error! Qsum == 0.  ProcessTestCmds in ProcessMCLCommands");
    // The transition/transversion bias weighted by base frequencies. In the example above it is (2
    // * 0.0625 + 2 * 0.0625) / (0.5 * 0.5) = 1.0; with k1 = k2 = 1 it would be 0.5.
    r.R = (k1 * fA * fG + k2 * fT * fC) / ((fA + fG) * (fT + fC));
    return r;
}

namespace {

// ---- The launchers ----

const TDistPack& DistPackOf(const TAnalysisInfo& info) {
    if (!info.MyDistPack)
        throw Exception("The analysis holds no distance options");
    return *info.MyDistPack;
}

// Must follow the taking of the subset, which settles the number of sites. Exactly 10 sites pass.
// The count joins the listed options once it has been accepted.
void RequireTenSites(TAnalysisInfo& info, TRuntimeProgress& progress) {
    if (info.NoOfSites() < 10)
        RaiseErrorMessage(HC_No_Common_Sites, TooFewSitesMessage(), true);
    progress.AddAnalysisOptions("No. of Sites", std::to_string(info.NoOfSites()));
}

// The percent gauge after each site: floor(site / sites * 100).
std::function<void(std::int32_t)> SiteGauge(TRuntimeProgress& progress, std::int32_t sites) {
    // The reporter is captured by reference, so the returned function must not outlive it. Sites
    // count from 0, so the gauge stops short of the end (site 49 of 50 gives 98), and the
    // launchers set 100 themselves.
    return [&progress, sites](std::int32_t s) {
        progress.UpdatePercent(
            static_cast<int>(std::floor(static_cast<double>(s) / sites * 100.0)));
    };
}

std::string ModeText(const TAnalysisInfo& info) {
    return info.HasSubsetOption(dsoUseAmino) ? "amino acid" : "nucleotide";
}

// A result browser showing the generated caption.
void ShowCaption(TLegendGenerator& caption) {
    // The page is generated before the window is opened, so a failing template doesn't leave an
    // empty browser behind.
    const std::string html = caption.GenerateLegend();
    OpenBrowserWindow(bmCaption)->LoadHtml(html);
}

// The texts of a relative-rate test's component: the changes considered and
// the component's name.
struct TComponentTexts {
    const char* Changes;
    const char* Type;
};

// The second text is the component's identifier, passed to the caption template as ChangeType. A
// component without a case of its own is described like gdAll.
TComponentTexts ComponentTexts(TDistType component) {
    switch (component) {
    case gdAll:
        return {"All differences", "gdAll"};
    case gdNucTsOnly:
        return {"Only Transitions", "gdNucTsOnly"};
    case gdNucTvOnly:
        return {"Only Transversions", "gdNucTvOnly"};
    case gdNucSeparateTsTv:
        return {"Transitions and Transversions separated", "gdNucSeparateTsTv"};
    default:
        return {"All", "gdAll"};
    }
}

void RunTajimaClockTest(TLaunchFrame& frame) {
    TAnalysisInfo& info = frame.Analysis();
    TRuntimeProgress& progress = frame.Progress();
    const TDistPack& pack = DistPackOf(info);
    frame.ShowPreparingData();

    std::vector<TOtuInfo*> taxa;
    // A failure to read the chosen taxa and a wrong number of them end the same way: an
    // information box and a return without a result. Later failures leave this function as
    // exceptions and go to RunLauncher.
    try {
        info.GetSelectedTestTaxa(taxa);
        if (taxa.size() != 3)
            throw Exception("three taxa are needed, " + std::to_string(taxa.size()) +
                            " were chosen");
    } catch (const std::exception& e) {
        ZelkUI().MessageDlg("",
                            "ZELK Encountered a problem in the Tajima Clock Test Details: " +
                                std::string(e.what()),
                            mtInformation, mbOK, 0);
        return;
    }
    if (!D_InputSeqData)
        throw Exception("No sequence data is active");
    // Takes the subset for the three chosen taxa instead of through TakeAnalysisSubset, in their
    // given order: the first two are compared and the third is the outgroup. The sizes are written
    // back by hand so that the site check and the caption see this subset's numbers.
    const TSeqSubset subset = D_InputSeqData->TakeSubset(
        info.MySubsetOpt, taxa, info.MyLabelsUsed.get(), info.MyRecodeScheme, info.SiteCoverage());
    info.MyNoOfSeqs = subset.NoOfSeqs;
    info.MyNoOfSites = subset.NoOfSubsetSites;
    if (info.NoOfSites() < 1)
        RaiseErrorMessage(HC_No_Common_Sites, NoCommonSitesMessage(), true);

    progress.UpdateRunStatusInfo("Status", "Performing Tajima's test");
    const std::int32_t sites = info.NoOfSites();
    const TRelativeRateCounts n = CountRelativeRateSites(
        subset.Seqs[0], subset.Seqs[1], subset.Seqs[2], sites, SiteGauge(progress, sites));
    progress.UpdatePercent(100);

    const TDistType component = pack.DistComponent();
    // Amino acid data have no transitions or transversions, so they are tested on all differences
    // whatever component the options hold.
    const bool all = component == gdAll || info.HasSubsetOption(dsoUseAmino);
    const TRelativeRateTest test =
        RelativeRateTest(n, all, component == gdNucTsOnly || component == gdNucSeparateTsTv,
                         component == gdNucTvOnly || component == gdNucSeparateTsTv);
    const TComponentTexts texts = ComponentTexts(component);

    TLegendGenerator caption;
    caption.LoadTemplate("Tajima_Rate_Test_Template.htm");
    caption.AssignValue("Mode", ModeText(info));
    if (const std::string positions = info.CodonPositions(); !positions.empty())
        caption.AssignValue("IncludedPositions", positions);
    caption.AssignValue("ChangesConsidered", texts.Changes);
    caption.AssignValue("ChangeType", texts.Type);
    caption.AssignValue("SequenceA", taxa[0]->Name);
    caption.AssignValue("SequenceB", taxa[1]->Name);
    caption.AssignValue("SequenceC", taxa[2]->Name);
    caption.AssignValue("NoOfSites", std::to_string(sites));
    caption.AssignValue("m_iii", std::to_string(n.m_iii));
    caption.AssignValue("m_ijk", std::to_string(n.m_ijk));
    // The counts passed match the test that was made: the totals for all differences, otherwise
    // both the transition and transversion counts, even when one kind alone was tested. The
    // summary further down is stricter and lists just the kinds that were considered.
    if (all) {
        caption.AssignValue("m_ijj", std::to_string(n.m_ijj));
        caption.AssignValue("m_iji", std::to_string(n.m_iji));
        caption.AssignValue("m_iij", std::to_string(n.m_iij));
    } else {
        caption.AssignValue("ts_ijj", std::to_string(n.ts_ijj));
        caption.AssignValue("ts_iji", std::to_string(n.ts_iji));
        caption.AssignValue("ts_iij", std::to_string(n.ts_iij));
        caption.AssignValue("tv_ijj", std::to_string(n.tv_ijj));
        caption.AssignValue("tv_iji", std::to_string(n.tv_iji));
        caption.AssignValue("tv_iij", std::to_string(n.tv_iij));
    }
    // Text is formatted here and not in the template, so the precision seen by the user is set by
    // these lines: two decimals for the statistic, five for P.
    caption.AssignValue("ChiSquare", Printf("%7.2f", test.ChiSquare));
    caption.AssignValue("DegFreedom", Printf("%d", test.DegFreedom));
    caption.AssignValue("ChiSquareP", Printf("%7.5f", test.P));
    caption.AssignData(info);

    progress.UpdateRunStatusInfo("Status", "Preparing result display");
    ShowCaption(caption);

    TAnalysisSummary& summary = *info.AnalysisSummary;
    summary.CompleteSummary(info);
    summary.AddCalculatedValue("Sequence A", taxa[0]->Name);
    summary.AddCalculatedValue("Sequence B", taxa[1]->Name);
    summary.AddCalculatedValue("Sequence C (outgroup)", taxa[2]->Name);
    summary.AddCalculatedValue("Changes", texts.Changes);
    summary.AddCalculatedValue("Chi Square", CheckNotNaN(test.ChiSquare, 2, 7));
    summary.AddCalculatedValue("Deg Freedom", std::to_string(test.DegFreedom));
    summary.AddCalculatedValue("Chi Square P", FloatToStrWidth(test.P, 7, 2));
    summary.AddCalculatedValue("Identical sites in all 3 sequences", std::to_string(n.m_iii));
    summary.AddCalculatedValue("Divergent sites in all 3 sequences", std::to_string(n.m_ijk));
    if (all) {
        summary.AddCalculatedValue("Unique differences in Sequence A", std::to_string(n.m_ijj));
        summary.AddCalculatedValue("Unique differences in Sequence B", std::to_string(n.m_iji));
        summary.AddCalculatedValue("Unique differences in Sequence C", std::to_string(n.m_iij));
    }
    if (!all && (component == gdNucTsOnly || component == gdNucSeparateTsTv)) {
        summary.AddCalculatedValue("Unique transitions in Sequence A", std::to_string(n.ts_ijj));
        summary.AddCalculatedValue("Unique transitions in Sequence B", std::to_string(n.ts_iji));
        summary.AddCalculatedValue("Unique transitions in Sequence C", std::to_string(n.ts_iij));
    }
    if (!all && (component == gdNucTvOnly || component == gdNucSeparateTsTv)) {
        summary.AddCalculatedValue("Unique transversions in Sequence A", std::to_string(n.tv_ijj));
        summary.AddCalculatedValue("Unique transversions in Sequence B", std::to_string(n.tv_iji));
        summary.AddCalculatedValue("Unique transversions in Sequence C", std::to_string(n.tv_iij));
    }
}

void RunTajimaNeutralityTest(TLaunchFrame& frame) {
    TAnalysisInfo& info = frame.Analysis();
    TRuntimeProgress& progress = frame.Progress();
    frame.ShowPreparingData();
    const TSeqSubset subset = TakeAnalysisSubset(info);
    RequireTenSites(info, progress);

    const std::int32_t sites = info.NoOfSites();
    // The code that marks a state to skip, the first after the 20 amino acids or the 4 bases, both
    // counted from 0. A wrong value here would turn gaps and ambiguous states into differences.
    const std::uint8_t unusable = info.isAminoAcid() ? 20 : 4;
    const TNeutralityTest t =
        TajimaNeutralityTest(subset.Seqs, sites, unusable, SiteGauge(progress, sites));
    progress.UpdatePercent(100);

    TLegendGenerator caption;
    caption.LoadTemplate("Tajima_neutrality_test.htm");
    caption.AssignValue("NoOfSeqs", std::to_string(info.NoOfSeqs()));
    caption.AssignValue("NoOfSites", std::to_string(sites));
    caption.AssignValue("Mode", ModeText(info));
    if (const std::string positions = info.CodonPositions(); !positions.empty())
        caption.AssignValue("IncludedPositions", positions);
    caption.AssignValue("S", std::to_string(t.S));
    caption.AssignValue("pS", Printf("%7.6f", t.pS));
    caption.AssignValue("pi", Printf("%7.6f", t.Pi));
    caption.AssignValue("a1", Printf("%7.6f", t.A1));
    caption.AssignValue("a2", Printf("%7.6f", t.A2));
    // A value under 1e-6 would print as zeros or a single last digit with six decimals, so it
    // changes to exponent form: 0.0000004 appears as 4.000000e-07.
    caption.AssignValue("Theta", Printf(t.Theta >= 1e-6 ? "%7.6f" : "%7.6e", t.Theta));
    caption.AssignValue("Diff", Printf("%7.6e", t.Diff));
    caption.AssignValue("SE", Printf("%7.6e", t.SE));
    caption.AssignValue("D", t.HasD ? Printf("%7.6f", t.D) : std::string("n/c"));
    caption.AssignData(info);
    progress.UpdateRunStatusInfo("Status", "Preparing result display");
    ShowCaption(caption);

    TAnalysisSummary& summary = *info.AnalysisSummary;
    summary.CompleteSummary(info);
    summary.AddCalculatedValue("pS", CheckNotNaN(t.pS, 3, 8));
    summary.AddCalculatedValue("pi", CheckNotNaN(t.Pi, 3, 8));
    summary.AddCalculatedValue("a1", CheckNotNaN(t.A1, 3, 8));
    summary.AddCalculatedValue("a2", CheckNotNaN(t.A2, 3, 8));
    summary.AddCalculatedValue("S", Printf("%8d", t.S));
    summary.AddCalculatedValue("Theta", CheckNotNaN(t.Theta, 3, 8));
    summary.AddCalculatedValue("Diff", CheckNotNaN(t.Diff, 3, 8));
    summary.AddCalculatedValue("SE", CheckNotNaN(t.SE, 3, 8));
    summary.AddCalculatedValue("D", t.HasD ? CheckNotNaN(t.D, 3, 8) : std::string("n/c"));
}

void RunPatternHomogeneity(TLaunchFrame& frame) {
    TAnalysisInfo& info = frame.Analysis();
    TRuntimeProgress& progress = frame.Progress();
    const TDistPack& pack = DistPackOf(info);
    frame.ShowPreparingData();
    const TSeqSubset subset = TakeAnalysisSubset(info);
    RequireTenSites(info, progress);

    // Three cases follow from the variance type: none shows the estimate alone, the Monte Carlo
    // test shows probabilities with a second matrix, and another type is laid out as a test but
    // without second values. The second matrix is allocated for the Monte Carlo test alone.
    const bool withVariances = pack.VarType() != gdNone;
    const bool monteCarlo = pack.VarType() == gdMonteCarloTest;
    TSquareMatrix d = NewPointerMatrix(info.NoOfSeqs(), false);
    TSquareMatrix v = monteCarlo ? NewPointerMatrix(info.NoOfSeqs(), false) : TSquareMatrix();

    std::unique_ptr<TSeqDistBase> estimator;
    // Nucleotides are checked first and get the estimator made directly; amino acids get the one
    // the options call for. With neither, a message is shown and nothing is computed.
    if (pack.HasDistType(gdOneNuc))
        estimator = std::make_unique<TNucDist>();
    else if (pack.HasDistType(gdAmino))
        estimator = CreateSeqDistEstimator(pack);
    if (!estimator) {
        ZelkUI().ShowMessage("The data contain neither gdOneNuc nor gdAmino");
        return;
    }
    SetUpMatrixEstimator(*estimator, progress, pack, subset.Seqs);
    // The estimator writes through plain pointers into these local matrices, so they must stay
    // alive and in place until ComputeDistances returns. The results are copied out as lower
    // triangles further down.
    estimator->FD = &d;
    if (monteCarlo)
        estimator->FV = &v;
    progress.UpdateRunStatusInfo("Status", "Computing");
    estimator->FNoOfSites = info.NoOfSites();
    estimator->ComputeDistances();

    progress.UpdateRunStatusInfo("Status", "Preparing display of results");
    auto model = std::make_unique<TD_DisplayMatrix>();
    const TDisplayMatrixAnalysisLink link(*model, info);
    auto viewState = std::make_unique<TVS_DisplayMatrix>();
    // The model keeps a plain pointer to the view state while this function still owns it. Moving
    // the owner to the dialog later doesn't change the object's address, so the pointer stays
    // good.
    model->SetViewState(viewState.get());
    if (!withVariances) {
        model->ValueCaption = pack.Acronym();
        model->NoSecondValue = true;
        progress.AddAnalysisOptions(pack.Acronym(), "Estimate");
    } else {
        model->ValueCaption = "Prob";
        model->SecondCaption = "ID";
        progress.AddAnalysisOptions("Prob (black)",
                                    "Probability computed (must be <0.05 for hypothesis "
                                    "rejection at 5% level [yellow background])");
        progress.AddAnalysisOptions("Stat (blue)", "Disparity Index.");
    }
    model->DataTitle = ActiveDataTitle();
    // The options are read after the lines above have added theirs, so the window lists the
    // meaning of the shown values too.
    model->SetAnalysisOptions(progress.AnalysisOptions());
    model->MethodName = pack.Name();
    model->ComputationType = pack.ComputationType();
    model->IsTestOrDifference = false;
    model->ShowsStatistic = withVariances;
    model->SetNoOfTaxa(info.NoOfSeqs());
    for (std::int32_t i = 0; i < info.NoOfSeqs(); ++i)
        model->SetTaxonName(i, info.MyIncludedOtus[static_cast<std::size_t>(i)]->Name);
    // When groups are defined there is one group name per taxon, at the taxon's own index, which
    // is why the group count is set to the number of sequences and not to the number of groups.
    if (info.NoOfGps() > 0) {
        model->SetNoOfGroups(info.NoOfSeqs());
        for (std::int32_t i = 0; i < info.NoOfSeqs(); ++i)
            model->SetGroupName(i, info.MyIncludedOtus[static_cast<std::size_t>(i)]->GpName);
    }
    model->ValueMatrix = LowerTriangleRows(d);
    if (monteCarlo)
        model->SecondMatrix = LowerTriangleRows(v);
    else if (withVariances)
        model->NoSecondValue = true; // no estimator fills a second value of this kind
    model->CaptionGenerator->LoadTemplate("Homogeneity_Test.htm");
    model->CaptionGenerator->AssignData(pack);
    model->CaptionGenerator->AssignData(info);
    // Comes after the names, matrices and caption data are in place and before the model is moved
    // to the dialog, after which this function can't reach it.
    model->Prepare();

    IDisplayMatrixDlg& dialog = *ResultWindowFactory().CreateDisplayMatrixDlg();
    dialog.SetMatrixData(std::move(model));
    dialog.SetViewState(std::move(viewState));
    dialog.SetCaption(ZelkShortVersion() + ": " + info.KumarGadagkar2001InfoCaption());
    dialog.Show();
}

std::string Rounded(double value, std::int32_t places) {
    return FloatToStrShortest(RoundToPlaces(value, places));
}

void RunMCLCommand(TLaunchFrame& frame, TDistTreeDlgOption option) {
    TAnalysisInfo& info = frame.Analysis();
    TRuntimeProgress& progress = frame.Progress();
    const TDistPack& pack = DistPackOf(info);
    frame.ShowPreparingData();
    const TSeqSubset subset = TakeAnalysisSubset(info);
    RequireTenSites(info, progress);
    TSquareMatrix d = NewPointerMatrix(info.NoOfSeqs(), false);
    TSquareMatrix v =
        pack.VarType() != gdNone ? NewPointerMatrix(info.NoOfSeqs(), false) : TSquareMatrix();

    // Ends the command with a message and no result, before an estimator is set up.
    if (pack.HasDistType(gdAmino)) {
        ZelkUI().ShowMessage(
            "Current MCL implementation is not available for Amino Acid sequences");
        return;
    }
    TNucDist estimator;
    SetUpMatrixEstimator(estimator, progress, pack, subset.Seqs);
    // As in the homogeneity launcher, the estimator works on local matrices by pointer. The second
    // one is connected for bootstrap variances alone.
    estimator.FD = &d;
    if (pack.VarType() == gdBootstrapVar)
        estimator.FV = &v;
    progress.UpdateRunStatusInfo("Status", "Computing");
    estimator.FNoOfSites = info.NoOfSites();
    // Has to run before the frequencies and the two rate ratios are read below: those are the
    // results this command shows, and the distances in d aren't displayed.
    estimator.ComputeDistancesWholeMatrix();

    progress.UpdateRunStatusInfo("Status", "Preparing display of results");
    const double fA = estimator.FFreqA, fT = estimator.FFreqT, fC = estimator.FFreqC,
                 fG = estimator.FFreqG;
    const TMCLRates rates = MCLRates(estimator.FK1, estimator.FK2, fA, fT, fC, fG);

    TLegendGenerator caption;
    caption.LoadTemplate("MCL_substitution_pattern.htm");
    const bool pattern = option == dtdoMCLComputePattern;
    caption.AssignValue("Title",
                        pattern ? "MCL Substitution Matrix" : "MCL Transition/Transversion Bias");
    caption.AssignValue("k1", Rounded(estimator.FK1, 3));
    caption.AssignValue("k2", Rounded(estimator.FK2, 3));
    // Rounds the fraction to four places and shows it as a percentage with two decimals: 0.24567
    // becomes 0.2457 and then 24.57%.
    const auto frequency = [](double f) {
        return FloatToStrWidth(RoundToPlaces(f, 4) * 100.0, 0, 2) + "%";
    };
    caption.AssignValue("FreqA", frequency(fA));
    caption.AssignValue("FreqT", frequency(fT));
    caption.AssignValue("FreqC", frequency(fC));
    caption.AssignValue("FreqG", frequency(fG));
    // Rows and columns follow the A, T, C, G order of the matrix from MCLRates; a change of order
    // in one needs the same change in the other, or rates appear under the wrong bases.
    static const char* const Names[4][4] = {{"Qaa", "Qat", "Qac", "Qag"},
                                            {"Qta", "Qtt", "Qtc", "Qtg"},
                                            {"Qca", "Qct", "Qcc", "Qcg"},
                                            {"Qga", "Qgt", "Qgc", "Qgg"}};
    // Entries are shown as percentages of the whole matrix, so the twelve off the diagonal add up
    // to 100 apart from rounding. With equal frequencies and k1 = k2 = 2, A to G is 0.5 / 4 * 100
    // = 12.5 and A to T is 6.25. The diagonal gets a dash.
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            caption.AssignValue(Names[i][j], i == j
                                                 ? std::string("-")
                                                 : Rounded(rates.Q[i][j] / rates.Sum * 100.0, 2));
    caption.AssignValue("R", Rounded(rates.R, 3));
    caption.AssignValue("MCLType", pattern ? "Pattern" : "TsTvBias");
    caption.AssignData(pack);
    caption.AssignData(info);
    ShowCaption(caption);
}

// The frame of these launchers: the reporter (given the data title as its
// data file name and as its title), then the analysis; an empty caption
// leaves the reporter's own.
template <class Path>
void RunTestLauncher(TDistTreeDlgOption option, TProcessPack& request, const std::string& caption,
                     bool prototyper, Path path) {
    // Declared outside the body, so the analysis and the reporter outlive it and are still there
    // while RunLauncher deals with a failure.
    TLaunchFrame frame;
    RunLauncher([&] {
        frame.CreateProgress(ActiveDataTitle(), ActiveDataTitle());
        frame.CreateAnalysis(request, option);
        // The reporter is made before the analysis here, so the link is set once both exist and
        // before the options step.
        frame.Analysis().SetProgress(&frame.Progress());
        if (!caption.empty())
            frame.Progress().SetCaption(ZelkShortVersion() + caption);
        // False ends the launcher without computing; the frame then frees what was made.
        if (!frame.Analysis().ApplyAnalysisOptions(option, prototyper))
            return;
        path(frame);
    });
}

} // namespace

void ProcessTajimaClockTestCommand(TProcessPack& request, bool prototyper) {
    RunTestLauncher(dtdoTajimaClockTest, request, ": Tajima's relative rate test", prototyper,
                    RunTajimaClockTest);
}

void ProcessTajimaNeutralityTestCommand(TProcessPack& request, bool prototyper) {
    RunTestLauncher(dtdoTajimaNeutralityTest, request, ": Tajima's Test of Neutrality", prototyper,
                    RunTajimaNeutralityTest);
}

void ProcessPatternHomogeneityCommand(TDistTreeDlgOption option, TProcessPack& request,
                                      bool prototyper) {
    RunTestLauncher(option, request, std::string(), prototyper, RunPatternHomogeneity);
}

void ProcessMCLCommands(TDistTreeDlgOption option, TProcessPack& request, bool prototyper) {
    // RunTestLauncher calls its path with the frame alone, so the option is captured to tell the
    // substitution pattern from the transition/transversion bias when the caption is written.
    RunTestLauncher(option, request, std::string(), prototyper,
                    [option](TLaunchFrame& frame) { RunMCLCommand(frame, option); });
}

// This overload and the three below take the prototyper switch from IsPrototyper; the longer forms
// let a caller choose it.
void ProcessTajimaClockTestCommand(TProcessPack& request) {
    ProcessTajimaClockTestCommand(request, IsPrototyper);
}

void ProcessTajimaNeutralityTestCommand(TProcessPack& request) {
    ProcessTajimaNeutralityTestCommand(request, IsPrototyper);
}

void ProcessPatternHomogeneityCommand(TDistTreeDlgOption option, TProcessPack& request) {
    ProcessPatternHomogeneityCommand(option, request, IsPrototyper);
}

void ProcessMCLCommands(TDistTreeDlgOption option, TProcessPack& request) {
    ProcessMCLCommands(option, request, IsPrototyper);
}

} // namespace zelk
