// The kernels of each level file, for the table in DistanceKernelsPlain.cpp.
// The vector levels exist only where the build has them
// (ZELK_DIST_VECTOR_LEVELS).
#pragma once

#include "distance/kernels/DistanceKernels.h"

namespace zelk::distkernels {

// The plain products serve the AVX2 level too.
void AminoCellProductsPlain(const double* v, const std::uint8_t* x, const std::uint8_t* y,
                            std::size_t cells, std::size_t stride, double* w);

#if defined(ZELK_DIST_VECTOR_LEVELS)
// Takes the slot that CountNucSummaryWords has in the plain table, where out receives four counts:
// identical pairs, A-G pairs, T-C pairs and transversions.
void CountNucSummaryAvx2(const std::uint64_t* const* x, const std::uint64_t* const* y,
                         const std::uint64_t* w, std::int32_t words, std::int64_t* out);
// The plain counterpart fills 16 counts at out[a * 4 + b], bases ordered A, T, C, G: T in x
// against G in y lands in out[7].
void CountNucTableAvx2(const std::uint64_t* const* x, const std::uint64_t* const* y,
                       const std::uint64_t* w, std::int32_t words, std::int64_t* out);
// Identical pairs are not counted, so in the plain form A-G pairs go to out[0], not out[1] as in
// the summary. That form reads a site with no base bit as C, so w has to mask out a gap that faces
// a base.
void CountNucChangesAvx2(const std::uint64_t* const* x, const std::uint64_t* const* y,
                         const std::uint64_t* w, std::int32_t words, std::int64_t* out);
// In the plain form, false means that some cell's sum was not above zero; s1 and s2 are then left
// unwritten.
bool SumLikelihoodCellsAvx2(const double* w, std::size_t stride, const double* count,
                            std::size_t cells, const double* e0, const double* e1, const double* e2,
                            double* s1, double* s2);

void CountNucSummaryAvx512(const std::uint64_t* const* x, const std::uint64_t* const* y,
                           const std::uint64_t* w, std::int32_t words, std::int64_t* out);
void CountNucTableAvx512(const std::uint64_t* const* x, const std::uint64_t* const* y,
                         const std::uint64_t* w, std::int32_t words, std::int64_t* out);
void CountNucChangesAvx512(const std::uint64_t* const* x, const std::uint64_t* const* y,
                           const std::uint64_t* w, std::int32_t words, std::int64_t* out);
bool SumLikelihoodCellsAvx512(const double* w, std::size_t stride, const double* count,
                              std::size_t cells, const double* e0, const double* e1,
                              const double* e2, double* s1, double* s2);
// The plain form uses the codes in x and y as indexes into rows of 20 values, so each must be
// below 20.
void AminoCellProductsAvx512(const double* v, const std::uint8_t* x, const std::uint8_t* y,
                             std::size_t cells, std::size_t stride, double* w);
#endif

} // namespace zelk::distkernels
