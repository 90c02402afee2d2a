/*
 * Estimates synonymous and nonsynonymous distances, site counts or selection tests for pairs of
 * codon sequences. SetCodeTable has to come first, because PrepareTables derives the shared lookup
 * tables from that code. The public entry points run PrepareTables on the calling thread, after
 * which the const Estimate merely reads the tables, so several pairs can be estimated at once. For
 * the Nei-Gojobori and Ina models a pair goes through site counting, range checks, a correction,
 * and then a combination or a test. Expected failures travel as a code in TOutcome, and
 * EstimatePair and ComputeDistance turn that code into an exception or a stored error.
 */
#include "distance/MSynNonsynDist.h"

#include <algorithm>
#include <cmath>

#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"

namespace zelk {

namespace {

constexpr const char* FewSynSites = "Less than 1 total synonymous sites";
constexpr const char* FewNonsynSites = "Less than 1 total nonsynonymous sites";
constexpr const char* SynAbove100 = "Proportion of synonymous sites different is more than 100%.";
constexpr const char* NonsynAbove100 =
    "Proportion of nonsynonymous sites different is more than 100%.";
constexpr const char* JukesCantorFailed = "Jukes-Cantor (1969) correction failed.";
constexpr const char* KimuraFailed = "Kimura 2-parameter (1980) correction failed.";

// Records the failure without throwing, so a chain of checks can stop at the first one and the
// caller decides whether to raise. Callers treat an ErrorCode of 0 as success.
void SetError(TSynNonsynDist::TOutcome& out, std::int32_t code, const char* message) {
    out.ErrorCode = code;
    out.ErrorMessage = message;
}

bool IsRatio(TDistType c) {
    return c == gdRatioSynNonsyn || c == gdRatioNonsynSyn;
}

// True when the component's first distance is the synonymous one.
bool SynFirst(TDistType c) {
    return c == gdRatioSynNonsyn || c == gdDiffSynNonsyn;
}

// d1 / d2 or d1 - d2 (with the summed variance); a ratio over 0 fails.
void Combine(TSynNonsynDist::TOutcome& out, TDistType component, double d1, double v1, double d2,
             double v2, bool analytical, std::int32_t i, std::int32_t j) {
    if (IsRatio(component)) {
        // The exact comparison is enough here: a tiny denominator still gives a quotient, and
        // Estimate later passes the result through CheckFinite.
        if (d2 == 0.0) {
            out.ErrorCode = HC_Unexpected_Error;
            out.ErrorMessage =
                "The ratio cannot be computed: its denominator is 0 for the sequence pair " +
                PairText(i, j) + ".";
            return;
        }
        // A ratio gets no variance; out.V keeps the value it came in with.
        out.D = d1 / d2;
        return;
    }
    out.D = d1 - d2;
    // Variances add for a difference whichever way round it is taken, as the two distances are
    // treated as independent.
    if (analytical)
        out.V = v1 + v2;
}

// Nei-Gojobori's correction of a proportion p over the given sites.
void NeiGojoboriCorrection(TDistType correction, bool analytical, double p, double sites,
                           TSynNonsynDist::TOutcome& out, double& dist, double& var) {
    // -1 marks a variance that was not computed. A correction outside the cases leaves both
    // markers in place and sets no error.
    var = -1.0;
    dist = InvalidDistValue;
    switch (correction) {
    case gdNoOfDiff:
        // Multiplying back recovers the count with its binomial variance: p = 0.2 over 50 sites
        // gives 10 differences and variance 8.
        dist = p * sites;
        if (analytical)
            var = (1.0 - p) * p * sites;
        break;
    case gdPropDist:
        dist = p;
        if (analytical)
            var = (1.0 - p) * p / sites;
        break;
    case gdJukesCantor:
        // The logarithm's argument reaches 0 at p = 0.75, so the limit sits just below that; at
        // 0.74 the argument is still about 0.013.
        if (p > 0.74) {
            SetError(out, HC_Jukes_Cantor_Distance_Incalculable, JukesCantorFailed);
            return;
        }
        // For p = 0.3 the argument is 0.6 and the distance about 0.383; over 100 sites the
        // variance is 0.21 / 0.36 / 100, about 0.0058.
        dist = -0.75 * std::log(1.0 - 4.0 * p / 3.0);
        if (analytical)
            var = (1.0 - p) * p / ((1.0 - 4.0 * p / 3.0) * (1.0 - 4.0 * p / 3.0)) / sites;
        break;
    default:
        break;
    }
}

// Ina's correction of transition and transversion counts over the given sites.
void InaCorrection(TDistType correction, bool analytical, double ts, double tv, double sites,
                   TSynNonsynDist::TOutcome& out, double& dist, double& var) {
    var = -1.0;
    dist = InvalidDistValue;
    // Needs sites above 0. NeiGojoboriOrIna ensures this by requiring at least 1 site of the kind
    // before it asks for a distance.
    const double P = ts / sites;
    const double Q = tv / sites;
    switch (correction) {
    case gdNoOfDiff:
        dist = ts + tv;
        if (analytical)
            var = (1.0 - P - Q) * (P + Q) * sites;
        break;
    case gdPropDist:
        dist = P + Q;
        if (analytical)
            var = (1.0 - P - Q) * (P + Q) / sites;
        break;
    case gdJukesCantor: {
        const double p = P + Q;
        if (p > 0.74) {
            SetError(out, HC_Jukes_Cantor_Distance_Incalculable, JukesCantorFailed);
            return;
        }
        dist = -0.75 * std::log(1.0 - 4.0 * p / 3.0);
        if (dist < 0.0) {
            SetError(out, HC_Jukes_Cantor_Distance_Incalculable, JukesCantorFailed);
            return;
        }
        if (analytical)
            var = (1.0 - p) * p / ((1.0 - 4.0 * p / 3.0) * (1.0 - 4.0 * p / 3.0)) / sites;
        break;
    }
    case gdKimura2para: {
        // Both logarithm arguments must stay clear of 0, since the distance and the variance terms
        // 1 / argument grow without bound there.
        if (1.0 - 2.0 * P - Q <= 0.01 || 1.0 - 2.0 * Q <= 0.01) {
            SetError(out, HC_Kimura_Distance_Incalculable, KimuraFailed);
            return;
        }
        // With P = Q = 0.1 the arguments are 0.7 and 0.8, which gives about 0.178 + 0.056 = 0.234.
        dist = -0.5 * std::log(1.0 - 2.0 * P - Q) - 0.25 * std::log(1.0 - 2.0 * Q);
        if (dist < 0.0) {
            SetError(out, HC_Kimura_Distance_Incalculable, KimuraFailed);
            return;
        }
        if (analytical) {
            const double c1 = 1.0 / (1.0 - 2.0 * P - Q);
            const double c2 = 1.0 / (1.0 - 2.0 * Q);
            const double c3 = (c1 + c2) / 2.0;
            // DeltaVariance expects coefficient and frequency in turn, then the number of sites.
            // For P = Q = 0.1 the coefficients are about 1.429 and 1.339, and 100 sites give a
            // variance of about 0.0031.
            const std::array<double, 5> values{c1, P, c3, Q, sites};
            var = TSeqDistBase::DeltaVariance(values);
        }
        break;
    }
    default:
        break;
    }
}

// Fisher's exact test on the rounded counts (1 when the synonymous side is
// the larger). The counts are sums of fractions, so a whole number may come
// out a hair above or below it: within 1e-9 of a whole number it is that
// number, and no site moves from one cell of the table to another by
// rounding noise.
void FisherSelectionTest(double S, double N, double Sd, double Nd, bool ina,
                         TSynNonsynDist::TOutcome& out) {
    // A side without sites gets 10, which is above any real proportion, in place of a division by
    // 0.
    const double pS = S > 0.0 ? Sd / S : 10.0;
    const double pN = N > 0.0 ? Nd / N : 10.0;
    try {
        constexpr double Noise = 1e-9;
        // Taking the noise off before ceil keeps 5.0000000001 at 5, while 5.2 still becomes 6;
        // down mirrors this for values just below a whole number.
        const auto up = [](double x) { return std::ceil(x - Noise); };
        const auto down = [](double x) { return std::floor(x + Noise); };
        const double sites = S + N;
        const double sR = up(S);
        // N is taken from what the rounded S leaves, so the total is kept: S = 20.4 and N = 69.6
        // become 21 and 69, still 90. Rounding N on its own could lose or add a site.
        const double nR = down(sites - sR);
        const double sdR = up(Sd);
        const double ndR = down(Nd);
        // Ina compares the rounded proportions, Nei-Gojobori the unrounded ones, so a close pair
        // can fall on different sides under the two models.
        const bool synAbove = ina ? sdR / sR > ndR / nR : pS > pN;
        if (synAbove)
            out.D = 1.0;
        else
            out.D = FisherExactTest(static_cast<std::int32_t>(std::floor(sdR)),
                                    static_cast<std::int32_t>(std::floor(sR)),
                                    static_cast<std::int32_t>(std::floor(ndR)),
                                    static_cast<std::int32_t>(std::floor(nR)));
    } catch (const std::exception& e) {
        // A failure inside the test becomes an ordinary recorded error, reported the same way as a
        // failed check.
        out.ErrorCode = HC_Fisher_Exact_Test_Failed;
        out.ErrorMessage = e.what();
    }
}

} // namespace

TSynNonsynDist::TSynNonsynDist() = default;
TSynNonsynDist::~TSynNonsynDist() = default;

void TSynNonsynDist::SetCodeTable(std::string_view codeTable) {
    // Both are dropped before the new code is tried: the tables belong to the old code, and after
    // a failure PrepareTables refuses to run instead of using stale data.
    FCodonInfo.reset();
    FTables.reset();
    try {
        auto info = std::make_unique<TCodonInfo>();
        info->SetCodeTable(codeTable);
        // Stored after the code has been accepted, so a half-set TCodonInfo is not kept.
        FCodonInfo = std::move(info);
    } catch (const std::exception& e) {
        throw Exception("An error has occured when attempting to set the Code Table "
                        "(SetCodeTable(" +
                        std::string(codeTable) + "))." + "\n\r" + e.what());
    }
}

// These models work pair by pair, so a request for the whole matrix is an error.
void TSynNonsynDist::ComputeAllDistances(TSquareMatrix&, bool) {
    RaiseErrorMessage(HC_Unexpected_Error, "Synonymous and nonsynonymous distances are not "
                                           "estimated for the whole matrix at once.");
}

TDistType TSynNonsynDist::SelectionTestType() const {
    if (!FDistPack.HasDistType(gdSynNonSyn))
        return gdNone;
    // The order of the list is the priority when the pack holds more than one test.
    for (const TDistType t : {gdExactTest, gdZSelectionTest, gdMcdonaldKreitmanTest})
        if (FDistPack.HasDistType(t))
            return t;
    return gdNone;
}

// Builds what the current model needs and reuses what is still valid, so repeated calls are cheap.
// It writes shared state and must not overlap with running EstimatePair calls.
void TSynNonsynDist::PrepareTables() {
    if (!FCodonInfo)
        RaiseErrorMessage(HC_Unexpected_Error,
                          "The genetic code of the codon distances is not set.");
    TCodonInfo& info = *FCodonInfo;
    if (FDistModel == gdIna) {
        FInaR = FDistPack.InaRValue;
        // Written as a negated comparison so that a NaN is refused along with 0 and negative
        // values.
        if (!(FInaR > 0.0))
            RaiseErrorMessage(HC_Unexpected_Error,
                              "Ina's transition/transversion ratio R must be above 0.");
    }
    // Ina weights transitions by 2R: R = 0.5 gives 1, the Nei-Gojobori weight, and R = 2 gives 4.
    // A changed weight forces the site table to be generated again.
    const double weight = FDistModel == gdIna ? 2.0 * FInaR : 1.0;
    if (FDistModel == gdNeiGojobori || FDistModel == gdIna) {
        if (!info.IsSynSiteTableGenerated() || info.TsWeight() != weight) {
            info.SetTsWeight(weight);
            info.GenerateSynSiteTable();
        }
    } else if (!info.IsSynSiteTableGenerated()) {
        info.GenerateSynSiteTable();
    }
    if (!info.IsDiffTableGenerated())
        info.GenerateDiffTable();
    // The class methods use redundancy classes and pathway counts; the two site-counting models
    // use SynSites and Diffs.
    const bool classes = !(FDistModel == gdNeiGojobori || FDistModel == gdIna);
    if (!FTables) {
        FTables = std::make_unique<TTables>();
        for (std::uint8_t a = 0; a < 64; ++a) {
            // Stop flags and redundancy classes depend on the genetic code alone, so they are
            // filled once per code table and survive a change of model or weight.
            FTables->Stop[a] = info.CodeTable()[a] == '*';
            for (std::int32_t p = 0; p < 3; ++p)
                FTables->Class[a][static_cast<std::size_t>(p)] =
                    static_cast<std::int8_t>(info.GetExtendedRedundancy(a, p));
        }
    }
    TTables& t = *FTables;
    // Remembering the weight of the last copy lets a switch between Nei-Gojobori and Ina refresh
    // these arrays, while passes with an unchanged weight skip the 64 x 64 loop.
    if (!classes && t.TsWeight != info.TsWeight()) {
        t.TsWeight = info.TsWeight();
        for (std::uint8_t a = 0; a < 64; ++a) {
            t.SynSites[a] = info.GetNoOfSynSites(a);
            for (std::uint8_t b = 0; b < 64; ++b)
                if (a != b)
                    t.Diffs[a][b] = {info.GetSynTsDiffs(a, b), info.GetSynTvDiffs(a, b),
                                     info.GetNonsynTsDiffs(a, b), info.GetNonsynTvDiffs(a, b)};
        }
    }
    if (classes && !t.HasPaths) {
        for (std::uint8_t a = 0; a < 64; ++a)
            for (std::uint8_t b = 0; b < 64; ++b)
                if (a != b)
                    CountPathways(a, b, t.Paths[a][b]);
        t.HasPaths = true;
    }
}

// Walks every order in which the differing positions can change a into b and tallies each step by
// position and kind. It adds to out, so the counts must start at zero. They are totals over the
// accepted orders, not averages: with three differences and no stop on the way, each position
// collects 6.
void TSynNonsynDist::CountPathways(std::uint8_t a, std::uint8_t b,
                                   std::array<TPathCounts, 3>& out) const {
    const TCodonInfo& info = *FCodonInfo;
    std::array<std::int32_t, 3> diff{};
    std::int32_t k = 0;
    for (std::int32_t p = 0; p < 3; ++p)
        if (info.DiffersAtPos(a, b, p))
            diff[static_cast<std::size_t>(k++)] = p;
    // The positions were found in increasing order: the first ordering.
    const auto& code = info.CodeTable();
    // next_permutation visits all k! orders because diff starts sorted: 2 orders for two
    // differences, 6 for three.
    do {
        // One order of the changes; a path through a stop codon is dropped.
        std::array<std::uint8_t, 4> path{a};
        bool valid = true;
        for (std::int32_t m = 0; m < k; ++m) {
            path[static_cast<std::size_t>(m + 1)] = info.SubstituteBase(
                path[static_cast<std::size_t>(m)], b, diff[static_cast<std::size_t>(m)]);
            // The last step is exempt, as it lands on the target codon; just the codons in between
            // can disqualify an order.
            if (m + 1 < k && code[path[static_cast<std::size_t>(m + 1)]] == '*')
                valid = false;
        }
        if (!valid)
            continue;
        for (std::int32_t m = 0; m < k; ++m) {
            const std::uint8_t from = path[static_cast<std::size_t>(m)];
            const std::uint8_t to = path[static_cast<std::size_t>(m + 1)];
            const std::int32_t p = diff[static_cast<std::size_t>(m)];
            const bool syn = code[from] == code[to];
            const bool ts = info.IsTransitionAtPos(from, to, p);
            // Index 0 is a synonymous transition, 1 a nonsynonymous transition, 2 a synonymous
            // transversion and 3 a nonsynonymous one. This differs from the order in
            // TTables::Diffs.
            out[static_cast<std::size_t>(p)].Pos[ts ? (syn ? 0 : 1) : (syn ? 2 : 3)] += 1.0;
        }
    } while (std::next_permutation(diff.begin(), diff.begin() + k));
}

// Hides the base method, which is not virtual. Preparing here makes a missing code table or a bad
// R fail before the base starts its run.
bool TSynNonsynDist::ComputeDistances() {
    PrepareTables();
    return TSeqDistBase::ComputeDistances();
}

// Completes the tables before workers start, since they read FTables without locking.
void TSynNonsynDist::PreparePairPass() {
    PrepareTables();
}

// Leaves the members untouched and lets no exception escape into the worker. Recorded and thrown
// failures both end up in Error, with D and V still at InvalidDistValue.
TSeqDistBase::TPairOutcome TSynNonsynDist::EstimatePair(std::int32_t i, std::int32_t j) const {
    TPairOutcome result;
    try {
        TOutcome out = Estimate(i, j);
        if (out.ErrorCode > 0)
            RaiseErrorMessage(out.ErrorCode, out.ErrorMessage);
        result.D = out.D;
        result.V = out.V;
    } catch (...) {
        result.Error = std::current_exception();
    }
    return result;
}

void TSynNonsynDist::ComputeDistance(std::int32_t i, std::int32_t j) {
    PrepareTables();
    FErrorCode = 0;
    FErrorMessage.clear();
    FNoOfScanSites = FreqTable.empty() ? FNoOfSites : FNoOfFreqSites;
    TOutcome out;
    try {
        // What Estimate throws, such as a sequence that is too short, reaches the caller whatever
        // FStopOnError says; that flag governs just the recorded errors below.
        out = Estimate(i, j);
    } catch (...) {
        FPairD = FInvalidDist;
        FPairV = FInvalidDist;
        throw;
    }
    FPairD = out.D;
    FPairV = out.V;
    FErrorCode = out.ErrorCode;
    FErrorMessage = out.ErrorMessage;
    if (FErrorCode > 0) {
        FPairD = FInvalidDist;
        if (FStopOnError)
            RaiseErrorMessage(FErrorCode, FErrorMessage);
    }
}

TSynNonsynDist::TOutcome TSynNonsynDist::Estimate(std::int32_t i, std::int32_t j) const {
    // With site weights, n counts the entries of FreqTable in use. Both sequences and the table
    // must reach that length, because CountSites indexes them without further checks.
    const std::int32_t n = FreqTable.empty() ? FNoOfSites : FNoOfFreqSites;
    if (static_cast<std::int64_t>((*FSequences)[static_cast<std::size_t>(i)].size()) < n ||
        static_cast<std::int64_t>((*FSequences)[static_cast<std::size_t>(j)].size()) < n ||
        (!FreqTable.empty() && static_cast<std::int64_t>(FreqTable.size()) < n))
        RaiseErrorMessage(HC_Unexpected_Error,
                          "Invalid basic information in distance computation.");
    TOutcome out;
    switch (FDistModel) {
    case gdNeiGojobori:
        NeiGojoboriOrIna(i, j, false, out);
        break;
    case gdIna:
        NeiGojoboriOrIna(i, j, true, out);
        break;
    case gdLWL:
    case gdPBL:
    case gdComeronKumar:
        ClassMethod(i, j, out);
        break;
    default:
        break;
    }
    // Skipped after a recorded error, when the values may be markers or half-finished and the
    // first message should stand.
    if (out.ErrorCode == 0) {
        CheckFinite(out.D, i, j);
        CheckFinite(out.V, i, j);
    }
    return out;
}

// ---- Nei-Gojobori and Ina ---------------------------------------------------------------

TSynNonsynDist::TSiteCounts TSynNonsynDist::CountSites(std::int32_t i, std::int32_t j,
                                                       bool ina) const {
    const TTables& t = *FTables;
    const std::int32_t n = FreqTable.empty() ? FNoOfSites : FNoOfFreqSites;
    // Codes must be read as unsigned bytes: where char is signed, a gap code above 127 would turn
    // negative and slip past the test against 63.
    const auto* x =
        reinterpret_cast<const std::uint8_t*>((*FSequences)[static_cast<std::size_t>(i)].data());
    const auto* y =
        reinterpret_cast<const std::uint8_t*>((*FSequences)[static_cast<std::size_t>(j)].data());
    TSiteCounts c;
    for (std::int32_t s = 0; s < n; ++s) {
        const std::uint8_t a = x[s];
        const std::uint8_t b = y[s];
        // Codon codes run from 0 to 63; anything above in either sequence drops the site for both.
        if (a > 63 || b > 63)
            continue;
        const double w = FreqTable.empty() ? 1.0 : FreqTable[static_cast<std::size_t>(s)];
        // A bootstrap weight of 0 means the site was not drawn. Ina also leaves out stop codons,
        // which Nei-Gojobori counts.
        if (w < 1.0 || (ina && (t.Stop[a] || t.Stop[b])))
            continue;
        const double sa = t.SynSites[a];
        const double sb = t.SynSites[b];
        c.S += w * (sa + sb);
        // Each codon has 3 sites, so S + N is three times the total weight. Weight 2 with sa = 1
        // and sb = 0.5 adds 3 and 9, halved below to 1.5 and 4.5, together 6.
        c.N += w * ((3.0 - sa) + (3.0 - sb));
        if (a != b) {
            const auto& diffs = t.Diffs[a][b];
            for (std::size_t k = 0; k < 4; ++k)
                c.D[k] += w * diffs[k];
        }
    }
    c.S /= 2.0;
    c.N /= 2.0;
    return c;
}

void TSynNonsynDist::NeiGojoboriOrIna(std::int32_t i, std::int32_t j, bool ina,
                                      TOutcome& out) const {
    const TSiteCounts counts = CountSites(i, j, ina);
    const double S = counts.S, N = counts.N;
    const std::array<double, 4>& d = counts.D;
    const double Sd = d[0] + d[1];
    const double Nd = d[2] + d[3];
    const double pS = S > 0.0 ? Sd / S : 10.0;
    const double pN = N > 0.0 ? Nd / N : 10.0;
    const bool analytical = FVarType == gdAnalyticalVar;
    const TDistType component = FDistComponent;

    // The synonymous (syn) or nonsynonymous distance and its variance.
    auto distance = [&](bool syn, double& dist, double& var) {
        if (ina) {
            if (syn)
                InaCorrection(FDistCorrection, analytical, d[0], d[1], S, out, dist, var);
            else
                InaCorrection(FDistCorrection, analytical, d[2], d[3], N, out, dist, var);
        } else {
            NeiGojoboriCorrection(FDistCorrection, analytical, syn ? pS : pN, syn ? S : N, out,
                                  dist, var);
        }
    };
    // The checks in their order; false once one fails.
    auto checkS = [&] {
        // Runs before the proportion checks, which for Ina divide by S directly.
        if (S < 1.0)
            SetError(out, HC_No_Common_Sites, FewSynSites);
        return out.ErrorCode == 0;
    };
    auto checkN = [&] {
        if (N < 1.0)
            SetError(out, HC_No_Common_Sites, FewNonsynSites);
        return out.ErrorCode == 0;
    };
    auto checkPS = [&] {
        if ((ina ? Sd / S : pS) > 1.0)
            SetError(out, HC_Proportion_Above_100, SynAbove100);
        return out.ErrorCode == 0;
    };
    auto checkPN = [&] {
        if ((ina ? Nd / N : pN) > 1.0)
            SetError(out, HC_Proportion_Above_100, NonsynAbove100);
        return out.ErrorCode == 0;
    };
    const TDistType test = SelectionTestType();
    if (test == gdNone) {
        switch (component) {
        case gdSynOnly:
            if (checkS() && checkPS())
                distance(true, out.D, out.V);
            break;
        case gdNonsynOnly:
            if (checkN() && checkPN())
                distance(false, out.D, out.V);
            break;
        case gdRatioSynNonsyn:
        case gdRatioNonsynSyn:
        case gdDiffSynNonsyn:
        case gdDiffNonsynSyn: {
            if (!checkS() || !checkN() || (!ina && (!checkPS() || !checkPN())))
                break;
            double d1 = 0.0, v1 = 0.0, d2 = 0.0, v2 = 0.0;
            // The first distance is the numerator or minuend. The second call negates the same
            // test, so the two sides cannot coincide.
            distance(SynFirst(component), d1, v1);
            if (out.ErrorCode == 0)
                distance(!SynFirst(component), d2, v2);
            if (out.ErrorCode == 0)
                Combine(out, component, d1, v1, d2, v2, analytical, i, j);
            break;
        }
        // Site counts need no minimum, so a pair without common codons gives 0 here instead of an
        // error.
        case gdNoOfSynSites:
            out.D = S;
            break;
        case gdNoOfNonsynSites:
            out.D = N;
            break;
        default:
            break;
        }
        return;
    }
    // A test needs both sides usable, so all four checks apply to either model.
    if (!checkS() || !checkN() || !checkPS() || !checkPN())
        return;
    if (test == gdZSelectionTest) {
        double dS = 0.0, vS = 0.0, dN = 0.0, vN = 0.0;
        distance(true, dS, vS);
        if (out.ErrorCode == 0)
            distance(false, dN, vN);
        if (out.ErrorCode != 0)
            return;
        // D is the plain difference, not a test statistic. With dS = 0.3 and dN = 0.1 it is 0.2
        // for gdPurifySelTest and -0.2 for the other components.
        out.D = component == gdPurifySelTest ? dS - dN : dN - dS;
        if (analytical)
            out.V = vS + vN;
        return;
    }
    // Reached for gdExactTest and gdMcdonaldKreitmanTest alike; D is then a probability and no
    // variance is set.
    FisherSelectionTest(S, N, Sd, Nd, ina, out);
}

} // namespace zelk
