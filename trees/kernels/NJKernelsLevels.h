// The kernels of each level file, for the table in NJKernelsPlain.cpp. The
// vector levels exist only where the build has them (ZELK_NJ_VECTOR_LEVELS).
#pragma once

#include <cstdint>

#include "trees/kernels/NJKernels.h"

namespace zelk::nj {

// The plain bounds; the vector forms finish the rows they leave with it.
void RowBoundsPlain(const double* R, const double* low, double m, std::int32_t n, double* bound,
                    TRowBounds& b);

#if defined(ZELK_NJ_VECTOR_LEVELS)
void SumRowsAvx(double* const* rows, std::int32_t n, double* r, double* low, double* zeros,
                std::int32_t removed, double m, const double* c);
double RowMinQAvx(const double* row, const double* R, double rs, double m, std::int32_t len);
double RowMinQShuffledAvx(const TShuffledRow& w);
unsigned EqualQAvx(const TShuffledRow& w, std::int32_t t, double best);
void RowBoundsAvx(const double* R, const double* low, double m, std::int32_t n, double* bound,
                  TRowBounds& b);

void SumRowsAvx512(double* const* rows, std::int32_t n, double* r, double* low, double* zeros,
                   std::int32_t removed, double m, const double* c);
double RowMinQShuffledAvx512(const TShuffledRow& w);
unsigned EqualQAvx512(const TShuffledRow& w, std::int32_t t, double best);
#endif

} // namespace zelk::nj
