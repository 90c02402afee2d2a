// Consensus trees, merging partitions and partition lists, and writing a
// list's frequencies and lengths into a tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tests/trees/TreeSplits.h"
#include "trees/MPartition.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeList.h"

namespace zelk {
namespace {

const std::string Dir = std::string(ZELK_TEST_DATA_DIR) + "/trees/";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Unrooted splits of a tree as the sorted names of the side without taxon
// 0, joined by "|", each with the larger statistic of the nodes above it
// (the two root branches are one edge).
std::map<std::string, double> NamedSplits(const TTreeData& tree,
                                          const std::vector<std::string>& names) {
    const std::int32_t n = tree.NoOfOTUs();
    const auto below = testing::ClustersOf(tree);
    const std::int32_t root = tree.FindRoot();
    std::map<std::string, double> splits;
    for (std::int32_t v = 0; v < 2 * n - 1; ++v) {
        if (v == root)
            continue;
        const bool flip = below[v][0] == '1';
        std::vector<std::string> side;
        for (std::int32_t t = 0; t < n; ++t)
            if ((below[v][t] == '1') != flip)
                side.push_back(names[t]);
        if (side.size() < 2 || side.size() > static_cast<std::size_t>(n - 2))
            continue;
        std::sort(side.begin(), side.end());
        std::string text;
        for (const std::string& s : side)
            text += (text.empty() ? "" : "|") + s;
        auto [it, fresh] = splits.emplace(text, tree.GetStats(v));
        if (!fresh)
            it->second = std::max(it->second, tree.GetStats(v));
    }
    return splits;
}

TTreeList ReadTrees(const std::string& text, const std::vector<std::string>* names = nullptr) {
    TTreeList list;
    EXPECT_TRUE(list.ImportFromNewick(text, names)) << list.NewickError().Message();
    return list;
}

struct TConsensusCase {
    const char* Set;
    std::int32_t Trees;
};

void PrintTo(const TConsensusCase& c, std::ostream* os) {
    *os << c.Set;
}

class ConsensusOracle : public ::testing::TestWithParam<TConsensusCase> {};

// The consensus of seeded tree sets against ape's consensus (p = 0.5 and
// p = 1): the bipartitions in more than half (in all) of the trees are
// exactly ape's, and every supported branch carries the count of trees that
// hold its bipartition.
TEST_P(ConsensusOracle, MajorityAndStrictSplitsAreApes) {
    const TConsensusCase c = GetParam();
    const TTreeList trees = ReadTrees(ReadFile(Dir + "consensus_" + c.Set + ".nwk"));
    ASSERT_EQ(trees.NoOfTrees(), c.Trees);
    std::map<std::string, std::map<std::string, std::int32_t>> table;
    std::istringstream in(ReadFile(Dir + "consensus_" + c.Set + ".tsv"));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string kind, count, split;
        std::getline(fields, kind, '\t');
        std::getline(fields, count, '\t');
        std::getline(fields, split, '\t');
        table[kind][split] = std::stoi(count);
    }
    ASSERT_FALSE(table["split"].empty());

    const std::int32_t n = trees.NoOfOTUs();
    TPartitionList parts(n, 0);
    parts.AddTreeList(trees, false);
    TTreeData consensus(n, false, false, true);
    ASSERT_TRUE(parts.GetConsensusTree(consensus));
    ASSERT_TRUE(consensus.IsWellFormed());
    const auto splits = NamedSplits(consensus, trees.OTUNames);
    EXPECT_EQ(splits.size(), static_cast<std::size_t>(n - 3));
    std::map<std::string, std::int32_t> majority, strict;
    for (const auto& [split, stat] : splits) {
        if (stat > 0) {
            ASSERT_TRUE(table["split"].count(split)) << split;
            EXPECT_EQ(stat, table["split"][split]) << split;
        }
        if (2 * stat > c.Trees)
            majority[split] = static_cast<std::int32_t>(stat);
        if (stat == c.Trees)
            strict[split] = static_cast<std::int32_t>(stat);
    }
    EXPECT_EQ(majority, table["p0.5"]);
    EXPECT_EQ(strict, table["p1"]);
}

INSTANTIATE_TEST_SUITE_P(Sets, ConsensusOracle,
                         ::testing::Values(TConsensusCase{"small", 31},
                                           TConsensusCase{"near40", 31},
                                           TConsensusCase{"near100", 51},
                                           TConsensusCase{"random20", 25},
                                           TConsensusCase{"mixed60", 51}),
                         [](const auto& info) { return std::string(info.param.Set); });

// A rare bipartition that pairs taxa from both sides of a majority one must
// not be joined first: M = {a1,a2,a3} in 6 of 10 trees, Q = {a1,b1} in 4.
TEST(Consensus, ARareCherryDoesNotBreakAMajoritySplit) {
    const std::vector<std::string> names{"a1", "a2", "a3", "b1", "b2", "b3"};
    std::string text;
    for (const char* t :
         {"((a1,a2),a3,((b1,b2),b3));", "((a1,a3),a2,((b1,b3),b2));", "((a2,a3),a1,((b2,b3),b1));"})
        text += std::string(t) + t;
    text += "(((a1,b1),a2),b2,(a3,b3));(((a1,b1),a3),b3,(a2,b2));";
    text += "(((a1,b1),b2),a3,(a2,b3));(((a1,b1),b3),a2,(a3,b2));";
    const TTreeList trees = ReadTrees(text, &names);
    TPartitionList parts(6, 0);
    parts.AddTreeList(trees, false);
    TTreeData consensus(6, true, false, true);
    ASSERT_TRUE(parts.GetConsensusTree(consensus));
    const auto splits = NamedSplits(consensus, names);
    ASSERT_TRUE(splits.count("b1|b2|b3"));
    EXPECT_EQ(splits.at("b1|b2|b3"), 6.0);
    EXPECT_FALSE(splits.count("a2|a3|b2|b3")); // Q's side without a1
    // Unsupported joins carry 0; with no lengths stored every length is 0.
    for (const auto& [split, stat] : splits)
        if (split != "b1|b2|b3") {
            EXPECT_LE(stat, 2.0) << split;
        }
    EXPECT_EQ(consensus.SBL(), 0.0);
}

TEST(Consensus, CarriesMeanLengthsAndRefusesAnotherSize) {
    const std::vector<std::string> names{"a", "b", "c", "d", "e"};
    const TTreeList trees =
        ReadTrees("((a:1.5,b:1):2,(c:1,(d:1,e:1):4):1);((a:1,b:1):4,(c:1,(d:1,e:1):2):1);", &names);
    TPartitionList parts(5, 10);
    parts.AddTreeList(trees, false);
    TTreeData consensus(5, true, false, false);
    ASSERT_TRUE(parts.GetConsensusTree(consensus));
    EXPECT_TRUE(consensus.isStats());
    // (d,e) 4 and 2, (a,b) the root edge: 2+1 and 4+1.
    const auto lengths = testing::UnrootedSplits(consensus);
    EXPECT_EQ(lengths.at("00011"), 3.0);
    EXPECT_EQ(lengths.at("00111"), 4.0);
    TTreeData other(6, false, false, true);
    EXPECT_FALSE(parts.GetConsensusTree(other));
    // An empty list joins in taxon order, every support 0.
    TPartitionList empty(5, 0);
    TTreeData star(5, false, false, true);
    ASSERT_TRUE(empty.GetConsensusTree(star));
    EXPECT_TRUE(star.IsWellFormed());
    EXPECT_EQ(star.GetNode(0), (TNodePair{0, 1}));
    for (std::int32_t v = 0; v < 8; ++v)
        EXPECT_EQ(star.GetStats(v), 0.0);
}

// A copy of the partition {a,b} of taxa a..e, with frequency and length.
TPartition PartitionOf(std::int32_t n, std::initializer_list<std::int32_t> taxa, double freq,
                       double length) {
    TPartition p;
    p.SetSize(n);
    for (const std::int32_t t : taxa)
        p.SetBit(t, true);
    p.Freq = freq;
    p.BLen = length;
    return p;
}

TEST(PartitionList, AddPartitionMergesOrAppends) {
    TPartitionList parts(5, 0);
    parts.AddPartition(PartitionOf(5, {0, 1}, 1.0, 2.0));
    // The complement, {c,d,e}, is the same edge.
    parts.AddPartition(PartitionOf(5, {2, 3, 4}, 3.0, 6.0));
    ASSERT_EQ(parts.NoOfPartitions(), 1);
    EXPECT_EQ(parts.GetPartition(0)->Freq, 4.0);
    EXPECT_EQ(parts.GetPartition(0)->BLen, 5.0);
    EXPECT_FALSE(parts.GetPartition(0)->GetBit(4));
    parts.AddPartition(PartitionOf(5, {3, 4}, 2.0, 1.0));
    EXPECT_EQ(parts.NoOfPartitions(), 2);
    parts.AddPartition(PartitionOf(6, {0, 1}, 2.0, 1.0));
    EXPECT_EQ(parts.NoOfPartitions(), 2);
    // Frequencies 0 on both sides keep the length.
    parts.AddPartition(PartitionOf(5, {3, 4}, -2.0, 9.0));
    EXPECT_EQ(parts.GetPartition(1)->Freq, 0.0);
    EXPECT_EQ(parts.GetPartition(1)->BLen, 1.0);
    EXPECT_EQ(parts.FindPartition(PartitionOf(5, {0, 1, 2}, 0, 0)), 1);
}

// Merging two lists gives what adding all their trees to one list gives.
TEST(PartitionList, AMergedListEqualsOneListOfAllTrees) {
    const std::vector<std::string> names{"a", "b", "c", "d", "e", "f"};
    const std::string first = "(((a:1.5,b:1):2,c:1):1,(d:1,(e:1,f:1):3):1);"
                              "(((a:1,c:1):1,b:1):1,(d:1,(e:1,f:1):1):1);";
    const std::string second = "(((a:3,b:1):4,c:1):1,(d:1,(e:1,f:1):3):1);"
                               "((a:1,(b:1,c:1):2):1,(e:1,(d:1,f:1):5):1);"
                               "(((a:1,c:1):1,b:1):1,(d:1,(e:1,f:1):1):1);";
    TPartitionList left(6, 10), right(6, 10), all(6, 10);
    left.AddTreeList(ReadTrees(first, &names), false);
    right.AddTreeList(ReadTrees(second, &names), false);
    all.AddTreeList(ReadTrees(first + second, &names), false);
    left.AddPartitionList(right);
    ASSERT_EQ(left.NoOfPartitions(), all.NoOfPartitions());
    for (std::int32_t i = 0; i < all.NoOfPartitions(); ++i) {
        const std::int32_t j = left.FindPartition(*all.GetPartition(i));
        ASSERT_GE(j, 0);
        EXPECT_EQ(left.GetPartition(j)->Freq, all.GetPartition(i)->Freq);
        EXPECT_NEAR(left.GetPartition(j)->BLen, all.GetPartition(i)->BLen, 1e-14);
    }
    ASSERT_EQ(left.NoOfTrees(), all.NoOfTrees());
    for (std::int32_t i = 0; i < all.NoOfTrees(); ++i)
        EXPECT_EQ(left.GetFreq(i), all.GetFreq(i)) << i;
    EXPECT_EQ(left.TotalFrequency(), 5.0);

    // A list of other taxa, or one without partitions, changes nothing.
    TPartitionList other(5, 10), none(6, 10);
    other.AddTreeList(ReadTrees("((a,b),(c,(d,e)));"), false);
    left.AddPartitionList(other);
    left.AddPartitionList(none);
    EXPECT_EQ(left.NoOfPartitions(), all.NoOfPartitions());
    // Merging a list into itself doubles it.
    left.AddPartitionList(left);
    EXPECT_EQ(left.TotalFrequency(), 10.0);
    EXPECT_EQ(left.NoOfTrees(), all.NoOfTrees());
}

TEST(PartitionList, MergedTopologiesRespectMaxNoOfTrees) {
    const std::vector<std::string> names{"a", "b", "c", "d", "e"};
    TPartitionList kept(5, 1), source(5, 10);
    kept.AddTreeList(ReadTrees("((a,b),(c,(d,e)));", &names), false);
    source.AddTreeList(ReadTrees("((a,c),(b,(d,e)));((a,b),(c,(d,e)));", &names), false);
    source.SetValue(0, 7.5);
    kept.AddPartitionList(source);
    EXPECT_EQ(kept.NoOfTrees(), 1);
    EXPECT_EQ(kept.GetFreq(0), 2.0);
    // Partitions still add: (d,e) three times.
    EXPECT_EQ(kept.GetPartition(kept.FindPartition(PartitionOf(5, {3, 4}, 0, 0)))->Freq, 3.0);
    kept.SetMaxNoOfTrees(5);
    TPartitionList again(5, 10);
    again.AddTreeList(ReadTrees("((a,c),(b,(d,e)));", &names), false);
    again.SetValue(0, 7.5);
    kept.AddPartitionList(again);
    ASSERT_EQ(kept.NoOfTrees(), 2);
    EXPECT_EQ(kept.GetValue(1), 7.5);
    EXPECT_EQ(kept.GetTopology(1)->Value2, 0.0);
    const auto& indices = kept.GetTopology(1)->PartitionIndex;
    EXPECT_TRUE(std::is_sorted(indices.begin(), indices.end()));
}

TEST(PartitionList, SetTreeStatsWritesSupportAndLengths) {
    const std::vector<std::string> names{"a", "b", "c", "d", "e", "f"};
    TPartitionList parts(6, 10);
    parts.AddTreeList(ReadTrees("(((a:1.5,b:1):2,c:1):1,(d:1,(e:1,f:1):3):3);"
                                "(((a:1,b:1):4,c:1):1,(d:1,(e:1,f:1):1):1);"
                                "(((a:1,b:1):3,d:1):1,(c:1,(e:1,f:1):2):1);",
                                &names),
                      false);
    TTreeList target = ReadTrees("(((a:8,b:9):9,c:9):1,(d:9,(e:9,f:9):9):3);", &names);
    TTreeData& tree = target.Items(0);
    EXPECT_EQ(parts.SetTreeStats(tree), 0);
    // Nodes: 6=(a,b) 7=(6,c) 8=(e,f) 9=(d,8), root (7,9).
    EXPECT_EQ(tree.GetStats(6), 3.0);
    EXPECT_EQ(tree.GetStats(8), 3.0);
    EXPECT_EQ(tree.GetStats(7), 2.0);
    EXPECT_EQ(tree.GetStats(9), 2.0);
    EXPECT_EQ(tree.GetBLen(6), 3.0);
    EXPECT_EQ(tree.GetBLen(8), 2.0);
    // The root edge, 4 and 2 on average 3, keeps the tree's 1 : 3 split.
    EXPECT_EQ(tree.GetBLen(7), 0.75);
    EXPECT_EQ(tree.GetBLen(9), 2.25);
    EXPECT_EQ(tree.GetBLen(0), 8.0);

    // A tree whose bipartition is missing: support 0, its length kept; no
    // stored topology, so -1.
    TTreeList missing = ReadTrees("(((a:2,c:1):5,b:1):1,(d:1,(e:1,f:1):1):1);", &names);
    EXPECT_EQ(parts.SetTreeStats(missing.Items(0)), -1);
    EXPECT_EQ(missing.Items(0).GetStats(6), 0.0);
    EXPECT_EQ(missing.Items(0).GetBLen(6), 5.0);
    // A tree without lengths or statistics gets both.
    TTreeData bare(6, false, false, false);
    bare.Assign(missing.Items(0));
    bare.SetisBLen(false);
    bare.SetisStats(false);
    EXPECT_EQ(parts.SetTreeStats(bare), -1);
    EXPECT_TRUE(bare.isBLen());
    EXPECT_TRUE(bare.isStats());
    EXPECT_EQ(bare.GetStats(8), 3.0);
    // A tree of another size is left alone.
    TTreeData other(5, false, false, false);
    EXPECT_EQ(parts.SetTreeStats(other), -1);
    EXPECT_FALSE(other.isStats());
}

TEST(PartitionList, SetTreeStatsBesideATaxonAtTheRoot) {
    const std::vector<std::string> names{"a", "b", "c", "d", "e"};
    TPartitionList parts(5, 0);
    parts.AddTreeList(ReadTrees("(a:1.5,(b:1,(c:1,(d:1,e:1):2):3):4);", &names), false);
    TTreeList target = ReadTrees("(a:1,(b:2,(c:1,(d:1,e:1):7):8):6);", &names);
    TTreeData& tree = target.Items(0);
    parts.SetTreeStats(tree);
    // Nodes: 5=(d,e) 6=(c,5) 7=(b,6), root (a,7): 7 has no edge of its own.
    EXPECT_EQ(tree.GetStats(5), 1.0);
    EXPECT_EQ(tree.GetStats(6), 1.0);
    EXPECT_EQ(tree.GetStats(7), 0.0);
    EXPECT_EQ(tree.GetBLen(5), 2.0);
    EXPECT_EQ(tree.GetBLen(6), 3.0);
    EXPECT_EQ(tree.GetBLen(7), 6.0);
}

TEST(PartitionList, TopologyDumpAndDistanceMatrixCopy) {
    TTopology t;
    t.Freq = 2;
    t.Value = -1.25;
    t.Dt = 4;
    t.NoOfOTUs = 5;
    t.PartitionIndex = {0, 3};
    EXPECT_EQ(t.Dump(), "[Freq] 2.00000\r\n[Value] -1.25000\r\n[Value2] 0.00000\r\n[Dt] 4\r\n"
                        "[NoOfOTUs] 5\r\n[Partition0] 0\r\n[Partition1] 3\r\n");
    TPartitionList parts(5, 0);
    parts.DistanceMatrix = {{0, 1}, {1, 0}};
    const TPartitionList copy(parts);
    EXPECT_EQ(copy.DistanceMatrix, parts.DistanceMatrix);
}

} // namespace
} // namespace zelk
