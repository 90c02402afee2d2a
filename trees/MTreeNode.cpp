#include "trees/MTreeNode.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "trees/InternalPostOrder.h"
#include "trees/MSimpleTreeNode.h"

namespace zelk {

namespace {

// The largest cluster (first found on ties) in pre-order from start whose
// Mark equals value; a candidate's subtree is not entered.
TNode* Search(TNode* start, bool value, std::int32_t& bestSize, TNode* best) {
    std::vector<TNode*> stack{start};
    while (!stack.empty()) {
        TNode* x = stack.back();
        stack.pop_back();
        if (x->Mark == value) {
            if (x->Size > bestSize) {
                bestSize = x->Size;
                best = x;
            }
            continue;
        }
        if (!x->IsOtu && x->Des1 && x->Des2) {
            stack.push_back(x->Des2);
            stack.push_back(x->Des1);
        }
    }
    return best;
}

bool IsMarkedChildOnly(const TNode* x, TNode*& marked) {
    if (x->IsOtu || !x->Des1 || !x->Des2 || x->Des1->Mark == x->Des2->Mark)
        return false;
    marked = x->Des1->Mark ? x->Des1 : x->Des2;
    return true;
}

} // namespace

void SetClusterSizes(TNode* node) {
    for (TNode* x : InternalPostOrder(node)) {
        x->Size = x->Des1->Size + x->Des2->Size;
        x->MinOtu = std::min(x->Des1->MinOtu, x->Des2->MinOtu);
    }
}

TNode* FindOutgroupRoot(TNode* root) {
    for (TNode* x : InternalPostOrder(root))
        x->Mark = x->Des1->Mark || x->Des2->Mark;
    if (!root->Mark)
        return root;
    TNode* cur = root;
    TNode* marked = nullptr;
    while (IsMarkedChildOnly(cur, marked)) {
        cur->Mark = false;
        cur = marked;
    }
    std::int32_t bestSize = 0;
    if (root->Mark) {
        // The outgroup lies on both sides: the largest cluster without it.
        TNode* best = Search(root, false, bestSize, nullptr);
        return best ? best : root;
    }
    TNode* best = Search(root, true, bestSize, nullptr);
    if (best && root->Size / 2 < best->Size) {
        // An ingroup cluster inside the outgroup's that is larger than
        // everything outside it replaces it.
        bestSize = root->Size - best->Size;
        best = Search(best, false, bestSize, best);
    }
    return best ? best : root;
}

void FlipCluster(TNode* node) {
    for (TNode* x : InternalPostOrder(node))
        std::swap(x->Des1, x->Des2);
}

void SwapNodes(TNode*& a, TNode*& b) {
    std::swap(a, b);
}

TNode* Sibling(const TNode* node) {
    if (!node || !node->Anc)
        return nullptr;
    return node->Anc->Des1 == node ? node->Anc->Des2 : node->Anc->Des1;
}

namespace {

TNode*& ParentOf(TNode* x) {
    return x->Anc;
}

TSimpleTreeNode*& ParentOf(TSimpleTreeNode* x) {
    return x->Ancestor;
}

bool IsLeaf(const TNode* x) {
    return x->IsOtu || !x->Des1 || !x->Des2;
}

// The path from p up to the root's child k (p first, k last), with the
// children along it swapped so that the path runs through Des2 of every node
// (k the root's Des1) or through Des1 (k its Des2).
template <class Node> std::vector<Node*> OrientedPath(Node* root, Node* p, bool& side1) {
    std::vector<Node*> path{p};
    while (ParentOf(path.back()) != root)
        path.push_back(ParentOf(path.back()));
    side1 = root->Des1 == path.back();
    for (std::size_t i = 1; i < path.size(); ++i) {
        Node* x = path[i];
        Node* below = path[i - 1];
        if ((side1 && x->Des1 == below) || (!side1 && x->Des2 == below))
            std::swap(x->Des1, x->Des2);
    }
    return path;
}

// Reverses the path under the root: each node from p's parent f up to k
// hangs below its former child, linked to its former parent (k to its old
// sibling s) in that child's place; the root takes p and f.
template <class Node>
void RelinkPath(Node* root, const std::vector<Node*>& path, Node* s, bool side1) {
    for (std::size_t i = path.size() - 1; i >= 1; --i) {
        Node* x = path[i];
        Node* formerParent = i + 1 < path.size() ? path[i + 1] : s;
        (side1 ? x->Des2 : x->Des1) = formerParent;
        ParentOf(formerParent) = x;
        if (i >= 2)
            ParentOf(x) = path[i - 1];
    }
    Node* p = path[0];
    Node* f = path[1];
    root->Des1 = side1 ? p : f;
    root->Des2 = side1 ? f : p;
    ParentOf(p) = root;
    ParentOf(f) = root;
}

template <class Node> Node* OtherChild(const Node* parent, const Node* child) {
    return parent->Des1 == child ? parent->Des2 : parent->Des1;
}

// Splits a branch of length l between its two ends: the point where the
// deepest taxa on both sides are equally far, i being the height through
// the first end's side (the branch included) and j through the second's;
// a proportional split when that point lies beyond the branch, halves when
// the heights are equal.
void SplitBranch(double l, double i, double j, double& first, double& second) {
    if (i == j) {
        first = second = l / 2.0;
    } else if (std::fabs(i - j) > l) {
        first = l * i / (i + j);
        second = l * j / (i + j);
    } else {
        const double d = (i + j - l) / 2.0;
        first = i - d;
        second = j - d;
    }
}

// The longest path from the node down to a taxon, its own branch excluded.
double DepthBelow(TNode* node) {
    if (IsLeaf(node))
        return 0.0;
    std::vector<std::pair<TNode*, double>> stack{{node, 0.0}};
    double deepest = 0.0;
    while (!stack.empty()) {
        auto [x, d] = stack.back();
        stack.pop_back();
        if (IsLeaf(x)) {
            deepest = std::max(deepest, d);
            continue;
        }
        stack.push_back({x->Des1, d + x->Des1->Branch.BLen});
        stack.push_back({x->Des2, d + x->Des2->Branch.BLen});
    }
    return deepest;
}

// The root moves within its two branches, over p and its sibling s.
void MoveRootOnItsEdge(TNode* p, TNode* s, bool balance) {
    if (!balance) {
        const double moved = p->Branch.BLen / 10.0;
        p->Branch.BLen -= moved;
        s->Branch.BLen += moved;
        return;
    }
    const double l = p->Branch.BLen + s->Branch.BLen;
    const double below = DepthBelow(p), belowS = DepthBelow(s);
    double pLen, sLen;
    // Through p's end the deepest taxon beyond the edge lies below s.
    SplitBranch(l, l + belowS, l + below, pLen, sLen);
    const bool computed = p->Branch.HeightDown != 0.0 || s->Branch.HeightDown != 0.0;
    p->Branch.BLen = pLen;
    s->Branch.BLen = sLen;
    if (computed) {
        p->Branch.HeightDown = pLen + below;
        s->Branch.HeightDown = sLen + belowS;
        p->Branch.HeightUp = pLen + s->Branch.HeightDown;
        s->Branch.HeightUp = sLen + p->Branch.HeightDown;
    }
}

} // namespace

void ChangeRoot(TNode* root, TNode* p, bool balance, bool keep) {
    if (!p || p == root || !p->Anc)
        return;
    if (p->Anc == root) {
        if (!keep)
            MoveRootOnItsEdge(p, Sibling(p), balance);
        return;
    }
    bool side1 = true;
    const std::vector<TNode*> path = OrientedPath(root, p, side1);
    TNode* k = path.back();
    TNode* s = OtherChild(root, k);
    TBranchBlock merged = s->Branch;
    merged.BLen = k->Branch.BLen + s->Branch.BLen;
    merged.SE = k->Branch.SE + s->Branch.SE;
    merged.Stats = std::max(k->Branch.Stats, s->Branch.Stats);
    merged.StatsInt = std::max(k->Branch.StatsInt, s->Branch.StatsInt);
    merged.HeightDown = k->Branch.HeightUp;
    k->Branch.Stats = s->Branch.Stats = merged.Stats;
    k->Branch.StatsInt = s->Branch.StatsInt = merged.StatsInt;

    // Each node from f up to k takes its former child's block, heights
    // exchanged.
    std::vector<TBranchBlock> blocks(path.size());
    for (std::size_t i = 0; i < path.size(); ++i)
        blocks[i] = path[i]->Branch;
    RelinkPath(root, path, s, side1);
    for (std::size_t i = 1; i < path.size(); ++i) {
        TBranchBlock b = blocks[i - 1];
        std::swap(b.HeightUp, b.HeightDown);
        path[i]->Branch = b;
    }
    s->Branch = merged;
    // p's old branch is split between p and f.
    TNode* f = path[1];
    const TBranchBlock pOld = blocks[0];
    const double hi = pOld.HeightUp, hj = pOld.HeightDown;
    double pLen, fLen;
    SplitBranch(pOld.BLen, hi, hj, pLen, fLen);
    f->Branch = pOld;
    p->Branch = pOld;
    f->Branch.BLen = fLen;
    p->Branch.BLen = pLen;
    f->Branch.HeightUp = hj;
    f->Branch.HeightDown = hi - pLen;
    p->Branch.HeightUp = hi;
    p->Branch.HeightDown = hj - fLen;
}

void ChangeRoot(TSimpleTreeNode* root, TSimpleTreeNode* p) {
    if (!root || !p || p == root || !p->Ancestor || p->Ancestor == root)
        return;
    bool side1 = true;
    const std::vector<TSimpleTreeNode*> path = OrientedPath(root, p, side1);
    RelinkPath(root, path, OtherChild(root, path.back()), side1);
}

void ComputeHeights(TNode* root) {
    if (!root)
        return;
    const std::vector<TNode*> order = InternalPostOrder(root);
    // Taxa first, then the internal nodes, children before parents.
    std::vector<TNode*> stack{root};
    while (!stack.empty()) {
        TNode* x = stack.back();
        stack.pop_back();
        if (IsLeaf(x)) {
            x->Branch.HeightDown = x->Branch.BLen;
            continue;
        }
        stack.push_back(x->Des1);
        stack.push_back(x->Des2);
    }
    for (TNode* x : order)
        x->Branch.HeightDown =
            x->Branch.BLen + std::max(x->Des1->Branch.HeightDown, x->Des2->Branch.HeightDown);
    root->Branch.HeightUp = 0.0;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        TNode* x = *it;
        for (TNode* c : {x->Des1, x->Des2})
            c->Branch.HeightUp =
                c->Branch.BLen + std::max(x->Branch.HeightUp, OtherChild(x, c)->Branch.HeightDown);
    }
}

void SetCondensedDepths(TNode* root, std::int32_t cutoff) {
    if (!root)
        return;
    const std::vector<TNode*> order = InternalPostOrder(root);
    auto collapsed = [&](const TNode* x) {
        return x != root && !IsLeaf(x) && x->Branch.StatsInt < cutoff;
    };
    std::vector<TNode*> stack{root};
    while (!stack.empty()) {
        TNode* x = stack.back();
        stack.pop_back();
        x->Compressed = collapsed(x);
        if (IsLeaf(x)) {
            x->Depth = 0;
            continue;
        }
        stack.push_back(x->Des1);
        stack.push_back(x->Des2);
    }
    // A collapsed child's depth is that of its kept descendants' parent.
    for (TNode* x : order) {
        std::int32_t depth = 0;
        for (const TNode* c : {x->Des1, x->Des2})
            depth = std::max(depth, c->Compressed ? c->Depth : c->Depth + 1);
        x->Depth = depth;
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if ((*it)->Compressed)
            (*it)->Depth = (*it)->Anc->Depth;
}

void SortClusterBySize(TNode* root) {
    if (!root || IsLeaf(root))
        return;
    SetClusterSizes(root);
    // Top-down: a node's place (under the root, a Des1 or a Des2 child) is
    // settled before its children are ordered.
    std::vector<TNode*> stack{root};
    while (!stack.empty()) {
        TNode* x = stack.back();
        stack.pop_back();
        if (IsLeaf(x))
            continue;
        const bool largerLast = x != root && x->Anc && x->Anc->Des2 == x;
        TNode* a = x->Des1;
        TNode* b = x->Des2;
        bool swap;
        if (a->Size != b->Size)
            swap = largerLast ? a->Size > b->Size : a->Size < b->Size;
        else
            swap = b->MinOtu < a->MinOtu;
        if (swap)
            std::swap(x->Des1, x->Des2);
        stack.push_back(x->Des1);
        stack.push_back(x->Des2);
    }
}

void SortClusterByMinOtu(TNode* root) {
    if (!root || IsLeaf(root))
        return;
    SetClusterSizes(root);
    for (TNode* x : InternalPostOrder(root))
        if (x->Des2->MinOtu < x->Des1->MinOtu)
            std::swap(x->Des1, x->Des2);
}

} // namespace zelk
