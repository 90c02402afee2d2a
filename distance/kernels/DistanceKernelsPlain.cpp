// The plain kernels and the level table.
#include "distance/kernels/DistanceKernels.h"

#include <atomic>

#include "distance/kernels/DistanceKernelsLevels.h"

namespace zelk::distkernels {

namespace {

void CountNucSummaryPlain(const std::uint64_t* const* x, const std::uint64_t* const* y,
                          const std::uint64_t* w, std::int32_t words, std::int64_t* out) {
    std::int64_t ident = 0, p1 = 0, p2 = 0, q = 0;
    for (std::int32_t k = 0; k < words; ++k) {
        const std::uint64_t m = w != nullptr ? w[k] : ~std::uint64_t{0};
        const std::uint64_t xa = x[0][k] & m, xt = x[1][k] & m, xc = x[2][k] & m, xg = x[3][k] & m;
        const std::uint64_t ya = y[0][k], yt = y[1][k], yc = y[2][k], yg = y[3][k];
        ident += __builtin_popcountll((xa & ya) | (xt & yt) | (xc & yc) | (xg & yg));
        p1 += __builtin_popcountll((xa & yg) | (xg & ya));
        p2 += __builtin_popcountll((xt & yc) | (xc & yt));
        q += __builtin_popcountll(((xa | xg) & (yt | yc)) | ((xt | xc) & (ya | yg)));
    }
    out[0] = ident;
    out[1] = p1;
    out[2] = p2;
    out[3] = q;
}

void CountNucTablePlain(const std::uint64_t* const* x, const std::uint64_t* const* y,
                        const std::uint64_t* w, std::int32_t words, std::int64_t* out) {
    for (std::int32_t c = 0; c < 16; ++c)
        out[c] = 0;
    for (std::int32_t k = 0; k < words; ++k) {
        const std::uint64_t m = w != nullptr ? w[k] : ~std::uint64_t{0};
        for (std::int32_t a = 0; a < 4; ++a) {
            const std::uint64_t xa = x[a][k] & m;
            for (std::int32_t b = 0; b < 4; ++b)
                out[a * 4 + b] += __builtin_popcountll(xa & y[b][k]);
        }
    }
}

bool SumLikelihoodCellsPlain(const double* w, std::size_t stride, const double* count,
                             std::size_t cells, const double* e0, const double* e1,
                             const double* e2, double* s1, double* s2) {
    double sum1 = 0.0, sum2 = 0.0;
    for (std::size_t b = 0; b < cells; b += AminoCellBlock) {
        const std::size_t n = cells - b < AminoCellBlock ? cells - b : AminoCellBlock;
        // The block's cells term by term, then each cell's quotients in turn.
        double f[AminoCellBlock], f1[AminoCellBlock] = {}, f2[AminoCellBlock] = {};
        for (std::size_t i = 0; i < AminoCellBlock; ++i)
            f[i] = 0.0 + w[b + i] * e0[0];
        for (std::size_t k = 1; k < AminoTerms; ++k) {
            const double* row = w + k * stride + b;
            const double a = e0[k], c = e1[k], d = e2[k];
            for (std::size_t i = 0; i < AminoCellBlock; ++i) {
                f[i] += row[i] * a;
                f1[i] += row[i] * c;
                f2[i] += row[i] * d;
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (!(f[i] > 0.0)) // also a value that is not a number
                return false;
            const double r = f1[i] / f[i];
            sum1 += count[b + i] * r;
            sum2 += count[b + i] * (f2[i] / f[i] - r * r);
        }
    }
    *s1 = sum1;
    *s2 = sum2;
    return true;
}

std::atomic<int> Level{-1}; // -1: the highest

} // namespace

void AminoCellProductsPlain(const double* v, const std::uint8_t* x, const std::uint8_t* y,
                            std::size_t cells, std::size_t stride, double* w) {
    for (std::size_t k = 0; k < AminoTerms; ++k) {
        const double* vk = v + k * 20;
        double* row = w + k * stride;
        for (std::size_t i = 0; i < cells; ++i)
            row[i] = vk[x[i]] * vk[y[i]];
        for (std::size_t i = cells; i < stride; ++i)
            row[i] = 0.0;
    }
}

TKernelLevel MaxKernelLevel() {
#if defined(ZELK_DIST_VECTOR_LEVELS)
    static const TKernelLevel max = [] {
        __builtin_cpu_init();
        const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
        if (avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq"))
            return TKernelLevel::Avx512;
        if (avx2)
            return TKernelLevel::Avx2;
        return TKernelLevel::Plain;
    }();
    return max;
#else
    return TKernelLevel::Plain;
#endif
}

TKernelLevel KernelLevel() {
    const int set = Level.load(std::memory_order_relaxed);
    const TKernelLevel max = MaxKernelLevel();
    return set < 0 || set > static_cast<int>(max) ? max : static_cast<TKernelLevel>(set);
}

TKernelLevel SetKernelLevel(TKernelLevel level) {
    const int before = Level.exchange(static_cast<int>(level));
    return before < 0 ? MaxKernelLevel() : static_cast<TKernelLevel>(before);
}

const char* KernelLevelName(TKernelLevel level) {
    switch (level) {
    case TKernelLevel::Avx2:
        return "AVX2";
    case TKernelLevel::Avx512:
        return "AVX-512";
    default:
        return "plain";
    }
}

const TKernels& Kernels(TKernelLevel level) {
    static const TKernels plain{CountNucSummaryPlain, CountNucTablePlain, SumLikelihoodCellsPlain,
                                AminoCellProductsPlain};
#if defined(ZELK_DIST_VECTOR_LEVELS)
    static const TKernels avx2{CountNucSummaryAvx2, CountNucTableAvx2, SumLikelihoodCellsAvx2,
                               AminoCellProductsPlain};
    static const TKernels avx512{CountNucSummaryAvx512, CountNucTableAvx512,
                                 SumLikelihoodCellsAvx512, AminoCellProductsAvx512};
    const TKernelLevel max = MaxKernelLevel();
    const TKernelLevel use = static_cast<int>(level) > static_cast<int>(max) ? max : level;
    if (use == TKernelLevel::Avx512)
        return avx512;
    if (use == TKernelLevel::Avx2)
        return avx2;
#else
    (void)level;
#endif
    return plain;
}

} // namespace zelk::distkernels
