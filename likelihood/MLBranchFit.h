// The one-branch step of branch-length optimisation: a parabola through the
// log likelihoods at b and b +/- b x step moves the length towards its vertex,
// with limits on how far one step may go (at most doubled or halved); where
// the curvature is not negative the step goes uphill by those limits instead;
// a step that lowers the log likelihood is undone.
#pragma once

#include <functional>

namespace zelk {

// Branches are never evaluated below this length.
inline constexpr long double MinBranchLength = 1e-7L;

// evalAt(t) makes the branch's matrices those of length t and returns the log
// likelihood. blen and vb are updated in place (vb only while step > 5e-5);
// the last evaluation is always at the final blen, unless reevaluateOnUndo is
// false: then an undone step is not evaluated again and L0 is returned (for
// callers that only keep the length). L0 is the log likelihood at blen: a step
// that ends below it, or below the value at the floor, is undone.
// Returns the log likelihood after the step (L0 untouched for a fixed branch).
long double FitBranchLength(long double& blen, long double& vb, bool fixed, long double L0,
                            long double step, const std::function<long double(long double)>& evalAt,
                            bool reevaluateOnUndo = true);

} // namespace zelk
