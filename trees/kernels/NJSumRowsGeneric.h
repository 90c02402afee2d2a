// The blocked row sums of neighbour joining on four- or eight-row kernels,
// included by the plain and the AVX level files, each of which builds its own
// copy (internal linkage) with its own block kernels. Uses nothing from the
// standard library (see NJKernels.h).
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelk::nj {
namespace {

// Closes the gap of column j in row, which held p + 1 cells.
inline void CloseColumnOf(double* row, std::int32_t p, std::int32_t j) {
    std::int32_t k = j;
#if defined(__SSE2__)
    // Each load reads cells not yet overwritten.
    for (; k + 2 <= p; k += 2)
        _mm_storeu_pd(row + k, _mm_loadu_pd(row + k + 1));
#endif
    for (; k < p; ++k)
        row[k] = row[k + 1];
}

// own[u] := x[u][0] + x[u][1] + ... + x[u][first + u - 1], in column order,
// for the count (1 to 7) rows x[0..count-1] of positions first.. . The sums
// are independent chains, side by side.
inline void OwnRowSumsOf(const double* const* x, std::int32_t count, std::int32_t first,
                         double* own) {
    double a[7] = {0, 0, 0, 0, 0, 0, 0};
    for (std::int32_t t = 0; t < first; ++t)
        for (std::int32_t u = 0; u < count; ++u)
            a[u] += x[u][t];
    for (std::int32_t u = 1; u < count; ++u)
        for (std::int32_t t = first; t < first + u; ++t)
            a[u] += x[u][t];
    for (std::int32_t u = 0; u < count; ++u)
        own[u] = a[u];
}

// The key of a row's minimum: m * d - c[t] for the cell d of column t.
struct TLowKey {
    double M;
    const double* C;
    double operator()(double d, std::int32_t t) const { return M * d - C[t]; }
};

// R[p] = d(p, 0) + ... + d(p, p-1) + d(p+1, p) + ... + d(n-1, p), each in
// position order, in blocks of eight rows whose sums are independent chains;
// low[p] the smallest key of row p's cells. SumBlock8(x, r, s, mins, acc,
// key) adds the eight rows to the column sums r[0..s-1] a vector at a time,
// leaving their own sums in acc and smallest keys in mins, and returns the
// first column left; AddRow(row, r, s, key) adds one row to r[0..s-1] and
// returns its smallest key.
template <std::int32_t (*SumBlock8)(const double* const*, double*, std::int32_t, double*, double*,
                                    TLowKey),
          double (*AddRow)(const double*, double*, std::int32_t, TLowKey)>
void SumRowsBlocked(double* const* rows, std::int32_t n, double* r, double* low,
                    std::int32_t removed, TLowKey key) {
    const auto ready = [&](std::int32_t p) {
        if (removed >= 0 && p >= removed)
            CloseColumnOf(rows[p], p, removed);
    };
    for (std::int32_t p = 0; p < n; ++p)
        r[p] = 0.0;
    constexpr std::int32_t B = 8;
    std::int32_t s = 0;
    for (; s + B <= n; s += B) {
        for (std::int32_t p = s; p < s + B; ++p)
            ready(p);
        const double* x[B];
        for (std::int32_t u = 0; u < B; ++u)
            x[u] = rows[s + u];
        // The column sums (each element adds the rows in order), each row's
        // own sum (eight chains, in column order) and the row minima (exact,
        // so in any order), a vector of columns at a time.
        double mn[B], sums[B];
        const std::int32_t done = SumBlock8(x, r, s, mn, sums, key);
        double a0 = sums[0], a1 = sums[1], a2 = sums[2], a3 = sums[3];
        double a4 = sums[4], a5 = sums[5], a6 = sums[6], a7 = sums[7];
        double m0 = mn[0], m1 = mn[1], m2 = mn[2], m3 = mn[3];
        double m4 = mn[4], m5 = mn[5], m6 = mn[6], m7 = mn[7];
        for (std::int32_t t = done; t < s; ++t) {
            const double v0 = x[0][t], v1 = x[1][t], v2 = x[2][t], v3 = x[3][t];
            const double v4 = x[4][t], v5 = x[5][t], v6 = x[6][t], v7 = x[7][t];
            a0 += v0;
            a1 += v1;
            a2 += v2;
            a3 += v3;
            a4 += v4;
            a5 += v5;
            a6 += v6;
            a7 += v7;
            const double k0 = key(v0, t), k1 = key(v1, t), k2 = key(v2, t), k3 = key(v3, t);
            const double k4 = key(v4, t), k5 = key(v5, t), k6 = key(v6, t), k7 = key(v7, t);
            m0 = k0 < m0 ? k0 : m0;
            m1 = k1 < m1 ? k1 : m1;
            m2 = k2 < m2 ? k2 : m2;
            m3 = k3 < m3 ? k3 : m3;
            m4 = k4 < m4 ? k4 : m4;
            m5 = k5 < m5 ? k5 : m5;
            m6 = k6 < m6 ? k6 : m6;
            m7 = k7 < m7 ? k7 : m7;
            r[t] = (((((((r[t] + v0) + v1) + v2) + v3) + v4) + v5) + v6) + v7;
        }
        // The cells among the block's rows: first every row's own chain,
        // then every column's; each sums its cells in the same order.
        double acc[B] = {a0, a1, a2, a3, a4, a5, a6, a7};
        double mins[B] = {m0, m1, m2, m3, m4, m5, m6, m7};
        for (std::int32_t u = 0; u < B; ++u) {
            for (std::int32_t v = 0; v < u; ++v) {
                acc[u] += x[u][s + v];
                const double k = key(x[u][s + v], s + v);
                mins[u] = k < mins[u] ? k : mins[u];
            }
            low[s + u] = mins[u];
        }
        for (std::int32_t v = 0; v < B; ++v) {
            double c = acc[v];
            for (std::int32_t u = v + 1; u < B; ++u)
                c += x[u][s + v];
            r[s + v] = c;
        }
    }
    // The rows after the last whole block: their own sums first, side by
    // side, then each row adds to the column sums of the earlier positions.
    const std::int32_t left = n - s;
    if (left == 0)
        return;
    const double* x[B];
    for (std::int32_t u = 0; u < left; ++u) {
        ready(s + u);
        x[u] = rows[s + u];
    }
    double own[B];
    OwnRowSumsOf(x, left, s, own);
    for (std::int32_t u = 0; u < left; ++u) {
        low[s + u] = AddRow(x[u], r, s + u, key);
        r[s + u] = own[u];
    }
}

} // namespace
} // namespace zelk::nj
