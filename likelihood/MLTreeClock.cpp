// Clock trees on the likelihood tree: node heights and per-branch rates in
// place of free branch lengths (every length is the height difference times
// the branch's rate), the time scale from sampling times, merged clocks, the
// node-height optimisation and the variances of heights and rates.
#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <vector>

#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"
#include "likelihood/MLBranchFit.h"
#include "likelihood/MLClockBootstrap.h"
#include "likelihood/MLClockHeightFit.h"
#include "likelihood/MLGammaModel.h"
#include "likelihood/MLTree.h"
#include "trees/MTreeData.h"

namespace zelk {

namespace {

// The nodes below top (top included), each after its ancestor.
std::vector<TMLTreeNode*> PreOrder(TMLTreeNode& top) {
    std::vector<TMLTreeNode*> order;
    std::vector<TMLTreeNode*> stack{&top};
    while (!stack.empty()) {
        TMLTreeNode* x = stack.back();
        stack.pop_back();
        order.push_back(x);
        if (!x->IsOTU()) {
            stack.push_back(x->des2);
            stack.push_back(x->des1);
        }
    }
    return order;
}

// The nearest integer, halves away from zero.
std::int32_t Round(long double x) {
    return static_cast<std::int32_t>(std::lround(static_cast<double>(x)));
}

} // namespace

std::int32_t TMLTree::MakeClockTree(TTreeData& tree, bool isGlobalClock,
                                    const TProgressFunc& onProgress, std::int32_t noOfReps,
                                    long double clockLevel, bool option,
                                    std::span<const long double> samplingTimes,
                                    TRandomState& random) {
    const std::int32_t N = NoOfSeqs;
    if (!samplingTimes.empty() && samplingTimes.size() != static_cast<std::size_t>(N))
        throw Exception("There are " + std::to_string(samplingTimes.size()) +
                        " sampling times for " + std::to_string(N) + " taxa.");
    if (!tree.isBLen())
        throw Exception("Error: Attempting to set BLen when BLen = nil.");
    const bool merging = isGlobalClock || (option && clockLevel > 1e-12L);
    SetTreeData(tree);
    Initialize(false);
    // Stop alone, asked of onProgress: the bootstrap builds' fits show
    // nothing of their own.
    TProgressFunc asksStop;
    if (onProgress)
        asksStop = [&onProgress](std::int32_t, const std::string&) {
            return StopAsked(onProgress);
        };
    // The unconstrained fit and its heights, merged when asked (the rounds of
    // the merged heights report to progress); false when a Stop ended it.
    auto build = [&](const TProgressFunc& progress) {
        const bool fitted = Optimize(asksStop, "");
        MakeClockHeights(samplingTimes);
        if (!fitted)
            return false;
        if (merging) {
            MergeClocks(isGlobalClock, clockLevel);
            BlensFromHeights();
            Initialize(false);
            return OptimizeHeightLoop(progress);
        }
        return true;
    };
    TClockBootstrap sums(N, NoOfSites);
    if (noOfReps >= 1) {
        build(onProgress);
        // The replicates' weights are this build's own: put back to none
        // after them, also on an exception (a caller's weights stay).
        TSiteWeightGuard unweight(*Model);
        Model->SiteWeight = sums.Weights();
        for (std::int32_t r = 0; r < noOfReps; ++r) {
            sums.Resample(random);
            if (onProgress && onProgress(TClockBootstrap::Percent(r, noOfReps),
                                         TClockBootstrap::Status(r, noOfReps)))
                break;
            // A replicate that a Stop cut short is not summed.
            if (!build(asksStop))
                break;
            sums.Add(*this);
        }
    }
    // A Stop in this fit leaves the heights it gives: no height loop follows.
    const bool fitted = Optimize(onProgress, "Optimizing timetree");
    MakeClockHeights(samplingTimes);
    if (noOfReps != 0) {
        // Over the replicates that ran; none gives 0.
        for (std::int32_t k = 0; k < N - 1; ++k)
            Node[static_cast<std::size_t>(N + k)]->vh = sums.HeightVariance(k);
        for (std::int32_t i = 0; i < 2 * N - 1; ++i)
            Node[static_cast<std::size_t>(i)]->SetRateSE(std::sqrt(sums.RateVariance(i)));
    } else {
        ComputeHeightVariances(*Root);
    }
    std::int32_t clocks = 2 * N - 3;
    if (merging) {
        clocks = MergeClocks(isGlobalClock, clockLevel);
        BlensFromHeights();
        Initialize(false);
        if (fitted)
            OptimizeHeightLoop(onProgress);
    }
    for (std::int32_t i = 0; i < 2 * N - 1; ++i) {
        const TMLTreeNode& x = *Node[static_cast<std::size_t>(i)];
        if (x.anc != nullptr)
            tree.SetBLen(i, static_cast<double>(x.anc->height - x.height));
    }
    return clocks;
}

void TMLTree::MakeClockHeights(std::span<const long double> samplingTimes) {
    SetSamplingTimeScale(samplingTimes);
    FitHeights(*Root);
    Root->rate = 1.0L;
    SetRatesFromHeights(*Root->des1);
    SetRatesFromHeights(*Root->des2);
}

void TMLTree::SetSamplingTimeScale(std::span<const long double> samplingTimes) {
    HasTimeScale = false;
    TimeFactor = 0;
    TimeOffset = 0;
    for (std::size_t i = 0; i + 1 < Node.size(); ++i)
        Node[i]->MinHeight = 0;
    const std::int32_t N = NoOfSeqs;
    auto timeOf = [&](std::int32_t tip) {
        return static_cast<std::size_t>(tip) < samplingTimes.size()
                   ? samplingTimes[static_cast<std::size_t>(tip)]
                   : 0.0L;
    };
    // Root-to-tip path lengths (the root has no branch of its own).
    std::vector<long double> path(static_cast<std::size_t>(2 * N - 1), 0);
    for (TMLTreeNode* x : PreOrder(*Root))
        if (x->anc != nullptr)
            path[static_cast<std::size_t>(x->index)] =
                path[static_cast<std::size_t>(x->anc->index)] + x->blen;
    long double mT = 0, mP = 0;
    for (std::int32_t i = 0; i < N; ++i) {
        mT += timeOf(i);
        mP += path[static_cast<std::size_t>(i)];
    }
    mT /= N;
    mP /= N;
    long double stt = 0, stp = 0;
    for (std::int32_t i = 0; i < N; ++i) {
        const long double t = timeOf(i);
        const long double p = path[static_cast<std::size_t>(i)];
        if (t < 1e-11L && p < 1e-11L)
            continue;
        stt += (t - mT) * (t - mT);
        stp += (t - mT) * (p - mP);
    }
    if (stt < 1e-11L)
        return;
    const long double slope = stp / stt;
    const long double intercept = mP - slope * mT;
    long double highest = 0;
    for (std::int32_t i = 0; i < N; ++i) {
        TMLTreeNode& tip = *Node[static_cast<std::size_t>(i)];
        tip.MinHeight = slope * timeOf(i) + intercept;
        highest = std::max(highest, tip.MinHeight);
    }
    std::int32_t a = 0, b = 0;
    bool anyPositive = false;
    for (std::int32_t i = 0; i < N; ++i) {
        TMLTreeNode& tip = *Node[static_cast<std::size_t>(i)];
        tip.MinHeight = highest - tip.MinHeight;
        anyPositive = anyPositive || tip.MinHeight > 0;
        if (tip.MinHeight < Node[static_cast<std::size_t>(a)]->MinHeight)
            a = i;
        if (tip.MinHeight > Node[static_cast<std::size_t>(b)]->MinHeight)
            b = i;
    }
    const long double ha = Node[static_cast<std::size_t>(a)]->MinHeight;
    const long double hb = Node[static_cast<std::size_t>(b)]->MinHeight;
    if (!anyPositive || hb - ha < 1e-11L)
        return;
    TimeFactor = (timeOf(b) - timeOf(a)) / (hb - ha);
    TimeOffset = timeOf(a);
    HasTimeScale = true;
    const std::vector<TMLTreeNode*> order = PreOrder(*Root);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        TMLTreeNode& x = **it;
        if (x.IsOTU())
            x.height = x.MinHeight;
        else
            x.MinHeight = std::max(x.des1->MinHeight, x.des2->MinHeight);
    }
}

void TMLTree::FitHeights(TMLTreeNode& top) {
    const std::vector<TMLTreeNode*> order = PreOrder(top);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        TMLTreeNode& x = **it;
        if (x.IsOTU()) {
            x.height = x.MinHeight;
            continue;
        }
        TMLTreeNode& c1 = *x.des1;
        TMLTreeNode& c2 = *x.des2;
        if (x.anc == nullptr) {
            // The root first splits its two branches between its children.
            const long double D = c1.blen + c2.blen;
            const long double E = std::fabs(c1.height - c2.height);
            if (D <= E) {
                TMLTreeNode& lower = c1.height <= c2.height ? c1 : c2;
                TMLTreeNode& higher = &lower == &c1 ? c2 : c1;
                lower.blen = D;
                higher.blen = 0;
                x.height = lower.height + D;
                StretchSubtree(higher, x.height - higher.height);
                continue;
            }
            c1.blen = (D - (c1.height - c2.height)) / 2;
            c2.blen = (D - (c2.height - c1.height)) / 2;
        }
        const long double m1 = c1.MinHeight;
        const long double m2 = c2.MinHeight;
        const long double a = c1.blen + c1.height - m1;
        const long double e = c2.blen + c2.height - m2;
        long double H = 0;
        if (a > 1e-11L && e > 1e-11L)
            H = (m1 + m2 + std::sqrt((m1 - m2) * (m1 - m2) + 4 * a * e)) / 2;
        else if (a > 1e-11L)
            H = std::max(m1 + a / 2, m2);
        else if (e > 1e-11L)
            H = std::max(m2 + e / 2, m1);
        else
            H = std::max(m1, m2);
        x.height = H;
        StretchSubtree(c1, H - (a + m1));
        StretchSubtree(c2, H - (e + m2));
    }
}

void TMLTree::StretchSubtree(TMLTreeNode& top, long double dx0) {
    std::vector<std::pair<TMLTreeNode*, long double>> stack{{&top, dx0}};
    while (!stack.empty()) {
        auto [y, dx] = stack.back();
        stack.pop_back();
        const TMLTreeNode& p = *y->anc;
        const long double g = p.height - dx - y->MinHeight;
        if (g < 1e-11L)
            continue;
        dx = dx * (y->height - y->MinHeight) / g;
        y->height += dx;
        const long double old = y->height - dx - y->MinHeight;
        const long double above = y->height - y->MinHeight;
        y->vh = old <= 1e-11L ? 0.0L : above * above * y->vh / (old * old);
        const long double duration = p.height - y->height;
        y->rate = duration < 1e-11L ? p.rate : y->blen / duration;
        if (!y->IsOTU()) {
            stack.push_back({y->des2, dx});
            stack.push_back({y->des1, dx});
        }
    }
}

void TMLTree::SetRatesFromHeights(TMLTreeNode& top, long double threshold) {
    for (TMLTreeNode* y : PreOrder(top)) {
        const TMLTreeNode& p = *y->anc;
        const long double duration = p.height - y->height;
        y->rate = duration < threshold ? p.rate : y->blen / duration;
    }
}

std::int32_t TMLTree::MergeClocks(bool isGlobalClock, long double clockLevel) {
    std::int32_t clocks = 1;
    const std::vector<TMLTreeNode*> order = PreOrder(*Root);
    for (TMLTreeNode* xp : order) {
        TMLTreeNode& x = *xp;
        if (x.anc == nullptr)
            continue;
        const TMLTreeNode& p = *x.anc;
        if (isGlobalClock) {
            x.rate = p.rate;
            continue;
        }
        const long double b = x.blen;
        const long double s = std::sqrt(std::fabs(x.vh));
        const long double w = s * clockLevel;
        if (b > 0 && s > 0) {
            if (b <= w) {
                x.rate = p.rate;
                continue;
            }
            const long double lower = (b - w) / b * x.rate - 1e-12L;
            const long double upper = (b + w) / b * x.rate + 1e-12L;
            bool merged = false;
            // A parent's rate of 0 gives no height to move to.
            if (lower < p.rate && p.rate < upper && p.rate > 1e-12L) {
                const long double H = p.height - (p.height - x.height) * x.rate / p.rate;
                if (H > 1e-12L) {
                    const long double old = x.height - x.MinHeight;
                    const long double dH = H - x.height;
                    x.height = H;
                    const long double above = x.height - x.MinHeight;
                    x.vh = old <= 1e-11L ? 0.0L : above * above * x.vh / (old * old);
                    x.rate = p.rate;
                    if (!x.IsOTU()) {
                        StretchSubtree(*x.des1, dH);
                        StretchSubtree(*x.des2, dH);
                    }
                    merged = true;
                }
            }
            if (!merged && p.anc != nullptr)
                ++clocks;
        } else if (b < 1e-12L) {
            x.rate = p.rate;
        }
    }
    if (isGlobalClock) {
        // On a tree far from clock-like the heights that the lengths imply
        // press many nodes onto their children or above their ancestors:
        // lengths of 0 between different residues, which no site survives
        // and no step of the heights can leave. Children first, every node
        // is raised until each branch below it is at least the branch fits'
        // shortest length at its rate.
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            TMLTreeNode& x = **it;
            if (x.IsOTU())
                continue;
            for (const TMLTreeNode* c : {x.des1, x.des2})
                if (c->rate > 0)
                    x.height = std::max(x.height, c->height + MinBranchLength / c->rate);
        }
    }
    return clocks;
}

void TMLTree::BlensFromHeights() {
    for (std::size_t i = 0; i + 1 < Node.size(); ++i) {
        TMLTreeNode& x = *Node[i];
        if (x.anc != nullptr)
            x.blen = std::max(0.0L, (x.anc->height - x.height) * x.rate);
    }
}

void TMLTree::ComputeHeightVariances(TMLTreeNode& top) {
    const std::vector<TMLTreeNode*> order = PreOrder(top);
    auto part = [](const TMLTreeNode& y) {
        return y.rate >= 1e-12L ? y.vh + y.vb / y.rate / y.rate : y.vh;
    };
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        TMLTreeNode& x = **it;
        if (!x.IsOTU())
            x.vh = (part(*x.des1) + part(*x.des2)) / 4;
    }
}

bool TMLTree::OptimizeHeightLoop(const TProgressFunc& onProgress) {
    bool result = true;
    long double h = 0.01L;
    std::int32_t k = 0;
    long double L0 = 0;
    bool stopped = false;
    const std::function<bool()> stopAsked = [&] {
        stopped = stopped || StopAsked(onProgress);
        return stopped;
    };
    do {
        L0 = LogLikelihood;
        // All heights together first: single-node steps stop where a node
        // touches its ancestor or a child. The joint fit settles the heights
        // within a round, so the model follows in every round (a round
        // without it would end the loop on the start's parameters).
        TClockHeightFit(*this).Run(deltaL, 500, stopAsked);
        if (stopped) {
            result = false;
            break;
        }
        OptimizeHeights(*Root, k % 6 < 3, h);
        // The node-height steps and the parameters' steps ask too.
        if (!stopAsked())
            OptimizeModelParameters(stopAsked);
        if (stopped) {
            result = false;
            break;
        }
        if (std::fabs(LogLikelihood - L0) < h && h > 1e-12L)
            h /= 10;
        ++k;
        if (onProgress &&
            onProgress(Round(static_cast<long double>(k) / MaxIter * 100), "Optimizing ML tree")) {
            result = false;
            break;
        }
    } while (!(std::fabs(LogLikelihood - L0) < deltaL) && k != 10 * MaxIter);
    if (onProgress)
        onProgress(100, "Optimizing ML tree");
    return result;
}

void TMLTree::OptimizeHeights(TMLTreeNode& top, bool order, long double h) {
    // Each node's LUp before its subtree, its own step after it.
    std::vector<std::pair<TMLTreeNode*, bool>> stack{{&top, false}};
    while (!stack.empty()) {
        auto [x, expanded] = stack.back();
        stack.pop_back();
        if (x->IsOTU())
            continue;
        if (expanded) {
            OptimizeNodeHeight(*x, h);
            continue;
        }
        if (x->anc != nullptr)
            ComputeLUp(*x);
        stack.push_back({x, true});
        // The first visited goes on top.
        if (order) {
            stack.push_back({x->des1, false});
            stack.push_back({x->des2, false});
        } else {
            stack.push_back({x->des2, false});
            stack.push_back({x->des1, false});
        }
    }
}

void TMLTree::OptimizeNodeHeight(TMLTreeNode& x, long double h) {
    TMLTreeNode& c1 = *x.des1;
    TMLTreeNode& c2 = *x.des2;
    TMLTreeNode* p = x.anc;
    const bool root = p == nullptr;
    long double b0 = root ? 0 : x.blen;
    long double b1 = c1.blen;
    long double b2 = c2.blen;
    const long double r0 = x.rate, r1 = c1.rate, r2 = c2.rate;
    const long double h1 = c1.height, h2 = c2.height;
    long double range = 0;
    if (root) {
        range = std::max(x.height - std::min(h1, h2), 1e-6L);
    } else {
        range = std::min(x.height - std::max(h1, h2), p->height - x.height);
        if (range < 1e-12L) {
            // No step, but the children's steps have changed x's partials:
            // the ancestor's partial on x's side follows them, or the
            // sibling's steps would read the old one.
            if (p->des1 == &x)
                ComputeL1(*p);
            else
                ComputeL2(*p);
            return;
        }
    }
    const long double d = h * range / 2;
    const long double dx = r0 * d, d1 = r1 * d, d2 = r2 * d;
    // The log likelihood at working lengths; the nodes' blen stay.
    auto evaluate = [&](long double w0, long double w1, long double w2) {
        FillProbMatrices(*Model, c1.Prob, w1);
        c1.ProbLength = w1;
        FillProbMatrices(*Model, c2.Prob, w2);
        c2.ProbLength = w2;
        if (!root) {
            FillProbMatrices(*Model, x.Prob, w0);
            x.ProbLength = w0;
        }
        ComputeL1(x);
        ComputeL2(x);
        if (root)
            return LogLikelihood = NodeLogLikelihood(x);
        if (p->des1 == &x)
            ComputeL1(*p);
        else
            ComputeL2(*p);
        return LogLikelihood = NodeLogLikelihood(*p);
    };
    // The height the children's lengths and rates imply (a child of rate 0
    // tells nothing).
    auto impliedHeight = [&](long double w1, long double w2) {
        const bool u1 = r1 > 1e-12L, u2 = r2 > 1e-12L;
        if (u1 && u2)
            return (h1 + w1 / r1 + h2 + w2 / r2) / 2;
        if (u1)
            return h1 + w1 / r1;
        if (u2)
            return h2 + w2 / r2;
        return x.height;
    };
    auto store = [&] {
        if (!root)
            x.blen = b0;
        c1.blen = b1;
        c2.blen = b2;
        x.height = impliedHeight(b1, b2);
    };
    const long double Lin = LogLikelihood;
    // Away from a bound first.
    bool shifted = false;
    if (root) {
        if (b1 < d1 || b2 < d2) {
            b1 += d1;
            b2 += d2;
            shifted = true;
        }
    } else if (b0 < dx) {
        b0 += dx;
        b1 -= d1;
        b2 -= d2;
        shifted = true;
    } else if (b1 < d1 || b2 < d2) {
        b0 -= dx;
        b1 += d1;
        b2 += d2;
        shifted = true;
    }
    if (shifted && evaluate(b0, b1, b2) > Lin)
        store();
    const long double Lc = LogLikelihood;
    const long double lUp = evaluate(b0 - dx, b1 + d1, b2 + d2);
    const long double lDown = evaluate(b0 + dx, b1 - d1, b2 - d2);
    const long double A = lUp - 2 * Lc + lDown;
    long double t = 0;
    if (A < 0) {
        t = d * (lUp - lDown) / 2 / A;
        if (!root && b0 < -t * r0)
            t = -b0 / r0;
        if (b1 < t * r1)
            t = b1 / r1;
        if (b2 < t * r2)
            t = b2 / r2;
    }
    if (!root)
        b0 += t * r0;
    b1 -= t * r1;
    b2 -= t * r2;
    const long double L = evaluate(b0, b1, b2);
    // Kept only when better than both the start and the shifted point.
    if (L > Lc && L > Lin) {
        store();
    } else {
        evaluate(root ? 0 : x.blen, c1.blen, c2.blen);
    }
    x.height = impliedHeight(c1.blen, c2.blen);
}

} // namespace zelk
