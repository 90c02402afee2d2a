#include "likelihood/MLClockHeightFit.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "likelihood/MLGammaModel.h"
#include "likelihood/MLTree.h"

namespace zelk {

namespace {

// Correction pairs kept by the quasi-Newton method.
constexpr std::size_t MemoryPairs = 10;
// The smallest height of the root above its floor, as a share of its start.
constexpr long double LowestRoot = 1e-9L;
// Sufficient increase of a step (Armijo), and the first step's largest move
// of a parameter when there is no curvature yet.
constexpr long double Armijo = 1e-4L;
constexpr long double FirstMove = 0.05L;
constexpr std::int32_t MaxBacktracks = 30;

long double Dot(const std::vector<long double>& a, const std::vector<long double>& b) {
    long double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += a[i] * b[i];
    return sum;
}

struct TPair {
    std::vector<long double> S; // the step
    std::vector<long double> Y; // the change of the gradient
    long double Rho = 0;        // 1 / (Y . S)
};

} // namespace

TClockHeightFit::TClockHeightFit(TMLTree& tree) : FTree(tree) {
    FFloor.assign(tree.Node.size(), 0);
    FParam.assign(tree.Node.size(), 0);
    std::vector<TMLTreeNode*> stack{tree.Root};
    while (!stack.empty()) {
        TMLTreeNode* x = stack.back();
        stack.pop_back();
        if (x->IsOTU())
            continue;
        FParam[static_cast<std::size_t>(x->index)] = FOrder.size();
        FOrder.push_back(x);
        stack.push_back(x->des2);
        stack.push_back(x->des1);
    }
    auto floorOf = [&](const TMLTreeNode& c) {
        return c.IsOTU() ? c.height : FFloor[static_cast<std::size_t>(c.index)];
    };
    for (auto it = FOrder.rbegin(); it != FOrder.rend(); ++it) {
        TMLTreeNode& x = **it;
        FFloor[static_cast<std::size_t>(x.index)] = std::max(floorOf(*x.des1), floorOf(*x.des2));
    }
    const TMLTreeNode& root = *tree.Root;
    FScale = std::max(root.height - FFloor[static_cast<std::size_t>(root.index)], 1e-6L);
}

void TClockHeightFit::SetHeights(const std::vector<long double>& theta) {
    for (std::size_t k = 0; k < FOrder.size(); ++k) {
        TMLTreeNode& x = *FOrder[k];
        const long double floor = FFloor[static_cast<std::size_t>(x.index)];
        if (x.anc == nullptr)
            x.height = floor + theta[k] * FScale;
        else
            x.height = floor + theta[k] * std::max(0.0L, x.anc->height - floor);
    }
    for (std::size_t i = 0; i + 1 < FTree.Node.size(); ++i) {
        TMLTreeNode& y = *FTree.Node[i];
        if (y.anc != nullptr)
            y.blen = std::max(0.0L, (y.anc->height - y.height) * y.rate);
    }
}

long double TClockHeightFit::Evaluate(const std::vector<long double>& theta) {
    SetHeights(theta);
    FTree.UpdateProbMatrices();
    FTree.LogLikelihood = FTree.ComputeLogLikelihood();
    return FTree.LogLikelihood;
}

long double TClockHeightFit::BranchDerivative(TMLTreeNode& x) {
    TMLTreeNode& p = *x.anc;
    const bool first = p.des1 == &x;
    TPartialArray& partial = first ? p.L1 : p.L2;
    const TPartialArray saved = partial;
    const long double b = x.blen;
    auto at = [&](long double t) {
        TMLTree::FillProbMatrices(*FTree.Model, x.Prob, t);
        x.ProbLength = t;
        if (first)
            FTree.ComputeL1(p);
        else
            FTree.ComputeL2(p);
        return FTree.NodeLogLikelihood(p);
    };
    // A step small against the length (and against 0.001 for short ones);
    // one-sided next to length 0.
    const long double eps = 1e-6L * std::max(b, 1e-3L);
    long double d = 0;
    if (b > 2 * eps) {
        const long double up = at(b + eps);
        const long double down = at(b - eps);
        d = (up - down) / (2 * eps);
    } else {
        const long double l0 = FTree.NodeLogLikelihood(p);
        const long double l1 = at(b + eps);
        const long double l2 = at(b + 2 * eps);
        d = (-3 * l0 + 4 * l1 - l2) / (2 * eps);
    }
    TMLTree::FillProbMatrices(*FTree.Model, x.Prob, b);
    x.ProbLength = b;
    partial = saved;
    return d;
}

void TClockHeightFit::Gradient(const std::vector<long double>& theta, std::vector<long double>& g) {
    FTree.ComputeLUpAll();
    // d lnL / d length, per node index.
    std::vector<long double> db(FTree.Node.size(), 0);
    for (std::size_t i = 0; i + 1 < FTree.Node.size(); ++i) {
        TMLTreeNode& y = *FTree.Node[i];
        if (y.anc != nullptr && y.rate != 0)
            db[i] = BranchDerivative(y);
    }
    // d lnL / d height: a node's own branch shortens as it rises, its
    // children's lengthen. Then through the parameters, children first: a
    // node's height carries its descendants by their shares.
    std::vector<long double> G(FTree.Node.size(), 0);
    for (auto it = FOrder.rbegin(); it != FOrder.rend(); ++it) {
        TMLTreeNode& x = **it;
        long double gh = 0;
        for (TMLTreeNode* c : {x.des1, x.des2}) {
            gh += c->rate * db[static_cast<std::size_t>(c->index)];
            if (!c->IsOTU())
                gh += G[static_cast<std::size_t>(c->index)] *
                      theta[FParam[static_cast<std::size_t>(c->index)]];
        }
        if (x.anc != nullptr)
            gh -= x.rate * db[static_cast<std::size_t>(x.index)];
        G[static_cast<std::size_t>(x.index)] = gh;
    }
    g.assign(FOrder.size(), 0);
    for (std::size_t k = 0; k < FOrder.size(); ++k) {
        const TMLTreeNode& x = *FOrder[k];
        const long double floor = FFloor[static_cast<std::size_t>(x.index)];
        const long double span = x.anc == nullptr ? FScale : std::max(0.0L, x.anc->height - floor);
        g[k] = -G[static_cast<std::size_t>(x.index)] * span;
    }
}

std::vector<long double> TClockHeightFit::Parameters() const {
    std::vector<long double> theta(FOrder.size(), 0);
    for (std::size_t k = 0; k < FOrder.size(); ++k) {
        const TMLTreeNode& x = *FOrder[k];
        const long double above = x.height - FFloor[static_cast<std::size_t>(x.index)];
        if (x.anc == nullptr) {
            theta[k] = std::max(above / FScale, LowestRoot);
            continue;
        }
        const long double span = x.anc->height - FFloor[static_cast<std::size_t>(x.index)];
        theta[k] = span > 0 ? std::clamp(above / span, 0.0L, 1.0L) : 1.0L;
    }
    return theta;
}

long double TClockHeightFit::Run(long double tolerance, std::int32_t maxIterations,
                                 const std::function<bool()>& stopped) {
    const std::size_t m = FOrder.size();
    // The tree as it stands, which the parameters may not give back exactly
    // (a node above its ancestor, or one share clamped into [0, 1]): the fit
    // is measured from it and never ends below it.
    const long double start = FTree.ComputeLogLikelihood();
    std::vector<long double> heights(FTree.Node.size()), lengths(FTree.Node.size());
    for (std::size_t i = 0; i + 1 < FTree.Node.size(); ++i) {
        heights[i] = FTree.Node[i]->height;
        lengths[i] = FTree.Node[i]->blen;
    }
    std::vector<long double> theta = Parameters();
    // The bounds: the root above its floor, every share in [0, 1].
    std::vector<long double> lower(m, 0), upper(m, 1);
    lower[0] = LowestRoot;
    upper[0] = HUGE_VALL;
    long double L = Evaluate(theta);
    std::vector<long double> g, gNew;
    Gradient(theta, g);
    std::deque<TPair> pairs;
    std::vector<bool> free(m);
    std::vector<long double> d(m), trial(m), step(m), alpha(MemoryPairs);
    bool atTheta = true; // the tree holds theta's lengths and partials
    std::int32_t small = 0;
    for (std::int32_t it = 0; it < maxIterations; ++it) {
        if (stopped && stopped())
            break;
        // Parameters held at a bound by the gradient stay out of the step.
        for (std::size_t i = 0; i < m; ++i)
            free[i] = !((theta[i] <= lower[i] && g[i] > 0) || (theta[i] >= upper[i] && g[i] < 0));
        auto mask = [&](std::vector<long double>& v) {
            for (std::size_t i = 0; i < m; ++i)
                if (!free[i])
                    v[i] = 0;
        };
        // The two-loop recursion: d = -H g on the free parameters.
        for (std::size_t i = 0; i < m; ++i)
            d[i] = -g[i];
        mask(d);
        for (std::size_t j = pairs.size(); j-- > 0;) {
            alpha[j] = pairs[j].Rho * Dot(pairs[j].S, d);
            for (std::size_t i = 0; i < m; ++i)
                d[i] -= alpha[j] * pairs[j].Y[i];
        }
        if (!pairs.empty()) {
            const TPair& last = pairs.back();
            const long double gamma = Dot(last.S, last.Y) / Dot(last.Y, last.Y);
            for (long double& v : d)
                v *= gamma;
        }
        for (std::size_t j = 0; j < pairs.size(); ++j) {
            const long double beta = pairs[j].Rho * Dot(pairs[j].Y, d);
            for (std::size_t i = 0; i < m; ++i)
                d[i] += (alpha[j] - beta) * pairs[j].S[i];
        }
        mask(d);
        if (pairs.empty() || !(Dot(g, d) < 0)) {
            // No curvature yet, or none that points uphill: the gradient,
            // scaled to a small first move.
            pairs.clear();
            long double largest = 0;
            for (std::size_t i = 0; i < m; ++i) {
                d[i] = free[i] ? -g[i] : 0;
                largest = std::max(largest, std::fabs(d[i]));
            }
            if (!(largest > 0))
                break;
            for (long double& v : d)
                v *= FirstMove / largest;
        }
        // Backtracking along the step projected onto the bounds.
        long double a = 1;
        long double Lt = L;
        bool accepted = false;
        for (std::int32_t b = 0; b < MaxBacktracks; ++b) {
            long double moved = 0;
            for (std::size_t i = 0; i < m; ++i) {
                trial[i] = std::clamp(theta[i] + a * d[i], lower[i], upper[i]);
                step[i] = trial[i] - theta[i];
                moved = std::max(moved, std::fabs(step[i]));
            }
            if (!(moved > 1e-15L))
                break;
            const long double slope = Dot(g, step); // below 0 uphill
            Lt = Evaluate(trial);
            atTheta = false;
            if (Lt >= L - Armijo * slope) {
                accepted = true;
                break;
            }
            // The minimum of the parabola through the two values and the slope.
            const long double drop = -(Lt - L) - slope;
            long double next = drop > 0 ? -slope / (2 * drop) : 0.5L;
            a *= std::clamp(next, 0.1L, 0.5L);
        }
        if (!accepted) {
            if (pairs.empty())
                break;
            pairs.clear();
            continue;
        }
        Gradient(trial, gNew);
        TPair pair{step, std::vector<long double>(m), 0};
        for (std::size_t i = 0; i < m; ++i)
            pair.Y[i] = gNew[i] - g[i];
        const long double sy = Dot(pair.S, pair.Y);
        if (sy > 1e-12L * std::sqrt(Dot(pair.S, pair.S) * Dot(pair.Y, pair.Y))) {
            pair.Rho = 1 / sy;
            pairs.push_back(std::move(pair));
            if (pairs.size() > MemoryPairs)
                pairs.pop_front();
        }
        const long double gain = Lt - L;
        theta = trial;
        g.swap(gNew);
        L = Lt;
        atTheta = true;
        small = gain < tolerance ? small + 1 : 0;
        if (small >= 2)
            break;
    }
    if (!atTheta)
        L = Evaluate(theta);
    if (L < start) {
        for (std::size_t i = 0; i + 1 < FTree.Node.size(); ++i) {
            FTree.Node[i]->height = heights[i];
            FTree.Node[i]->blen = lengths[i];
        }
        FTree.UpdateProbMatrices();
        L = FTree.LogLikelihood = FTree.ComputeLogLikelihood();
    }
    return L - start;
}

} // namespace zelk
