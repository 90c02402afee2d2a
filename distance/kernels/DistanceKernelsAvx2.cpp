// The AVX2 kernels (built with -mavx2 -mpopcnt; run only where the processor
// has both). No standard-library header here: see DistanceKernels.h.
#include "distance/kernels/DistanceKernelsLevels.h"

#if defined(ZELK_DIST_VECTOR_LEVELS)

#include <immintrin.h>

#include "distance/kernels/NucCountsScalar.h"

namespace zelk::distkernels {

namespace {

// The bit counts of the bytes of v (each 0 .. 8), a nibble at a time through
// a 16-entry table.
__attribute__((always_inline)) inline __m256i ByteCounts(__m256i v) {
    const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1,
                                           2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i low = _mm256_and_si256(v, nibble);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
    return _mm256_add_epi8(_mm256_shuffle_epi8(table, low), _mm256_shuffle_epi8(table, high));
}

// The byte counts of up to this many vectors fit a byte (31 x 8 = 248).
constexpr std::int32_t ByteRounds = 31;

inline __m256i Load(const std::uint64_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The sum of the four lanes.
inline std::int64_t LaneSum(__m256i v) {
    alignas(32) std::int64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

// Four words a step: the class masks of the step's sites, their bit counts
// added up bytewise for up to ByteRounds steps and then into 64-bit lanes.
template <bool Masked>
__attribute__((always_inline)) inline void
SummaryWords(const std::uint64_t* const* x, const std::uint64_t* const* y, const std::uint64_t* w,
             std::int32_t words, std::int64_t* out) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i ident = zero, p1 = zero, p2 = zero, q = zero;
    for (std::int32_t k = 0; k < words;) {
        const std::int32_t end = words - k < 4 * ByteRounds ? words : k + 4 * ByteRounds;
        __m256i bi = zero, b1 = zero, b2 = zero, bq = zero;
        for (; k < end; k += 4) {
            __m256i xa = Load(x[0] + k), xt = Load(x[1] + k), xc = Load(x[2] + k),
                    xg = Load(x[3] + k);
            if constexpr (Masked) {
                const __m256i m = Load(w + k);
                xa = _mm256_and_si256(xa, m);
                xt = _mm256_and_si256(xt, m);
                xc = _mm256_and_si256(xc, m);
                xg = _mm256_and_si256(xg, m);
            }
            const __m256i ya = Load(y[0] + k), yt = Load(y[1] + k), yc = Load(y[2] + k),
                          yg = Load(y[3] + k);
            const __m256i same = _mm256_or_si256(
                _mm256_or_si256(_mm256_and_si256(xa, ya), _mm256_and_si256(xt, yt)),
                _mm256_or_si256(_mm256_and_si256(xc, yc), _mm256_and_si256(xg, yg)));
            const __m256i ag = _mm256_or_si256(_mm256_and_si256(xa, yg), _mm256_and_si256(xg, ya));
            const __m256i tc = _mm256_or_si256(_mm256_and_si256(xt, yc), _mm256_and_si256(xc, yt));
            const __m256i xr = _mm256_or_si256(xa, xg), xy = _mm256_or_si256(xt, xc);
            const __m256i yr = _mm256_or_si256(ya, yg), yy = _mm256_or_si256(yt, yc);
            const __m256i tv = _mm256_or_si256(_mm256_and_si256(xr, yy), _mm256_and_si256(xy, yr));
            bi = _mm256_add_epi8(bi, ByteCounts(same));
            b1 = _mm256_add_epi8(b1, ByteCounts(ag));
            b2 = _mm256_add_epi8(b2, ByteCounts(tc));
            bq = _mm256_add_epi8(bq, ByteCounts(tv));
        }
        ident = _mm256_add_epi64(ident, _mm256_sad_epu8(bi, zero));
        p1 = _mm256_add_epi64(p1, _mm256_sad_epu8(b1, zero));
        p2 = _mm256_add_epi64(p2, _mm256_sad_epu8(b2, zero));
        q = _mm256_add_epi64(q, _mm256_sad_epu8(bq, zero));
    }
    out[0] = LaneSum(ident);
    out[1] = LaneSum(p1);
    out[2] = LaneSum(p2);
    out[3] = LaneSum(q);
}

// The changes a step as CountNucChangesWords finds them a word at a time.
template <bool Masked>
__attribute__((always_inline)) inline void
ChangesWords(const std::uint64_t* const* x, const std::uint64_t* const* y, const std::uint64_t* w,
             std::int32_t words, std::int64_t* out) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i p1 = zero, p2 = zero, q = zero;
    for (std::int32_t k = 0; k < words;) {
        const std::int32_t end = words - k < 4 * ByteRounds ? words : k + 4 * ByteRounds;
        __m256i b1 = zero, b2 = zero, bq = zero;
        for (; k < end; k += 4) {
            const __m256i xa = Load(x[0] + k), ya = Load(y[0] + k);
            const __m256i xr = _mm256_or_si256(xa, Load(x[3] + k));
            const __m256i xb = _mm256_or_si256(xa, Load(x[1] + k));
            const __m256i yr = _mm256_or_si256(ya, Load(y[3] + k));
            const __m256i yb = _mm256_or_si256(ya, Load(y[1] + k));
            const __m256i dr = _mm256_xor_si256(xr, yr);
            __m256i tv = dr, ts = _mm256_andnot_si256(dr, _mm256_xor_si256(xb, yb));
            if constexpr (Masked) {
                const __m256i m = Load(w + k);
                tv = _mm256_and_si256(tv, m);
                ts = _mm256_and_si256(ts, m);
            }
            b1 = _mm256_add_epi8(b1, ByteCounts(_mm256_and_si256(ts, xr)));
            b2 = _mm256_add_epi8(b2, ByteCounts(_mm256_andnot_si256(xr, ts)));
            bq = _mm256_add_epi8(bq, ByteCounts(tv));
        }
        p1 = _mm256_add_epi64(p1, _mm256_sad_epu8(b1, zero));
        p2 = _mm256_add_epi64(p2, _mm256_sad_epu8(b2, zero));
        q = _mm256_add_epi64(q, _mm256_sad_epu8(bq, zero));
    }
    out[0] = LaneSum(p1);
    out[1] = LaneSum(p2);
    out[2] = LaneSum(q);
}

} // namespace

void CountNucChangesAvx2(const std::uint64_t* const* x, const std::uint64_t* const* y,
                         const std::uint64_t* w, std::int32_t words, std::int64_t* out) {
    if (w != nullptr)
        ChangesWords<true>(x, y, w, words, out);
    else
        ChangesWords<false>(x, y, nullptr, words, out);
}

void CountNucSummaryAvx2(const std::uint64_t* const* x, const std::uint64_t* const* y,
                         const std::uint64_t* w, std::int32_t words, std::int64_t* out) {
    if (w != nullptr)
        SummaryWords<true>(x, y, w, words, out);
    else
        SummaryWords<false>(x, y, nullptr, words, out);
}

// The scalar table counter with the population-count instruction.
void CountNucTableAvx2(const std::uint64_t* const* x, const std::uint64_t* const* y,
                       const std::uint64_t* w, std::int32_t words, std::int64_t* out) {
    CountNucTableWords(x, y, w, words, out);
}

namespace {

// The cells b .. b + 4V - 1 (n of them used): the products of each term in
// turn, then each cell's quotients, added to the sums in cell order (an unused
// cell adds +0, which leaves a sum as it is: a sum from +0 is never -0). False
// when some used cell's probability is not positive.
template <std::size_t V>
__attribute__((always_inline)) inline bool
CellBlock(const double* w, std::size_t stride, const double* count, std::size_t b, std::size_t n,
          const double* e0, const double* e1, const double* e2, double& sum1, double& sum2) {
    const __m256d zero = _mm256_setzero_pd();
    __m256d f[V], f1[V], f2[V];
    const __m256d a0 = _mm256_set1_pd(e0[0]);
    for (std::size_t u = 0; u < V; ++u) {
        f[u] = _mm256_add_pd(zero, _mm256_mul_pd(_mm256_loadu_pd(w + b + 4 * u), a0));
        f1[u] = f2[u] = zero;
    }
    for (std::size_t k = 1; k < AminoTerms; ++k) {
        const double* row = w + k * stride + b;
        const __m256d a = _mm256_set1_pd(e0[k]), c = _mm256_set1_pd(e1[k]),
                      d = _mm256_set1_pd(e2[k]);
        for (std::size_t u = 0; u < V; ++u) {
            const __m256d x = _mm256_loadu_pd(row + 4 * u);
            f[u] = _mm256_add_pd(f[u], _mm256_mul_pd(x, a));
            f1[u] = _mm256_add_pd(f1[u], _mm256_mul_pd(x, c));
            f2[u] = _mm256_add_pd(f2[u], _mm256_mul_pd(x, d));
        }
    }
    alignas(32) double t1[4 * V];
    alignas(32) double t2[4 * V];
    const unsigned used = (1u << n) - 1u;
    const __m256d last = _mm256_set1_pd(static_cast<double>(n));
    unsigned positive = 0;
    for (std::size_t u = 0; u < V; ++u) {
        const double first = static_cast<double>(4 * u);
        const __m256d lanes = _mm256_cmp_pd(
            _mm256_setr_pd(first, first + 1.0, first + 2.0, first + 3.0), last, _CMP_LT_OQ);
        positive |= static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(f[u], zero, _CMP_GT_OQ)))
                    << (4 * u);
        const __m256d r = _mm256_div_pd(f1[u], f[u]);
        const __m256d q = _mm256_sub_pd(_mm256_div_pd(f2[u], f[u]), _mm256_mul_pd(r, r));
        const __m256d c = _mm256_loadu_pd(count + b + 4 * u);
        _mm256_store_pd(t1 + 4 * u, _mm256_and_pd(lanes, _mm256_mul_pd(c, r)));
        _mm256_store_pd(t2 + 4 * u, _mm256_and_pd(lanes, _mm256_mul_pd(c, q)));
    }
    if ((positive & used) != used)
        return false;
    for (std::size_t i = 0; i < 4 * V; ++i) {
        sum1 += t1[i];
        sum2 += t2[i];
    }
    return true;
}

} // namespace

// Sixteen cells a block, four to a vector, and a last block of eight.
bool SumLikelihoodCellsAvx2(const double* w, std::size_t stride, const double* count,
                            std::size_t cells, const double* e0, const double* e1, const double* e2,
                            double* s1, double* s2) {
    double sum1 = 0.0, sum2 = 0.0;
    std::size_t b = 0;
    for (; b + 8 < cells; b += 16)
        if (!CellBlock<4>(w, stride, count, b, cells - b < 16 ? cells - b : 16, e0, e1, e2, sum1,
                          sum2))
            return false;
    if (b < cells && !CellBlock<2>(w, stride, count, b, cells - b, e0, e1, e2, sum1, sum2))
        return false;
    *s1 = sum1;
    *s2 = sum2;
    return true;
}

} // namespace zelk::distkernels

#endif
