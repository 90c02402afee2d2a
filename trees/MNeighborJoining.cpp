#include "trees/MNeighborJoining.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ZelkUtils_NV.h"
#include "trees/MTreeData.h"
#include "trees/kernels/NJKernels.h"
#include "trees/kernels/NJSumRowsGeneric.h"

namespace zelk {

namespace {

// Called after every join with n, the number of clusters before it; true
// stops the joining.
using TAfterJoinFunc = std::function<bool(std::int32_t n)>;

// The distances between the active clusters by position, kept in the lower
// triangle of the caller's rows: row p (the p-th active cluster in matrix-row
// order) holds d(p, 0..p-1) contiguously at the start of its row. Removing a
// position drops its row and closes the column gap inside each later row, so
// scans run over contiguous memory and nothing is copied out first.
class TPackedTriangle {
public:
    TPackedTriangle(TSquareMatrix& d, std::int32_t n) : FRows(static_cast<std::size_t>(n)) {
        for (std::int32_t p = 0; p < n; ++p)
            FRows[static_cast<std::size_t>(p)] = d[p];
    }

    double* Row(std::int32_t p) { return FRows[static_cast<std::size_t>(p)]; }
    double* const* Rows() const { return FRows.data(); }
    // d(a, b), a != b.
    double& At(std::int32_t a, std::int32_t b) { return a > b ? Row(a)[b] : Row(b)[a]; }

    // Drops the row of position j; the later rows still hold its column.
    // (A short move, inline: a library call costs more than most.)
    void DropRow(std::int32_t j) {
        for (std::size_t p = static_cast<std::size_t>(j); p + 1 < FRows.size(); ++p)
            FRows[p] = FRows[p + 1];
        FRows.pop_back();
    }
    // Closes the gap of column j in row p >= j, which held p + 1 cells.
    void CloseColumn(std::int32_t p, std::int32_t j) { nj::CloseColumnOf(Row(p), p, j); }
    // Drops position j of n: its row, and its column from the later rows.
    void Remove(std::int32_t j, std::int32_t n) {
        DropRow(j);
        for (std::int32_t p = j; p < n - 1; ++p)
            CloseColumn(p, j);
    }

private:
    std::vector<double*> FRows;
};

using nj::TKernels;
using nj::TRowBounds;
using nj::TShuffledRow;

struct TPair {
    std::int32_t i = 0; // smaller position
    std::int32_t j = 1;
};

// The pair of smallest criterion, the last one in the scan (order[s],
// order[t]), s = 1..n-1, t = 0..s-1, winning among equals. crit(a, b, dab)
// gives the criterion of positions a and b in that order.
template <typename Crit>
TPair ScanShuffled(TPackedTriangle& tri, std::int32_t n, const std::int32_t* order, Crit crit) {
    std::int32_t bestA = order[0], bestB = order[1];
    double best = crit(bestA, bestB, tri.At(bestA, bestB));
    for (std::int32_t s = 1; s < n; ++s)
        for (std::int32_t t = 0; t < s; ++t) {
            const std::int32_t a = order[s], b = order[t];
            const double q = crit(a, b, tri.At(a, b));
            if (q <= best) {
                best = q;
                bestA = a;
                bestB = b;
            }
        }
    return {std::min(bestA, bestB), std::max(bestA, bestB)};
}

// What the row-sum sweep leaves for the scans' row bounds: Low[s], the
// smallest m * d(s, t) - c[t] over row s, where c holds the row sums expected
// after the last join (Expected). On the first pass there is none: c = 0 and
// m = 1, so Low[s] is the row's smallest cell.
struct TSweep {
    const double* Low;
    const double* Expected;
};

struct TNJScratch {
    std::vector<double> Bound;
    std::vector<double> RowBest;
    // Shuffled scans: each position's place in the order, the rows scanned.
    std::vector<double> Rank;
    std::vector<std::int32_t> Scanned;
};

// Lower bounds of the criteria of rows 1..n-1, in either operand order, for
// a scan whose best starts at start; b.Finite tells whether every row sum is
// finite, b.First is the first row of the smallest bound.
//
// On the first pass: (m * low[s] - R[s]) - max R[t<s] (both orders; see
// TRowBounds): rounding is monotone in each operand, so no computed criterion
// of the row lies below it. After a join, from the expected sums c: each
// criterion is (m d - c[t]) - R[s] - (R[t] - c[t]) >= low[s] - R[s] - delta,
// delta the largest R[t] - c[t], which is the gap between the sums and their
// forecast, a rounding; so the bound is nearly the row's least criterion
// wherever the sums lie. The roundings on both sides are covered by a margin
// of 32 units in the last place of the magnitudes involved (those of a cell
// whose criterion does not exceed start). A bound that cannot be formed is
// minus infinity: the row is scanned.
void RowBoundsOf(const TKernels& kern, const TSweep& sweep, const double* R, double m,
                 std::int32_t n, double start, double* bound, TRowBounds& b) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    b.RMax = R[0];
    b.Finite = std::isfinite(R[0]);
    if (!sweep.Expected) {
        kern.RowBounds(R, sweep.Low, m, n, bound, b);
        return;
    }
    const double* const c = sweep.Expected;
    double delta = -inf, big = 0;
    bool expectedFinite = true;
    for (std::int32_t t = 0; t < n; ++t) {
        b.Finite = b.Finite && std::isfinite(R[t]);
        expectedFinite = expectedFinite && std::isfinite(c[t]);
        delta = std::max(delta, R[t] - c[t]);
        big = std::max(big, std::max(std::fabs(R[t]), std::fabs(c[t])));
    }
    b.First = 1;
    if (!b.Finite || !expectedFinite || !std::isfinite(delta)) {
        std::fill(bound + 1, bound + n, -inf);
        return;
    }
    constexpr double margin = 32 * std::numeric_limits<double>::epsilon() / 2;
    const double shared = std::fabs(start) + big + std::fabs(delta);
    double lowest = inf;
    for (std::int32_t s = 1; s < n; ++s) {
        const double l = sweep.Low[s];
        const double v = ((l - R[s]) - delta) - margin * (std::fabs(l) + std::fabs(R[s]) + shared);
        bound[s] = std::isnan(v) ? -inf : v;
        if (bound[s] < lowest) {
            lowest = bound[s];
            b.First = s;
        }
    }
}

// The neighbour-joining pair in position order: the starting best is the
// pair (0, 1), then each row's exact minimum; the last row reaching the best
// wins, and within it the last cell equal to it. The row of the smallest
// bound is scanned first, then every row whose bound does not exceed the
// best found so far; the pair chosen is the one the full scan chooses.
TPair ScanNJ(const TKernels& kern, TPackedTriangle& tri, std::int32_t n, const double* R,
             const TSweep& sweep, double m, TNJScratch& work) {
    const double start = m * tri.At(0, 1) - R[0] - R[1];
    auto& bound = work.Bound;
    bound.resize(static_cast<std::size_t>(n));
    TRowBounds b;
    RowBoundsOf(kern, sweep, R, m, n, start, bound.data(), b);
    constexpr double inf = std::numeric_limits<double>::infinity();
    work.RowBest.assign(static_cast<std::size_t>(n), inf);
    double best = start;
    const auto scan = [&](std::int32_t s) {
        const double q = kern.RowMinQ(tri.Row(s), R, R[s], m, s);
        work.RowBest[s] = q;
        best = q < best ? q : best;
    };
    scan(b.First);
    // With a sum that is not finite, every row.
    for (std::int32_t s = 1; s < n; ++s)
        if (s != b.First && (!b.Finite || !(bound[s] > best)))
            scan(s);
    std::int32_t bestRow = n - 1;
    while (bestRow >= 1 && work.RowBest[bestRow] != best)
        --bestRow;
    if (bestRow < 1)
        return {0, 1};
    const double* row = tri.Row(bestRow);
    const double rs = R[bestRow];
    std::int32_t t = bestRow - 1;
    while (m * row[t] - rs - R[t] != best)
        --t;
    return {t, bestRow};
}

// Calls found(t) for each cell of the row whose criterion equals best, in order.
template <typename Found>
void ForEachEqualQ(const TKernels& kern, const TShuffledRow& w, double best, Found found) {
    for (std::int32_t t = 0; t < w.Len; t += kern.EqualLanes)
        for (unsigned bits = kern.EqualQ(w, t, best); bits != 0; bits &= bits - 1)
            found(t + __builtin_ctz(bits));
}

// The neighbour-joining pair of the shuffled scan (ScanShuffled with the
// criterion m * d - R[a] - R[b]), found row by row in position order: the
// smallest criterion, and among cells equal to it the one the shuffled scan
// visits last. Each row has a lower bound of its criteria in both operand
// orders (RowBoundsOf); the row of the smallest bound is scanned first, then
// every row whose bound does not exceed the best found so far. A row holding
// a cell equal to the final best has its bound at or below it, so every tie
// is seen. With a non-finite row sum (an overflow) the plain shuffled scan
// runs instead.
TPair ScanNJShuffled(const TKernels& kern, TPackedTriangle& tri, std::int32_t n, const double* R,
                     const TSweep& sweep, double m, const std::int32_t* order, TNJScratch& work) {
    const auto sz = [](std::int32_t k) { return static_cast<std::size_t>(k); };
    auto& rank = work.Rank;
    rank.resize(sz(n));
    for (std::int32_t k = 0; k < n; ++k)
        rank[sz(order[k])] = k;
    // The starting best: Q of the pair (order[0], order[1]), its row sums
    // taken off in that order (the scan meets the pair the other way round,
    // which may round differently).
    double best = m * tri.Row(std::max(order[0], order[1]))[std::min(order[0], order[1])] -
                  R[order[0]] - R[order[1]];
    auto& bound = work.Bound; // the bounds, then the minima of the scanned rows
    bound.resize(sz(n));
    TRowBounds bounds;
    RowBoundsOf(kern, sweep, R, m, n, best, bound.data(), bounds);
    const std::int32_t first = bounds.First;
    if (!bounds.Finite)
        return ScanShuffled(tri, n, order, [&](std::int32_t a, std::int32_t b, double dab) {
            return m * dab - R[a] - R[b];
        });
    auto& scanned = work.Scanned;
    scanned.clear();
    const auto rowOf = [&](std::int32_t s) {
        return TShuffledRow{tri.Row(s), R, rank.data(), rank[s], R[s], m, s};
    };
    const auto scan = [&](std::int32_t s) {
        const double q = kern.RowMinQShuffled(rowOf(s));
        bound[s] = q;
        scanned.push_back(s);
        best = q < best ? q : best;
    };
    scan(first);
    for (std::int32_t s = 1; s < n; ++s)
        if (s != first && !(bound[s] > best))
            scan(s);
    // The tie the shuffled scan meets last: the latest later member, then
    // the latest earlier one.
    TPair pair{std::min(order[0], order[1]), std::max(order[0], order[1])};
    double keyHi = -1, keyLo = -1;
    for (const std::int32_t s : scanned) {
        if (bound[s] != best)
            continue;
        ForEachEqualQ(kern, rowOf(s), best, [&](std::int32_t t) {
            const double hi = std::max(rank[s], rank[t]), lo = std::min(rank[s], rank[t]);
            if (hi > keyHi || (hi == keyHi && lo > keyLo)) {
                keyHi = hi;
                keyLo = lo;
                pair = {t, s};
            }
        });
    }
    return pair;
}

// UPGMA in the caller's lower triangle with each row's minimum cached: a join
// changes one row and one column, so only rows whose minimum sat in them are
// scanned again. Ties resolve as in the plain scan: the last row reaching the
// best, and within a row the last cell.
bool JoinUPGMAByRowMinima(TTreeData& tree, TSquareMatrix& d, const TAfterJoinFunc& afterJoin) {
    const std::int32_t N = tree.NoOfOTUs();
    const auto sz = [](std::int32_t k) { return static_cast<std::size_t>(k); };
    std::vector<std::int32_t> idx(sz(N)), node(sz(N)), arg(sz(N), -1);
    std::vector<double> size(sz(N), 1.0), low(sz(N));
    for (std::int32_t p = 0; p < N; ++p)
        idx[p] = node[p] = p;
    const auto cell = [&](std::int32_t a, std::int32_t b) -> double& {
        const std::int32_t ra = idx[a], rb = idx[b];
        return ra > rb ? d[ra][rb] : d[rb][ra];
    };
    const auto rescan = [&](std::int32_t s) {
        double best = std::numeric_limits<double>::infinity();
        std::int32_t at = -1;
        const double* row = d[idx[s]];
        for (std::int32_t t = 0; t < s; ++t) {
            const double v = row[idx[t]];
            if (v <= best) {
                best = v;
                at = t;
            }
        }
        low[s] = best;
        arg[s] = at;
    };
    for (std::int32_t s = 1; s < N; ++s)
        rescan(s);
    std::vector<std::int32_t> again;
    for (std::int32_t n = N; n >= 2; --n) {
        double best = cell(0, 1);
        std::int32_t j = 1;
        for (std::int32_t s = 1; s < n; ++s)
            if (low[s] <= best) {
                best = low[s];
                j = s;
            }
        const std::int32_t i = arg[j];
        const double dij = best;
        tree.SetNode(N - n, node[i], node[j]);
        tree.SetBLen(node[i], dij / 2);
        tree.SetBLen(node[j], dij / 2);
        const double si = size[i], sj = size[j];
        for (std::int32_t k = 0; k < n; ++k)
            if (k != i && k != j) {
                double& dik = cell(i, k);
                dik = (si * dik + sj * cell(j, k)) / (si + sj);
            }
        size[i] = si + sj;
        node[i] = 2 * N - n;
        // Rows below i hold the changed column i; row j goes.
        again.clear();
        for (std::int32_t k = i + 1; k < n; ++k) {
            if (k == j)
                continue;
            const std::int32_t moved = k > j ? k - 1 : k;
            if (arg[k] == i || arg[k] == j) {
                again.push_back(moved);
                continue;
            }
            const double v = cell(k, i);
            if (v < low[k] || (v == low[k] && i > arg[k])) {
                low[k] = v;
                arg[k] = i;
            }
            if (arg[k] > j)
                --arg[k];
        }
        const auto drop = [&](auto& v) { v.erase(v.begin() + j); };
        drop(idx);
        drop(node);
        drop(size);
        drop(low);
        drop(arg);
        rescan(i);
        for (const std::int32_t k : again)
            rescan(k);
        if (afterJoin && afterJoin(n))
            return n == 2;
    }
    return true;
}

// Whether row[0..len-1] are all finite: no cell has its exponent field all
// ones (adding one to the lowest exponent bit then carries into the sign
// bit). In integers and without an early exit, so that the compiler takes
// the cells a vector at a time.
bool AllFinite(const double* row, std::int32_t len) {
    constexpr std::uint64_t exponent = 0x7FF0000000000000u, lowest = 0x0010000000000000u;
    std::uint64_t carries = 0;
    for (std::int32_t t = 0; t < len; ++t) {
        std::uint64_t bits;
        std::memcpy(&bits, row + t, sizeof bits);
        carries |= (bits & exponent) + lowest;
    }
    return (carries >> 63) == 0;
}

void CheckInput(const TTreeData& tree, const TSquareMatrix& d, bool randomTieBreak,
                const TRandomState* random) {
    const std::int32_t n = tree.NoOfOTUs();
    if (!tree.isBLen())
        throw Exception("The tree to build has no branch lengths.");
    if (d.Dim() < n || (!d.Full() && n > 0))
        throw Exception("The distance matrix has fewer than " + std::to_string(n) +
                        " full rows for the tree's taxa.");
    if (randomTieBreak && random == nullptr)
        throw Exception("Random tie-breaking needs a random generator.");
    for (std::int32_t i = 1; i < n; ++i)
        if (!AllFinite(d[i], i))
            for (std::int32_t j = 0; j < i; ++j)
                if (!std::isfinite(d[i][j]))
                    throw Exception("The distance between taxa " + std::to_string(j + 1) + " and " +
                                        std::to_string(i + 1) + " is not a finite number.",
                                    HC_Missing_Or_Invalid_Distances);
}

// Copies the upper triangle of the first n rows over the lower one when the
// joining ends, also when a progress call throws, so the caller's matrix
// comes back whole. Tiles keep the column reads in cache.
class TRestoreLower {
public:
    TRestoreLower(TSquareMatrix& d, std::int32_t n) : FD(d), FN(n) {}
    TRestoreLower(const TRestoreLower&) = delete;
    TRestoreLower& operator=(const TRestoreLower&) = delete;
    ~TRestoreLower() {
        constexpr std::int32_t T = 32;
        for (std::int32_t i0 = 0; i0 < FN; i0 += T)
            for (std::int32_t j0 = 0; j0 <= i0; j0 += T)
                for (std::int32_t i = i0; i < std::min(FN, i0 + T); ++i)
                    for (std::int32_t j = j0; j < std::min(i, j0 + T); ++j)
                        FD[i][j] = FD[j][i];
    }

private:
    TSquareMatrix& FD;
    const std::int32_t FN;
};

// Branch slots of a UPGMA tree hold the heights of their parents; turn them
// into lengths, parents before children (a parent's id exceeds its children's).
void HeightsToLengths(TTreeData& tree) {
    const std::int32_t n = tree.NoOfOTUs();
    for (std::int32_t x = 2 * n - 3; x >= n; --x)
        tree.SetBLen(x, tree.GetBLen(x) - tree.GetBLen(tree.GetNode(x - n).des1));
}

} // namespace

std::int32_t JoinProgress(std::int32_t maxProgress, std::int32_t n, std::int32_t noOfOTUs) {
    // In this order: the rounding decides where the truncation lands.
    const double pairs = static_cast<double>(n - 2) * (n - 1) / noOfOTUs;
    return static_cast<std::int32_t>(maxProgress - maxProgress * pairs / (noOfOTUs - 1));
}

bool JoinClusters(TTreeData& tree, TSquareMatrix& d, TJoinMethod method, bool randomTieBreak,
                  TRandomState* random, const TProgressFunc& progress, std::int32_t maxProgress) {
    CheckInput(tree, d, randomTieBreak, random);
    const std::int32_t N = tree.NoOfOTUs();
    TAfterJoinFunc afterJoin;
    if (progress)
        afterJoin = [&progress, maxProgress, N](std::int32_t n) {
            return progress(JoinProgress(maxProgress, n, N), std::string());
        };
    const TRestoreLower restore(d, N);
    bool completed = true;
    if (N >= 2 && method == TJoinMethod::UPGMA && !randomTieBreak) {
        completed = JoinUPGMAByRowMinima(tree, d, afterJoin);
        if (completed)
            HeightsToLengths(tree);
    } else if (N >= 2) {
        TPackedTriangle tri(d, N);
        std::vector<double> rowSums(static_cast<std::size_t>(N));
        std::vector<double> size(static_cast<std::size_t>(N), 1.0);
        std::vector<std::int32_t> node(static_cast<std::size_t>(N));
        std::vector<std::int32_t> order(static_cast<std::size_t>(N));
        for (std::int32_t p = 0; p < N; ++p)
            node[p] = order[p] = p;
        double* R = rowSums.data();
        std::vector<double> rowLow(static_cast<std::size_t>(N));
        // The row sums expected after a join, by position (read past the
        // last position by the 8-lane sweep).
        std::vector<double> expected(static_cast<std::size_t>(N) + 9);
        TNJScratch scratch;
        // A row of zeros for the 8-lane row sums, reaching past the last
        // block's triangle.
        std::vector<double> zeros(static_cast<std::size_t>(N) + 9);
        const bool isNJ = method != TJoinMethod::UPGMA;
        const TKernels& kernels = nj::Kernels(nj::KernelLevel());
        if (isNJ)
            kernels.SumRows(tri.Rows(), N, R, rowLow.data(), zeros.data(), -1, 1.0, zeros.data());
        TSweep sweep{rowLow.data(), nullptr};

        for (std::int32_t n = N; n >= 2; --n) {
            if (randomTieBreak)
                ShuffleIndices(*random,
                               std::span<std::int32_t>(order.data(), static_cast<std::size_t>(n)));
            const double m = n - 2;
            TPair pair;
            if (isNJ && !randomTieBreak) {
                pair = ScanNJ(kernels, tri, n, R, sweep, m, scratch);
            } else if (isNJ) {
                pair = ScanNJShuffled(kernels, tri, n, R, sweep, m, order.data(), scratch);
            } else {
                pair = ScanShuffled(tri, n, order.data(),
                                    [](std::int32_t, std::int32_t, double dab) { return dab; });
            }

            const std::int32_t i = pair.i, j = pair.j;
            const double dij = tri.At(i, j);
            tree.SetNode(N - n, node[i], node[j]);
            if (!isNJ || n == 2) {
                tree.SetBLen(node[i], dij / 2);
                tree.SetBLen(node[j], dij / 2);
            } else {
                tree.SetBLen(node[i], (m * dij + R[i] - R[j]) / m / 2);
                tree.SetBLen(node[j], (m * dij - R[i] + R[j]) / m / 2);
            }

            // Each other position's sum is expected to lose its distances to
            // i and j and to gain the one to the new cluster.
            double* const c = expected.data();
            double newSum = 0;
            const auto replace = [&](double& dik, double djk, double dnew, std::int32_t k) {
                c[k] = R[k] - dik - djk + dnew;
                newSum += dnew;
                dik = dnew;
            };
            if (method == TJoinMethod::NJ) {
                // The cells by where they lie (i < j): d(i, k) and d(j, k) are
                // in rows i and j for k < i, in row k and row j for i < k < j,
                // and in row k for k > j.
                double* const ri = tri.Row(i);
                double* const rj = tri.Row(j);
                for (std::int32_t k = 0; k < i; ++k)
                    replace(ri[k], rj[k], (ri[k] + rj[k] - dij) / 2, k);
                for (std::int32_t k = i + 1; k < j; ++k) {
                    double& dik = tri.Row(k)[i];
                    replace(dik, rj[k], (dik + rj[k] - dij) / 2, k);
                }
                for (std::int32_t k = j + 1; k < n; ++k) {
                    double* const rk = tri.Row(k);
                    replace(rk[i], rk[j], (rk[i] + rk[j] - dij) / 2, k);
                }
            } else if (method == TJoinMethod::LambdaNJ) {
                const double lambda =
                    dij < 1e-12 || n == 2 ? 0.5 : 0.5 + (R[j] - R[i]) / (2 * m * dij);
                for (std::int32_t k = 0; k < n; ++k)
                    if (k != i && k != j) {
                        double& dik = tri.At(i, k);
                        const double djk = tri.At(j, k);
                        replace(dik, djk,
                                lambda * dik + (1 - lambda) * djk - lambda * (1 - lambda) * dij, k);
                    }
            } else {
                const double si = size[i], sj = size[j];
                for (std::int32_t k = 0; k < n; ++k)
                    if (k != i && k != j) {
                        double& dik = tri.At(i, k);
                        dik = (si * dik + sj * tri.At(j, k)) / (si + sj);
                    }
                size[i] = si + sj;
            }
            node[i] = 2 * N - n;
            // Removing position j; the sums of the next pass come with it.
            if (isNJ) {
                c[i] = newSum;
                for (std::int32_t k = j; k < n - 1; ++k)
                    c[k] = c[k + 1];
                c[n - 1] = 0;
                tri.DropRow(j);
                kernels.SumRows(tri.Rows(), n - 1, R, rowLow.data(), zeros.data(), j, n - 3.0, c);
                sweep.Expected = c;
            } else {
                tri.Remove(j, n);
            }
            // Short moves, inline (a library call costs more than most).
            for (std::int32_t k = j; k < n - 1; ++k)
                node[k] = node[k + 1];
            if (!isNJ)
                std::copy(size.begin() + j + 1, size.begin() + n, size.begin() + j);

            if (afterJoin && afterJoin(n)) {
                completed = n == 2;
                break;
            }
        }
        if (completed && !isNJ)
            HeightsToLengths(tree);
    }
    return completed;
}

void MakeNJTree(TTreeData& tree, TSquareMatrix& d, bool randomTieBreak, TRandomState* random) {
    JoinClusters(tree, d, TJoinMethod::NJ, randomTieBreak, random);
}

void MakeLambdaNJTree(TTreeData& tree, TSquareMatrix& d, bool randomTieBreak,
                      TRandomState* random) {
    JoinClusters(tree, d, TJoinMethod::LambdaNJ, randomTieBreak, random);
}

void FillMissingDistances(TSquareMatrix& d, std::int32_t n) {
    const auto known = [&](std::int32_t a, std::int32_t b) { return d[a][b] > -0.5; };
    // Nearest neighbours of x: the last k with 0 <= D[x][k] <= the best so
    // far (starting at 10), and the one it displaced.
    const auto nearest = [&](std::int32_t x, std::int32_t& first, std::int32_t& second) {
        first = second = 0;
        double best = 10.0;
        for (std::int32_t k = 0; k < n; ++k)
            if (k != x && d[x][k] >= 0 && d[x][k] <= best) {
                second = first;
                first = k;
                best = d[x][k];
            }
    };
    for (std::int32_t i = 1; i < n; ++i)
        for (std::int32_t j = 0; j < i; ++j) {
            if (d[i][j] >= 0)
                continue;
            std::int32_t a1, a2, b1, b2;
            nearest(i, a1, a2);
            nearest(j, b1, b2);
            double& dij = d[i][j];
            if (d[i][a1] < d[j][b1]) {
                if (known(a1, j))
                    dij = d[a1][j];
                else if (d[j][b1] > d[i][a2] && known(a2, j))
                    dij = d[a2][j];
                else if (known(j, b1))
                    dij = d[i][b1];
            }
            if (dij < 0) {
                if (known(i, b1))
                    dij = d[i][b1];
                else if (d[i][a1] > d[j][b2] && known(i, b2))
                    dij = d[i][b2];
                else
                    dij = d[a1][b1];
            }
            if (dij < 0) {
                if (d[j][b2] > d[i][a2] && known(a2, b1))
                    dij = d[a2][b1];
                else if (known(a1, b2))
                    dij = d[a1][b2];
                else
                    dij = d[a2][b2];
            }
            if (dij < 0)
                dij = 0;
            d[j][i] = dij;
        }
}

} // namespace zelk
