// The consistency step shared by the calibration checks and the RelTime
// analyzer: a node's maximum time falls to its ancestor's when that is
// positive (above 1e-12) and smaller, from the root down; a node's minimum
// rises to its descendants' (taxa included, such as sampling times), from
// the tips up. Maxima and minima do not meet, so the two passes are run one
// after the other. Iterative, so deep trees cannot overflow the stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "divtime/MCalibrationData.h"
#include "trees/InternalPostOrder.h"

namespace zelk {

// An internal node and its two descendants, by index.
struct TInternalLinks {
    std::int32_t Node, Des1, Des2;
};

// upward holds the internal nodes, each after its descendants; ancestor[i]
// is the ancestor of node i (-1 at the root); the arrays hold every node.
// visit(index) is called once per internal node, root first.
template <class Visit>
void PropagateTimeBounds(const std::vector<TInternalLinks>& upward,
                         const std::vector<std::int32_t>& ancestor, TDivTimesArray& minTimes,
                         TDivTimesArray& maxTimes, Visit visit) {
    auto at = [](TDivTimesArray& times, std::int32_t i) -> long double& {
        return times[static_cast<std::size_t>(i)];
    };
    for (auto it = upward.rbegin(); it != upward.rend(); ++it) {
        visit(it->Node);
        const std::int32_t a = ancestor[static_cast<std::size_t>(it->Node)];
        if (a < 0)
            continue;
        const long double above = at(maxTimes, a);
        long double& own = at(maxTimes, it->Node);
        if (above > 1e-12L && above < own)
            own = above;
    }
    for (const TInternalLinks& v : upward) {
        long double& own = at(minTimes, v.Node);
        for (const std::int32_t d : {v.Des1, v.Des2})
            if (at(minTimes, d) > own)
                own = at(minTimes, d);
    }
}

inline void PropagateTimeBounds(const std::vector<TInternalLinks>& upward,
                                const std::vector<std::int32_t>& ancestor, TDivTimesArray& minTimes,
                                TDivTimesArray& maxTimes) {
    PropagateTimeBounds(upward, ancestor, minTimes, maxTimes, [](std::int32_t) {});
}

// The same on linked nodes, from the root; index(node) gives the node's
// position in the arrays.
template <class Node, class IndexOf, class Visit>
void PropagateTimeBounds(Node* root, TDivTimesArray& minTimes, TDivTimesArray& maxTimes,
                         IndexOf index, Visit visit) {
    const std::vector<Node*> order = InternalPostOrder(root);
    std::vector<TInternalLinks> upward;
    upward.reserve(order.size());
    std::vector<std::int32_t> ancestor(minTimes.size(), -1);
    for (Node* v : order) {
        const std::int32_t i = index(v);
        upward.push_back({i, index(v->Des1), index(v->Des2)});
        ancestor[static_cast<std::size_t>(i)] = v->Ancestor == nullptr ? -1 : index(v->Ancestor);
    }
    PropagateTimeBounds(upward, ancestor, minTimes, maxTimes, visit);
}

// The first internal node (in increasing id from n) whose positive maximum
// lies below its minimum; -1 when none.
inline std::int32_t FirstContradiction(const TDivTimesArray& minTimes,
                                       const TDivTimesArray& maxTimes, std::int32_t n) {
    for (std::int32_t i = n; i <= 2 * n - 2; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (maxTimes[k] > 1e-12L && maxTimes[k] < minTimes[k])
            return i;
    }
    return -1;
}

} // namespace zelk
