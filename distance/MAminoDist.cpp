#include "distance/MAminoDist.h"

#include <algorithm>
#include <cmath>

#include "core/ZelkUtils_NV.h"
#include "distance/MNucDist.h"
#include "distance/kernels/DistanceKernels.h"

namespace zelk {

namespace {

// The residue pairs x <= y (model order) of the likelihood, x-major.
constexpr std::size_t NoOfCells = 210;
constexpr std::size_t MaxCellStride = (NoOfCells + distkernels::AminoCellBlock - 1) /
                                      distkernels::AminoCellBlock * distkernels::AminoCellBlock;

// The cell of residues x and y of the model order.
constexpr std::size_t CellOf(std::size_t x, std::size_t y) {
    const std::size_t lo = x < y ? x : y, hi = x < y ? y : x;
    return lo * (39 - lo) / 2 + hi; // the rows before lo hold 20, 19, ... cells
}

// The residues of each cell, by model index and by residue code.
struct TCellResidues {
    std::array<std::uint8_t, NoOfCells> X{}, Y{};
    std::array<std::uint8_t, NoOfCells> CodeX{}, CodeY{};

    TCellResidues() {
        std::array<std::uint8_t, 20> codeOf{};
        for (std::size_t a = 0; a < 20; ++a)
            codeOf[AminoModelIndex[a]] = static_cast<std::uint8_t>(a);
        for (std::size_t x = 0; x < 20; ++x)
            for (std::size_t y = x; y < 20; ++y) {
                X[CellOf(x, y)] = static_cast<std::uint8_t>(x);
                Y[CellOf(x, y)] = static_cast<std::uint8_t>(y);
                CodeX[CellOf(x, y)] = codeOf[x];
                CodeY[CellOf(x, y)] = codeOf[y];
            }
    }
};

const TCellResidues& CellResidues() {
    static const TCellResidues cells;
    return cells;
}

// The observed cells of one pair in cell order: their counts, cells and
// residues, and (BuildProducts) their products V[k][x] V[k][y] by term (rows
// of Stride, the slots past the cells cleared). A likelihood iteration is then
// three sums of 20 products per observed cell, along the cells.
struct TCellTerms {
    alignas(64) std::array<double, 20 * MaxCellStride> W;
    alignas(64) std::array<double, MaxCellStride> Count;
    std::array<std::uint8_t, MaxCellStride> Cell, X, Y;
    std::size_t Cells = 0;
    std::size_t Stride = 0;

    // countOf(c): the pairs of cell c (0 leaves the cell out).
    template <typename TCountOf> explicit TCellTerms(TCountOf&& countOf) {
        const TCellResidues& residues = CellResidues();
        // A local count: the byte stores could alias a member.
        std::size_t used = 0;
        for (std::size_t c = 0; c < NoOfCells; ++c) {
            const double n = countOf(c);
            Cell[used] = static_cast<std::uint8_t>(c);
            X[used] = residues.X[c];
            Y[used] = residues.Y[c];
            Count[used] = n;
            used += n != 0.0 ? 1 : 0;
        }
        Cells = used;
        Stride = (Cells + distkernels::AminoCellBlock - 1) / distkernels::AminoCellBlock *
                 distkernels::AminoCellBlock;
        for (std::size_t i = Cells; i < Stride; ++i) {
            Count[i] = 0.0;
            X[i] = Y[i] = 0;
        }
    }
    // The products (apart, so that the first iteration's sums, which need
    // none, run beside them).
    void BuildProducts(const TAminoModelTable& model, const distkernels::TKernels& kernels) {
        kernels.AminoCellProducts(model.Vectors[0].data(), X.data(), Y.data(), Cells, Stride,
                                  W.data());
    }
};

// The eigen terms at time t and their first and second derivatives.
void EigenTerms(const std::array<double, 20>& lambda, double t, bool gamma, double a,
                std::array<double, 20>& e0, std::array<double, 20>& e1,
                std::array<double, 20>& e2) {
    for (std::size_t k = 0; k < 20; ++k) {
        if (lambda[k] == 0.0) {
            // What either form gives at a time t > 0 (the iteration keeps t
            // at 0.0001 or more), without the call.
            e0[k] = 1.0;
            e1[k] = 0.0;
            e2[k] = 0.0;
        } else if (gamma) {
            const double u = 1.0 - t * lambda[k] / a;
            e0[k] = std::pow(u, -a);
            e1[k] = e0[k] * lambda[k] / u;
            e2[k] = e0[k] * lambda[k] * lambda[k] * (1.0 / a + 1.0) / (u * u);
        } else {
            e0[k] = std::exp(lambda[k] * t);
            e1[k] = lambda[k] * e0[k];
            e2[k] = lambda[k] * e1[k];
        }
    }
}

constexpr double StartTime = 10.0;

// Every cell's quotients F'/F and F''/F - (F'/F)^2 at the start time, which
// do not depend on the pair: each pair's first iteration only sums them.
// Kept per thread for the last model and shape asked for.
struct TStartCells {
    const TAminoModelTable* Model = nullptr;
    double Gamma = 0.0;
    std::array<double, NoOfCells> R{}, Q{};
    std::array<bool, NoOfCells> Positive{};
};

const TStartCells& StartCells(const TAminoModelTable& model, double gammaPara) {
    thread_local TStartCells start;
    if (start.Model == &model && start.Gamma == gammaPara)
        return start;
    std::array<double, 20> e0{}, e1{}, e2{};
    EigenTerms(model.Values, StartTime, gammaPara > 0.0, gammaPara, e0, e1, e2);
    const TCellResidues& residues = CellResidues();
    for (std::size_t c = 0; c < NoOfCells; ++c) {
        // The kernels' operations, in their order.
        double f = 0.0, f1 = 0.0, f2 = 0.0;
        for (std::size_t k = 0; k < 20; ++k) {
            const double w = model.Vectors[k][residues.X[c]] * model.Vectors[k][residues.Y[c]];
            f += w * e0[k];
            f1 += w * e1[k];
            f2 += w * e2[k];
        }
        start.Positive[c] = f > 0.0;
        start.R[c] = f1 / f;
        start.Q[c] = f2 / f - start.R[c] * start.R[c];
    }
    start.Model = &model;
    start.Gamma = gammaPara;
    return start;
}

// The maximum-likelihood estimate (in substitutions per site) over the pooled
// pairs of the cells (countOf as TCellTerms takes it); -1 when it runs past
// the upper bound.
template <typename TCountOf>
double EstimateFromCells(const TAminoModelTable& model, TCountOf&& countOf, double gammaPara) {
    // F(x, y, t) = F(y, x, t): the pairs of a cell and its mirror are pooled.
    // The products are laid out by term, so one iteration runs along the
    // cells (and each cell still sums its terms in order).
    const distkernels::TKernels& kernels = distkernels::Kernels(distkernels::KernelLevel());
    TCellTerms terms(countOf);
    const TStartCells& start = StartCells(model, gammaPara);
    // The first iteration, at the start time: the cells' quotients summed.
    double start1 = 0.0;
    double start2 = 0.0;
    bool startFailed = false;
    for (std::size_t i = 0; i < terms.Cells && !startFailed; ++i) {
        const std::size_t c = terms.Cell[i];
        startFailed = !start.Positive[c];
        start1 += terms.Count[i] * start.R[c];
        start2 += terms.Count[i] * start.Q[c];
    }
    terms.BuildProducts(model, kernels);
    const bool gamma = gammaPara > 0.0;
    double t = StartTime;
    double tOld = StartTime;
    double step = 5.0;
    bool diverged = false;
    std::array<double, 20> e0{}, e1{}, e2{};
    for (std::int32_t iteration = 0; iteration < 20;) {
        double s1 = start1;
        double s2 = start2;
        bool failed = startFailed;
        if (iteration != 0) {
            EigenTerms(model.Values, t, gamma, gammaPara, e0, e1, e2);
            failed =
                !kernels.SumLikelihoodCells(terms.W.data(), terms.Stride, terms.Count.data(),
                                            terms.Cells, e0.data(), e1.data(), e2.data(), &s1, &s2);
        }
        ++iteration;
        bool converged = false;
        if (failed) {
            step = -step / 2.0;
            t += step;
        } else if (s2 < 0.0) {
            t -= s1 / s2;
            if (t > 10000.0) {
                t = -100.0;
                diverged = true;
                break;
            }
            converged = std::fabs(t - tOld) < 0.0001 * 0.01;
        } else {
            if ((s1 > 0.0 && step < 0.0) || (s1 < 0.0 && step > 0.0))
                step = -step / 2.0;
            t += step;
        }
        if (t < 0.0001 && !diverged)
            t = 0.0001;
        tOld = t;
        if (converged)
            break;
    }
    return 0.01 * t;
}

std::string NotEstimated(std::int32_t i, std::int32_t j) {
    return "Some pairwise distances could not be estimated. For example, " + std::to_string(i + 1) +
           "," + std::to_string(j + 1);
}

} // namespace

TAminoDist::TAminoDist() = default;

bool TAminoDist::UsesComposition() const {
    return FDistPack.HasDistType(gdDisparityIndexTest) || FDistPack.HasDistType(gdDisparityIndex) ||
           FDistPack.HasDistType(gdCompositionDistance) || FDistPack.HasDistType(gdAlleleFreqDist);
}

bool TAminoDist::PairsRunConcurrently() const {
    // The composition kernels share the estimator's counts and generator.
    return !UsesComposition();
}

void TAminoDist::ComputeAllDistances(TSquareMatrix&, bool) {
    RaiseErrorMessage(HC_Unexpected_Error,
                      "Amino-acid distances are not estimated for the whole matrix at once.");
}

void TAminoDist::Count(std::int32_t i, std::int32_t j, TAminoPairCounts& c) const {
    const std::int32_t n = FreqTable.empty() ? FNoOfSites : FNoOfFreqSites;
    const auto& si = (*FSequences)[static_cast<std::size_t>(i)];
    const auto& sj = (*FSequences)[static_cast<std::size_t>(j)];
    if (static_cast<std::int64_t>(si.size()) < n || static_cast<std::int64_t>(sj.size()) < n ||
        (!FreqTable.empty() && static_cast<std::int64_t>(FreqTable.size()) < n))
        RaiseErrorMessage(HC_Unexpected_Error,
                          "Invalid basic information in distance computation.");
    const auto* a = reinterpret_cast<const std::uint8_t*>(si.data());
    const auto* b = reinterpret_cast<const std::uint8_t*>(sj.data());
    if (FreqTable.empty()) {
        // Without a branch per site: a gap or missing residue counts in row
        // or column 20, which is dropped. The cells of a chunk of sites
        // first (a loop the compiler runs along vectors), then their counts.
        std::array<std::int32_t, 21 * 21> all{};
        constexpr std::int32_t chunk = 256;
        std::array<std::uint16_t, chunk> cells;
        for (std::int32_t first = 0; first < n; first += chunk) {
            const std::int32_t m = std::min(chunk, n - first);
            const std::uint8_t* x = a + first;
            const std::uint8_t* y = b + first;
            for (std::int32_t s = 0; s < m; ++s)
                cells[static_cast<std::size_t>(s)] = static_cast<std::uint16_t>(
                    std::min<std::uint8_t>(x[s], 20) * 21 + std::min<std::uint8_t>(y[s], 20));
            for (std::int32_t s = 0; s < m; ++s)
                ++all[cells[static_cast<std::size_t>(s)]];
        }
        for (std::size_t x = 0; x < 20; ++x)
            for (std::size_t y = 0; y < 20; ++y)
                c.Pairs[x][y] = all[x * 21 + y];
    } else {
        const std::int32_t* w = FreqTable.data();
        for (std::int32_t s = 0; s < n; ++s)
            if (a[s] < 20 && b[s] < 20)
                c.Pairs[a[s]][b[s]] += w[s];
    }
    std::int64_t total = 0;
    std::int64_t same = 0;
    for (std::size_t x = 0; x < 20; ++x) {
        same += c.Pairs[x][x];
        for (std::size_t y = 0; y < 20; ++y)
            total += c.Pairs[x][y];
    }
    c.L = static_cast<double>(total);
    c.Nd = static_cast<double>(total - same);
    if (FDistCorrection == gdTestRandom) {
        // Unweighted: a site drawn 0 times still counts here.
        for (std::int32_t s = 0; s < n; ++s)
            if (a[s] < 20 && b[s] < 20) {
                ++c.ResidueCount[a[s]];
                ++c.ResidueCount[b[s]];
            }
    }
}

double TAminoDist::LikelihoodDistance(const TAminoModelTable& model,
                                      const std::array<std::array<double, 20>, 20>& pairs,
                                      double gammaPara) {
    const TCellResidues& residues = CellResidues();
    return EstimateFromCells(
        model,
        [&](std::size_t c) {
            const std::size_t x = residues.X[c], y = residues.Y[c];
            return x == y ? pairs[x][x] : pairs[x][y] + pairs[y][x];
        },
        gammaPara);
}

void TAminoDist::Evaluate(std::int32_t i, std::int32_t j, const TAminoPairCounts& c, double& d,
                          double& v) const {
    d = FInvalidDist;
    v = FInvalidDist;
    const double L = c.L;
    if (FDistComponent == gdCommonSites) {
        d = L;
        return;
    }
    if (L < 1.0)
        RaiseErrorMessage(HC_No_Common_Sites, "No common sites were found for the sequence pair " +
                                                  PairText(i, j) + "." + NoCommonSitesAdvice());
    const double p = c.Nd / L;
    const double a = FGammaPara;
    auto fail = [&](std::int32_t code) { RaiseErrorMessage(code, NotEstimated(i, j)); };
    auto weights = [&](std::array<double, 20>& wi, std::array<double, 20>& wj) {
        for (std::size_t x = 0; x < 20; ++x)
            for (std::size_t y = 0; y < 20; ++y) {
                wi[x] += c.Pairs[x][y];
                wj[y] += c.Pairs[x][y];
            }
    };
    switch (FDistCorrection) {
    case gdNoOfDiff:
        d = p * L;
        break;
    case gdPropDist:
        d = p;
        break;
    case gdPoisson:
        // 1 - p <= 0.01, without the rounding of 1 - p.
        if (p >= 0.99)
            fail(FIsGamma ? HC_Poisson_Gamma_Incalculable : HC_Poisson_Incalculable);
        d = FIsGamma ? a * (std::pow(1.0 - p, -1.0 / a) - 1.0) : -std::log(1.0 - p);
        break;
    case gdEqualInput: {
        std::array<double, 20> wi{}, wj{};
        weights(wi, wj);
        double sumPooled = 0.0;
        double sumCross = 0.0;
        for (std::size_t r = 0; r < 20; ++r) {
            const double f = (wi[r] + wj[r]) / (2.0 * L);
            sumPooled += f * f;
            sumCross += wi[r] * wj[r] / (L * L);
        }
        const double b = 1.0 - sumPooled;
        const double h = FIsHetero ? 1.0 - sumCross : b;
        if (h <= 0.0 || p / h >= 0.99)
            fail(HC_Equal_Input_Incalculable);
        d = FIsGamma ? b * a * (std::pow(1.0 - p / h, -1.0 / a) - 1.0) : -b * std::log(1.0 - p / h);
        break;
    }
    case gdJones:
    case gdDayhoff: {
        // A pair of residues and its mirror share a cell; the counts are
        // whole numbers, so their pooled sums are exact.
        const TCellResidues& residues = CellResidues();
        d = EstimateFromCells(
            FDistCorrection == gdJones ? AminoJttTable : AminoDayhoffTable,
            [&](std::size_t cell) {
                const std::size_t x = residues.CodeX[cell], y = residues.CodeY[cell];
                return static_cast<double>(x == y ? c.Pairs[x][x]
                                                  : std::int64_t{c.Pairs[x][y]} + c.Pairs[y][x]);
            },
            FIsGamma ? a : 0.0);
        if (d < 0.0) {
            // The help context the other model failures carry too (the
            // general raise would drop it for this code).
            d = FInvalidDist;
            throw Exception(NotEstimated(i, j), HC_Unexpected_Error);
        }
        break;
    }
    case gdTestRandom: {
        double total = 0.0;
        for (const std::int32_t k : c.ResidueCount)
            total += k;
        double sum = 0.0;
        for (const std::int32_t k : c.ResidueCount)
            if (k != 0)
                sum += (k / total) * (k / total);
        d = (1.0 - p) - sum;
        break;
    }
    default:
        break;
    }
    if (FVarType == gdAnalyticalVar) {
        switch (FDistCorrection) {
        case gdNoOfDiff:
            v = L * p * (1.0 - p);
            break;
        case gdPropDist:
            v = p * (1.0 - p) / L;
            break;
        case gdPoisson:
            v = FIsGamma ? p * std::pow(1.0 - p, -(2.0 / a + 1.0)) / L : p / ((1.0 - p) * L);
            break;
        default:
            break;
        }
    }
    CheckFinite(d, i, j);
    CheckFinite(v, i, j);
}

TSeqDistBase::TPairOutcome TAminoDist::EstimatePair(std::int32_t i, std::int32_t j) const {
    TPairOutcome out;
    try {
        TAminoPairCounts c;
        Count(i, j, c);
        Evaluate(i, j, c, out.D, out.V);
    } catch (...) {
        out.Error = std::current_exception();
    }
    return out;
}

void TAminoDist::ComputeDistance(std::int32_t i, std::int32_t j) {
    FNoOfScanSites = FreqTable.empty() ? FNoOfSites : FNoOfFreqSites;
    FPairD = FInvalidDist;
    FPairV = FInvalidDist;
    TAminoPairCounts c;
    Count(i, j, c);
    FResidueCount = c.ResidueCount;
    std::array<std::int32_t, 20> wi{}, wj{};
    for (std::size_t x = 0; x < 20; ++x)
        for (std::size_t y = 0; y < 20; ++y) {
            wi[x] += c.Pairs[x][y];
            wj[y] += c.Pairs[x][y];
        }
    FResidueWtI = wi;
    FResidueWtJ = wj;
    const bool composition = UsesComposition() && FDistComponent != gdCommonSites && c.L >= 1.0;
    if (!composition) {
        if (FDistCorrection == gdJones || FDistCorrection == gdDayhoff) {
            const TAminoModelTable& model =
                FDistCorrection == gdJones ? AminoJttTable : AminoDayhoffTable;
            FModelVectors = &model.Vectors;
            FModelValues = &model.Values;
        }
        struct TClear {
            TAminoDist& Owner;
            ~TClear() {
                Owner.FModelVectors = nullptr;
                Owner.FModelValues = nullptr;
            }
        } clear{*this};
        try {
            Evaluate(i, j, c, FPairD, FPairV);
        } catch (const Exception&) {
            FPairD = FInvalidDist;
            FPairV = FInvalidDist;
            if (FStopOnError)
                throw;
        }
        return;
    }
    // The composition kernels read the sequences themselves.
    const auto* seqA =
        reinterpret_cast<const std::uint8_t*>((*FSequences)[static_cast<std::size_t>(i)].data());
    const auto* seqB =
        reinterpret_cast<const std::uint8_t*>((*FSequences)[static_cast<std::size_t>(j)].data());
    const double L = c.L;
    const double nd = c.Nd;
    const auto sites = static_cast<std::int32_t>(L);
    FPairD = 0.0;
    FPairV = 0.0;
    if (FDistPack.HasDistType(gdDisparityIndexTest)) {
        if (!FreqTable.empty()) {
            FErrorCode = HC_Unexpected_Error;
            FErrorMessage = "Disparity Index Test cannot have FreqTable non-nil.";
            FPairD = FInvalidDist;
            return;
        }
        if (nd == 0.0) {
            FPairD = 1.0;
            return;
        }
        const double observed = CompositionDistance(sites, 20, seqA, seqB, AminoGap) - nd;
        FPairD = observed;
        DisparityIndexTest(observed, static_cast<std::int32_t>(nd), sites, 20, seqA, seqB,
                           AminoGap);
    } else if (nd > 0.0) {
        const double composition = CompositionDistance(sites, 20, seqA, seqB, AminoGap);
        if (FDistPack.HasDistType(gdDisparityIndex))
            FPairD = std::max(0.0, (composition - nd) / L);
        else
            FPairD = composition / L;
    }
    CheckFinite(FPairD, i, j);
}

} // namespace zelk
