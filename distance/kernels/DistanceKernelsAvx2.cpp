// The AVX2 kernels (built with -mavx2 -mpopcnt; run only where the processor
// has both). No standard-library header here: see DistanceKernels.h.
#include "distance/kernels/DistanceKernelsLevels.h"

#if defined(ZELK_DIST_VECTOR_LEVELS)

#include <immintrin.h>

#include "distance/kernels/NucCountsScalar.h"

namespace zelk::distkernels {

// The scalar counters with the population-count instruction.
void CountNucSummaryAvx2(const std::uint64_t* const* x, const std::uint64_t* const* y,
                         const std::uint64_t* w, std::int32_t words, std::int64_t* out) {
    CountNucSummaryWords(x, y, w, words, out);
}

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
