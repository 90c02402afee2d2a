#include "trees/MNeighborJoining.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/ZelkUtils_NV.h"
#include "trees/MTreeData.h"

namespace zelk {

namespace {

// The distances between the active clusters, packed by position: row p (the
// p-th active cluster in matrix-row order) holds d(p, 0..p-1) contiguously.
// Removing a position closes the gap, so scans run over contiguous memory.
class TPackedTriangle {
public:
    explicit TPackedTriangle(std::int32_t n)
        : FCells(static_cast<std::size_t>(n) * static_cast<std::size_t>(n > 0 ? n - 1 : 0) / 2) {}

    static std::size_t Offset(std::int32_t p) {
        return static_cast<std::size_t>(p) * static_cast<std::size_t>(p - 1) / 2;
    }
    double* Row(std::int32_t p) { return FCells.data() + Offset(p); }
    // d(a, b), a != b.
    double& At(std::int32_t a, std::int32_t b) { return a > b ? Row(a)[b] : Row(b)[a]; }

    // Drops position j of n: its row, and its column from the later rows.
    void Remove(std::int32_t j, std::int32_t n) {
        double* out = Row(j);
        for (std::int32_t s = j + 1; s < n; ++s) {
            const double* row = Row(s);
            out = std::copy(row, row + j, out);
            out = std::copy(row + j + 1, row + s, out);
        }
    }

private:
    std::vector<double> FCells;
};

// Row sums over the other active positions, each summed in position order:
// R[p] = d(p, 0) + ... + d(p, p-1) + d(p+1, p) + ... + d(n-1, p). Four rows
// run side by side so that their sums are independent chains.
void SumRows(TPackedTriangle& tri, std::int32_t n, double* r) {
    std::fill(r, r + n, 0.0);
    std::int32_t s = 0;
    for (; s + 4 <= n; s += 4) {
        const double* r0 = tri.Row(s);
        const double* r1 = tri.Row(s + 1);
        const double* r2 = tri.Row(s + 2);
        const double* r3 = tri.Row(s + 3);
        double a0 = 0, a1 = 0, a2 = 0, a3 = 0;
        for (std::int32_t t = 0; t < s; ++t) {
            a0 += r0[t];
            a1 += r1[t];
            a2 += r2[t];
            a3 += r3[t];
        }
        for (std::int32_t t = 0; t < s; ++t)
            r[t] = (((r[t] + r0[t]) + r1[t]) + r2[t]) + r3[t];
        // The cells among the four rows themselves, in order.
        r[s] = a0;
        a1 += r1[s];
        r[s] += r1[s];
        r[s + 1] = a1;
        a2 += r2[s];
        r[s] += r2[s];
        a2 += r2[s + 1];
        r[s + 1] += r2[s + 1];
        r[s + 2] = a2;
        a3 += r3[s];
        r[s] += r3[s];
        a3 += r3[s + 1];
        r[s + 1] += r3[s + 1];
        a3 += r3[s + 2];
        r[s + 2] += r3[s + 2];
        r[s + 3] = a3;
    }
    for (; s < n; ++s) {
        const double* row = tri.Row(s);
        double a = 0;
        for (std::int32_t t = 0; t < s; ++t)
            a += row[t];
        for (std::int32_t t = 0; t < s; ++t)
            r[t] += row[t];
        r[s] = a;
    }
}

// Smallest of len values; exact, so the order of the comparisons is free.
double MinOf(const double* q, std::int32_t len) {
    double m0 = q[0], m1 = q[0], m2 = q[0], m3 = q[0];
    std::int32_t t = 0;
    for (; t + 4 <= len; t += 4) {
        m0 = q[t] < m0 ? q[t] : m0;
        m1 = q[t + 1] < m1 ? q[t + 1] : m1;
        m2 = q[t + 2] < m2 ? q[t + 2] : m2;
        m3 = q[t + 3] < m3 ? q[t + 3] : m3;
    }
    for (; t < len; ++t)
        m0 = q[t] < m0 ? q[t] : m0;
    m0 = m1 < m0 ? m1 : m0;
    m2 = m3 < m2 ? m3 : m2;
    return m2 < m0 ? m2 : m0;
}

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

// The same scan in position order, a row at a time: each row's criteria go
// into q, the row minimum is taken exactly, and the last row whose minimum is
// at most the running best wins; within it the last cell equal to it. This
// picks the same pair as the cell-by-cell scan. fill(s, q) writes row s.
template <typename Fill> TPair ScanInOrder(std::int32_t n, double start, double* q, Fill fill) {
    double best = start;
    std::int32_t bestRow = -1;
    for (std::int32_t s = 1; s < n; ++s) {
        fill(s, q);
        const double m = MinOf(q, s);
        if (m <= best) {
            best = m;
            bestRow = s;
        }
    }
    if (bestRow < 0)
        return {0, 1};
    fill(bestRow, q);
    std::int32_t t = bestRow - 1;
    while (q[t] != best)
        --t;
    return {t, bestRow};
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
        for (std::int32_t j = 0; j < i; ++j)
            if (!std::isfinite(d[i][j]))
                throw Exception("The distance between taxa " + std::to_string(j + 1) + " and " +
                                    std::to_string(i + 1) + " is not a finite number.",
                                HC_Missing_Or_Invalid_Distances);
}

void ShuffleOrder(std::int32_t* order, std::int32_t n, TRandomState& random) {
    for (std::int32_t k = 0; k < n; ++k)
        order[k] = k;
    for (std::int32_t k = 0; k < n; ++k)
        std::swap(order[k], order[k + RandomIndex(random, n - k)]);
}

// Branch slots of a UPGMA tree hold the heights of their parents; turn them
// into lengths, parents before children (a parent's id exceeds its children's).
void HeightsToLengths(TTreeData& tree) {
    const std::int32_t n = tree.NoOfOTUs();
    for (std::int32_t x = 2 * n - 3; x >= n; --x)
        tree.SetBLen(x, tree.GetBLen(x) - tree.GetBLen(tree.GetNode(x - n).des1));
}

} // namespace

bool JoinClusters(TTreeData& tree, TSquareMatrix& d, TJoinMethod method, bool randomTieBreak,
                  TRandomState* random, const TAfterJoinFunc& afterJoin) {
    CheckInput(tree, d, randomTieBreak, random);
    const std::int32_t N = tree.NoOfOTUs();
    bool completed = true;
    if (N >= 2) {
        TPackedTriangle tri(N);
        for (std::int32_t s = 1; s < N; ++s)
            std::copy(d[s], d[s] + s, tri.Row(s));
        std::vector<double> rowSums(static_cast<std::size_t>(N));
        std::vector<double> size(static_cast<std::size_t>(N), 1.0);
        std::vector<double> q(static_cast<std::size_t>(N));
        std::vector<std::int32_t> node(static_cast<std::size_t>(N));
        std::vector<std::int32_t> order(static_cast<std::size_t>(N));
        for (std::int32_t p = 0; p < N; ++p)
            node[p] = order[p] = p;
        double* R = rowSums.data();
        const bool isNJ = method != TJoinMethod::UPGMA;

        for (std::int32_t n = N; n >= 2; --n) {
            if (isNJ)
                SumRows(tri, n, R);
            if (randomTieBreak)
                ShuffleOrder(order.data(), n, *random);
            const double m = n - 2;
            TPair pair;
            if (isNJ) {
                const auto crit = [&](std::int32_t a, std::int32_t b, double dab) {
                    return m * dab - R[a] - R[b];
                };
                if (randomTieBreak) {
                    pair = ScanShuffled(tri, n, order.data(), crit);
                } else {
                    pair = ScanInOrder(n, crit(0, 1, tri.At(0, 1)), q.data(),
                                       [&](std::int32_t s, double* out) {
                                           const double* row = tri.Row(s);
                                           const double rs = R[s];
                                           for (std::int32_t t = 0; t < s; ++t)
                                               out[t] = m * row[t] - rs - R[t];
                                       });
                }
            } else if (randomTieBreak) {
                pair = ScanShuffled(tri, n, order.data(),
                                    [](std::int32_t, std::int32_t, double dab) { return dab; });
            } else {
                pair = ScanInOrder(n, tri.At(0, 1), q.data(), [&](std::int32_t s, double* out) {
                    const double* row = tri.Row(s);
                    std::copy(row, row + s, out);
                });
            }

            const std::int32_t i = pair.i, j = pair.j;
            const double dij = tri.At(i, j);
            tree.SetNode(N - n, node[i], node[j]);
            if (!isNJ) {
                tree.SetBLen(node[i], dij / 2);
                tree.SetBLen(node[j], dij / 2);
            } else if (n == 2) {
                tree.SetBLen(node[i], dij / 2);
                tree.SetBLen(node[j], dij / 2);
            } else {
                tree.SetBLen(node[i], (m * dij + R[i] - R[j]) / m / 2);
                tree.SetBLen(node[j], (m * dij - R[i] + R[j]) / m / 2);
            }

            if (method == TJoinMethod::NJ) {
                for (std::int32_t k = 0; k < n; ++k)
                    if (k != i && k != j) {
                        double& dik = tri.At(i, k);
                        dik = (dik + tri.At(j, k) - dij) / 2;
                    }
            } else if (method == TJoinMethod::LambdaNJ) {
                const double lambda =
                    dij < 1e-12 || n == 2 ? 0.5 : 0.5 + (R[j] - R[i]) / (2 * m * dij);
                for (std::int32_t k = 0; k < n; ++k)
                    if (k != i && k != j) {
                        double& dik = tri.At(i, k);
                        dik = lambda * dik + (1 - lambda) * tri.At(j, k) -
                              lambda * (1 - lambda) * dij;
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
            tri.Remove(j, n);
            std::copy(node.begin() + j + 1, node.begin() + n, node.begin() + j);
            std::copy(size.begin() + j + 1, size.begin() + n, size.begin() + j);

            if (afterJoin && afterJoin(n)) {
                completed = n == 2;
                break;
            }
        }
        if (completed && !isNJ)
            HeightsToLengths(tree);
    }
    for (std::int32_t i = 1; i < N; ++i)
        for (std::int32_t j = 0; j < i; ++j)
            d[i][j] = d[j][i];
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
