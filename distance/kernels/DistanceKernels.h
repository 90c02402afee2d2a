// The vector kernels of the distance estimators, one set per instruction-set
// level: the plain forms (the build's baseline), the AVX2 forms (bit counts
// by a nibble table over vectors and by the population-count instruction)
// and the AVX-512 forms (with its vector population count), each level in a
// file of its own built with its target's flags. Every form performs the
// plain form's IEEE operations in its order (no fused forms), and counts are
// exact integers, so all levels give the same bits; the tests run every level
// the processor has.
//
// The level in use is a process-wide setting, the highest the processor runs
// unless lowered (SetKernelLevel); the nucleotide estimator reads it once per
// pass (when it builds its bit planes), the amino-acid one once per pair.
//
// The level files include no header that defines inline functions or
// templates other than the intrinsics: a copy built with wider instructions
// could otherwise be the one the linker keeps for every caller.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelk::distkernels {

enum class TKernelLevel { Plain = 0, Avx2 = 1, Avx512 = 2 };

// The highest level this build and processor run.
TKernelLevel MaxKernelLevel();
// The level in use: the one set, capped at MaxKernelLevel.
TKernelLevel KernelLevel();
// Sets the level (capped when used); returns the one set before.
TKernelLevel SetKernelLevel(TKernelLevel level);
const char* KernelLevelName(TKernelLevel level);

// The words of a nucleotide bit plane come in whole groups of this many (the
// last group padded with zero words, which count nothing).
inline constexpr std::int32_t NucPlaneWordGroup = 8;

// The cells of an amino-acid likelihood come in whole blocks of this many.
inline constexpr std::size_t AminoCellBlock = 8;
inline constexpr std::size_t AminoTerms = 20;

struct TKernels {
    // Over `words` words (a multiple of NucPlaneWordGroup) of the base planes
    // x[b], y[b] (A, T, C, G) of two sequences, the sites set in the mask w
    // (null: every site): identical, A<->G, T<->C and transversion counts
    // into out[0..3].
    void (*CountNucSummary)(const std::uint64_t* const* x, const std::uint64_t* const* y,
                            const std::uint64_t* w, std::int32_t words, std::int64_t* out);
    // The same sites' 4 x 4 table: out[a * 4 + b] counts x base a, y base b.
    void (*CountNucTable)(const std::uint64_t* const* x, const std::uint64_t* const* y,
                          const std::uint64_t* w, std::int32_t words, std::int64_t* out);
    // For two sequences with a base at every site: the same sites' A<->G,
    // T<->C and transversion counts into out[0..2] (the identical sites are
    // the rest).
    void (*CountNucChanges)(const std::uint64_t* const* x, const std::uint64_t* const* y,
                            const std::uint64_t* w, std::int32_t words, std::int64_t* out);
    // The first (s1) and second (s2) derivatives of a log-likelihood over
    // `cells` cells: cell i has the probability f_i = sum_k w[k][i] e0[k]
    // with the derivatives f1_i, f2_i over e1 and e2 (each summed from 0 in
    // term order), and s1 = sum_i count[i] (f1_i / f_i), s2 = sum_i count[i]
    // (f2_i / f_i - (f1_i / f_i)^2), summed in cell order. Term 0 is that of
    // the eigenvalue 0, e1[0] = e2[0] = 0: its products (finite) would add
    // zeros to zero, so f1 and f2 start from term 1. w holds AminoTerms rows
    // of `stride` finite values and count `stride` values (stride a multiple
    // of AminoCellBlock; cells past `cells` are read, not used). False, with
    // s1 and s2 undefined, when some f_i is not positive.
    bool (*SumLikelihoodCells)(const double* w, std::size_t stride, const double* count,
                               std::size_t cells, const double* e0, const double* e1,
                               const double* e2, double* s1, double* s2);
    // The products v[k][x[i]] v[k][y[i]] of `cells` cells (v: AminoTerms
    // rows of 20) into w[k * stride + i], and zeros into the slots from
    // `cells` to `stride` (a multiple of AminoCellBlock); x and y are read up
    // to `stride`.
    void (*AminoCellProducts)(const double* v, const std::uint8_t* x, const std::uint8_t* y,
                              std::size_t cells, std::size_t stride, double* w);
};

// The kernels of a level (capped at MaxKernelLevel).
const TKernels& Kernels(TKernelLevel level);

} // namespace zelk::distkernels
