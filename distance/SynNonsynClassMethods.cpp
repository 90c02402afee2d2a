// The degeneracy-class methods of TSynNonsynDist: Li-Wu-Luo,
// Pamilo-Bianchi-Li and Comeron-Kumar.
#include <cmath>

#include "core/ZelkUtils_NV.h"
#include "distance/MSynNonsynDist.h"

namespace zelk {

namespace {

// Shared by two failures in ClassMethod: a logarithm argument that is too small, and a negative Ks
// or Ka.
constexpr const char* KimuraFailed = "Kimura 2-parameter (1980) correction failed.";

// The Kimura components of one degeneracy class over n sites.
struct TClassPart {
    // P and Q are the transition and transversion proportions. n is filled in later than these two
    // and serves only the variances.
    double P = 0.0, Q = 0.0, n = 0.0;
    // A is the transition part of the distance, B the transversion part and K their sum.
    double A = 0.0, B = 0.0, K = 0.0;
    double VA = 0.0, VB = 0.0, VK = 0.0;
    // Derivative factors. The defaults are the values they take at P = Q = 0.
    double c1 = 1.0, c2 = 1.0, c3 = 0.0;
};

// False when the Kimura check fails. A class without sites has no
// differences and contributes 0 with variance 0.
bool Components(TClassPart& c) {
    // With P = 0.1 and Q = 0.05, a is 0.75 and b is 0.9, which gives A = 0.1175, B = 0.0527 and K
    // = 0.1702.
    const double a = 1.0 - 2.0 * c.P - c.Q;
    const double b = 1.0 - 2.0 * c.Q;
    // The limit is 0.01 rather than 0, so the logarithms stay finite and c1 and c2 stay below 100.
    if (a <= 0.01 || b <= 0.01)
        return false;
    c.A = 0.5 * std::log(1.0 / a) - 0.25 * std::log(1.0 / b);
    c.B = 0.5 * std::log(1.0 / b);
    c.K = c.A + c.B;
    c.c1 = 1.0 / a;
    c.c2 = 1.0 / b;
    c.c3 = (c.c1 - c.c2) / 2.0;
    // Without sites the variances keep their 0, since each would divide by n.
    if (c.n > 0.0) {
        // c1 and c3 are the partial derivatives of A by P and by Q. For K the derivative by Q
        // gains that of B, hence c2 + c3.
        const std::array<double, 5> va{c.c1, c.P, c.c3, c.Q, c.n};
        const std::array<double, 5> vk{c.c1, c.P, c.c2 + c.c3, c.Q, c.n};
        c.VA = TSeqDistBase::DeltaVariance(va);
        c.VB = (1.0 - c.Q) * c.c2 * c.c2 * c.Q / c.n;
        c.VK = TSeqDistBase::DeltaVariance(vk);
    }
    return true;
}

// The Kimura parts of the nondegenerate (k0), twofold (k2) and fourfold (k4)
// classes, from the counts over the class sites L0, L2, L3 and L4. Li-Wu-Luo
// and Pamilo-Bianchi-Li pool the special twofold sites (L3) with L2 and leave
// L3 0; Comeron-Kumar share them out.
void SetClassProportions(const std::array<double, 5>& Ts, const std::array<double, 5>& Tv,
                         bool comeronKumar, double L0, double& L2, double& L3, double L4,
                         TClassPart& k0, TClassPart& k2, TClassPart& k4) {
    // CountClasses credits every difference to the class of both sequences, so each count is
    // halved here. One transition between two fourfold positions adds 2 to Ts[4]; over L4 = 10
    // that gives P = 0.1.
    if (!comeronKumar) {
        if (L0 > 0.0) {
            k0.P = Ts[0] / 2.0 / L0;
            k0.Q = Tv[0] / 2.0 / L0;
        }
        if (L4 > 0.0) {
            k4.P = Ts[4] / 2.0 / L4;
            k4.Q = Tv[4] / 2.0 / L4;
        }
        // Both are references: the caller goes on with the pooled L2 and an L3 of 0.
        L2 += L3;
        L3 = 0.0;
        if (L2 > 0.0) {
            // For the special sites, index 3 holds synonymous and index 1 nonsynonymous changes.
            // Pooling by effect instead of by kind puts Tv[3] with P and Ts[1] with Q, so k2.A
            // stays the synonymous part and k2.B the nonsynonymous one.
            k2.P = (Ts[2] + Ts[3] + Tv[3]) / 2.0 / L2;
            k2.Q = (Tv[2] + Tv[1] + Ts[1]) / 2.0 / L2;
        }
    } else {
        // The special sites widen the denominator of the nondegenerate transitions, the fourfold
        // transversions and both twofold proportions. Each sum therefore has its own zero guard,
        // and the inner test covers the proportion that uses L0 alone.
        if (L0 + L3 > 0.0) {
            k0.P = (Ts[0] + Ts[1]) / 2.0 / (L0 + L3);
            if (L0 > 0.0)
                k0.Q = Tv[0] / 2.0 / L0;
        }
        if (L4 + L3 > 0.0) {
            if (L4 > 0.0)
                k4.P = Ts[4] / 2.0 / L4;
            k4.Q = (Tv[4] + Tv[3]) / 2.0 / (L4 + L3);
        }
        if (L2 + L3 > 0.0) {
            k2.P = (Ts[2] + Ts[3]) / 2.0 / (L2 + L3);
            k2.Q = (Tv[2] + Tv[1]) / 2.0 / (L2 + L3);
        }
    }
}

// Ks and Ka with their variances; a formula whose site sum is 0 has none.
struct TClassRates {
    double Ks = 0.0, Ka = 0.0, VKs = 0.0, VKa = 0.0;
    bool HasKs = false, HasKa = false;
};

TClassRates ClassRates(bool liWuLuo, double L0, double L2, double L2p, double L4,
                       const TClassPart& k0, const TClassPart& k2, const TClassPart& k4) {
    TClassRates r;
    if (liWuLuo) {
        // A twofold site counts as one third synonymous and two thirds nonsynonymous. With L2 =
        // 30, L4 = 20, A2 = 0.1 and K4 = 0.2, Ks is 3 * (3 + 4) / 90 = 0.233.
        if (L2 + 3.0 * L4 > 0.0) {
            r.HasKs = true;
            r.Ks = 3.0 * (L2 * k2.A + L4 * k4.K) / (L2 + 3.0 * L4);
            r.VKs = 9.0 * (k2.VA * L2 * L2 + k4.VK * L4 * L4) / ((L2 + 3.0 * L4) * (L2 + 3.0 * L4));
        }
        if (2.0 * L2 + 3.0 * L0 > 0.0) {
            r.HasKa = true;
            r.Ka = 3.0 * (L2 * k2.B + L0 * k0.K) / (2.0 * L2 + 3.0 * L0);
            r.VKa = 9.0 * (k2.VB * L2 * L2 + k0.VK * L0 * L0) /
                    ((2.0 * L2 + 3.0 * L0) * (2.0 * L2 + 3.0 * L0));
        }
        return r;
    }
    // The other two methods take the transversion part from the fourfold class alone and average
    // the transition part over the twofold and fourfold sites. Ka mirrors this with the
    // nondegenerate class, averaging the transversion part instead.
    if (L2p + L4 > 0.0) {
        r.HasKs = true;
        r.Ks = k4.B + (L2p * k2.A + L4 * k4.A) / (L2p + L4);
        r.VKs = (k4.VA * L4 * L4 + k2.VA * L2p * L2p) / ((L2p + L4) * (L2p + L4)) + k4.VB -
                (2.0 * k4.c1 * k4.P - (1.0 - k4.Q) * k4.c3) * k4.c2 * k4.Q / (L2p + L4);
    }
    if (L2p + L0 > 0.0) {
        r.HasKa = true;
        r.Ka = k0.A + (L2p * k2.B + L0 * k0.B) / (L2p + L0);
        r.VKa = (k2.VB * L2p * L2p + k0.VB * L0 * L0) / ((L0 + L2p) * (L0 + L2p)) + k0.VA -
                (2.0 * k0.c1 * k0.P - (1.0 - k0.Q) * k0.c3) * k0.c2 * k0.Q / (L0 + L2p);
    }
    return r;
}

} // namespace

// Sites are counted for both sequences separately, and differences are credited once per sequence,
// so the callers must halve both. With a frequency table each entry s is weighted by its
// frequency; without one each codon site weighs 1.
TSynNonsynDist::TClassCounts TSynNonsynDist::CountClasses(std::int32_t i, std::int32_t j) const {
    const TTables& t = *FTables;
    const std::int32_t n = FreqTable.empty() ? FNoOfSites : FNoOfFreqSites;
    const auto* x =
        reinterpret_cast<const std::uint8_t*>((*FSequences)[static_cast<std::size_t>(i)].data());
    const auto* y =
        reinterpret_cast<const std::uint8_t*>((*FSequences)[static_cast<std::size_t>(j)].data());
    TClassCounts counts;
    auto& La = counts.La;
    auto& Lb = counts.Lb;
    auto& Ts = counts.Ts;
    auto& Tv = counts.Tv;
    for (std::int32_t s = 0; s < n; ++s) {
        const std::uint8_t a = x[s];
        const std::uint8_t b = y[s];
        // The range tests must come first, because the tables have just 64 entries.
        if (a > 63 || b > 63 || t.Stop[a] || t.Stop[b])
            continue;
        const double w = FreqTable.empty() ? 1.0 : FreqTable[static_cast<std::size_t>(s)];
        if (w < 1.0)
            continue;
        const auto& ca = t.Class[a];
        const auto& cb = t.Class[b];
        for (std::size_t p = 0; p < 3; ++p) {
            // The class becomes an array index below, so a bad one raises an error instead of
            // failing this pair alone.
            if (ca[p] < 0 || cb[p] < 0 || ca[p] > 4 || cb[p] > 4)
                RaiseErrorMessage(HC_Unexpected_Error, "Invalid degeneracy values.");
            // Identical codons add sites too, so this precedes the test for equality.
            La[static_cast<std::size_t>(ca[p])] += w;
            Lb[static_cast<std::size_t>(cb[p])] += w;
        }
        if (a == b)
            continue;
        auto special = [](std::int32_t c) { return c == 1 || c == 3; };
        bool anySpecial = false;
        for (std::size_t p = 0; p < 3; ++p)
            if (FCodonInfo->DiffersAtPos(a, b, static_cast<std::int32_t>(p)) &&
                (special(ca[p]) || special(cb[p])))
                anySpecial = true;
        for (std::size_t p = 0; p < 3; ++p) {
            const auto pos = static_cast<std::int32_t>(p);
            if (!FCodonInfo->DiffersAtPos(a, b, pos))
                continue;
            const auto ka = static_cast<std::size_t>(ca[p]);
            const auto kb = static_cast<std::size_t>(cb[p]);
            // Away from the special classes the letters alone decide. A transition between classes
            // 0 and 2 adds w to Ts[0] and to Ts[2].
            if (!anySpecial || !(special(ca[p]) || special(cb[p]))) {
                auto& target = FCodonInfo->IsTransitionAtPos(a, b, pos) ? Ts : Tv;
                target[ka] += w;
                target[kb] += w;
                continue;
            }
            const auto& c = t.Paths[a][b][p].Pos; // sTs, nTs, sTv, nTv
            const double total = c[0] + c[1] + c[2] + c[3];
            if (total < 1.0)
                continue; // every pathway passes a stop codon
            // Scales the pathway counts so that each sequence is credited w in total. With counts
            // 1, 1, 0, 0 and w = 1, a special class gets 0.5 in Ts[3] and 0.5 in Ts[1], while an
            // ordinary class k gets 1 in Ts[k].
            const double f = w / total;
            for (const std::size_t k : {ka, kb}) {
                if (special(static_cast<std::int32_t>(k))) {
                    Ts[1] += c[1] * f;
                    Ts[3] += c[0] * f;
                    Tv[1] += c[3] * f;
                    Tv[3] += c[2] * f;
                } else {
                    Ts[k] += (c[0] + c[1]) * f;
                    Tv[k] += (c[2] + c[3]) * f;
                }
            }
        }
    }
    return counts;
}

void TSynNonsynDist::ClassMethod(std::int32_t i, std::int32_t j, TOutcome& out) const {
    const TClassCounts counts = CountClasses(i, j);
    const auto& La = counts.La;
    const auto& Lb = counts.Lb;
    const auto& Ts = counts.Ts;
    const auto& Tv = counts.Tv;
    const double L0 = (La[0] + Lb[0]) / 2.0;
    double L2 = (La[2] + Lb[2]) / 2.0;
    // Classes 1 and 3 are both special twofold sites and are pooled as L3.
    double L3 = (La[1] + La[3] + Lb[1] + Lb[3]) / 2.0;
    const double L4 = (La[4] + Lb[4]) / 2.0;
    // Site counts need no correction, so they return before the Kimura check can fail the pair. V
    // keeps its invalid marker.
    if (FDistComponent == gdNoOf0FoldSites) {
        out.D = L0;
        return;
    }
    if (FDistComponent == gdNoOf4FoldSites) {
        out.D = L4;
        return;
    }
    TClassPart k0, k2, k4;
    SetClassProportions(Ts, Tv, FDistModel == gdComeronKumar, L0, L2, L3, L4, k0, k2, k4);
    // Read after the pooling. From L2 = 20 and L3 = 5, Li-Wu-Luo has L2 = 25 and L3 = 0 by now,
    // Comeron-Kumar still 20 and 5; L2p is 25 in both cases.
    const double L2p = L2 + L3; // L2' (L3 is 0 but for Comeron-Kumar)
    k0.n = L0;
    k4.n = L4;
    k2.n = L2p;
    // One failing class fails the pair, even when the requested component does not use that class.
    if (!Components(k0) || !Components(k2) || !Components(k4)) {
        out.ErrorCode = HC_Kimura_Distance_Incalculable;
        out.ErrorMessage = KimuraFailed;
        return;
    }
    const bool analytical = FVarType == gdAnalyticalVar;
    const TClassRates rates = ClassRates(FDistModel == gdLWL, L0, L2, L2p, L4, k0, k2, k4);
    const double Ks = rates.Ks, Ka = rates.Ka, VKs = rates.VKs, VKa = rates.VKa;
    const bool hasKs = rates.HasKs, hasKa = rates.HasKa;
    // A can be negative when transversions dominate: P = 0 and Q = 0.2 give 0.1116 - 0.1277 =
    // -0.016. Rejecting such rates also leaves 0 as the sole bad denominator for ratio.
    if ((hasKs && Ks < 0.0) || (hasKa && Ka < 0.0)) {
        out.ErrorCode = HC_Kimura_Distance_Incalculable;
        out.ErrorMessage = KimuraFailed;
        return;
    }
    // Sets the error itself, so the cases below can just test the result. Where both rates are
    // needed, the synonymous error is reported first.
    auto needKs = [&] {
        if (!hasKs) {
            out.ErrorCode = HC_No_Common_Sites;
            out.ErrorMessage = "Less than 1 total synonymous sites";
        }
        return hasKs;
    };
    auto needKa = [&] {
        if (!hasKa) {
            out.ErrorCode = HC_No_Common_Sites;
            out.ErrorMessage = "Less than 1 total nonsynonymous sites";
        }
        return hasKa;
    };
    auto ratio = [&](double num, double den) {
        if (den == 0.0) {
            out.ErrorCode = HC_Unexpected_Error;
            out.ErrorMessage =
                "The ratio cannot be computed: its denominator is 0 for the sequence pair " +
                PairText(i, j) + ".";
            return;
        }
        out.D = num / den;
    };
    // V is set only for the analytical variance. A ratio never sets it.
    auto difference = [&](double d, double v) {
        out.D = d;
        if (analytical)
            out.V = v;
    };
    switch (FDistComponent) {
    case gdSynOnly:
        if (needKs())
            difference(Ks, VKs);
        break;
    case gdNonsynOnly:
        if (needKa())
            difference(Ka, VKa);
        break;
    case gdRatioSynNonsyn:
        if (needKs() && needKa())
            ratio(Ks, Ka);
        break;
    case gdRatioNonsynSyn:
        if (needKs() && needKa())
            ratio(Ka, Ks);
        break;
    // The two variances are added, treating Ks and Ka as independent. The tests for purifying and
    // for positive selection take opposite signs, so each gets a positive D when its own
    // hypothesis holds.
    case gdDiffSynNonsyn:
    case gdPurifySelTest:
        if (needKs() && needKa())
            difference(Ks - Ka, VKs + VKa);
        break;
    case gdDiffNonsynSyn:
    case gdNeutralEvolTest:
    case gdPosSelTest:
        if (needKs() && needKa())
            difference(Ka - Ks, VKs + VKa);
        break;
    // These two components read one class directly and need neither Ks nor Ka, so the site-sum
    // checks do not apply.
    case gdNonsyn0Fold:
        difference(k0.K, k0.VK);
        break;
    case gdSyn4Fold:
        difference(k4.K, k4.VK);
        break;
    default:
        break;
    }
}

} // namespace zelk
