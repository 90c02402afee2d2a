/*
 * Checks how trees are broken into bipartitions, pooled over many trees and turned back into
 * trees. Newick text or a random generator supplies the trees, TPartitionList takes them in
 * through AddTree or AddTreeData, and the tests then ask for topologies, frequencies, mean branch
 * lengths and positions. Two trees compare correctly only when their taxa carry the same numbers,
 * so several tests pass a fixed name list to the import. Expected values are small enough to work
 * out by hand from the tree text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/support/RandomTree.h"
#include "trees/MPartition.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeList.h"

namespace zelk {
namespace {

// Bits live in 32-bit words, so 33 taxa need two words and a complement has to leave the 31 spare
// bits of the second word clear. Otherwise Count would return 64 instead of 33.
TEST(Partition, ComplementOrientAndSize) {
    TPartition p;
    p.SetSize(33);
    p.Complement();
    EXPECT_EQ(p.Words(), (std::vector<std::uint32_t>{0xFFFFFFFFu, 1u}));
    EXPECT_EQ(p.Count(), 33);
    p.Complement();
    EXPECT_EQ(p.Count(), 0);

    TPartition q;
    q.SetSize(5);
    q.SetBit(4, true);
    q.SetBit(1, true);
    // Orient flips the whole set only when the given taxon is marked. Bits 4 and 1 give 10010,
    // whose complement within five bits is 01101. Taxon 4 is then unmarked, so the second call
    // changes nothing.
    q.Orient(4);
    EXPECT_EQ(q.Words(), std::vector<std::uint32_t>{0b01101u});
    q.Orient(4);
    EXPECT_EQ(q.Words(), std::vector<std::uint32_t>{0b01101u});

    TPartition r;
    r.SetSize(32);
    r.SetBit(31, true);
    // Growing from 32 to 40 taxa adds a zeroed word and keeps bit 31. Going back to 33 still needs
    // two words, so the second word stays and bit 38 with it.
    r.SetSize(40);
    EXPECT_EQ(r.Words(), (std::vector<std::uint32_t>{0x80000000u, 0u}));
    r.SetBit(38, true);
    r.SetSize(33);
    EXPECT_EQ(r.Words().size(), 2u);
    EXPECT_TRUE(r.GetBit(38));
    r.Freq = 3;
    r.BLen = 0.5;
    TPartition s;
    s.Assign(r);
    EXPECT_EQ(s.Freq, 3);
    EXPECT_EQ(s.BLen, 0.5);
    EXPECT_TRUE(s.IsEqual(r));
}

// The caller gets its own copy of the first tree, so it stays usable when the same list imports
// another text. The list keeps the taxon names, numbered in the order in which they appear.
std::unique_ptr<TTreeData> ReadTree(const std::string& text, TTreeList& list) {
    EXPECT_TRUE(list.ImportFromNewick(text)) << list.NewickError().Message();
    return CopyTreeData(list.Items(0));
}

TEST(PartitionList, TheSameTreeTwiceIsOneTopology) {
    TTreeList list;
    const auto t = ReadTree("((a,b),(c,(d,e)));", list);
    TPartitionList parts(5, 10);
    // The second argument is the weight of the tree. The result tells whether the topology was
    // new: a repeat returns false but still adds its weight, here 1 + 1 = 2.
    EXPECT_TRUE(parts.AddTree(0, 1, *t));
    EXPECT_FALSE(parts.AddTree(0, 1, *t));
    EXPECT_EQ(parts.NoOfTrees(), 1);
    EXPECT_EQ(parts.GetFreq(0), 2.0);
    // An unrooted binary tree of n taxa has n - 3 inner branches, so five taxa give two
    // partitions: {a,b} and {d,e}, each against the rest.
    ASSERT_EQ(parts.NoOfPartitions(), 2);
    EXPECT_EQ(parts.GetPartition(0)->Freq, 2.0);
    EXPECT_EQ(parts.TotalFrequency(), 2.0);
    // The same unrooted tree rooted elsewhere, taxon 4 on the marked side.
    const auto rerooted = ReadTree("(e,(d,(c,(a,b))));", list);
    EXPECT_EQ(list.OTUNames, (std::vector<std::string>{"e", "d", "c", "a", "b"}));
    TTreeList sameNames;
    const std::vector<std::string> names{"a", "b", "c", "d", "e"};
    // Read without a name list, this text would number e as 0 and its partitions would not be
    // comparable with the stored ones. With the names passed in, a to e keep numbers 0 to 4, and
    // {a,b,c} is the other side of {d,e}.
    ASSERT_TRUE(sameNames.ImportFromNewick("(e,(d,(c,(a,b))));", &names));
    EXPECT_FALSE(parts.AddTree(0, 1, sameNames.Items(0)));
    EXPECT_EQ(parts.GetFreq(0), 3.0);
    // Scaling multiplies topology and partition frequencies alike, by 6 / 3 = 2 here. The second
    // call scales by 1 and so must change nothing.
    parts.SetTotalFrequency(6);
    EXPECT_EQ(parts.GetFreq(0), 6.0);
    parts.SetTotalFrequency(6);
    EXPECT_EQ(parts.GetPartition(1)->Freq, 6.0);
}

TEST(PartitionList, ABootstrapListCountsSupportWithoutTopologies) {
    TTreeList list;
    const auto ref = ReadTree("(((a,b),c),(d,(e,f)));", list);
    // A second argument of 0 means that no topology is stored, while partitions are still counted.
    TPartitionList parts(6, 0);
    const std::vector<std::string> names = list.OTUNames;
    TTreeList reps;
    ASSERT_TRUE(reps.ImportFromNewick(
        "(((a,b),c),(d,(e,f)));(((a,b),d),(c,(e,f)));(((a,c),b),(d,(e,f)));", &names));
    for (int i = 0; i < reps.NoOfTrees(); ++i)
        parts.AddTreeData(reps.Items(i), false);
    EXPECT_EQ(parts.NoOfTrees(), 0);
    std::vector<double> freqs;
    // With no topologies stored there is no index to return, hence -1, yet the supports are still
    // filled in. Entry k belongs to node 6 + k: (a,b) occurs in replicates one and two, {a,b,c} in
    // one and three, (e,f) in all three.
    EXPECT_EQ(parts.GetFrequencies(*ref, &freqs), -1);
    // Nodes: 6=(a,b) 7=(6,c) 8=(e,f) 9=(d,8); root 10=(7,9).
    EXPECT_EQ(freqs, (std::vector<double>{2, 2, 3, 2}));
    // The root edge's support sits on both root children.
    EXPECT_EQ(parts.TotalFrequency(), 3.0);
}

// Three taxa have no inner branch, so any two such trees share one topology and no partition
// exists that could carry a frequency. The total therefore has to come from the summed weights,
// 2.0 + 1.5, and GetTree has to build a tree without partitions to guide it.
TEST(PartitionList, FewerThanFourTaxaSumTheFrequencies) {
    TTreeList list;
    const auto t = ReadTree("((a,b),c);", list);
    TPartitionList parts(3, 5);
    parts.AddTree(0, 2.0, *t);
    parts.AddTree(0, 1.5, *t);
    EXPECT_EQ(parts.NoOfPartitions(), 0);
    EXPECT_EQ(parts.TotalFrequency(), 3.5);
    EXPECT_EQ(parts.NoOfTrees(), 1);
    const auto back = parts.GetTree(0);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsWellFormed());
}

TEST(PartitionList, GetTreeRebuildsEachTopologyAndBranchLengthsAverage) {
    TTreeList list;
    const std::vector<std::string> names{"a", "b", "c", "d", "e", "f"};
    ASSERT_TRUE(list.ImportFromNewick(
        "(((a:1.5,b:1):2,c:1):1,(d:1,(e:1,f:1):3):1);(((a:3,b:1):4,c:1):1,(d:1,(e:1,f:1):3):1);"
        "(((a:1,c:1):1,b:1):1,(d:1,(e:1,f:1):1):1);",
        &names));
    TPartitionList parts(6, 10);
    for (int i = 0; i < list.NoOfTrees(); ++i)
        parts.AddTreeData(list.Items(i), false);
    ASSERT_EQ(parts.NoOfTrees(), 2);
    EXPECT_EQ(parts.GetFreq(0), 2.0);
    // Tip lengths are averaged over all added trees: a has 1.5, 3 and 1.
    EXPECT_NEAR(parts.OTUBLen()[0], 5.5 / 3.0, 1e-12);
    for (int i = 0; i < parts.NoOfTrees(); ++i) {
        const auto tree = parts.GetTree(i);
        ASSERT_TRUE(tree->IsWellFormed());
        // The rebuilt tree may number its nodes differently from its source, so the two are
        // compared as sets of partitions. Equal counts plus every partition found means equal
        // topology. Source trees 0 and 1 share topology 0, which is why topology 1 is checked
        // against tree 2.
        TPartitionList check(6, 10);
        check.AddTree(0, 1, *tree);
        TPartitionList single(6, 10);
        single.AddTree(0, 1, list.Items(i == 0 ? 0 : 2));
        ASSERT_EQ(check.NoOfPartitions(), single.NoOfPartitions());
        for (int k = 0; k < check.NoOfPartitions(); ++k)
            EXPECT_GE(single.FindPartition(*check.GetPartition(k)), 0);
        EXPECT_EQ(tree->Freq(), parts.GetFreq(i));
    }
    // (a,b) seen twice, with lengths 2 and 4; (e,f) three times: 3, 3, 1.
    const auto first = parts.GetTree(0);
    std::vector<double> lengths;
    // Nodes 6 to 9 are the inner nodes below root 10. Their order after rebuilding is not assumed,
    // so the lengths are searched for by value. An inner branch is averaged only over the trees
    // that have it, which gives (2 + 4) / 2 for (a,b).
    for (int j = 6; j < 10; ++j)
        lengths.push_back(first->GetBLen(j));
    EXPECT_NE(std::find(lengths.begin(), lengths.end(), 3.0), lengths.end());
    EXPECT_NE(std::find_if(lengths.begin(), lengths.end(),
                           [](double x) { return std::fabs(x - 7.0 / 3.0) < 1e-12; }),
              lengths.end());
    // The distance counts partitions found in just one of the two trees. Topology 0 has {a,b}
    // where tree 2 has {a,c}, which makes 2; topology 1 is tree 2 itself. Sorting then brings the
    // topology of frequency 1 to the front.
    parts.ComputeTopologyDistances(list.Items(2));
    EXPECT_EQ(parts.GetDt(0), 2);
    EXPECT_EQ(parts.GetDt(1), 0);
    parts.SortTreesByDt();
    EXPECT_EQ(parts.GetFreq(0), 1.0);
    EXPECT_EQ(parts.GetFrequencies(list.Items(2), nullptr), 0);
}

TEST(PartitionList, UniqueTreesAreCountedOnce) {
    TTreeList list;
    const auto t = ReadTree("((a,b),(c,(d,e)));", list);
    TPartitionList parts(5, 10);
    t->SetisBLen(false);
    // With the flag set, a repeated topology is rejected without adding to its frequency, unlike
    // the plain AddTree case where it would reach 2.
    EXPECT_TRUE(parts.AddTreeData(*t, true));
    EXPECT_FALSE(parts.AddTreeData(*t, true));
    EXPECT_EQ(parts.GetFreq(0), 1.0);
    EXPECT_EQ(parts.TotalFrequency(), 1.0);
    // A tree with six taxa does not fit a list made for five and is refused.
    TTreeData other(6, false, false, true);
    EXPECT_FALSE(parts.AddTreeData(other, false));
    TTreeData broken(5, false, false, true); // all pairs (0,0)
    EXPECT_FALSE(parts.AddTree(0, 1, broken));
    EXPECT_EQ(parts.GetFrequencies(broken, nullptr), -1);
}

// Partitions of many words: each stored one is a clade of the tree or its
// complement, with taxon N-1 unmarked, and is found again after the table
// grew, in a copy and after a deletion shifted the others.
TEST(PartitionList, WideBipartitionsAreStoredFoundAndDeleted) {
    // The sizes sit around word boundaries: 64 fills two words exactly, 65 puts one bit into a
    // third, and 130 needs five.
    for (const std::int32_t n : {64, 65, 130}) {
        const TTreeData tree = testing::RandomTree(n, static_cast<std::uint32_t>(n));
        ASSERT_TRUE(tree.IsWellFormed());
        std::vector<std::vector<bool>> clades(static_cast<std::size_t>(2 * n - 1),
                                              std::vector<bool>(static_cast<std::size_t>(n)));
        for (std::int32_t t = 0; t < n; ++t)
            clades[static_cast<std::size_t>(t)][static_cast<std::size_t>(t)] = true;
        // Marks the taxa below each node by joining the sets of its two children. One pass is
        // enough only because a child's number is lower than its parent's, so its set is complete
        // when it is read.
        for (std::int32_t i = 0; i < n - 1; ++i)
            for (const std::int32_t c : {tree.GetNode(i).des1, tree.GetNode(i).des2})
                for (std::int32_t t = 0; t < n; ++t)
                    if (clades[static_cast<std::size_t>(c)][static_cast<std::size_t>(t)])
                        clades[static_cast<std::size_t>(n + i)][static_cast<std::size_t>(t)] = true;
        TPartitionList parts(n, 0);
        parts.AddTree(0, 1, tree);
        ASSERT_EQ(parts.NoOfPartitions(), n - 3);
        // Copies are kept because the list is changed below and its entries move.
        std::vector<TPartition> stored;
        for (std::int32_t k = 0; k < parts.NoOfPartitions(); ++k) {
            const TPartition& p = *parts.GetPartition(k);
            ASSERT_EQ(p.Size(), n);
            EXPECT_FALSE(p.GetBit(n - 1));
            std::vector<bool> marked(static_cast<std::size_t>(n)), other = marked;
            for (std::int32_t t = 0; t < n; ++t) {
                marked[static_cast<std::size_t>(t)] = p.GetBit(t);
                other[static_cast<std::size_t>(t)] = !p.GetBit(t);
            }
            EXPECT_TRUE(std::find(clades.begin(), clades.end(), marked) != clades.end() ||
                        std::find(clades.begin(), clades.end(), other) != clades.end())
                << n << " " << k;
            EXPECT_EQ(parts.FindPartition(p), k);
            stored.push_back(p);
        }
        const TPartitionList copy = parts;
        EXPECT_EQ(copy.FindPartition(stored.back()), n - 4);
        // Removing entry 0 moves each later one down by one, so lookups have to follow the new
        // positions. The copy made before must still find the removed partition at 0, which shows
        // that it shares no table with the original.
        parts.DeletePartition(0);
        EXPECT_EQ(parts.FindPartition(stored[0]), -1);
        for (std::size_t k = 1; k < stored.size(); ++k)
            EXPECT_EQ(parts.FindPartition(stored[k]), static_cast<std::int32_t>(k) - 1);
        EXPECT_EQ(copy.FindPartition(stored[0]), 0);
        TPartition complement = stored[1];
        complement.Complement();
        EXPECT_EQ(parts.FindPartition(complement), 0); // oriented before the search
    }
}

} // namespace
} // namespace zelk
