// The heuristic search of TMPTree: starting trees by stepwise addition in
// several orders, then rounds of subtree pruning and regrafting (or tree
// bisection and reconnection) around every node. Candidate moves are
// evaluated on scratch copies of the few nodes whose subtrees change, so the
// real tree and its cached sets stay as they are until a move is applied.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/RoundHalfEven.h"
#include "parsimony/AdditionOrder.h"
#include "parsimony/MPTree.h"
#include "trees/MTreeData.h"

namespace zelk {

namespace {

// The r-th (from 0) interleaved order: the r-th pair (i, k) of k = 1, 2, ...,
// i = 0 .. k-1; start at i, take every k-th taxon, then the next start.
std::vector<std::int32_t> InterleavedOrder(std::int32_t n, std::int32_t r) {
    std::int32_t k = 1;
    while (r >= k) {
        r -= k;
        ++k;
    }
    return zelk::InterleavedOrder(n, r, k);
}

} // namespace

class TMPTree::TSearch {
public:
    explicit TSearch(TMPTree& tree)
        : T(tree), N(tree.FN), M(static_cast<std::size_t>(tree.FNoOfInfoSites)),
          Level(std::max(tree.SearchLevel, 0)), Stamp(tree.FNodes.size(), 0) {}

    bool Run();

private:
    // ---- scratch nodes ----
    TMPTreeNode* NewCopy(const TMPTreeNode& real) {
        if (Used == Copies.size()) {
            Copies.push_back(std::make_unique<TMPTreeNode>());
            Buffers.push_back(std::vector<TStateSet>(M));
            Copies.back()->DownSet = Buffers.back().data();
        }
        TMPTreeNode* c = Copies[Used++].get();
        c->Index = real.Index;
        c->Anc = real.Anc;
        c->DownValid = false;
        return c;
    }
    void Compute(TMPTreeNode* c) {
        c->DownLength = c->Des1->DownLength + c->Des2->DownLength +
                        T.Step(c->Des1->DownSet, c->Des2->DownSet, c->DownSet);
        c->DownValid = true;
    }
    bool InRegion(const TMPTreeNode* x) const {
        return Stamp[static_cast<std::size_t>(x->Index)] == Epoch;
    }
    void MarkPath(const TMPTreeNode* from, const TMPTreeNode* top) {
        for (const TMPTreeNode* a = from;; a = a->Anc) {
            Stamp[static_cast<std::size_t>(a->Index)] = Epoch;
            if (a == top)
                break;
        }
    }
    TMPTreeNode* MapChild(TMPTreeNode* c);
    TMPTreeNode* BuildCopy(TMPTreeNode* y);

    // ---- one round ----
    std::int64_t Evaluate(TMPTreeNode* target, TMPTreeNode* top, TMPTreeNode* moved);
    void TryTarget(TMPTreeNode* target, TMPTreeNode* top);
    void TryPair(TMPTreeNode* a, TMPTreeNode* b, TMPTreeNode* top);
    void Down(TMPTreeNode* y, std::int32_t level, TMPTreeNode* top);
    void Reroots();
    void Round(TMPTreeNode* x);
    void ClearSearched(TMPTreeNode* x) {
        if (x->Searched) {
            x->Searched = false;
            --SearchedCount;
        }
    }
    void Progress();

    // ---- starting trees ----
    // The tree of one addition order; -1 when a stop was asked for on the
    // way (the tree is then incomplete). percent is the progress reported
    // after each added taxon.
    std::int64_t StepwiseAddition(const std::vector<std::int32_t>& order, std::int32_t percent);
    // Reports progress; true (and Stop set) when a stop was asked for.
    bool StopAsked(std::int32_t percent);
    void BuildStartingTrees();

    TMPTree& T;
    const std::int32_t N;
    const std::size_t M;
    const std::int32_t Level;

    std::vector<std::unique_ptr<TMPTreeNode>> Copies;
    std::vector<std::vector<TStateSet>> Buffers;
    std::size_t Used = 0;
    std::vector<std::int32_t> Stamp;
    std::int32_t Epoch = 0;

    // The round: X, its parent P, grandparent G and sibling S.
    TMPTreeNode *X = nullptr, *P = nullptr, *G = nullptr, *S = nullptr;
    TMPTreeNode* Target = nullptr;
    TMPTreeNode* MovedRoot = nullptr; // S or its rerooted copy
    std::int64_t Best = 0;
    TMPTreeNode* BestTarget = nullptr;
    TMPTreeNode* BestReroot = nullptr;
    // S's subtree rerooted on branches below its children: the branch's node
    // and the copy of S that roots it there.
    struct TReroot {
        TMPTreeNode* Above = nullptr;
        std::unique_ptr<TMPTreeNode> Copy;
        std::vector<TStateSet> Set;
    };
    std::vector<TReroot> RerootCache;
    std::size_t RerootCount = 0;
    std::vector<TStateSet> Work;

    std::int32_t StartIndex = 0;
    std::int32_t SearchedCount = 0;
    std::int32_t HighWater = 0;
    bool Stop = false;
    bool Moved = false;
};

TMPTreeNode* TMPTree::TSearch::MapChild(TMPTreeNode* c) {
    if (c == P)
        c = X;
    if (c == Target) {
        TMPTreeNode* p = NewCopy(*P);
        p->Des1 = MovedRoot;
        p->Des2 = InRegion(Target) ? BuildCopy(Target) : Target;
        Compute(p);
        return p;
    }
    return InRegion(c) ? BuildCopy(c) : c;
}

TMPTreeNode* TMPTree::TSearch::BuildCopy(TMPTreeNode* y) {
    TMPTreeNode* c = NewCopy(*y);
    c->Des1 = MapChild(y->Des1);
    c->Des2 = MapChild(y->Des2);
    Compute(c);
    return c;
}

// The whole length with S (and P) moved onto the branch above target, within
// the region below top; the real tree is not touched.
std::int64_t TMPTree::TSearch::Evaluate(TMPTreeNode* target, TMPTreeNode* top, TMPTreeNode* moved) {
    ++Epoch;
    MarkPath(G, top);
    MarkPath(target->Anc, top);
    Used = 0;
    Target = target;
    MovedRoot = moved;
    TMPTreeNode* z = BuildCopy(top);
    return T.LengthAt(z);
}

void TMPTree::TSearch::TryTarget(TMPTreeNode* target, TMPTreeNode* top) {
    const std::int64_t plain = Evaluate(target, top, S);
    bool improved = false;
    if (plain < Best) {
        Best = plain;
        BestTarget = target;
        BestReroot = S;
        improved = true;
    }
    for (std::size_t r = 0; r < RerootCount; ++r) {
        const std::int64_t len = Evaluate(target, top, RerootCache[r].Copy.get());
        if (len < Best && len < plain) {
            Best = len;
            BestTarget = target;
            BestReroot = RerootCache[r].Above;
            improved = true;
        }
    }
    if (improved) {
        // The region's nodes may move again.
        for (TMPTreeNode* a = target; a != nullptr; a = a->Anc) {
            ClearSearched(a);
            if (a == top)
                break;
        }
        for (TMPTreeNode* a = G; a != nullptr; a = a->Anc) {
            ClearSearched(a);
            if (a == top)
                break;
        }
        ClearSearched(X);
        ClearSearched(P);
        ClearSearched(S);
    }
}

void TMPTree::TSearch::Progress() {
    HighWater = std::max(HighWater, SearchedCount);
    if (!T.OnCheckCancel)
        return;
    const double part = StartIndex + static_cast<double>(HighWater) / (2 * N - 3);
    const std::int32_t percent = RoundHalfEven(90.0 * part / T.FNoOfReps) + 10;
    if (T.OnCheckCancel(percent, T.Status))
        Stop = true;
}

void TMPTree::TSearch::TryPair(TMPTreeNode* a, TMPTreeNode* b, TMPTreeNode* top) {
    TryTarget(a, top);
    TryTarget(b, top);
    Progress();
}

// Tries the pair of y's children (at the given level) and descends.
void TMPTree::TSearch::Down(TMPTreeNode* y, std::int32_t level, TMPTreeNode* top) {
    TryPair(y->Des1, y->Des2, top);
    if (level > Level)
        return;
    for (TMPTreeNode* c : {y->Des1, y->Des2})
        if (!c->IsOTU())
            Down(c, level + 1, top);
}

// S's subtree rerooted on every branch from one to Level levels below its
// children, the first child's side first, depth first.
void TMPTree::TSearch::Reroots() {
    RerootCount = 0;
    if (T.SearchMethod != TSearchMethod::TBR || Level < 1 || S->IsOTU() ||
        (S->Des1->IsOTU() && S->Des2->IsOTU()))
        return;
    std::vector<std::pair<TMPTreeNode*, std::int32_t>> stack;
    std::vector<TMPTreeNode*> branches;
    for (TMPTreeNode* c : {S->Des1, S->Des2}) {
        if (c->IsOTU())
            continue;
        stack.clear();
        stack.push_back({c->Des2, 1});
        stack.push_back({c->Des1, 1});
        while (!stack.empty()) {
            auto [y, depth] = stack.back();
            stack.pop_back();
            branches.push_back(y);
            if (depth < Level && !y->IsOTU()) {
                stack.push_back({y->Des2, depth + 1});
                stack.push_back({y->Des1, depth + 1});
            }
        }
    }
    for (TMPTreeNode* y : branches) {
        if (RerootCount == RerootCache.size()) {
            TReroot r;
            r.Copy = std::make_unique<TMPTreeNode>();
            r.Set.resize(M);
            r.Copy->DownSet = r.Set.data();
            RerootCache.push_back(std::move(r));
        }
        TReroot& r = RerootCache[RerootCount++];
        r.Above = y;
        // The path from y's parent up to S's child, reversed: each node's new
        // subtree is its off-path child and the part above it.
        std::vector<TMPTreeNode*> path;
        for (TMPTreeNode* a = y->Anc; a != S; a = a->Anc)
            path.push_back(a);
        TMPTreeNode* top = path.back();
        TMPTreeNode* other = S->Des1 == top ? S->Des2 : S->Des1;
        Work.assign(other->DownSet, other->DownSet + M);
        std::int64_t length = other->DownLength;
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            TMPTreeNode* a = *it;
            TMPTreeNode* onPath = (it + 1 == path.rend()) ? y : *(it + 1);
            TMPTreeNode* off = a->Des1 == onPath ? a->Des2 : a->Des1;
            length += off->DownLength + T.Step(Work.data(), off->DownSet, Work.data());
        }
        r.Copy->Index = S->Index;
        r.Copy->Des1 = y;
        r.Copy->Des2 = y; // stands for the reversed path; only the sets are read
        r.Copy->DownLength =
            length + y->DownLength + T.Step(y->DownSet, Work.data(), r.Copy->DownSet);
        r.Copy->DownValid = true;
    }
}

void TMPTree::TSearch::Round(TMPTreeNode* x) {
    X = x;
    P = x->Anc;
    G = P->Anc;
    S = P->Des1 == x ? P->Des2 : P->Des1;
    Best = T.Root()->DownLength;
    BestTarget = nullptr;
    BestReroot = nullptr;
    Reroots();
    // (a) Below X.
    if (!X->IsOTU())
        Down(X, 2, G);
    // (b) Upward: the pair (old top, its other child) at every level.
    if (G->Anc != nullptr && !Stop) {
        TMPTreeNode* first = G;
        TMPTreeNode* side = G->Des1 == P ? G->Des2 : G->Des1;
        TMPTreeNode* top = G->Anc;
        for (std::int32_t d = 2; d <= Level && !Stop; ++d) {
            if (d > 2)
                TryPair(first, side, top);
            if (!side->IsOTU())
                Down(side, d + 1, top);
            if (top->Anc == nullptr)
                break;
            side = top->Des1 == first ? top->Des2 : top->Des1;
            first = top;
            top = top->Anc;
        }
    }
    if (BestTarget != nullptr) {
        T.Prune(S);
        T.Graft(P, S, BestTarget);
        if (BestReroot != S)
            T.MoveRoot(S, BestReroot);
        T.FullPass();
        T.RecordTree();
        Moved = true;
    } else if (!X->Searched) {
        X->Searched = true;
        ++SearchedCount;
    }
}

bool TMPTree::TSearch::StopAsked(std::int32_t percent) {
    if (T.OnCheckCancel && T.OnCheckCancel(percent, T.Status))
        Stop = true;
    return Stop;
}

std::int64_t TMPTree::TSearch::StepwiseAddition(const std::vector<std::int32_t>& order,
                                                std::int32_t percent) {
    for (auto& x : T.FNodes) {
        x->Anc = x->Des1 = x->Des2 = nullptr;
        x->DownValid = x->Index < N;
        x->DownLength = 0;
    }
    auto taxon = [&](std::int32_t pos) { return T.Node(order[static_cast<std::size_t>(pos)]); };
    TMPTreeNode* root = T.Root();
    TMPTreeNode* first = T.Node(N);
    T.Graft(first, taxon(1), taxon(2));
    root->Des1 = taxon(0);
    root->Des2 = first;
    taxon(0)->Anc = root;
    first->Anc = root;
    for (std::int32_t t = 3; t < N; ++t) {
        TMPTreeNode* spare = T.Node(N + t - 2);
        TMPTreeNode* newTaxon = taxon(t);
        const std::int64_t current = T.FullPass();
        std::int64_t best = 0;
        TMPTreeNode* bestBranch = nullptr;
        std::int64_t last = -1;
        auto tryBranch = [&](TMPTreeNode* y) {
            T.Graft(spare, newTaxon, y);
            spare->DownValid = false;
            const std::int64_t len = T.LengthAt(spare);
            T.Prune(newTaxon);
            if (bestBranch == nullptr || len < best) {
                best = len;
                bestBranch = y;
            }
            last = len;
            return len == current; // adds no step: stop scanning
        };
        bool done = false;
        for (std::int32_t j = 1; j < t && !done; ++j)
            done = tryBranch(taxon(j));
        if (!done && last > current)
            for (std::int32_t j = N; j <= N + t - 3 && !done; ++j)
                done = tryBranch(T.Node(j));
        T.Graft(spare, newTaxon, bestBranch);
        // A taxon of a large tree takes milliseconds, a whole tree seconds:
        // Stop is honoured between taxa.
        if (StopAsked(percent))
            return -1;
    }
    return T.FullPass();
}

void TMPTree::TSearch::BuildStartingTrees() {
    const std::int32_t maxReps = N * (N - 1) / 2;
    if (maxReps < T.FNoOfReps)
        T.SetNoOfReps(maxReps);
    const std::int32_t reps = T.FNoOfReps;
    TTreeList built;
    for (std::int32_t r = 0; r < reps; ++r) {
        std::vector<std::int32_t> order;
        if (T.RandomAddition) {
            order.resize(static_cast<std::size_t>(N));
            std::iota(order.begin(), order.end(), 0);
            for (std::int32_t j = N - 1; j >= 1; --j)
                std::swap(order[static_cast<std::size_t>(j)],
                          order[static_cast<std::size_t>(RandomIndex(T.FRandom, j + 1))]);
        } else {
            order = InterleavedOrder(N, r);
        }
        if (StepwiseAddition(order, RoundHalfEven(10.0 * r / reps)) < 0)
            break;
        built.Add(T.CurrentTree());
        T.RecordTree();
        if (StopAsked(RoundHalfEven(10.0 * (r + 1) / reps)))
            break;
    }
    T.FInitialTrees.Clear();
    if (built.NoOfTrees() == 0)
        return;
    TPartitionList chosen(N, 10 * reps);
    chosen.AddTreeData(built.Items(0), false);
    T.FInitialTrees.Add(CopyTreeData(built.Items(0)));
    for (std::int32_t r = 1; r < built.NoOfTrees() && T.FInitialTrees.NoOfTrees() < reps; ++r)
        if (chosen.AddTreeData(built.Items(r), true))
            T.FInitialTrees.Add(CopyTreeData(built.Items(r)));
}

bool TMPTree::TSearch::Run() {
    T.FMPTrees.Clear();
    T.FMPTrees.SetMaxNoOfTrees(T.FMaxNoOfTrees);
    BuildStartingTrees();
    for (StartIndex = 0; StartIndex < T.FInitialTrees.NoOfTrees() && !Stop; ++StartIndex) {
        for (auto& x : T.FNodes)
            x->Searched = false;
        SearchedCount = 0;
        HighWater = 0;
        T.LoadTree(T.FInitialTrees.Items(StartIndex));
        T.MoveRoot(T.Root(), T.Node(0));
        T.FullPass();
        T.RecordTree();
        do {
            Moved = false;
            for (std::int32_t i = 0; i <= 2 * N - 3 && !Stop; ++i) {
                TMPTreeNode* x = T.Node(i);
                if (x->Anc == nullptr || x->Anc->Anc == nullptr)
                    continue;
                Round(x);
            }
        } while (Moved && !Stop);
    }
    return !Stop;
}

bool TMPTree::SearchMPTree() {
    if (FN < 3) {
        FMPTrees.Clear();
        return true;
    }
    UpdateWeighting();
    TSearch search(*this);
    return search.Run();
}

} // namespace zelk
