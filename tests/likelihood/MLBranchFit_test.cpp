#include "likelihood/MLBranchFit.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace zelk::test {
namespace {

// A log likelihood with its maximum (or, for a negative curvature sign, its
// minimum) at vertex.
struct TFitCase {
    const char* name;
    long double b0, vertex, sign;
    long double step;
    bool fixed;
    long double expected;
    bool varianceSet;
};
void PrintTo(const TFitCase& c, std::ostream* os) {
    *os << c.name;
}

class BranchFit : public ::testing::TestWithParam<TFitCase> {};

TEST_P(BranchFit, MovesTheLengthAsTheRulesSay) {
    const TFitCase& c = GetParam();
    std::vector<long double> points;
    auto f = [&](long double t) {
        points.push_back(t);
        return -c.sign * (t - c.vertex) * (t - c.vertex);
    };
    long double blen = c.b0;
    long double vb = -1;
    const long double L0 = -c.sign * (c.b0 - c.vertex) * (c.b0 - c.vertex);
    const long double L = FitBranchLength(blen, vb, c.fixed, L0, c.step, f);
    EXPECT_NEAR(static_cast<double>(blen), static_cast<double>(c.expected), 1e-12);
    EXPECT_EQ(vb != -1, c.varianceSet);
    if (c.fixed) {
        EXPECT_TRUE(points.empty());
        EXPECT_EQ(L, L0);
        return;
    }
    // The last evaluation is at the final length, and never worse than the start.
    EXPECT_EQ(points.back(), blen);
    EXPECT_GE(L, f(std::max(c.b0, MinBranchLength)) - 1e-18L);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BranchFit,
    ::testing::Values(
        TFitCase{"NewtonStepToTheVertex", 0.1L, 0.12L, 1, 0.001L, false, 0.12L, true},
        TFitCase{"AtMostHalved", 0.1L, 0.01L, 1, 0.001L, false, 0.05L, true},
        TFitCase{"AtMostDoubled", 0.1L, 0.5L, 1, 0.001L, false, 0.2L, true},
        TFitCase{"ZeroStaysZeroBelowAVertexUnderZero", 0.0L, -0.01L, 1, 0.001L, false, 0.0L, true},
        TFitCase{"ConvexGoesUphillByHalving", 0.1L, 0.2L, -1, 0.001L, false, 0.05L, true},
        TFitCase{"ConvexGoesUphillByDoubling", 0.1L, 0.0L, -1, 0.001L, false, 0.2L, true},
        TFitCase{"NoVarianceAtSmallSteps", 0.1L, 0.12L, 1, 1e-5L, false, 0.12L, false},
        TFitCase{"FixedIsUntouched", 0.1L, 0.5L, 1, 0.001L, true, 0.1L, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BranchFit, AZeroLengthIsEvaluatedAtTheFloor) {
    std::vector<long double> points;
    auto f = [&](long double t) {
        points.push_back(t);
        return -(t + 0.01L) * (t + 0.01L);
    };
    long double blen = 0, vb = 0;
    FitBranchLength(blen, vb, false, -1, 0.001L, f);
    ASSERT_GE(points.size(), 3u);
    EXPECT_EQ(points[0], 1e-7L);
    EXPECT_EQ(points[1], 1e-7L + 1e-7L * 0.001L);
    EXPECT_EQ(points[2], 1e-7L - 1e-7L * 0.001L);
    EXPECT_EQ(blen, 0.0L);
}

TEST(BranchFit, AZeroLengthBetterThanTheFloorStaysZero) {
    // Best at 0, but around the floor the curve peaks just under it (as a
    // branch whose zero length takes the identity does): the step from the
    // floor would end below the start, so the length stays 0, and a second
    // fit changes nothing either (the sweeps settle).
    auto f = [](long double t) {
        return t < 1e-12L ? 1.0L : -1e6L * (t - 0.9e-7L) * (t - 0.9e-7L);
    };
    for (const bool reevaluate : {true, false}) {
        long double blen = 0, vb = 0.5L;
        for (int fit = 0; fit < 2; ++fit) {
            const long double L = FitBranchLength(blen, vb, false, f(0), 0.001L, f, reevaluate);
            EXPECT_EQ(blen, 0.0L);
            EXPECT_EQ(vb, 0.5L);
            EXPECT_EQ(L, 1.0L);
        }
    }
}

TEST(BranchFit, AWorseStepIsUndone) {
    // A parabola, except at the length it leads to.
    std::vector<long double> points;
    auto f = [&](long double t) {
        points.push_back(t);
        return std::fabs(t - 0.12L) < 1e-9L ? -1e9L : -(t - 0.12L) * (t - 0.12L);
    };
    long double blen = 0.1L, vb = 0.25L;
    const long double L = FitBranchLength(blen, vb, false, f(0.1L), 0.001L, f);
    EXPECT_EQ(blen, 0.1L);
    EXPECT_EQ(vb, 0.25L);
    EXPECT_EQ(points.back(), 0.1L);
    EXPECT_EQ(L, -(0.1L - 0.12L) * (0.1L - 0.12L));
}

TEST(BranchFit, AnUndoneStepNeedNotBeEvaluatedAgain) {
    // As above, but the caller keeps only the length: the undone step costs
    // no evaluation and the value at the start is returned.
    std::vector<long double> points;
    auto f = [&](long double t) {
        points.push_back(t);
        return std::fabs(t - 0.12L) < 1e-9L ? -1e9L : -(t - 0.12L) * (t - 0.12L);
    };
    long double blen = 0.1L, vb = 0.25L;
    const long double L0 = f(0.1L);
    points.clear();
    const long double L = FitBranchLength(blen, vb, false, L0, 0.001L, f, false);
    EXPECT_EQ(blen, 0.1L);
    EXPECT_EQ(vb, 0.25L);
    ASSERT_EQ(points.size(), 3u); // b + d, b - d, the step; no re-evaluation
    EXPECT_NEAR(static_cast<double>(points.back()), 0.12, 1e-9);
    EXPECT_EQ(L, L0);
}

TEST(BranchFit, AFlatLikelihoodKeepsTheLength) {
    long double blen = 0.3L, vb = 0.5L;
    const long double L =
        FitBranchLength(blen, vb, false, -7, 0.001L, [](long double) { return -7.0L; });
    EXPECT_EQ(blen, 0.3L);
    EXPECT_EQ(vb, 0.5L);
    EXPECT_EQ(L, -7.0L);
    // A NaN curvature is flat too.
    FitBranchLength(blen, vb, false, -7, 0.001L,
                    [](long double) { return std::numeric_limits<long double>::quiet_NaN(); });
    EXPECT_EQ(blen, 0.3L);
}

} // namespace
} // namespace zelk::test
