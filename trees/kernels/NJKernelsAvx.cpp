// The AVX and AVX2 kernels (built with -mavx -mavx2; run only where the
// processor has both). No standard-library header here: see NJKernels.h.
#include "trees/kernels/NJKernelsLevels.h"

#if defined(ZELK_NJ_VECTOR_LEVELS)

#include <immintrin.h>

#include "trees/kernels/NJSumRowsGeneric.h"

namespace zelk::nj {

namespace {

constexpr double Inf = __builtin_inf();

// The smallest lane of each of the eight vectors mn[0..7], into mins[0..7].
void StoreLaneMins8(const __m256d* mn, double* mins) {
    for (std::int32_t u = 0; u < 8; ++u) {
        double lanes[4];
        _mm256_storeu_pd(lanes, mn[u]);
        const double a = lanes[0] < lanes[1] ? lanes[0] : lanes[1];
        const double b = lanes[2] < lanes[3] ? lanes[2] : lanes[3];
        mins[u] = a < b ? a : b;
    }
}

// Adds eight consecutive rows x[0..7] to the column sums r (cell by cell in
// row order), the rows' own sums into acc (in column order) and their
// minima into mins, four columns at a time. Four rows' cells of four columns
// are transposed so that one vector holds a column of four rows: adding the
// columns in turn keeps every row's order.
std::int32_t SumBlock8Avx(const double* const* x, double* r, std::int32_t s, double* mins,
                          double* acc, TLowKey key) {
    __m256d mn[8];
    for (auto& v : mn)
        v = _mm256_set1_pd(Inf);
    const __m256d vm = _mm256_set1_pd(key.M);
    __m256d lo = _mm256_setzero_pd(), hi = _mm256_setzero_pd();
    std::int32_t t = 0;
    for (; t + 4 <= s; t += 4) {
        __m256d v[8];
        __m256d c = _mm256_loadu_pd(r + t);
        const __m256d ct = _mm256_loadu_pd(key.C + t);
        for (std::int32_t u = 0; u < 8; ++u) {
            v[u] = _mm256_loadu_pd(x[u] + t);
            c = _mm256_add_pd(c, v[u]);
            mn[u] = _mm256_min_pd(_mm256_sub_pd(_mm256_mul_pd(vm, v[u]), ct), mn[u]);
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

// Adds row[t] to r[t] for t < s (each an addition of its own) and returns
// the smallest key of the cells (exact, so in any order), a vector at a time.
double AddRowAvx(const double* row, double* r, std::int32_t s, TLowKey key) {
    __m256d mn0 = _mm256_set1_pd(Inf), mn1 = mn0;
    const __m256d vm = _mm256_set1_pd(key.M);
    std::int32_t t = 0;
    for (; t + 8 <= s; t += 8) {
        const __m256d v0 = _mm256_loadu_pd(row + t), v1 = _mm256_loadu_pd(row + t + 4);
        _mm256_storeu_pd(r + t, _mm256_add_pd(_mm256_loadu_pd(r + t), v0));
        _mm256_storeu_pd(r + t + 4, _mm256_add_pd(_mm256_loadu_pd(r + t + 4), v1));
        mn0 = _mm256_min_pd(_mm256_sub_pd(_mm256_mul_pd(vm, v0), _mm256_loadu_pd(key.C + t)), mn0);
        mn1 = _mm256_min_pd(_mm256_sub_pd(_mm256_mul_pd(vm, v1), _mm256_loadu_pd(key.C + t + 4)),
                            mn1);
    }
    double lanes[4];
    _mm256_storeu_pd(lanes, _mm256_min_pd(mn0, mn1));
    double mn = Inf;
    for (const double v : lanes)
        mn = v < mn ? v : mn;
    for (; t < s; ++t) {
        r[t] += row[t];
        const double k = key(row[t], t);
        mn = k < mn ? k : mn;
    }
    return mn;
}

// Both operand orders, and the one of each lane's cell.
inline __m256d PickQ4(__m256d md, __m256d rt, __m256d rk, __m256d vrp, __m256d vrank) {
    const __m256d pFirst = _mm256_sub_pd(_mm256_sub_pd(md, vrp), rt);
    const __m256d tFirst = _mm256_sub_pd(_mm256_sub_pd(md, rt), vrp);
    const __m256d pLater = _mm256_cmp_pd(rk, vrank, _CMP_LT_OQ);
    // A bitwise select (a blend intrinsic may come out as scalar code).
    return _mm256_or_pd(_mm256_and_pd(pLater, pFirst), _mm256_andnot_pd(pLater, tFirst));
}

// The criteria of the cells t..t+3; lanes at or past Len are not read and
// hold +infinity.
inline __m256d ShuffledQ4(const TShuffledRow& w, std::int32_t t) {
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
    return _mm256_or_pd(_mm256_and_pd(valid, q), _mm256_andnot_pd(valid, _mm256_set1_pd(Inf)));
}

// v moved up by k lanes (k = 1, 2), fill in the lanes below.
inline __m256d LanesUp1(__m256d v, __m256d fill) {
    return _mm256_blend_pd(_mm256_permute4x64_pd(v, 0x90), fill, 0x1);
}
inline __m256d LanesUp2(__m256d v, __m256d fill) {
    return _mm256_blend_pd(_mm256_permute4x64_pd(v, 0x40), fill, 0x3);
}

} // namespace

void SumRowsAvx(double* const* rows, std::int32_t n, double* r, double* low, double*,
                std::int32_t removed, double m, const double* c) {
    SumRowsBlocked<SumBlock8Avx, AddRowAvx>(rows, n, r, low, removed, TLowKey{m, c});
}

// Each lane computes the same IEEE operations as the scalar expression, and
// the minimum is exact, so the value is the one a cell-by-cell scan finds.
double RowMinQAvx(const double* row, const double* R, double rs, double m, std::int32_t len) {
    const __m256d vm = _mm256_set1_pd(m), vrs = _mm256_set1_pd(rs);
    __m256d b0 = _mm256_set1_pd(Inf), b1 = b0, b2 = b0, b3 = b0;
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
    double best = Inf;
    for (const double v : lanes)
        best = v < best ? v : best;
    for (; t < len; ++t) {
        const double q = m * row[t] - rs - R[t];
        best = q < best ? q : best;
    }
    return best;
}

double RowMinQShuffledAvx(const TShuffledRow& w) {
    __m256d b0 = _mm256_set1_pd(Inf), b1 = b0;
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

unsigned EqualQAvx(const TShuffledRow& w, std::int32_t t, double best) {
    const int bits =
        _mm256_movemask_pd(_mm256_cmp_pd(ShuffledQ4(w, t), _mm256_set1_pd(best), _CMP_EQ_OQ));
    // Lanes past the row hold +infinity: never report them.
    const std::int32_t left = w.Len - t < 4 ? w.Len - t : 4;
    return static_cast<unsigned>(bits) & ((1u << left) - 1u);
}

// Rows 1.. four at a time: the running largest row sum by a prefix maximum
// inside each vector, each lane keeping its own smallest bound and the first
// row reaching it (merged at the end, the earliest row among equals); the
// rows left go to the plain form.
void RowBoundsAvx(const double* R, const double* low, double m, std::int32_t n, double* bound,
                  TRowBounds& b) {
    const __m256d vm = _mm256_set1_pd(m), vinf = _mm256_set1_pd(Inf), none = _mm256_set1_pd(-Inf);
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
        if (lanes[l] < b.Lowest || (lanes[l] == b.Lowest && lanes[l] < Inf && at[l] < b.First)) {
            b.Lowest = lanes[l];
            b.First = static_cast<std::int32_t>(at[l]);
        }
    b.RMax = rMax[0];
    b.Finite = b.Finite && _mm256_movemask_pd(finite) == 0xF;
    b.Rows = s;
    RowBoundsPlain(R, low, m, n, bound, b);
}

} // namespace zelk::nj

#endif
