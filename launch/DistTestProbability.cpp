/*
 * Turns a difference d and its variance v into a test statistic and a probability, with
 * TTestProb120 supplying the two-tailed t probability. Both functions check d before v, so an
 * invalid d is handled the same way whatever v holds.
 */
#include "launch/DistTestProbability.h"

#include <cmath>

#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"
#include "distance/MSeqDistBase.h"

namespace zelk {

namespace {

constexpr double LimitStatistic = 1000.0;

bool IsInvalid(double value) {
    return std::isnan(value) || value <= InvalidDistValue;
}

bool IsUnusableVariance(double v) {
    return std::isnan(v) || v < 0.0;
}

constexpr TTestOutcome InvalidOutcome{InvalidDistValue, InvalidDistValue};

} // namespace

TTestOutcome ComputeTestProbability(double d, double v, bool twoSided) {
    if (IsInvalid(d))
        return {std::isnan(d) ? InvalidDistValue : d, v};
    // Comes before the variance checks, so a zero difference gives 1.0 even when v is negative or
    // NaN.
    if (d == 0.0)
        return {1.0, v};
    if (IsUnusableVariance(v))
        return InvalidOutcome;
    if (v == 0.0) {
        const double statistic = d > 0.0 ? LimitStatistic : -LimitStatistic;
        if (twoSided)
            return {0.0, LimitStatistic};
        return {d > 0.0 ? 0.0 : 1.0, statistic};
    }
    const double statistic = d / std::sqrt(v);
    if (twoSided)
        return {TTestProb120(std::fabs(statistic)), statistic};
    // With d = 2 and v = 4 the statistic is 1 and the probability half of TTestProb120(1); with d
    // = -2 it is 1.0.
    return {statistic > 0.0 ? 0.5 * TTestProb120(statistic) : 1.0, statistic};
}

TTestOutcome RandomTestProbability(double d, double v) {
    if (IsInvalid(d))
        return {std::isnan(d) ? InvalidDistValue : d, v};
    // A zero d has no shortcut here: with v = 0 it throws, and with v > 0 it gives t = 0 and
    // probability 1.0.
    if (v == 0.0)
        throw Exception("MyV variable is somehow zero");
    if (IsUnusableVariance(v))
        return InvalidOutcome;
    const double t = d / std::sqrt(v);
    return {t > 0.0 ? 0.5 * TTestProb120(t) : 1.0, std::fabs(t)};
}

} // namespace zelk
