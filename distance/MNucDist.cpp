/*
 * Turns aligned nucleotide sequences into pairwise evolutionary distances and, for some models,
 * their variances. The sequences are packed into one bit plane per base, a pair of rows is counted
 * from those planes into a table of identities, transitions and transversions, and a model formula
 * is applied to the resulting proportions. A pair can be computed into member fields or estimated
 * by a const path that returns its error as a value. The composite likelihood path instead scans
 * all pairs first, averages the base frequencies, and then alternates Newton steps on the pair
 * times and two shared transition ratios. The planes must be built before a pair is counted.
 */
#include "distance/MNucDist.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <mutex>

#include "core/ByteLanes.h"
#include "core/RoundHalfEven.h"
#include "core/TWorkerPool.h"
#include "core/ZelkUtils_NV.h"

namespace zelk {

namespace {

constexpr const char* K2PFailed = "Kimura (1980) distance incalculable.";
constexpr const char* TNFailed = "Tamura-Nei distance could not be computed";

// The reported component of a model with transition and transversion parts,
// and its delta-method variance over the proportions f (nf of them).
struct TParts {
    // Total distance, its transition part, its transversion part and their ratio S / V; Report
    // hands out one of the four.
    double D, S, V, R;
    // Derivatives of D, S and V by each proportion, in the order in which the caller lists the
    // proportions in f. Models with two proportions leave the third slot at 0. R has no stored
    // gradient because Report derives it from GS and GV.
    std::array<double, 3> GD{}, GS{}, GV{};
};

// Writes d for the requested component and writes v only when withVar is set, so the caller's
// earlier value of v survives otherwise. The gradient and f must list the proportions in the same
// order, because they are paired by index.
void Report(const TParts& p, TDistType component, const std::array<double, 3>& f, std::int32_t nf,
            double L, bool withVar, double& d, double& v) {
    const std::array<double, 3>* grad = &p.GD;
    std::array<double, 3> gr{};
    switch (component) {
    case gdNucTsOnly:
        d = p.S;
        grad = &p.GS;
        break;
    case gdNucTvOnly:
        d = p.V;
        grad = &p.GV;
        break;
    case gdNucRatioTsTv:
        // R is read only in this case, so a model may fill it with a quotient over zero when
        // another component is wanted.
        d = p.R;
        // Quotient rule for R = S / V: the derivative is (S' - R V') / V. With S = 0.12, V = 0.04,
        // S' = 1 and V' = 0, it is 1 / 0.04 = 25.
        for (std::size_t k = 0; k < 3; ++k)
            gr[k] = (p.GS[k] - p.R * p.GV[k]) / p.V;
        grad = &gr;
        break;
    default:
        d = p.D;
        break;
    }
    if (withVar) {
        // Room for three gradient and proportion pairs followed by L. With two proportions only
        // five entries are filled and passed: g0, f0, g1, f1, L.
        std::array<double, 7> values{};
        for (std::int32_t k = 0; k < nf; ++k) {
            values[static_cast<std::size_t>(2 * k)] = (*grad)[static_cast<std::size_t>(k)];
            values[static_cast<std::size_t>(2 * k + 1)] = f[static_cast<std::size_t>(k)];
        }
        values[static_cast<std::size_t>(2 * nf)] = L;
        v = TSeqDistBase::DeltaVariance(
            std::span<const double>(values.data(), static_cast<std::size_t>(2 * nf + 1)));
    }
}

// The determinant of a 4 x 4 matrix by LU decomposition with scaled partial
// pivoting; 0 when a row is (nearly) all zero.
double Determinant4(std::array<std::array<double, 4>, 4> a) {
    // The matrix parameter is taken by value because the decomposition overwrites it with both
    // triangular factors.
    constexpr int n = 4;
    std::array<double, 4> vv{};
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j)
            big = std::max(big, std::fabs(a[i][j]));
        // A row without a usable entry has no scale to divide by. The 0 returned here falls below
        // the limit in LogDetDistance, which turns it into that model's error.
        if (big < 1e-15)
            return 0.0;
        vv[i] = 1.0 / big;
    }
    double det = 1.0;
    for (int j = 0; j < n; ++j) {
        // Entries above the diagonal belong to the upper factor and use only rows already
        // finished, so they are reduced before the pivot search of this column.
        for (int i = 0; i < j; ++i) {
            double sum = a[i][j];
            for (int k = 0; k < i; ++k)
                sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        double big = 0.0;
        int imax = j;
        for (int i = j; i < n; ++i) {
            double sum = a[i][j];
            for (int k = 0; k < j; ++k)
                sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            const double dum = vv[i] * std::fabs(sum);
            // The pivot is judged by its size relative to the largest entry of its original row.
            // On a tie the lower row wins because the test is >=.
            if (dum >= big) {
                big = dum;
                imax = i;
            }
        }
        // Each row exchange flips the sign of the determinant. The scale of the row moved down
        // goes with it; the scale of row j is not needed again, since later columns look only at
        // rows below it.
        if (j != imax) {
            std::swap(a[imax], a[j]);
            det = -det;
            vv[imax] = vv[j];
        }
        // A zero pivot becomes a tiny number so that the division below stays defined, and the
        // product then comes out close to zero.
        if (a[j][j] == 0.0)
            a[j][j] = 1e-15;
        if (j != n - 1) {
            const double dum = 1.0 / a[j][j];
            for (int i = j + 1; i < n; ++i)
                a[i][j] *= dum;
        }
    }
    // The lower factor has ones on its diagonal, so the determinant is the signed product of the
    // upper factor's diagonal. A matrix with 0.25 on the diagonal and zeros elsewhere gives 0.25^4
    // = 0.00390625.
    for (int j = 0; j < n; ++j)
        det *= a[j][j];
    return det;
}

// Counts the pairs among n rows, which is also the index of the first pair of row n: pair (i, j)
// with j < i sits at PairIndexCount(i) + j. Widening before the multiplication matters, since
// 100000 rows give 4999950000 pairs, beyond 32 bits.
std::int64_t PairIndexCount(std::int32_t n) {
    return static_cast<std::int64_t>(n) * (n - 1) / 2;
}

} // namespace

// Begins with a space because callers append it straight after the full stop of their own message.
std::string NoCommonSitesAdvice() {
    return " If you selected the complete deletion option then you might achieve better results "
           "using the pairwise deletion option, as complete deletion removes all sites containing "
           "a gap in any part of the alignment. If you selected the pairwise deletion option then "
           "ZELK was unable to calculate the distance between one and several of the sequence "
           "pairs in the alignment. To identify such pairs compute a pairwise distance matrix "
           "using the p-distance method and look for the word \"n/c\" in place of the pairwise "
           "distance value.";
}

// ---- Bit planes ------------------------------------------------------------------------

void TNucPlanes::Build(const std::vector<std::string>& seqs, std::int32_t n, std::int32_t sites,
                       const std::vector<std::int32_t>& weights) {
    constexpr std::int32_t group = distkernels::NucPlaneWordGroup;
    NoOfSeqs = n;
    // Rounds the words per plane up to a whole number of groups. If a group were 8 words, 1000
    // sites would give (1000 + 511) / 512 * 8 = 16 words.
    Words = (sites + 64 * group - 1) / (64 * group) * group;
    // CountNucPair calls through this pointer, so a pair can be counted only after a build.
    Kernels = &distkernels::Kernels(distkernels::KernelLevel());
    // A line's worth of words more, so that the first plane can start on one.
    const auto lineWords = static_cast<std::size_t>(group);
    // Zeroing everything also clears the padding after the last site. The counts run over whole
    // planes, so a stray bit there would be counted as a site.
    Bits.assign(static_cast<std::size_t>(n) * 4 * static_cast<std::size_t>(Words) + lineWords, 0);
    const auto address = reinterpret_cast<std::uintptr_t>(Bits.data());
    // Words to skip until the address is a multiple of a group. With groups of 8 and an address 3
    // words past a boundary, this is (8 - 3) % 8 = 5; on a boundary, the outer remainder turns 8
    // into 0. It is recomputed on each build because the buffer may have moved.
    Start = (lineWords - address / sizeof(std::uint64_t) % lineWords) % lineWords;
    // Bad marks a row that holds a code above 4, Gapless a row in which every site is a base. A
    // code above 4 sets the first and clears the second, so a bad row does not take the gapless
    // shortcut in CountNucPair.
    Bad.assign(static_cast<std::size_t>(n), 0);
    Gapless.assign(static_cast<std::size_t>(n), 1);
    BaseCount.assign(static_cast<std::size_t>(n), {0, 0, 0, 0});
    for (std::int32_t s = 0; s < n; ++s) {
        const auto* row =
            reinterpret_cast<const std::uint8_t*>(seqs[static_cast<std::size_t>(s)].data());
        std::uint64_t* base =
            Bits.data() + Start + static_cast<std::size_t>(s) * 4 * static_cast<std::size_t>(Words);
        // 64 sites at a time into a word per base, eight at a time where it
        // can: a byte's two low bits tell its base (A 0, T 1, C 2, G 3)
        // where none of its higher bits is set.
        constexpr std::uint64_t lanes = 0x0101010101010101ULL;
        for (std::int32_t first = 0; first < sites; first += 64) {
            const std::int32_t end = std::min(sites, first + 64);
            std::array<std::uint64_t, 4> word{};
            bool bad = false, gap = false;
            std::int32_t site = first;
            for (; end - site >= 8; site += 8) {
                const std::uint64_t v = EightBytes(row + site);
                // One bit per byte is gathered into eight adjacent bits, so eight sites are
                // classified together. Shifting by one first brings the second bit of each byte
                // into the low position.
                const std::uint64_t low = LowBitsOfBytes(v), high = LowBitsOfBytes(v >> 1);
                // The top bit of each byte of 4 or more (bits 2..7 as a
                // number below 64, plus 127), and of each byte above 4 (the
                // low seven bits plus 123, or the top bit itself).
                const std::uint64_t four =
                    (((v & 0xFC * lanes) >> 2) + 0x7F * lanes) & 0x80 * lanes;
                // Byte 4 becomes 4 + 123 = 127 and keeps its top bit clear, while byte 5 becomes
                // 128 and sets it. The largest sum is 127 + 123 = 250, so no byte carries into its
                // neighbour. The final OR catches bytes of 128 or more, whose top bit was masked
                // off.
                const std::uint64_t five = ((v & 0x7F * lanes) + 0x7B * lanes) | v;
                gap = gap || four != 0;
                bad = bad || (five & 0x80 * lanes) != 0;
                // One bit for each of the eight sites that holds a base. The mask to 8 bits also
                // keeps the inverted low and high patterns below from spilling into other sites of
                // the word.
                const std::uint64_t bases = ~LowBitsOfBytes(four >> 7) & 0xFF;
                const auto at = static_cast<unsigned>(site - first);
                word[NucA] |= (bases & ~high & ~low) << at;
                word[NucT] |= (bases & ~high & low) << at;
                word[NucC] |= (bases & high & ~low) << at;
                word[NucG] |= (bases & high & low) << at;
            }
            // The last one to seven sites are read byte by byte, so nothing past the end of the
            // scanned sites is loaded. The classification matches the eight-byte path: 4 is a gap,
            // more than 4 is also bad.
            for (; site < end; ++site) {
                const std::uint8_t c = row[site];
                if (c < 4) {
                    word[c] |= std::uint64_t{1} << (site - first);
                } else {
                    gap = true;
                    bad = bad || c > 4;
                }
            }
            // The four planes of a row lie one after another, each Words long, so base b of this
            // block goes to b * Words + k.
            const auto k = static_cast<std::size_t>(first / 64);
            for (std::size_t b = 0; b < 4; ++b)
                base[b * static_cast<std::size_t>(Words) + k] = word[b];
            if (bad)
                Bad[static_cast<std::size_t>(s)] = 1;
            if (gap)
                Gapless[static_cast<std::size_t>(s)] = 0;
        }
        // Whole-row base totals without site weights. They include sites where a partner has a
        // gap, unlike the pair tables, and serve the gdTestRandom model.
        for (std::size_t b = 0; b < 4; ++b)
            for (std::int32_t k = 0; k < Words; ++k)
                BaseCount[static_cast<std::size_t>(s)][b] += std::popcount(
                    base[b * static_cast<std::size_t>(Words) + static_cast<std::size_t>(k)]);
    }
    Weight.clear();
    SiteTotal = sites;
    if (!weights.empty()) {
        std::int32_t maxW = 0;
        for (std::int32_t site = 0; site < sites; ++site)
            maxW = std::max(maxW, weights[static_cast<std::size_t>(site)]);
        // The weights are stored as binary digits, one plane per digit, so a weighted count is a
        // sum of plain bit counts. A largest weight of 5 needs 3 planes.
        const int digits = std::bit_width(static_cast<std::uint32_t>(maxW));
        Weight.assign(static_cast<std::size_t>(digits),
                      std::vector<std::uint64_t>(static_cast<std::size_t>(Words), 0));
        for (std::int32_t site = 0; site < sites; ++site) {
            // Negative weights count as 0. A weight of 5 (binary 101) sets the site's bit in
            // planes 0 and 2, and later contributes 1 + 4 = 5.
            const auto w =
                static_cast<std::uint32_t>(std::max(0, weights[static_cast<std::size_t>(site)]));
            for (int k = 0; k < digits; ++k)
                if ((w >> k) & 1u)
                    Weight[static_cast<std::size_t>(k)][static_cast<std::size_t>(site / 64)] |=
                        std::uint64_t{1} << (site % 64);
        }
        // With weights, the total becomes the sum of the clamped weights, taken from the same
        // digit planes as the pair counts. The shortcut for gapless pairs subtracts from it, so
        // both must use one scale.
        SiteTotal = 0;
        for (int k = 0; k < digits; ++k)
            for (const std::uint64_t word : Weight[static_cast<std::size_t>(k)])
                SiteTotal += static_cast<std::int64_t>(std::popcount(word)) << k;
    }
}

// Fills the table for rows x and y. With full set, all 16 cells are counted, x by row and y by
// column, and the classes are summed from them; otherwise only the four class totals are written
// and N is left untouched, which the Full flag tells later readers.
void CountNucPair(const TNucPlanes& planes, std::int32_t x, std::int32_t y, bool full,
                  TNucPairTable& table) {
    const std::uint64_t* const px[4] = {planes.Plane(x, 0), planes.Plane(x, 1), planes.Plane(x, 2),
                                        planes.Plane(x, 3)};
    const std::uint64_t* const py[4] = {planes.Plane(y, 0), planes.Plane(y, 1), planes.Plane(y, 2),
                                        planes.Plane(y, 3)};
    const distkernels::TKernels& kernels = *planes.Kernels;
    table.Full = full;
    // Runs the given count once with no weight plane and a scale of 1, or once per weight digit
    // with scale 2^k. The callers multiply by the scale and add up in integers, so the totals are
    // exact before they become doubles.
    auto forEachDigit = [&](auto&& count) {
        if (planes.Weight.empty()) {
            count(nullptr, 1);
            return;
        }
        for (std::size_t k = 0; k < planes.Weight.size(); ++k)
            count(planes.Weight[k].data(), std::int64_t{1} << k);
    };
    if (full) {
        std::array<std::int64_t, 16> sum{};
        forEachDigit([&](const std::uint64_t* w, std::int64_t scale) {
            std::array<std::int64_t, 16> c{};
            kernels.CountNucTable(px, py, w, planes.Words, c.data());
            for (std::size_t k = 0; k < 16; ++k)
                sum[k] += c[k] * scale;
        });
        for (std::size_t a = 0; a < 4; ++a)
            for (std::size_t b = 0; b < 4; ++b)
                table.N[a][b] = static_cast<double>(sum[a * 4 + b]);
        const auto& N = table.N;
        // The diagonal holds identical sites, P1 the A-G transitions, P2 the T-C transitions, and
        // Q the eight transversion cells. Sites with a gap in either row are in no cell, so these
        // four sum to the compared sites.
        table.Identical = N[0][0] + N[1][1] + N[2][2] + N[3][3];
        table.P1 = N[NucA][NucG] + N[NucG][NucA];
        table.P2 = N[NucT][NucC] + N[NucC][NucT];
        table.Q = N[NucA][NucT] + N[NucT][NucA] + N[NucA][NucC] + N[NucC][NucA] + N[NucG][NucT] +
                  N[NucT][NucG] + N[NucG][NucC] + N[NucC][NucG];
        return;
    }
    std::array<std::int64_t, 4> sum{};
    // The shortcut needs both rows to be gapless: a gap on either side would otherwise be taken
    // for an identical site by the subtraction below.
    if (planes.Gapless[static_cast<std::size_t>(x)] &&
        planes.Gapless[static_cast<std::size_t>(y)]) {
        // Every site has a class: the identical ones are the sites' total
        // less the changes.
        forEachDigit([&](const std::uint64_t* w, std::int64_t scale) {
            std::array<std::int64_t, 3> c{};
            kernels.CountNucChanges(px, py, w, planes.Words, c.data());
            for (std::size_t k = 0; k < 3; ++k)
                sum[k + 1] += c[k] * scale;
        });
        sum[0] = planes.SiteTotal - sum[1] - sum[2] - sum[3];
    } else {
        // With gaps, identical sites cannot be had by subtraction, so this kernel counts them as a
        // fourth class in slot 0.
        forEachDigit([&](const std::uint64_t* w, std::int64_t scale) {
            std::array<std::int64_t, 4> c{};
            kernels.CountNucSummary(px, py, w, planes.Words, c.data());
            for (std::size_t k = 0; k < 4; ++k)
                sum[k] += c[k] * scale;
        });
    }
    table.Identical = static_cast<double>(sum[0]);
    table.P1 = static_cast<double>(sum[1]);
    table.P2 = static_cast<double>(sum[2]);
    table.Q = static_cast<double>(sum[3]);
}

// ---- The estimator ---------------------------------------------------------------------

TNucDist::TNucDist() = default;

// The number of columns to read from each row. Once FreqTable is filled, its entries act as column
// weights and the matching column count applies.
std::int32_t TNucDist::GetNoOfScanSites() const {
    return FreqTable.empty() ? FNoOfSites : FNoOfFreqSites;
}

void TNucDist::SetExtraSiteCount(std::int32_t base, std::int32_t count) {
    if (base >= 0 && base < 4)
        FExtraSiteCount[static_cast<std::size_t>(base)] = count;
}

// Pooled share of base b in both rows of the last pair, over 2L residues. With 40 sites A-A and 8
// sites with A on one side out of 100, A has (2 * 40 + 8) / 200 = 0.44. It reads FPairCount, which
// ComputeDistance fills only for models that need the full table and otherwise leaves at zero.
double TNucDist::BaseFreq(std::int32_t b, double L) const {
    if (b < 0 || b >= 4)
        return 0.0; // no base: the table holds none of it
    const auto sb = static_cast<std::size_t>(b);
    double sum = 2.0 * FPairCount[sb][sb];
    for (std::size_t c = 0; c < 4; ++c)
        if (c != sb)
            sum += FPairCount[sb][c] + FPairCount[c][sb];
    return sum / (2.0 * L);
}

// Numbers the bases alphabetically, with U as T and -1 for anything else. This differs from the
// plane order A, T, C, G, so the result must not be used as an index into the planes or the pair
// tables.
std::int32_t TNucDist::NucleotideIndex(char letter) {
    switch (letter) {
    case 'A':
    case 'a':
        return 0;
    case 'C':
    case 'c':
        return 1;
    case 'G':
    case 'g':
        return 2;
    case 'T':
    case 't':
    case 'U':
    case 'u':
        return 3;
    default:
        return -1;
    }
}

void TNucDist::IncProgressBy10() {
    for (int k = 0; k < 10; ++k)
        IncProgress();
}

// True for the measures that read the sequence bytes themselves, not just the counted table.
// ComputeDistance gives them their own branch, which Evaluate does not have.
bool TNucDist::UsesComposition() const {
    return FDistModel == gdAlleleFreqDist ||
           (FDistModel == gdNoOfDiff && (FDistPack.HasDistType(gdDisparityIndexTest) ||
                                         FDistPack.HasDistType(gdDisparityIndex) ||
                                         FDistPack.HasDistType(gdCompositionDistance)));
}

// Lists the cases that get by with the four class totals, or with the row totals kept in the
// planes. A model that reads N, g, x or y must stay out of this list, because TPairMeasures leaves
// the frequencies at zero without a full table.
bool TNucDist::NeedsFullTable() const {
    if (FDistComponent == gdCommonSites)
        return false;
    switch (FDistModel) {
    case gdNoOfDiff:
    case gdPropDist:
    case gdJukesCantor:
    case gdKimura2para:
    case gdTestRandom:
        return false;
    default:
        return true;
    }
}

// The composition measures work through shared member fields such as FErrorCode and FPairD, so
// their pairs must not overlap. The others go through the const EstimatePair.
bool TNucDist::PairsRunConcurrently() const {
    return !UsesComposition();
}

void TNucDist::BuildPlanes() {
    FNoOfScanSites = GetNoOfScanSites();
    // The drivers check this first; a direct call must not read past a row.
    bool basic =
        FSequences != nullptr && FNoOfSeqs >= 0 &&
        static_cast<std::int64_t>(FSequences->size()) >= FNoOfSeqs && FNoOfScanSites >= 0 &&
        (FreqTable.empty() || static_cast<std::int64_t>(FreqTable.size()) >= FNoOfScanSites);
    // Row lengths are looked at only while the earlier checks hold, so a null or short sequence
    // list is not indexed.
    for (std::int32_t k = 0; basic && k < FNoOfSeqs; ++k)
        basic = static_cast<std::int64_t>((*FSequences)[static_cast<std::size_t>(k)].size()) >=
                FNoOfScanSites;
    if (!basic)
        RaiseErrorMessage(HC_Unexpected_Error,
                          "Invalid basic information in distance computation.");
    FPlanes.Build(*FSequences, FNoOfSeqs, FNoOfScanSites, FreqTable);
    FPlanesReady = true;
}

// Rebuilds the planes once before a pass, so that EstimatePair can stay const and only read them.
void TNucDist::PreparePairPass() {
    BuildPlanes();
}

// Keeps its table and result local, and changes no member, so several pairs can be estimated at
// once. An exception is stored in the outcome instead of leaving the call, and the reader of the
// outcome must look at Error before using D.
TSeqDistBase::TPairOutcome TNucDist::EstimatePair(std::int32_t i, std::int32_t j) const {
    TPairOutcome out;
    try {
        TNucPairTable t;
        CountNucPair(FPlanes, i, j, NeedsFullTable(), t);
        Evaluate(i, j, t, out.D, out.V);
    } catch (...) {
        out.Error = std::current_exception();
    }
    return out;
}

// Computes one pair into FPairD and FPairV and also publishes the pair table and base counts for
// later readers. A failure is both recorded in FErrCode and FErrMsg and raised. The planes are
// reused from call to call while they are marked ready and the number of sequences is unchanged.
void TNucDist::ComputeDistance(std::int32_t i, std::int32_t j) {
    FErrCode = 0;
    FErrMsg.clear();
    if (!FPlanesReady || FPlanes.NoOfSeqs != FNoOfSeqs)
        BuildPlanes();
    FNoOfScanSites = GetNoOfScanSites();
    const bool full = NeedsFullTable();
    TNucPairTable t;
    CountNucPair(FPlanes, i, j, full, t);
    // Cleared even when the model needs no full table, so that counts of an earlier pair cannot be
    // read as this one's.
    for (auto& row : FPairCount)
        row.fill(0.0);
    if (full)
        for (std::size_t a = 0; a < 4; ++a)
            for (std::size_t b = 0; b < 4; ++b)
                FPairCount[a][b] = t.N[a][b];
    if (FDistModel == gdTestRandom)
        for (std::size_t b = 0; b < 4; ++b)
            FBaseCount[b] = FPlanes.BaseCount[static_cast<std::size_t>(i)][b] +
                            FPlanes.BaseCount[static_cast<std::size_t>(j)][b];
    // The composition branch needs valid codes and at least one compared site. Pairs without them
    // go to Evaluate too, which raises the matching error or, for gdCommonSites, returns the
    // count.
    if (!UsesComposition() || FPlanes.Bad[static_cast<std::size_t>(i)] ||
        FPlanes.Bad[static_cast<std::size_t>(j)] || FDistComponent == gdCommonSites ||
        t.L() < 1.0) {
        try {
            Evaluate(i, j, t, FPairD, FPairV);
        } catch (const Exception& e) {
            FPairD = FInvalidDist;
            FErrCode = e.HelpContext();
            FErrMsg = e.Message();
            throw;
        }
        return;
    }
    // The composition kernels read the sequences themselves.
    const auto* seqA =
        reinterpret_cast<const std::uint8_t*>((*FSequences)[static_cast<std::size_t>(i)].data());
    const auto* seqB =
        reinterpret_cast<const std::uint8_t*>((*FSequences)[static_cast<std::size_t>(j)].data());
    const double L = t.L();
    const double nd = t.Differences();
    FPairV = 0.0;
    FPairD = 0.0;
    if (FDistModel == gdNoOfDiff && FDistPack.HasDistType(gdDisparityIndexTest)) {
        // Reset first, because the test reports failure through this field and an old code would
        // be taken for a new one.
        FErrorCode = 0;
        if (!FreqTable.empty()) {
            FErrCode = HC_Unexpected_Error;
            FErrMsg = "Disparity Index Test cannot have FreqTable non-nil.";
        } else if (nd == 0.0) {
            // A pair without differences gets 1 without running the test.
            FPairD = 1.0;
        } else {
            const double observed =
                CompositionDistance(static_cast<std::int32_t>(L), 4, seqA, seqB, NucGap) - nd;
            DisparityIndexTest(observed, static_cast<std::int32_t>(nd),
                               static_cast<std::int32_t>(L), 4, seqA, seqB, NucGap);
            if (FErrorCode != 0) {
                FErrCode = FErrorCode;
                FErrMsg = FErrorMessage;
            }
        }
    } else if (nd != 0.0) {
        FPairD = CompositionDistance(static_cast<std::int32_t>(L), 4, seqA, seqB, NucGap) / L;
        // The composition distance less the observed differences, per site and not below 0. With a
        // composition distance of 12, 8 differences and 100 sites, this is (12 - 8) / 100 = 0.04;
        // a composition distance of 5 would give -0.03 and becomes 0.
        if (FDistModel == gdNoOfDiff && FDistPack.HasDistType(gdDisparityIndex))
            FPairD = std::max(0.0, (L * FPairD - nd) / L);
    }
    // Checked only when nothing has failed yet, so an earlier and more specific message is kept.
    if (FErrCode == 0 && (!std::isfinite(FPairD) || !std::isfinite(FPairV))) {
        FErrCode = HC_Unexpected_Error;
        FErrMsg = "A calculated value is not a finite number for the sequence pair " +
                  PairText(i, j) + ".";
    }
    if (FErrCode > 0) {
        FPairD = FInvalidDist;
        RaiseErrorMessage(FErrCode, FErrMsg);
    }
}

namespace {

// What the models read of one pair's table: the proportions over the L
// compared sites, the pooled base frequencies g and, from a full table, the
// compositions x (rows) and y (columns) of the two sequences.
struct TPairMeasures {
    // Held by reference, so the counted table must outlive this object.
    const TNucPairTable& T;
    // P is the share of transitions, Q that of transversions, and lower-case p that of all
    // differences. The initialisers build on one another, so L must stay declared before the
    // shares, and a before e.
    double L, P1, P2, P, Q, p;
    std::array<double, 4> g{}, x{}, y{};
    double gA, gT, gC, gG, gR, gY;
    bool WithVar, Gamma;
    // The shape and the exponent take part only in the gamma branches of the models, so their
    // values do not matter when Gamma is false.
    double a; // the gamma shape
    double e; // exponent of the gamma derivatives

    // Divides by L, so the caller must have ruled out a pair without compared sites; Evaluate does
    // so before it builds this object.
    TPairMeasures(const TNucPairTable& t, bool withVar, bool gamma, double shape)
        : T(t), L(t.L()), P1(t.P1 / L), P2(t.P2 / L), P(P1 + P2), Q(t.Q / L),
          p(t.Differences() / L), WithVar(withVar), Gamma(gamma), a(shape), e(-1.0 / a - 1.0) {
        if (t.Full) {
            for (std::size_t b = 0; b < 4; ++b) {
                double row = 0.0, col = 0.0;
                for (std::size_t c = 0; c < 4; ++c) {
                    row += t.N[b][c];
                    col += t.N[c][b];
                }
                x[b] = row / L;
                y[b] = col / L;
                // Row and column sums together count each base over both sequences, so g[b] is the
                // mean of x[b] and y[b]. The diagonal counts twice because both sequences hold the
                // base there.
                double pooled = 2.0 * t.N[b][b];
                for (std::size_t c = 0; c < 4; ++c)
                    if (c != b)
                        pooled += t.N[b][c] + t.N[c][b];
                g[b] = pooled / (2.0 * L);
            }
        }
        gA = g[NucA];
        gT = g[NucT];
        gC = g[NucC];
        gG = g[NucG];
        gR = gA + gG;
        gY = gT + gC;
    }
};

// The number or the proportion of differences (counts: scaled by L).
void DifferencesDistance(const TPairMeasures& m, TDistType component, bool counts, double& d,
                         double& v) {
    const double P = m.P, Q = m.Q;
    TParts parts{P + Q, P, Q, P / Q};
    // D, S and V are plain sums of the proportions, so each derivative is 1 or 0.
    parts.GD = {1.0, 1.0, 0.0};
    parts.GS = {1.0, 0.0, 0.0};
    parts.GV = {0.0, 1.0, 0.0};
    Report(parts, component, {P, Q, 0.0}, 2, m.L, m.WithVar, d, v);
    // The ratio has no unit and is not scaled. For the others the value grows by L and the
    // variance by L squared: with P = 0.05, Q = 0.03 and L = 200, the total 0.08 becomes 16
    // differences.
    if (counts && component != gdNucRatioTsTv) {
        d *= m.L;
        if (m.WithVar)
            v *= m.L * m.L;
    }
}

// Depends on the total share of differences alone. With p = 0.3, w is 0.6 and the distance is
// -0.75 ln 0.6 = 0.383; with gamma rates of shape 1 it is 0.75 (1 / 0.6 - 1) = 0.5. The variance
// is p (1 - p) / L times the squared derivative by p.
void JukesCantorDistance(const TPairMeasures& m, double& d, double& v) {
    const double p = m.p, a = m.a;
    // At p = 0.75 the logarithm's argument reaches 0. Stopping at 0.74 keeps w at about 0.0133 or
    // more.
    if (p > 0.74)
        RaiseErrorMessage(HC_Jukes_Cantor_Distance_Incalculable,
                          "Jukes-Cantor distance incalculable.");
    const double w = 1.0 - p / 0.75;
    if (m.Gamma) {
        d = 0.75 * a * (std::pow(w, -1.0 / a) - 1.0);
        if (m.WithVar)
            v = (1.0 - p) * p * std::pow(w, -2.0 * (1.0 / a + 1.0)) / m.L;
    } else {
        d = -0.75 * std::log(w);
        if (m.WithVar)
            v = (1.0 - p) * p / (w * w) / m.L;
    }
}

// Tajima-Nei; hetero: the two sequences' own compositions (no variance).
void TajimaNeiDistance(const TPairMeasures& m, bool hetero, double& d, double& v) {
    const double p = m.p, a = m.a, L = m.L;
    const auto& g = m.g;
    // Must come before the divisions: if both sequences consist of one and the same base, b is 0
    // and p / b would be 0 / 0.
    if (m.T.Differences() == 0.0) {
        d = 0.0;
        v = 0.0;
        return;
    }
    if (hetero) {
        double sxy = 0.0, sm = 0.0;
        for (std::size_t b = 0; b < 4; ++b) {
            sxy += m.x[b] * m.y[b];
            sm += ((m.x[b] + m.y[b]) / 2.0) * ((m.x[b] + m.y[b]) / 2.0);
        }
        // bp is the chance of a difference between the two sequences' own compositions, while bb
        // uses their mean composition. The first rescales p and the second scales the result. v is
        // not written and keeps the invalid marker set by Evaluate.
        const double bp = 1.0 - sxy;
        const double bb = 1.0 - sm;
        if (p / bp > 0.99)
            RaiseErrorMessage(HC_Tajima_Nei_Distance_Incalculable,
                              "Tajima-Nei distance incalculable.");
        d = m.Gamma ? a * bb * (std::pow(1.0 - p / bp, -1.0 / a) - 1.0)
                    : -bb * std::log(1.0 - p / bp);
        return;
    }
    double sumG2 = 0.0;
    for (const double gb : g)
        sumG2 += gb * gb;
    double b;
    if (m.Gamma) {
        b = 1.0 - sumG2;
    } else {
        // Each term of h divides by two base frequencies, so h is formed only when all four bases
        // occur; -1 marks that it was not.
        double h = -1.0;
        if (m.gA > 0.0 && m.gT > 0.0 && m.gC > 0.0 && m.gG > 0.0) {
            h = 0.0;
            for (std::size_t u = 0; u < 4; ++u)
                for (std::size_t w = u + 1; w < 4; ++w) {
                    // With all bases at 0.25 and p spread evenly over the six unordered pairs,
                    // each share is p / 6, h is 4 p^2 / 3, and b becomes 0.375 + 0.375 = 0.75, the
                    // Jukes-Cantor constant.
                    const double xuw = (m.T.N[u][w] + m.T.N[w][u]) / L;
                    h += xuw * xuw / (2.0 * g[u] * g[w]);
                }
        }
        b = (1.0 - sumG2) / 2.0;
        if (h > 0.0)
            b += p * p / (2.0 * h);
    }
    // Keeps w at 0.01 or more, so that the logarithm or the power is taken of a positive number.
    if (p / b > 0.99)
        RaiseErrorMessage(HC_Tajima_Nei_Distance_Incalculable, "Tajima-Nei distance incalculable.");
    const double w = 1.0 - p / b;
    if (m.Gamma) {
        d = a * b * (std::pow(w, -1.0 / a) - 1.0);
        if (m.WithVar)
            v = (1.0 - p) * p * std::pow(w, -2.0 * (1.0 / a + 1.0)) / L;
    } else {
        d = -b * std::log(w);
        if (m.WithVar)
            v = (1.0 - p) * p / (w * w) / L;
    }
}

// With P = 0.1 and Q = 0.05, w1 is 0.75 and w2 is 0.9, so the total is 0.144 + 0.026 = 0.170, the
// transitions 0.118, the transversions 0.053 and the ratio 2.23. Arguments below 0.01 raise before
// a logarithm or a power is taken.
void Kimura2ParaDistance(const TPairMeasures& m, TDistType component, double& d, double& v) {
    const double P = m.P, Q = m.Q, a = m.a, e = m.e;
    const double w1 = 1.0 - 2.0 * P - Q, w2 = 1.0 - 2.0 * Q;
    if (w1 < 0.01 || w2 < 0.01)
        RaiseErrorMessage(HC_Kimura_Distance_Incalculable, K2PFailed);
    TParts parts{};
    if (m.Gamma) {
        const double A = std::pow(w1, -1.0 / a), B = std::pow(w2, -1.0 / a);
        // A very small shape overflows the power: w1 = 0.01 with a = 0.005 gives 10^400, beyond
        // the range of a double.
        if (!std::isfinite(A) || !std::isfinite(B))
            RaiseErrorMessage(
                HC_Kimura_Distance_Incalculable,
                "Kimura (1980) distance incalculable. Please check your option parameters.");
        parts = {(a / 2.0) * (A + B / 2.0 - 1.5), (a / 2.0) * (A - B / 2.0 - 0.5),
                 (a / 2.0) * (B - 1.0), (A - 1.0) / (B - 1.0) - 0.5};
        const double e1 = std::pow(w1, e), e2 = std::pow(w2, e);
        // The factors a and 1 / a cancel on differentiation, which leaves plain powers with
        // exponent e = -1 / a - 1.
        parts.GD = {e1, 0.5 * e1 + 0.5 * e2, 0.0};
        parts.GS = {e1, 0.5 * e1 - 0.5 * e2, 0.0};
        parts.GV = {0.0, e2, 0.0};
    } else {
        const double l1 = std::log(w1), l2 = std::log(w2);
        parts = {-0.5 * l1 - 0.25 * l2, -0.5 * l1 + 0.25 * l2, -0.5 * l2, l1 / l2 - 0.5};
        parts.GD = {1.0 / w1, 0.5 / w1 + 0.5 / w2, 0.0};
        parts.GS = {1.0 / w1, 0.5 / w1 - 0.5 / w2, 0.0};
        parts.GV = {0.0, 1.0 / w2, 0.0};
    }
    Report(parts, component, {P, Q, 0.0}, 2, m.L, m.WithVar, d, v);
}

// Tamura (1992); hetero: the G+C contents of the two sequences (no variance).
void TamuraDistance(const TPairMeasures& m, TDistType component, bool hetero, double& d,
                    double& v) {
    const double P = m.P, Q = m.Q, a = m.a, e = m.e;
    double theta, denom;
    if (hetero) {
        // t1 and t2 are the G+C shares of the two sequences. Shares of 0.4 and 0.6 give denom = 1
        // - 0.48 = 0.52, against c = 0.5 from their mean; with equal shares the two agree.
        const double t1 = m.x[NucC] + m.x[NucG], t2 = m.y[NucC] + m.y[NucG];
        theta = (t1 + t2) / 2.0;
        denom = t1 + t2 - 2.0 * t1 * t2;
    } else {
        theta = m.gC + m.gG;
        denom = 2.0 * theta * (1.0 - theta);
    }
    const double c = 2.0 * theta * (1.0 - theta);
    // c is 0 when the G+C share is 0 or 1. The test covers the heterogeneous denom as well, which
    // vanishes only when both sequences are at the same extreme, so the division below is defined.
    if (c <= 0.0)
        RaiseErrorMessage(HC_Tamura_Distance_Incalculable,
                          "G+C content is 0% or 100% for a given pair.");
    const double w1 = 1.0 - P / denom - Q, w2 = 1.0 - 2.0 * Q;
    if (w1 < 0.01 || w2 < 0.01)
        RaiseErrorMessage(HC_Tamura_Distance_Incalculable,
                          "Tamura-distance incalculable for some pairs.");
    TParts parts{};
    if (m.Gamma) {
        const double A = std::pow(w1, -1.0 / a), B = std::pow(w2, -1.0 / a);
        parts = {(a / 2.0) * (2.0 * c * A + (1.0 - c) * B - c - 1.0),
                 (a / 2.0) * (2.0 * c * A - c * B - c), (a / 2.0) * (B - 1.0),
                 c * (2.0 * A - B - 1.0) / (B - 1.0)};
        const double e1 = std::pow(w1, e), e2 = std::pow(w2, e);
        parts.GD = {e1, c * e1 + (1.0 - c) * e2, 0.0};
        parts.GS = {e1, c * e1 - c * e2, 0.0};
        parts.GV = {0.0, e2, 0.0};
    } else {
        const double l1 = std::log(w1), l2 = std::log(w2);
        // With a G+C share of 0.5, c is 0.5 and these reduce to the Kimura formulas.
        parts = {-c * l1 - 0.5 * (1.0 - c) * l2, -c * l1 + 0.5 * c * l2, -0.5 * l2,
                 2.0 * c * l1 / l2 - c};
        parts.GD = {1.0 / w1, c / w1 + (1.0 - c) / w2, 0.0};
        parts.GS = {1.0 / w1, c / w1 - c / w2, 0.0};
        parts.GV = {0.0, 1.0 / w2, 0.0};
    }
    // For the heterogeneous form no variance is asked for, so v keeps its invalid marker.
    Report(parts, component, {P, Q, 0.0}, 2, m.L, m.WithVar && !hetero, d, v);
}

// Tamura-Nei; hetero: the two sequences' own compositions (no variance).
void TamuraNeiDistance(const TPairMeasures& m, TDistType component, bool hetero, double& d,
                       double& v) {
    const double P1 = m.P1, P2 = m.P2, Q = m.Q, a = m.a, e = m.e;
    const double gA = m.gA, gT = m.gT, gC = m.gC, gG = m.gG, gR = m.gR, gY = m.gY;
    const auto &x = m.x, &y = m.y;
    // Weights of the A-G, T-C and transversion logarithms. With all bases at 0.25 each of the
    // three comes to 0.25.
    const double k1 = 2.0 * gA * gG / gR, k2 = 2.0 * gT * gC / gY;
    const double k3 = 2.0 * (gR * gY - gA * gG * gY / gR - gT * gC * gR / gY);
    if (gR < 0.0 || gY < 0.0 || k1 < 0.0 || k2 < 0.0)
        RaiseErrorMessage(HC_Tamura_Nei_Distance_Incalculable, TNFailed);
    double w1, w2, w3;
    // These arguments correct each kind of difference by the chance of meeting it between the two
    // compositions. If x and y are equal, they become the pooled expressions of the other branch.
    if (hetero) {
        w1 = 1.0 - P1 * gR / (x[NucA] * y[NucG] + y[NucA] * x[NucG]) - Q / (2.0 * gR);
        w2 = 1.0 - P2 * gY / (x[NucT] * y[NucC] + y[NucT] * x[NucC]) - Q / (2.0 * gY);
        const double xR = x[NucA] + x[NucG], xY = x[NucT] + x[NucC];
        const double yR = y[NucA] + y[NucG], yY = y[NucT] + y[NucC];
        w3 = 1.0 - Q / (yR * xY + xR * yY);
    } else {
        w1 = 1.0 - P1 / k1 - Q / (2.0 * gR);
        w2 = 1.0 - P2 / k2 - Q / (2.0 * gY);
        w3 = 1.0 - Q / (2.0 * gR * gY);
    }
    if (w1 < 0.01 || w2 < 0.01 || w3 < 0.01)
        RaiseErrorMessage(HC_Tamura_Nei_Distance_Incalculable, TNFailed);
    // The share of the third logarithm that belongs to transversions. V takes it and S takes the
    // remainder k3 - rY, so S + V equals D.
    const double rY = 2.0 * gR * gY;
    TParts parts{};
    if (m.Gamma) {
        const double A = std::pow(w1, -1.0 / a), B = std::pow(w2, -1.0 / a),
                     W3 = std::pow(w3, -1.0 / a);
        // The subtracted constant equals k1 + k2 + k3 because gR + gY is 1, so arguments of 1 give
        // a distance of 0.
        parts.D = a * (k1 * A + k2 * B + k3 * W3 - 2.0 * (gA * gG + gT * gC + gR * gY));
        parts.S = a * (k1 * A + k2 * B + (k3 - rY) * W3 - 2.0 * (gA * gG + gT * gC));
        parts.V = rY * a * (W3 - 1.0);
        parts.R = parts.S / parts.V;
        const double e1 = std::pow(w1, e), e2 = std::pow(w2, e), e3 = std::pow(w3, e);
        parts.GD = {e1, e2, k1 * e1 / (2.0 * gR) + k2 * e2 / (2.0 * gY) + k3 * e3 / rY};
        parts.GS = {e1, e2, k1 * e1 / (2.0 * gR) + k2 * e2 / (2.0 * gY) + (k3 - rY) * e3 / rY};
        parts.GV = {0.0, 0.0, e3};
    } else {
        const double l1 = std::log(w1), l2 = std::log(w2), l3 = std::log(w3);
        parts.D = -k1 * l1 - k2 * l2 - k3 * l3;
        parts.S = -k1 * l1 - k2 * l2 - (k3 - rY) * l3;
        parts.V = -rY * l3;
        // Only the ratio has its parts floored at 0. Without transitions the ratio below is then
        // 0, even where the transversion part is 0 too.
        if (component == gdNucRatioTsTv) {
            parts.S = std::max(0.0, parts.S);
            parts.V = std::max(0.0, parts.V);
        }
        parts.R = parts.S == 0.0 ? 0.0 : parts.S / parts.V;
        // Derivatives by P1, P2 and Q in that order. Q appears in all three arguments, so its
        // entry collects three terms.
        parts.GD = {1.0 / w1, 1.0 / w2,
                    k1 / (2.0 * gR * w1) + k2 / (2.0 * gY * w2) + k3 / (rY * w3)};
        parts.GS = {1.0 / w1, 1.0 / w2,
                    k1 / (2.0 * gR * w1) + k2 / (2.0 * gY * w2) + (k3 - rY) / (rY * w3)};
        parts.GV = {0.0, 0.0, 1.0 / w3};
    }
    Report(parts, component, {P1, P2, Q}, 3, m.L, m.WithVar && !hetero, d, v);
}

// Works on the joint shares F and their row and column sums. Two identical sequences with equal
// base shares give a determinant of 0.25^4 and a margin product of 0.25^8, so half the second
// logarithm equals the first and d is 0. No variance is written.
void LogDetDistance(const TPairMeasures& m, double& d) {
    std::array<std::array<double, 4>, 4> F{};
    std::array<double, 4> fx{}, fy{};
    for (std::size_t b = 0; b < 4; ++b)
        for (std::size_t c = 0; c < 4; ++c) {
            F[b][c] = m.T.N[b][c] / m.L;
            fx[b] += F[b][c];
            fy[c] += F[b][c];
        }
    double det2 = 1.0, sumPi2 = 0.0;
    for (std::size_t b = 0; b < 4; ++b) {
        det2 *= fx[b] * fy[b];
        const double pi = (fx[b] + fy[b]) / 2.0;
        sumPi2 += pi * pi;
    }
    const double det1 = Determinant4(F);
    // A base missing from either sequence makes a row or column zero and ends here, as does a
    // negative determinant, before a logarithm is taken.
    if (det1 < 1e-15 || det2 < 1e-15)
        RaiseErrorMessage(HC_LogDet_Distance_Incalculable, "LogDet distance could not be computed");
    d = ((1.0 - sumPi2) / 3.0) * (0.5 * std::log(det2) - std::log(det1));
}

// The A<->T shares of the embryo models: over the A and T sites of the pair
// (whole), over the sites that are not T in both (expression), or their mean.
void EmbryoDistance(const TPairMeasures& m, TDistType model, double& d) {
    const auto& N = m.T.N;
    const double at = N[NucA][NucT] + N[NucT][NucA];
    const double px = at / (N[NucA][NucA] + at + N[NucT][NucT]);
    // With T in both sequences at every site the denominator is 0, and the share is set to 0. With
    // 10 A-T sites, 30 A-A, 60 T-T and L = 200, px is 10 / 100 = 0.1 and py is 10 / 140 = 0.071.
    const double py = N[NucT][NucT] == m.L ? 0.0 : at / (m.L - N[NucT][NucT]);
    d = model == gdEmbryoWhole ? px : model == gdEmbryoExpression ? py : (px + py) / 2.0;
}

// The identity of the pair less the chance identity of their pooled base
// counts (the two sequences' whole counts).
void TestRandomDistance(const TPairMeasures& m, const std::array<std::int64_t, 4>& countsI,
                        const std::array<std::int64_t, 4>& countsJ, double& d) {
    std::array<std::int64_t, 4> counts{};
    std::int64_t total = 0;
    for (std::size_t b = 0; b < 4; ++b) {
        counts[b] = countsI[b] + countsJ[b];
        total += counts[b];
    }
    double sum = 0.0;
    for (const std::int64_t c : counts) {
        // The total cannot be 0 here, since Evaluate admits a pair only with a compared site. With
        // all four bases equally common, the chance identity is 0.25, so an observed identity of
        // 0.4 gives 0.15.
        const double f = static_cast<double>(c) / static_cast<double>(total);
        sum += f * f;
    }
    d = (m.L - m.T.Differences()) / m.L - sum;
}

} // namespace

// Shared by EstimatePair and ComputeDistance, and const so that pairs can run side by side. The
// checks run in a fixed order: unreadable rows, the plain count of common sites, pairs without
// such sites, and then the model.
void TNucDist::Evaluate(std::int32_t i, std::int32_t j, const TNucPairTable& t, double& d,
                        double& v) const {
    // An identical pair's logarithms are zeros whose products carry the sign
    // of their factors; a distance of 0 leaves as +0 (-0 prints as "-0").
    struct TPositiveZero {
        double& D;
        // Runs on each way out, including an exception. Adding +0 to -0 gives +0 and leaves other
        // values alone.
        ~TPositiveZero() { D += 0.0; }
    } positiveZero{d};
    // Set before anything can raise, so a failed pair carries the marker, as does the variance of
    // a model that writes none.
    d = FInvalidDist;
    v = FInvalidDist;
    if (FPlanes.Bad[static_cast<std::size_t>(i)] || FPlanes.Bad[static_cast<std::size_t>(j)])
        RaiseErrorMessage(1, "Improperly reading in FSequences.");
    const double L = t.L();
    // Placed before the test for L, because 0 is a proper answer when the sites themselves are
    // asked for.
    if (FDistComponent == gdCommonSites) {
        d = L;
        return;
    }
    if (L < 1.0)
        RaiseErrorMessage(HC_No_Common_Sites, "No common sites were found for the sequence pair " +
                                                  PairText(i, j) + "." + NoCommonSitesAdvice());
    const bool withVar = FVarType == gdAnalyticalVar;
    const TPairMeasures m(t, withVar, FIsGamma, FGammaPara);
    switch (FDistModel) {
    case gdNoOfDiff:
    case gdPropDist:
        DifferencesDistance(m, FDistComponent, FDistModel == gdNoOfDiff, d, v);
        break;
    case gdJukesCantor:
        JukesCantorDistance(m, d, v);
        break;
    case gdTajimaNei:
        TajimaNeiDistance(m, FIsHetero, d, v);
        break;
    case gdKimura2para:
        Kimura2ParaDistance(m, FDistComponent, d, v);
        break;
    case gdTamura:
        TamuraDistance(m, FDistComponent, FIsHetero, d, v);
        break;
    case gdTamuraNei:
        TamuraNeiDistance(m, FDistComponent, FIsHetero, d, v);
        break;
    case gdLogDet:
        LogDetDistance(m, d);
        break;
    case gdEmbryoWhole:
    case gdEmbryoExpression:
    case gdEmbryoWtd:
        EmbryoDistance(m, FDistModel, d);
        break;
    case gdTestRandom:
        TestRandomDistance(m, FPlanes.BaseCount[static_cast<std::size_t>(i)],
                           FPlanes.BaseCount[static_cast<std::size_t>(j)], d);
        break;
    default:
        RaiseErrorMessage(HC_Unexpected_Error,
                          "No pairwise estimate exists for the distance model " +
                              EnumToName(FDistModel) + ".");
    }
    // Needed because TajimaNeiDistance writes a variance of 0 for an identical pair even when none
    // was requested.
    if (!withVar)
        v = FInvalidDist;
    CheckFinite(d, i, j);
    // The marker stands for a model without a variance and is passed through unchecked.
    if (withVar && v != FInvalidDist)
        CheckFinite(v, i, j);
}

// ---- Maximum Composite Likelihood ---------------------------------------------------------

namespace {

// Bounds the loop in EstimateMCL, which raises when it gets this far without settling.
constexpr std::int32_t MaxMCLRounds = 1000;

// E(x) = exp(-x t) or, with gamma rates, (a / (a + x t))^a, with its first and
// second derivatives by t (dt, dtt) and by x (dx, dxx).
struct TDecay {
    double E, Dt, Dtt, Dx, Dxx;
};

// With x = 2 and t = 0.1 the value is exp(-0.2) = 0.819, or 1 / 1.2 = 0.833 with gamma rates of
// shape 1. The derivatives come along because the Newton steps need both orders, by t for the
// times and by x for the ratios.
TDecay Decay(double x, double t, bool gamma, double a) {
    if (!gamma) {
        const double e = std::exp(-x * t);
        return {e, -x * e, x * x * e, -t * e, t * t * e};
    }
    const double u = 1.0 + x * t / a;
    const double e = std::pow(u, -a);
    const double e1 = std::pow(u, -a - 1.0);
    const double e2 = std::pow(u, -a - 2.0) * (a + 1.0) / a;
    return {e, -x * e1, x * x * e2, -t * e1, t * t * e2};
}

// The model of one pair: p_k = A_k [B_k + C_k E(2) - E(x_k)] for the two
// transition kinds (k = 1, 2), p3 = A3 [1 - E(2)].
struct TPairModel {
    double A1, B1, C1, X1, DX1; // DX1 = dx1/dK1
    double A2, B2, C2, X2, DX2;
    double A3;
    // False when the purine or the pyrimidine share is 0. The constants that would divide by it
    // are then not formed, and that kind keeps probability 0.
    bool Has1, Has2;
};

struct TPairProbs {
    double p[3];  // p1, p2, p3
    double dt[3]; // by t
    double dtt[3];
    // p1 depends on K1 alone and p2 on K2 alone, and p3 on neither, so no mixed terms are kept.
    double dK1, dK11; // p1 by K1
    double dK2, dK22; // p2 by K2
};

// At t = 0 every decay is 1 and B + C is 1, so all three probabilities start from 0. A kind that
// is switched off stays at the zeros of the initialiser.
TPairProbs Probs(const TPairModel& m, double t, bool gamma, double a) {
    TPairProbs r{};
    const TDecay e2 = Decay(2.0, t, gamma, a);
    if (m.Has1) {
        const TDecay e = Decay(m.X1, t, gamma, a);
        r.p[0] = m.A1 * (m.B1 + m.C1 * e2.E - e.E);
        r.dt[0] = m.A1 * (m.C1 * e2.Dt - e.Dt);
        r.dtt[0] = m.A1 * (m.C1 * e2.Dtt - e.Dtt);
        // Chain rule through x1. Since x1 is linear in K1, the second derivative has only the term
        // with the squared slope.
        r.dK1 = -m.A1 * e.Dx * m.DX1;
        r.dK11 = -m.A1 * e.Dxx * m.DX1 * m.DX1;
    }
    if (m.Has2) {
        const TDecay e = Decay(m.X2, t, gamma, a);
        r.p[1] = m.A2 * (m.B2 + m.C2 * e2.E - e.E);
        r.dt[1] = m.A2 * (m.C2 * e2.Dt - e.Dt);
        r.dtt[1] = m.A2 * (m.C2 * e2.Dtt - e.Dtt);
        r.dK2 = -m.A2 * e.Dx * m.DX2;
        r.dK22 = -m.A2 * e.Dxx * m.DX2 * m.DX2;
    }
    r.p[2] = m.A3 * (1.0 - e2.E);
    r.dt[2] = -m.A3 * e2.Dt;
    r.dtt[2] = -m.A3 * e2.Dtt;
    return r;
}

// Log-likelihood per site of the three observed shares, with o the identical share. Kinds of
// probability 0 are left out, and o stands in for the last term when p0 is not positive, so no
// logarithm of zero or less is taken.
double PairLogLik(const TPairProbs& r, const double obs[3]) {
    const double o = 1.0 - obs[0] - obs[1] - obs[2];
    double l = 0.0;
    for (int k = 0; k < 3; ++k)
        if (r.p[k] > 0.0)
            l += obs[k] * std::log(r.p[k]);
    const double p0 = 1.0 - r.p[0] - r.p[1] - r.p[2];
    l += p0 > 0.0 ? o * std::log(p0) : o;
    return l;
}

// First and second derivatives of a pair's log-likelihood by t.
void TimeDerivatives(const TPairProbs& r, const double obs[3], double& g, double& h) {
    const double o = 1.0 - obs[0] - obs[1] - obs[2];
    g = 0.0;
    h = 0.0;
    double sd = 0.0, sdd = 0.0;
    for (int k = 0; k < 3; ++k)
        if (r.p[k] > 0.0) {
            // Summed even when the kind was not observed, because every kind lowers p0 and so
            // affects the identity term below.
            sd += r.dt[k];
            sdd += r.dtt[k];
            if (obs[k] > 0.0) {
                g += obs[k] * r.dt[k] / r.p[k];
                h += obs[k] * (r.dtt[k] - r.dt[k] * r.dt[k] / r.p[k]) / r.p[k];
            }
        }
    const double p0 = 1.0 - r.p[0] - r.p[1] - r.p[2];
    if (p0 > 0.0) {
        g += o * (-sd) / p0;
        h += o * ((-sdd) - sd * sd / p0) / p0;
    }
}

// The pairs of one composite-likelihood estimate: their observed shares,
// their base frequencies (the pooled ones, or each pair's own for
// heterogeneous patterns), their times and the two transition ratios.
struct TMCLPairs {
    TMCLPairs(const std::vector<double>& p1, const std::vector<double>& p2,
              const std::vector<double>& q, const std::vector<std::array<double, 4>>& comp)
        : P1(p1), P2(p2), Q(q), Comp(comp) {}

    // The arrays are held by reference and must outlive this object. All are indexed by pair in
    // the order set up by Start, except Comp, which is indexed by row.
    const std::vector<double>& P1;
    const std::vector<double>& P2;
    const std::vector<double>& Q;
    const std::vector<std::array<double, 4>>& Comp;
    bool Hetero = false;
    bool Gamma = false;
    double Shape = 0.0;
    // The frequencies, Hetero, Gamma and Shape must be set before Start and ScaleTimes, which read
    // some of them for the first ratios and times.
    double pA = 0.0, pT = 0.0, pC = 0.0, pG = 0.0, pR = 0.0, pY = 0.0;
    std::vector<std::int32_t> Pi, Pj; // pair k joins rows Pi[k] > Pj[k]
    std::vector<double> T;
    double K1 = 1.0, K2 = 1.0;

    // The pairs of n rows, their first times (the observed differences) and
    // the ratios those give.
    void Start(std::int32_t n) {
        const auto pairs = static_cast<std::size_t>(PairIndexCount(n));
        Pi.resize(pairs);
        Pj.resize(pairs);
        std::size_t k = 0;
        // The order must match the scan in ComputeAllDistances, where pair (i, j) has index
        // PairIndexCount(i) + j, since the shares are looked up by the same k.
        for (std::int32_t i = 1; i < n; ++i)
            for (std::int32_t j = 0; j < i; ++j, ++k) {
                Pi[k] = i;
                Pj[k] = j;
            }
        T.resize(pairs);
        double S1 = 0.0, S2 = 0.0, S3 = 0.0;
        for (k = 0; k < pairs; ++k) {
            const double d0 = P1[k] + P2[k] + Q[k];
            T[k] = d0;
            // Weighting by 1 / d0^2 gives close pairs more say in the first ratios. Identical
            // pairs have nothing to divide by and are skipped, and their time stays 0.
            if (d0 > 0.0) {
                S1 += P1[k] / (d0 * d0);
                S2 += P2[k] / (d0 * d0);
                S3 += Q[k] / (d0 * d0);
            }
        }
        // The ratios compare transitions with transversions, each divided by its frequency
        // product, and keep 1 when a divisor is missing. With equal bases K1 is 4 S1 / S3, which
        // is 1 when transversions are four times as common as A-G changes.
        if (!(S3 <= 0.0 || pR <= 0.0 || pY <= 0.0)) {
            K1 = (pA <= 0.0 || pG <= 0.0) ? 1.0 : (S1 / (pA * pG)) / (S3 / (pR * pY));
            K2 = (pT <= 0.0 || pC <= 0.0) ? 1.0 : (S2 / (pT * pC)) / (S3 / (pR * pY));
        }
    }

    // The substitution rate of the pooled frequencies per unit of time.
    double PooledRate() const { return 4.0 * (pR * pY + pT * pC * K2 + pA * pG * K1); }

    // The pair's summed frequencies (heterogeneous patterns).
    void Sums(std::size_t k, double& cT, double& gA, double& yr) const {
        const auto& fi = Comp[static_cast<std::size_t>(Pi[k])];
        const auto& fj = Comp[static_cast<std::size_t>(Pj[k])];
        // Sums of two frequencies are twice their mean, so each product is four times that of the
        // means. This takes the place of the factor 4 in PooledRate.
        cT = (fi[NucC] + fj[NucC]) * (fi[NucT] + fj[NucT]);
        gA = (fi[NucG] + fj[NucG]) * (fi[NucA] + fj[NucA]);
        yr = (fi[NucT] + fi[NucC] + fj[NucT] + fj[NucC]) *
             (fi[NucA] + fi[NucG] + fj[NucA] + fj[NucG]);
    }

    // The first times as times of the model's scale.
    void ScaleTimes() {
        // Divides each first distance by the rate per unit of time, so it must run once, after
        // Start has set the ratios. With equal bases and both ratios 1 the pooled rate is 1.5, so
        // 0.15 becomes t = 0.1.
        for (std::size_t k = 0; k < T.size(); ++k) {
            if (Hetero) {
                double cT, gA, yr;
                Sums(k, cT, gA, yr);
                T[k] = T[k] / (cT * K2 + gA * K1 + yr);
            } else {
                T[k] = T[k] / PooledRate();
            }
        }
    }

    TPairModel Model(std::size_t k) const {
        TPairModel m{};
        if (!Hetero) {
            m.Has1 = pR > 0.0;
            m.Has2 = pY > 0.0;
            if (m.Has1) {
                // With equal bases and K1 = K2 = 1, A1 is 0.25 and X1 is 2, and the three
                // probabilities add up to 0.75 (1 - exp(-2t)). As the distance is 1.5 t, that is
                // the Jukes-Cantor relation.
                m.A1 = 2.0 * pA * pG / pR;
                m.B1 = pR;
                m.C1 = pY;
                m.X1 = 2.0 * (pR * K1 + pY);
                m.DX1 = 2.0 * pR;
            }
            if (m.Has2) {
                m.A2 = 2.0 * pT * pC / pY;
                m.B2 = pY;
                m.C2 = pR;
                m.X2 = 2.0 * (pY * K2 + pR);
                m.DX2 = 2.0 * pY;
            }
            m.A3 = 2.0 * pR * pY;
            return m;
        }
        const auto& fi = Comp[static_cast<std::size_t>(Pi[k])];
        const auto& fj = Comp[static_cast<std::size_t>(Pj[k])];
        const double Ri = fi[NucA] + fi[NucG], Yi = fi[NucT] + fi[NucC];
        const double Rj = fj[NucA] + fj[NucG], Yj = fj[NucT] + fj[NucC];
        const double r = (Ri + Rj) / 2.0, y = (Yi + Yj) / 2.0;
        // Chance that one sequence has a purine and the other a pyrimidine. With equal
        // compositions H is 2 R Y, C1 becomes Y, and the constants match the pooled ones above.
        const double H = Yi * Rj + Yj * Ri;
        m.Has1 = r > 0.0;
        m.Has2 = y > 0.0;
        if (m.Has1) {
            m.A1 = (fi[NucA] * fj[NucG] + fi[NucG] * fj[NucA]) / r;
            m.C1 = H / (2.0 * r);
            m.B1 = 1.0 - m.C1;
            m.X1 = 2.0 * (r * K1 + y);
            m.DX1 = 2.0 * r;
        }
        if (m.Has2) {
            m.A2 = (fi[NucT] * fj[NucC] + fi[NucC] * fj[NucT]) / y;
            m.C2 = H / (2.0 * y);
            m.B2 = 1.0 - m.C2;
            m.X2 = 2.0 * (y * K2 + r);
            m.DX2 = 2.0 * y;
        }
        m.A3 = H;
        return m;
    }

    void Observed(std::size_t k, double obs[3]) const {
        obs[0] = P1[k];
        obs[1] = P2[k];
        obs[2] = Q[k];
    }

    double LogLikelihood(std::size_t k) const {
        double obs[3];
        Observed(k, obs);
        return PairLogLik(Probs(Model(k), T[k], Gamma, Shape), obs);
    }

    // One Newton step on the pair's time over ns sites; false when a
    // derivative is not finite (the time is left as it was).
    bool StepTime(std::size_t k, double ns) {
        // A time that is 0, or was set to 0 by an earlier step, stays where it is, so identical
        // pairs keep distance 0.
        if (!(T[k] > 1e-12))
            return true;
        double obs[3];
        Observed(k, obs);
        const TPairModel m = Model(k);
        double g, h;
        TimeDerivatives(Probs(m, T[k], Gamma, Shape), obs, g, h);
        if (!std::isfinite(g) || !std::isfinite(h))
            return false;
        // A nearly flat curve gives no usable step, so the time is kept and this counts as
        // success.
        if (std::fabs(h) <= 1e-12)
            return true;
        const double told = T[k];
        // A step that would go below 0 stops at 0. From t = 0.1, g / h = 0.02 gives 0.08, and g /
        // h = 0.15 gives 0.
        double tnew = g / h > told ? 0.0 : told - g / h;
        // For pooled patterns and a new distance above 1, the step is dropped when the standard
        // error over ns sites would grow by more than the time moves, or when the curve at the new
        // time is nearly flat.
        if (!Hetero && PooledRate() * tnew > 1.0) {
            double g2, h2;
            TimeDerivatives(Probs(m, tnew, Gamma, Shape), obs, g2, h2);
            if (std::fabs(h2) <= 1e-12 ||
                std::sqrt(std::fabs(1.0 / (h2 * ns))) - std::sqrt(std::fabs(1.0 / (h * ns))) >
                    std::fabs(tnew - told))
                tnew = told;
        }
        T[k] = tnew;
        return true;
    }

    // The pair's first and second derivatives by K1 and by K2.
    std::array<double, 4> RatioTerms(std::size_t k) const {
        double obs[3];
        Observed(k, obs);
        const TPairProbs r = Probs(Model(k), T[k], Gamma, Shape);
        const double o = 1.0 - obs[0] - obs[1] - obs[2];
        const double p0 = 1.0 - r.p[0] - r.p[1] - r.p[2];
        // Returned as first and second derivative by K1, then the same by K2; StepRatios reads
        // them in this order. A pair at time 0 adds nothing.
        std::array<double, 4> gh{};
        if (r.p[0] > 0.0) {
            gh[0] += obs[0] * r.dK1 / r.p[0];
            gh[1] += obs[0] * (r.dK11 - r.dK1 * r.dK1 / r.p[0]) / r.p[0];
        }
        if (r.p[1] > 0.0) {
            gh[2] += obs[1] * r.dK2 / r.p[1];
            gh[3] += obs[1] * (r.dK22 - r.dK2 * r.dK2 / r.p[1]) / r.p[1];
        }
        // The identity term O ln p0: p0 falls as p1 (p2) rises, so its
        // second derivative is -O (p'' + p'^2 / p0) / p0.
        if (p0 > 0.0) {
            gh[0] -= o * r.dK1 / p0;
            gh[1] -= o * (r.dK11 + r.dK1 * r.dK1 / p0) / p0;
            gh[2] -= o * r.dK2 / p0;
            gh[3] -= o * (r.dK22 + r.dK2 * r.dK2 / p0) / p0;
        }
        return gh;
    }

    // One Newton step on each ratio from the pairs' terms, summed in pair
    // order; false (the ratios unchanged) when a sum is not finite.
    bool StepRatios(const std::vector<std::array<double, 4>>& terms) {
        double G1 = 0.0, H1 = 0.0, G2 = 0.0, H2 = 0.0;
        for (const auto& gh : terms) {
            G1 += gh[0];
            H1 += gh[1];
            G2 += gh[2];
            H2 += gh[3];
        }
        if (!std::isfinite(G1) || !std::isfinite(H1) || !std::isfinite(G2) || !std::isfinite(H2))
            return false;
        // A step is taken only when it is smaller than the ratio itself, so the ratio stays
        // positive. From K1 = 3 a step of 1 gives 2, while a step of 4 in either direction is
        // skipped for this round.
        if (H1 != 0.0 && std::fabs(G1 / H1) < K1)
            K1 -= G1 / H1;
        if (H2 != 0.0 && std::fabs(G2 / H2) < K2)
            K2 -= G2 / H2;
        // The cap stops a ratio from running off when the data hold hardly any transversions.
        K1 = std::min(K1, 1000.0);
        K2 = std::min(K2, 1000.0);
        return true;
    }

    // The pair's distance of the component asked for.
    double Distance(std::size_t k, TDistType component) const {
        double ts, tv;
        if (Hetero) {
            double cT, gA, yr;
            Sums(k, cT, gA, yr);
            ts = cT * K2 + gA * K1;
            tv = yr;
        } else {
            ts = 4.0 * (pT * pC * K2 + pA * pG * K1);
            tv = 4.0 * pR * pY;
        }
        switch (component) {
        case gdNucTsOnly:
            return ts * T[k];
        case gdNucTvOnly:
            return tv * T[k];
        case gdNucRatioTsTv:
            // The ratio does not depend on the pair's time. A vanishing transversion rate gives -1
            // in place of a division by almost zero.
            return tv / 4.0 < 1e-12 ? -1.0 : ts / tv;
        default:
            return (ts + tv) * T[k];
        }
    }
};

} // namespace

// Scans all pairs for their proportions, reports the earliest failing pair, stores the mean base
// frequencies in the FFreq fields, and passes the proportions on to EstimateMCL for gdTamuraNei
// and gdCML. The matrix is written at [i][j] with j < i, by the common-sites exit or by
// EstimateMCL; other models leave here with the frequencies alone.
void TNucDist::ComputeAllDistances(TSquareMatrix& matrix, bool) {
    FErrCode = 0;
    FErrMsg.clear();
    const std::int32_t n = FNoOfSeqs;
    const std::int64_t pairs = PairIndexCount(n);
    // One slot per pair, so that the parts of the scan write to separate places without a lock.
    std::vector<double> p1(static_cast<std::size_t>(pairs)), p2(p1.size()), q(p1.size()),
        lsites(p1.size());
    std::vector<std::array<double, 4>> comp(static_cast<std::size_t>(n), {0.0, 0.0, 0.0, 0.0});
    BuildPlanes();
    const TPassEnd passEnd{*this};
    // The pair scan: every pair's proportions; each sequence keeps the
    // composition measured against its last partner (i - 1), sequence 0 the
    // one against sequence 1.
    std::vector<std::pair<std::int64_t, std::int32_t>> bad; // pair index, error code
    std::mutex badMutex;
    auto scan = [&](std::int64_t begin, std::int64_t end) {
        std::int32_t i = 1, j = 0;
        {
            // Inverts the pair index so that a part can start anywhere. For index 7, (1 +
            // sqrt(57)) / 2 is 4.27, so i is 4, and j is 7 - 6 = 1. The two loops correct a root
            // that was rounded to the wrong side.
            auto ii = static_cast<std::int32_t>(
                (1.0 + std::sqrt(1.0 + 8.0 * static_cast<double>(begin))) / 2.0);
            while (PairIndexCount(ii) > begin)
                --ii;
            while (PairIndexCount(ii + 1) <= begin)
                ++ii;
            i = ii;
            j = static_cast<std::int32_t>(begin - PairIndexCount(ii));
        }
        for (std::int64_t k = begin; k < end; ++k) {
            const auto sk = static_cast<std::size_t>(k);
            TNucPairTable t;
            // The full table is requested whatever the model, because the compositions below need
            // the row and column sums.
            CountNucPair(FPlanes, i, j, true, t);
            const double L = t.L();
            lsites[sk] = L;
            std::int32_t code = 0;
            if (FPlanes.Bad[static_cast<std::size_t>(i)] ||
                FPlanes.Bad[static_cast<std::size_t>(j)])
                code = 1;
            else if (FDistComponent != gdCommonSites && L < 1.0)
                code = HC_No_Common_Sites;
            if (code != 0) {
                // The list of failures is the one container that grows during the scan, so it is
                // locked. The scan goes on, because the pair to report is chosen afterwards.
                const std::lock_guard<std::mutex> lock(badMutex);
                bad.emplace_back(k, code);
            } else if (FDistComponent != gdCommonSites) {
                p1[sk] = t.P1 / L;
                p2[sk] = t.P2 / L;
                q[sk] = t.Q / L;
                // Each composition has a single writer: row i is filled by pair (i, i - 1), and
                // row 0 by the columns of pair (1, 0). No lock is needed.
                if (j == i - 1) {
                    for (std::size_t b = 0; b < 4; ++b) {
                        double row = 0.0, col = 0.0;
                        for (std::size_t c = 0; c < 4; ++c) {
                            row += t.N[b][c];
                            col += t.N[c][b];
                        }
                        comp[static_cast<std::size_t>(i)][b] = row / L;
                        if (i == 1)
                            comp[0][b] = col / L;
                    }
                }
            }
            if (++j == i) {
                ++i;
                j = 0;
            }
        }
    };
    auto last = std::chrono::steady_clock::now();
    const bool done = Pool().ParallelFor(
        pairs, std::clamp<std::int64_t>(pairs / (64 * NoOfThreads()), 1, 512), scan,
        [&](std::int64_t count) {
            if (StopRequested())
                return true;
            const auto now = std::chrono::steady_clock::now();
            // Progress is sent at most about twice a second, while the stop request is looked at
            // on each call.
            if (now - last > std::chrono::milliseconds(500)) {
                const auto n = static_cast<double>(count);
                UpdatePercent(RoundHalfEven(100.0 * n / static_cast<double>(pairs)));
                last = now;
            }
            return false;
        });
    if (!done)
        RaiseErrorMessage(HC_User_Stopped_Computation, "User stopped the computation.");
    if (!bad.empty()) {
        // The lowest pair index is reported, so the message does not depend on which thread failed
        // first.
        const auto first = *std::min_element(bad.begin(), bad.end());
        std::int32_t i = 1;
        while (PairIndexCount(i + 1) <= first.first)
            ++i;
        const auto j = static_cast<std::int32_t>(first.first - PairIndexCount(i));
        FErrCode = first.second;
        FErrMsg = first.second == 1 ? std::string("Improperly reading in FSequences.")
                                    : "No common sites found for the sequence pair " +
                                          PairText(i, j) + "." + NoCommonSitesAdvice();
        FPairD = FInvalidDist;
        RaiseErrorMessage(FErrCode, FErrMsg);
    }
    if (FDistComponent == gdCommonSites) {
        std::int64_t k = 0;
        for (std::int32_t i = 1; i < n; ++i)
            for (std::int32_t j = 0; j < i; ++j, ++k)
                matrix[i][j] = lsites[static_cast<std::size_t>(k)];
        return;
    }
    std::array<double, 4> mean{};
    for (const auto& c : comp)
        for (std::size_t b = 0; b < 4; ++b)
            mean[b] += c[b];
    // Every sequence counts equally, whatever the number of sites it was measured on.
    for (double& m : mean)
        m /= n;
    FFreqA = mean[NucA];
    FFreqT = mean[NucT];
    FFreqC = mean[NucC];
    FFreqG = mean[NucG];
    FFreqR = FFreqA + FFreqG;
    FFreqY = FFreqT + FFreqC;
    if (FDistModel == gdTamuraNei || FDistModel == gdCML)
        EstimateMCL(matrix, p1, p2, q, comp);
}

void TNucDist::EstimateMCL(TSquareMatrix& matrix, const std::vector<double>& P1,
                           const std::vector<double>& P2, const std::vector<double>& Q,
                           const std::vector<std::array<double, 4>>& comp) {
    // Refines times and ratios until the summed log-likelihood settles, then writes the requested
    // component. The proportions must be in pair-index order and the FFreq fields already set, as
    // ComputeAllDistances leaves them.
    TMCLPairs pairs(P1, P2, Q, comp);
    pairs.Hetero = FIsHetero;
    pairs.Gamma = FIsGamma;
    pairs.Shape = FGammaPara;
    pairs.pA = FFreqA;
    pairs.pT = FFreqT;
    pairs.pC = FFreqC;
    pairs.pG = FFreqG;
    pairs.pR = FFreqR;
    pairs.pY = FFreqY;
    UpdateStatus(pairs.Hetero ? "Computing TN hetero distances" : "Computing TN distances");
    UpdatePercent(0);
    pairs.Start(FNoOfSeqs);
    UpdateStatus("Updating distance matrix");
    pairs.ScaleTimes();
    const std::size_t count = pairs.T.size();
    auto failNonFinite = [] {
        RaiseErrorMessage(HC_Unexpected_Error,
                          "The composite likelihood of the distances could not "
                          "be maximised: a value is not a finite number.");
    };
    // Per-pair terms go into buffers and are summed in pair order, so the
    // result does not depend on the number of threads.
    auto parallel = [&](auto&& fn) {
        // The function is run once for each pair index and must write only to that pair's slot. A
        // stop request ends the run with an error, so unfinished buffers are not used.
        const bool ok = Pool().ParallelFor(
            static_cast<std::int64_t>(count),
            std::clamp<std::int64_t>(static_cast<std::int64_t>(count) / (64 * NoOfThreads()), 1,
                                     1024),
            [&](std::int64_t b, std::int64_t e) {
                for (std::int64_t k = b; k < e; ++k)
                    fn(static_cast<std::size_t>(k));
            },
            [&](std::int64_t) { return StopRequested(); });
        if (!ok)
            RaiseErrorMessage(HC_User_Stopped_Computation, "User stopped the computation.");
    };
    std::vector<double> terms(count);
    auto total = [&] {
        parallel([&](std::size_t k) { terms[k] = pairs.LogLikelihood(k); });
        double sum = 0.0;
        for (const double x : terms)
            sum += x;
        if (!std::isfinite(sum))
            failNonFinite();
        return sum;
    };
    const double L0 = total();
    // The total is 0 when every pair is identical, or when there are no pairs. There is nothing to
    // improve then, and the logarithm below would have no valid argument.
    if (L0 < 0.0) {
        // The tolerance follows the size of the first total. For L0 = -1234.5 the power is 3 - 8,
        // so tau is 0.00001.
        const double tau = std::pow(10.0, std::floor(std::log10(-L0)) - 8.0);
        if (pairs.Gamma || pairs.Hetero)
            UpdateStatus("Iterating distances");
        const double ns = FNoOfSites;
        std::vector<std::array<double, 4>> kterms(count);
        // Bytes rather than a vector of bool, whose packed bits would make neighbouring pairs
        // share a memory location between threads.
        std::vector<std::uint8_t> nonFinite(count);
        double previous = L0;
        for (std::int32_t round = 0;; ++round) {
            if (round >= MaxMCLRounds)
                RaiseErrorMessage(HC_Unexpected_Error,
                                  "The composite likelihood of the distances did not converge in " +
                                      std::to_string(MaxMCLRounds) + " rounds.");
            // (a) one Newton step on each pair's time.
            parallel([&](std::size_t k) {
                if (!pairs.StepTime(k, ns))
                    nonFinite[k] = 1;
            });
            if (std::find(nonFinite.begin(), nonFinite.end(), 1) != nonFinite.end())
                failNonFinite();
            // (b) one Newton step on each ratio.
            parallel([&](std::size_t k) { kterms[k] = pairs.RatioTerms(k); });
            if (!pairs.StepRatios(kterms))
                failNonFinite();
            // (c) the new total.
            const double now = total();
            const double delta = now - previous;
            previous = now;
            CheckStop();
            // Stops when the gain is below the tolerance, and also when the total has fallen. The
            // values of the last round are kept in both cases.
            if (delta < tau)
                break;
        }
    }
    UpdateStatus("Finalizing");
    for (std::size_t k = 0; k < count; ++k)
        matrix[pairs.Pi[k]][pairs.Pj[k]] = pairs.Distance(k, FDistComponent);
    // The fitted ratios are kept for later readers; they remain at their starting values when the
    // loop did not run.
    FK1 = pairs.K1;
    FK2 = pairs.K2;
}

} // namespace zelk
