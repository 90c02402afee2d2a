// One step of a model parameter towards the maximum of the tree's log
// likelihood: a parabola through the log likelihoods at x and x +/- h gives a
// Newton step (where the curvature is negative; elsewhere the step goes uphill
// by the move limits), and a step that does not reach the log likelihood at x
// is halved until it does, or given up. Every parameter that the models fit on
// a tree (kappas, exchangeabilities, the gamma shape, the invariant share)
// takes its steps here, so each fit goes on until it reaches its maximum from
// any start.
#pragma once

#include <cstdint>
#include <functional>

namespace zelk {

struct TParamLimits {
    long double Lower = 0.0L; // the parameter stays within [Lower, Upper]
    long double Upper = 1e300L;
    // A parameter of scale (a rate ratio, a shape) moves at most to half or
    // to twice its value in one step; one that may be 0 moves freely.
    bool Scale = true;
    // Halvings of a step that lowers the log likelihood before it is given up.
    std::int32_t Halvings = 12;
};

// The outcome of one step.
struct TParamStep {
    long double Value = 0;  // the value kept (x when nothing better was found)
    long double LogL = 0;   // the log likelihood at Value
    long double Change = 0; // Value - x
};

// evalAt(v) makes the tree's matrices those of parameter value v and returns
// its log likelihood. L0 is the log likelihood at x; h the finite-difference
// step, never below a millionth of x or 1e-7, and narrowed to half an
// accepted step. The last evaluation is always at the returned value, so the
// tree is left consistent with it.
TParamStep NewtonParamStep(long double x, long double L0, long double& h,
                           const TParamLimits& limits,
                           const std::function<long double(long double)>& evalAt);

} // namespace zelk
