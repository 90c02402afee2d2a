/*
 * Turns a gamma shape alpha into mean rates for K equally probable categories, and goes back from
 * K category rates to a shape by a least-squares fit. Both directions draw on one set of tables
 * over a grid of ln alpha, built on first use and constant afterwards. Forward, splines
 * interpolate the fine rates at ln alpha, and these are then binned into K categories. Backward,
 * the grid columns are binned first, each category gets its own spline along the grid, and a
 * Newton iteration on ln alpha reduces the squared error.
 */
#include "gamma/GammaFuncs.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "core/ZelkUtils_NV.h"
#include "gamma/GammaTableData.h"

namespace zelk {

namespace {

constexpr int Last = GammaGridSize - 1;

// A category or fine-cell bound: the double quotient of two integers, widened.
// Both kinds of bound are correctly rounded doubles, so a category bound that
// falls on a cell bound compares equal to it.
long double Quot(int num, int den) {
    return static_cast<long double>(static_cast<double>(num) / static_cast<double>(den));
}

// The fine-cell bounds s/100, s = 0..100, as double quotients (exact when
// widened, so they compare and subtract like Quot(s, 100)).
const std::array<double, GammaFineCount + 1>& CellBounds() {
    static const auto bounds = [] {
        std::array<double, GammaFineCount + 1> b{};
        for (int s = 0; s <= GammaFineCount; ++s)
            b[s] = static_cast<double>(s) / 100.0;
        return b;
    }();
    return bounds;
}

// Gives the shortest text that reads back as the same value, so 1e-9 does not show as zero.
// to_chars writes no terminating zero, hence the length taken from res.ptr.
std::string NumberText(long double value) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

[[noreturn]] void RaiseInvalid(const std::string& what, long double value) {
    RaiseErrorMessage(HC_Unexpected_Error, what + NumberText(value));
}

// A K of zero or less passes with any size; testing it first keeps a negative K from becoming a
// huge unsigned count. A longer array is accepted.
void CheckLength(std::int32_t K, std::size_t size) {
    if (K > 0 && size < static_cast<std::size_t>(K))
        RaiseErrorMessage(HC_Unexpected_Error,
                          "Discrete gamma rates: the rate array holds " + std::to_string(size) +
                              " values, fewer than the " + std::to_string(K) + " categories");
}

// shares[i] = integral of the step function of the fine rates (fine category m
// on [m/100, (m+1)/100)) over [i/K, (i+1)/K), for i = 0..K-1. Whole cells count
// with weight 1/100 and cut cells with the width of their part; a category that
// lies inside a single cell (possible only for K > 100) takes its width of that
// cell. For K <= 100 no category lies inside a single cell.
void BinFineRates(const TFineRates& fine, std::int32_t K, std::span<long double> shares) {
    const auto& bound = CellBounds();
    // s only moves forward, so one pass over the cells serves all categories. Holding it at 99
    // keeps bound[s + 1] within the table.
    int s = 0;
    for (int i = 0; i < K; ++i) {
        const long double lo = Quot(i, K);
        const long double hi = Quot(i + 1, K);
        while (lo >= bound[s] && s < 99)
            ++s;
        // For K = 4 and i = 1, lo is 0.25, the loop above stops at s = 26 and the cell is 25. Once
        // lo reaches 0.99, s is held at 99 and is itself the cell.
        const int cell = bound[s] > lo ? s - 1 : s; // the cell that holds lo
        long double sum;
        if (hi <= bound[cell + 1]) {
            sum = (hi - lo) * fine[cell];
        } else {
            // For K = 4 and i = 0, s is 1: this line takes 0.01 of fine[0], the loop adds cells 1
            // to 23, and the closing line adds 0.25 - 0.24 of fine[24]. The strict comparison in
            // the loop leaves the last cell to that closing line, so it is not counted twice.
            sum = (static_cast<long double>(bound[s]) - lo) * fine[s - 1];
            while (hi > bound[s + 1] && s < 99) {
                sum += fine[s] / 100.0L;
                ++s;
            }
            sum += (hi - static_cast<long double>(bound[s])) * fine[s];
        }
        shares[i] = sum;
    }
}

} // namespace

void FillLnAlphaGrid(TLnAlphaGrid& grid) {
    for (int j = 0; j < GammaGridSize; ++j)
        grid[j] = GammaTableData::LnAlphaConstants[j];
}

// The constants are stored by shape first and the table by fine category first, so that a row is
// one category's curve along the grid, as the splines need it.
void FillGammaRateTable(TGammaRateTable& table) {
    for (int j = 0; j < GammaGridSize; ++j)
        for (int k = 0; k < GammaFineCount; ++k)
            table[k][j] = GammaTableData::RateConstants[j][k];
}

// Solves the tridiagonal system of a natural cubic spline for each fine category. The stored M is
// one sixth of the second derivative at the knot, the scale InterpolateFineRates expects. The grid
// and rate table must be filled before.
void SetupRateSplines(TGammaTables& tables) {
    const TLnAlphaGrid& x = tables.LnAlphaGrid;
    std::array<long double, GammaGridSize> w{}; // interval widths
    std::array<long double, GammaGridSize> q{}; // pivots
    for (int k = 0; k < GammaFineCount; ++k) {
        const auto& y = tables.GammaRateTable[k];
        auto& M = tables.RateSplineTable[k];
        for (int j = 0; j < Last; ++j)
            w[j] = x[j + 1] - x[j];
        // The elimination below overwrites the pivots, so they must be set afresh for each
        // category.
        for (int j = 1; j < Last; ++j)
            q[j] = 2 * (x[j + 1] - x[j - 1]);
        long double prevSlope = (y[1] - y[0]) / w[0];
        for (int j = 1; j < Last; ++j) {
            const long double slope = (y[j + 1] - y[j]) / w[j];
            M[j] = slope - prevSlope;
            prevSlope = slope;
        }
        M[0] = 0;
        M[Last] = 0;
        M[1] -= w[0] * M[0];
        M[Last - 1] -= w[Last - 1] * M[Last];
        for (int j = 1; j < Last - 1; ++j) {
            const long double m = w[j] / q[j];
            M[j + 1] -= m * M[j];
            q[j + 1] -= m * w[j];
        }
        // Back substitution runs downwards because each M[j] needs the finished M[j + 1], starting
        // from the zero at the last knot.
        for (int j = Last - 1; j >= 1; --j)
            M[j] = (M[j] - w[j] * M[j + 1]) / q[j];
    }
}

namespace {

void SplitTable(const TGammaRateTable& from, TSplitTable& to) {
    for (int k = 0; k < GammaFineCount; ++k)
        for (int j = 0; j < GammaGridSize; ++j) {
            const long double v = from[k][j];
            const double hi = static_cast<double>(v);
            to.Hi[k][j] = hi;
            // The rounding error of the double above. With an 80-bit long double it has at most 11
            // significant bits, so Join gets the original value back.
            to.Lo[k][j] = static_cast<double>(v - hi); // exact
        }
}

// The value of a split table, exactly.
inline long double Join(const TSplitTable& t, int k, int j) {
    return static_cast<long double>(t.Hi[k][j]) + static_cast<long double>(t.Lo[k][j]);
}

} // namespace

void InitGammaFuncs(TGammaTables& tables) {
    FillLnAlphaGrid(tables.LnAlphaGrid);
    FillGammaRateTable(tables.GammaRateTable);
    SetupRateSplines(tables);
    SplitTable(tables.GammaRateTable, tables.SplitRates);
    SplitTable(tables.RateSplineTable, tables.SplitSplines);
}

const TGammaTables& GammaTables() {
    // Filled on first use; the language guarantees one thread fills it while any
    // other waits, and nothing writes it afterwards.
    static const TGammaTables tables = [] {
        TGammaTables t;
        InitGammaFuncs(t);
        return t;
    }();
    return tables;
}

// Refuses a shape that is not finite and positive before taking its logarithm: a NaN would slip
// past both range checks below, and infinity would pass as the grid's end.
void InterpolateFineRates(TFineRates& fine, long double alpha) {
    if (!std::isfinite(alpha) || alpha <= 0)
        RaiseInvalid("Invalid gamma shape parameter: ", alpha);
    const TGammaTables& tables = GammaTables();
    const TLnAlphaGrid& grid = tables.LnAlphaGrid;
    const TSplitTable& T = tables.SplitRates;
    const TSplitTable& S = tables.SplitSplines;

    // Shapes beyond the grid take the end values.
    long double x = std::log(alpha);
    if (x < grid[0])
        x = grid[0];
    else if (x > grid[Last])
        x = grid[Last];

    // Finds the first knot not below x, which exists because x was limited to the grid. The grid
    // must be ascending.
    int lo = 0;
    int hi = Last;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (grid[mid] >= x)
            hi = mid;
        else
            lo = mid + 1;
    }
    // A knot hit exactly is the right end of its interval (t = 1), except the first, which is the
    // left end (t = 0). Thus i + 1 never passes Last.
    const int i = lo == 0 ? 0 : lo - 1;
    const long double h = grid[i + 1] - grid[i];
    const long double t = (x - grid[i]) / h;
    const long double u = 1 - t;
    // The cubic terms vanish at t = 0 and t = 1, so the curve meets the table at the knots. At t =
    // 0.5 both are -0.375.
    const long double tc = t * (t * t - 1);
    const long double uc = u * (u * u - 1);
    const long double hh = h * h;
    for (int k = 0; k < GammaFineCount; ++k)
        fine[k] = (tc * Join(S, k, i + 1) + uc * Join(S, k, i)) * hh +
                  (u * Join(T, k, i) + t * Join(T, k, i + 1));
}

// Both the length and alpha are checked even when K is zero or less, and a failure leaves Rates
// untouched. Entries past K are not written.
void ComputeDiscreteGammaRates(std::int32_t K, std::span<long double> Rates, long double alpha) {
    CheckLength(K, Rates.size());
    TFineRates fine;
    InterpolateFineRates(fine, alpha);
    if (K <= 0)
        return;
    BinFineRates(fine, K, Rates);
    // A share is an integral over a width of 1/K, so multiplying by K gives the mean. If all fine
    // rates were 1, K = 4 would give shares of 0.25 and rates of 1.
    for (int i = 0; i < K; ++i)
        Rates[i] *= K;
}

namespace {

// The fit's work state: per category i, the binned table a (category shares of
// each grid column) and its spline coefficients along the grid.
class TShapeFit {
public:
    // Keeps a view of the rates and a reference to the grid, so both must outlive the fit.
    TShapeFit(std::int32_t K, std::span<const long double> rates, const TGammaTables& tables)
        : FK(K), FRates(rates), FGrid(tables.LnAlphaGrid),
          FA(static_cast<std::size_t>(K) * GammaGridSize), FB(FA.size()), FC(FA.size()),
          FD(FA.size()) {
        std::vector<long double> shares(static_cast<std::size_t>(K));
        TFineRates column;
        for (int j = 0; j < GammaGridSize; ++j) {
            for (int k = 0; k < GammaFineCount; ++k)
                column[k] = tables.GammaRateTable[k][j];
            BinFineRates(column, K, shares);
            for (int i = 0; i < K; ++i)
                FA[At(i, j)] = shares[i];
        }
        for (int i = 0; i < K; ++i)
            SetupCategorySpline(i);
    }

    long double Estimate() {
        int best = Last;
        long double bestError = GridError(Last);
        // Going down with a strict comparison, a tie keeps the larger shape. Knots 0 and 1 are not
        // tried as starts.
        for (int j = Last - 1; j >= 2; --j) {
            const long double e = GridError(j);
            if (e < bestError) {
                bestError = e;
                best = j;
            }
        }
        int index = best;
        long double alpha = std::exp(FGrid[index]);
        FT = 0;
        long double prevError = FitError(index);
        // The tolerance follows the size of the starting error: 0.03 gives 10^(-2 - 8) = 1e-10.
        // The branch for small errors also keeps log10 away from zero.
        const long double tolerance =
            prevError < 1e-4L
                ? 1e-12L
                : std::pow(10.0L, static_cast<int>(std::floor(std::log10(prevError))) - 8);
        for (int iter = 1; iter <= 100; ++iter) {
            const long double curvature = FitErrorCurvature(index);
            if (std::fabs(curvature) > 1e-12L) {
                // Newton's step on ln alpha. Slope and curvature both leave out the factor 2 of
                // the squared error's derivatives, which cancels here.
                long double x = std::log(alpha) - FitErrorSlope(index) / curvature;
                if (x > FGrid[Last])
                    x = FGrid[Last];
                else if (x < FGrid[0])
                    x = FGrid[0];
                alpha = std::exp(x);
            }
            // A step moves at most one interval, and alpha then restarts at the new left knot.
            // Between knots index - 1 and index the interval is kept and FT becomes negative.
            if (index < Last && alpha > std::exp(FGrid[index + 1])) {
                if (index < 97)
                    ++index;
                alpha = std::exp(FGrid[index]);
            } else if (index >= 1 && alpha < std::exp(FGrid[index - 1])) {
                if (index > 2)
                    --index;
                alpha = std::exp(FGrid[index]);
            }
            // FT and index must belong together, since the category functions read FT as the
            // offset from that knot; it is set before the error is taken.
            FT = std::log(alpha) - FGrid[index];
            const long double error = FitError(index);
            const long double change = prevError - error;
            prevError = error;
            if (std::fabs(change) < tolerance)
                break;
        }
        if (alpha < 0.05L)
            alpha = 0.05L;
        else if (alpha > 200.0L)
            alpha = 200.0L;
        return alpha;
    }

private:
    std::size_t At(int i, int j) const {
        return static_cast<std::size_t>(i) * GammaGridSize + static_cast<std::size_t>(j);
    }

    // Natural cubic spline through (grid[j], a[i][j]); on interval j the curve is
    // a + b t + c t^2 + d t^3. The piece at the last knot is constant (b = c =
    // d = 0), so a fit that starts there stays there.
    void SetupCategorySpline(int i) {
        std::array<long double, GammaGridSize> h{}, r{}, l{}, mu{}, z{};
        const auto y = [&](int j) { return FA[At(i, j)]; };
        const TLnAlphaGrid& x = FGrid;
        for (int j = 0; j < Last; ++j)
            h[j] = x[j + 1] - x[j];
        for (int j = 1; j < Last; ++j)
            r[j] = 3 / h[j] * (y(j + 1) - y(j)) - 3 / h[j - 1] * (y(j) - y(j - 1));
        l[0] = 1;
        mu[0] = 0;
        z[0] = 0;
        // Forward sweep of the tridiagonal system for c, half the second derivative; the loop
        // further down substitutes back from c = 0 at the last knot.
        for (int j = 1; j < Last; ++j) {
            l[j] = 2 * (x[j + 1] - x[j - 1]) - h[j - 1] * mu[j - 1];
            mu[j] = h[j] / l[j];
            z[j] = (r[j] - h[j - 1] * z[j - 1]) / l[j];
        }
        l[Last] = 1;
        z[Last] = 0;
        FC[At(i, Last)] = 0;
        FB[At(i, Last)] = 0;
        FD[At(i, Last)] = 0;
        for (int j = Last - 1; j >= 0; --j) {
            const long double cNext = FC[At(i, j + 1)];
            const long double c = z[j] - mu[j] * cNext;
            FC[At(i, j)] = c;
            FB[At(i, j)] = (y(j + 1) - y(j)) / h[j] - h[j] * (cNext + 2 * c) / 3;
            FD[At(i, j)] = (cNext - c) / 3 / h[j];
        }
    }

    long double GridError(int j) const {
        long double sum = 0;
        for (int i = 0; i < FK; ++i) {
            const long double diff = FK * FA[At(i, j)] - FRates[i];
            sum += diff * diff;
        }
        return sum;
    }

    // Evaluates the cubic at FT and scales the share to a rate. The spline can dip below zero
    // between knots, so a negative value becomes 0.
    long double CategoryRate(int i, int j) const {
        const std::size_t n = At(i, j);
        const long double v = FK * (((FD[n] * FT + FC[n]) * FT + FB[n]) * FT + FA[n]);
        return v < 0 ? 0 : v;
    }
    long double CategoryRateSlope(int i, int j) const {
        const std::size_t n = At(i, j);
        return FK * ((3 * FD[n] * FT + 2 * FC[n]) * FT + FB[n]);
    }
    long double CategoryRateCurvature(int i, int j) const {
        const std::size_t n = At(i, j);
        return FK * (6 * FD[n] * FT + 2 * FC[n]);
    }
    long double FitError(int j) const {
        long double sum = 0;
        for (int i = 0; i < FK; ++i) {
            const long double diff = CategoryRate(i, j) - FRates[i];
            sum += diff * diff;
        }
        return sum;
    }
    long double FitErrorSlope(int j) const {
        long double sum = 0;
        for (int i = 0; i < FK; ++i)
            sum += (CategoryRate(i, j) - FRates[i]) * CategoryRateSlope(i, j);
        return sum;
    }
    long double FitErrorCurvature(int j) const {
        long double sum = 0;
        for (int i = 0; i < FK; ++i) {
            const long double slope = CategoryRateSlope(i, j);
            sum += (CategoryRate(i, j) - FRates[i]) * CategoryRateCurvature(i, j) + slope * slope;
        }
        return sum;
    }

    const std::int32_t FK;
    const std::span<const long double> FRates;
    const TLnAlphaGrid& FGrid;
    // FB, FC and FD take their size from FA, so FA must stay declared first.
    std::vector<long double> FA, FB, FC, FD; // [i * 100 + j]
    long double FT = 0;                      // offset from the current interval's left knot
};

} // namespace

// With no categories every error is 0, so the fit stays at the last knot and returns its shape,
// limited to 0.05 to 200.
long double EstimateGammaParameter(std::int32_t K, std::span<const long double> Rates) {
    const std::int32_t n = K > 0 ? K : 0;
    CheckLength(n, Rates.size());
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(Rates[i]))
            RaiseInvalid("Invalid category rate for the gamma shape fit: ", Rates[i]);
    TShapeFit fit(n, Rates, GammaTables());
    return fit.Estimate();
}

} // namespace zelk
