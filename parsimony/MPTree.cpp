/*
 * Builds and maintains the node tree on which parsimony lengths are computed. The constructors
 * turn each site into state sets, reduce uninformative sites to a constant and singleton counts,
 * and store the rest in one pool that the nodes point into. After links are set, FullPass fills
 * the sets below and above the nodes; LengthAt and MoveRoot depend on those caches, while Prune
 * and Graft change links only. RecordTree keeps the shortest trees, and ComputeBLens loads a given
 * tree into the same nodes, replacing whatever topology they held.
 */
#include "parsimony/MPTree.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/ZelkUtils_NV.h"
#include "parsimony/FitchSets.h"
#include "trees/MTreeData.h"

namespace zelk {

namespace {

// One bit per state: four nucleotides or twenty amino acids, with all bits set for an unknown
// state.
constexpr TStateSet NucAll = 0xF;
constexpr TStateSet AminoAll = 0xFFFFF;

// An ambiguity letter is the union of its bases' bits: R is A or G, so 1 + 8 = 9. Gaps, N and
// other characters fall to the default and exclude no base.
TStateSet NucLetterCode(char c) {
    switch (c) {
    case 'A':
    case 'a':
        return 1;
    case 'T':
    case 't':
    case 'U':
    case 'u':
        return 2;
    case 'C':
    case 'c':
        return 4;
    case 'G':
    case 'g':
        return 8;
    case 'R':
    case 'r':
        return 9;
    case 'Y':
    case 'y':
        return 6;
    case 'M':
    case 'm':
        return 5;
    case 'K':
    case 'k':
        return 10;
    case 'S':
    case 's':
        return 12;
    case 'W':
    case 'w':
        return 3;
    case 'B':
    case 'b':
        return 14;
    case 'D':
    case 'd':
        return 11;
    case 'H':
    case 'h':
        return 7;
    case 'V':
    case 'v':
        return 13;
    default:
        return NucAll;
    }
}

// The bit number is the letter's position in Letters, so D at position 2 gives 4. A character
// outside the twenty, including a gap or an ambiguity letter, becomes the full set.
TStateSet AminoLetterCode(char c) {
    static constexpr char Letters[] = "ACDEFGHIKLMNPQRSTVWY";
    const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    for (int i = 0; i < 20; ++i)
        if (Letters[i] == u)
            return TStateSet{1} << i;
    return AminoAll;
}

// Children before parents, iteratively (trees can be deep).
void PostOrder(TMPTreeNode* root, std::vector<TMPTreeNode*>& out) {
    out.clear();
    std::vector<TMPTreeNode*> stack{root};
    while (!stack.empty()) {
        TMPTreeNode* x = stack.back();
        stack.pop_back();
        out.push_back(x);
        if (!x->IsOTU()) {
            stack.push_back(x->Des1);
            stack.push_back(x->Des2);
        }
    }
    // The stack yields each parent before its children; reversing turns that round. For a root
    // with taxa 0 and 1 the list is root, 1, 0 and becomes 0, 1, root.
    std::reverse(out.begin(), out.end());
}

} // namespace

TMPTree::TMPTree(const std::vector<std::string>& seqs, std::int32_t noOfStateBits,
                 TRandomState& random)
    : FN(static_cast<std::int32_t>(seqs.size())), FNoOfStateBits(noOfStateBits),
      FMPTrees(static_cast<std::int32_t>(seqs.size()), 1), FRandom(random) {
    FNoOfSites = seqs.empty() ? 0 : static_cast<std::int32_t>(seqs[0].size());
    for (std::size_t i = 1; i < seqs.size(); ++i)
        if (static_cast<std::int32_t>(seqs[i].size()) != FNoOfSites)
            throw Exception("Sequence " + std::to_string(i + 1) + " has " +
                            std::to_string(seqs[i].size()) + " sites, but sequence 1 has " +
                            std::to_string(FNoOfSites) + ".");
    const bool nuc = noOfStateBits <= 8;
    FAllStates = nuc ? NucAll : AminoAll;
    CreateNodes();
    std::vector<std::vector<TStateSet>> kept;
    std::vector<TStateSet> codes(static_cast<std::size_t>(FN));
    for (std::int32_t s = 0; s < FNoOfSites; ++s) {
        for (std::int32_t i = 0; i < FN; ++i) {
            const char c = seqs[static_cast<std::size_t>(i)][static_cast<std::size_t>(s)];
            codes[static_cast<std::size_t>(i)] = nuc ? NucLetterCode(c) : AminoLetterCode(c);
        }
        // Classification raises counters in the nodes and sets site flags, so CreateNodes has to
        // run before this loop.
        ClassifySite(s, codes, kept);
    }
    StoreSets(kept);
}

TMPTree::TMPTree(const std::vector<std::vector<std::uint32_t>>& codes, std::int32_t noOfSites,
                 std::int32_t noOfStateBits, TRandomState& random)
    : FN(static_cast<std::int32_t>(codes.size())), FNoOfSites(noOfSites),
      FNoOfStateBits(noOfStateBits), FMPTrees(static_cast<std::int32_t>(codes.size()), 1),
      FRandom(random) {
    // Only too short a row is refused; codes beyond noOfSites are ignored.
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (static_cast<std::int32_t>(codes[i].size()) < noOfSites)
            throw Exception("Sequence " + std::to_string(i + 1) + " has " +
                            std::to_string(codes[i].size()) + " sites, fewer than " +
                            std::to_string(noOfSites) + ".");
    const bool nuc = noOfStateBits == 8;
    FAllStates = nuc ? NucAll : AminoAll;
    CreateNodes();
    std::vector<std::vector<TStateSet>> kept;
    std::vector<TStateSet> site(static_cast<std::size_t>(FN));
    for (std::int32_t s = 0; s < FNoOfSites; ++s) {
        for (std::int32_t i = 0; i < FN; ++i) {
            const auto k = static_cast<std::size_t>(i);
            const std::uint32_t c = codes[k][static_cast<std::size_t>(s)];
            // Nucleotide codes keep their low byte, so bits above the four bases survive here for
            // the classification to see.
            site[k] = nuc ? (c & 0xFFu) : c;
        }
        ClassifySite(s, site, kept);
    }
    StoreSets(kept);
}

TMPTree::~TMPTree() = default;

void TMPTree::CreateNodes() {
    // A rooted binary tree of N taxa has 2N - 1 nodes. For N = 4, taxa are 0 to 3, inner nodes 4
    // to 6, and the root is 6. The minimum of 1 keeps the size from going negative when there are
    // no taxa.
    const std::int32_t n = std::max(FN, 1);
    FNodes.resize(static_cast<std::size_t>(2 * n - 1));
    for (std::size_t i = 0; i < FNodes.size(); ++i) {
        FNodes[i] = std::make_unique<TMPTreeNode>();
        FNodes[i]->Index = static_cast<std::int32_t>(i);
    }
    FInfoSiteFlags.assign(static_cast<std::size_t>(FNoOfSites), false);
}

void TMPTree::ClassifySite(std::int32_t site, const std::vector<TStateSet>& codes,
                           std::vector<std::vector<TStateSet>>& kept) {
    const TParsimSiteClass c =
        ClassifyParsimSite(std::span<const TStateSet>(codes), FAllStates, [&](std::int32_t t) {
            ++FNodes[static_cast<std::size_t>(t)]->Singletons;
        });
    // These steps do not depend on the topology, so they are summed once here and added to a
    // tree's length when it is reported, not during the search.
    FConstContribute += c.ConstSteps;
    if (!c.Informative)
        return;
    FInfoSiteFlags[static_cast<std::size_t>(site)] = true;
    kept.push_back(codes);
}

// Turns the kept sites, ordered by site and then taxon, into one array per taxon. Each node owns
// three consecutive blocks of m sets: with m = 10, node 2 has DownSet at 60, UpSet1 at 70 and
// UpSet2 at 80. The nodes hold raw pointers into FPool, so it must not be resized afterwards
// without setting them again.
void TMPTree::StoreSets(const std::vector<std::vector<TStateSet>>& kept) {
    FNoOfInfoSites = static_cast<std::int32_t>(kept.size());
    const auto m = static_cast<std::size_t>(FNoOfInfoSites);
    FPool.assign(FNodes.size() * 3 * m, 0);
    for (std::size_t i = 0; i < FNodes.size(); ++i) {
        TMPTreeNode& x = *FNodes[i];
        x.DownSet = FPool.data() + (3 * i) * m;
        x.UpSet1 = FPool.data() + (3 * i + 1) * m;
        x.UpSet2 = FPool.data() + (3 * i + 2) * m;
    }
    for (std::int32_t t = 0; t < FN; ++t)
        for (std::size_t s = 0; s < m; ++s)
            FNodes[static_cast<std::size_t>(t)]->DownSet[s] = kept[s][static_cast<std::size_t>(t)];
}

// Zero leaves the earlier value in place.
void TMPTree::SetNoOfReps(std::int32_t n) {
    if (n != 0)
        FNoOfReps = n;
}

void TMPTree::SetMaxNoOfTrees(std::int32_t n) {
    if (n == 0)
        return;
    // RecordTree checks this limit itself, so it and the list's own limit are set together.
    FMaxNoOfTrees = n;
    FMPTrees.SetMaxNoOfTrees(n);
}

void TMPTree::SetSiteWeights(const std::vector<std::int32_t>& weightsBySite) {
    if (!FSiteWeights)
        FSiteWeights = std::make_unique<std::vector<std::int32_t>>(
            static_cast<std::size_t>(FNoOfInfoSites), 1);
    std::size_t k = 0;
    for (std::int32_t s = 0; s < FNoOfSites; ++s) {
        if (!FInfoSiteFlags[static_cast<std::size_t>(s)])
            continue;
        // Entry 0 of the input is unused. If the informative sites are 2 and 5 counted from 0,
        // entries 3 and 6 become weights 0 and 1; a site past the end of the input gets weight 0.
        const auto at = static_cast<std::size_t>(s + 1);
        (*FSiteWeights)[k++] = at < weightsBySite.size() ? weightsBySite[at] : 0;
    }
    UpdateWeighting();
}

std::int64_t TMPTree::WeightedInfoSites() const {
    if (!FSiteWeights)
        return FNoOfInfoSites;
    std::int64_t sum = 0;
    for (const std::int32_t w : *FSiteWeights)
        sum += w;
    return sum;
}

// Joins two subtrees, writing the joined sets to d and returning the added length.
std::int64_t TMPTree::Step(const TStateSet* a, const TStateSet* b, TStateSet* d) const {
    return FitchStep(a, b, d, FNoOfInfoSites, FSiteWeights ? FSiteWeights->data() : nullptr,
                     FWeighting);
}

// Prices the same join without an output array, so LengthAt can try a connection and leave the
// cached sets alone.
std::int64_t TMPTree::Cost(const TStateSet* a, const TStateSet* b) const {
    return FitchCost(a, b, FNoOfInfoSites, FSiteWeights ? FSiteWeights->data() : nullptr,
                     FWeighting);
}

// Recomputes every node reachable from the root without consulting DownValid, so it is the way to
// restore all caches after links or weights change. The returned length leaves out
// FConstContribute.
std::int64_t TMPTree::FullPass() {
    // The bootstrap edits the weights in place through SiteWeights, so the way of summing them is
    // worked out again here.
    UpdateWeighting();
    std::vector<TMPTreeNode*> order;
    PostOrder(Root(), order);
    for (TMPTreeNode* x : order) {
        if (x->IsOTU()) {
            x->DownLength = 0;
        } else {
            x->DownLength = x->Des1->DownLength + x->Des2->DownLength +
                            Step(x->Des1->DownSet, x->Des2->DownSet, x->DownSet);
        }
        x->DownValid = true;
    }
    TMPTreeNode* root = Root();
    const auto m = static_cast<std::size_t>(FNoOfInfoSites);
    if (!root->IsOTU()) {
        // At the root, the tree without Des2's subtree is just Des1's subtree, and the reverse, so
        // the children's down sets serve as up sets and start the upward recursion.
        std::copy_n(root->Des1->DownSet, m, root->UpSet1);
        std::copy_n(root->Des2->DownSet, m, root->UpSet2);
        // The true lengths of the two halves (0 for the first when it is a
        // taxon, as during the search).
        root->UpLength1 = root->Des1->DownLength;
        root->UpLength2 = root->Des2->DownLength;
    }
    // Parents before children.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        TMPTreeNode* x = *it;
        // The root's up sets are already filled, and a taxon has no children to separate.
        if (x == root || x->IsOTU())
            continue;
        const TMPTreeNode* a = x->Anc;
        const bool first = a->Des1 == x;
        // The part of the tree outside x: its parent's up sets that leave out x's side. They are
        // complete because the parent came earlier in this order.
        const TStateSet* rest = first ? a->UpSet2 : a->UpSet1;
        const std::int64_t restLength = first ? a->UpLength2 : a->UpLength1;
        // Joining the outside with one child gives the tree without the other child, hence Des1
        // for UpSet1 and Des2 for UpSet2.
        x->UpLength1 = restLength + x->Des1->DownLength + Step(rest, x->Des1->DownSet, x->UpSet1);
        x->UpLength2 = restLength + x->Des2->DownLength + Step(rest, x->Des2->DownSet, x->UpSet2);
    }
    return root->DownLength;
}

// Refreshes only what is marked invalid and stops at the first valid node. Whoever changes a
// subtree must therefore also clear DownValid on the nodes above it, or a valid ancestor hides the
// change.
void TMPTree::DownPass(TMPTreeNode* x) {
    if (x->DownValid)
        return;
    if (x->IsOTU()) {
        x->DownLength = 0;
    } else {
        DownPass(x->Des1);
        DownPass(x->Des2);
        x->DownLength = x->Des1->DownLength + x->Des2->DownLength +
                        Step(x->Des1->DownSet, x->Des2->DownSet, x->DownSet);
    }
    x->DownValid = true;
}

// Adds the length outside x, the length below x and the cost of joining them. The parent's up sets
// must be current, as only the down sets are refreshed here.
std::int64_t TMPTree::LengthAt(TMPTreeNode* x) {
    DownPass(x);
    const TMPTreeNode* a = x->Anc;
    if (a == nullptr)
        return x->DownLength;
    // Compared by Index rather than by pointer, so a scratch copy of a node finds the same side as
    // its original.
    if (a->Des1->Index == x->Index)
        return a->UpLength2 + x->DownLength + Cost(x->DownSet, a->UpSet2);
    return a->UpLength1 + x->DownLength + Cost(x->DownSet, a->UpSet1);
}

// Up sets have no flag of their own; they stay as they were until a FullPass or a root move
// rewrites them.
void TMPTree::MarkAllInvalid() {
    for (auto& x : FNodes)
        x->DownValid = false;
}

// x's sibling takes the parent's place. Both x's parent and grandparent must exist, so x cannot be
// a child of the root. The detached parent still points to x and the sibling, and can serve as the
// joining node in Graft. No cached set is updated.
TMPTreeNode* TMPTree::Prune(TMPTreeNode* x) {
    TMPTreeNode* p = x->Anc;
    TMPTreeNode* other = p->Des1 == x ? p->Des2 : p->Des1;
    TMPTreeNode* g = p->Anc;
    if (g->Des1 == p)
        g->Des1 = other;
    else
        g->Des2 = other;
    other->Anc = g;
    p->Anc = nullptr;
    return g;
}

void TMPTree::Graft(TMPTreeNode* s, TMPTreeNode* x, TMPTreeNode* y) {
    TMPTreeNode* a = y->Anc;
    // Without a parent, y was the top of its piece, and s becomes the new top.
    if (a != nullptr) {
        if (a->Des1 == y)
            a->Des1 = s;
        else
            a->Des2 = s;
    }
    s->Anc = a;
    s->Des1 = x;
    s->Des2 = y;
    x->Anc = s;
    y->Anc = s;
}

// x must lie below r. Take r over (a, D) with a over (x, c): afterwards r is over (x, a) and a is
// over (D, c). Only the nodes between x and r have their links reversed. The result is r's former
// child on that path, or null when there is nothing to move.
TMPTreeNode* TMPTree::MoveRoot(TMPTreeNode* r, TMPTreeNode* x) {
    if (x == r || x->Anc == r || x->Anc == nullptr)
        return nullptr;
    // The path from x's parent up to r's child.
    std::vector<TMPTreeNode*> path;
    for (TMPTreeNode* a = x->Anc; a != r; a = a->Anc)
        path.push_back(a);
    TMPTreeNode* top = path.back();
    TMPTreeNode* other = r->Des1 == top ? r->Des2 : r->Des1;
    const bool xFirst = x->Anc->Des1 == x;
    TMPTreeNode* from = x;
    for (std::size_t i = 0; i < path.size(); ++i) {
        TMPTreeNode* a = path[i];
        // Each path node exchanges the child it was reached from for the node formerly above it;
        // the last one takes r's other child, since r leaves that branch.
        TMPTreeNode* newChild = i + 1 < path.size() ? path[i + 1] : other;
        TMPTreeNode* newParent = i == 0 ? r : path[i - 1];
        if (a->Des1 == from) {
            a->Des1 = newChild;
            // With the direction reversed, what lay outside the old child is now the subtree, and
            // the old subtree is now the outside. Swapping the two array pointers and lengths
            // therefore keeps both true without a Fitch step, provided the up sets were current.
            // The node's other up set describes the same part of the tree as before.
            std::swap(a->UpSet2, a->DownSet);
            std::swap(a->UpLength2, a->DownLength);
        } else {
            a->Des2 = newChild;
            std::swap(a->UpSet1, a->DownSet);
            std::swap(a->UpLength1, a->DownLength);
        }
        newChild->Anc = a;
        a->Anc = newParent;
        from = a;
    }
    TMPTreeNode* oldParent = path.front();
    // x keeps the side, first or second, that it had under its old parent.
    if (xFirst) {
        r->Des1 = x;
        r->Des2 = oldParent;
    } else {
        r->Des1 = oldParent;
        r->Des2 = x;
    }
    x->Anc = r;
    oldParent->Anc = r;
    // r's own sets follow from its new children.
    r->DownLength = r->Des1->DownLength + r->Des2->DownLength +
                    Step(r->Des1->DownSet, r->Des2->DownSet, r->DownSet);
    r->DownValid = true;
    const auto m = static_cast<std::size_t>(FNoOfInfoSites);
    // Only a root with nothing above it can take its up sets straight from its children; otherwise
    // r's up sets are left untouched.
    if (r->Anc == nullptr) {
        std::copy_n(r->Des1->DownSet, m, r->UpSet1);
        std::copy_n(r->Des2->DownSet, m, r->UpSet2);
        r->UpLength1 = r->Des1->DownLength;
        r->UpLength2 = r->Des2->DownLength;
    }
    return top;
}

void TMPTree::LoadTree(const TTreeData& tree) {
    // Checked before any node changes, so a refused tree leaves the current one intact.
    if (tree.NoOfOTUs() != FN || !tree.IsWellFormed() || tree.FindRoot() != 2 * FN - 2)
        throw Exception("The tree is not a binary tree of " + std::to_string(FN) +
                        " taxa rooted at its last node.");
    for (auto& x : FNodes) {
        x->Anc = x->Des1 = x->Des2 = nullptr;
        // Only links are loaded; the sets and lengths of the inner nodes need a FullPass before
        // they can be used.
        x->DownValid = false;
    }
    for (std::int32_t j = 0; j < FN - 1; ++j) {
        const TNodePair pair = tree.GetNode(j);
        TMPTreeNode* x = Node(FN + j);
        x->Des1 = Node(pair.des1);
        x->Des2 = Node(pair.des2);
        x->Des1->Anc = x;
        x->Des2->Anc = x;
    }
}

// Inner node N + j becomes record entry j. The value comes from the root's cached DownLength,
// which must be current.
std::unique_ptr<TTreeData> TMPTree::CurrentTree() const {
    auto tree = std::make_unique<TTreeData>(FN, false, false, false);
    for (std::int32_t j = 0; j < FN - 1; ++j) {
        const TMPTreeNode& x = *FNodes[static_cast<std::size_t>(FN + j)];
        tree->SetNode(j, x.Des1->Index, x.Des2->Index);
    }
    tree->SetFreq(1.0);
    tree->SetValue(FNodes.back()->DownLength + FConstContribute);
    return tree;
}

std::int64_t TMPTree::TreeLength() const {
    if (FMPTrees.NoOfTrees() == 0)
        return FNodes.back()->DownLength + FConstContribute;
    // Stored trees share one length, so the first speaks for the list; the stored value is rounded
    // back to an integer.
    return std::llround(FMPTrees.GetValue(0));
}

// Keeps the list to trees of the shortest length found. With a best of 120, a tree of 121 is
// dropped, another of 120 is added while there is room, and one of 118 clears the list before it
// goes in.
void TMPTree::RecordTree() {
    const std::int64_t length = Root()->DownLength + FConstContribute;
    const bool any = FMPTrees.NoOfTrees() > 0;
    const std::int64_t best = TreeLength();
    if (any && length > best)
        return;
    if (any && length == best && FMPTrees.NoOfTrees() >= FMaxNoOfTrees)
        return;
    const std::unique_ptr<TTreeData> tree = CurrentTree();
    if (any && length < best)
        FMPTrees.Clear();
    FMPTrees.AddTreeData(*tree, true);
}

// The isBLen flag of the caller's tree is the request for branch lengths, so it is read before
// Assign overwrites the tree. An index out of range leaves the tree unchanged.
void TMPTree::GetTreeData(TTreeData& tree, std::int32_t i) {
    if (i < 0 || i >= NoOfTrees())
        return;
    std::unique_ptr<TTreeData> t = FMPTrees.GetTree(i);
    if (!t)
        return;
    t->SetisBLen(tree.isBLen());
    if (tree.isBLen())
        ComputeBLens(*t);
    tree.Assign(*t);
}

void TMPTree::GetTreeList(TTreeList& trees) const {
    if (FMPTrees.NoOfTrees() > 0)
        FMPTrees.GetTreeList(trees);
}

void TMPTree::ComputeBLens(TTreeData& tree) {
    if (tree.NoOfOTUs() != FN)
        return;
    // This replaces the links and caches of the node tree, so a search cannot count on its current
    // topology after the call.
    LoadTree(tree);
    tree.SetisBLen(true);
    tree.SetValue(FullPass());
    const auto m = static_cast<std::size_t>(FNoOfInfoSites);
    const std::size_t nodes = FNodes.size();
    // Final sets: a taxon's observed states, else its down set combined with
    // the combination of its two up sets.
    std::vector<TStateSet> final(nodes * m);
    // The Fitch rule: sets 9 and 1 share a state and give 1, while 1 and 8 share none and give 9.
    auto combine = [](TStateSet x, TStateSet y) {
        const TStateSet a = x & y;
        return a != 0 ? a : (x | y);
    };
    for (std::size_t i = 0; i < nodes; ++i) {
        const TMPTreeNode& x = *FNodes[i];
        for (std::size_t s = 0; s < m; ++s)
            final[i * m + s] =
                x.IsOTU() ? x.DownSet[s] : combine(combine(x.UpSet2[s], x.UpSet1[s]), x.DownSet[s]);
    }
    std::vector<double> blen(nodes, 0.0);
    const TMPTreeNode* root = Root();
    for (std::size_t i = 0; i < nodes; ++i) {
        const TMPTreeNode& y = *FNodes[i];
        // The two branches at the root are one branch of the unrooted tree; its changes are
        // counted once below, comparing the two children directly.
        if (&y == root || y.Anc == root)
            continue;
        const auto p = static_cast<std::size_t>(y.Anc->Index);
        for (std::size_t s = 0; s < m; ++s)
            if ((final[i * m + s] & final[p * m + s]) == 0)
                blen[i] += 1;
    }
    // The whole root branch is credited to Des1, so an inner Des2 keeps length 0.
    const auto c1 = static_cast<std::size_t>(root->Des1->Index);
    const auto c2 = static_cast<std::size_t>(root->Des2->Index);
    for (std::size_t s = 0; s < m; ++s)
        if ((final[c1 * m + s] & final[c2 * m + s]) == 0)
            blen[c1] += 1;
    // Sites where one taxon stands alone are not informative and so are missing from the sets;
    // their changes belong to that taxon's own branch.
    for (std::int32_t t = 0; t < FN; ++t)
        blen[static_cast<std::size_t>(t)] += FNodes[static_cast<std::size_t>(t)]->Singletons;
    // The root, node 2N - 2, has no branch and is left out. Counts are divided by all sites, not
    // just the informative ones: 3 changes over 200 sites give 0.015.
    for (std::int32_t j = 0; j < 2 * FN - 2; ++j)
        tree.SetBLen(j, FNoOfSites > 0 ? blen[static_cast<std::size_t>(j)] / FNoOfSites : 0.0);
}

} // namespace zelk
