/*
 * Fits least-squares branch lengths to a binary tree and shortens the tree by local rearrangements
 * until none gains. Link turns node pairs into linked records, Reroot hangs the last taxon at the
 * root, ComputeCutSums fills member lists and cut sums, and OLSLength derives lengths from them;
 * the order matters because each step reads what the earlier ones set. The search then goes record
 * by record: PlanKind describes the moves around a record, and RunKind carries them out with
 * Detach, Insert and Rebuild and keeps the shortest. Results go back to the caller as node pairs,
 * lengths or both.
 */
#include "trees/MMinEvolution.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "core/ZelkUtils_NV.h"
#include "trees/MNeighborJoining.h"

namespace zelk {

namespace {

// The smallest drop in length that counts as an improvement. It must stay above zero: otherwise
// two arrangements of equal length could replace each other without end in the search loop.
constexpr double AcceptGain = 1e-14;

void CheckMatrix(const TSquareMatrix& d, std::int32_t n) {
    // A matrix larger than the tree is accepted; its first n rows and columns are the ones read.
    if (d.Dim() < n || !d.Full())
        throw Exception("The distance matrix has fewer than " + std::to_string(n) +
                        " full rows for the tree's taxa.");
}

void CheckTaxa(std::int32_t n) {
    // With two taxa both children of the root would be taxa, and OLSLength gives such records
    // length 0, so there would be no edge to fit.
    if (n < 3)
        throw Exception("Least-squares branch lengths need at least 3 taxa; the tree has " +
                        std::to_string(n) + ".");
}

} // namespace

TMEWorkTree::TMEWorkTree(std::int32_t n, const TSquareMatrix& d)
    : FN(n), FD(d), FNodes(static_cast<std::size_t>(2 * n - 1)) {
    // Records 0 to n-1 are the taxa and n to 2n-2 the internal nodes; for n = 4 that is 0 to 3 and
    // 4 to 6. A taxon's member list is set here once, and later rebuilds start from it.
    for (std::int32_t v = 0; v < 2 * n - 1; ++v) {
        FNodes[v].Index = v;
        FNodes[v].IsOTU = v < n;
        if (v < n)
            FNodes[v].Members = {v};
    }
}

std::int32_t TMEWorkTree::Sib(std::int32_t v) const {
    const std::int32_t p = Node(v).Anc;
    if (p < 0)
        return -1;
    return Node(p).Des1 == v ? Node(p).Des2 : Node(p).Des1;
}

// Each pair claims two children that have no parent yet, so n-1 pairs use up 2n-2 of the 2n-1
// records and one is left over. With n = 3 and pairs {0,1} and {3,2}, record 3 gets 0 and 1,
// record 4 gets 3 and 2, and 4 is the root. Members, cut sums and lengths stay as they were.
void TMEWorkTree::Link(std::span<const TNodePair> pairs) {
    const std::int32_t total = 2 * FN - 1;
    for (TMENode& node : FNodes) {
        node.Anc = node.Des1 = node.Des2 = -1;
    }
    for (std::int32_t p = 0; p < FN - 1; ++p) {
        const TNodePair pair = pairs[static_cast<std::size_t>(p)];
        const std::int32_t self = FN + p;
        for (const std::int32_t c : {pair.des1, pair.des2}) {
            // A child may have a higher number than its parent, so this test alone lets cycles
            // through; the walk to the root below catches them.
            if (c < 0 || c >= total || c == self || Node(c).Anc >= 0 || pair.des1 == pair.des2)
                throw Exception("Node pair " + std::to_string(p) +
                                " does not form a binary tree with the others.");
            Node(c).Anc = self;
        }
        Node(self).Des1 = pair.des1;
        Node(self).Des2 = pair.des2;
    }
    // One root, and every record reaches it (no cycles).
    std::int32_t roots = 0;
    for (std::int32_t v = 0; v < total; ++v)
        if (Node(v).Anc < 0)
            ++roots;
    // FindRoot gives -1 when the record left without a parent is a taxon, which means that the
    // internal records contain a cycle.
    const std::int32_t root = FindRoot();
    bool connected = roots == 1 && root >= 0;
    for (std::int32_t v = 0; connected && v < total; ++v) {
        std::int32_t x = v, steps = 0;
        // The step limit ends a walk that is caught in a cycle; x then still has a parent and so
        // differs from the root.
        while (Node(x).Anc >= 0 && steps <= total) {
            x = Node(x).Anc;
            ++steps;
        }
        connected = x == root;
    }
    if (!connected)
        throw Exception("The node pairs do not form one binary tree.");
    FRoot = root;
}

// A detached piece has no parent either, so the answer is reliable just while nothing is detached.
std::int32_t TMEWorkTree::FindRoot() const {
    for (std::int32_t v = FN; v < 2 * FN - 1; ++v)
        if (Node(v).Anc < 0)
            return v;
    return -1;
}

// The record from must be a child of parent, since whatever is not in Des1 is taken to be in Des2.
// The new child keeps the slot of the old one.
void TMEWorkTree::ReplaceChild(std::int32_t parent, std::int32_t from, std::int32_t to) {
    TMENode& p = Node(parent);
    if (p.Des1 == from)
        p.Des1 = to;
    else
        p.Des2 = to;
}

// The walk up from t ends at root, so root must be the current root. For n = 4 with 4 = (3,0), 5 =
// (4,1), 6 = (5,2) and t = 3, the result is 4 = (5,0), 5 = (2,1), 6 = (3,4). After such a reversal
// members and cut sums still describe the old rooting, so ComputeCutSums has to follow.
void TMEWorkTree::Reroot(std::int32_t t, std::int32_t root) {
    FRoot = root;
    const std::int32_t p1 = Node(t).Anc;
    // Here t already hangs at the root and just has to become the first child, where OLSLength
    // expects a taxon.
    if (p1 == root) {
        TMENode& r = Node(root);
        if (r.Des1 != t)
            std::swap(r.Des1, r.Des2);
        return;
    }
    // The path t = x0, x1 = p1, ..., xk = root.
    std::vector<std::int32_t> path = {t};
    for (std::int32_t x = p1; x != root; x = Node(x).Anc)
        path.push_back(x);
    const std::int32_t oldTop = path.back(); // the old root's child on the path
    // Read before the loop, which overwrites the links Sib depends on.
    const std::int32_t other = Sib(oldTop);
    // Reverse the edges: x_i's child slot of x_{i-1} gets x_{i+1}; the last
    // takes the old root's other child.
    for (std::size_t i = 1; i < path.size(); ++i) {
        const std::int32_t x = path[i];
        const std::int32_t below = path[i - 1];
        const std::int32_t above = i + 1 < path.size() ? path[i + 1] : other;
        ReplaceChild(x, below, above);
        Node(above).Anc = x;
    }
    for (std::size_t i = 1; i + 1 < path.size(); ++i)
        Node(path[i + 1]).Anc = path[i];
    TMENode& r = Node(root);
    r.Des1 = t;
    r.Des2 = p1;
    r.Anc = -1;
    Node(t).Anc = root;
    Node(p1).Anc = root;
    Node(other).Anc = oldTop;
}

// Both children must be up to date. Each child's cut sum includes the distances between the two
// clusters, which become inner distances of the joined cluster, so the cross sum comes off twice:
// two taxa with cut sums of 5 and a distance of 2 give 5 + 5 - 2 * 2 = 6. This relies on D being
// symmetric.
void TMEWorkTree::RebuildRecord(std::int32_t v) {
    TMENode& node = Node(v);
    const auto& m1 = Node(node.Des1).Members;
    const auto& m2 = Node(node.Des2).Members;
    node.Members.assign(m1.begin(), m1.end());
    node.Members.insert(node.Members.end(), m2.begin(), m2.end());
    node.CutSum = Node(node.Des1).CutSum + Node(node.Des2).CutSum - 2 * CrossSum(m1, m2);
}

double TMEWorkTree::CrossSum(const std::vector<std::int32_t>& a,
                             const std::vector<std::int32_t>& b) const {
    double sum = 0;
    for (const std::int32_t x : a) {
        const double* row = FD[x];
        for (const std::int32_t y : b)
            sum += row[y];
    }
    return sum;
}

// Every pair of taxa meets at exactly one internal record, so the cross sums take n(n-1)/2
// additions for the whole tree, on top of the n * n of the row sums.
bool TMEWorkTree::ComputeCutSums(const TProgressFunc& progress) {
    const TSquareMatrix& d = FD;
    // The sums added since Stop was last asked.
    std::int64_t added = 0;
    // Counts additions, not calls, so the question comes after a similar amount of work for small
    // and large clusters. Without a progress function it is not asked.
    const auto stopped = [&](std::int64_t sums) {
        added += sums;
        if (!progress || added < 65536)
            return false;
        added = 0;
        return StopAsked(progress);
    };
    for (std::int32_t x = 0; x < FN; ++x) {
        double sum = 0;
        // The row sum includes d[x][x], so it equals the taxon's cut sum when the diagonal is
        // zero.
        for (std::int32_t y = 0; y < FN; ++y)
            sum += d[x][y];
        Node(x).CutSum = sum;
        if (stopped(FN))
            return false;
    }
    // Post-order from the root, without recursion.
    std::vector<std::int32_t> stack = {FRoot}, order;
    // The stack lists a parent before its descendants; reading the list backwards therefore
    // handles children first, as the member lists and cut sums require.
    while (!stack.empty()) {
        const std::int32_t v = stack.back();
        stack.pop_back();
        if (v < FN)
            continue;
        order.push_back(v);
        stack.push_back(Node(v).Des1);
        stack.push_back(Node(v).Des2);
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        TMENode& node = Node(*it);
        const auto& m1 = Node(node.Des1).Members;
        const auto& m2 = Node(node.Des2).Members;
        node.Members.assign(m1.begin(), m1.end());
        node.Members.insert(node.Members.end(), m2.begin(), m2.end());
        double cross = 0;
        // The same sum as in RebuildRecord, with the Stop question between rows. Stopping here
        // leaves this record with new members but its former cut sum.
        for (const std::int32_t x : m1) {
            for (const std::int32_t y : m2)
                cross += d[x][y];
            if (stopped(static_cast<std::int64_t>(m2.size())))
                return false;
        }
        node.CutSum = Node(node.Des1).CutSum + Node(node.Des2).CutSum - 2 * cross;
    }
    return true;
}

// Needs current cluster sizes and cut sums, and a taxon as the root's first child. The taxa
// outside a parent below the root then include that taxon, which keeps the sizes in the divisors
// at 1 or more.
double TMEWorkTree::OLSLength(std::int32_t v) const {
    const TMENode& node = Node(v);
    if (v == FRoot)
        return 0;
    const double n = FN;
    const auto size = [&](std::int32_t x) { return static_cast<double>(Node(x).Members.size()); };
    const auto cut = [&](std::int32_t x) { return Node(x).CutSum; };
    const std::int32_t p = node.Anc;
    if (node.IsOTU) {
        if (p == FRoot)
            return 0;
        const std::int32_t s = Sib(v);
        // Three clusters meet at the parent: the taxon, its sibling (m taxa) and the rest (b
        // taxa). With n = 3, D01 = 2 and D02 = D12 = 3, the cut sums of taxon 0, parent {0,1} and
        // sibling 1 are 5, 6 and 5, so taxon 0 gets (3 * 5 - 6 - 5) / 4 = 1.
        const double m = size(s), b = n - m - 1;
        return ((1 + b + m) * cut(v) - (1 + b - m) * cut(p) - (1 - b + m) * cut(s)) / 4 / b / m;
    }
    // This record carries the pendant edge of the root's taxon, so the taxon formula is used with
    // that taxon's cut sum and the record's two children as the other clusters. In the same
    // example the edge of taxon 2 gets (3 * 6 - 5 - 5) / 4 = 2.
    if (p == FRoot) {
        const double b = size(node.Des1), m = size(node.Des2);
        return ((1 + b + m) * cut(Node(FRoot).Des1) - (1 + b - m) * cut(node.Des1) -
                (1 - b + m) * cut(node.Des2)) /
               4 / b / m;
    }
    const std::int32_t s = Sib(v);
    // An inner edge separates the children (d and e taxa) from the sibling (b) and the rest (f).
    // Four taxa with all edges of length 1 have cut sums of 8 per taxon and 12 for the inner edge;
    // the three terms are then -64, -64 and 144, and 16 / 4 / 2 / 2 = 1.
    const double d = size(node.Des1), e = size(node.Des2), b = size(s), f = n - d - e - b;
    const double first = ((2 * b - n) * cut(p) + (2 * f - n) * cut(s)) * (b + f) / (b * f);
    const double second =
        ((2 * d - n) * cut(node.Des2) + (2 * e - n) * cut(node.Des1)) * (d + e) / (d * e);
    const double third = (n / f + n / b + n / e + n / d - 4) * cut(v);
    return (first + second + third) / 4 / (d + e) / (b + f);
}

double TMEWorkTree::ComputeAllLengths() {
    // The order is free, since a length depends on sizes and cut sums and not on other lengths.
    for (std::int32_t v = 0; v < 2 * FN - 1; ++v)
        Node(v).BLen = OLSLength(v);
    return TotalLength();
}

double TMEWorkTree::TotalLength() const {
    double sum = 0;
    for (const TMENode& node : FNodes)
        sum += node.BLen;
    return sum;
}

void TMEWorkTree::ClearStable() {
    for (TMENode& node : FNodes)
        node.Stable = false;
}

// Takes y off together with its parent q, while y's sibling moves up into q's place. y must have a
// grandparent, since q's slot there is refilled. y keeps q as its parent, which is how MovePiece
// finds the piece again.
void TMEWorkTree::Detach(std::int32_t y) {
    const std::int32_t q = Node(y).Anc;
    const std::int32_t z = Sib(y);
    const std::int32_t g = Node(q).Anc;
    ReplaceChild(g, q, z);
    Node(z).Anc = g;
    TMENode& piece = Node(q);
    piece.Anc = -1;
    piece.Des1 = y;
    piece.Des2 = -1;
}

// t must have a parent, which is read before t is relinked. q takes over t's slot with y as first
// child and t as second, so taking a piece off and putting it back can swap the order of q's
// children.
void TMEWorkTree::Insert(std::int32_t q, std::int32_t y, std::int32_t t) {
    const std::int32_t pt = Node(t).Anc;
    ReplaceChild(pt, t, q);
    TMENode& piece = Node(q);
    piece.Anc = pt;
    piece.Des1 = y;
    piece.Des2 = t;
    Node(y).Anc = q;
    Node(t).Anc = q;
}

void TMEWorkTree::MovePiece(std::int32_t y, std::int32_t t) {
    Detach(y);
    Insert(Node(y).Anc, y, t);
}

// The record top must lie above the changed ones. A rearrangement below it leaves its set of taxa
// as it was, so neither it nor anything higher needs a rebuild. The array limits a call to eight
// records.
void TMEWorkTree::Rebuild(std::int32_t top, std::span<const std::int32_t> changed) {
    std::array<std::pair<std::int32_t, std::int32_t>, 8> byDepth{};
    std::size_t count = 0;
    for (const std::int32_t v : changed) {
        std::int32_t depth = 0;
        for (std::int32_t x = v; x != top && x >= 0; x = Node(x).Anc)
            ++depth;
        byDepth[count++] = {depth, v};
    }
    // Deepest first, equal depths in the given order (an insertion sort: the
    // order std::sort gives so few records).
    for (std::size_t i = 1; i < count; ++i)
        for (std::size_t k = i; k > 0 && byDepth[k].first > byDepth[k - 1].first; --k)
            std::swap(byDepth[k], byDepth[k - 1]);
    for (std::size_t k = 0; k < count; ++k)
        RebuildRecord(byDepth[k].second);
}

namespace {

// One kind's candidates: the pieces (record q carrying child y), detached in
// the listed order, and the placements, each a target per piece in insertion
// order (a placement inserts the pieces in reverse detach order unless the
// kind says otherwise).
struct TKindPlan {
    std::array<std::int32_t, 2> PieceY{}; // y of each piece, in insertion order
    std::array<std::int32_t, 2> PieceQ{};
    std::int32_t Pieces = 0;
    // Detach removes whatever record is y's parent at that moment, so this order is what makes
    // PieceQ[k] come off with PieceY[k].
    std::array<std::int32_t, 2> DetachOrder{}; // indexes into the pieces
    std::vector<std::array<std::int32_t, 2>> Candidates;
    // The targets that restore the starting tree, used when no candidate wins.
    std::array<std::int32_t, 2> Start{};
    // The records whose lengths are refitted and summed for the comparison.
    std::vector<std::int32_t> Affected;
    // The record just above the rearranged part; its set of taxa is the same for every candidate.
    std::int32_t Top = -1;
    std::vector<std::int32_t> Changed;
    std::int32_t Trees = 0; // the candidates the kind counts
};

// The plan of one kind at record X, or nothing when the kind does not apply
// there (too near the root, or a taxon where the kind needs a subtree).
std::optional<TKindPlan> PlanKind(const TMEWorkTree& tree, TMEKind kind, std::int32_t x) {
    // X has children A and B, sibling S and parent P; P has sibling U and parent G; G has sibling
    // V and parent GG. Near the root the missing ones are -1.
    const std::int32_t X = x;
    const std::int32_t A = tree.Node(X).Des1, B = tree.Node(X).Des2;
    const std::int32_t P = tree.Node(X).Anc;
    if (P < 0)
        return std::nullopt;
    const std::int32_t S = tree.Sib(X);
    const std::int32_t G = tree.Node(P).Anc;
    const std::int32_t U = G >= 0 ? tree.Sib(P) : -1;
    const std::int32_t GG = G >= 0 ? tree.Node(G).Anc : -1;
    const std::int32_t V = GG >= 0 ? tree.Sib(G) : -1;
    const std::int32_t GGG = GG >= 0 ? tree.Node(GG).Anc : -1;

    TKindPlan plan;
    switch (kind) {
    // S comes off with P and goes above A or above B, the two interchanges across the edge above
    // X.
    case TMEKind::Kind1:
        if (G < 0)
            return std::nullopt;
        plan.Pieces = 1;
        plan.PieceQ = {P, -1};
        plan.PieceY = {S, -1};
        plan.DetachOrder = {0, -1};
        plan.Candidates = {{A, -1}, {B, -1}};
        plan.Start = {X, -1};
        plan.Affected = {A, B, S, P, X};
        plan.Top = G;
        plan.Changed = {P, X};
        plan.Trees = 4;
        break;
    // Regroups five clusters: A1, A2, B1, B2 and the rest of the tree, which can be joined in 15
    // ways. Leaving out the present tree and the four single interchanges that kind 1 makes at A
    // and B gives 10 candidates: 2 * 4 from the loops and 2 more.
    case TMEKind::Kind2First: {
        if (tree.Node(A).IsOTU || tree.Node(B).IsOTU)
            return std::nullopt;
        const std::int32_t A1 = tree.Node(A).Des1, A2 = tree.Node(A).Des2;
        const std::int32_t B1 = tree.Node(B).Des1, B2 = tree.Node(B).Des2;
        plan.Pieces = 2;
        plan.PieceQ = {X, B};
        plan.PieceY = {B1, B2};
        // B2 leaves first and takes B along, which moves B1 up under X; B1 then takes X. The other
        // way round B1 would take B.
        plan.DetachOrder = {1, 0};
        for (const std::int32_t t1 : {A1, A2})
            for (const std::int32_t t2 : {A1, A2, A, X})
                plan.Candidates.push_back({t1, t2});
        plan.Candidates.push_back({A, A1});
        plan.Candidates.push_back({A, A2});
        plan.Start = {A, B1};
        plan.Affected = {A1, A2, A, X, B, B1, B2};
        plan.Top = P;
        plan.Changed = {A, X, B};
        plan.Trees = 10;
        break;
    }
    // The same 10 regroupings one step higher, for A, B, S, U and the rest. GG is needed because
    // G's slot in it is refilled when U comes off.
    case TMEKind::Kind2Second:
        if (G < 0 || GG < 0)
            return std::nullopt;
        plan.Pieces = 2;
        plan.PieceQ = {P, G};
        plan.PieceY = {S, U};
        plan.DetachOrder = {0, 1};
        for (const std::int32_t t1 : {A, B})
            for (const std::int32_t t2 : {A, B, S, P})
                plan.Candidates.push_back({t1, t2});
        plan.Candidates.push_back({X, A});
        plan.Candidates.push_back({X, B});
        plan.Start = {X, P};
        plan.Affected = {A, B, S, P, X, U, G};
        plan.Top = GG;
        plan.Changed = {P, X, G};
        plan.Trees = 10;
        break;
    // Two interchanges at once: S moves above A or B, and V above X or U, hence 2 * 2 candidates.
    // After the first insertion X is the top of the cluster of A, B and S, so V above X joins that
    // whole cluster.
    case TMEKind::Kind3First:
        if (G < 0 || GG < 0 || GGG < 0)
            return std::nullopt;
        plan.Pieces = 2;
        plan.PieceQ = {P, GG};
        plan.PieceY = {S, V};
        plan.DetachOrder = {0, 1};
        for (const std::int32_t t1 : {A, B})
            for (const std::int32_t t2 : {X, U})
                plan.Candidates.push_back({t1, t2});
        plan.Start = {X, G};
        plan.Affected = {A, B, S, P, X, U, G, V, GG};
        plan.Top = GGG;
        plan.Changed = {P, X, G, GG};
        plan.Trees = 4;
        break;
    // Two interchanges at once across the edges above U and X: X's group moves above U1 or U2, and
    // S above A or B.
    case TMEKind::Kind3Second: {
        if (G < 0 || GG < 0 || tree.Node(U).IsOTU)
            return std::nullopt;
        const std::int32_t U1 = tree.Node(U).Des1, U2 = tree.Node(U).Des2;
        // Inserted G+X first, then P+S.
        plan.Pieces = 2;
        plan.PieceQ = {G, P};
        plan.PieceY = {X, S};
        // S leaves first so that X's parent is G when X is detached. X goes back first because
        // Start puts S above X, which must already hang from G.
        plan.DetachOrder = {1, 0};
        for (const std::int32_t t1 : {U1, U2})
            for (const std::int32_t t2 : {A, B})
                plan.Candidates.push_back({t1, t2});
        plan.Start = {U, X};
        plan.Affected = {A, B, S, P, X, U1, U2, G, U};
        plan.Top = GG;
        plan.Changed = {P, X, G, U};
        plan.Trees = 4;
        break;
    }
    }

    return plan;
}

} // namespace

// The pieces come off once; each candidate is then placed, refitted, compared and taken apart, and
// the winner is placed at the end. Edges outside Affected keep their lengths, so comparing local
// sums compares whole trees. A later candidate has to beat the best so far, not the starting tree.
bool TMEWorkTree::RunKind(TMEKind kind, std::int32_t x, IMECandidateSink* sink, bool collecting,
                          std::int32_t& trees) {
    const std::optional<TKindPlan> planned = PlanKind(*this, kind, x);
    if (!planned)
        return false;
    const TKindPlan& plan = *planned;
    trees += plan.Trees;

    std::vector<double> saved;
    saved.reserve(plan.Affected.size());
    double bestLocal = 0;
    for (const std::int32_t v : plan.Affected) {
        saved.push_back(Node(v).BLen);
        bestLocal += Node(v).BLen;
    }
    for (std::int32_t k = 0; k < plan.Pieces; ++k)
        Detach(plan.PieceY[plan.DetachOrder[k]]);
    const auto place = [&](const std::array<std::int32_t, 2>& targets) {
        for (std::int32_t k = 0; k < plan.Pieces; ++k)
            Insert(plan.PieceQ[k], plan.PieceY[k], targets[k]);
        Rebuild(plan.Top, plan.Changed);
    };
    const auto unplace = [&] {
        // Last in, first out. With kind 2 targets A and S, the second piece sits between P and S,
        // and detaching S first would take G instead of P.
        for (std::int32_t k = plan.Pieces - 1; k >= 0; --k)
            Detach(plan.PieceY[k]);
    };

    bool improved = false;
    std::array<std::int32_t, 2> best = plan.Start;
    for (std::size_t c = 0; c < plan.Candidates.size(); ++c) {
        place(plan.Candidates[c]);
        double newLocal = 0;
        for (const std::int32_t v : plan.Affected) {
            Node(v).BLen = OLSLength(v);
            newLocal += Node(v).BLen;
        }
        if (bestLocal - newLocal >= AcceptGain) {
            if (sink != nullptr)
                sink->Accepted(bestLocal, newLocal);
            bestLocal = newLocal;
            best = plan.Candidates[c];
            for (std::size_t k = 0; k < plan.Affected.size(); ++k) {
                saved[k] = Node(plan.Affected[k]).BLen;
                // The edges around these records have changed, so the search has to visit them
                // again.
                Node(plan.Affected[k]).Stable = false;
            }
            improved = true;
        } else {
            // Kind 1 has two candidates, so c fits the two slots. The increase is taken against
            // the best at this moment: 3.2 against 3.0 stores 0.2.
            if (kind == TMEKind::Kind1)
                Node(x).Spare[c] = newLocal - bestLocal;
            if (collecting && sink != nullptr)
                sink->Offered(bestLocal, newLocal);
        }
        unplace();
    }
    // Restores links, members and cut sums for the winner. The lengths still belong to the last
    // candidate tried, so the saved ones replace them.
    place(best);
    for (std::size_t k = 0; k < plan.Affected.size(); ++k)
        Node(plan.Affected[k]).BLen = saved[k];
    return improved;
}

// Interchange refills P's slot in its own parent, so P must have one. The tests run in this order
// so that record -1 is not looked up.
bool TMEWorkTree::CanInterchange(std::int32_t x) const {
    return x >= FN && Node(x).Anc >= 0 && Node(Node(x).Anc).Anc >= 0;
}

// Lengths and P's child order are copied before the move, because Insert and the refit overwrite
// them.
TMEWorkTree::TUndo TMEWorkTree::Interchange(std::int32_t x, int alternative) {
    TUndo undo;
    undo.X = x;
    undo.P = Node(x).Anc;
    undo.S = Sib(x);
    undo.T = alternative == 0 ? Node(x).Des1 : Node(x).Des2;
    undo.PDes1 = Node(undo.P).Des1;
    undo.PDes2 = Node(undo.P).Des2;
    const std::int32_t A = Node(x).Des1, B = Node(x).Des2;
    const std::int32_t g = Node(undo.P).Anc;
    for (const std::int32_t v : {A, B, undo.S, undo.P, x})
        undo.Lengths.emplace_back(v, Node(v).BLen);
    Detach(undo.S);
    Insert(undo.P, undo.S, undo.T);
    const std::array<std::int32_t, 2> changed = {undo.P, x};
    Rebuild(g, changed);
    for (const std::int32_t v : {A, B, undo.S, undo.P, x})
        Node(v).BLen = OLSLength(v);
    return undo;
}

// The tree must be as Interchange left it. X's children return to their slots because ReplaceChild
// keeps slots, but Insert puts S first under P, so P's order is restored before the rebuild, which
// lists members in child order. Copying the lengths back instead of refitting returns them
// exactly.
void TMEWorkTree::Undo(const TUndo& undo) {
    Detach(undo.S);
    Insert(undo.P, undo.S, undo.X);
    Node(undo.P).Des1 = undo.PDes1;
    Node(undo.P).Des2 = undo.PDes2;
    const std::array<std::int32_t, 2> changed = {undo.P, undo.X};
    Rebuild(Node(undo.P).Anc, changed);
    for (const auto& [v, length] : undo.Lengths)
        Node(v).BLen = length;
}

// The root must be record 2n-2, the one whose length is left out.
void TMEWorkTree::WriteBack(std::span<TNodePair> pairs, std::span<double> blen) const {
    for (std::int32_t p = 0; p < FN - 1; ++p)
        pairs[static_cast<std::size_t>(p)] = {Node(FN + p).Des1, Node(FN + p).Des2};
    for (std::int32_t i = 0; i < 2 * FN - 2; ++i)
        blen[static_cast<std::size_t>(i)] = Node(i).BLen;
}

double OLSBranchLengths(TTreeData& tree, TSquareMatrix& d) {
    const std::int32_t n = tree.NoOfOTUs();
    CheckTaxa(n);
    CheckMatrix(d, n);
    if (!tree.isBLen())
        throw Exception("The tree has no branch lengths to fit.");
    TMEWorkTree work(n, d);
    work.Link(tree.Nodes());
    // Has to come before the cut sums, whose rows include the diagonal.
    for (std::int32_t i = 0; i < n; ++i)
        d[i][i] = 0;
    const std::int32_t r = work.FindRoot();
    std::vector<std::int32_t> map(static_cast<std::size_t>(2 * n - 1));
    for (std::int32_t i = 0; i < 2 * n - 1; ++i)
        map[i] = i;
    // Worked out before Reroot changes the parents. Reversing the path moves the edge above x to
    // x's old parent. With 4 = (3,0), 5 = (4,1), 6 = (5,2), taxon 3 reads the length of 4 and
    // record 4 that of 5, while 5 maps to the root and gets 0; the edge there is counted wholly on
    // taxon 2.
    if (work.Node(n - 1).Anc != r)
        for (std::int32_t x = n - 1; x != r; x = work.Node(x).Anc)
            map[x] = work.Node(x).Anc;
    work.Reroot(n - 1, r);
    work.ComputeCutSums();
    const double length = work.ComputeAllLengths();
    for (std::int32_t i = 0; i < 2 * n - 2; ++i)
        tree.SetBLen(i, map[i] == r ? 0.0 : work.Node(map[i]).BLen);
    return length;
}

double SearchMETree(std::span<TNodePair> nodes, std::span<double> blen, std::int32_t n,
                    const TSquareMatrix& d) {
    CheckTaxa(n);
    CheckMatrix(d, n);
    if (nodes.size() < static_cast<std::size_t>(n - 1) ||
        blen.size() < static_cast<std::size_t>(2 * n - 2))
        throw Exception("The node pairs or branch lengths are shorter than the tree.");
    TMEWorkTree work(n, d);
    work.Link(nodes);
    // WriteBack relies on this numbering; Reroot and the rearrangements keep the same record as
    // root.
    if (work.FindRoot() != 2 * n - 2)
        throw Exception("The last node pair is not the root of the tree.");
    work.ClearStable();
    work.Reroot(n - 1, 2 * n - 2);
    work.ComputeCutSums();
    work.ComputeAllLengths();
    std::int32_t trees = 0;
    // Whole passes repeat, since an improvement at one record can open another at a record already
    // passed.
    for (bool accepted = true; accepted;) {
        accepted = false;
        for (std::int32_t x = n; x <= 2 * n - 3; ++x) {
            if (work.Node(x).Stable)
                continue;
            bool improved = false;
            // RunKind stands before the || so that it is still called once improved is true; each
            // kind works on the tree the one before it left.
            for (const TMEKind kind : {TMEKind::Kind3First, TMEKind::Kind3Second,
                                       TMEKind::Kind2First, TMEKind::Kind2Second, TMEKind::Kind1})
                improved = work.RunKind(kind, x, nullptr, false, trees) || improved;
            work.Node(x).Stable = !improved;
            accepted = accepted || improved;
        }
    }
    work.WriteBack(nodes, blen);
    return work.TotalLength();
}

double MakeMETree(TTreeData& tree, TSquareMatrix& d, bool randomTieBreak, TRandomState* random) {
    CheckTaxa(tree.NoOfOTUs());
    MakeNJTree(tree, d, randomTieBreak, random);
    // The search works on copies, so the tree keeps its joined form if the search throws.
    std::vector<TNodePair> pairs = tree.Nodes();
    std::vector<double> lengths = tree.BLens();
    const double length = SearchMETree(pairs, lengths, tree.NoOfOTUs(), d);
    for (std::int32_t p = 0; p < tree.NoOfOTUs() - 1; ++p)
        tree.SetNode(p, pairs[p]);
    for (std::int32_t i = 0; i < 2 * tree.NoOfOTUs() - 2; ++i)
        tree.SetBLen(i, lengths[i]);
    return length;
}

} // namespace zelk
