// The plain kernels and the level table.
#include "distance/kernels/DistanceKernels.h"

#include <array>

#include "core/KernelLevelSwitch.h"
#include "distance/kernels/DistanceKernelsLevels.h"
#include "distance/kernels/NucCountsScalar.h"

namespace zelk::distkernels {

namespace {

// Sums count * f1/f and count * (f2/f - (f1/f)^2) over the cells, the first and second derivatives
// of count * log f when e1 and e2 hold the derivatives of e0. With f = 0.5, f1 = 0.1, f2 = 0.2 and
// count = 3, the ratio is 0.2 and the cell adds 0.6 and 1.08.
bool SumLikelihoodCellsPlain(const double* w, std::size_t stride, const double* count,
                             std::size_t cells, const double* e0, const double* e1,
                             const double* e2, double* s1, double* s2) {
    double sum1 = 0.0, sum2 = 0.0;
    for (std::size_t b = 0; b < cells; b += AminoCellBlock) {
        // The last block may hold fewer real cells, yet the term loops run its full width, so the
        // rows of w must be readable up to a multiple of AminoCellBlock.
        const std::size_t n = cells - b < AminoCellBlock ? cells - b : AminoCellBlock;
        // The block's cells term by term, then each cell's quotients in turn.
        double f[AminoCellBlock], f1[AminoCellBlock] = {}, f2[AminoCellBlock] = {};
        for (std::size_t i = 0; i < AminoCellBlock; ++i)
            f[i] = 0.0 + w[b + i] * e0[0];
        // Term 0 enters f alone: e1[0] and e2[0] are never read, so its derivatives count as zero.
        for (std::size_t k = 1; k < AminoTerms; ++k) {
            const double* row = w + k * stride + b;
            const double a = e0[k], c = e1[k], d = e2[k];
            for (std::size_t i = 0; i < AminoCellBlock; ++i) {
                f[i] += row[i] * a;
                f1[i] += row[i] * c;
                f2[i] += row[i] * d;
            }
        }
        // Stops at n because padded cells have zero products and would fail the test below; count
        // needs no padding either.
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

// Constant initialization makes the switch usable from other files' static initializers.
constinit TKernelLevelSwitch<TKernelLevel, 3> Levels(MaxKernelLevel,
                                                     std::array{"plain", "AVX2", "AVX-512"});

} // namespace

// Row k of w holds the products of two entries from row k of v: for k = 2 and codes 3 and 5, v[43]
// * v[45].
void AminoCellProductsPlain(const double* v, const std::uint8_t* x, const std::uint8_t* y,
                            std::size_t cells, std::size_t stride, double* w) {
    for (std::size_t k = 0; k < AminoTerms; ++k) {
        const double* vk = v + k * 20;
        double* row = w + k * stride;
        for (std::size_t i = 0; i < cells; ++i)
            row[i] = vk[x[i]] * vk[y[i]];
        // Zeroes the tail that SumLikelihoodCellsPlain reads in its last block.
        for (std::size_t i = cells; i < stride; ++i)
            row[i] = 0.0;
    }
}

TKernelLevel MaxKernelLevel() {
#if defined(ZELK_DIST_VECTOR_LEVELS)
    static const TKernelLevel max = [] {
        __builtin_cpu_init();
        // Popcnt is required too, since the AVX2 level file may be built with that instruction.
        const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
        // Requiring avx2 here as well keeps the levels nested, so a CPU at the top level can also
        // run the lower ones.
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
    return Levels.Current();
}

TKernelLevel SetKernelLevel(TKernelLevel level) {
    return Levels.Set(level);
}

const char* KernelLevelName(TKernelLevel level) {
    return Levels.Name(level);
}

const TKernels& Kernels(TKernelLevel level) {
    static const TKernels plain{CountNucSummaryWords, CountNucTableWords, CountNucChangesWords,
                                SumLikelihoodCellsPlain, AminoCellProductsPlain};
#if defined(ZELK_DIST_VECTOR_LEVELS)
    static const TKernels avx2{CountNucSummaryAvx2, CountNucTableAvx2, CountNucChangesAvx2,
                               SumLikelihoodCellsAvx2, AminoCellProductsPlain};
    static const TKernels avx512{CountNucSummaryAvx512, CountNucTableAvx512, CountNucChangesAvx512,
                                 SumLikelihoodCellsAvx512, AminoCellProductsAvx512};
    // The level is capped before a table is chosen, as running kernels the CPU lacks would raise
    // an illegal instruction.
    const TKernelLevel use = Levels.Capped(level);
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
