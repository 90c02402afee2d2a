// The RelTime height and rate passes written out step by step, recursively,
// with every threshold where the method puts it: the reference the analyzer's
// linear form is held against. Small trees only (recursion).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "trees/MTreeData.h"

namespace zelk {

// The constructor does all the work: it links the nodes, sets heights from the tips up, then rates
// from the root down. Tips fill the first n places of Nodes and internal nodes follow. The tree
// needs at least two taxa, since the root's children are used unchecked.
class TRelTimeReference {
public:
    struct TNode {
        TNode* Des1 = nullptr;
        TNode* Des2 = nullptr;
        TNode* Anc = nullptr;
        long double BLen = 0, Rate = 1, Height = 0;
        bool IsOtu = false;
    };

    explicit TRelTimeReference(const TTreeData& tree) : Nodes(2 * tree.NoOfOTUs() - 1) {
        const std::int32_t n = tree.NoOfOTUs();
        for (std::int32_t k = 0; k < n; ++k)
            Nodes[At(k)].IsOtu = true;
        for (std::int32_t i = 0; i < n - 1; ++i) {
            TNode& v = Nodes[At(n + i)];
            const TNodePair p = tree.GetNode(i);
            v.Des1 = &Nodes[At(p.des1)];
            v.Des2 = &Nodes[At(p.des2)];
            v.Des1->Anc = v.Des2->Anc = &v;
            v.Des1->BLen = std::max<long double>(tree.GetBLen(p.des1), 0);
            v.Des2->BLen = std::max<long double>(tree.GetBLen(p.des2), 0);
        }
        for (TNode& v : Nodes)
            if (v.Anc == nullptr) {
                Root = &v;
                break;
            }
        // Only the sum of the two root branches is used; Heights divides it anew.
        Root->Des2->BLen += Root->Des1->BLen;
        Root->Des1->BLen = 0;
        Heights(Root);
        Root->Rate = 1;
        Rates(Root->Des1);
        Rates(Root->Des2);
    }

    // Links between nodes and Root point into this vector, so it must not be resized, and a copy
    // of the object would still point into the original.
    std::vector<TNode> Nodes;
    TNode* Root = nullptr;

private:
    static constexpr long double Eps = 1e-11L;
    static std::size_t At(std::int32_t i) { return static_cast<std::size_t>(i); }
    static long double Top(const TNode* v) { return v->Height + v->BLen; }

    // Rescales the subtree of w after its parent's height has moved by x. With height 2, branch 2
    // and a parent moved from 4 to 6, shift is 2 * 2 / 4 = 1 and w rises to 3, the same factor of
    // 1.5. Passing shift on scales the descendants alike; tips stay at 0.
    void Adjust(TNode* w, long double x) {
        const long double h = w->Anc->Height;
        const long double d = h - x;
        if (d < Eps)
            return;
        const long double shift = x * w->Height / d;
        w->Height += shift;
        // Provisional, as Rates later recomputes it from the final heights.
        w->Rate = h - w->Height >= Eps ? w->BLen / (h - w->Height) : w->Anc->Rate;
        if (!w->IsOtu) {
            Adjust(w->Des1, shift);
            Adjust(w->Des2, shift);
        }
    }

    void Heights(TNode* v) {
        if (v->IsOtu) {
            v->Height = 0;
            return;
        }
        Heights(v->Des1);
        Heights(v->Des2);
        TNode* l = v->Des1;
        TNode* r = v->Des2;
        if (v == Root) {
            const long double s = l->BLen + r->BLen;
            // The root branches are too short to level the two sides, so the lower side gets the
            // whole length. With heights 5 and 1 and a sum of 3, the root lands at 4 and the
            // higher side is scaled down from 5 to 4.
            if (s <= std::fabs(l->Height - r->Height)) {
                if (r->Height < l->Height) {
                    l->BLen = 0;
                    r->BLen = s;
                    v->Height = Top(r);
                    Adjust(l, v->Height - l->Height);
                } else {
                    l->BLen = s;
                    r->BLen = 0;
                    v->Height = Top(l);
                    Adjust(r, v->Height - r->Height);
                }
                return;
            }
            // Heights 3 and 1 with a sum of 4 give branches 1 and 3, so both sides reach 4. The
            // general step below then keeps that height.
            l->BLen = (s - (l->Height - r->Height)) / 2;
            r->BLen = (s - (r->Height - l->Height)) / 2;
            v->Height = (Top(l) + Top(r)) / 2;
        }
        const long double a = Top(l), b = Top(r);
        long double h = 0;
        // Two positive tops give their geometric mean: 4 and 9 give 6.
        if (a > Eps && b > Eps)
            h = std::sqrt(4 * a * b) / 2;
        else if (a > Eps)
            h = a / 2;
        else if (b > Eps)
            h = b / 2;
        else
            h = a > b ? a : b;
        v->Height = h;
        Adjust(l, h - a);
        Adjust(r, h - b);
    }

    // The parent's rate must be set first, because a span below Eps inherits it.
    void Rates(TNode* w) {
        const long double span = w->Anc->Height - w->Height;
        w->Rate = span >= Eps ? w->BLen / span : w->Anc->Rate;
        if (!w->IsOtu) {
            Rates(w->Des1);
            Rates(w->Des2);
        }
    }
};

} // namespace zelk
