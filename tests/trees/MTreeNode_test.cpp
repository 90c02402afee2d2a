// Node heights, the balanced root move, condensed drawing levels, child
// orderings and the topology-only re-rooting of simple nodes.
#include <gtest/gtest.h>

#include "trees/MTreeDataAdapter.h"
#include "trees/MTreeList.h"
#include "trees/MTreeNode.h"

namespace zelk {
namespace {

TTreeList Read(const std::string& text) {
    TTreeList list;
    EXPECT_TRUE(list.ImportFromNewick(text)) << list.NewickError().Message();
    list.isRooted = true;
    return list;
}

// The record of the taxon named, or of internal node i (pair order).
TNode* Taxon(const TFpNodeTreeDataAdapter& a, const TTreeList& list, const std::string& name) {
    return a.Node(list.IndexOfOTUName(name) + 1);
}
TNode* Internal(const TFpNodeTreeDataAdapter& a, std::int32_t i) {
    return a.Node(a.NoOfOTUs() + 1 + i);
}

std::string Written(TFpNodeTreeDataAdapter& a, TTreeList& list, bool withBLen = false) {
    a.GetTreeData(list.Items(0));
    return list.OutputNewickTree(0, withBLen, false, -1e9);
}

TEST(NodeHeights, DownAndUp) {
    TTreeList list = Read("((a:1,b:2):0.5,c:3);");
    TFpNodeTreeDataAdapter a;
    a.SetTreeData(list.Items(0));
    ComputeHeights(a.Root());
    TNode* ab = Internal(a, 0);
    EXPECT_EQ(Taxon(a, list, "b")->Branch.HeightDown, 2.0);
    EXPECT_EQ(ab->Branch.HeightDown, 2.5);
    EXPECT_EQ(a.Root()->Branch.HeightDown, 3.0);
    EXPECT_EQ(a.Root()->Branch.HeightUp, 0.0);
    EXPECT_EQ(ab->Branch.HeightUp, 3.5);
    EXPECT_EQ(Taxon(a, list, "c")->Branch.HeightUp, 5.5);
    EXPECT_EQ(Taxon(a, list, "a")->Branch.HeightUp, 4.5);
    EXPECT_EQ(Taxon(a, list, "b")->Branch.HeightUp, 5.5);
}

// With heights computed, the root goes where the deepest taxa on both sides
// are equally far from it.
TEST(ReRootingWithHeights, SplitsAtTheMidpointOfTheLongestPath) {
    TTreeList list = Read("((a:4,b:1):1,c:1);");
    TFpNodeTreeDataAdapter a;
    a.SetTreeData(list.Items(0));
    ComputeHeights(a.Root());
    TNode* p = Taxon(a, list, "a");
    ChangeRoot(a.Root(), p, false, true);
    EXPECT_EQ(p->Branch.BLen, 3.0);
    EXPECT_EQ(Written(a, list, true), "(a:3.00000000,(b:1.00000000,c:2.00000000):1.00000000);");
}

struct TRootEdgeCase {
    const char* Name;
    const char* Text;
    bool Balance, Keep;
    double P, S; // the two root branches afterwards
};

void PrintTo(const TRootEdgeCase& c, std::ostream* os) {
    *os << c.Name;
}

class RootEdge : public ::testing::TestWithParam<TRootEdgeCase> {};

// Re-rooting above a child of the root moves the root within its two
// branches (the first root child is p).
TEST_P(RootEdge, MovesWithinTheRootBranches) {
    const TRootEdgeCase c = GetParam();
    TTreeList list = Read(c.Text);
    TFpNodeTreeDataAdapter a;
    a.SetTreeData(list.Items(0));
    TNode* p = a.Root()->Des1;
    TNode* s = a.Root()->Des2;
    const double total = p->Branch.BLen + s->Branch.BLen;
    ChangeRoot(a.Root(), p, c.Balance, c.Keep);
    EXPECT_NEAR(p->Branch.BLen, c.P, 1e-12);
    EXPECT_NEAR(s->Branch.BLen, c.S, 1e-12);
    EXPECT_NEAR(p->Branch.BLen + s->Branch.BLen, total, 1e-12);
    EXPECT_EQ(a.Root()->Des1, p);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RootEdge,
    ::testing::Values(TRootEdgeCase{"Keep", "((a:1,b:1.5):1,c:5);", true, true, 1.0, 5.0},
                      TRootEdgeCase{"NineTenths", "((a:1,b:1.5):1,c:5);", false, false, 0.9, 5.1},
                      // b lies 1.5 below p, c at s: 2.25 and 3.75 put both 3.75 away.
                      TRootEdgeCase{"Balanced", "((a:1,b:1.5):1,c:5);", true, false, 2.25, 3.75},
                      // Too deep on p's side to balance on the edge: a proportional share.
                      TRootEdgeCase{"BalancedBeyondTheEdge", "((a:10,b:1.5):1,c:1);", true, false,
                                    2.0 * 2 / 14, 2.0 * 12 / 14},
                      // p a taxon, b 0.7 below s: 1.85 on both sides.
                      TRootEdgeCase{"BalancedTaxon", "(c:1,(a:0.5,b:0.7):2);", true, false, 1.85,
                                    1.15}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ReRootingWithHeights, BalancedMoveKeepsComputedHeights) {
    TTreeList list = Read("((a:1,b:1.5):1,c:5);");
    TFpNodeTreeDataAdapter a;
    a.SetTreeData(list.Items(0));
    ComputeHeights(a.Root());
    TNode* p = a.Root()->Des1;
    ChangeRoot(a.Root(), p, true, false);
    const TNode before = *p;
    ComputeHeights(a.Root());
    EXPECT_DOUBLE_EQ(before.Branch.HeightDown, p->Branch.HeightDown);
    EXPECT_DOUBLE_EQ(before.Branch.HeightUp, p->Branch.HeightUp);
    EXPECT_DOUBLE_EQ(p->Branch.HeightDown, 3.75);
}

TEST(CondensedDepths, WeakBranchesMergeWithTheirParent) {
    // Nodes: 0=(a,b) 1=(d,e) 2=(c,1) root 3=(0,2).
    TTreeList list = Read("((a,b),(c,(d,e)));");
    TFpNodeTreeDataAdapter a;
    a.SetTreeData(list.Items(0));
    Internal(a, 0)->Branch.StatsInt = 80;
    Internal(a, 1)->Branch.StatsInt = 30;
    Internal(a, 2)->Branch.StatsInt = 90;
    a.Root()->Branch.StatsInt = 0;
    SetCondensedDepths(a.Root(), 50);
    EXPECT_EQ(Taxon(a, list, "d")->Depth, 0);
    EXPECT_EQ(Internal(a, 0)->Depth, 1);
    EXPECT_TRUE(Internal(a, 1)->Compressed);
    EXPECT_EQ(Internal(a, 1)->Depth, Internal(a, 2)->Depth);
    EXPECT_EQ(Internal(a, 2)->Depth, 1);
    EXPECT_EQ(a.Root()->Depth, 2);
    EXPECT_FALSE(a.Root()->Compressed);
    EXPECT_FALSE(Internal(a, 2)->Compressed);
    // With the cutoff 0 nothing collapses and (d,e) is a level of its own.
    SetCondensedDepths(a.Root(), 0);
    EXPECT_FALSE(Internal(a, 1)->Compressed);
    EXPECT_EQ(Internal(a, 1)->Depth, 1);
    EXPECT_EQ(a.Root()->Depth, 3);
}

TEST(ChildOrderings, BySizeAndBySmallestTaxon) {
    TTreeList bySize = Read("(a,((b,c),(d,(f,e))));");
    TFpNodeTreeDataAdapter a;
    a.SetTreeData(bySize.Items(0));
    SortClusterBySize(a.Root());
    // Larger first under the root and under Des1 children, last under Des2
    // children; equal sizes by the smaller taxon.
    EXPECT_EQ(Written(a, bySize), "((((f,e),d),(b,c)),a);");

    TTreeList byTaxon = Read("((((f,e),d),(c,b)),a);");
    TFpNodeTreeDataAdapter b;
    b.SetTreeData(byTaxon.Items(0));
    SortClusterByMinOtu(b.Root());
    // Taxon records are numbered in the order of first appearance.
    EXPECT_EQ(Written(b, byTaxon), "((((f,e),d),(c,b)),a);");
    TTreeList named = Read("(a,((b,c),(d,(e,f))));");
    const std::vector<std::string> names = named.OTUNames;
    TTreeList scrambled;
    ASSERT_TRUE(scrambled.ImportFromNewick("((((f,e),d),(c,b)),a);", &names));
    scrambled.isRooted = true;
    TFpNodeTreeDataAdapter c;
    c.SetTreeData(scrambled.Items(0));
    SortClusterByMinOtu(c.Root());
    EXPECT_EQ(Written(c, scrambled), "(a,((b,c),(d,(e,f))));");
}

// The simple nodes re-root on the topology alone, as the records do.
TEST(SimpleNodeReRooting, MatchesTheRecordsTopology) {
    for (const char* name : {"d", "a", "c"}) {
        TTreeList simpleList = Read("(((a:1,b:2):3,c:4):5,(d:6,e:7):8);");
        TSimpleTreeDataAdapter simple;
        simple.SetTreeData(simpleList.Items(0), true);
        TSimpleTreeNodeArray nodes;
        simple.GetNodes(nodes);
        TSimpleTreeNode* p = nodes[static_cast<std::size_t>(simpleList.IndexOfOTUName(name))];
        const double length = p->BLen;
        ChangeRoot(simple.Root(), p);
        EXPECT_EQ(p->BLen, length);
        simple.GetTreeData(simpleList.Items(0));
        EXPECT_TRUE(simpleList.Items(0).IsWellFormed());

        TTreeList recordList = Read("(((a:1,b:2):3,c:4):5,(d:6,e:7):8);");
        TFpNodeTreeDataAdapter records;
        records.SetTreeData(recordList.Items(0));
        ChangeRoot(records.Root(), Taxon(records, recordList, name), false, false);
        EXPECT_EQ(simpleList.OutputNewickTree(0, false, false, -1e9), Written(records, recordList))
            << name;
    }
    // Above a child of the root, or the root itself: nothing changes.
    TTreeList list = Read("((a,b),(c,d));");
    TSimpleTreeDataAdapter simple;
    simple.SetTreeData(list.Items(0), true);
    TSimpleTreeNodeArray nodes;
    simple.GetNodes(nodes);
    ChangeRoot(simple.Root(), nodes[4]);
    ChangeRoot(simple.Root(), simple.Root());
    simple.GetTreeData(list.Items(0));
    EXPECT_EQ(list.OutputNewickTree(0, false, false, -1e9), "((a,b),(c,d));");
}

} // namespace
} // namespace zelk
