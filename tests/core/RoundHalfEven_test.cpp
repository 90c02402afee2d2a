#include "core/RoundHalfEven.h"

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <ostream>
#include <type_traits>

#include <gtest/gtest.h>

namespace zelk {
namespace {

struct TRoundCase {
    long double X;
    std::int64_t Expected;
};

void PrintTo(const TRoundCase& c, std::ostream* os) {
    *os << std::setprecision(21) << c.X << " -> " << c.Expected;
}

class RoundHalfEvenCases : public ::testing::TestWithParam<TRoundCase> {};

TEST_P(RoundHalfEvenCases, GivesTheNearestWholeNumberAndTheEvenOneOfTwo) {
    EXPECT_EQ(RoundHalfEven<std::int64_t>(GetParam().X), GetParam().Expected);
}

// The value is rounded the same under every rounding mode.
TEST_P(RoundHalfEvenCases, DoesNotDependOnTheRoundingMode) {
    const int before = std::fegetround();
    for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO, FE_TONEAREST}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        const std::int64_t got = RoundHalfEven<std::int64_t>(GetParam().X);
        std::fesetround(before);
        EXPECT_EQ(got, GetParam().Expected) << "mode " << mode;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, RoundHalfEvenCases,
    ::testing::Values(
        // Halves: to the even neighbour, on both sides of zero.
        TRoundCase{0.5L, 0}, TRoundCase{1.5L, 2}, TRoundCase{2.5L, 2}, TRoundCase{3.5L, 4},
        TRoundCase{-0.5L, 0}, TRoundCase{-1.5L, -2}, TRoundCase{-2.5L, -2}, TRoundCase{-3.5L, -4},
        TRoundCase{99.5L, 100}, TRoundCase{100.5L, 100},
        // Not halves: the nearest, however close to a half.
        TRoundCase{0.0L, 0}, TRoundCase{-0.0L, 0}, TRoundCase{7.0L, 7}, TRoundCase{-7.0L, -7},
        TRoundCase{0.4L, 0}, TRoundCase{0.6L, 1}, TRoundCase{-0.4L, 0}, TRoundCase{-0.6L, -1},
        TRoundCase{2.4999999L, 2}, TRoundCase{2.5000001L, 3}, TRoundCase{-2.5000001L, -3},
        // The largest double below a half (in double arithmetic x + 0.5 is 1).
        TRoundCase{std::nextafter(0.5, 0.0), 0}, TRoundCase{std::nextafter(-0.5, 0.0), 0},
        // Large values: halves near 2^52, where doubles stop holding halves.
        TRoundCase{4503599627370494.5L, 4503599627370494},
        TRoundCase{4503599627370495.5L, 4503599627370496},
        TRoundCase{-4503599627370495.5L, -4503599627370496}, TRoundCase{1e15L, 1000000000000000},
        TRoundCase{-1e15L - 0.25L, -1000000000000000}));

// The default result type is std::int32_t, and its end values are reached.
TEST(RoundHalfEven, TheDefaultTypeReachesTheEndsOfInt32) {
    static_assert(std::is_same_v<decltype(RoundHalfEven(1.0)), std::int32_t>);
    EXPECT_EQ(RoundHalfEven(2147483646.5), 2147483646);
    EXPECT_EQ(RoundHalfEven(2147483645.5), 2147483646);
    EXPECT_EQ(RoundHalfEven(2147483646.75), 2147483647);
    EXPECT_EQ(RoundHalfEven(-2147483647.5), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(RoundHalfEven(-2147483646.5), -2147483646);
}

// Extended halves beyond the double range of exact halves, up to the top of
// std::int64_t.
TEST(RoundHalfEven, ExtendedHalvesNearTheTopOfInt64) {
    if (std::numeric_limits<long double>::digits < 64)
        GTEST_SKIP() << "long double holds no halves this large here";
    const long double two62 = std::ldexp(1.0L, 62);
    EXPECT_EQ(RoundHalfEven<std::int64_t>(two62 + 0.5L), std::int64_t{1} << 62);
    EXPECT_EQ(RoundHalfEven<std::int64_t>(two62 + 1.5L), (std::int64_t{1} << 62) + 2);
    EXPECT_EQ(RoundHalfEven<std::int64_t>(-two62 - 1.5L), -(std::int64_t{1} << 62) - 2);
    const long double two63 = std::ldexp(1.0L, 63);
    EXPECT_EQ(RoundHalfEven<std::int64_t>(two63 - 1.5L),
              std::numeric_limits<std::int64_t>::max() - 1);
    EXPECT_EQ(RoundHalfEven<std::int64_t>(-two63 + 0.5L), std::numeric_limits<std::int64_t>::min());
}

// In the default rounding mode it agrees with std::nearbyint, which the
// callers used before, on every eighth and on the doubles next to each half.
TEST(RoundHalfEven, AgreesWithNearbyintInTheDefaultMode) {
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    for (int k = -4000; k <= 4000; ++k) {
        const double x = k / 8.0;
        for (const double y : {x, std::nextafter(x, -1e9), std::nextafter(x, 1e9)})
            ASSERT_EQ(RoundHalfEven<std::int64_t>(y), static_cast<std::int64_t>(std::nearbyint(y)))
                << y;
    }
}

} // namespace
} // namespace zelk
