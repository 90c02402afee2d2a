/*
 * Checks the table of gamma rates and the grid of shape logarithms that belongs to it. The table
 * is read as T[k][j]: k is the row, along which the values of one column rise, and j is the
 * column, which has the same index as the shape in the grid. The tests go from what holds for the
 * whole table (mean, order, range, distinct values, the course of each row) to sample values and a
 * fixture file. Each of them only reads the table, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include "gamma/GammaFuncs.h"
#include "tests/gamma/GammaFixture.h"

namespace zelk {

namespace {

TEST(GammaTable, GridHoldsTheRoundedLogarithmsOfTheShapes) {
    const TLnAlphaGrid& grid = LnAlphaGrid();
    // These are compared exactly, so the grid has to hold the logarithm already rounded to 12
    // decimals, not one computed at run time.
    const std::pair<int, long double> samples[] = {
        {0, -3.218875824868L}, {1, -3.132232427298L}, {8, -2.525728644308L}, {40, 0.246860077932L},
        {72, 3.019448800171L}, {98, 5.272177136991L}, {99, 5.358820534561L}};
    for (const auto& [j, v] : samples)
        EXPECT_EQ(grid[j], v) << j;
    for (int j = 0; j < GammaGridSize; ++j) {
        // Eight columns double the shape: column 40 stands for 0.04 * 2^5 = 1.28. Rounding a
        // logarithm to 12 decimals moves it by at most 5e-13, which exp turns into about the same
        // relative error.
        const long double alpha = 0.04L * std::pow(2.0L, j / 8.0L);
        EXPECT_NEAR(std::exp(grid[j]) / alpha, 1.0L, 5e-13L) << j;
    }
}

TEST(GammaTable, EveryColumnAveragesOneAndIncreasesStrictly) {
    const TGammaRateTable& T = GammaRateTable();
    for (int j = 0; j < GammaGridSize; ++j) {
        long double sum = 0;
        for (int k = 0; k < GammaFineCount; ++k) {
            sum += T[k][j];
        }
        for (int k = 1; k < GammaFineCount; ++k)
            EXPECT_GT(T[k][j], T[k - 1][j]) << k << "," << j;
        // A sum of 100 over the 100 rows is a mean rate of 1.
        EXPECT_NEAR(sum, 100.0L, 1e-8L) << j;
    }
}

TEST(GammaTable, ValuesArePositiveNormalDistinctAndNeedDoubleRange) {
    const TGammaRateTable& T = GammaRateTable();
    std::vector<long double> all;
    std::vector<std::pair<int, int>> belowSingle;
    for (int k = 0; k < GammaFineCount; ++k)
        for (int j = 0; j < GammaGridSize; ++j) {
            EXPECT_GE(T[k][j], DBL_MIN);
            all.push_back(T[k][j]);
            // T[2][0], about 6.1e-38, lies just above FLT_MIN (about 1.2e-38) and so is not
            // listed. The loops run row by row, which gives the order of the expected list.
            if (T[k][j] < FLT_MIN)
                belowSingle.emplace_back(k, j);
        }
    std::sort(all.begin(), all.end());
    // After sorting, equal values would be neighbours, so this covers the whole table and not just
    // one column.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.front(), T[0][0]);
    EXPECT_EQ(all.back(), T[99][0]);
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 1}, {0, 2},
                                                       {0, 3}, {1, 0}, {1, 1}};
    EXPECT_EQ(belowSingle, expected);
}

TEST(GammaTable, RowsRiseFallOrTurnOnce) {
    const TGammaRateTable& T = GammaRateTable();
    int previousTurn = GammaGridSize;
    for (int k = 0; k < GammaFineCount; ++k) {
        // A row that never falls keeps the last column as its turn, and the loop that checks the
        // fall then has nothing to do.
        int turn = GammaGridSize - 1; // first j with T[k][j+1] < T[k][j]
        for (int j = 0; j + 1 < GammaGridSize; ++j)
            if (T[k][j + 1] < T[k][j]) {
                turn = j;
                break;
            }
        for (int j = turn; j + 1 < GammaGridSize; ++j)
            EXPECT_LT(T[k][j + 1], T[k][j]) << k << "," << j;
        if (k <= 51) {
            EXPECT_EQ(turn, GammaGridSize - 1) << k;
        } else if (k >= 97) {
            EXPECT_EQ(turn, 0) << k;
        } else {
            // From row 52 to row 96 the turn may stay or move left, but not right. The start value
            // GammaGridSize lets row 52 pass with any turn.
            EXPECT_LE(turn, previousTurn) << k;
            previousTurn = turn;
        }
    }
    // the turn of row 52 is at column 92, that of row 96 at column 4
    EXPECT_GT(T[52][92], T[52][91]);
    EXPECT_LT(T[52][93], T[52][92]);
    EXPECT_GT(T[96][4], T[96][3]);
    EXPECT_LT(T[96][5], T[96][4]);
}

TEST(GammaTable, SampleValuesAgreeWithTheRuleWithinOnePartIn1e5) {
    // The shapes of these columns are 0.04, 0.08, about 0.247, 1.28, 20.48 and about 212.
    const int columns[] = {0, 8, 21, 40, 72, 99};
    const struct {
        int row;
        long double values[6];
    } samples[] = {
        {0, {3.62422e-50L, 1.86966e-25L, 5.71684e-9L, 0.013630508L, 0.515292629L, 0.828967824L}},
        {1, {2.43218e-42L, 2.16604e-21L, 1.88444e-7L, 0.033153083L, 0.579269336L, 0.855779361L}},
        {2, {6.14177e-38L, 3.46304e-19L, 1.09691e-6L, 0.050170776L, 0.613770458L, 0.869605833L}},
        {49, {3.46381e-7L, 0.001146899L, 0.163176932L, 0.745709501L, 0.981033654L, 0.997573053L}},
        {50, {5.70425e-7L, 0.001472275L, 0.177443035L, 0.764385289L, 0.986520423L, 0.999291269L}},
        {98, {18.87167807L, 14.89983794L, 8.700497871L, 3.792861905L, 1.544385013L, 1.156185549L}},
        {99, {39.42310254L, 26.29151032L, 12.93091605L, 4.826195143L, 1.680776960L, 1.190030319L}},
    };
    const TGammaRateTable& T = GammaRateTable();
    for (const auto& s : samples)
        for (int c = 0; c < 6; ++c)
            EXPECT_NEAR(T[s.row][columns[c]] / s.values[c], 1.0L, 1e-5L)
                << s.row << "," << columns[c];
    // alpha 0.04: row 0 is a quarter of the first bound Q(0.01), not its half
    // and not the conditional mean 5.58e-51
    EXPECT_NEAR(T[0][0] / (1.449689585e-49L / 4), 1.0L, 1e-5L);
    // alpha 1.28: the rule's values of the worked example
    // (held to 9 decimals)
    EXPECT_NEAR(T[0][40], 0.01363050847L, 5e-10L);
    EXPECT_NEAR(T[49][40], 0.7457094948L, 5e-10L);
    EXPECT_NEAR(T[50][40], 0.7643852810L, 5e-10L);
    EXPECT_NEAR(T[98][40], 3.792861931L, 5e-10L);
    EXPECT_NEAR(T[99][40], 4.826191119L, 1e-9L);
}

// Unrounded values of the rule for a few columns, from the quantiles of the
// gamma distribution (tools/gamma_table/generate.py).
TEST(GammaTable, HeldValuesAreTheRuleRoundedToTenDigits) {
    const TGammaRateTable& T = GammaRateTable();
    const auto rows = ReadGammaFixture("rule_columns.txt");
    ASSERT_EQ(rows.size(), 600u);
    for (const auto& r : rows) {
        // The fixture gives the column first and the row second, the reverse of the table's
        // indices.
        const int j = static_cast<int>(r[0]);
        const int k = static_cast<int>(r[1]);
        const long double held = T[k][j];
        // at most 10 significant digits, half a unit of the last place
        const long double unit = held >= 10 ? 5e-9L : held >= 0.001L ? 5e-10L : held * 5e-6L;
        EXPECT_LE(std::fabs(held - static_cast<long double>(r[2])), unit * 1.0001L)
            << k << "," << j;
    }
    for (int j = 0; j < GammaGridSize; ++j) {
        long double sum = 0;
        for (int k = 0; k < 99; ++k)
            sum += T[k][j];
        EXPECT_NEAR(T[99][j], 100 - sum, 1e-8L) << j;
    }
}

} // namespace

} // namespace zelk
