// Discrete-gamma category rates from a built-in table: the relative rates of 100
// equal-probability categories of a gamma distribution with mean 1, over a grid
// of 100 shapes alpha_j = 0.04 * 2^(j/8), natural cubic splines along ln(alpha)
// through each category row, the rates of any number of equal-probability
// categories for a shape, and the fit of the shape to given category rates.
// No incomplete-gamma function is evaluated at run time.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zelk {

inline constexpr int GammaGridSize = 100;  // shapes on the grid (index j)
inline constexpr int GammaFineCount = 100; // fine categories of the table (index k)

using TLnAlphaGrid = std::array<long double, GammaGridSize>;
// Indexed [k][j]: fine category k (slowest first), grid index j.
using TGammaRateTable = std::array<std::array<long double, GammaGridSize>, GammaFineCount>;
using TFineRates = std::array<long double, GammaFineCount>;

// An extended table held as two doubles per value, hi + lo == value exactly
// (a 64-bit significand is 53 + 11 bits). Loading two doubles and adding them
// is much faster than loading an 80-bit value, with the same result.
struct TSplitTable {
    std::array<std::array<double, GammaGridSize>, GammaFineCount> Hi{};
    std::array<std::array<double, GammaGridSize>, GammaFineCount> Lo{};
};

// The three tables of the unit, and split copies of the rate and spline tables
// for the interpolation.
struct TGammaTables {
    TLnAlphaGrid LnAlphaGrid{};        // ln(alpha_j)
    TGammaRateTable GammaRateTable{};  // fine-category rates; each column averages 1
    TGammaRateTable RateSplineTable{}; // one sixth of the splines' second derivatives
    TSplitTable SplitRates{};
    TSplitTable SplitSplines{};
};

// Copies the built-in grid constants, in index order.
void FillLnAlphaGrid(TLnAlphaGrid& grid);
// Copies the built-in rate constants, column by column.
void FillGammaRateTable(TGammaRateTable& table);
// Natural cubic spline along the grid through each row of the rate table.
void SetupRateSplines(TGammaTables& tables);
// FillLnAlphaGrid, FillGammaRateTable, SetupRateSplines, then the split copies.
void InitGammaFuncs(TGammaTables& tables);

// The unit's tables, filled on first use (thread-safe, once) and read-only
// afterwards. The accessors below read them.
const TGammaTables& GammaTables();
inline const TLnAlphaGrid& LnAlphaGrid() {
    return GammaTables().LnAlphaGrid;
}
inline const TGammaRateTable& GammaRateTable() {
    return GammaTables().GammaRateTable;
}
inline const TGammaRateTable& RateSplineTable() {
    return GammaTables().RateSplineTable;
}

// The 100 fine-category rates at shape alpha, from the row splines. A shape
// outside the grid is taken at the grid's nearer end; a shape that is not
// finite or not positive raises an Exception.
void InterpolateFineRates(TFineRates& fine, long double alpha);

// Writes the K rates of K equal-probability categories at shape alpha into
// Rates[0..K-1], slowest first, averaging 1: K times the integral of the
// fine-rate step function over each category. K <= 0 writes nothing. Raises an
// Exception for an invalid shape or a rate array shorter than K.
void ComputeDiscreteGammaRates(std::int32_t K, std::span<long double> Rates, long double alpha);

// The shape whose K category rates fit Rates[0..K-1] best in the least-squares
// sense, within [0.05, 200]. Raises an Exception for rates that are not finite
// or an array shorter than K.
long double EstimateGammaParameter(std::int32_t K, std::span<const long double> Rates);

} // namespace zelk
