/*
 * Derives per-site statistics from an alignment and provides the steps shared by the concrete
 * substitution models. SetParamsFromSeqs checks the sequences, classifies each weighted site as
 * constant, variable or gap-only, and sets the starting Invar that ComputeProbMatrices and
 * OptimizeInvar then work with. The coverage methods all begin by rebuilding SiteCoverage, so each
 * call replaces what the previous one left there. MinCoverage is read but not set here, so the
 * caller chooses it before counting, averaging or computing distances.
 */
#include "likelihood/MLSubstitutionModel.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "likelihood/MLParamFit.h"
#include "likelihood/MLTreeServices.h"

namespace zelk {

namespace {

// Halves round away from zero, so 12.5 becomes 13.
std::int32_t RoundPercent(long double x) {
    return static_cast<std::int32_t>(std::lround(static_cast<double>(x)));
}

} // namespace

std::int32_t NucStateCode(char letter) {
    // A T/U C G in either case; every other letter -1. A table: the data
    // preparation asks once for every letter of the alignment.
    static constexpr auto Codes = [] {
        std::array<std::int8_t, 256> codes{};
        codes.fill(-1);
        const char letters[] = "ATUCG";
        // Parallel to letters: T and U share state 1, so DNA and RNA spellings of a sequence
        // compare as equal.
        const std::int8_t states[] = {0, 1, 1, 2, 3};
        for (std::size_t k = 0; k < 5; ++k) {
            codes[static_cast<unsigned char>(letters[k])] = states[k];
            codes[static_cast<unsigned char>(letters[k] - 'A' + 'a')] = states[k];
        }
        return codes;
    }();
    // The cast keeps a char above 127 from becoming a negative index where char is signed.
    return Codes[static_cast<unsigned char>(letter)];
}

// The table is indexed by letter and holds positions in AminoStateOrder: W is letter 22 counted
// from 0 and gives 17. B, J, O, U, X and Z give -1, as does anything outside A to Z.
std::int32_t AminoStateCode(char letter) {
    static constexpr std::int8_t Codes[26] = {0, -1, 4,  3, 6, 13, 7,  8,  9,  -1, 11, 10, 12,
                                              2, -1, 14, 5, 1, 15, 16, -1, 19, 17, -1, 18, -1};
    const char c = UpperChar(letter);
    if (c < 'A' || c > 'Z')
        return -1;
    return Codes[c - 'A'];
}

TSubstitutionModel::TSubstitutionModel(bool useInvar, std::int32_t noOfRates)
    : NoOfRates(std::max(noOfRates, 1)), UseInvar(useInvar) {
    Rate.assign(static_cast<std::size_t>(NoOfRates), 1.0L);
    CategoryIndex.assign(static_cast<std::size_t>(NoOfRates), 0);
}

long double TSubstitutionModel::GetRate(std::int32_t i) const {
    if (i < 0 || i >= NoOfRates)
        return 0.0L;
    return Rate[static_cast<std::size_t>(i)];
}

// Throws before anything is modified, which lets SetParamsFromSeqs keep the old statistics on bad
// input.
void TSubstitutionModel::CheckSeqs(TSeqStrings seqs) const {
    if (seqs.empty())
        throw Exception("The substitution model needs at least one sequence.");
    const std::size_t length = seqs[0].size();
    if (length == 0)
        throw Exception("The substitution model needs sequences with at least one site.");
    for (std::size_t i = 1; i < seqs.size(); ++i)
        if (seqs[i].size() != length)
            throw Exception("The sequences are not aligned: sequence " + std::to_string(i + 1) +
                            " has " + std::to_string(seqs[i].size()) + " sites, sequence 1 has " +
                            std::to_string(length) + ".");
    if (!SiteWeight.empty()) {
        // Element 0 is unused, so 3 sites need at least 4 weights; extra elements are accepted.
        if (SiteWeight.size() < length + 1)
            throw Exception("The site weights cover " + std::to_string(SiteWeight.size() - 1) +
                            " sites, the alignment has " + std::to_string(length) + ".");
        for (std::size_t s = 1; s <= length; ++s)
            if (SiteWeight[s] < 0)
                throw Exception("The weight of site " + std::to_string(s) + " is negative.");
    }
}

// Each site is scanned twice. The first scan finds a candidate state c, the second tests whether
// every letter can stand for c. For a DNA column A, R, -, A of weight 1, c is 0; R may be A and
// agrees, the gap is skipped, so the site is constant with state 0, adds 3 observations and is not
// complete. With Y in place of R the site would be variable, because Y is T or C.
void TSubstitutionModel::SetParamsFromSeqs(TSeqStrings seqs) {
    CheckSeqs(seqs);
    const bool dna = DataType == TSeqDataType::DNA;
    NoOfSites = static_cast<std::int32_t>(seqs[0].size());
    ConstSiteState.assign(static_cast<std::size_t>(NoOfSites) + 1, 0);
    NoOfObservations = 0;
    NoOfCompleteSites = 0;
    NoOfConstSites = 0;
    NoOfGapSites = 0;
    const std::string status = "Setting parameters";
    // Each letter upper-cased and its state, looked up once.
    std::array<char, 256> upperOf{};
    std::array<std::int32_t, 256> stateOf{};
    for (std::size_t c = 0; c < upperOf.size(); ++c) {
        upperOf[c] = UpperChar(static_cast<char>(c));
        stateOf[c] = StateCode(upperOf[c]);
    }
    Report(0, status);
    for (std::int32_t s = 1; s <= NoOfSites; ++s) {
        Report(RoundPercent(static_cast<long double>(s) / NoOfSites * 100.0L), status);
        const std::int32_t w = Weight(s);
        // A site of weight 0 adds to no count and keeps the initial 0 in ConstSiteState.
        if (w == 0)
            continue;
        const auto at = static_cast<std::size_t>(s - 1);
        // First scan: the site's candidate state.
        std::int32_t c = -1;
        for (const std::string& seq : seqs) {
            const auto byte = static_cast<unsigned char>(seq[at]);
            if (upperOf[byte] == '-') {
                // The gap mark is provisional: the first letter with a state replaces it and ends
                // the scan. It survives only when no sequence has a state here, while -1 remains
                // if there was no gap either.
                c = -2;
                continue;
            }
            const std::int32_t code = stateOf[byte];
            if (code >= 0) {
                c = code;
                break;
            }
        }
        std::int32_t& state = ConstSiteState[static_cast<std::size_t>(s)];
        state = c;
        bool complete = true;
        bool constant = true;
        // Second scan: every letter's implied state.
        for (const std::string& seq : seqs) {
            // Counted in advance and taken back below if the letter turns out to carry no
            // information.
            NoOfObservations += w;
            const auto byte = static_cast<unsigned char>(seq[at]);
            const char letter = upperOf[byte];
            std::int32_t implied = stateOf[byte];
            if (implied < 0) {
                // A letter without a state is assumed to agree with the candidate, so missing data
                // alone does not make a site variable.
                implied = c;
                bool noState = true;
                if (dna) {
                    // For two-fold ambiguity codes: gives c when it is one of the two possible
                    // states, otherwise -1, which marks a mismatch.
                    auto oneOf = [c](std::int32_t a, std::int32_t b) {
                        return (c == a || c == b) ? c : -1;
                    };
                    noState = false;
                    switch (letter) {
                    case 'B':
                        // The three-fold codes exclude a single state, so only that one
                        // contradicts: B is anything but A, D anything but C, H anything but G and
                        // V anything but T.
                        implied = c == 0 ? -1 : c;
                        break;
                    case 'D':
                        implied = c == 2 ? -1 : c;
                        break;
                    case 'H':
                        implied = c == 3 ? -1 : c;
                        break;
                    case 'V':
                        implied = c == 1 ? -1 : c;
                        break;
                    case 'K':
                        implied = oneOf(1, 3);
                        break;
                    case 'M':
                        implied = oneOf(0, 2);
                        break;
                    case 'R':
                        implied = oneOf(0, 3);
                        break;
                    case 'S':
                        implied = oneOf(2, 3);
                        break;
                    case 'W':
                        implied = oneOf(0, 1);
                        break;
                    case 'Y':
                        implied = oneOf(1, 2);
                        break;
                    default:
                        noState = true;
                        break;
                    }
                }
                // Reached by gaps and unknown letters, and for protein data by every letter
                // outside the 20 states, since the ambiguity codes are resolved for DNA only.
                if (noState) {
                    NoOfObservations -= w;
                    complete = false;
                }
            }
            if (implied != c) {
                state = -1;
                constant = false;
            }
        }
        if (complete)
            NoOfCompleteSites += w;
        if (state == -2)
            ++NoOfGapSites;
        if (constant)
            NoOfConstSites += w;
    }
    Report(100, status);
    // The starting value is half the constant share, because some constant sites may merely not
    // have changed yet. With unit weights, 40 constant sites out of 100 give 0.2.
    if (UseInvar)
        Invar = static_cast<long double>(NoOfConstSites) / NoOfSites * 0.5L;
}

void TSubstitutionModel::ComputeProbMatrices(std::span<TExtendedMatrix> prob, long double t) {
    const auto count = std::min(prob.size(), static_cast<std::size_t>(NoOfRates));
    // Dividing by 1 - Invar makes the variable sites faster, so that the average over all sites
    // remains t. With t = 0.1, rate 0.5 and Invar 0.2 the length used is 0.0625. Invar must stay
    // below 1.
    for (std::size_t i = 0; i < count; ++i)
        ComputeProbMatrix(prob[i], t * Rate[i] / (1.0L - Invar));
}

void TSubstitutionModel::OptimizeInvar(TMLTreeServices& tree) {
    if (!UseInvar || NoOfConstSites == 0)
        return;
    // Each trial changes Invar and the tree's matrices as a side effect, in this order, because
    // the likelihood is computed from the updated matrices.
    auto evaluate = [&](long double p) {
        Invar = p;
        tree.UpdateProbMatrices();
        return tree.ComputeLogLikelihood();
    };
    long double l0 = tree.GetLogLikelihood();
    // The step below is a fraction of Invar and would vanish at 0, so the search starts from at
    // least 1e-5, with the likelihood recomputed to match.
    if (Invar < 1e-5L)
        l0 = evaluate(1e-5L);
    const long double bound =
        static_cast<long double>(NoOfConstSites) / static_cast<long double>(tree.GetNoOfSites());
    long double h = Invar / 1000.0L;
    const TParamStep step = NewtonParamStep(Invar, l0, h, {0.0L, bound, false}, evaluate);
    // Trials leave Invar at the last value tried, so the chosen value is written back together
    // with its log likelihood.
    Invar = step.Value;
    tree.SetLogLikelihood(step.LogL);
}

// Counts sequences per site and ignores the site weights. It does not call CheckSeqs: the first
// sequence sets the length, a shorter one adds nothing past its end and the surplus of a longer
// one is ignored.
void TSubstitutionModel::SetSiteCoverage(TSeqStrings seqs) {
    const std::string status = "Setting site coverage";
    Report(0, status);
    const std::size_t length = seqs.empty() ? 0 : seqs[0].size();
    SiteCoverage.assign(length + 1, 0);
    const std::size_t n = seqs.size();
    for (std::size_t i = 0; i < n; ++i) {
        // One sequence is the whole job at once.
        Report(n > 1 ? RoundPercent(static_cast<long double>(i) / (n - 1) * 100.0L) : 100, status);
        const std::string& seq = seqs[i];
        const std::size_t sites = std::min(length, seq.size());
        for (std::size_t s = 0; s < sites; ++s)
            if (StateCode(seq[s]) >= 0)
                ++SiteCoverage[s + 1];
    }
}

std::int32_t TSubstitutionModel::CountCoveredSites(TSeqStrings seqs) {
    SetSiteCoverage(seqs);
    std::int32_t count = 0;
    for (std::size_t s = 1; s < SiteCoverage.size(); ++s)
        if (SiteCoverage[s] >= MinCoverage)
            ++count;
    return count;
}

// Chooses the k that maximises k times the number of sites covered by at least k sequences, as
// long as those are at least half of all sites. Coverages 4, 4, 3, 1 from 4 sequences give 4, 3,
// 3, 2 sites for k = 1 to 4 and products 4, 6, 9, 8, so the result is 3. The value is returned
// without touching MinCoverage; 0 means that no k qualified.
std::int32_t TSubstitutionModel::FindCoverageThreshold(TSeqStrings seqs) {
    SetSiteCoverage(seqs);
    const auto n = static_cast<std::int32_t>(seqs.size());
    const auto length = static_cast<std::int64_t>(SiteCoverage.size()) - 1;
    std::vector<std::int64_t> h(static_cast<std::size_t>(n) + 1, 0);
    // A site adds to every level up to its coverage, which makes h[k] a cumulative count that
    // never rises with k.
    for (std::size_t s = 1; s < SiteCoverage.size(); ++s)
        for (std::int32_t k = 0; k <= std::min(SiteCoverage[s], n); ++k)
            ++h[static_cast<std::size_t>(k)];
    std::int32_t best = 0;
    std::int64_t bestValue = -1;
    for (std::int32_t k = 1; k <= n; ++k) {
        const std::int64_t hk = h[static_cast<std::size_t>(k)];
        // Since h never rises, no larger k can qualify once one fails.
        if (2 * hk < length)
            break;
        // With >= a tie goes to the larger k, the stricter threshold.
        if (k * hk >= bestValue) {
            bestValue = k * hk;
            best = k;
        }
    }
    return best;
}

// Coverages 4, 4, 3, 1 from 4 sequences with MinCoverage 3 average 11/3 over three sites, giving
// about 0.917. Site weights play no part.
long double TSubstitutionModel::AverageCoverage(TSeqStrings seqs) {
    SetSiteCoverage(seqs);
    long double sum = 0.0L;
    std::int64_t used = 0;
    for (std::size_t s = 1; s < SiteCoverage.size(); ++s)
        if (SiteCoverage[s] >= MinCoverage) {
            sum += SiteCoverage[s];
            ++used;
        }
    if (used == 0 || seqs.empty())
        return 0.0L;
    return sum / static_cast<long double>(used) / static_cast<long double>(seqs.size());
}

bool TSubstitutionModel::ComputePDistMatrix(TSeqStrings seqs, TSquareMatrix& d) {
    CheckSeqs(seqs);
    const auto n = static_cast<std::int32_t>(seqs.size());
    // The matrix may be larger than n; only the off-diagonal cells of the first n rows and columns
    // are written.
    if (d.Dim() < n || !d.Full())
        throw Exception("The distance matrix has " + std::to_string(d.Dim()) + " rows for " +
                        std::to_string(n) + " sequences.");
    const std::string status = "Computing distance matrix";
    Report(0, status);
    SetSiteCoverage(seqs);
    const auto length = static_cast<std::int32_t>(seqs[0].size());
    const long double pairs = static_cast<long double>(n) * (n - 1) / 2.0L;
    bool result = true;
    for (std::int32_t i = 1; i < n; ++i) {
        // Counts the pairs finished before row i: with 5 sequences, row 3 starts after 3 of 10
        // pairs, at 30 percent. A single sequence never enters the loop, so pairs = 0 is not
        // divided by.
        Report(RoundPercent((i - 1) * i * 0.5L / pairs * 100.0L), status);
        for (std::int32_t j = 0; j < i; ++j) {
            std::int64_t sites = 0;
            std::int64_t diffs = 0;
            for (std::int32_t s = 1; s <= length; ++s) {
                const std::int32_t w = Weight(s);
                if (w == 0 || SiteCoverage[static_cast<std::size_t>(s)] < MinCoverage)
                    continue;
                const std::int32_t a = StateCode(seqs[static_cast<std::size_t>(i)][s - 1]);
                const std::int32_t b = StateCode(seqs[static_cast<std::size_t>(j)][s - 1]);
                // Sites are dropped pair by pair: a gap or ambiguity code in one sequence does not
                // remove the site from other pairs.
                if (a < 0 || b < 0)
                    continue;
                sites += w;
                if (a != b)
                    diffs += w;
            }
            const double value =
                sites == 0 ? -1.0 : static_cast<double>(diffs) / static_cast<double>(sites);
            d[i][j] = value;
            d[j][i] = value;
            // The limit applies to the summed weights. A short pair only turns the result false;
            // its value is still stored and the remaining pairs are still computed.
            if (sites < 10)
                result = false;
        }
    }
    return result;
}

} // namespace zelk
