// The built-in constants of the discrete-gamma table (GammaTable.cpp, made by
// tools/gamma_table/generate.py). Only the fill routines of GammaFuncs read them.
#pragma once

namespace zelk {

namespace GammaTableData {

// ln(0.04) + j ln(2)/8 to 12 decimal places, j = 0..99.
extern const long double LnAlphaConstants[100];
// [j][k]: the relative rate of fine category k at shape exp(LnAlphaConstants[j]),
// held column by column.
extern const long double RateConstants[100][100];

} // namespace GammaTableData

} // namespace zelk
