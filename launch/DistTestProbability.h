// The probabilities of the codon-based selection tests, turned from a
// difference and its variance: the two-sided test of neutral evolution, the
// one-sided tests of positive and purifying selection, and the random test of
// a pair. A cell that cannot be estimated keeps (or gets) the invalid-distance
// marker; no result is ever NaN.
#pragma once

namespace zelk {

// A test's probability and the statistic it was computed from.
struct TTestOutcome {
    double Probability = 0.0;
    double Statistic = 0.0;
};

// d = dN - dS (or dS - dN), v its variance. An invalid d stays invalid (with
// v as the statistic); d = 0 gives 1.0. Otherwise the statistic is
// d / sqrt(v) and the probability that of a t with 120 degrees of freedom,
// two-tailed or (one-sided) half of it when the statistic is positive, else
// 1.0. v = 0 gives the limits: statistic 1000 with d's sign, probability 0
// (one-sided: 0 when d > 0, else 1). A negative or NaN v gives the invalid
// marker in both.
TTestOutcome ComputeTestProbability(double d, double v, bool twoSided);

// The random test of one pair: t = d / sqrt(v); half the two-tailed t
// probability when t > 0, else 1.0; the statistic is |t|. Raises "MyV
// variable is somehow zero" for v = 0; a negative or NaN v gives the invalid
// marker in both.
TTestOutcome RandomTestProbability(double d, double v);

} // namespace zelk
