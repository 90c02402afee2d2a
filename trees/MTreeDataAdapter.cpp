/*
 * Converts a tree held as node pairs into linked nodes and back, so that work which needs parent
 * and child pointers can run on it. In both adapters SetTreeData checks the pairs, builds fresh
 * nodes owned by the adapter and finds the root; the other methods then walk or change those
 * nodes, and GetTreeData writes them into a tree of the same number of taxa. Load a tree first,
 * since most of the work starts from FRoot. A new load destroys the old nodes, so pointers handed
 * out earlier die with them.
 */
#include "trees/MTreeDataAdapter.h"

#include <algorithm>
#include <cmath>

#include "core/ZelkUtils_NV.h"
#include "trees/CalTestTreeData.h"
#include "trees/InternalPostOrder.h"
#include "trees/MTreeData.h"

namespace zelk {

namespace {

std::size_t Sz(std::int32_t n) {
    return static_cast<std::size_t>(n);
}

// Called before an adapter drops its old nodes, so a rejected tree leaves the earlier one in
// place. The builders rely on it: they index nodes by the pair values without a range check and
// expect a root.
void RequireWellFormed(const TTreeData& tree) {
    if (!tree.IsWellFormed())
        throw Exception("The tree's node pairs do not form one binary tree.");
}

void RequireSameN(const TTreeData& tree, std::int32_t n) {
    if (tree.NoOfOTUs() != n)
        throw Exception("A tree of " + std::to_string(tree.NoOfOTUs()) +
                        " taxa cannot take the adapter's tree of " + std::to_string(n) + " taxa.");
}

} // namespace

// FN must be set before the loop because NoOfNodes() reads it: 4 taxa give 7 nodes, with ids 0..6.
// FRoot is cleared because it pointed into the nodes just destroyed.
void TSimpleTreeDataAdapter::MakeNodes(std::int32_t n) {
    FNodes.clear();
    FRoot = nullptr;
    FN = n;
    for (std::int32_t i = 0; i < NoOfNodes(); ++i) {
        FNodes.push_back(std::make_unique<TSimpleTreeNode>());
        FNodes.back()->NodeId = i;
    }
}

void TSimpleTreeDataAdapter::SetTreeData(const TTreeData& t, bool keep) {
    RequireWellFormed(t);
    const std::int32_t n = t.NoOfOTUs();
    MakeNodes(n);
    // Pair i describes node n+i. Each pass sets the branches of the two children, not of the
    // parent, so the root ends without a branch of its own from the pairs.
    for (std::int32_t i = 0; i < n - 1; ++i) {
        const TNodePair pair = t.GetNode(i);
        TSimpleTreeNode& p = *FNodes[Sz(n + i)];
        TSimpleTreeNode& a = *FNodes[Sz(pair.des1)];
        TSimpleTreeNode& b = *FNodes[Sz(pair.des2)];
        p.Des1 = &a;
        p.Des2 = &b;
        p.DataCoverage = t.GetDataCoverage(i);
        a.Ancestor = b.Ancestor = &p;
        // Negative lengths are raised to zero here, so writing the tree back with GetTreeData does
        // not restore them.
        a.BLen = std::max(t.GetBLen(pair.des1), 0.0);
        b.BLen = std::max(t.GetBLen(pair.des2), 0.0);
        if (t.isSE()) {
            a.SE = t.GetSE(pair.des1);
            b.SE = t.GetSE(pair.des2);
        }
    }
    for (std::int32_t k = 0; k < n; ++k) {
        FNodes[Sz(k)]->IsOutgroupMember = t.IsOutgroup(k);
        FNodes[Sz(k)]->IsOtu = true;
    }
    // The check at the top ensures that a node without an ancestor exists, and taxa have ancestors
    // in such a tree, so FRoot is internal and its two children can be used below.
    for (const auto& node : FNodes)
        if (!node->Ancestor) {
            FRoot = node.get();
            break;
        }
    // Depths children first, whatever the order of the pairs.
    for (TSimpleTreeNode* x : InternalPostOrder(FRoot))
        x->Depth = 1 + std::max(x->Des1->Depth, x->Des2->Depth);
    TreeValue = t.Value();
    // Only the sum of the two root branches is kept, on the second child: 0.2 and 0.3 become 0 and
    // 0.5. Standard errors are added in the same plain way.
    if (!keep) {
        FRoot->Des2->BLen += FRoot->Des1->BLen;
        FRoot->Des1->BLen = 0.0;
        if (t.isSE()) {
            FRoot->Des2->SE += FRoot->Des1->SE;
            FRoot->Des1->SE = 0.0;
        }
    }
}

// Lengths and standard errors go only into a tree that already has those arrays, since the setters
// raise without them. Statistics and the frequency of the target stay as they were.
void TSimpleTreeDataAdapter::GetTreeData(TTreeData& t) const {
    RequireSameN(t, FN);
    for (std::int32_t i = 0; i < FN - 1; ++i) {
        const TSimpleTreeNode& p = *FNodes[Sz(FN + i)];
        t.SetNode(i, p.Des1->NodeId, p.Des2->NodeId);
        t.SetDataCoverage(i, p.DataCoverage);
        for (const TSimpleTreeNode* c : {p.Des1, p.Des2}) {
            if (t.isBLen())
                t.SetBLen(c->NodeId, c->BLen);
            if (t.isSE())
                t.SetSE(c->NodeId, c->SE);
        }
    }
    t.SetValue(TreeValue);
    for (std::int32_t k = 0; k < FN; ++k)
        t.SetIsOutgroup(k, FNodes[Sz(k)]->IsOutgroupMember);
}

// Measures each internal node's height through both children and compares the two with a tolerance
// of 0.0001. Sides of 0.30000 and 0.30005 pass, and the node takes the first child's 0.30000. The
// root takes its first side's height too, without the comparison.
bool TSimpleTreeDataAdapter::IsLinearized() {
    if (!FRoot)
        return false;
    // Post-order; once a subtree fails, nothing after it is visited.
    for (TSimpleTreeNode* x : InternalPostOrder(FRoot)) {
        const double ha = x->Des1->IsOtu ? x->Des1->BLen : x->Des1->Height + x->Des1->BLen;
        const double hb = x->Des2->IsOtu ? x->Des2->BLen : x->Des2->Height + x->Des2->BLen;
        if (x != FRoot && std::fabs(ha - hb) > 0.0001)
            return false;
        x->Height = ha;
    }
    return true;
}

// Gives each internal node a list of the taxa below it with their distances from that node.
// Returns false and leaves the lists alone when the branch lengths do not add up to more than zero
// or no tree is loaded.
bool TSimpleTreeDataAdapter::ComputePatristicDistances() {
    double sum = 0.0;
    for (const auto& node : FNodes)
        sum += node->BLen;
    if (!(sum > 0.0) || !FRoot)
        return false;
    // Children must come first, because a node builds its list from the finished lists of its
    // internal children.
    for (TSimpleTreeNode* x : InternalPostOrder(FRoot)) {
        x->SetHasPatristicDistances(true);
        x->PatristicDistances->ClearAll();
        x->PatristicDistances->SetNodeIndex(x->NodeId);
        for (TSimpleTreeNode* y : {x->Des1, x->Des2}) {
            if (y->IsOtu) {
                auto entry = std::make_unique<TPatristicDist>();
                entry->OtuIndex = y->NodeId;
                entry->OtuName = y->OtuName;
                entry->Distance = y->BLen;
                x->PatristicDistances->Add(std::move(entry));
            } else {
                // The child's own branch is the offset for its whole list: a taxon 0.3 below y,
                // with y on a branch of 0.2, is 0.5 below x.
                x->PatristicDistances->AddAllWithOffset(y->BLen, *y->PatristicDistances);
            }
        }
    }
    return true;
}

void TSimpleTreeDataAdapter::GetNodes(TSimpleTreeNodeArray& nodes) const {
    nodes.clear();
    for (const auto& node : FNodes)
        nodes.push_back(node.get());
}

// The number of taxa follows from the node count, 2N-1 for N taxa: 7 nodes give (7+1)/2 = 4. The
// contents are cloned into nodes the adapter owns, so the root has to be looked up among the
// clones and not in the array passed in.
void TSimpleTreeDataAdapter::SetNodes(const TSimpleTreeNodeArray& nodes) {
    MakeNodes((static_cast<std::int32_t>(nodes.size()) + 1) / 2);
    TSimpleTreeNodeArray mine;
    GetNodes(mine);
    CloneSimpleTreeNodeArray(nodes, mine);
    FRoot = nullptr;
    for (TSimpleTreeNode* n : mine)
        if (!n->Ancestor) {
            FRoot = n;
            break;
        }
}

// Root branches are kept apart on loading, so the merge into the second one does not reach the
// tree when it is written back.
void TSimpleTreeDataAdapter::SetOutgroupToSmallerRootSide(TTreeData& tree) {
    SetTreeData(tree, true);
    // Uses its own stack instead of recursion, so a long ladder-shaped tree does not deepen the
    // call stack.
    auto taxaBelow = [](TSimpleTreeNode* x) {
        std::vector<TSimpleTreeNode*> taxa, stack{x};
        while (!stack.empty()) {
            TSimpleTreeNode* y = stack.back();
            stack.pop_back();
            if (y->IsOtu)
                taxa.push_back(y);
            else {
                stack.push_back(y->Des1);
                stack.push_back(y->Des2);
            }
        }
        return taxa;
    };
    const auto left = taxaBelow(FRoot->Des1), right = taxaBelow(FRoot->Des2);
    // With 2 taxa against 5 the two are marked; on a tie the second side is taken.
    for (TSimpleTreeNode* x : left.size() < right.size() ? left : right)
        x->IsOutgroupMember = true;
    GetTreeData(tree);
}

// The tree is written back first, which also raises on a different number of taxa before any
// height is stored. Height i belongs to internal node FN+i.
bool TSimpleTreeDataAdapter::GetLinearizedHeights(TCaltestTreeData& tree) {
    GetTreeData(tree);
    const bool result = IsLinearized();
    for (std::int32_t i = 0; i < FN - 1; ++i)
        tree.SetNodeHeight(i, FNodes[Sz(FN + i)]->Height);
    return result;
}

// ---- Node records ---------------------------------------------------------------------

void TFpNodeTreeDataAdapter::SetTreeData(const TTreeData& t) {
    RequireWellFormed(t);
    const std::int32_t n = t.NoOfOTUs();
    FN = n;
    FNodes.clear();
    FRoot = nullptr;
    // Records count from 1, so record k stands for node k-1. With 4 taxa, records 1..4 are the
    // taxa and 5..7 the internal nodes, and pair 0 fills record 5.
    for (std::int32_t k = 1; k <= 2 * n - 1; ++k) {
        auto node = std::make_unique<TNode>();
        node->Index = k;
        if (k <= n) {
            node->MinOtu = k;
            node->Size = 1;
            node->IsOtu = true;
            node->OutgroupMember = t.IsOutgroup(k - 1);
        }
        FNodes.push_back(std::move(node));
    }
    for (std::int32_t i = 0; i < n - 1; ++i) {
        const TNodePair pair = t.GetNode(i);
        TNode* p = Node(n + 1 + i);
        p->Des1 = Node(pair.des1 + 1);
        p->Des2 = Node(pair.des2 + 1);
        p->Des1->Anc = p;
        p->Des2->Anc = p;
        p->DataCoverage = t.GetDataCoverage(i);
    }
    for (std::int32_t k = 2 * n - 1; k > n && !FRoot; --k)
        if (!Node(k)->Anc)
            FRoot = Node(k);
    isBLen = t.isBLen();
    isSE = t.isSE();
    // Unlike the two flags above, isStats is only switched on here; a true set by the caller
    // earlier survives a tree without statistics.
    if (t.isStats())
        isStats = true;
    for (const auto& node : FNodes) {
        if (node.get() == FRoot)
            continue;
        const std::int32_t j = node->Index - 1;
        if (isBLen)
            node->Branch.BLen = t.GetBLen(j);
        if (isSE)
            node->Branch.SE = t.GetSE(j);
        if (isStats)
            node->Branch.Stats = t.GetStats(j);
    }
}

void TFpNodeTreeDataAdapter::GetTreeData(TTreeData& t) const {
    RequireSameN(t, FN);
    // The pair array keeps its root in the last position, and the branch loop below stops at
    // record 2*FN-2. A root in another record would have its branch written and the last record's
    // branch lost.
    if (FRoot != Node(2 * FN - 1))
        throw Exception("The re-rooted tree no longer has its root in the last record.");
    // The flags are set before the values because SetBLen and SetSE raise on a tree without those
    // arrays.
    t.SetisBLen(isBLen);
    t.SetisSE(isSE);
    t.SetisStats(isStats);
    for (std::int32_t i = 0; i < FN - 1; ++i) {
        const TNode* p = Node(FN + 1 + i);
        t.SetNode(i, p->Des1->Index - 1, p->Des2->Index - 1);
    }
    for (std::int32_t k = 0; k < FN; ++k)
        t.SetIsOutgroup(k, Node(k + 1)->OutgroupMember);
    for (std::int32_t k = 1; k <= 2 * FN - 2; ++k) {
        const TNode* node = Node(k);
        if (t.isBLen())
            t.SetBLen(k - 1, node->Branch.BLen);
        if (t.isSE())
            t.SetSE(k - 1, node->Branch.SE);
        if (t.isStats())
            t.SetStats(k - 1, node->Branch.Stats);
    }
}

// Re-roots the linked records at the place FindOutgroupRoot picks from the marked taxa. Nothing is
// re-rooted when that place is the present root.
void TFpNodeTreeDataAdapter::RootOnOutgroup() {
    if (!FRoot)
        return;
    SetClusterSizes(FRoot);
    // The marks are loaded from the outgroup flags on every call, so marks left on the taxa by
    // earlier work do not steer the search.
    for (std::int32_t k = 1; k <= FN; ++k)
        Node(k)->Mark = Node(k)->OutgroupMember;
    TNode* x = FindOutgroupRoot(FRoot);
    if (x == FRoot)
        return;
    ChangeRoot(FRoot, x, true, true);
    // Moving the root changes which taxa lie below the nodes along the way, so the sizes are
    // computed again.
    SetClusterSizes(FRoot);
    if (FRoot->Des1->Mark)
        FlipCluster(FRoot);
}

void TFpNodeTreeDataAdapter::GetNodeTable(std::vector<TNode*>& table) const {
    table.clear();
    for (const auto& node : FNodes)
        table.push_back(node.get());
}

} // namespace zelk
