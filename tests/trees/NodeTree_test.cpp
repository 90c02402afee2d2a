/*
 * Tests the linked-node forms of a tree and the adapters that convert between them and the index
 * pairs of TTreeData. The usual path is Newick text to TTreeList, one of its trees into an adapter
 * with SetTreeData, a computation or re-rooting on the adapter's nodes, and for
 * TFpNodeTreeDataAdapter back again with GetTreeData. With n taxa, nodes 0 to n - 1 are the taxa
 * and pair i describes node n + i, which is how the node numbers in the expectations come about.
 * An adapter works on its own nodes, so it has to be loaded again after the tree data change.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/ZelkUtils_NV.h"
#include "trees/CalTestTreeData.h"
#include "trees/MTreeDataAdapter.h"
#include "trees/MTreeList.h"

namespace zelk {
namespace {

TTreeList Read(const std::string& text) {
    TTreeList list;
    EXPECT_TRUE(list.ImportFromNewick(text)) << list.NewickError().Message();
    return list;
}

TEST(PatristicDistances, EntriesAndMeans) {
    TPatristicDist fresh;
    EXPECT_EQ(fresh.AncestorIndex, -1);
    EXPECT_EQ(fresh.Distance, -1.0);
    TPatristicDistances list;
    // The mean of an empty list is 0, not a division by zero.
    EXPECT_EQ(list.GetMeanDistance(), 0.0);
    for (double d : {1.0, 3.0}) {
        auto e = std::make_unique<TPatristicDist>();
        e->Distance = d;
        list.Add(std::move(e));
    }
    EXPECT_EQ(list.MeanDistance(), 2.0);
    TPatristicDistances other;
    // The node index is set first, so the entries added next get 4 as their ancestor. The offset
    // goes on the copies only: 3.0 becomes 3.5 here while the source keeps 1.0 and 3.0.
    other.SetNodeIndex(4);
    other.AddAllWithOffset(0.5, list);
    EXPECT_EQ(other.Items(1).Distance, 3.5);
    EXPECT_EQ(other.Items(0).AncestorIndex, 4);
    EXPECT_EQ(list.Items(0).Distance, 1.0);
    // Setting the index later also renumbers the entries already in the list.
    list.SetNodeIndex(7);
    EXPECT_EQ(list.Items(1).AncestorIndex, 7);
}

TEST(SimpleTreeNode, NamesAndCopies) {
    TSimpleTreeNode n;
    n.SetSpName("Homo Sapiens_É");
    // Only the ASCII letters are lowered; the accented capital and the underscore stay as they
    // are.
    EXPECT_EQ(n.SpName, "homo sapiens_É");
    n.SetHasPatristicDistances(true);
    // The flag cannot be switched on without a list behind it.
    EXPECT_FALSE(n.HasPatristicDistances());

    TSimpleTreeDataAdapter adapter;
    TTreeList list = Read("((a:1,b:2):0.5,c:3);");
    adapter.SetTreeData(list.Items(0), true);
    ASSERT_TRUE(adapter.ComputePatristicDistances());
    TSimpleTreeNodeArray source;
    adapter.GetNodes(source);
    // The node arrays hold plain pointers, so this vector owns the copies and must outlive their
    // use.
    std::vector<std::unique_ptr<TSimpleTreeNode>> owned;
    TSimpleTreeNodeArray copy;
    for (std::size_t i = 0; i < source.size(); ++i) {
        owned.push_back(std::make_unique<TSimpleTreeNode>());
        // A marker value: it is still 42 after the cloning, which shows that branch lengths are
        // not copied.
        owned.back()->BLen = 42;
        copy.push_back(owned.back().get());
    }
    CloneSimpleTreeNodeArray(source, copy);
    // Links are translated into the target array: the ancestor of taxon 0 is the copy of node 3,
    // not the source's node.
    EXPECT_EQ(copy[0]->Ancestor, copy[3]);
    EXPECT_EQ(copy[0]->BLen, 42);
    ASSERT_TRUE(copy[4]->HasPatristicDistances());
    // The distance lists are copied in depth, so a change in the copy must not reach the source.
    copy[4]->PatristicDistances->Items(0).Distance = 99;
    EXPECT_NE(source[4]->PatristicDistances->Items(0).Distance, 99);
    const auto table = DebugTable(*adapter.Root());
    // Three taxa and two inner nodes make five nodes; the table has one line more.
    EXPECT_EQ(table.size(), 6u);
    EXPECT_NE(table[1].find("     5      4      3"), std::string::npos) << table[1];
}

TEST(TreeAdapters, SimpleAdapterPatristicDistancesAndDepths) {
    // Pairs written parents first: 3=(4,2) root 4... the adapter's depths
    // follow the tree, not the pair order.
    TTreeData t(3, true, false, true);
    // These two pairs give 3 = (0, 1) and 4 = (3, 2), which makes node 4 the root.
    t.SetNode(0, 0, 1);
    t.SetNode(1, 3, 2);
    t.SetBLen(0, -1.0);
    t.SetBLen(1, 2.0);
    t.SetBLen(2, 3.0);
    t.SetBLen(3, 0.5);
    TSimpleTreeDataAdapter adapter;
    adapter.SetTreeData(t, true);
    TSimpleTreeNodeArray nodes;
    adapter.GetNodes(nodes);
    EXPECT_EQ(nodes[0]->BLen, 0.0); // negative lengths become 0
    // Depth counts upwards from the tips: the pair of two taxa has 0 and the root above it 1.
    EXPECT_EQ(nodes[3]->Depth, 0);
    EXPECT_EQ(nodes[4]->Depth, 1);
    ASSERT_TRUE(adapter.ComputePatristicDistances());
    const TPatristicDistances& top = *nodes[4]->PatristicDistances;
    ASSERT_EQ(top.Count(), 3);
    // Distances from the root: taxon 0 has 0 + 0.5 = 0.5 because its -1 was raised to 0, taxon 1
    // has 2 + 0.5 = 2.5, and taxon 2 hangs on the root directly with 3.
    EXPECT_EQ(top.Items(0).Distance, 0.5);
    EXPECT_EQ(top.Items(1).Distance, 2.5);
    EXPECT_EQ(top.Items(2).Distance, 3.0);

    TTreeData swapped(3, true, false, true);
    swapped.SetNode(0, 4, 2); // node 3's pair names node 4, set below
    swapped.SetNode(1, 0, 1);
    TSimpleTreeDataAdapter second;
    // 3 = (4, 2) and 4 = (0, 1): the root is node 3.
    second.SetTreeData(swapped, true);
    adapter.GetNodes(nodes);
    TSimpleTreeNodeArray other;
    second.GetNodes(other);
    EXPECT_EQ(second.Root()->NodeId, 3);
    EXPECT_EQ(other[4]->Depth, 0);
    EXPECT_EQ(other[3]->Depth, 1);

    TTreeData wrong(4, true, false, true);
    // The target must have the same number of taxa as the loaded tree; 4 against 3 throws.
    EXPECT_THROW(adapter.GetTreeData(wrong), Exception);
    TSimpleTreeDataAdapter none;
    TTreeData zeros(3, false, false, false);
    none.SetTreeData(Read("((a,b),c);").Items(0), true);
    // The text gave no branch lengths, so there is nothing to add up and the call reports false.
    EXPECT_FALSE(none.ComputePatristicDistances());
    (void)zeros;
}

TEST(TreeAdapters, MergingRootBranchesAndLinearity) {
    TTreeList list = Read("((a:0.3,b:0.3):0.2,(c:0.1,d:0.1):0.3);");
    TSimpleTreeDataAdapter adapter;
    // With false the two root branches become one: 0.2 + 0.3 = 0.5 goes to the second child and
    // the first gets 0. With true both keep their own length.
    adapter.SetTreeData(list.Items(0), false);
    EXPECT_EQ(adapter.Root()->Des1->BLen, 0.0);
    EXPECT_DOUBLE_EQ(adapter.Root()->Des2->BLen, 0.5);
    adapter.SetTreeData(list.Items(0), true);
    // The tips lie 0.3 + 0.2 = 0.5 and 0.1 + 0.3 = 0.4 from the root, yet this counts as
    // linearized: the tips agree within each of the root's two clades.
    EXPECT_TRUE(adapter.IsLinearized());
    TTreeData& t = list.Items(0);
    // Taxa a and b may differ by 0.00005 but not by 0.001, so the tolerance lies between the two.
    t.SetBLen(0, 0.3 + 0.00005);
    adapter.SetTreeData(t, true);
    EXPECT_TRUE(adapter.IsLinearized());
    t.SetBLen(0, 0.3 + 0.001);
    adapter.SetTreeData(t, true);
    EXPECT_FALSE(adapter.IsLinearized());
    TCaltestTreeData heights(4, true, false, true);
    adapter.SetTreeData(list.Items(0), true);
    heights.AssignTree(list.Items(0));
    // The lengths still differ by 0.001, so no heights are given.
    EXPECT_FALSE(adapter.GetLinearizedHeights(heights));
}

TEST(TreeAdapters, RecordAdapterRoundTrips) {
    TTreeList list = Read("((a:1,b:2)80:0.5,(c:-3,d:4)70:0.25);");
    TTreeData& t = list.Items(0);
    t.SetisSE(true);
    t.SetSE(2, 0.125);
    t.SetIsOutgroup(3, true);
    TFpNodeTreeDataAdapter adapter;
    adapter.SetTreeData(t);
    // Made without any of the optional arrays; GetTreeData has to switch on the lengths, errors
    // and supports that the source has.
    TTreeData back(4, false, false, false);
    adapter.GetTreeData(back);
    EXPECT_EQ(back.Nodes(), t.Nodes());
    EXPECT_EQ(back.BLens(), t.BLens());
    EXPECT_EQ(back.SEs(), t.SEs());
    EXPECT_EQ(back.StatsArray(), t.StatsArray());
    EXPECT_TRUE(back.IsOutgroup(3));
    // Negative lengths survive this adapter, whereas TSimpleTreeDataAdapter raises them to 0.
    EXPECT_EQ(back.GetBLen(2), -3.0);
    TTreeData wrong(5, false, false, false);
    EXPECT_THROW(adapter.GetTreeData(wrong), Exception);
}

// Re-roots the tree on the taxa named and returns the result as Newick
// (rooted) without statistics.
std::string RootOn(const std::string& text, const std::vector<std::string>& outgroup,
                   bool withBLen = false) {
    TTreeList list = Read(text);
    // One flag per taxon, by taxon index. Each outgroup name must occur in the text, since its
    // index is used directly.
    std::vector<bool> flags(list.OTUNames.size(), false);
    for (const std::string& name : outgroup)
        flags[static_cast<std::size_t>(list.IndexOfOTUName(name))] = true;
    // The flags have to be on the tree before SetTreeData, because RootOnOutgroup takes no
    // arguments and works from what the adapter has loaded.
    list.SetOutgroupFlags(flags);
    TFpNodeTreeDataAdapter adapter;
    adapter.SetTreeData(list.Items(0));
    adapter.RootOnOutgroup();
    adapter.GetTreeData(list.Items(0));
    list.isRooted = true;
    // The cutoff is far below any support in these tests, so no clade is dissolved.
    return list.OutputNewickTree(0, withBLen, false, -1e9);
}

TEST(ReRooting, OnOutgroups) {
    struct TCase {
        const char* Text;
        std::vector<std::string> Outgroup;
        const char* Expected;
    };
    // The expected texts fix the order of children as well as the shape. In the first four cases
    // the outgroup ends up as the root's second child, and clades may come out mirrored on the
    // way.
    const std::vector<TCase> cases{
        // One taxon.
        {"(((a,b),c),(d,e));", {"d"}, "((((a,b),c),e),d);"},
        // A clade on one side, at most half of the taxa.
        {"(((a,b),c),(d,e));", {"a", "b"}, "(((e,d),c),(b,a));"},
        // Already the root's second child: nothing changes.
        {"(((a,b),c),(d,e));", {"d", "e"}, "(((a,b),c),(d,e));"},
        // The root's first child: mirrored so it becomes the second.
        {"((d,e),((a,b),c));", {"d", "e"}, "((c,(b,a)),(e,d));"},
        // Outgroup taxa on both sides: the largest cluster without them (the
        // first of the single taxa b, c and e).
        {"(((a,b),c),(d,e));", {"a", "d"}, "(b,(a,(c,(d,e))));"},
        // Every taxon: the root stays.
        {"((a,b),c);", {"a", "b", "c"}, "((a,b),c);"},
        // No outgroup: the root stays.
        {"((a,b),c);", {}, "((a,b),c);"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RootOn(c.Text, c.Outgroup), c.Expected) << c.Text;
}

TEST(ReRooting, HalvesTheBranchAndKeepsTheTreeLength) {
    TTreeList list = Read("(((a:1,b:2):0.5,c:3):0.25,(d:4,e:5):0.75);");
    const double before = list.Items(0).SBL();
    const std::string text = RootOn("(((a:1,b:2):0.5,c:3):0.25,(d:4,e:5):0.75);", {"a"}, true);
    TTreeList after = Read(text);
    // The sum is 16.5 before and after: a's branch of 1 is split into 0.5 + 0.5, and the old
    // root's branches 0.25 + 0.75 join into 1. These lengths fit into the eight decimals written,
    // so the trip through text loses nothing.
    EXPECT_NEAR(after.Items(0).SBL(), before, 1e-12);
    EXPECT_NE(text.find("a:0.50000000"), std::string::npos) << text;
    // A negative branch with equal heights is halved as well.
    TNode root, p, q, f;
    // Builds ((p,q)f,r) by hand, so both directions of each link, Des and Anc, have to be filled
    // in here.
    root.Index = 5;
    f.Index = 4;
    p.Index = 1;
    q.Index = 2;
    TNode r;
    r.Index = 3;
    p.IsOtu = q.IsOtu = r.IsOtu = true;
    f.Des1 = &p;
    f.Des2 = &q;
    p.Anc = q.Anc = &f;
    root.Des1 = &f;
    root.Des2 = &r;
    f.Anc = r.Anc = &root;
    p.Branch.BLen = -0.4;
    // The new root goes on the branch above p: p and its former parent f become the root's
    // children and share -0.4 as -0.2 each.
    ChangeRoot(&root, &p, true, true);
    EXPECT_EQ(root.Des1, &p);
    EXPECT_EQ(root.Des2, &f);
    EXPECT_DOUBLE_EQ(p.Branch.BLen, -0.2);
    EXPECT_DOUBLE_EQ(f.Branch.BLen, -0.2);
    EXPECT_FALSE(std::isnan(p.Branch.BLen));
}

} // namespace
} // namespace zelk
