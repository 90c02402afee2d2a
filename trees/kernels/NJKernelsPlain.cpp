// The plain kernels (the build's baseline: SSE2 on x86-64), the level
// setting and the table of every level's kernels.
#include "trees/kernels/NJKernels.h"

#include <array>

#include "core/KernelLevelSwitch.h"
#include "trees/kernels/NJKernelsLevels.h"
#include "trees/kernels/NJSumRowsGeneric.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelk::nj {

namespace {

// The portable kernels and the choice of kernels at run time. The scans compute in SSE2 vectors or
// plain scalar code with the same grouping of operations, so a criterion keeps its bits whichever
// path forms it. MaxKernelLevel probes the processor once, and Levels, the one piece of mutable
// state, holds the requested level. Kernels caps the level it is given and returns that level's
// static table of function pointers; RowBoundsPlain also finishes the rows a vector form leaves
// over.
constexpr double Inf = __builtin_inf();

// Adds eight consecutive rows x[0..7] to the column sums r, cell by cell in
// row order, puts the smallest key of each row's cells in mins and each
// row's own sum over the columns done in acc; returns the first column left.
std::int32_t SumBlock8Plain(const double* const* x, double* r, std::int32_t s, double* mins,
                            double* acc, TLowKey key) {
    // Without SSE2 no column is done here: the minima stay infinite, the sums zero, and the
    // returned 0 leaves the whole block to the caller.
    for (std::int32_t u = 0; u < 8; ++u)
        mins[u] = Inf;
    std::int32_t t = 0;
#if defined(__SSE2__)
    __m128d mn[8];
    for (auto& v : mn)
        v = _mm_set1_pd(Inf);
    const __m128d vm = _mm_set1_pd(key.M);
    // Pairs of columns only: with s = 5 the loop does columns 0 to 3 and returns 4.
    for (; t + 2 <= s; t += 2) {
        __m128d c = _mm_loadu_pd(r + t);
        const __m128d ct = _mm_loadu_pd(key.C + t);
        for (std::int32_t u = 0; u < 8; ++u) {
            const __m128d v = _mm_loadu_pd(x[u] + t);
            c = _mm_add_pd(c, v);
            // The running minimum goes second because _mm_min_pd returns its second operand when
            // either is NaN. A NaN key is thus passed over, as in the scalar k < mn ? k : mn.
            mn[u] = _mm_min_pd(_mm_sub_pd(_mm_mul_pd(vm, v), ct), mn[u]);
        }
        _mm_storeu_pd(r + t, c);
    }
    for (std::int32_t u = 0; u < 8; ++u) {
        double lanes[2];
        _mm_storeu_pd(lanes, mn[u]);
        mins[u] = lanes[0] < lanes[1] ? lanes[0] : lanes[1];
    }
#endif
    // Each row's own sum: eight independent chains, in column order.
    double a0 = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0, a6 = 0, a7 = 0;
    // A separate pass, since two-lane sums along a row would add the cells in another order and
    // could round differently.
    for (std::int32_t k = 0; k < t; ++k) {
        a0 += x[0][k];
        a1 += x[1][k];
        a2 += x[2][k];
        a3 += x[3][k];
        a4 += x[4][k];
        a5 += x[5][k];
        a6 += x[6][k];
        a7 += x[7][k];
    }
    acc[0] = a0;
    acc[1] = a1;
    acc[2] = a2;
    acc[3] = a3;
    acc[4] = a4;
    acc[5] = a5;
    acc[6] = a6;
    acc[7] = a7;
    return t;
}

// Handles a single row: cells go to the column sums and the smallest key is returned, +infinity
// when s is 0. The row's own sum is not formed here.
double AddRowPlain(const double* row, double* r, std::int32_t s, TLowKey key) {
    double mn = Inf;
    for (std::int32_t t = 0; t < s; ++t) {
        r[t] += row[t];
        const double k = key(row[t], t);
        mn = k < mn ? k : mn;
    }
    return mn;
}

void SumRowsPlain(double* const* rows, std::int32_t n, double* r, double* low, double*,
                  std::int32_t removed, double m, const double* c) {
    SumRowsBlocked<SumBlock8Plain, AddRowPlain>(rows, n, r, low, removed, TLowKey{m, c});
}

double RowMinQPlain(const double* row, const double* R, double rs, double m, std::int32_t len) {
    std::int32_t t = 0;
    double best = Inf;
#if defined(__SSE2__)
    const __m128d vm = _mm_set1_pd(m), vrs = _mm_set1_pd(rs);
    __m128d b0 = _mm_set1_pd(Inf), b1 = b0, b2 = b0, b3 = b0;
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
    // Takes the cells the vectors left: with len = 19, cells 16 to 18. An empty row returns
    // +infinity.
    for (; t < len; ++t) {
        const double q = m * row[t] - rs - R[t];
        best = q < best ? q : best;
    }
    return best;
}

// Subtraction rounds after each step, so the operand order can change the last bits. When p ranks
// later, its sum Rp is subtracted first; otherwise R[t] is.
inline double ShuffledQ(const TShuffledRow& w, std::int32_t t) {
    return w.RankP > w.Rank[t] ? w.M * w.Row[t] - w.Rp - w.R[t] : w.M * w.Row[t] - w.R[t] - w.Rp;
}

double RowMinQShuffledPlain(const TShuffledRow& w) {
    double best = Inf;
    for (std::int32_t t = 0; t < w.Len; ++t) {
        const double v = ShuffledQ(w, t);
        best = v < best ? v : best;
    }
    return best;
}

// Exact equality works because best came from the same operations in the same order. One cell is
// tested per call, matching EqualLanes = 1, and t must be below Len.
unsigned EqualQPlain(const TShuffledRow& w, std::int32_t t, double best) {
    return ShuffledQ(w, t) == best ? 1u : 0u;
}

// constinit rules out dynamic initialisation, so the switch is usable from other static
// initialisers. The names stand in the order of the enum values.
constinit TKernelLevelSwitch<TKernelLevel, 3> Levels(MaxKernelLevel,
                                                     std::array{"plain", "AVX", "AVX-512"});

} // namespace

// Resumes at b.Rows, so b.RMax must already cover the rows before it. With m = 2, low[s] = 3, R[s]
// = 4 and RMax = 5, both orders give 6 - 9 = -3; they can differ only by rounding, and the smaller
// is kept.
void RowBoundsPlain(const double* R, const double* low, double m, std::int32_t n, double* bound,
                    TRowBounds& b) {
    for (std::int32_t s = b.Rows; s < n; ++s) {
        const double ml = m * low[s];
        const double a = ml - R[s] - b.RMax, c = ml - b.RMax - R[s];
        bound[s] = a < c ? a : c;
        // Strict comparison keeps the earliest row among equal bounds.
        if (bound[s] < b.Lowest) {
            b.Lowest = bound[s];
            b.First = s;
        }
        // Updated after the bound, which must see only the sums of earlier rows.
        b.RMax = R[s] > b.RMax ? R[s] : b.RMax;
        b.Finite = b.Finite && __builtin_isfinite(R[s]);
    }
    b.Rows = n;
}

TKernelLevel MaxKernelLevel() {
#if defined(ZELK_NJ_VECTOR_LEVELS)
    static const TKernelLevel max = [] {
        __builtin_cpu_init();
        // AVX2 is required too, because the AVX-512 table borrows two AVX kernels.
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2"))
            return TKernelLevel::Avx512;
        if (__builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2"))
            return TKernelLevel::Avx;
        return TKernelLevel::Plain;
    }();
    return max;
#else
    return TKernelLevel::Plain;
#endif
}

TKernelLevel KernelLevel() {
    return Levels.Current();
}

TKernelLevel SetKernelLevel(TKernelLevel level) {
    return Levels.Set(level);
}

const char* KernelLevelName(TKernelLevel level) {
    return Levels.Name(level);
}

const TKernels& Kernels(TKernelLevel level) {
    static const TKernels plain{SumRowsPlain,  RowMinQPlain, RowMinQShuffledPlain, EqualQPlain, 1,
                                RowBoundsPlain};
#if defined(ZELK_NJ_VECTOR_LEVELS)
    static const TKernels avx{SumRowsAvx, RowMinQAvx, RowMinQShuffledAvx,
                              EqualQAvx,  4,          RowBoundsAvx};
    static const TKernels avx512{SumRowsAvx512, RowMinQAvx, RowMinQShuffledAvx512,
                                 EqualQAvx512,  8,          RowBoundsAvx};
    // Capping comes first, so a level the processor lacks never selects its table.
    const TKernelLevel use = Levels.Capped(level);
    if (use == TKernelLevel::Avx512)
        return avx512;
    if (use == TKernelLevel::Avx)
        return avx;
#else
    (void)level;
#endif
    return plain;
}

} // namespace zelk::nj
