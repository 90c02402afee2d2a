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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ZELK_NJ_AVX 1
#include <immintrin.h>
#endif

#include "core/ZelkUtils_NV.h"
#include "trees/MTreeData.h"

namespace zelk {

namespace {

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
    void CloseColumn(std::int32_t p, std::int32_t j) {
        double* row = Row(p);
        std::int32_t k = j;
#if defined(__SSE2__)
        // Inline: most gaps are short, and a library call per row costs more
        // than the move. Each load reads cells not yet overwritten.
        for (; k + 2 <= p; k += 2)
            _mm_storeu_pd(row + k, _mm_loadu_pd(row + k + 1));
#endif
        for (; k < p; ++k)
            row[k] = row[k + 1];
    }
    // Drops position j of n: its row, and its column from the later rows.
    void Remove(std::int32_t j, std::int32_t n) {
        DropRow(j);
        for (std::int32_t p = j; p < n - 1; ++p)
            CloseColumn(p, j);
    }

private:
    std::vector<double*> FRows;
};

#if defined(ZELK_NJ_AVX)
// Whether the processor runs the 4-lane forms below.
bool HaveAvx() {
    static const bool have = __builtin_cpu_supports("avx");
    return have;
}
#endif

#if defined(ZELK_NJ_AVX)
// The smallest lane of each of the eight vectors mn[0..7], into mins[0..7].
__attribute__((target("avx"))) void StoreLaneMins8(const __m256d* mn, double* mins) {
    for (std::int32_t u = 0; u < 8; ++u) {
        double lanes[4];
        _mm256_storeu_pd(lanes, mn[u]);
        const double a = lanes[0] < lanes[1] ? lanes[0] : lanes[1];
        const double b = lanes[2] < lanes[3] ? lanes[2] : lanes[3];
        mins[u] = a < b ? a : b;
    }
}
#endif

// Adds eight consecutive rows x[0..7] to the column sums r, cell by cell in
// row order (r[t] + x[0][t] + ... + x[7][t]), and puts the smallest cell of
// each row in mins, over the columns t < s a vector at a time. Returns the
// first column left for the caller's scalar loop. Every lane performs the
// scalar additions in the same order, so the sums are the scalar ones.
#if defined(ZELK_NJ_AVX)
__attribute__((target("avx"))) std::int32_t SumColumns8Avx(const double* const* x, double* r,
                                                           std::int32_t s, double* mins) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    __m256d mn[8];
    for (auto& v : mn)
        v = _mm256_set1_pd(inf);
    std::int32_t t = 0;
    for (; t + 4 <= s; t += 4) {
        __m256d c = _mm256_loadu_pd(r + t);
        for (std::int32_t u = 0; u < 8; ++u) {
            const __m256d v = _mm256_loadu_pd(x[u] + t);
            c = _mm256_add_pd(c, v);
            mn[u] = _mm256_min_pd(v, mn[u]);
        }
        _mm256_storeu_pd(r + t, c);
    }
    StoreLaneMins8(mn, mins);
    return t;
}
#endif

// SumColumns8Avx with the rows' own sums in the same pass: acc[u] receives
// x[u][0] + x[u][1] + ... over the columns done, in column order. Four rows'
// cells of four columns are transposed so that one vector holds a column of
// four rows: adding the columns in turn keeps every row's order.
#if defined(ZELK_NJ_AVX)
__attribute__((target("avx"))) std::int32_t
SumBlock8Avx(const double* const* x, double* r, std::int32_t s, double* mins, double* acc) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    __m256d mn[8];
    for (auto& v : mn)
        v = _mm256_set1_pd(inf);
    __m256d lo = _mm256_setzero_pd(), hi = _mm256_setzero_pd();
    std::int32_t t = 0;
    for (; t + 4 <= s; t += 4) {
        __m256d v[8];
        __m256d c = _mm256_loadu_pd(r + t);
        for (std::int32_t u = 0; u < 8; ++u) {
            v[u] = _mm256_loadu_pd(x[u] + t);
            c = _mm256_add_pd(c, v[u]);
            mn[u] = _mm256_min_pd(v[u], mn[u]);
        }
        _mm256_storeu_pd(r + t, c);
        for (std::int32_t h = 0; h < 2; ++h) {
            const __m256d* const q = v + 4 * h;
            const __m256d t0 = _mm256_unpacklo_pd(q[0], q[1]);
            const __m256d t1 = _mm256_unpackhi_pd(q[0], q[1]);
            const __m256d t2 = _mm256_unpacklo_pd(q[2], q[3]);
            const __m256d t3 = _mm256_unpackhi_pd(q[2], q[3]);
            __m256d& a = h == 0 ? lo : hi;
            a = _mm256_add_pd(a, _mm256_permute2f128_pd(t0, t2, 0x20));
            a = _mm256_add_pd(a, _mm256_permute2f128_pd(t1, t3, 0x20));
            a = _mm256_add_pd(a, _mm256_permute2f128_pd(t0, t2, 0x31));
            a = _mm256_add_pd(a, _mm256_permute2f128_pd(t1, t3, 0x31));
        }
    }
    _mm256_storeu_pd(acc, lo);
    _mm256_storeu_pd(acc + 4, hi);
    StoreLaneMins8(mn, mins);
    return t;
}
#endif

std::int32_t SumColumns8(const double* const* x, double* r, std::int32_t s, double* mins) {
#if defined(ZELK_NJ_AVX)
    if (HaveAvx())
        return SumColumns8Avx(x, r, s, mins);
#endif
    constexpr double inf = std::numeric_limits<double>::infinity();
    std::fill(mins, mins + 8, inf);
    std::int32_t t = 0;
#if defined(__SSE2__)
    __m128d mn[8];
    for (auto& v : mn)
        v = _mm_set1_pd(inf);
    for (; t + 2 <= s; t += 2) {
        __m128d c = _mm_loadu_pd(r + t);
        for (std::int32_t u = 0; u < 8; ++u) {
            const __m128d v = _mm_loadu_pd(x[u] + t);
            c = _mm_add_pd(c, v);
            mn[u] = _mm_min_pd(v, mn[u]);
        }
        _mm_storeu_pd(r + t, c);
    }
    for (std::int32_t u = 0; u < 8; ++u) {
        double lanes[2];
        _mm_storeu_pd(lanes, mn[u]);
        mins[u] = lanes[0] < lanes[1] ? lanes[0] : lanes[1];
    }
#endif
    return t;
}

// The columns' and rows' sums and the row minima of eight rows over the
// first columns; returns the first column left for the caller.
std::int32_t SumBlock8(const double* const* x, double* r, std::int32_t s, double* mins,
                       double* acc) {
#if defined(ZELK_NJ_AVX)
    if (HaveAvx())
        return SumBlock8Avx(x, r, s, mins, acc);
#endif
    const std::int32_t done = SumColumns8(x, r, s, mins);
    // Each row's own sum: eight independent chains, in column order.
    double a0 = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0, a6 = 0, a7 = 0;
    for (std::int32_t t = 0; t < done; ++t) {
        a0 += x[0][t];
        a1 += x[1][t];
        a2 += x[2][t];
        a3 += x[3][t];
        a4 += x[4][t];
        a5 += x[5][t];
        a6 += x[6][t];
        a7 += x[7][t];
    }
    const double sums[8] = {a0, a1, a2, a3, a4, a5, a6, a7};
    std::copy(sums, sums + 8, acc);
    return done;
}

// Adds row[t] to r[t] for t < s (each an addition of its own) and returns
// the smallest row[t] (exact, so in any order), a vector at a time.
#if defined(ZELK_NJ_AVX)
__attribute__((target("avx"))) double AddRowAvx(const double* row, double* r, std::int32_t s) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    __m256d mn0 = _mm256_set1_pd(inf), mn1 = mn0;
    std::int32_t t = 0;
    for (; t + 8 <= s; t += 8) {
        const __m256d v0 = _mm256_loadu_pd(row + t), v1 = _mm256_loadu_pd(row + t + 4);
        _mm256_storeu_pd(r + t, _mm256_add_pd(_mm256_loadu_pd(r + t), v0));
        _mm256_storeu_pd(r + t + 4, _mm256_add_pd(_mm256_loadu_pd(r + t + 4), v1));
        mn0 = _mm256_min_pd(v0, mn0);
        mn1 = _mm256_min_pd(v1, mn1);
    }
    double lanes[4];
    _mm256_storeu_pd(lanes, _mm256_min_pd(mn0, mn1));
    double mn = inf;
    for (const double v : lanes)
        mn = v < mn ? v : mn;
    for (; t < s; ++t) {
        r[t] += row[t];
        mn = row[t] < mn ? row[t] : mn;
    }
    return mn;
}
#endif

double AddRow(const double* row, double* r, std::int32_t s) {
#if defined(ZELK_NJ_AVX)
    if (HaveAvx())
        return AddRowAvx(row, r, s);
#endif
    double mn = std::numeric_limits<double>::infinity();
    for (std::int32_t t = 0; t < s; ++t) {
        r[t] += row[t];
        mn = row[t] < mn ? row[t] : mn;
    }
    return mn;
}

// own[u] := x[u][0] + x[u][1] + ... + x[u][first + u - 1], in column order,
// for the L rows x[0..L-1] of positions first..first+L-1. The L sums are
// independent chains, kept in registers and run side by side.
template <std::int32_t L>
void OwnRowSumsOf(const double* const* x, std::int32_t first, double* own) {
    double a[L] = {};
    for (std::int32_t t = 0; t < first; ++t)
        for (std::int32_t u = 0; u < L; ++u)
            a[u] += x[u][t];
    for (std::int32_t u = 1; u < L; ++u)
        for (std::int32_t t = first; t < first + u; ++t)
            a[u] += x[u][t];
    for (std::int32_t u = 0; u < L; ++u)
        own[u] = a[u];
}

void OwnRowSums(const double* const* x, std::int32_t count, std::int32_t first, double* own) {
    switch (count) {
    case 1:
        return OwnRowSumsOf<1>(x, first, own);
    case 2:
        return OwnRowSumsOf<2>(x, first, own);
    case 3:
        return OwnRowSumsOf<3>(x, first, own);
    case 4:
        return OwnRowSumsOf<4>(x, first, own);
    case 5:
        return OwnRowSumsOf<5>(x, first, own);
    case 6:
        return OwnRowSumsOf<6>(x, first, own);
    case 7:
        return OwnRowSumsOf<7>(x, first, own);
    default:
        throw std::logic_error("OwnRowSums: 1 to 7 rows");
    }
}

#if defined(ZELK_NJ_AVX)
// Whether the processor runs the 8-lane forms below.
bool HaveAvx512() {
    static const bool have = __builtin_cpu_supports("avx512f");
    return have;
}

// The row sums have additions only, so no fused forms can arise in them.
#define ZELK_NJ_AVX512 __attribute__((target("avx512f")))

// Eight rows of a block, as vectors: v[u] holds cells t..t+7 of row u.
// Transposed in place, v[k] holds cell t+k of rows 0..7.
// (The zero-masked forms with every lane kept: the plain ones start from an
// undefined vector, which draws a false warning.)
ZELK_NJ_AVX512 inline void Transpose8(__m512d* v) {
    __m512d t[8], u[8];
    for (std::int32_t k = 0; k < 4; ++k) {
        t[2 * k] = _mm512_maskz_unpacklo_pd(0xFF, v[2 * k], v[2 * k + 1]);
        t[2 * k + 1] = _mm512_maskz_unpackhi_pd(0xFF, v[2 * k], v[2 * k + 1]);
    }
    // u[0], u[1]: columns 0/4 and 2/6 of rows 0-3; u[2], u[3]: 1/5, 3/7.
    for (std::int32_t h = 0; h < 2; ++h) {
        __m512d* const q = t + 4 * h;
        u[4 * h] = _mm512_maskz_shuffle_f64x2(0xFF, q[0], q[2], 0x88);
        u[4 * h + 1] = _mm512_maskz_shuffle_f64x2(0xFF, q[0], q[2], 0xDD);
        u[4 * h + 2] = _mm512_maskz_shuffle_f64x2(0xFF, q[1], q[3], 0x88);
        u[4 * h + 3] = _mm512_maskz_shuffle_f64x2(0xFF, q[1], q[3], 0xDD);
    }
    v[0] = _mm512_maskz_shuffle_f64x2(0xFF, u[0], u[4], 0x88);
    v[4] = _mm512_maskz_shuffle_f64x2(0xFF, u[0], u[4], 0xDD);
    v[2] = _mm512_maskz_shuffle_f64x2(0xFF, u[1], u[5], 0x88);
    v[6] = _mm512_maskz_shuffle_f64x2(0xFF, u[1], u[5], 0xDD);
    v[1] = _mm512_maskz_shuffle_f64x2(0xFF, u[2], u[6], 0x88);
    v[5] = _mm512_maskz_shuffle_f64x2(0xFF, u[2], u[6], 0xDD);
    v[3] = _mm512_maskz_shuffle_f64x2(0xFF, u[3], u[7], 0x88);
    v[7] = _mm512_maskz_shuffle_f64x2(0xFF, u[3], u[7], 0xDD);
}

// The running sums of one block of eight rows x[0..7] (positions s..s+7):
// Own holds each row's sum in its lanes, Low each row's smallest cell.
struct TBlock8 {
    const std::array<double*, 8>& X;
    __m512d Own, Low;
};

// How a chunk of eight columns lies to a removed column: before it, from it
// on (every cell moves one column back), or across it.
enum class TChunkMove { Kept, Moved, Mixed };

// Columns t..t+7 (all below the block) of the block's rows: each column's
// sum r[t] takes the eight cells in row order, each row's sum the cells in
// column order (transposed, a vector of rows per column), and the minima.
// Moved lanes (those from the removed column on) are read one column on and
// stored back in place, closing the gap of the removed column on the way.
template <TChunkMove Move>
ZELK_NJ_AVX512 inline void BlockColumns(TBlock8& b, double* r, std::int32_t t, __mmask8 moved) {
    __m512d v[8];
    __m512d c = _mm512_loadu_pd(r + t);
    for (std::int32_t u = 0; u < 8; ++u) {
        double* const cell = b.X[u] + t;
        if constexpr (Move == TChunkMove::Kept) {
            v[u] = _mm512_loadu_pd(cell);
        } else if constexpr (Move == TChunkMove::Moved) {
            v[u] = _mm512_loadu_pd(cell + 1);
            _mm512_storeu_pd(cell, v[u]);
        } else {
            v[u] = _mm512_mask_loadu_pd(_mm512_maskz_loadu_pd(static_cast<__mmask8>(~moved), cell),
                                        moved, cell + 1);
            _mm512_mask_storeu_pd(cell, moved, v[u]);
        }
        c = _mm512_add_pd(c, v[u]);
    }
    _mm512_storeu_pd(r + t, c);
    Transpose8(v);
    for (std::int32_t k = 0; k < 8; ++k) {
        b.Own = _mm512_add_pd(b.Own, v[k]);
        b.Low = _mm512_mask_min_pd(b.Low, 0xFF, v[k], b.Low);
    }
}

// The rows and columns sums and row minima of the n positions on an
// 8-lane unit; see SumRows. The last block is filled up with the zero row
// (read and written back as zeros), which leaves every sum unchanged.
ZELK_NJ_AVX512 void SumRowsAvx512(TPackedTriangle& tri, std::int32_t n, double* r, double* low,
                                  std::int32_t removed, double* zeros) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (std::int32_t s = 0; s < n; s += 8) {
        const std::int32_t rows = std::min(8, n - s);
        std::array<double*, 8> x;
        for (std::int32_t u = 0; u < 8; ++u)
            x[u] = u < rows ? tri.Row(s + u) : zeros;
        TBlock8 b{x, _mm512_setzero_pd(), _mm512_set1_pd(inf)};
        // The columns before the removed one stay; those from it on move.
        for (std::int32_t t = 0; t < s; t += 8) {
            if (removed < 0 || removed >= t + 8)
                BlockColumns<TChunkMove::Kept>(b, r, t, 0);
            else if (removed <= t)
                BlockColumns<TChunkMove::Moved>(b, r, t, 0xFF);
            else
                BlockColumns<TChunkMove::Mixed>(b, r, t,
                                                static_cast<__mmask8>(0xFFu << (removed - t)));
        }
        // The triangle among the block's rows: row u has the columns
        // s..s+u-1, those from the removed one on read one further.
        const auto moved = static_cast<__mmask8>(
            removed < 0 || removed >= s + 8 ? 0 : 0xFFu << std::max(0, removed - s));
        __m512d v[8];
        for (std::int32_t u = 0; u < 8; ++u) {
            const auto own = static_cast<__mmask8>((1u << u) - 1);
            v[u] = _mm512_mask_loadu_pd(_mm512_maskz_loadu_pd(own & ~moved, x[u] + s), own & moved,
                                        x[u] + s + 1);
            _mm512_mask_storeu_pd(x[u] + s, own & moved, v[u]);
        }
        __m512d w[8];
        std::copy(v, v + 8, w);
        Transpose8(w);
        // Column k holds cells of the rows below it only.
        for (std::int32_t k = 0; k < 7; ++k) {
            b.Own = _mm512_add_pd(b.Own, w[k]);
            b.Low = _mm512_mask_min_pd(b.Low, static_cast<__mmask8>(0xFFu << (k + 1)), w[k], b.Low);
        }
        // Each row's own sum is complete: the block's columns add the cells
        // of the rows below, in row order (zeros elsewhere).
        __m512d c = b.Own;
        for (std::int32_t u = 1; u < 8; ++u)
            c = _mm512_add_pd(c, v[u]);
        const auto keep = static_cast<__mmask8>((1u << rows) - 1);
        _mm512_mask_storeu_pd(r + s, keep, c);
        _mm512_mask_storeu_pd(low + s, keep, b.Low);
    }
}
#endif

// Row sums over the n active positions, each summed in position order:
// R[p] = d(p, 0) + ... + d(p, p-1) + d(p+1, p) + ... + d(n-1, p). Four rows
// run side by side so that their sums are independent chains. With removed
// >= 0 the row of that position (of n + 1) is already dropped and the sweep
// first closes the gap of its column: row p >= removed is then the old row
// p + 1 without that column, so the removal costs no pass of its own. low[p] receives the smallest
// distance of row p. zeros is a row of zeros for the 8-lane form, n + 8 long.
void SumRows(TPackedTriangle& tri, std::int32_t n, double* r, double* low, double* zeros,
             std::int32_t removed = -1) {
#if defined(ZELK_NJ_AVX)
    if (HaveAvx512())
        return SumRowsAvx512(tri, n, r, low, removed, zeros);
#endif
    const auto ready = [&](std::int32_t p) {
        if (removed >= 0 && p >= removed)
            tri.CloseColumn(p, removed);
    };
    std::fill(r, r + n, 0.0);
    constexpr std::int32_t B = 8;
    std::int32_t s = 0;
    for (; s + B <= n; s += B) {
        for (std::int32_t p = s; p < s + B; ++p)
            ready(p);
        const double* x[B];
        for (std::int32_t u = 0; u < B; ++u)
            x[u] = tri.Row(s + u);
        // The column sums (each element adds the rows in order), each row's
        // own sum (eight chains, in column order) and the row minima (exact,
        // so in any order), a vector of columns at a time.
        double mn[B], sums[B];
        const std::int32_t done = SumBlock8(x, r, s, mn, sums);
        double a0 = sums[0], a1 = sums[1], a2 = sums[2], a3 = sums[3];
        double a4 = sums[4], a5 = sums[5], a6 = sums[6], a7 = sums[7];
        double m0 = mn[0], m1 = mn[1], m2 = mn[2], m3 = mn[3];
        double m4 = mn[4], m5 = mn[5], m6 = mn[6], m7 = mn[7];
        std::int32_t t = done;
        for (; t < s; ++t) {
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
            m0 = v0 < m0 ? v0 : m0;
            m1 = v1 < m1 ? v1 : m1;
            m2 = v2 < m2 ? v2 : m2;
            m3 = v3 < m3 ? v3 : m3;
            m4 = v4 < m4 ? v4 : m4;
            m5 = v5 < m5 ? v5 : m5;
            m6 = v6 < m6 ? v6 : m6;
            m7 = v7 < m7 ? v7 : m7;
            r[t] = (((((((r[t] + v0) + v1) + v2) + v3) + v4) + v5) + v6) + v7;
        }
        // The cells among the block's rows, row by row: each row's own sum is
        // complete before the later rows add to it.
        double acc[B] = {a0, a1, a2, a3, a4, a5, a6, a7};
        double mins[B] = {m0, m1, m2, m3, m4, m5, m6, m7};
        // First every row's own chain, then every column's: the chains are
        // independent, and each sums its cells in the same order as before.
        for (std::int32_t u = 0; u < B; ++u) {
            for (std::int32_t v = 0; v < u; ++v) {
                acc[u] += x[u][s + v];
                mins[u] = x[u][s + v] < mins[u] ? x[u][s + v] : mins[u];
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
        x[u] = tri.Row(s + u);
    }
    double own[B];
    OwnRowSums(x, left, s, own);
    for (std::int32_t u = 0; u < left; ++u) {
        low[s + u] = AddRow(x[u], r, s + u);
        r[s + u] = own[u];
    }
}

// The smallest (m * row[t] - rs) - R[t] over t < len: the neighbour-joining
// criteria of one row. Each lane computes the same IEEE operations as the
// scalar expression, and the minimum is exact, so the value is the one a
// cell-by-cell scan finds.
#if defined(ZELK_NJ_AVX)
__attribute__((target("avx"))) double RowMinQAvx(const double* row, const double* R, double rs,
                                                 double m, std::int32_t len) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const __m256d vm = _mm256_set1_pd(m), vrs = _mm256_set1_pd(rs);
    __m256d b0 = _mm256_set1_pd(inf), b1 = b0, b2 = b0, b3 = b0;
    std::int32_t t = 0;
    for (; t + 16 <= len; t += 16) {
        __m256d q[4];
        for (std::int32_t k = 0; k < 4; ++k)
            q[k] = _mm256_sub_pd(
                _mm256_sub_pd(_mm256_mul_pd(vm, _mm256_loadu_pd(row + t + 4 * k)), vrs),
                _mm256_loadu_pd(R + t + 4 * k));
        b0 = _mm256_min_pd(q[0], b0);
        b1 = _mm256_min_pd(q[1], b1);
        b2 = _mm256_min_pd(q[2], b2);
        b3 = _mm256_min_pd(q[3], b3);
    }
    double lanes[4];
    _mm256_storeu_pd(lanes, _mm256_min_pd(_mm256_min_pd(b0, b1), _mm256_min_pd(b2, b3)));
    double best = inf;
    for (const double v : lanes)
        best = v < best ? v : best;
    for (; t < len; ++t) {
        const double q = m * row[t] - rs - R[t];
        best = q < best ? q : best;
    }
    return best;
}
#endif

double RowMinQ(const double* row, const double* R, double rs, double m, std::int32_t len) {
#if defined(ZELK_NJ_AVX)
    if (HaveAvx())
        return RowMinQAvx(row, R, rs, m, len);
#endif
    constexpr double inf = std::numeric_limits<double>::infinity();
    std::int32_t t = 0;
    double best = inf;
#if defined(__SSE2__)
    const __m128d vm = _mm_set1_pd(m), vrs = _mm_set1_pd(rs);
    __m128d b0 = _mm_set1_pd(inf), b1 = b0, b2 = b0, b3 = b0;
    for (; t + 8 <= len; t += 8) {
        const auto q = [&](std::int32_t k) {
            return _mm_sub_pd(_mm_sub_pd(_mm_mul_pd(vm, _mm_loadu_pd(row + t + k)), vrs),
                              _mm_loadu_pd(R + t + k));
        };
        b0 = _mm_min_pd(q(0), b0);
        b1 = _mm_min_pd(q(2), b1);
        b2 = _mm_min_pd(q(4), b2);
        b3 = _mm_min_pd(q(6), b3);
    }
    const __m128d b = _mm_min_pd(_mm_min_pd(b0, b1), _mm_min_pd(b2, b3));
    double lanes[2];
    _mm_storeu_pd(lanes, b);
    best = lanes[0] < lanes[1] ? lanes[0] : lanes[1];
#endif
    for (; t < len; ++t) {
        const double q = m * row[t] - rs - R[t];
        best = q < best ? q : best;
    }
    return best;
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

// The neighbour-joining pair in position order: the starting best is the
// pair (0, 1), then each row's exact minimum; the last row reaching the best
// wins, and within it the last cell equal to it.
//
// Rows are visited by a lower bound of their criteria, (m * low[s] - R[s]) -
// max R[t<s]: rounding is monotone in each operand, so no computed criterion
// of the row lies below it. Once the bound exceeds the smallest criterion
// found, no later row can hold the minimum, and the remaining rows are not
// scanned; the pair chosen is the one the full scan chooses.
struct TNJScratch {
    std::vector<std::pair<double, std::int32_t>> Bounds;
    std::vector<double> RowBest;
    // Shuffled scans: each position's place in the order, the rows scanned.
    std::vector<double> Rank;
    std::vector<std::int32_t> Scanned;
};

TPair ScanNJ(TPackedTriangle& tri, std::int32_t n, const double* R, const double* low, double m,
             TNJScratch& work) {
    const double start = m * tri.At(0, 1) - R[0] - R[1];
    work.Bounds.clear();
    double rMax = R[0];
    for (std::int32_t s = 1; s < n; ++s) {
        work.Bounds.emplace_back(m * low[s] - R[s] - rMax, s);
        rMax = R[s] > rMax ? R[s] : rMax;
    }
    // A heap by bound: usually few rows are scanned, so no full sort.
    auto& heap = work.Bounds;
    const auto later = std::greater<>();
    std::make_heap(heap.begin(), heap.end(), later);
    constexpr double inf = std::numeric_limits<double>::infinity();
    work.RowBest.assign(static_cast<std::size_t>(n), inf);
    double best = start;
    while (!heap.empty() && heap.front().first <= best) {
        const std::int32_t s = heap.front().second;
        std::pop_heap(heap.begin(), heap.end(), later);
        heap.pop_back();
        const double q = RowMinQ(tri.Row(s), R, R[s], m, s);
        work.RowBest[s] = q;
        best = q < best ? q : best;
    }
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

// The neighbour-joining criterion of the cell (p, t) in a shuffled scan,
// which visits the pair as (a, b) with a the later of the two in its order:
// m * d - R[a] - R[b], in that order, so the order decides the rounding.
inline double ShuffledQ(double m, double d, double rp, double rt, bool pLater) {
    return pLater ? m * d - rp - rt : m * d - rt - rp;
}

// The shuffled-scan criteria of row p over t < len; rank holds each
// position's place in the scan order, rankP that of p. Each lane computes
// both operand orders with the scalar IEEE operations and keeps the one of
// its cell, so the values are those of a cell-by-cell scan.
struct TShuffledRow {
    const double* Row;
    const double* R;
    const double* Rank;
    double RankP, Rp, M;
    std::int32_t Len;
};

#if defined(ZELK_NJ_AVX)
// Both operand orders, and the one of each lane's cell.
__attribute__((target("avx"))) inline __m256d PickQ4(__m256d md, __m256d rt, __m256d rk,
                                                     __m256d vrp, __m256d vrank) {
    const __m256d pFirst = _mm256_sub_pd(_mm256_sub_pd(md, vrp), rt);
    const __m256d tFirst = _mm256_sub_pd(_mm256_sub_pd(md, rt), vrp);
    const __m256d pLater = _mm256_cmp_pd(rk, vrank, _CMP_LT_OQ);
    // A bitwise select (a blend intrinsic may come out as scalar code).
    return _mm256_or_pd(_mm256_and_pd(pLater, pFirst), _mm256_andnot_pd(pLater, tFirst));
}

// The criteria of the cells t..t+3; lanes at or past Len are not read and
// hold +infinity.
__attribute__((target("avx"))) inline __m256d ShuffledQ4(const TShuffledRow& w, std::int32_t t) {
    const __m256d vm = _mm256_set1_pd(w.M), vrp = _mm256_set1_pd(w.Rp);
    const __m256d vrank = _mm256_set1_pd(w.RankP);
    if (t + 4 <= w.Len)
        return PickQ4(_mm256_mul_pd(vm, _mm256_loadu_pd(w.Row + t)), _mm256_loadu_pd(w.R + t),
                      _mm256_loadu_pd(w.Rank + t), vrp, vrank);
    const std::int32_t left = w.Len - t;
    const __m256i mask = _mm256_set_epi64x(left > 3 ? -1 : 0, left > 2 ? -1 : 0, left > 1 ? -1 : 0,
                                           left > 0 ? -1 : 0);
    const __m256d q =
        PickQ4(_mm256_mul_pd(vm, _mm256_maskload_pd(w.Row + t, mask)),
               _mm256_maskload_pd(w.R + t, mask), _mm256_maskload_pd(w.Rank + t, mask), vrp, vrank);
    const __m256d valid = _mm256_castsi256_pd(mask);
    return _mm256_or_pd(
        _mm256_and_pd(valid, q),
        _mm256_andnot_pd(valid, _mm256_set1_pd(std::numeric_limits<double>::infinity())));
}

__attribute__((target("avx"))) double RowMinQShuffledAvx(const TShuffledRow& w) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    __m256d b0 = _mm256_set1_pd(inf), b1 = b0;
    std::int32_t t = 0;
    for (; t + 8 <= w.Len; t += 8) {
        b0 = _mm256_min_pd(ShuffledQ4(w, t), b0);
        b1 = _mm256_min_pd(ShuffledQ4(w, t + 4), b1);
    }
    for (; t < w.Len; t += 4)
        b0 = _mm256_min_pd(ShuffledQ4(w, t), b0);
    double lanes[4];
    _mm256_storeu_pd(lanes, _mm256_min_pd(b0, b1));
    const double x = lanes[0] < lanes[1] ? lanes[0] : lanes[1];
    const double y = lanes[2] < lanes[3] ? lanes[2] : lanes[3];
    return x < y ? x : y;
}

// The cells equal to best, as a bit per cell of the four at t.
__attribute__((target("avx"))) int EqualQ4Avx(const TShuffledRow& w, std::int32_t t, double best) {
    return _mm256_movemask_pd(_mm256_cmp_pd(ShuffledQ4(w, t), _mm256_set1_pd(best), _CMP_EQ_OQ));
}
#endif

#if defined(ZELK_NJ_AVX)
// The 8-lane forms of the criteria: each multiplication and subtraction
// apart, as in the scalar expression (no fused forms). GCC fuses separate
// intrinsics in such functions unless told not to; clang does not fuse them.
#if defined(__clang__)
#define ZELK_NJ_AVX512_EXACT __attribute__((target("avx512f")))
#else
#define ZELK_NJ_AVX512_EXACT __attribute__((target("avx512f"), optimize("fp-contract=off")))
#endif

// The criteria of the cells t..t+7 in lanes (those outside the row's lanes
// are not read and hold no criterion of the row).
ZELK_NJ_AVX512_EXACT inline __m512d ShuffledQ8(const TShuffledRow& w, std::int32_t t,
                                               __mmask8 lanes) {
    const __m512d md = _mm512_mul_pd(_mm512_set1_pd(w.M), _mm512_maskz_loadu_pd(lanes, w.Row + t));
    const __m512d rt = _mm512_maskz_loadu_pd(lanes, w.R + t);
    const __m512d vrp = _mm512_set1_pd(w.Rp);
    const __m512d pFirst = _mm512_sub_pd(_mm512_sub_pd(md, vrp), rt);
    const __m512d tFirst = _mm512_sub_pd(_mm512_sub_pd(md, rt), vrp);
    const __mmask8 pLater = _mm512_cmp_pd_mask(_mm512_maskz_loadu_pd(lanes, w.Rank + t),
                                               _mm512_set1_pd(w.RankP), _CMP_LT_OQ);
    return _mm512_mask_blend_pd(pLater, tFirst, pFirst);
}

inline __mmask8 LanesFrom(std::int32_t t, std::int32_t len) {
    return static_cast<__mmask8>(len - t >= 8 ? 0xFF : (1u << (len - t)) - 1);
}

ZELK_NJ_AVX512_EXACT double RowMinQShuffledAvx512(const TShuffledRow& w) {
    const __m512d inf = _mm512_set1_pd(std::numeric_limits<double>::infinity());
    __m512d b0 = inf, b1 = inf;
    std::int32_t t = 0;
    for (; t + 16 <= w.Len; t += 16) {
        b0 = _mm512_mask_min_pd(b0, 0xFF, ShuffledQ8(w, t, 0xFF), b0);
        b1 = _mm512_mask_min_pd(b1, 0xFF, ShuffledQ8(w, t + 8, 0xFF), b1);
    }
    for (; t < w.Len; t += 8) {
        const __mmask8 lanes = LanesFrom(t, w.Len);
        b0 = _mm512_mask_min_pd(b0, lanes, ShuffledQ8(w, t, lanes), b0);
    }
    double lanes[8];
    _mm512_storeu_pd(lanes, _mm512_mask_min_pd(b0, 0xFF, b0, b1));
    double best = lanes[0];
    for (std::int32_t l = 1; l < 8; ++l)
        best = lanes[l] < best ? lanes[l] : best;
    return best;
}

// The cells equal to best, as a bit per cell of the eight at t.
ZELK_NJ_AVX512_EXACT unsigned EqualQ8Avx512(const TShuffledRow& w, std::int32_t t, double best) {
    const __mmask8 lanes = LanesFrom(t, w.Len);
    return _mm512_mask_cmp_pd_mask(lanes, ShuffledQ8(w, t, lanes), _mm512_set1_pd(best),
                                   _CMP_EQ_OQ);
}
#endif

double RowMinQShuffled(const TShuffledRow& w) {
#if defined(ZELK_NJ_AVX)
    if (HaveAvx512())
        return RowMinQShuffledAvx512(w);
    if (HaveAvx())
        return RowMinQShuffledAvx(w);
#endif
    double best = std::numeric_limits<double>::infinity();
    for (std::int32_t t = 0; t < w.Len; ++t) {
        const double v = ShuffledQ(w.M, w.Row[t], w.Rp, w.R[t], w.RankP > w.Rank[t]);
        best = v < best ? v : best;
    }
    return best;
}

// Calls found(t) for each cell of the row whose criterion equals best, in order.
template <typename Found> void ForEachEqualQ(const TShuffledRow& w, double best, Found found) {
#if defined(ZELK_NJ_AVX)
    if (HaveAvx512()) {
        for (std::int32_t t = 0; t < w.Len; t += 8)
            for (unsigned bits = EqualQ8Avx512(w, t, best); bits != 0; bits &= bits - 1)
                found(t + __builtin_ctz(bits));
        return;
    }
    if (HaveAvx()) {
        for (std::int32_t t = 0; t < w.Len; t += 4)
            // Lanes past the row hold +infinity: never report them.
            for (int bits = EqualQ4Avx(w, t, best) & ((1 << std::min(4, w.Len - t)) - 1); bits != 0;
                 bits &= bits - 1)
                found(t + __builtin_ctz(static_cast<unsigned>(bits)));
        return;
    }
#endif
    for (std::int32_t t = 0; t < w.Len; ++t)
        if (ShuffledQ(w.M, w.Row[t], w.Rp, w.R[t], w.RankP > w.Rank[t]) == best)
            found(t);
}

// The rows' bounds of ScanNJShuffled: bound[s], s = 1..n-1, is the smaller of
// (m low[s] - R[s]) - rMax and (m low[s] - rMax) - R[s] with rMax the largest
// R[t], t < s; first is the first row of the smallest bound. Returns whether
// every row sum is finite. The vector form below computes the same
// operations lane by lane (row sums never hold a negative zero, so the
// largest value does not depend on the order of comparison).
struct TRowBounds {
    std::int32_t Rows = 1; // rows done
    double RMax = 0, Lowest = std::numeric_limits<double>::infinity();
    std::int32_t First = 1;
    bool Finite = true;
};

void RowBoundsFrom(const double* R, const double* low, double m, std::int32_t n, double* bound,
                   TRowBounds& b) {
    for (std::int32_t s = b.Rows; s < n; ++s) {
        const double ml = m * low[s];
        const double a = ml - R[s] - b.RMax, c = ml - b.RMax - R[s];
        bound[s] = a < c ? a : c;
        if (bound[s] < b.Lowest) {
            b.Lowest = bound[s];
            b.First = s;
        }
        b.RMax = R[s] > b.RMax ? R[s] : b.RMax;
        b.Finite = b.Finite && std::isfinite(R[s]);
    }
    b.Rows = n;
}

#if defined(ZELK_NJ_AVX)
bool HaveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

// v moved up by k lanes (k = 1, 2), fill in the lanes below.
__attribute__((target("avx2"))) inline __m256d LanesUp1(__m256d v, __m256d fill) {
    return _mm256_blend_pd(_mm256_permute4x64_pd(v, 0x90), fill, 0x1);
}
__attribute__((target("avx2"))) inline __m256d LanesUp2(__m256d v, __m256d fill) {
    return _mm256_blend_pd(_mm256_permute4x64_pd(v, 0x40), fill, 0x3);
}

// Rows 1.. four at a time: the running largest row sum by a prefix maximum
// inside each vector, each lane keeping its own smallest bound and the first
// row reaching it (merged at the end, the earliest row among equals).
__attribute__((target("avx2"))) void RowBoundsAvx2(const double* R, const double* low, double m,
                                                   std::int32_t n, double* bound, TRowBounds& b) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const __m256d vm = _mm256_set1_pd(m), vinf = _mm256_set1_pd(inf), none = _mm256_set1_pd(-inf);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    __m256d carry = _mm256_set1_pd(b.RMax), lowest = vinf, first = _mm256_set1_pd(1);
    __m256d finite = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    __m256d rows = _mm256_set_pd(4, 3, 2, 1);
    std::int32_t s = 1;
    for (; s + 4 <= n; s += 4) {
        const __m256d r = _mm256_loadu_pd(R + s);
        finite =
            _mm256_and_pd(finite, _mm256_cmp_pd(_mm256_and_pd(r, magnitude), vinf, _CMP_LT_OQ));
        __m256d upTo = _mm256_max_pd(r, LanesUp1(r, none));
        upTo = _mm256_max_pd(upTo, LanesUp2(upTo, none));
        upTo = _mm256_max_pd(upTo, carry);
        // The largest sum before each lane's row.
        const __m256d before = LanesUp1(upTo, carry);
        carry = _mm256_permute4x64_pd(upTo, 0xFF);
        const __m256d ml = _mm256_mul_pd(vm, _mm256_loadu_pd(low + s));
        const __m256d a = _mm256_sub_pd(_mm256_sub_pd(ml, r), before);
        const __m256d c = _mm256_sub_pd(_mm256_sub_pd(ml, before), r);
        const __m256d q = _mm256_min_pd(a, c);
        _mm256_storeu_pd(bound + s, q);
        const __m256d better = _mm256_cmp_pd(q, lowest, _CMP_LT_OQ);
        lowest = _mm256_blendv_pd(lowest, q, better);
        first = _mm256_blendv_pd(first, rows, better);
        rows = _mm256_add_pd(rows, _mm256_set1_pd(4));
    }
    double lanes[4], at[4], rMax[4];
    _mm256_storeu_pd(lanes, lowest);
    _mm256_storeu_pd(at, first);
    _mm256_storeu_pd(rMax, carry);
    for (std::int32_t l = 0; l < 4; ++l)
        if (lanes[l] < b.Lowest || (lanes[l] == b.Lowest && lanes[l] < inf && at[l] < b.First)) {
            b.Lowest = lanes[l];
            b.First = static_cast<std::int32_t>(at[l]);
        }
    b.RMax = rMax[0];
    b.Finite = b.Finite && _mm256_movemask_pd(finite) == 0xF;
    b.Rows = s;
}
#endif

// The neighbour-joining pair of the shuffled scan (ScanShuffled with the
// criterion m * d - R[a] - R[b]), found row by row in position order: the
// smallest criterion, and among cells equal to it the one the shuffled scan
// visits last. Each row has a lower bound of its criteria in both operand
// orders, as in ScanNJ; the row of the smallest bound is scanned first, then
// every row whose bound does not exceed the best found so far. A row holding
// a cell equal to the final best has its bound at or below it, so every tie
// is seen. With a non-finite row sum (an overflow) the plain shuffled scan
// runs instead.
TPair ScanNJShuffled(TPackedTriangle& tri, std::int32_t n, const double* R, const double* low,
                     double m, const std::int32_t* order, TNJScratch& work) {
    const auto sz = [](std::int32_t k) { return static_cast<std::size_t>(k); };
    auto& bound = work.RowBest; // the bounds, then the minima of the scanned rows
    bound.resize(sz(n));
    TRowBounds bounds;
    bounds.RMax = R[0];
    bounds.Finite = std::isfinite(R[0]);
#if defined(ZELK_NJ_AVX)
    if (HaveAvx2())
        RowBoundsAvx2(R, low, m, n, bound.data(), bounds);
#endif
    RowBoundsFrom(R, low, m, n, bound.data(), bounds);
    const bool finite = bounds.Finite;
    const std::int32_t first = bounds.First;
    if (!finite)
        return ScanShuffled(tri, n, order, [&](std::int32_t a, std::int32_t b, double dab) {
            return m * dab - R[a] - R[b];
        });
    auto& rank = work.Rank;
    rank.resize(sz(n));
    for (std::int32_t k = 0; k < n; ++k)
        rank[sz(order[k])] = k;
    const auto cellQ = [&](std::int32_t s, std::int32_t t) {
        return ShuffledQ(m, tri.Row(s)[t], R[s], R[t], rank[s] > rank[t]);
    };
    // The scan's first pair, a value some cell has.
    double best = cellQ(std::max(order[0], order[1]), std::min(order[0], order[1]));
    auto& scanned = work.Scanned;
    scanned.clear();
    const auto rowOf = [&](std::int32_t s) {
        return TShuffledRow{tri.Row(s), R, rank.data(), rank[s], R[s], m, s};
    };
    const auto scan = [&](std::int32_t s) {
        const double q = RowMinQShuffled(rowOf(s));
        bound[s] = q;
        scanned.push_back(s);
        best = q < best ? q : best;
    };
    scan(first);
    for (std::int32_t s = 1; s < n; ++s)
        if (s != first && bound[s] <= best)
            scan(s);
    // The tie the shuffled scan meets last: the latest later member, then
    // the latest earlier one.
    TPair pair{std::min(order[0], order[1]), std::max(order[0], order[1])};
    double keyHi = -1, keyLo = -1;
    for (const std::int32_t s : scanned) {
        if (bound[s] != best)
            continue;
        ForEachEqualQ(rowOf(s), best, [&](std::int32_t t) {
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

bool JoinClusters(TTreeData& tree, TSquareMatrix& d, TJoinMethod method, bool randomTieBreak,
                  TRandomState* random, const TAfterJoinFunc& afterJoin) {
    CheckInput(tree, d, randomTieBreak, random);
    const std::int32_t N = tree.NoOfOTUs();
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
        TNJScratch scratch;
        // A row of zeros for the 8-lane row sums, reaching past the last
        // block's triangle.
        std::vector<double> zeros(static_cast<std::size_t>(N) + 9);
        const bool isNJ = method != TJoinMethod::UPGMA;
        if (isNJ)
            SumRows(tri, N, R, rowLow.data(), zeros.data());

        for (std::int32_t n = N; n >= 2; --n) {
            if (randomTieBreak)
                ShuffleIndices(*random,
                               std::span<std::int32_t>(order.data(), static_cast<std::size_t>(n)));
            const double m = n - 2;
            TPair pair;
            if (isNJ && !randomTieBreak) {
                pair = ScanNJ(tri, n, R, rowLow.data(), m, scratch);
            } else if (isNJ) {
                pair = ScanNJShuffled(tri, n, R, rowLow.data(), m, order.data(), scratch);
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

            if (method == TJoinMethod::NJ) {
                // The cells by where they lie (i < j): d(i, k) and d(j, k) are
                // in rows i and j for k < i, in row k and row j for i < k < j,
                // and in row k for k > j.
                double* const ri = tri.Row(i);
                double* const rj = tri.Row(j);
                for (std::int32_t k = 0; k < i; ++k)
                    ri[k] = (ri[k] + rj[k] - dij) / 2;
                for (std::int32_t k = i + 1; k < j; ++k) {
                    double& dik = tri.Row(k)[i];
                    dik = (dik + rj[k] - dij) / 2;
                }
                for (std::int32_t k = j + 1; k < n; ++k) {
                    double* const rk = tri.Row(k);
                    rk[i] = (rk[i] + rk[j] - dij) / 2;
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
            // Removing position j; the sums of the next pass come with it.
            if (isNJ) {
                tri.DropRow(j);
                SumRows(tri, n - 1, R, rowLow.data(), zeros.data(), j);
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
