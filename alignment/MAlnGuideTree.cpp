#include "alignment/MAlnGuideTree.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "core/ZelkUtils_NV.h"
#include "trees/MTreeList.h"

#include "trees/MTreeData.h"

namespace zelk {

namespace {

// A branch length as clustalw's tree file has it: five decimals.
std::string Length(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.5f", v);
    return text;
}

// The two branches of a two-sequence tree are written with five significant
// digits instead ("0.325", "0.041667", "0"), as clustalw writes them.
std::string PairLength(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.5g", v);
    return text;
}

// A pairwise distance as clustalw holds it: (100 - percent identity) / 100
// worked in single precision. The pairwise stage gives that expression in
// double precision, from which the percent identity (a float) comes back
// exactly. On these values the sums of the joins are exact, so the ties of
// exact arithmetic stay ties.
double SinglePrecision(double distance) {
    const auto percent = static_cast<float>(100.0 - 100.0 * distance);
    return static_cast<double>((100.0f - percent) / 100.0f);
}

// Branch lengths below 0.0001 either way become 0, as clustalw sets them.
double Trimmed(double v) {
    return std::fabs(v) < 0.0001 ? 0.0 : v;
}

// Members as one Newick group: "(a,b)".
std::string Group(const std::vector<std::string>& members) {
    std::string out = "(";
    for (std::size_t k = 0; k < members.size(); ++k) {
        if (k > 0)
            out += ",";
        out += members[k];
    }
    out += ")";
    return out;
}

} // namespace

std::string GuideTreeNewick(const std::vector<std::vector<double>>& d0, std::int32_t n) {
    if (n < 2)
        return "";
    if (n == 2)
        return "(1:" + PairLength(d0[0][1] / 2.0) + ",2:" + PairLength(d0[0][1] / 2.0) + ");";
    // clustalw's formulation, whose rounding its tree file shows: a joined
    // pair takes its first member's place with the mean of the two rows, and
    // each cluster keeps half the distance of its last join (height), which
    // its branch lengths leave out.
    const auto size = static_cast<std::size_t>(n);
    std::vector<std::vector<double>> d(size, std::vector<double>(size, 0.0));
    for (std::size_t i = 0; i < size; ++i)
        for (std::size_t j = 0; j < size; ++j)
            if (i != j)
                d[i][j] = SinglePrecision(d0[i][j]);
    std::vector<std::string> text(size);
    for (std::int32_t i = 0; i < n; ++i)
        text[static_cast<std::size_t>(i)] = std::to_string(i + 1);
    std::vector<double> height(size, 0.0);
    std::vector<std::int32_t> alive(size);
    for (std::int32_t i = 0; i < n; ++i)
        alive[static_cast<std::size_t>(i)] = i;
    const auto D = [&](std::int32_t i, std::int32_t j) -> double& {
        return d[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    };
    // A cluster's text with the length of its branch.
    const auto member = [&](std::int32_t k, double length) {
        std::string out = text[static_cast<std::size_t>(k)];
        out += ":";
        out += Length(Trimmed(length - height[static_cast<std::size_t>(k)]));
        return out;
    };
    const auto column = [&](std::int32_t j) {
        double sum = 0.0;
        for (std::int32_t k = 0; k < n; ++k)
            sum += D(k, j);
        return sum;
    };
    while (alive.size() > 3) {
        const auto m = static_cast<std::int32_t>(alive.size());
        std::vector<double> r(static_cast<std::size_t>(m), 0.0);
        for (std::int32_t a = 0; a < m; ++a)
            for (std::int32_t b = 0; b < m; ++b)
                if (a != b)
                    r[static_cast<std::size_t>(a)] +=
                        D(alive[static_cast<std::size_t>(a)], alive[static_cast<std::size_t>(b)]);
        // Pairs in clustalw's order, by second member then first; the first
        // of equal pairs wins. Of four clusters the two complementary pairs
        // always tie, so the first of them is joined.
        std::int32_t bestA = 0, bestB = 1;
        double best = 0.0;
        bool first = true;
        for (std::int32_t b = 1; b < m; ++b)
            for (std::int32_t a = 0; a < b; ++a) {
                const double q = (m - 2) * D(alive[static_cast<std::size_t>(a)],
                                             alive[static_cast<std::size_t>(b)]) -
                                 r[static_cast<std::size_t>(a)] - r[static_cast<std::size_t>(b)];
                if (first || q < best - 1e-9 * std::max(1.0, std::fabs(best))) {
                    first = false;
                    best = q;
                    bestA = a;
                    bestB = b;
                }
            }
        const std::int32_t i = alive[static_cast<std::size_t>(bestA)];
        const std::int32_t j = alive[static_cast<std::size_t>(bestB)];
        const double dij = D(i, j);
        const double others = m - 2.0;
        const double di = (column(i) - dij) / others;
        const double dj = (column(j) - dij) / others;
        const double bi = dij * 0.5 + (di - dj) * 0.5;
        const double bj = dij - bi;
        text[static_cast<std::size_t>(i)] = Group({member(i, bi), member(j, bj)});
        height[static_cast<std::size_t>(i)] = std::max(dij, 0.000001) * 0.5;
        for (const std::int32_t k : alive)
            if (k != i && k != j)
                D(i, k) = D(k, i) = (D(i, k) + D(j, k)) * 0.5;
        for (std::int32_t k = 0; k < n; ++k)
            D(j, k) = D(k, j) = 0.0;
        alive.erase(alive.begin() + bestB);
    }
    const std::int32_t a = alive[0], b = alive[1], c = alive[2];
    const double ba = (D(a, b) + D(a, c) - D(b, c)) * 0.5;
    const double bb = D(a, b) - ba;
    const double bc = D(a, c) - ba;
    return Group({member(a, ba), member(b, bb), member(c, bc)}) + ";";
}

namespace {

constexpr double LengthShift = 1000.0;

// A length of the tree text, read as the reader reads it.
double ReadLength(std::string_view text) {
    double v = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

std::string FiveDecimals(double v) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 5).ptr;
    return std::string(text, end);
}

// The tree text with every branch length raised by LengthShift.
std::string ShiftedLengths(const std::string& text) {
    std::string out;
    std::size_t k = 0;
    while (k < text.size()) {
        const char c = text[k++];
        out += c;
        if (c != ':')
            continue;
        const std::size_t end = text.find_first_of(",);", k);
        out += FiveDecimals(ReadLength(std::string_view(text).substr(k, end - k)) + LengthShift);
        k = end;
    }
    return out;
}

TTreeList ReadTree(const std::string& text, const std::vector<std::string>& names) {
    TTreeList list;
    if (!list.ImportFromNewick(text, &names) || list.NoOfTrees() == 0)
        throw Exception("The guide tree could not be built.");
    return list;
}

} // namespace

void MakeGuideTree(TTreeData& tree, const std::vector<std::vector<double>>& d, std::int32_t n) {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < n; ++i)
        names.push_back(std::to_string(i + 1));
    const std::string text = GuideTreeNewick(d, n);
    TTreeList list = ReadTree(text, names);
    if (list.Items(0).isBLen() || n < 3) {
        tree.Assign(list.Items(0));
        return;
    }
    // Equal terminal lengths of 0 (every sequence has a copy) are read as no
    // lengths at all, where clustalw keeps the inner ones: read the lengths
    // raised by LengthShift, then lower them back to the text's values. A
    // branch the text has not (the reader's split of the top node) stays 0.
    TTreeList shifted = ReadTree(ShiftedLengths(text), names);
    TTreeData& t = shifted.Items(0);
    for (std::int32_t k = 0; k <= 2 * n - 3; ++k) {
        const double v = t.GetBLen(k);
        t.SetBLen(k, v < LengthShift / 2 ? 0.0 : ReadLength(FiveDecimals(v - LengthShift)));
    }
    tree.Assign(t);
}

TGuideNodeTree::TGuideNodeTree(const TTreeData& tree, std::int32_t n)
    : FN(n), FNodes(static_cast<std::size_t>(std::max(0, 2 * n - 1))) {
    for (std::int32_t p = 0; p + 1 < n; ++p) {
        const TNodePair pair = tree.GetNode(p);
        const std::int32_t node = n + p;
        At(node).Left = pair.des1;
        At(node).Right = pair.des2;
        for (const std::int32_t child : {pair.des1, pair.des2}) {
            At(child).Parent = node;
            At(child).Dist = tree.isBLen() ? tree.GetBLen(child) : 0.0;
            At(child).IsLeaf = child < n;
        }
    }
    for (std::int32_t k = 0; k < NodeCount(); ++k)
        if (FNodes[static_cast<std::size_t>(k)].Parent < 0) {
            FRoot = k;
            break;
        }
    if (n > 2)
        Reroot();
    CountLeaves();
}

double TGuideNodeTree::RootMean(std::int32_t root, double& maxDist) const {
    double leftSum = 0.0, rightSum = 0.0;
    std::int32_t leftCount = 0, rightCount = 0;
    maxDist = 0.0;
    for (std::int32_t q = 0; q < FN; ++q) {
        std::int32_t cur = q;
        double dist = 0.0;
        while (Node(cur).Parent != root && Node(cur).Parent >= 0) {
            dist += Node(cur).Dist;
            cur = Node(cur).Parent;
        }
        if (Node(cur).Parent != root)
            continue; // not below this root
        dist += Node(cur).Dist;
        if (cur == Node(root).Left) {
            leftSum += dist;
            ++leftCount;
        } else {
            rightSum += dist;
            ++rightCount;
        }
        maxDist = std::max(maxDist, dist);
    }
    const double left = leftCount > 0 ? leftSum / leftCount : 0.0;
    const double right = rightCount > 0 ? rightSum / rightCount : 0.0;
    return left - right;
}

double TGuideNodeTree::NodeMean(std::int32_t p, double& maxDist) const {
    // p's path to the root with the cumulative branch lengths from p.
    std::vector<std::int32_t> onPath(FNodes.size(), -1);
    std::vector<double> cumulative;
    double sum = 0.0;
    for (std::int32_t cur = p; cur >= 0; cur = Node(cur).Parent) {
        onPath[static_cast<std::size_t>(cur)] = static_cast<std::int32_t>(cumulative.size());
        cumulative.push_back(sum);
        sum += Node(cur).Dist;
    }
    double leftSum = 0.0, rightSum = 0.0;
    std::int32_t leftCount = 0, rightCount = 0;
    maxDist = 0.0;
    for (std::int32_t q = 0; q < FN; ++q) {
        if (q == p) {
            ++rightCount;
            continue;
        }
        std::int32_t cur = q;
        double dist = 0.0;
        std::size_t meet = cumulative.size();
        while (true) {
            dist += Node(cur).Dist;
            const std::int32_t parent = Node(cur).Parent;
            if (parent < 0)
                break;
            if (onPath[static_cast<std::size_t>(parent)] >= 0) {
                meet = static_cast<std::size_t>(onPath[static_cast<std::size_t>(parent)]);
                break;
            }
            cur = parent;
        }
        maxDist = std::max(maxDist, dist);
        if (meet == 0) {
            rightSum += dist;
            ++rightCount;
        } else {
            leftSum += dist + (meet < cumulative.size() ? cumulative[meet] : 0.0);
            ++leftCount;
        }
    }
    const double left = leftCount > 0 ? leftSum / leftCount : 0.0;
    const double right = rightCount > 0 ? rightSum / rightCount : 0.0;
    return left - right;
}

std::vector<std::int32_t> TGuideNodeTree::PreOrder() const {
    std::vector<std::int32_t> order;
    order.reserve(FNodes.size());
    std::vector<std::int32_t> stack{FRoot};
    while (!stack.empty()) {
        const std::int32_t cur = stack.back();
        stack.pop_back();
        order.push_back(cur);
        if (Node(cur).Right >= 0)
            stack.push_back(Node(cur).Right);
        if (Node(cur).Left >= 0)
            stack.push_back(Node(cur).Left);
    }
    return order;
}

void TGuideNodeTree::Reroot() {
    std::int32_t chosen = FRoot;
    double bestMax = 1.0;
    double bestDiff = 0.0;
    bool found = false;
    // The nodes are tried from the root down, left before right, so of two
    // candidates with the same largest distance a node wins over those below
    // it (clustalw's choice: its sequence weights show where it roots).
    for (const std::int32_t p : PreOrder()) {
        double maxDist = 0.0;
        const double diff = Node(p).Parent < 0 ? RootMean(p, maxDist) : NodeMean(p, maxDist);
        const bool candidate = diff == 0.0 || (diff > 0.0 && diff < 2.0 * Node(p).Dist);
        if (candidate && (!found || maxDist < bestMax)) {
            found = true;
            chosen = p;
            bestMax = maxDist;
            bestDiff = diff;
        }
    }
    if (chosen == FRoot) {
        bestDiff = Node(Node(FRoot).Left).Dist + Node(Node(FRoot).Right).Dist;
        chosen = Node(FRoot).Right;
    }
    InsertRoot(chosen, bestDiff);
}

void TGuideNodeTree::InsertRoot(std::int32_t p, double diff) {
    const std::int32_t oldRoot = FRoot;
    FNodes.push_back(TGuideNode());
    const std::int32_t root = NodeCount() - 1;
    const std::int32_t t = Node(p).Parent;
    const double oldDist = Node(p).Dist;
    const double newDist = std::clamp(diff / 2.0, 0.0, std::max(0.0, oldDist));
    At(root).Left = t;
    At(root).Right = p;
    At(p).Parent = root;
    At(p).Dist = newDist;

    // Reverse the path from t up to the old root: each node takes its former
    // parent as a child in place of the node the walk came from, and the
    // branch lengths move with the branches.
    std::int32_t from = p;
    std::int32_t cur = t;
    std::int32_t newParent = root;
    double carried = oldDist - newDist;
    while (cur >= 0) {
        const std::int32_t formerParent = Node(cur).Parent;
        const double formerDist = Node(cur).Dist;
        if (Node(cur).Left == from)
            At(cur).Left = formerParent;
        else
            At(cur).Right = formerParent;
        At(cur).Parent = newParent;
        At(cur).Dist = carried;
        carried = formerDist;
        newParent = cur;
        from = cur;
        cur = formerParent;
    }
    // The old root now has one child: that child takes its place.
    TGuideNode& old = At(oldRoot);
    const std::int32_t child = old.Left >= 0 ? old.Left : old.Right;
    const std::int32_t parent = old.Parent;
    if (child >= 0 && parent >= 0) {
        At(child).Parent = parent;
        At(child).Dist += old.Dist;
        if (Node(parent).Left == oldRoot)
            At(parent).Left = child;
        else
            At(parent).Right = child;
    }
    At(oldRoot) = TGuideNode();
    At(oldRoot).Parent = -2; // detached
    FRoot = root;
}

void TGuideNodeTree::CountLeaves() {
    for (auto& node : FNodes)
        node.LeafCount = 0;
    for (std::int32_t q = 0; q < FN; ++q)
        for (std::int32_t cur = q; cur >= 0; cur = Node(cur).Parent)
            ++At(cur).LeafCount;
}

std::vector<std::int32_t> TGuideNodeTree::LeafWeights(std::int32_t total) const {
    std::vector<std::int32_t> weights(static_cast<std::size_t>(FN), 0);
    if (FN < 2) {
        std::fill(weights.begin(), weights.end(), FN > 0 ? 100 / FN : 0);
        return weights;
    }
    std::int64_t sum = 0;
    for (std::int32_t q = 0; q < FN; ++q) {
        double w = 0.0;
        for (std::int32_t cur = q; Node(cur).Parent >= 0; cur = Node(cur).Parent)
            w += Node(cur).Dist / Node(cur).LeafCount;
        weights[static_cast<std::size_t>(q)] = static_cast<std::int32_t>(100.0 * w);
        sum += weights[static_cast<std::size_t>(q)];
    }
    if (sum == 0) {
        std::fill(weights.begin(), weights.end(), 1);
        sum = FN;
    }
    for (auto& w : weights)
        w = std::max(1, static_cast<std::int32_t>(static_cast<std::int64_t>(w) * total / sum));
    return weights;
}

double TGuideNodeTree::LeafDistance(std::int32_t i, std::int32_t j) const {
    return LeafDistances(i)[static_cast<std::size_t>(j)];
}

std::vector<double> TGuideNodeTree::LeafDistances(std::int32_t i) const {
    // A walk over the tree as an undirected graph, from leaf i.
    std::vector<double> dist(FNodes.size(), 0.0);
    std::vector<bool> seen(FNodes.size(), false);
    std::vector<std::int32_t> stack{i};
    seen[static_cast<std::size_t>(i)] = true;
    while (!stack.empty()) {
        const std::int32_t cur = stack.back();
        stack.pop_back();
        const double here = dist[static_cast<std::size_t>(cur)];
        const TGuideNode& node = Node(cur);
        const auto visit = [&](std::int32_t next, double length) {
            if (next >= 0 && !seen[static_cast<std::size_t>(next)]) {
                seen[static_cast<std::size_t>(next)] = true;
                dist[static_cast<std::size_t>(next)] = here + length;
                stack.push_back(next);
            }
        };
        visit(node.Parent, node.Dist);
        if (node.Left >= 0)
            visit(node.Left, Node(node.Left).Dist);
        if (node.Right >= 0)
            visit(node.Right, Node(node.Right).Dist);
    }
    dist.resize(static_cast<std::size_t>(FN));
    return dist;
}

std::vector<double> TGuideNodeTree::PathDistances(std::int32_t i) const {
    std::vector<bool> onPath(FNodes.size(), false);
    std::vector<float> fromI(FNodes.size(), 0.0f);
    float sum = 0.0f;
    for (std::int32_t cur = i; cur >= 0; cur = Node(cur).Parent) {
        onPath[static_cast<std::size_t>(cur)] = true;
        fromI[static_cast<std::size_t>(cur)] = sum;
        sum += static_cast<float>(Node(cur).Dist);
    }
    std::vector<double> dist(static_cast<std::size_t>(FN), 0.0);
    for (std::int32_t j = 0; j < FN; ++j) {
        float fromJ = 0.0f;
        std::int32_t cur = j;
        while (cur >= 0 && !onPath[static_cast<std::size_t>(cur)]) {
            fromJ += static_cast<float>(Node(cur).Dist);
            cur = Node(cur).Parent;
        }
        dist[static_cast<std::size_t>(j)] =
            cur >= 0 ? static_cast<double>(fromJ + fromI[static_cast<std::size_t>(cur)]) : fromJ;
    }
    return dist;
}

std::int32_t TGuideNodeTree::WalkSets(std::int32_t node,
                                      std::vector<std::vector<std::int32_t>>& sets,
                                      std::vector<std::int32_t>& marks) const {
    std::vector<std::int32_t> vec(static_cast<std::size_t>(FN), 0);
    const auto side = [&](std::int32_t child, std::int32_t mark) {
        if (child < 0)
            return;
        if (Node(child).IsLeaf) {
            vec[static_cast<std::size_t>(child)] = mark;
            return;
        }
        std::vector<std::int32_t> below(static_cast<std::size_t>(FN), 0);
        WalkSets(child, sets, below);
        for (std::int32_t k = 0; k < FN; ++k)
            if (below[static_cast<std::size_t>(k)] != 0)
                vec[static_cast<std::size_t>(k)] = mark;
    };
    side(Node(node).Left, 1);
    side(Node(node).Right, 2);
    sets.push_back(vec);
    marks = std::move(vec);
    return 0;
}

std::vector<std::vector<std::int32_t>> TGuideNodeTree::Sets() const {
    std::vector<std::vector<std::int32_t>> sets;
    if (FN < 2)
        return sets;
    std::vector<std::int32_t> marks;
    WalkSets(FRoot, sets, marks);
    return sets;
}

} // namespace zelk
