#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "likelihood/MLParamFit.h"

namespace zelk {
namespace {

struct TStepCase {
    std::string Name;
    std::function<long double(long double)> F; // the log likelihood of the parameter
    long double X;
    TParamLimits Limits;
    long double Best; // where repeated steps must end
};

void PrintTo(const TStepCase& c, std::ostream* os) {
    *os << c.Name;
}

class NewtonParamStepCases : public ::testing::TestWithParam<TStepCase> {};

// Each step never lowers the value, the last evaluation is at the value kept,
// and repeated steps reach the maximum from far away.
TEST_P(NewtonParamStepCases, ClimbsToTheMaximumAndLeavesTheLastEvaluationAtTheValueKept) {
    const TStepCase& c = GetParam();
    long double x = c.X;
    long double L = c.F(x);
    long double h = x > 0 ? x / 1000.0L : 1e-12L;
    long double lastEval = -1;
    auto eval = [&](long double v) {
        lastEval = v;
        return c.F(v);
    };
    for (int k = 0; k < 60; ++k) {
        const TParamStep s = NewtonParamStep(x, L, h, c.Limits, eval);
        EXPECT_GE(s.LogL, L) << k;
        EXPECT_EQ(lastEval, s.Value) << k;
        EXPECT_GE(s.Value, c.Limits.Lower);
        EXPECT_LE(s.Value, c.Limits.Upper);
        EXPECT_EQ(s.Change, s.Value - x);
        x = s.Value;
        L = s.LogL;
    }
    EXPECT_NEAR(static_cast<double>(x), static_cast<double>(c.Best), 1e-6);
}

// A sharply peaked likelihood whose parabola overshoots: -1e4 (ln k - ln 2)^2.
long double Peaked(long double k) {
    const long double d = std::log(k) - std::log(2.0L);
    return -1e4L * d * d;
}

INSTANTIATE_TEST_SUITE_P(Shapes, NewtonParamStepCases,
                         ::testing::Values(
                             // Far from a sharp maximum: the classic three-standard-error rule
                             // refused every step here.
                             TStepCase{"peaked_from_20", Peaked, 20.0L, {1e-12L}, 2.0L},
                             TStepCase{"peaked_from_0_5", Peaked, 0.5L, {1e-12L}, 2.0L},
                             // Convex where it starts (the parabola's vertex is a minimum): uphill.
                             TStepCase{"convex_start",
                                       [](long double x) {
                                           return std::exp(-(x - 3.0L) * (x - 3.0L) / 2.0L);
                                       },
                                       0.05L,
                                       {0.0L, 1e300L, false},
                                       3.0L},
                             // The maximum lies on the lower bound (a rate that goes to 0).
                             TStepCase{"maximum_at_zero", [](long double x) { return -5.0L * x; },
                                       0.4L, TParamLimits{0.0L, 1e300L, false}, 0.0L},
                             // The maximum lies beyond the upper bound (the invariant share).
                             TStepCase{"capped_above", [](long double x) { return x; }, 0.01L,
                                       TParamLimits{0.0L, 0.3L, false}, 0.3L}),
                         [](const auto& info) { return info.param.Name; });

TEST(NewtonParamStep, AStartOnTheLowerBoundUsesForwardDifferencesAndCanGrow) {
    std::vector<long double> evaluated;
    auto f = [&](long double x) {
        evaluated.push_back(x);
        return -(x - 0.2L) * (x - 0.2L);
    };
    long double h = 1e-12L;
    const TParamStep s = NewtonParamStep(0.0L, f(0.0L), h, {0.0L, 1e300L, false}, f);
    for (const long double v : evaluated)
        EXPECT_GE(v, 0.0L); // never below the bound
    EXPECT_NEAR(static_cast<double>(s.Value), 0.2, 1e-6);
}

TEST(NewtonParamStep, AnUndefinedLikelihoodKeepsTheValueAndEvaluatesItAgain) {
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    long double last = -1;
    auto f = [&](long double x) {
        last = x;
        return x == 1.0L ? -10.0L : nan;
    };
    long double h = 0.001L;
    const TParamStep s = NewtonParamStep(1.0L, -10.0L, h, {1e-12L}, f);
    EXPECT_EQ(s.Value, 1.0L);
    EXPECT_EQ(s.Change, 0.0L);
    EXPECT_EQ(s.LogL, -10.0L);
    EXPECT_EQ(last, 1.0L);
}

} // namespace
} // namespace zelk
