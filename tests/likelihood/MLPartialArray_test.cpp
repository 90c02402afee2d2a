#include "likelihood/MLPartialArray.h"

#include <cstring>
#include <limits>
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
