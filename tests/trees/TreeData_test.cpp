/*
 * Exercises the tree record that other tree code builds on: its arrays, editing of taxa, ancestor
 * lookup, text dump and binary block. For N taxa the tips are nodes 0 to N-1, pair i describes
 * node N+i, and the root is node 2N-2 with no branch length. There are thus N-1 pairs and 2N-2
 * lengths and statistics, and adding or removing a taxon renumbers the inner nodes. Most tests
 * start from one four-taxon tree whose lengths are all different, so a value moved to the wrong
 * node is noticed.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/BinaryStreamIO.h"
#include "core/ZelkUtils_NV.h"
#include "trees/CalTestTreeData.h"
#include "trees/MTreeData.h"

namespace zelk {
namespace {

// ((0,1),(2,3)) over four taxa: pairs 4=(0,1), 5=(2,3), root 6=(4,5).
TTreeData FourTaxa(bool withBLen = true) {
    TTreeData t(4, withBLen, false, true);
    t.SetNode(0, 0, 1);
    t.SetNode(1, 2, 3);
    t.SetNode(2, 4, 5);
    // Writing a length raises while lengths are switched off, so the loop is skipped in that case.
    // The lengths run from 0.5 to 5.5 over nodes 0 to 5.
    for (int j = 0; j < 6 && withBLen; ++j)
        t.SetBLen(j, 0.5 + j);
    return t;
}

TEST(TreeData, CreateTakesTwoTaxaAtLeastAndZeroFills) {
    // Counts below two are raised to two, the smallest tree: one pair and two statistics.
    for (int n : {0, 1}) {
        TTreeData t(n, false, false, false);
        EXPECT_EQ(t.NoOfOTUs(), 2);
        EXPECT_EQ(t.Nodes().size(), 1u);
        EXPECT_EQ(t.StatsArray().size(), 2u);
    }
    TTreeData t(5, false, false, false);
    EXPECT_FALSE(t.isBLen());
    EXPECT_EQ(t.SBL(), 0.0);
    // Reading a length while they are switched off gives 0, but writing one at a valid index
    // raises.
    EXPECT_EQ(t.GetBLen(3), 0.0);
    try {
        t.SetBLen(3, 1.0);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Error: Attempting to set BLen when BLen = nil.");
    }
    // Lengths are still switched off here, so the range test must come before the test that
    // raises.
    t.SetBLen(99, 1.0); // out of range: ignored, no raise
    t.SetisBLen(true);
    // Five taxa have 2 * 5 - 2 = 8 branches.
    EXPECT_EQ(t.BLens(), std::vector<double>(8, 0.0));
}

TEST(TreeData, AssignNeedsTheSameTaxonCountAndCopiesStatistics) {
    TTreeData source = FourTaxa();
    // The statistics flag is off, yet the value stored afterwards must still reach the target.
    source.SetisStats(false);
    source.SetStats(4, 7.0);
    source.SetIsOutgroup(2, true);
    TTreeData other(5, false, false, true);
    EXPECT_FALSE(other.Assign(source));
    EXPECT_EQ(other.NoOfOTUs(), 5);
    // The target starts with the opposite length and error flags, which shows that Assign
    // overwrites them and doesn't merely copy the arrays.
    TTreeData target(4, false, true, true);
    ASSERT_TRUE(target.Assign(source));
    EXPECT_TRUE(target.isBLen());
    EXPECT_FALSE(target.isSE());
    EXPECT_EQ(target.GetStats(4), 7.0);
    EXPECT_TRUE(target.IsOutgroup(2));
    EXPECT_EQ(target.GetBLen(5), 5.5);
}

// Statistics can be stored whether or not the flag is set. Switching it on clears them, so a
// caller must set the flag before filling in values; setting it again to the same state keeps
// them.
TEST(TreeData, SettingIsStatsClearsOnlyOnAChange) {
    TTreeData t(4, false, false, false);
    t.SetStats(1, 3.0);
    t.SetisStats(true);
    EXPECT_EQ(t.GetStats(1), 0.0);
    t.SetStats(1, 3.0);
    t.SetisStats(true);
    EXPECT_EQ(t.GetStats(1), 3.0);
}

// The result is a pair index, so node 4 is reported as 0. The search begins at the parents: a
// taxon paired with itself gives its parent, and node 4 with its own tip 0 gives the root, pair 2.
// The root has no parent, so a query that includes it returns -1, as does an index out of range.
TEST(TreeData, MRCA) {
    const TTreeData t = FourTaxa();
    struct TCase {
        int a, b, expected;
    };
    for (const TCase c : {TCase{0, 1, 0},
                          {1, 0, 0},
                          {0, 0, 0},
                          {0, 2, 2},
                          {2, 3, 1},
                          {4, 0, 2},
                          {0, 4, 2},
                          {4, 5, 2},
                          {6, 0, -1},
                          {0, 6, -1},
                          {-1, 0, -1},
                          {0, 99, -1}})
        EXPECT_EQ(t.MRCA(c.a, c.b), c.expected) << c.a << "," << c.b;
}

TEST(TreeData, ResizingZeroFillsTheNewEntries) {
    TTreeData t = FourTaxa();
    t.SetNoOfOTUs(6);
    EXPECT_EQ(t.BLens().size(), 10u);
    for (int j = 6; j < 10; ++j)
        EXPECT_EQ(t.GetBLen(j), 0.0);
    EXPECT_EQ(t.GetNode(4), (TNodePair{0, 0}));
    EXPECT_FALSE(t.IsOutgroup(5));
    // Entries keep their index when the tree grows, although node numbers from 4 on now mean
    // something else.
    EXPECT_EQ(t.GetBLen(2), 2.5);
}

TEST(TreeData, RemoveOTUMergesTheSiblingBranchAndRefusesARootParent) {
    // (((0,1),2),3): 4=(0,1), 5=(4,2), 6=(5,3).
    TTreeData t(4, true, false, true);
    t.SetNode(0, 0, 1);
    t.SetNode(1, 4, 2);
    t.SetNode(2, 5, 3);
    for (int j = 0; j < 6; ++j)
        t.SetBLen(j, j + 1.0);
    // The refusal must come before anything is changed, so the count is still four afterwards.
    EXPECT_THROW(t.RemoveOTU(3), Exception); // its parent is the root
    EXPECT_EQ(t.NoOfOTUs(), 4);
    t.RemoveOTU(0); // sibling 1 takes over branch 4
    ASSERT_EQ(t.NoOfOTUs(), 3);
    // Taxa 1,2,3 become 0,1,2; pair 1 (old node 5) becomes node 3.
    EXPECT_EQ(t.GetNode(0), (TNodePair{0, 1}));
    EXPECT_EQ(t.GetNode(1), (TNodePair{3, 2}));
    // Parent node 4 disappears together with taxon 0, so tip 1 now reaches up to node 5 and its
    // length becomes 2 + 5. This keeps the distances between the remaining taxa.
    EXPECT_EQ(t.GetBLen(0), 2.0 + 5.0);
    EXPECT_EQ(t.GetBLen(1), 3.0);
    EXPECT_EQ(t.GetBLen(2), 4.0);
    EXPECT_EQ(t.GetBLen(3), 6.0);
    EXPECT_TRUE(t.IsWellFormed());
}

TEST(TreeData, AddOTUJoinsANewTaxonAboveANode) {
    TTreeData t = FourTaxa();
    t.AddOTU(2); // new taxon 4 next to taxon 2
    ASSERT_EQ(t.NoOfOTUs(), 5);
    EXPECT_TRUE(t.IsWellFormed());
    EXPECT_EQ(t.FindRoot(), 8);
    // MRCA gives a pair index, and with five taxa the node number is that plus 5. The new pair is
    // node 7, just below root 8.
    EXPECT_EQ(t.MRCA(2, 4) + 5, 7);
    EXPECT_EQ(t.GetBLen(4), 0.0);
    EXPECT_EQ(t.GetBLen(2), 2.5);
    TTreeData r = FourTaxa();
    r.AddOTU(6); // above the old root
    EXPECT_TRUE(r.IsWellFormed());
    // The old root moves from 6 to 7 because the added tip shifts the inner nodes by one. The new
    // root joins it with taxon 4.
    EXPECT_EQ(r.GetNode(3), (TNodePair{7, 4}));
}

std::string Block(const TTreeData& t) {
    std::ostringstream out;
    t.WriteToFile(out);
    return out.str();
}

TEST(TreeData, BinaryBlockRoundTripsAndHonoursTheVersionGates) {
    TTreeData t = FourTaxa();
    t.SetFreq(2.0);
    t.SetValue(-3.5);
    t.SetStats(4, 90);
    t.SetDataCoverage(1, 0.25);
    const std::string bytes = Block(t);
    // A header of 24 bytes, 3 pairs, 6 lengths, 6 statistics, then a 4-byte coverage count with 3
    // values: 172 bytes in all.
    EXPECT_EQ(bytes.size(), std::size_t(24 + 3 * 8 + 6 * 8 + 6 * 8 + 4 + 3 * 8));
    {
        std::istringstream in(bytes);
        TBinaryReader reader(in, "the tree");
        TTreeData back(4, true, false, true);
        back.ReadFromFile(reader, 606);
        EXPECT_EQ(Block(back), bytes);
    }
    {
        // Before 606 the coverage is not read.
        std::istringstream in(bytes);
        TBinaryReader reader(in, "the tree");
        TTreeData back(4, true, false, true);
        back.ReadFromFile(reader, 605);
        EXPECT_EQ(back.GetDataCoverage(1), 0.0);
        EXPECT_EQ(back.GetStats(4), 90.0);
        EXPECT_EQ(reader.Remaining(), 4 + 3 * 8);
    }
    {
        // Version 400 without statistics reads none.
        std::istringstream in(bytes);
        TBinaryReader reader(in, "the tree");
        TTreeData back(4, true, false, false);
        // The receiving tree's own flag decides here: with statistics off, their 48 bytes stay
        // unread along with the coverage.
        back.ReadFromFile(reader, 400);
        EXPECT_EQ(back.GetStats(4), 0.0);
        EXPECT_EQ(reader.Remaining(), 6 * 8 + 4 + 3 * 8);
    }
}

TEST(TreeData, DamagedBlocksAreRefused) {
    const std::string bytes = Block(FourTaxa());
    // Cuts the block at each possible length, so a short read in any section has to raise instead
    // of leaving a half-filled tree unnoticed.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        std::istringstream in(bytes.substr(0, cut));
        TBinaryReader reader(in, "the tree");
        TTreeData back(4, true, false, true);
        EXPECT_THROW(back.ReadFromFile(reader, 606), EDamagedStream) << cut;
    }
    std::string wrongCount = bytes;
    wrongCount[bytes.size() - 3 * 8 - 4] = 7; // coverage count 7 for N-1 = 3
    std::istringstream in(wrongCount);
    TBinaryReader reader(in, "the tree");
    TTreeData back(4, true, false, true);
    EXPECT_THROW(back.ReadFromFile(reader, 606), EDamagedStream);
}

TEST(TreeData, StateList) {
    TTreeData t = FourTaxa();
    const auto lines = t.StateToStringList("note");
    ASSERT_GE(lines.size(), 13u);
    EXPECT_EQ(lines[0], "TTreeData=MyName");
    EXPECT_EQ(lines[1], "TTreeData.Comment=note");
    // The six lengths 0.5 to 5.5 add up to 18. After the three node lines, the length and the
    // statistic of a node follow each other.
    EXPECT_EQ(lines[6], "TTreeData.SBL=18.0000");
    EXPECT_EQ(lines[10], "TTreeData.Node[0]=des1:0, des2:1");
    EXPECT_EQ(lines[13], "BLen[0]=0.5000");
    EXPECT_EQ(lines[14], "Stats[0]=0.0000");
}

// Three taxa have six heights, 0 to 5. An index outside that range raises here, whereas SetBLen
// ignores one. Assign carries the heights and the flags over.
TEST(CaltestTreeData, HeightsAreRangeChecked) {
    TCaltestTreeData t(3, true, false, true);
    EXPECT_EQ(t.NoOfNodeHeights(), 6);
    t.SetNodeHeight(5, 2.0);
    EXPECT_EQ(t.GetNodeHeight(5), 2.0);
    EXPECT_THROW(t.GetNodeHeight(6), Exception);
    EXPECT_THROW(t.SetNodeHeight(-1, 1.0), Exception);
    TCaltestTreeData copy(3, false, false, false);
    ASSERT_TRUE(copy.Assign(t));
    EXPECT_EQ(copy.GetNodeHeight(5), 2.0);
    EXPECT_TRUE(copy.isBLen());
}

} // namespace
} // namespace zelk
