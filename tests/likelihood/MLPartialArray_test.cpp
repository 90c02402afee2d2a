#include "likelihood/MLPartialArray.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zelk::test {
namespace {

// The ten bytes of an extended value: equal bytes, equal value to the last
// bit (the sign of a zero and a NaN's payload included).
bool SameBits(long double a, long double b) {
    return std::memcmp(&a, &b, 10) == 0;
}

struct TRowCase {
    const char* name;
    std::vector<long double> values;
    bool extended;
};
void PrintTo(const TRowCase& c, std::ostream* os) {
    *os << c.name;
}

class MLPartialArrayRows : public ::testing::TestWithParam<TRowCase> {};

TEST_P(MLPartialArrayRows, GiveBackEveryValueToTheLastBit) {
    const TRowCase& c = GetParam();
    const std::size_t n = c.values.size();
    TPartialArray a;
    a.Assign(3, n, 0.5L);
    a.WriteRow(1, c.values.data());
    EXPECT_EQ(a.IsExtendedRow(1), c.extended);
    EXPECT_FALSE(a.IsExtendedRow(0));
    EXPECT_FALSE(a.IsExtendedRow(2));
    std::vector<long double> back(n);
    a.ReadRow(1, back.data());
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_TRUE(SameBits(back[i], c.values[i])) << i;
        EXPECT_TRUE(SameBits(a[n + i], c.values[i])) << i;
        EXPECT_EQ(a[i], 0.5L);
        EXPECT_EQ(a[2 * n + i], 0.5L);
    }
    // A row written value by value as pairs is the same when each is exact.
    if (!c.extended) {
        TPartialArray b;
        b.Resize(1, n);
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_TRUE(StorePair(b.Row(0)[i], c.values[i]));
        b.MarkPairs(0);
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_TRUE(SameBits(b[i], c.values[i])) << i;
    }
}

const long double Third = 1.0L / 3.0L;
const long double Nan = std::numeric_limits<long double>::quiet_NaN();
const long double Inf = std::numeric_limits<long double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Values, MLPartialArrayRows,
    ::testing::Values(
        TRowCase{"FullMantissas", {Third, 0.1L, 1.0L - 0x1p-64L, 0.25L}, false},
        TRowCase{"SignedZeros", {0.0L, -0.0L, Third, -Third}, false},
        // 2^-1010 and the value just below it still split exactly.
        TRowCase{"LowEdge", {0x1p-1010L, 0x1.fffffffffffffffep-1011L, 1e-300L, 0.5L}, false},
        TRowCase{"LargestDoubles", {0x1.fffffffffffffp+1023L, -0x1p+1000L, 1.0L, 2.0L}, false},
        TRowCase{"BelowTheDoubleRange", {0.5L, 1e-310L * Third, 0.25L, 0.125L}, true},
        TRowCase{"FarBelow", {1e-4000L, Third, 0.0L, 1.0L}, true},
        TRowCase{"AboveTheDoubleRange", {1e400L, 1.0L, 1.0L, 1.0L}, true},
        TRowCase{"NotFinite", {Nan, Inf, -Inf, 1.0L}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// WriteScaledRow: the values read back, whether the row is marked, and the
// powers of two it carries, from values that carry powers already.
struct TScaledCase {
    const char* name;
    std::vector<long double> values;
    std::int32_t powers;
    std::vector<long double> back;
    bool extended;
    std::int32_t carried;
};
void PrintTo(const TScaledCase& c, std::ostream* os) {
    *os << c.name;
}

class MLPartialArrayScaledRows : public ::testing::TestWithParam<TScaledCase> {};

TEST_P(MLPartialArrayScaledRows, KeepTheirValuesTimesTheirPowersOfTwo) {
    const TScaledCase& c = GetParam();
    const std::size_t n = c.values.size();
    TPartialArray a;
    a.Assign(3, n, 0.5L);
    a.WriteScaledRow(1, c.values.data(), c.powers);
    EXPECT_EQ(a.IsExtendedRow(1), c.extended);
    EXPECT_EQ(a.Powers(1), c.carried);
    EXPECT_EQ(a.Powers(0), 0);
    std::vector<long double> back(n);
    a.ReadRow(1, back.data());
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_TRUE(SameBits(back[i], c.back[i])) << i << ": " << static_cast<double>(back[i]);
    // The same row written again as pairs carries nothing.
    const std::vector<long double> ones(n, 1.0L);
    a.WriteScaledRow(1, ones.data(), 0);
    EXPECT_FALSE(a.IsExtendedRow(1));
    EXPECT_EQ(a.Powers(1), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Values, MLPartialArrayScaledRows,
    ::testing::Values(
        TScaledCase{"Pairs", {Third, 0.25L}, 0, {Third, 0.25L}, false, 0},
        // Far below the double range but above 2^-4096: as they are.
        TScaledCase{"AboveTheFloor", {0x1p-4096L, 1e-1300L}, 0, {0x1p-4096L, 1e-1300L}, true, 0},
        // The largest, 1.5 x 2^-5000, is brought to 0.75; the rest follow
        // exactly, a value far below the normal range and zero included.
        TScaledCase{"BelowTheFloor",
                    {0x1.8p-5000L, Third * 0x1p-5002L, 0x1p-16440L, 0.0L},
                    0,
                    {0.75L, Third * 0x1p-3L, 0x1p-11441L, 0.0L},
                    true,
                    4999},
        // Powers carried by the inputs are kept, with or without the row's own.
        TScaledCase{"CarriedOnly", {0.5L, 0.25L}, 7, {0.5L, 0.25L}, true, 7},
        TScaledCase{"CarriedAndOwn", {0x1p-4097L, 0x1p-4098L}, 100, {0.5L, 0.25L}, true, 4196},
        TScaledCase{"NotANumberPassedOver", {Nan, 0x1p-6000L}, 0, {Nan, 0.5L}, true, 5999},
        TScaledCase{"ZerosStayPairs", {0.0L, 0.0L}, 0, {0.0L, 0.0L}, false, 0},
        // A largest value below the normal range has lost digits.
        TScaledCase{"BelowTheNormalRange", {0x1p-16400L, 0.0L}, 0, {Nan, Nan}, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// WriteScaledRow on a row of two categories of two states: the values read
// back, the powers common to the categories and each category's offset.
struct TCategoryCase {
    const char* name;
    std::vector<long double> values;
    std::int32_t powers;
    std::vector<std::int64_t> offsets; // carried by the inputs
    std::vector<long double> back;
    std::int32_t carried;
    std::vector<std::int32_t> own; // empty: the row has none
};
void PrintTo(const TCategoryCase& c, std::ostream* os) {
    *os << c.name;
}

class MLPartialArrayCategories : public ::testing::TestWithParam<TCategoryCase> {};

TEST_P(MLPartialArrayCategories, ScaleEachCategoryFarBelowTheLargestOnItsOwn) {
    const TCategoryCase& c = GetParam();
    TPartialArray a;
    a.Assign(3, 4, 0.5L);
    a.WriteScaledRow(1, c.values.data(), c.powers, c.offsets, 2);
    EXPECT_TRUE(a.IsExtendedRow(1));
    EXPECT_EQ(a.Powers(1), c.carried);
    EXPECT_EQ(a.HasOffsets(1), !c.own.empty());
    const std::vector<std::int32_t> own = {a.Offset(1, 0), a.Offset(1, 1)};
    EXPECT_EQ(own, c.own.empty() ? std::vector<std::int32_t>(2, 0) : c.own);
    EXPECT_FALSE(a.HasOffsets(0));
    std::vector<long double> back(4);
    a.ReadRow(1, back.data());
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(SameBits(back[i], c.back[i])) << i << ": " << static_cast<double>(back[i]);
    // Written again as pairs, the row carries nothing.
    const std::vector<long double> ones(4, 1.0L);
    a.WriteScaledRow(1, ones.data(), 0, {}, 2);
    EXPECT_FALSE(a.IsExtendedRow(1));
    EXPECT_FALSE(a.HasOffsets(1));
}

const long double NaN = std::numeric_limits<long double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Values, MLPartialArrayCategories,
                         ::testing::Values(
                             // Within 2^-4096 of the largest: as a row of one category.
                             TCategoryCase{"WithinTheFloor",
                                           {0.5L, 0.25L, 0x1p-4000L, 0x1p-4001L},
                                           0,
                                           {},
                                           {0.5L, 0.25L, 0x1p-4000L, 0x1p-4001L},
                                           0,
                                           {}},
                             TCategoryCase{"BelowTheFloorOfTheLargest",
                                           {0.5L, 0.25L, 0x1p-5000L, 0x1p-5001L},
                                           0,
                                           {},
                                           {0.5L, 0.25L, 0.5L, 0.25L},
                                           0,
                                           {0, 4999}},
                             // The row is scaled by its largest, the far category further.
                             TCategoryCase{"RowAndCategoryScaled",
                                           {0x1p-5000L, 0x1p-5001L, 0x1p-10000L, 0.0L},
                                           3,
                                           {},
                                           {0.5L, 0.25L, 0.5L, 0.0L},
                                           5002,
                                           {0, 5000}},
                             // An offset the inputs carry is kept while the category stays far
                             // below, and folds into the common powers when it leads.
                             TCategoryCase{"InputOffsetKept",
                                           {0.5L, 0.25L, 0.5L, 0.125L},
                                           7,
                                           {0, 6000},
                                           {0.5L, 0.25L, 0.5L, 0.125L},
                                           7,
                                           {0, 6000}},
                             TCategoryCase{"InputOffsetLeads",
                                           {0x1p-6000L, 0.0L, 0.5L, 0.25L},
                                           0,
                                           {0, 5000},
                                           {0x1p-1000L, 0.0L, 0.5L, 0.25L},
                                           5000,
                                           {}},
                             // A category below the normal range has lost its digits.
                             TCategoryCase{"CategoryBelowTheNormalRange",
                                           {0.5L, 0.5L, 0x1p-16400L, 0.0L},
                                           0,
                                           {},
                                           {NaN, NaN, NaN, NaN},
                                           0,
                                           {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MLPartialArray, ProductsAddTheirOffsetsAndSumsLeadWithTheLargestCategory) {
    TPartialArray a;
    a.Assign(1, 4, 0.5L);
    TPartialArray b = a;
    const std::vector<long double> far = {0.5L, 0.25L, 0x1p-5000L, 0.0L};
    a.WriteScaledRow(0, far.data(), 0, {}, 2);
    std::vector<std::int64_t> out;
    EXPECT_TRUE(SumOffsets({{&b, 0}, {nullptr, 0}}, 2, out).empty());
    const std::span<const std::int64_t> sum = SumOffsets({{&a, 0}, {&b, 0}, {&a, 0}}, 2, out);
    EXPECT_EQ(std::vector<std::int64_t>(sum.begin(), sum.end()),
              (std::vector<std::int64_t>{0, 9998}));
    // 2^-20 at offset 0 against 0.5 x 2^-10: the second leads.
    const std::vector<long double> sums = {0x1p-20L, 0.5L};
    EXPECT_EQ(LeadingOffset(sums, std::vector<std::int64_t>{0, 10}), 10);
    EXPECT_EQ(LeadingOffset(sums, std::vector<std::int64_t>{0, 30}), 0);
    EXPECT_EQ(LeadingOffset(std::vector<long double>{0.0L, 0.0L}, std::vector<std::int64_t>{4, 5}),
              0);
}

TEST(MLPartialArray, PowersCarriedByAWrittenRowAreKeptAsGivenAndClearedByAssign) {
    // WriteRow (the sums' products) keeps what it is given, unscaled.
    TPartialArray a;
    a.Assign(2, 2, 1.0L);
    const std::vector<long double> tiny = {0x1p-5000L, 0x1p-5001L};
    a.WriteRow(0, tiny.data(), 3);
    EXPECT_TRUE(a.IsExtendedRow(0));
    EXPECT_EQ(a.Powers(0), 3);
    EXPECT_EQ(a.Values()[0], 0x1p-5000L);
    a.Assign(2, 2, 1.0L);
    EXPECT_EQ(a.Powers(0), 0);
}

TEST(MLPartialArray, AValueNoPairHoldsMakesTheWholeArrayExtendedWhenAssigned) {
    TPartialArray a;
    a.Assign(2, 3, 1e-4000L);
    EXPECT_TRUE(a.IsExtendedRow(0));
    EXPECT_TRUE(a.IsExtendedRow(1));
    EXPECT_EQ(a.Values(), std::vector<long double>(6, 1e-4000L));
    a.Assign(2, 3, 1.0L);
    EXPECT_FALSE(a.IsExtendedRow(0));
    EXPECT_EQ(a.Values(), std::vector<long double>(6, 1.0L));
}

} // namespace
} // namespace zelk::test
