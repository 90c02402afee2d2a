/*
 * Tests the discrete gamma rates and the fit that recovers the shape from them. Rates for K
 * categories come from a table of 100 fine categories, interpolated by splines along the logarithm
 * of the shape and then averaged over each category. The tests follow that path: first the
 * splines, then the category rates against fixture files, worked values and limits, and finally
 * the fit, mostly by feeding it computed rates and comparing the shape it returns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "core/ZelkUtils_NV.h"
#include "gamma/GammaFuncs.h"
#include "tests/gamma/GammaFixture.h"

namespace zelk {

namespace {

std::vector<long double> Rates(int K, long double alpha) {
    std::vector<long double> r(static_cast<std::size_t>(K));
    ComputeDiscreteGammaRates(K, r, alpha);
    return r;
}

long double Mean(const std::vector<long double>& v) {
    long double sum = 0;
    for (const long double x : v)
        sum += x;
    return sum / static_cast<long double>(v.size());
}

long double GridAlpha(int j) {
    return std::exp(LnAlphaGrid()[j]);
}

// Near within tol, absolute or relative where that is larger.
::testing::AssertionResult Near(long double actual, long double expected, long double tol) {
    // A NaN makes the comparison false and is therefore reported as a failure.
    if (std::fabs(actual - expected) <= tol * std::max(1.0L, std::fabs(expected)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " vs " << expected;
}

// ---- splines -------------------------------------------------------------------

TEST(GammaSplines, AreNaturalAndSumToNearlyZeroPerColumn) {
    const TGammaRateTable& S = RateSplineTable();
    for (int j = 0; j < GammaGridSize; ++j) {
        long double sum = 0;
        for (int k = 0; k < GammaFineCount; ++k)
            sum += S[k][j];
        // The rates of a column have a mean of 1 at each shape, so their sum is constant. Splines
        // are linear in their data, so the curvatures of the rows have to cancel, up to the
        // rounding of the table.
        EXPECT_LT(std::fabs(sum), 1e-5L) << j;
    }
    for (int k = 0; k < GammaFineCount; ++k) {
        // Zero curvature at both ends is what makes the spline natural.
        EXPECT_EQ(S[k][0], 0.0L);
        EXPECT_EQ(S[k][99], 0.0L);
    }
}

TEST(GammaSplines, PassThroughTheTableAtTheGridShapes) {
    const TGammaRateTable& T = GammaRateTable();
    TFineRates fine;
    // Includes both ends of the grid, where a shape has a neighbouring interval on one side only.
    for (const int j : {0, 1, 8, 40, 72, 98, 99}) {
        // The shape goes through exp and back through a logarithm, so the result is compared with
        // a tolerance and not for equality.
        InterpolateFineRates(fine, GridAlpha(j));
        for (int k = 0; k < GammaFineCount; ++k)
            EXPECT_TRUE(Near(fine[k], T[k][j], 1e-15L)) << k << "," << j;
    }
}

// The splines interpolate the rates themselves; for the smallest shapes the
// lowest rows span many orders of magnitude, and the cubic dips a little below
// zero there. Such values are passed on unchanged.
TEST(GammaSplines, CubicDipsSlightlyBelowZeroForTheSmallestShapes) {
    TFineRates fine;
    long double lowest = 0;
    int highestNegativeRow = -1;
    for (int n = 0; n <= 200; ++n) {
        // Steps evenly in the logarithm from 0.0401 to 0.1, so that many samples fall between the
        // grid shapes, where the dips occur.
        InterpolateFineRates(fine, 0.0401L * std::pow(0.1L / 0.0401L, n / 200.0L));
        for (int k = 0; k < GammaFineCount; ++k)
            if (fine[k] < 0) {
                lowest = std::min(lowest, fine[k]);
                highestNegativeRow = std::max(highestNegativeRow, k);
            }
    }
    EXPECT_LT(lowest, 0.0L);
    // The bounds record how deep and how far up the rows the dips go. Code that uses fine rates
    // must accept tiny negative values.
    EXPECT_GT(lowest, -2e-19L);
    EXPECT_LE(highestNegativeRow, 13);
    InterpolateFineRates(fine, 0.05L);
    EXPECT_LT(*std::min_element(fine.begin(), fine.end()), 0.0L);
    EXPECT_LT(Rates(16, 0.0402L)[0], 1e-18L);
}

// ---- category rates ------------------------------------------------------------

// The reference is computed independently (scipy's natural spline along
// ln(alpha) through the held table, then the exact step integral over each
// category), for alpha from 0.05 to 200 and K from 1 to 200.
TEST(GammaRates, AgreeWithTheIndependentReference) {
    const auto rows = ReadGammaFixture("reference_rates.txt");
    std::map<std::pair<double, int>, std::vector<double>> cases;
    // Rows are grouped by shape and K in file order, so the rates of a case must be listed by
    // ascending category. The shape can serve as a map key because equal text parses to the same
    // double.
    for (const auto& r : rows)
        cases[{r[0], static_cast<int>(r[1])}].push_back(r[3]);
    // A shortened fixture would otherwise pass with fewer cases.
    ASSERT_EQ(cases.size(), 56u);
    for (const auto& [key, expected] : cases) {
        const auto [alpha, K] = key;
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(K));
        const auto got = Rates(K, alpha);
        for (int i = 0; i < K; ++i)
            EXPECT_TRUE(Near(got[i], expected[i], 1e-6L))
                << "alpha " << alpha << " K " << K << " i " << i;
        EXPECT_NEAR(Mean(got), 1.0L, 1e-10L) << "alpha " << alpha << " K " << K;
    }
}

TEST(GammaRates, WorkedExamples) {
    const struct {
        long double alpha;
        std::vector<long double> rates;
    } cases[] = {
        {0.5L, {0.03341L, 0.2520L, 0.8204L, 2.894L}},
        {1.0L, {0.1370L, 0.4768L, 1.000L, 2.386L}},
        {2.0L, {0.2549L, 0.5492L, 0.8427L, 1.231L, 2.122L}},
    };
    for (const auto& c : cases) {
        const int K = static_cast<int>(c.rates.size());
        const auto got = Rates(K, c.alpha);
        for (int i = 0; i < K; ++i) {
            // four significant digits: half a unit of the fourth
            const long double unit = std::pow(10.0L, std::floor(std::log10(c.rates[i])) - 3);
            // For 2.894 the unit is 10^(0 - 3) = 0.001, which allows 0.0005; for 0.2520 it is
            // 0.0001, which allows 0.00005.
            EXPECT_NEAR(got[i], c.rates[i], 0.5L * unit) << c.alpha << " " << i;
        }
    }
}

TEST(GammaRates, OneHundredCategoriesAreTheFineRatesAndOneIsTheirMean) {
    TFineRates fine;
    for (const long double alpha : {0.0402L, 0.31L, 1.28L, 7.7L, 150.0L}) {
        InterpolateFineRates(fine, alpha);
        const auto hundred = Rates(100, alpha);
        for (int k = 0; k < 100; ++k)
            EXPECT_NEAR(hundred[k], fine[k], 1e-13L * std::fabs(fine[k]) + 1e-30L) << k;
        const auto one = Rates(1, alpha);
        EXPECT_NEAR(one[0], 1.0L, 1e-10L) << alpha;
    }
}

// Beyond 100 categories a category can lie inside one fine category; it then
// takes that fine category's rate (the literal binning went wrong there).
TEST(GammaRates, MoreCategoriesThanFineOnesTakeTheRatesOfTheirFineCategory) {
    TFineRates fine;
    for (const long double alpha : {0.05L, 0.9L, 200.0L}) {
        InterpolateFineRates(fine, alpha);
        const auto r = Rates(200, alpha);
        for (int n = 0; n < 100; ++n) {
            // Each fine category covers exactly two of the 200, so both take its rate.
            EXPECT_NEAR(r[2 * n], fine[n], 1e-13L * std::fabs(fine[n]) + 1e-30L) << n;
            EXPECT_NEAR(r[2 * n + 1], fine[n], 1e-13L * std::fabs(fine[n]) + 1e-30L) << n;
        }
        const auto r150 = Rates(150, alpha);
        // With 150 categories each is two thirds of a fine one wide, and some straddle a border:
        // category 1 runs from 0.667 to 1.333 and mixes fine rates 0 and 1. Averages of ascending
        // rates must ascend too; the slack of 1e-18 covers the dips below zero.
        for (int i = 1; i < 150; ++i)
            EXPECT_GE(r150[i], r150[i - 1] - 1e-18L) << i;
        EXPECT_GT(r150[0], -1e-18L);
        EXPECT_NEAR(Mean(r150), 1.0L, 1e-10L);
    }
}

TEST(GammaRates, WriteOnlyTheFirstKElements) {
    for (const int K : {-3, 0, 1, 4, 100, 150}) {
        // The filler -7 cannot be a rate, so an element that still holds it was not written. With
        // K at 0 or below, nothing may be written.
        std::vector<long double> r(160, -7.0L);
        ComputeDiscreteGammaRates(K, r, 0.8L);
        for (int i = 0; i < 160; ++i)
            EXPECT_EQ(r[i] == -7.0L, i >= K) << K << " " << i;
    }
}

TEST(GammaRates, ShapesBeyondTheGridTakeItsEnds) {
    // Exact equality is meant: outside the grid the shape is replaced by the end of the grid, not
    // extrapolated.
    EXPECT_EQ(Rates(4, 0.001L), Rates(4, GridAlpha(0)));
    EXPECT_EQ(Rates(4, 0.04L), Rates(4, GridAlpha(0)));
    EXPECT_EQ(Rates(7, 1e6L), Rates(7, GridAlpha(99)));
    // This is the upper end of the grid by formula, about 212.5.
    EXPECT_EQ(Rates(7, 0.04L * std::pow(2.0L, 99 / 8.0L)), Rates(7, GridAlpha(99)));
    for (const long double a : {0.001L, 1e6L})
        EXPECT_NEAR(Mean(Rates(16, a)), 1.0L, 1e-10L);
}

TEST(GammaRates, AShapeThatIsNotPositiveAndFiniteIsAnError) {
    const std::pair<long double, const char*> cases[] = {
        {0.0L, "0"},
        {-2.5L, "-2.5"},
        {std::numeric_limits<long double>::infinity(), "inf"},
        {std::numeric_limits<long double>::quiet_NaN(), "nan"}};
    for (const auto& [alpha, text] : cases) {
        std::vector<long double> r(4, 3.0L);
        try {
            ComputeDiscreteGammaRates(4, r, alpha);
            ADD_FAILURE() << text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), std::string("Invalid gamma shape parameter: ") + text);
        }
        // The shape is checked before the first write, so a failed call leaves the caller's array
        // as it was.
        EXPECT_EQ(r, std::vector<long double>(4, 3.0L));
    }
}

TEST(GammaRates, AnArrayShorterThanKIsAnError) {
    std::vector<long double> r(3);
    EXPECT_THROW(ComputeDiscreteGammaRates(4, r, 1.0L), Exception);
}

// Against the exact conditional means of the categories (incomplete gamma
// function), the method is an approximation: the table's rule uses bound
// averages, not means. The bounds below are those measured over alpha 0.08..199.
TEST(GammaRates, ApproximateTheExactCategoryMeans) {
    const auto rows = ReadGammaFixture("category_means.txt");
    std::map<int, std::pair<long double, long double>> worst; // K -> (abs, rel)
    std::map<std::pair<double, int>, std::vector<double>> cases;
    for (const auto& r : rows)
        cases[{r[0], static_cast<int>(r[1])}].push_back(r[3]);
    for (const auto& [key, means] : cases) {
        const auto [alpha, K] = key;
        const auto got = Rates(K, alpha);
        for (int i = 0; i < K; ++i) {
            const long double diff = std::fabs(got[i] - means[i]);
            auto& w = worst[K];
            w.first = std::max(w.first, diff);
            // The relative error divides by the exact mean, so it is largest where the rates are
            // tiny. That is why the bound for K = 16 exceeds 1 while the absolute error stays
            // below 0.025.
            w.second = std::max(w.second, diff / means[i]);
        }
    }
    EXPECT_LT(worst[4].first, 2.5e-4L);
    EXPECT_LT(worst[4].second, 0.025L);
    EXPECT_LT(worst[16].first, 0.025L);
    EXPECT_LT(worst[16].second, 1.1L);
    for (const auto& [K, w] : worst)
        std::printf("K=%d: max abs %.3Lg, max rel %.3Lg\n", K, w.first, w.second);
}

TEST(GammaRates, FirstUseFromSeveralThreadsGivesTheSameRates) {
    // Each test runs in a process of its own, so the tables are filled here.
    const long double alphas[] = {0.07L, 0.6L, 3.0L, 90.0L};
    std::vector<std::vector<long double>> got(4);
    std::vector<std::thread> threads;
    // Each thread writes only its own element of a vector that is already full size, so no lock is
    // needed. The index is captured by value because the loop goes on changing n.
    for (int n = 0; n < 4; ++n)
        threads.emplace_back([&, n] { got[n] = Rates(8, alphas[n]); });
    for (auto& t : threads)
        t.join();
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(got[n], Rates(8, alphas[n]));
}

// ---- shape fit -----------------------------------------------------------------

TEST(GammaFit, RecoversTheShapeOfGridColumns) {
    for (const int K : {2, 4, 5, 12}) {
        for (const int j : {3, 10, 40, 77, 98}) {
            const long double alpha = GridAlpha(j);
            // Dividing by the true shape makes the tolerance relative, so one bound serves small
            // and large shapes.
            EXPECT_NEAR(EstimateGammaParameter(K, Rates(K, alpha)) / alpha, 1.0L, 1e-9L)
                << K << " " << j;
        }
        // Column 2 lies below 0.05, the smallest shape the fit returns, so the result is that
        // limit and not the shape that produced the rates.
        EXPECT_EQ(EstimateGammaParameter(K, Rates(K, GridAlpha(2))), 0.05L);
    }
    EXPECT_NEAR(EstimateGammaParameter(4, Rates(4, GridAlpha(98))), 194.84L, 0.01L);
}

TEST(GammaFit, ForwardAndBack) {
    // Includes a K above 100, where some categories lie inside a single fine one.
    for (const int K : {4, 8, 16, 150}) {
        for (int n = 0; n <= 24; ++n) {
            // Evenly spaced in the logarithm: n = 12 gives 0.05 * sqrt(4000), about 3.16.
            const long double alpha0 = 0.05L * std::pow(4000.0L, n / 24.0L); // 0.05..200
            const long double alpha = EstimateGammaParameter(K, Rates(K, alpha0));
            EXPECT_NEAR(alpha / alpha0, 1.0L, 1e-4L) << "K " << K << " alpha " << alpha0;
        }
    }
}

TEST(GammaFit, RecoversTheShapeFromExactCategoryMeans) {
    const auto rows = ReadGammaFixture("category_means.txt");
    std::map<std::pair<double, int>, std::vector<long double>> cases;
    for (const auto& r : rows)
        cases[{r[0], static_cast<int>(r[1])}].push_back(r[3]);
    for (const auto& [key, means] : cases) {
        const auto [alpha0, K] = key;
        // The method's rates stray further from the exact means at K = 16 than at K = 4, so the
        // fitted shape is allowed a larger error there.
        const long double tol = K == 4 ? 1e-3L : 1e-2L;
        EXPECT_NEAR(EstimateGammaParameter(K, means) / alpha0, 1.0L, tol)
            << "K " << K << " alpha " << alpha0;
    }
}

TEST(GammaFit, EdgeCases) {
    // Without categories there is nothing to fit, and the upper limit is returned instead of an
    // error.
    EXPECT_EQ(EstimateGammaParameter(0, {}), 200.0L);
    EXPECT_EQ(EstimateGammaParameter(-1, {}), 200.0L);
    // All the rate in one category is the most uneven case with a mean of 1 and drives the fit to
    // its lower limit. Equal rates are the opposite extreme and drive it to the upper one.
    const std::vector<long double> lopsided = {0, 0, 0, 4};
    EXPECT_EQ(EstimateGammaParameter(4, lopsided), 0.05L);
    const std::vector<long double> flat(6, 1.0L);
    EXPECT_EQ(EstimateGammaParameter(6, flat), 200.0L);
    // by position: reversed rates are not the same fit
    auto r = Rates(4, 0.7L);
    std::reverse(r.begin(), r.end());
    EXPECT_GT(std::fabs(EstimateGammaParameter(4, r) - 0.7L), 0.1L);
}

TEST(GammaFit, RatesThatAreNotFiniteOrTooFewAreAnError) {
    std::vector<long double> r = Rates(4, 1.0L);
    r[2] = std::numeric_limits<long double>::quiet_NaN();
    EXPECT_THROW(EstimateGammaParameter(4, r), Exception);
    // Four rates for K = 5 are refused.
    EXPECT_THROW(EstimateGammaParameter(5, Rates(4, 1.0L)), Exception);
}

} // namespace

} // namespace zelk
