// The AVX-512 kernels (built with -mavx512f and -mavx2; run only where the
// processor has both). No standard-library header here: see NJKernels.h.
#include "trees/kernels/NJKernelsLevels.h"

#if defined(ZELK_NJ_VECTOR_LEVELS)

#include <immintrin.h>

namespace zelk::nj {

namespace {

constexpr double Inf = __builtin_inf();

// Eight rows of a block, as vectors: v[u] holds cells t..t+7 of row u.
// Transposed in place, v[k] holds cell t+k of rows 0..7.
// (The zero-masked forms with every lane kept: the plain ones start from an
// undefined vector, which draws a false warning.)
inline void Transpose8(__m512d* v) {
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

// The running sums of one block of eight rows X[0..7] (positions s..s+7):
// Own holds each row's sum in its lanes, Low each row's smallest cell.
struct TBlock8 {
    double* X[8];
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
inline void BlockColumns(TBlock8& b, double* r, std::int32_t t, __mmask8 moved, __m512d vm,
                         const double* key) {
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
        const __m512d q = _mm512_sub_pd(_mm512_mul_pd(vm, v[k]), _mm512_set1_pd(key[t + k]));
        b.Low = _mm512_mask_min_pd(b.Low, 0xFF, q, b.Low);
    }
}

// The criteria of the cells t..t+7 in lanes (those outside the row's lanes
// are not read and hold no criterion of the row): each multiplication and
// subtraction apart, as in the scalar expression (the file is built without
// fused forms).
inline __m512d ShuffledQ8(const TShuffledRow& w, std::int32_t t, __mmask8 lanes) {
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

} // namespace

// The rows and columns sums and row minima of the n positions on an 8-lane
// unit. The last block is filled up with the zero row (read and written back
// as zeros), which leaves every sum unchanged.
void SumRowsAvx512(double* const* rows, std::int32_t n, double* r, double* low, double* zeros,
                   std::int32_t removed, double m, const double* c) {
    const __m512d vm = _mm512_set1_pd(m);
    for (std::int32_t s = 0; s < n; s += 8) {
        const std::int32_t count = n - s < 8 ? n - s : 8;
        TBlock8 b{{}, _mm512_setzero_pd(), _mm512_set1_pd(Inf)};
        for (std::int32_t u = 0; u < 8; ++u)
            b.X[u] = u < count ? rows[s + u] : zeros;
        // The columns before the removed one stay; those from it on move.
        for (std::int32_t t = 0; t < s; t += 8) {
            if (removed < 0 || removed >= t + 8)
                BlockColumns<TChunkMove::Kept>(b, r, t, 0, vm, c);
            else if (removed <= t)
                BlockColumns<TChunkMove::Moved>(b, r, t, 0xFF, vm, c);
            else
                BlockColumns<TChunkMove::Mixed>(
                    b, r, t, static_cast<__mmask8>(0xFFu << (removed - t)), vm, c);
        }
        // The triangle among the block's rows: row u has the columns
        // s..s+u-1, those from the removed one on read one further.
        const std::int32_t from = removed - s > 0 ? removed - s : 0;
        const auto moved =
            static_cast<__mmask8>(removed < 0 || removed >= s + 8 ? 0 : 0xFFu << from);
        __m512d v[8];
        for (std::int32_t u = 0; u < 8; ++u) {
            const auto own = static_cast<__mmask8>((1u << u) - 1);
            v[u] = _mm512_mask_loadu_pd(_mm512_maskz_loadu_pd(own & ~moved, b.X[u] + s),
                                        own & moved, b.X[u] + s + 1);
            _mm512_mask_storeu_pd(b.X[u] + s, own & moved, v[u]);
        }
        __m512d w[8];
        for (std::int32_t u = 0; u < 8; ++u)
            w[u] = v[u];
        Transpose8(w);
        // Column k holds cells of the rows below it only.
        for (std::int32_t k = 0; k < 7; ++k) {
            b.Own = _mm512_add_pd(b.Own, w[k]);
            const __m512d key = _mm512_sub_pd(_mm512_mul_pd(vm, w[k]), _mm512_set1_pd(c[s + k]));
            b.Low = _mm512_mask_min_pd(b.Low, static_cast<__mmask8>(0xFFu << (k + 1)), key, b.Low);
        }
        // Each row's own sum is complete: the block's columns add the cells
        // of the rows below, in row order (zeros elsewhere).
        __m512d c = b.Own;
        for (std::int32_t u = 1; u < 8; ++u)
            c = _mm512_add_pd(c, v[u]);
        const auto keep = static_cast<__mmask8>((1u << count) - 1);
        _mm512_mask_storeu_pd(r + s, keep, c);
        _mm512_mask_storeu_pd(low + s, keep, b.Low);
    }
}

double RowMinQShuffledAvx512(const TShuffledRow& w) {
    const __m512d inf = _mm512_set1_pd(Inf);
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

unsigned EqualQAvx512(const TShuffledRow& w, std::int32_t t, double best) {
    const __mmask8 lanes = LanesFrom(t, w.Len);
    return _mm512_mask_cmp_pd_mask(lanes, ShuffledQ8(w, t, lanes), _mm512_set1_pd(best),
                                   _CMP_EQ_OQ);
}

} // namespace zelk::nj

#endif
