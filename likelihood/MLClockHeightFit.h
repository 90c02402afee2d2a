// The joint fit of every node height of a clock tree: all heights move
// together towards the maximum of the likelihood, with the branches' rates
// and the model held fixed. Single-node steps cannot leave a point where a
// node touches its ancestor or a child (neither can move without the
// other), and on trees far from clock-like the heights that the branch
// lengths imply start at many such points.
//
// Heights are parameterised so that every point is a valid tree: the root
// by its height above its highest tip, every other internal node by its
// place between its own floor (its highest tip) and its ancestor, a share in
// [0, 1]. A quasi-Newton method with bounds (limited-memory BFGS, projected
// onto the box) climbs on these; the gradient comes from the derivative of
// the log likelihood along each branch, each taken from the two partials at
// the branch's upper node.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace zelk {

class TMLTree;
class TMLTreeNode;

class TClockHeightFit {
public:
    // The tree's heights, tip heights and rates as they stand; the tips stay
    // where they are.
    explicit TClockHeightFit(TMLTree& tree);

    // Climbs until an iteration gains less than tolerance (twice in a row)
    // or after maxIterations, or until stopped (asked before each iteration)
    // answers true; never lowers the log likelihood of the tree as it stood
    // at the call (put back when the climb ends below it). The tree is left
    // at the best point with its lengths, matrices, partials and
    // LogLikelihood current. Returns the gain over the tree as it stood.
    long double Run(long double tolerance, std::int32_t maxIterations,
                    const std::function<bool()>& stopped = {});

private:
    // Heights from the parameters (top-down), lengths from the heights, and
    // the log likelihood.
    long double Evaluate(const std::vector<long double>& theta);
    // The parameters of the heights as they stand.
    std::vector<long double> Parameters() const;
    void SetHeights(const std::vector<long double>& theta);
    // The gradient of the negative log likelihood at the point last
    // evaluated (its partials current).
    void Gradient(const std::vector<long double>& theta, std::vector<long double>& g);
    // The derivative of the log likelihood along the branch above x.
    long double BranchDerivative(TMLTreeNode& x);

    TMLTree& FTree;
    // Internal nodes, each after its ancestor; parameter k belongs to
    // FOrder[k] (the root first).
    std::vector<TMLTreeNode*> FOrder;
    std::vector<std::size_t> FParam; // per node index: its parameter
    std::vector<long double> FFloor; // per node index: its highest tip
    long double FScale = 1;          // the root's parameter is its height above the floor / FScale
};

} // namespace zelk
