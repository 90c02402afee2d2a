/*
 * Fits a gamma shape to a tree's likelihood, guesses a starting shape from the sequences and
 * measures pair distances by maximum likelihood. Gamma and Rate are shared by nearly all of it and
 * must agree, so code that settles on a new shape calls UpdateRates straight after. The starting
 * shape comes from a neighbour chain, whose changes per site feed a moment estimate. A distance
 * matrix is split into ranges of pairs, each pair passing from counts to a Newton search that
 * scores trial distances with PairProbMatrix. MinCoverage and SiteCoverage decide which sites
 * count in both paths.
 */
#include "likelihood/MLGammaModel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>

#include "core/BinaryStreamIO.h"
#include "core/TWorkerPool.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "gamma/GammaFuncs.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLParamFit.h"
#include "likelihood/MLResidueBitPlanes.h"
#include "likelihood/MLTreeServices.h"

namespace zelk {

namespace {

// Just these two characters count as absent. Other letters, ambiguity codes included, are residues
// to EstimateInitialGamma, whereas CountPairFreq drops any character whose StateCode is negative.
bool IsGapOrMissing(char c) {
    return c == '-' || c == '?';
}

// UpperChar's ASCII rule, inline: the initial shape compares every letter.
char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

// A gamma of 0 leaves the shape open: FixedGamma stays false and the rates are not computed here.
TGammaRateVariationModel::TGammaRateVariationModel(bool useInvar, std::int32_t noOfRates,
                                                   long double gamma)
    : TSubstitutionModel(useInvar, noOfRates), FixedGamma(gamma > 1e-12L), Gamma(gamma) {
    // A fixed shape is never estimated, so its rates must follow it from the start.
    if (FixedGamma && NoOfRates > 1)
        UpdateRates();
}

// A request of 16 threads on 8 processors gives 8, and a request below 2 gives 1. When the
// processor count comes back below 1, the request is taken without that upper limit.
TGammaRateVariationModel::TGammaRateVariationModel(bool useInvar, std::int32_t noOfRates,
                                                   std::int32_t noOfThreads, long double gamma)
    : TGammaRateVariationModel(useInvar, noOfRates, gamma) {
    const std::int32_t processors = TWorkerPool::ProcessorCount();
    if (processors >= 1 && noOfThreads >= processors)
        NoOfThreads = processors;
    else
        NoOfThreads = noOfThreads < 2 ? 1 : noOfThreads;
}

void TGammaRateVariationModel::UpdateRates() {
    ComputeDiscreteGammaRates(NoOfRates, Rate, Gamma);
}

void TGammaRateVariationModel::SetGamma(long double value) {
    // With one category the return comes before the check, so even a negative or NaN value is
    // ignored without an exception.
    if (NoOfRates == 1)
        return;
    if (!(std::isfinite(value) && value > 0.0L))
        throw Exception("The gamma shape must be a positive number.");
    Gamma = value;
    UpdateRates();
    // The limits are the ones OptimizeGamma and SetGammaFromRates keep to. A shape of 0.01 is
    // stored and used as given, but becomes open to estimation.
    if (Gamma < 0.05L || Gamma > 200.0L)
        FixedGamma = false;
}

// Rate is both input and output: the fit reads the current rates, then UpdateRates replaces them
// with the exact category rates of the fitted shape, so the old values are lost.
void TGammaRateVariationModel::SetGammaFromRates() {
    Gamma = std::clamp(EstimateGammaParameter(NoOfRates, Rate), 0.05L, 200.0L);
    UpdateRates();
}

// The two parameters are improved in turn because the best value of one depends on the other. The
// gain is measured over a whole round, from before the shape step to after the invariant step. A
// stop request leaves at once and keeps what the finished steps have set.
void TGammaRateVariationModel::OptimizeParameters(TMLTreeServices& tree) {
    std::int32_t count = 0;
    for (;;) {
        const long double l = tree.GetLogLikelihood();
        if (tree.StopRequested())
            return;
        OptimizeGamma(tree);
        if (tree.StopRequested())
            return;
        OptimizeInvar(tree);
        ++count;
        if (std::fabs(tree.GetLogLikelihood() - l) < Precision || count == MaxIter)
            break;
    }
}

void TGammaRateVariationModel::OptimizeGamma(TMLTreeServices& tree) {
    if (NoOfRates == 1 || FixedGamma)
        return;
    // A trial overwrites Rate and the tree's matrices but not Gamma, so until the step is decided
    // Gamma still holds the old shape while Rate follows the last one tried.
    auto evaluate = [&](long double shape) {
        ComputeDiscreteGammaRates(NoOfRates, Rate, shape);
        tree.UpdateProbMatrices();
        return tree.ComputeLogLikelihood();
    };
    // The difference step is a thousandth of the shape, so it scales with it: 0.0005 at shape 0.5
    // and 0.1 at shape 100.
    long double h = Gamma / 1000.0L;
    const TParamStep step =
        NewtonParamStep(Gamma, tree.GetLogLikelihood(), h, {0.05L, 200.0L}, evaluate);
    Gamma = step.Value;
    // Needed even when the shape did not move, since the trials left Rate at whatever shape was
    // evaluated last.
    UpdateRates();
    tree.SetLogLikelihood(step.LogL);
}

TExtendedMatrix TGammaRateVariationModel::PairProbMatrix(bool useGamma, long double d) {
    TExtendedMatrix p(NoOfStates);
    // Invariant sites never change, so the variable ones must carry the whole distance. With Invar
    // 0.2 and d 0.4, t is 0.5, and 0.8 x 0.5 gives back 0.4 per site.
    const long double t = d / (1.0L - Invar);
    // A shape that was never set is 0 and falls through to the plain matrix, even when the caller
    // asks for gamma.
    if (useGamma && Gamma > 0.001L)
        ComputeGammaProbMatrix(p, t);
    else
        ComputeProbMatrix(p, t);
    return p;
}

// The score is the sum of count times log probability over the state pairs. Identical pairs are
// taken on the diagonal and differing ones from the lower triangle. Terms with a zero count or a
// non-positive probability are skipped, so the logarithm is never taken of 0.
long double TGammaRateVariationModel::PairLogLikelihood(const TExtendedMatrix& f, bool useGamma,
                                                        long double d) {
    const TExtendedMatrix p = PairProbMatrix(useGamma, d);
    long double l = 0.0L;
    for (std::int32_t i = 0; i < NoOfStates; ++i) {
        const long double x = GetFreq(i) * p[i][i];
        // An unchanged site is either variable and still in its state, or invariant, so Invar is
        // added here. A differing pair cannot come from an invariant site, which is why the sum
        // below has just the factor 1 - Invar.
        if (x > 0.0L && f[i][i] > 0.0L)
            l += f[i][i] * std::log(GetFreq(i) * ((1.0L - Invar) * p[i][i] + Invar));
    }
    for (std::int32_t i = 1; i < NoOfStates; ++i)
        for (std::int32_t j = 0; j < i; ++j) {
            const long double x = (GetFreq(i) * p[i][j] + GetFreq(j) * p[j][i]) * (1.0L - Invar);
            // Which sequence came first does not matter, so both orders are pooled. The counts may
            // therefore be asymmetric, as CountPairFreq leaves them.
            const long double n = f[i][j] + f[j][i];
            if (x > 0.0L && n > 0.0L)
                l += n * std::log(x);
        }
    return l;
}

// Starts from a closed-form distance based on the state frequencies, then climbs the pair log
// likelihood with Newton steps whose derivatives come from central differences. A step that lowers
// the likelihood is undone.
long double TGammaRateVariationModel::ComputePairDistance(const TExtendedMatrix& f, bool useGamma) {
    long double n = 0.0L;
    long double trace = 0.0L;
    for (std::int32_t i = 0; i < NoOfStates; ++i) {
        trace += f[i][i];
        for (std::int32_t j = 0; j < NoOfStates; ++j)
            n += f[i][j];
    }
    if (n < 10.0L)
        return 0.0L;
    long double p = (n - trace) / n;
    if (p < 1e-12L)
        return 0.0L;
    // b is the share of differing sites expected between unrelated sequences with these
    // frequencies: 0.75 for four equal ones.
    long double b = 1.0L;
    for (std::int32_t i = 0; i < NoOfStates; ++i)
        b -= GetFreq(i) * GetFreq(i);
    // Keeps 1 - p / b at 1 / n or more, so the logarithm stays finite for very different
    // sequences. For n = 100 and b = 0.75, p is capped at 0.7425.
    p = std::min(p, b * (n - 1.0L) / n);
    // With p = 0.3 and b = 0.75 this is -0.75 x ln 0.6, about 0.38. The start is then limited to
    // 2, though the search may go beyond it.
    long double d = -b * std::log(1.0L - p / b);
    if (d > 2.0L)
        d = 2.0L;
    auto value = [&](long double x) { return PairLogLikelihood(f, useGamma, x); };
    long double l = value(d);
    long double h = d / 1000.0L;
    std::int32_t rounds = 0;
    for (;;) {
        const long double d0 = d;
        const long double l0 = l;
        long double l1 = value(d0 + h);
        long double l2 = value(d0 - h);
        // c / h^2 approximates the second derivative and (l1 - l2) / 2h the first, so s below is
        // their quotient, the Newton step. A c of 0 gives no step, and d stays as it is.
        long double c = l1 - 2.0L * l0 + l2;
        if (c != 0.0L) {
            const long double s = h * (l1 - l2) * 0.5L / c;
            // One over the square root of the curvature, which is the approximate standard error
            // of the distance at d0.
            const long double se0 = std::sqrt(std::fabs(h * h / c));
            // A step past zero lands on 0: from d0 = 0.1 with s = 0.15 the result is 0, not -0.05.
            d = d0 < s ? 0.0L : d0 - s;
            l = value(d);
            // h shrinks along with the steps and never grows, so the differences get finer near
            // the maximum.
            h = std::min(h, std::fabs(s) / 10.0L);
            // Going back restores l as well, which makes the change 0, so with a positive
            // Precision the loop ends after this round.
            if (l < l0 || std::isnan(l)) {
                d = d0;
                l = l0;
            } else if (d > 1.0L) {
                // Beyond 1 the curve can flatten out and send the search away. The curvature is
                // measured again at the new point, and the step is undone if the standard error
                // grew by more than the step length: with errors 0.10 and 0.15, a step of 0.02 is
                // rejected.
                l1 = value(d + h);
                l2 = value(d - h);
                c = l1 - 2.0L * l + l2;
                bool reject = c == 0.0L;
                if (!reject) {
                    const long double se1 = std::sqrt(std::fabs(h * h / c));
                    reject = std::fabs(s) < se1 - se0;
                }
                if (reject) {
                    d = d0;
                    l = l0;
                }
            }
        }
        ++rounds;
        if (std::fabs(l0 - l) < Precision || rounds == MaxIter)
            break;
    }
    return d;
}

// Sites are numbered from 1 for weights and coverage but from 0 in the strings. A site adds its
// weight, not 1, so the minimum of 10 is a weighted total. Both strings must be at least as long
// as the first sequence.
bool TGammaRateVariationModel::CountPairFreq(TSeqStrings seqs, std::int32_t i, std::int32_t j,
                                             TExtendedMatrix& f) const {
    f.Clear();
    const std::string& a = seqs[static_cast<std::size_t>(i)];
    const std::string& b = seqs[static_cast<std::size_t>(j)];
    const auto length = static_cast<std::int32_t>(seqs[0].size());
    long double total = 0.0L;
    for (std::int32_t s = 1; s <= length; ++s) {
        const std::int32_t w = Weight(s);
        if (w == 0 || SiteCoverage[static_cast<std::size_t>(s)] < MinCoverage)
            continue;
        const std::int32_t x = StateCode(a[static_cast<std::size_t>(s - 1)]);
        const std::int32_t y = StateCode(b[static_cast<std::size_t>(s - 1)]);
        if (x < 0 || y < 0)
            continue;
        f[x][y] += w;
        total += w;
    }
    return total >= 10.0L;
}

// Pair (i, j) has number i(i - 1)/2 + j, so (3, 1) is 4. Pairs before the range are stepped over
// just to keep the count. The call sets this object's site coverage, so threads must not share one
// model. A pair with too few sites does not stop the others.
bool TGammaRateVariationModel::ComputePairRange(TSeqStrings seqs, TSquareMatrix& d, bool useGamma,
                                                std::int64_t first, std::int64_t last) {
    bool result = true;
    SetSiteCoverage(seqs);
    TExtendedMatrix f(NoOfStates);
    const auto n = static_cast<std::int32_t>(seqs.size());
    std::int64_t k = 0;
    for (std::int32_t i = 1; i < n && k <= last; ++i)
        for (std::int32_t j = 0; j < i && k <= last; ++j, ++k) {
            if (k < first)
                continue;
            double value = -1.0;
            if (CountPairFreq(seqs, i, j, f))
                value = static_cast<double>(ComputePairDistance(f, useGamma));
            else
                result = false;
            d[i][j] = value;
            d[j][i] = value;
        }
    return result;
}

bool TGammaRateVariationModel::ComputeDistMatrix(TSeqStrings seqs, TSquareMatrix& d,
                                                 bool useGamma) {
    CheckSeqs(seqs);
    const auto n = static_cast<std::int32_t>(seqs.size());
    if (d.Dim() < n || !d.Full())
        throw Exception("The distance matrix has " + std::to_string(d.Dim()) + " rows for " +
                        std::to_string(n) + " sequences.");
    SetSiteCoverage(seqs);
    const std::int64_t total = static_cast<std::int64_t>(n) * (n - 1) / 2;
    // NoOfThreads is a public field and may have changed since construction, so it is limited
    // again, and then to the number of pairs so that no thread is left without work.
    std::int32_t threads = std::clamp(NoOfThreads, 1, TWorkerPool::ProcessorCount());
    threads = static_cast<std::int32_t>(
        std::min<std::int64_t>(threads, std::max<std::int64_t>(total, 1)));
    // Every worker but the first computes with its own copy, made here before
    // any thread starts; a class the factory cannot copy runs on one thread.
    std::vector<std::unique_ptr<TGammaRateVariationModel>> copies;
    for (std::int32_t t = 1; t < threads; ++t) {
        auto copy = CopySubstitutionModel(this);
        if (!copy) {
            copies.clear();
            threads = 1;
            break;
        }
        copies.push_back(std::move(copy));
    }
    // The first rest threads take one pair more. Ten pairs on three threads give 0..3, 4..6 and
    // 7..9.
    const std::int64_t per = total / threads;
    const std::int64_t rest = total % threads;
    // Chars, not bools: vector<bool> packs its elements into shared words, so threads writing
    // neighbouring flags would race.
    std::vector<char> ok(static_cast<std::size_t>(threads), 1);
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(threads));
    auto share = [&](std::int32_t t, TGammaRateVariationModel& model) {
        // An exception leaving a thread function would end the program, so it is kept here and
        // rethrown after the joins. If several threads fail, the one with the lowest number is
        // reported.
        try {
            const std::int64_t first = t * per + std::min<std::int64_t>(t, rest);
            const std::int64_t last = (t + 1) * per - 1 + std::min<std::int64_t>(t + 1, rest);
            ok[static_cast<std::size_t>(t)] =
                first > last || model.ComputePairRange(seqs, d, useGamma, first, last) ? 1 : 0;
        } catch (...) {
            errors[static_cast<std::size_t>(t)] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> workers;
        workers.reserve(copies.size());
        // The arguments of a thread are copied, hence std::ref for the model. The calling thread
        // takes share 0 with this object itself.
        for (std::int32_t t = 1; t < threads; ++t)
            workers.emplace_back(share, t, std::ref(*copies[static_cast<std::size_t>(t - 1)]));
        share(0, *this);
    } // every worker is joined here
    for (const auto& e : errors)
        if (e)
            std::rethrow_exception(e);
    return std::all_of(ok.begin(), ok.end(), [](char v) { return v != 0; });
}

// Works like a selection sort: positions 0..i are settled, and the nearest of the rest is swapped
// into i + 1. The chain starts with sequence 0, and a single sequence needs no comparison.
void TGammaRateVariationModel::MakeNeighbourOrder(TSeqStrings seqs,
                                                  std::vector<std::int32_t>& order) const {
    const auto n = static_cast<std::int32_t>(seqs.size());
    order.resize(static_cast<std::size_t>(n));
    for (std::int32_t k = 0; k < n; ++k)
        order[static_cast<std::size_t>(k)] = k;
    const TResidueBitPlanes planes(seqs);
    // Every pair's count at once where the table is no larger than the
    // planes (counted block by block in the cache); else pair by pair.
    std::vector<std::int32_t> table;
    if (planes.PairDifferencesFit())
        table = planes.PairDifferences();
    const auto differences = [&](std::size_t a, std::size_t b, std::int64_t limit) {
        if (table.empty())
            return planes.Differences(a, b, limit);
        // The table holds the lower triangle row by row, so the larger index picks the row:
        // sequences 1 and 3 are at 3 x 2 / 2 + 1 = 4. Counts from it are complete, and the limit
        // is not needed.
        return static_cast<std::int64_t>(a > b ? table[a * (a - 1) / 2 + b]
                                               : table[b * (b - 1) / 2 + a]);
    };
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        std::int32_t best = i + 1;
        std::int64_t bestCount = -1;
        const auto current = static_cast<std::size_t>(order[static_cast<std::size_t>(i)]);
        for (std::int32_t j = i + 1; j < n; ++j) {
            // A count that reaches the best so far cannot replace it (the
            // first of equals is kept), so it may stop there.
            const std::int64_t c = differences(
                current, static_cast<std::size_t>(order[static_cast<std::size_t>(j)]), bestCount);
            if (bestCount < 0 || c < bestCount) {
                bestCount = c;
                best = j;
            }
        }
        std::swap(order[static_cast<std::size_t>(i + 1)], order[static_cast<std::size_t>(best)]);
    }
}

// Estimates the changes at each site from its neighbour differences, then reads the shape from how
// much they vary between sites. The order must be the chain of MakeNeighbourOrder or another list
// of valid sequence indices.
void TGammaRateVariationModel::EstimateInitialGamma(TSeqStrings seqs,
                                                    const std::vector<std::int32_t>& order) {
    MinCoverage = FindCoverageThreshold(seqs);
    long double bigW = 0.0L;
    long double bigM = 0.0L;
    long double s1 = 0.0L;
    long double s2 = 0.0L;
    const auto length = static_cast<std::int32_t>(seqs[0].size());
    const bool dna = DataType == TSeqDataType::DNA;
    std::vector<const char*> rows; // in chain order
    rows.reserve(order.size());
    for (const std::int32_t k : order)
        rows.push_back(seqs[static_cast<std::size_t>(k)].data());
    // Consecutive residues along the chain pair up at each site; a residue
    // in the last position also pairs with the chain's first residue. The
    // pairs (m) and their differences (c) of a block of sites are counted
    // row by row, then the block's sites are taken in order.
    constexpr std::int32_t Block = 1024;
    std::array<std::int32_t, Block> pairs{};
    std::array<std::int32_t, Block> differ{};
    std::array<char, Block> first{};
    std::array<char, Block> previous{};
    std::array<char, Block> seen{};
    for (std::int32_t b0 = 0; b0 < length; b0 += Block) {
        const std::int32_t count = std::min(Block, length - b0);
        const auto width = static_cast<std::size_t>(count);
        // previous and first are not cleared: they are read only once seen or pairs shows that
        // this block has set them.
        std::fill_n(pairs.begin(), width, 0);
        std::fill_n(differ.begin(), width, 0);
        std::fill_n(seen.begin(), width, 0);
        for (const char* row : rows) {
            const char* at = row + b0;
            for (std::size_t k = 0; k < width; ++k) {
                const char a = at[k];
                const char residue = IsGapOrMissing(a) ? 0 : 1;
                const char upper = AsciiUpper(a);
                // Uses seen as the earlier rows left it, so the pair is counted before previous
                // and seen are updated. Gaps are bridged: A, -, C, A gives the pairs A-C and C-A,
                // both different.
                const char both = residue & seen[k];
                pairs[k] += both;
                differ[k] += both & (previous[k] != upper ? 1 : 0);
                if (residue && !seen[k])
                    first[k] = upper;
                if (residue)
                    previous[k] = upper;
                seen[k] |= residue;
            }
        }
        // A site with pairs has rows.
        for (std::size_t k = 0; k < width; ++k) {
            // Closes the chain into a ring. For A, -, C, A the last A meets the first A, giving 3
            // pairs with 2 differences.
            if (pairs[k] > 0 && !IsGapOrMissing(rows.back()[static_cast<std::size_t>(b0) + k])) {
                ++pairs[k];
                differ[k] += previous[k] != first[k] ? 1 : 0;
            }
        }
        for (std::size_t k = 0; k < width; ++k) {
            const std::int32_t s = b0 + static_cast<std::int32_t>(k) + 1;
            const std::int32_t w = Weight(s);
            if (w == 0 || SiteCoverage[static_cast<std::size_t>(s)] < MinCoverage)
                continue;
            const std::int64_t m = pairs[k];
            const std::int64_t c = differ[k];
            if (m < 3)
                continue;
            bigW += w;
            bigM += static_cast<long double>(m) * w;
            const long double md = static_cast<long double>(m);
            // The differing share is divided by its limit for equal frequencies, 3/4 for
            // nucleotides and 19/20 for amino acids. With 2 differences in 3 nucleotide pairs, q
            // is 8/9 and r is ln 9, about 2.2.
            long double q = static_cast<long double>(c) / md * (dna ? 4.0L / 3.0L : 20.0L / 19.0L);
            // A saturated site would need the logarithm of 0 or less. With m = 4 and c = 4, q
            // would be 4/3 and becomes 4/5, so r is ln 5.
            if (q >= 1.0L)
                q = md / (md + 1.0L);
            const long double r = -std::log(1.0L - q);
            s1 += w * r;
            s2 += w * r * r;
        }
    }
    long double g = 200.0L;
    if (bigW > 0.0L) {
        // r is per pair, so it is scaled by the mean number of pairs per site to give changes per
        // site. The variance takes that factor squared.
        const long double mean = (bigM / bigW) * s1 / bigW;
        const long double var = (bigM / bigW) * (bigM / bigW) * s2 / bigW - mean * mean;
        // Gamma-distributed rates give var = mean + mean^2 / g, which is solved for g: mean 2 and
        // variance 4 give 2. Without excess variance the rates look equal, and the upper limit of
        // 200 stays.
        if (var > mean)
            g = mean * mean / (var - mean);
    }
    Gamma = std::clamp(g, 0.1L, 200.0L);
    InitialGamma = Gamma;
    UpdateRates();
}

void TGammaRateVariationModel::InitGammaFromSeqs(TSeqStrings seqs) {
    // A fixed shape is kept.
    if (FixedGamma)
        return;
    // An estimate is never below 0.1, so the initial 0 marks a shape not yet estimated. Later
    // calls return to the stored start, even after optimisation has moved Gamma, without going
    // through the sequences again.
    if (InitialGamma >= 0.1L) {
        if (std::fabs(Gamma - InitialGamma) > 1e-12L) {
            Gamma = InitialGamma;
            UpdateRates();
        }
        return;
    }
    std::vector<std::int32_t> order;
    MakeNeighbourOrder(seqs, order);
    EstimateInitialGamma(seqs, order);
}

void TGammaRateVariationModel::Assign(const TGammaRateVariationModel& source) {
    Precision = source.Precision;
    MaxIter = source.MaxIter;
    NoOfRates = source.NoOfRates;
    // The category indices are not copied but start again at 0, sized to the new number of rates.
    CategoryIndex.assign(static_cast<std::size_t>(NoOfRates), 0);
    Rate = source.Rate;
    UseInvar = source.UseInvar;
    Invar = source.Invar;
    SiteWeight = source.SiteWeight;
    NoOfSites = source.NoOfSites;
    NoOfObservations = source.NoOfObservations;
    MinCoverage = source.MinCoverage;
    FixedGamma = source.FixedGamma;
    Gamma = source.Gamma;
    InitialGamma = source.InitialGamma;
    NoOfThreads = source.NoOfThreads;
    ConstSiteState = source.ConstSiteState;
    // One element more than there are sites, because sites are numbered from 1.
    ConstSiteState.resize(static_cast<std::size_t>(NoOfSites) + 1, 0);
    // The site counts too: without them a copy's OptimizeInvar would do nothing.
    NoOfConstSites = source.NoOfConstSites;
    NoOfCompleteSites = source.NoOfCompleteSites;
    NoOfGapSites = source.NoOfGapSites;
    SiteCoverage = source.SiteCoverage;
}

void TGammaRateVariationModel::GetInfo(TModelInfo* info) const {
    if (info == nullptr)
        return;
    info->Rate.fill(0.0);
    info->Freq.fill(0.0);
    for (auto& row : info->Matrix)
        row.fill(0.0);
    info->DataType.clear();
    info->LnL = 0.0;
    info->NoOfParams = 0;
    info->NoOfRates = NoOfRates;
    info->Gamma = static_cast<double>(Gamma);
    info->Invar = static_cast<double>(Invar);
    // At most the first 20 rates are reported, while NoOfRates still gives the full number.
    for (std::int32_t j = 0; j < NoOfRates && j < 20; ++j)
        info->Rate[static_cast<std::size_t>(j)] = static_cast<double>(GetRate(j));
    // With one rate and no invariant share, neither name is assigned, so both keep what they held
    // before the call.
    if (NoOfRates > 1) {
        info->ModelName = UseInvar ? "+G+I" : "+G";
        info->FullName = UseInvar ? " (+G+I)" : " (+G)";
    } else if (UseInvar) {
        info->ModelName = "+I";
        info->FullName = " (+I)";
    }
}

// The order and widths must match ReadFromFile field by field. InitialGamma, the thread count and
// the per-site arrays are not stored.
void TGammaRateVariationModel::WriteToFile(std::ostream& stream) const {
    WriteInt32(stream, 1);
    WriteExtended(stream, Precision);
    WriteInt32(stream, MaxIter);
    WriteUInt8(stream, static_cast<std::uint8_t>(DataType));
    WriteInt32(stream, NoOfRates);
    for (std::int32_t i = 0; i < NoOfRates; ++i)
        WriteExtended(stream, Rate[static_cast<std::size_t>(i)]);
    WriteInt32(stream, NoOfStates);
    for (std::int32_t i = 0; i < NoOfStates; ++i)
        WriteExtended(stream, Freq[static_cast<std::size_t>(i)]);
    WriteBool(stream, UseInvar);
    WriteExtended(stream, Invar);
    WriteBool(stream, FixedGamma);
    WriteExtended(stream, Gamma);
    WriteInt32(stream, NoOfConstSites);
    WriteInt32(stream, NoOfObservations);
    WriteInt32(stream, NoOfCompleteSites);
}

// Everything is read into locals and assigned only after the last field has arrived, so a failure
// midway changes no member. The stream has moved on by then, even when false is returned.
bool TGammaRateVariationModel::ReadFromFile(std::istream& stream) {
    try {
        TBinaryReader reader(stream, "the substitution model");
        reader.ReadInt32(); // version, not checked
        const long double precision = reader.ReadExtended();
        const std::int32_t maxIter = reader.ReadInt32();
        const std::uint8_t dataType = reader.ReadUInt8();
        if (dataType != static_cast<std::uint8_t>(DataType))
            return false;
        const std::int32_t rates = reader.ReadInt32();
        if (rates < 1)
            return false;
        // Checked before the vector is allocated, at 10 bytes a rate. The product is 64-bit
        // because a damaged count such as 2000000000 would overflow 32 bits.
        reader.Require(static_cast<std::int64_t>(rates) * 10);
        std::vector<long double> rate(static_cast<std::size_t>(rates));
        for (auto& r : rate)
            r = reader.ReadExtended();
        const std::int32_t states = reader.ReadInt32();
        if (states != NoOfStates)
            return false;
        std::vector<long double> freq(static_cast<std::size_t>(states));
        for (auto& f : freq)
            f = reader.ReadExtended();
        const bool useInvar = reader.ReadBool();
        const long double invar = reader.ReadExtended();
        const bool fixedGamma = reader.ReadBool();
        const long double gamma = reader.ReadExtended();
        const std::int32_t constSites = reader.ReadInt32();
        const std::int32_t observations = reader.ReadInt32();
        const std::int32_t completeSites = reader.ReadInt32();
        Precision = precision;
        MaxIter = maxIter;
        NoOfRates = rates;
        // The rates are taken as stored, not recomputed from Gamma.
        Rate = std::move(rate);
        CategoryIndex.assign(static_cast<std::size_t>(rates), 0);
        Freq = std::move(freq);
        UseInvar = useInvar;
        Invar = invar;
        FixedGamma = fixedGamma;
        Gamma = gamma;
        NoOfConstSites = constSites;
        NoOfObservations = observations;
        NoOfCompleteSites = completeSites;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace zelk
