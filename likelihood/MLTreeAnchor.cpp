// Calibrated timetrees: a clock tree (built just before) anchored to minimum
// and maximum times per node. The calibrations are propagated and checked,
// turned into height bounds through the tree's time scale (from sampling
// times, or a factor fitted here), and when a height breaks its bounds the
// heights are refitted inside them, the rates recomputed, branches that lost
// their duration collapsed and the other branch lengths re-optimised.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/ZelkUtils_NV.h"
#include "likelihood/MLTree.h"
#include "trees/MTreeData.h"

namespace zelk {

namespace {

// Moves the nodes of a clock tree until their heights agree with per-node time limits.
// AnchorClockTree drives the run: CheckCalibrations narrows the limits and ends it on a
// contradiction, then the limits become CalMinHeight and CalMaxHeight on the nodes.
// FitHeightsToBounds works from the tips up to the root and uses StretchWithinBounds to carry a
// clamped node's shift back down. Heights must already be set, because the time ratios and the
// refit both start from them. A time or bound not above Tiny counts as absent.
constexpr long double Tiny = 1e-12L;

} // namespace

// Both arrays are indexed by node and narrowed in place, even when the result is false. An
// internal node is stacked twice: the first visit caps its maximum before its children read it,
// the second gathers minima once both subtrees are done.
bool TMLTree::CheckCalibrations(std::vector<long double>& minTimes,
                                std::vector<long double>& maxTimes) const {
    // Maxima go down to the descendants that have one, minima up to the
    // ancestors; tips are left as they are.
    std::vector<std::pair<const TMLTreeNode*, bool>> stack{{Root, false}};
    while (!stack.empty()) {
        auto [x, expanded] = stack.back();
        stack.pop_back();
        if (x->IsOTU())
            continue;
        const auto i = static_cast<std::size_t>(x->index);
        if (!expanded) {
            if (x->anc != nullptr) {
                const auto p = static_cast<std::size_t>(x->anc->index);
                if (maxTimes[p] > Tiny && maxTimes[i] > maxTimes[p])
                    maxTimes[i] = maxTimes[p];
            }
            stack.push_back({x, true});
            stack.push_back({x->des2, false});
            stack.push_back({x->des1, false});
        } else {
            minTimes[i] = std::max({minTimes[i], minTimes[static_cast<std::size_t>(x->des1->index)],
                                    minTimes[static_cast<std::size_t>(x->des2->index)]});
        }
    }
    // Internal nodes occupy indices NoOfSeqs to 2 * NoOfSeqs - 2. A descendant's minimum of 5
    // under an ancestor's maximum of 4 has risen to that ancestor by now and fails here; equal
    // limits pass.
    for (std::int32_t i = NoOfSeqs; i < 2 * NoOfSeqs - 1; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (maxTimes[k] > Tiny && minTimes[k] > maxTimes[k])
            return false;
    }
    return true;
}

// Returns false for contradictory calibrations before any height, rate or branch length changes,
// though the caller's arrays may already be narrowed.
bool TMLTree::AnchorClockTree(TTreeData* tree, std::vector<long double>& minTimes,
                              std::vector<long double>& maxTimes) {
    const std::int32_t N = NoOfSeqs;
    const auto nodes = static_cast<std::size_t>(2 * N - 1);
    if (minTimes.size() != nodes || maxTimes.size() != nodes)
        throw Exception("The calibration arrays hold " + std::to_string(minTimes.size()) + " and " +
                        std::to_string(maxTimes.size()) + " times for a tree of " +
                        std::to_string(nodes) + " nodes.");
    if (tree != nullptr && !tree->isBLen())
        throw Exception("Error: Attempting to set BLen when BLen = nil.");
    if (!CheckCalibrations(minTimes, maxTimes))
        return false;
    auto node = [&](std::int32_t i) -> TMLTreeNode& { return *Node[static_cast<std::size_t>(i)]; };
    // Without a time scale the factor comes from the calibrated nodes; with
    // none (or none above height 0) no bound can be formed.
    long double lo = 0, hi = 0;
    if (!HasTimeScale) {
        auto ratio = [&](const std::vector<long double>& times, std::int32_t i) {
            const long double h = node(i).height;
            return h > Tiny ? times[static_cast<std::size_t>(i)] / h : 0.0L;
        };
        // lo becomes the largest minimum/height ratio and hi the smallest positive maximum/height
        // ratio. With heights 0.1 and 0.2, minima 5 and 8 and maxima 8 and 20, lo is max(50, 40) =
        // 50 and hi is min(80, 100) = 80, so the factor is 65.
        lo = ratio(minTimes, N);
        hi = ratio(maxTimes, N);
        for (std::int32_t i = N + 1; i < 2 * N - 1; ++i) {
            if (!(node(i).height > Tiny))
                continue;
            const long double r1 = ratio(minTimes, i);
            const long double r2 = ratio(maxTimes, i);
            if (r1 > lo)
                lo = r1;
            // A hi of 0 means no maximum has been met yet, so it must be replaced rather than
            // compared as the smaller value.
            if (hi < Tiny)
                hi = r2;
            else if (r2 > Tiny && r2 < hi)
                hi = r2;
        }
        // The negated comparison also rejects NaN, which would pass a plain test for a small
        // factor.
        if (!((lo + hi) / 2 > Tiny) || !std::isfinite(lo + hi))
            throw ENoTimeScale("The timetree cannot be anchored: no calibrated internal node above "
                               "height 0 gives a time scale.");
    }
    for (std::int32_t i = 0; i < 2 * N - 1; ++i)
        node(i).CalMaxHeight = node(i).CalMinHeight = 0;
    bool violated = false;
    if (HasTimeScale) {
        // Tips are pinned: both bounds equal the height given by the sampling time, so stretching
        // cannot move them.
        for (std::int32_t i = 0; i < N; ++i)
            node(i).CalMaxHeight = node(i).CalMinHeight = node(i).height;
        for (std::int32_t i = N; i < 2 * N - 1; ++i) {
            TMLTreeNode& x = node(i);
            const auto k = static_cast<std::size_t>(i);
            // Inverts time = TimeOffset + TimeFactor * height: with offset 2 and factor 100, a
            // minimum time of 12 becomes height 0.1.
            if (minTimes[k] > Tiny)
                x.CalMinHeight = (minTimes[k] - TimeOffset) / TimeFactor;
            if (maxTimes[k] > Tiny)
                x.CalMaxHeight = (maxTimes[k] - TimeOffset) / TimeFactor;
            // The margin of Tiny keeps a node lying on its bound from triggering a refit through
            // rounding.
            if ((x.CalMaxHeight > Tiny && x.height > x.CalMaxHeight + Tiny) ||
                (x.CalMinHeight > Tiny && x.height < x.CalMinHeight - Tiny))
                violated = true;
        }
    } else {
        TimeFactor = (lo + hi) / 2;
        for (std::int32_t i = N; i < 2 * N - 1; ++i) {
            const auto k = static_cast<std::size_t>(i);
            node(i).CalMinHeight = minTimes[k] / TimeFactor;
            node(i).CalMaxHeight = maxTimes[k] / TimeFactor;
        }
        // A node meets its minimum when the factor is at least its lower ratio, and its maximum
        // when the factor is at most its upper one. If hi is below lo, no single factor suits all
        // nodes and heights must move.
        violated = hi < lo;
    }
    if (violated) {
        FitHeightsToBounds(*Root);
        // Started at the root's children because a rate needs the ancestor's height; a branch
        // without duration takes its ancestor's rate.
        SetRatesFromHeights(*Root->des1, Tiny);
        SetRatesFromHeights(*Root->des2, Tiny);
        bool collapsed = false;
        for (std::int32_t i = 0; i < 2 * N - 1; ++i) {
            TMLTreeNode& x = node(i);
            if (x.anc == nullptr || x.anc->height - x.height >= Tiny)
                continue;
            // Must be read before blen is cleared. Branches that were already at zero length do
            // not call for a new fit.
            collapsed = collapsed || x.blen > Tiny;
            x.blen = 0;
        }
        if (collapsed)
            ReoptimizeBlens();
    }
    if (tree != nullptr)
        for (std::int32_t i = 0; i < 2 * N - 1; ++i) {
            // The tree receives durations in height units, not the fitted lengths in blen.
            const TMLTreeNode& x = node(i);
            if (x.anc != nullptr)
                tree->SetBLen(i, static_cast<double>(x.anc->height - x.height));
        }
    return true;
}

// Refits x after its children and returns the height its ancestor would have if x's move were
// scaled up to it. With MinHeight 0, x moved from 4 to 6 and the ancestor at 10, that is 10 + 10 *
// 2 / 4 = 15. An unmoved node returns the ancestor's present height, which is still the old one
// because ancestors are set later.
long double TMLTree::FitHeightsToBounds(TMLTreeNode& x) {
    const long double prev = x.anc != nullptr ? x.anc->height : x.height;
    if (x.IsOTU())
        return prev;
    TMLTreeNode& c1 = *x.des1;
    TMLTreeNode& c2 = *x.des2;
    const long double a = FitHeightsToBounds(c1) - c1.MinHeight;
    const long double e = FitHeightsToBounds(c2) - c2.MinHeight;
    const long double m1 = c1.MinHeight;
    const long double m2 = c2.MinHeight;
    long double H = 0;
    // H solves (H - m1)(H - m2) = a * e. With both minima 0 it is the geometric mean: 15 and 10
    // give about 12.25. If neither child moved, it reproduces x's old height.
    if (a > Tiny && e > Tiny)
        H = (m1 + m2 + std::sqrt((m1 - m2) * (m1 - m2) + 4 * a * e)) / 2;
    else if (a > Tiny)
        H = std::max(m1 + a / 2, m2);
    else if (e > Tiny)
        H = std::max(m2 + e / 2, m1);
    else
        H = std::max(m1 + a, m2 + e);
    const long double old = x.height;
    if (x.CalMaxHeight > Tiny && H > x.CalMaxHeight)
        x.height = x.CalMaxHeight;
    else if (x.CalMinHeight > Tiny && H < x.CalMinHeight)
        x.height = x.CalMinHeight;
    else
        x.height = H;
    // The shift is measured from H, not from the old height, and x.height must already be set:
    // StretchWithinBounds subtracts the shift from it to recover H.
    if (std::fabs(x.height - H) > Tiny) {
        StretchWithinBounds(c1, x.height - H);
        StretchWithinBounds(c2, x.height - H);
    } else if (std::fabs(old - a) < Tiny && std::fabs(old - e) > Tiny) {
        StretchWithinBounds(c1, x.height - a);
    } else if (std::fabs(old - e) < Tiny && std::fabs(old - a) > Tiny) {
        StretchWithinBounds(c2, x.height - e);
    }
    if (x.anc == nullptr)
        return x.height;
    const TMLTreeNode& p = *x.anc;
    if (old - x.MinHeight > Tiny)
        return p.height + (p.height - x.MinHeight) * (x.height - old) / (old - x.MinHeight);
    return p.height;
}

// Expects the ancestor of top to have been moved by dx0 already. Each node shifts in proportion to
// its height above MinHeight: an ancestor going from 10 to 12 takes a node at 5 with MinHeight 0
// to 6.
void TMLTree::StretchWithinBounds(TMLTreeNode& top, long double dx0) {
    std::vector<std::pair<TMLTreeNode*, long double>> stack{{&top, dx0}};
    while (!stack.empty()) {
        auto [y, dx] = stack.back();
        stack.pop_back();
        if (std::fabs(dx) < Tiny)
            continue;
        const TMLTreeNode& p = *y->anc;
        const long double g = p.height - dx - y->MinHeight;
        if (g < Tiny)
            continue;
        dx = dx * (y->height - y->MinHeight) / g;
        // A clamped shift is also what the children inherit. If the bound in that example were
        // 5.5, they would be stretched by 0.5 instead of 1.
        if (y->CalMaxHeight > Tiny && y->height + dx > y->CalMaxHeight)
            dx = y->CalMaxHeight - y->height;
        else if (y->height > Tiny && y->CalMinHeight > y->height + dx)
            dx = y->CalMinHeight - y->height;
        y->height += dx;
        const long double duration = p.height - y->height;
        y->rate = duration < Tiny ? p.rate : y->blen / duration;
        if (!y->IsOTU()) {
            stack.push_back({y->des2, dx});
            stack.push_back({y->des1, dx});
        }
    }
}

// Sweeps the branches until a sweep changes the log likelihood by less than deltaL or MaxIter
// sweeps are done. The matrices are renewed first because collapsed branches have just been set to
// length 0.
void TMLTree::ReoptimizeBlens() {
    UpdateProbMatrices();
    LogLikelihood = ComputeLogLikelihood();
    long double h = 0.001L;
    std::int32_t k = 0;
    long double L0 = 0;
    do {
        L0 = LogLikelihood;
        // Three sweeps visit the children in one order, the next three in the other.
        const bool des2First = k % 6 < 3;
        std::vector<std::pair<TMLTreeNode*, bool>> stack;
        auto pushChildren = [&](TMLTreeNode& x) {
            // The first visited goes on top.
            stack.push_back({des2First ? x.des1 : x.des2, false});
            stack.push_back({des2First ? x.des2 : x.des1, false});
        };
        pushChildren(*Root);
        while (!stack.empty()) {
            auto [x, expanded] = stack.back();
            stack.pop_back();
            if (!expanded && !x->IsOTU()) {
                // LUp is renewed on the way down; the branch above x is fitted on the second
                // visit, after its whole subtree.
                ComputeLUp(*x);
                stack.push_back({x, true});
                pushChildren(*x);
                continue;
            }
            // Zero-length branches are left out so that a collapsed branch cannot grow back.
            if (x->blen > Tiny) {
                LogLikelihood = OptimizeBranch(*x, *Model, LogLikelihood, h);
            } else if (!x->IsOTU()) {
                // A collapsed branch is not fitted, but its subtree was: the
                // ancestor's partial from it must follow.
                if (x->anc->des1 == x)
                    ComputeL1(*x->anc);
                else
                    ComputeL2(*x->anc);
            }
        }
        // h is tightened tenfold once the relative gain of a sweep falls below it, so early sweeps
        // are coarse and later ones finer.
        if (std::fabs((LogLikelihood - L0) / L0) < h && h > Tiny)
            h /= 10;
        ++k;
    } while (!(std::fabs(LogLikelihood - L0) < deltaL) && k != MaxIter);
}

} // namespace zelk
