#include "trees/MTreeNode.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "trees/InternalPostOrder.h"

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

void ChangeRoot(TNode* root, TNode* p, bool balance, bool keep) {
    (void)balance;
    if (!p || p == root || !p->Anc)
        return;
    if (p->Anc == root) {
        if (keep)
            return;
        // The root moves within its two branches: p keeps nine tenths.
        TNode* s = Sibling(p);
        const double moved = p->Branch.BLen / 10.0;
        p->Branch.BLen -= moved;
        s->Branch.BLen += moved;
        return;
    }
    // The path from p up to the root's child k.
    std::vector<TNode*> path{p};
    while (path.back()->Anc != root)
        path.push_back(path.back()->Anc);
    TNode* k = path.back();
    const bool side1 = root->Des1 == k;
    // The path runs through Des2 (side 1) or Des1 (side 2) of every node.
    for (std::size_t i = 1; i < path.size(); ++i) {
        TNode* x = path[i];
        TNode* below = path[i - 1];
        if (side1 && x->Des1 == below)
            std::swap(x->Des1, x->Des2);
        if (!side1 && x->Des2 == below)
            std::swap(x->Des1, x->Des2);
    }
    TNode* s = Sibling(k);
    TBranchBlock merged = s->Branch;
    merged.BLen = k->Branch.BLen + s->Branch.BLen;
    merged.SE = k->Branch.SE + s->Branch.SE;
    merged.Stats = std::max(k->Branch.Stats, s->Branch.Stats);
    merged.StatsInt = std::max(k->Branch.StatsInt, s->Branch.StatsInt);
    merged.HeightDown = k->Branch.HeightUp;
    k->Branch.Stats = s->Branch.Stats = merged.Stats;
    k->Branch.StatsInt = s->Branch.StatsInt = merged.StatsInt;

    const TBranchBlock pOld = p->Branch;
    TNode* f = path.size() > 1 ? path[1] : nullptr;
    // Reverse the path from f up to k: each node takes its former child's
    // block (heights exchanged) and hangs below it, linked to its former
    // parent in the former child's place.
    std::vector<TBranchBlock> blocks(path.size());
    for (std::size_t i = 0; i < path.size(); ++i)
        blocks[i] = path[i]->Branch;
    for (std::size_t i = path.size() - 1; i >= 1; --i) {
        TNode* x = path[i];
        TBranchBlock b = blocks[i - 1];
        std::swap(b.HeightUp, b.HeightDown);
        x->Branch = b;
        TNode* formerParent = i + 1 < path.size() ? path[i + 1] : s;
        (side1 ? x->Des2 : x->Des1) = formerParent;
        formerParent->Anc = x;
        if (i >= 2)
            x->Anc = path[i - 1];
    }
    s->Branch = merged;
    // The root takes p and f.
    if (side1) {
        root->Des1 = p;
        root->Des2 = f;
    } else {
        root->Des1 = f;
        root->Des2 = p;
    }
    p->Anc = root;
    f->Anc = root;
    // Split p's old branch where the taxa on both sides are equally far from
    // the root; equal heights (none computed) halve it.
    const double l = pOld.BLen, hi = pOld.HeightUp, hj = pOld.HeightDown;
    double pLen, fLen;
    if (hi == hj) {
        pLen = fLen = l / 2.0;
    } else if (std::fabs(hi - hj) > l) {
        pLen = l * hi / (hi + hj);
        fLen = l * hj / (hi + hj);
    } else {
        const double d = (hi + hj - l) / 2.0;
        pLen = hi - d;
        fLen = hj - d;
    }
    f->Branch = pOld;
    p->Branch = pOld;
    f->Branch.BLen = fLen;
    p->Branch.BLen = pLen;
    f->Branch.HeightUp = hj;
    f->Branch.HeightDown = hi - pLen;
    p->Branch.HeightUp = hi;
    p->Branch.HeightDown = hj - fLen;
}

} // namespace zelk
