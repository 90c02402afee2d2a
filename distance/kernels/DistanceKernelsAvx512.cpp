// The AVX-512 kernels (built with -mavx512f -mavx512vpopcntdq -mavx2
// -mpopcnt; run only where the processor has them all). No standard-library
// header here: see DistanceKernels.h.
#include "distance/kernels/DistanceKernelsLevels.h"

#if defined(ZELK_DIST_VECTOR_LEVELS)

#include <immintrin.h>

namespace zelk::distkernels {

namespace {

// The sum of the eight lanes (through memory: gcc 12's reduction intrinsic
// warns on its own undefined lanes).
inline std::int64_t LaneSum(__m512i v) {
    alignas(64) std::int64_t lanes[8];
    _mm512_store_si512(lanes, v);
    std::int64_t s = 0;
    for (const std::int64_t x : lanes)
        s += x;
    return s;
}

inline __m512i Load(const std::uint64_t* p) {
    return _mm512_loadu_si512(p);
}

} // namespace

// Eight words a step: the class masks of the step's sites, bit-counted.
void CountNucSummaryAvx512(const std::uint64_t* const* x, const std::uint64_t* const* y,
                           const std::uint64_t* w, std::int32_t words, std::int64_t* out) {
    __m512i ident = _mm512_setzero_si512(), p1 = ident, p2 = ident, q = ident;
    for (std::int32_t k = 0; k < words; k += 8) {
        __m512i xa = Load(x[0] + k), xt = Load(x[1] + k), xc = Load(x[2] + k), xg = Load(x[3] + k);
        if (w != nullptr) {
            const __m512i m = Load(w + k);
            xa = _mm512_and_si512(xa, m);
            xt = _mm512_and_si512(xt, m);
            xc = _mm512_and_si512(xc, m);
            xg = _mm512_and_si512(xg, m);
        }
        const __m512i ya = Load(y[0] + k), yt = Load(y[1] + k), yc = Load(y[2] + k),
                      yg = Load(y[3] + k);
        const __m512i same =
            _mm512_or_si512(_mm512_or_si512(_mm512_and_si512(xa, ya), _mm512_and_si512(xt, yt)),
                            _mm512_or_si512(_mm512_and_si512(xc, yc), _mm512_and_si512(xg, yg)));
        const __m512i ag = _mm512_or_si512(_mm512_and_si512(xa, yg), _mm512_and_si512(xg, ya));
        const __m512i tc = _mm512_or_si512(_mm512_and_si512(xt, yc), _mm512_and_si512(xc, yt));
        const __m512i xr = _mm512_or_si512(xa, xg), xy = _mm512_or_si512(xt, xc);
        const __m512i yr = _mm512_or_si512(ya, yg), yy = _mm512_or_si512(yt, yc);
        const __m512i tv = _mm512_or_si512(_mm512_and_si512(xr, yy), _mm512_and_si512(xy, yr));
        ident = _mm512_add_epi64(ident, _mm512_popcnt_epi64(same));
        p1 = _mm512_add_epi64(p1, _mm512_popcnt_epi64(ag));
        p2 = _mm512_add_epi64(p2, _mm512_popcnt_epi64(tc));
        q = _mm512_add_epi64(q, _mm512_popcnt_epi64(tv));
    }
    out[0] = LaneSum(ident);
    out[1] = LaneSum(p1);
    out[2] = LaneSum(p2);
    out[3] = LaneSum(q);
}

// The summary's last three counts.
void CountNucChangesAvx512(const std::uint64_t* const* x, const std::uint64_t* const* y,
                           const std::uint64_t* w, std::int32_t words, std::int64_t* out) {
    std::int64_t summary[4];
    CountNucSummaryAvx512(x, y, w, words, summary);
    out[0] = summary[1];
    out[1] = summary[2];
    out[2] = summary[3];
}

void CountNucTableAvx512(const std::uint64_t* const* x, const std::uint64_t* const* y,
                         const std::uint64_t* w, std::int32_t words, std::int64_t* out) {
    __m512i sum[16];
    for (auto& s : sum)
        s = _mm512_setzero_si512();
    for (std::int32_t k = 0; k < words; k += 8) {
        const __m512i m = w != nullptr ? Load(w + k) : _mm512_set1_epi64(-1);
        const __m512i yb[4] = {Load(y[0] + k), Load(y[1] + k), Load(y[2] + k), Load(y[3] + k)};
        for (std::int32_t a = 0; a < 4; ++a) {
            const __m512i xa = _mm512_and_si512(Load(x[a] + k), m);
            for (std::int32_t b = 0; b < 4; ++b)
                sum[a * 4 + b] = _mm512_add_epi64(sum[a * 4 + b],
                                                  _mm512_popcnt_epi64(_mm512_and_si512(xa, yb[b])));
        }
    }
    for (std::int32_t c = 0; c < 16; ++c)
        out[c] = LaneSum(sum[c]);
}

namespace {

// The terms count f1/f and count (f2/f - (f1/f)^2) of the cells b .. b + 8V
// - 1 (n of them used; an unused cell's terms +0) into t1 and t2, from the
// products of each term in turn. False when some used cell's probability is
// not positive.
template <std::size_t V>
__attribute__((always_inline)) inline bool
CellTerms(const double* w, std::size_t stride, const double* count, std::size_t b, std::size_t n,
          const double* e0, const double* e1, const double* e2, double* t1, double* t2) {
    const __m512d zero = _mm512_setzero_pd();
    __m512d f[V], f1[V], f2[V];
    const __m512d a0 = _mm512_set1_pd(e0[0]);
    for (std::size_t u = 0; u < V; ++u) {
        f[u] = _mm512_add_pd(zero, _mm512_mul_pd(_mm512_loadu_pd(w + b + 8 * u), a0));
        f1[u] = f2[u] = zero;
    }
    for (std::size_t k = 1; k < AminoTerms; ++k) {
        const double* row = w + k * stride + b;
        const __m512d a = _mm512_set1_pd(e0[k]), c = _mm512_set1_pd(e1[k]),
                      d = _mm512_set1_pd(e2[k]);
        for (std::size_t u = 0; u < V; ++u) {
            const __m512d x = _mm512_loadu_pd(row + 8 * u);
            f[u] = _mm512_add_pd(f[u], _mm512_mul_pd(x, a));
            f1[u] = _mm512_add_pd(f1[u], _mm512_mul_pd(x, c));
            f2[u] = _mm512_add_pd(f2[u], _mm512_mul_pd(x, d));
        }
    }
    const unsigned used = (1u << n) - 1u;
    unsigned positive = 0;
    for (std::size_t u = 0; u < V; ++u) {
        const auto lanes = static_cast<__mmask8>(used >> (8 * u));
        positive |= static_cast<unsigned>(_mm512_cmp_pd_mask(f[u], zero, _CMP_GT_OQ)) << (8 * u);
        const __m512d r = _mm512_div_pd(f1[u], f[u]);
        const __m512d q = _mm512_sub_pd(_mm512_div_pd(f2[u], f[u]), _mm512_mul_pd(r, r));
        const __m512d c = _mm512_loadu_pd(count + b + 8 * u);
        _mm512_store_pd(t1 + 8 * u, _mm512_maskz_mul_pd(lanes, c, r));
        _mm512_store_pd(t2 + 8 * u, _mm512_maskz_mul_pd(lanes, c, q));
    }
    return (positive & used) == used;
}

// Adds sixteen terms to the sums in cell order (+0 leaves a sum as it is: a
// sum from +0 is never -0).
__attribute__((always_inline)) inline void AddTerms(const double* t1, const double* t2,
                                                    double& sum1, double& sum2) {
    for (std::size_t i = 0; i < 16; ++i) {
        sum1 += t1[i];
        sum2 += t2[i];
    }
}

} // namespace

// Sixteen cells a block, eight to a vector, and a last block of eight. A
// block's terms are added to the sums while the next block's are computed,
// so the additions in order overlap the products.
bool SumLikelihoodCellsAvx512(const double* w, std::size_t stride, const double* count,
                              std::size_t cells, const double* e0, const double* e1,
                              const double* e2, double* s1, double* s2) {
    alignas(64) double t1[2][16] = {};
    alignas(64) double t2[2][16] = {};
    double sum1 = 0.0, sum2 = 0.0;
    std::size_t cur = 0;
    bool pending = false; // the other buffer holds a block not yet added
    for (std::size_t b = 0; b < cells; b += 16, cur ^= 1) {
        const bool ok =
            cells - b > 8
                ? CellTerms<2>(w, stride, count, b, cells - b < 16 ? cells - b : 16, e0, e1, e2,
                               t1[cur], t2[cur])
                : CellTerms<1>(w, stride, count, b, cells - b, e0, e1, e2, t1[cur], t2[cur]);
        if (!ok)
            return false;
        if (cells - b <= 8)
            for (std::size_t i = 8; i < 16; ++i)
                t1[cur][i] = t2[cur][i] = 0.0;
        if (pending)
            AddTerms(t1[cur ^ 1], t2[cur ^ 1], sum1, sum2);
        pending = true;
    }
    if (pending)
        AddTerms(t1[cur ^ 1], t2[cur ^ 1], sum1, sum2);
    *s1 = sum1;
    *s2 = sum2;
    return true;
}

// Eight cells a step: each term's row of 20 in three vectors, looked up by
// the cells' residues (the first sixteen by a two-vector permutation, the
// last four by a one-vector one merged into it).
void AminoCellProductsAvx512(const double* v, const std::uint8_t* x, const std::uint8_t* y,
                             std::size_t cells, std::size_t stride, double* w) {
    for (std::size_t i = 0; i < stride; i += 8) {
        // (The zero-masked forms with every lane kept: the plain ones start
        // from an undefined vector, which draws a false warning.)
        const __m512i ix = _mm512_maskz_cvtepu8_epi64(
            0xFF, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(x + i)));
        const __m512i iy = _mm512_maskz_cvtepu8_epi64(
            0xFF, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(y + i)));
        const __m512i sixteen = _mm512_set1_epi64(16);
        const __mmask8 highX = _mm512_cmpge_epu64_mask(ix, sixteen);
        const __mmask8 highY = _mm512_cmpge_epu64_mask(iy, sixteen);
        const std::size_t left = cells > i ? cells - i : 0;
        const auto used = static_cast<__mmask8>(left >= 8 ? 0xFF : (1u << left) - 1u);
        for (std::size_t k = 0; k < AminoTerms; ++k) {
            const double* vk = v + k * 20;
            const __m512d lo = _mm512_loadu_pd(vk), mid = _mm512_loadu_pd(vk + 8),
                          hi = _mm512_maskz_loadu_pd(0x0F, vk + 16);
            const __m512d vx =
                _mm512_mask_permutexvar_pd(_mm512_permutex2var_pd(lo, ix, mid), highX, ix, hi);
            const __m512d vy =
                _mm512_mask_permutexvar_pd(_mm512_permutex2var_pd(lo, iy, mid), highY, iy, hi);
            _mm512_storeu_pd(w + k * stride + i, _mm512_maskz_mul_pd(used, vx, vy));
        }
    }
}

} // namespace zelk::distkernels

#endif
