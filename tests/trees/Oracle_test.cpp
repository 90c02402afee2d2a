// Comparisons with fixtures made by R's ape and phangorn and read back by
// Biopython (tools/trees/make_fixtures.R).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "tests/support/FileBytes.h"
#include "tests/support/FixtureFiles.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeDataAdapter.h"
#include "trees/MTreeList.h"

namespace zelk {
namespace {

// ZELK_TEST_DATA_DIR has to be defined by the build as a string.
const std::string Dir = std::string(ZELK_TEST_DATA_DIR) + "/trees/";

std::vector<std::vector<std::string>> Rows(const std::string& file) {
    return testing::ReadTsvFixture(Dir + file);
}

// The tip names below every node, sorted and joined by "|".
std::vector<std::string> CladeNames(const TTreeList& list, const TTreeData& t) {
    // A binary tree of n tips has 2n - 1 nodes. The result is indexed by node number, tips first
    // and then node n + i for pair i, so a position found in it can be used as a node index.
    const std::int32_t n = t.NoOfOTUs();
    std::vector<std::vector<std::string>> tips(static_cast<std::size_t>(2 * n - 1));
    for (std::int32_t k = 0; k < n; ++k)
        tips[static_cast<std::size_t>(k)] = {list.GetOTUName(k)};
    // Pairs may come in any order: repeat until every node is done.
    std::vector<char> done(tips.size(), 0);
    std::fill(done.begin(), done.begin() + n, 1);
    // Each pass settles the nodes whose two children are done. With n = 3 and the pairs 3 = (4, 2)
    // and 4 = (0, 1), the first pass skips node 3 and does node 4, and the second does node 3. The
    // loop ends only if the pairs hold no cycle.
    for (bool again = true; again;) {
        again = false;
        for (std::int32_t i = 0; i < n - 1; ++i) {
            const TNodePair p = t.GetNode(i);
            const auto x = static_cast<std::size_t>(n + i);
            if (done[x])
                continue;
            if (!done[static_cast<std::size_t>(p.des1)] ||
                !done[static_cast<std::size_t>(p.des2)]) {
                again = true;
                continue;
            }
            tips[x] = tips[static_cast<std::size_t>(p.des1)];
            for (const auto& s : tips[static_cast<std::size_t>(p.des2)])
                tips[x].push_back(s);
            done[x] = 1;
        }
    }
    std::vector<std::string> names;
    for (auto& v : tips) {
        // Sorting makes the name independent of the order of children, so it can be compared with
        // names made by another program.
        std::sort(v.begin(), v.end());
        std::string joined;
        for (const auto& s : v)
            joined += (joined.empty() ? "" : "|") + s;
        names.push_back(joined);
    }
    return names;
}

TEST(TreeOracle, ReadingAgreesWithApe) {
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewickFile(Dir + "read_trees.nwk")) << list.NewickError().Message();
    ASSERT_EQ(list.NoOfTrees(), 20);
    EXPECT_EQ(list.MaxStats, 1.0);
    std::size_t checked = 0;
    for (const auto& row : Rows("read_expected.tsv")) {
        const int i = std::stoi(row[0]);
        const TTreeData& t = list.Items(i);
        const std::vector<std::string> names = CladeNames(list, t);
        // Node numbers differ between programs, so rows are matched by the tips below a node. A
        // missing clade must stop the test, as the position would then lie past the last node.
        const auto it = std::find(names.begin(), names.end(), row[2]);
        ASSERT_NE(it, names.end()) << "tree " << i << " lacks " << row[2];
        const auto node = static_cast<std::int32_t>(it - names.begin());
        EXPECT_NEAR(t.GetBLen(node), std::stod(row[3]), 1e-12) << row[2];
        // Only the clade rows have a support column to compare; rows for tips stop at the length.
        if (row[1] == "clade") {
            EXPECT_EQ(t.GetStats(node), std::stod(row[4])) << row[2];
        }
        ++checked;
    }
    // The count, 440, keeps a short or empty fixture from passing unnoticed.
    EXPECT_EQ(checked, 20u * (10 + 12)); // ten clades below the root, twelve tips
}

TEST(TreeOracle, WriterOutputMatchesTheFixture) {
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewickFile(Dir + "read_trees.nwk"));
    std::string text;
    for (int i = 0; i < list.NoOfTrees(); ++i)
        text += list.OutputNewickTree(i, true, true, 0) + "\n";
    // If the variable is set, even to an empty value, the test rewrites the fixture and ends
    // without comparing. roundtrip.tsv describes the old text then and has to be made anew as
    // well.
    if (std::getenv("ZELK_TREES_WRITE_FIXTURE")) {
        WriteFile(Dir + "written.nwk", text);
        return;
    }
    // The fixture's read-back by ape and Biopython is valid for this output.
    EXPECT_EQ(text, ReadFile(Dir + "written.nwk"));
    const auto rows = Rows("roundtrip.tsv");
    // Twenty trees, each read back by two programs.
    ASSERT_EQ(rows.size(), 40u);
    for (const auto& row : rows) {
        EXPECT_EQ(row[2], "RF=0") << row[0] << " " << row[1];
        // The writer gives eight decimals, so rounding may shift a length by at most half of 1e-8,
        // which is 5e-9.
        EXPECT_LE(std::stod(row[3]), 5e-9) << row[0] << " " << row[1];
        EXPECT_EQ(row[4], "labels=same") << row[0] << " " << row[1];
    }
}

TEST(TreeOracle, SupportCountsEqualPropClades) {
    TTreeList ref;
    ASSERT_TRUE(ref.ImportFromNewickFile(Dir + "support_ref.nwk"));
    TTreeList trees;
    // Passing the reference's names gives each taxon the same index in both lists; without that,
    // the partitions of the two could not be compared.
    ASSERT_TRUE(trees.ImportFromNewickFile(Dir + "support_trees.nwk", &ref.OTUNames))
        << trees.NewickError().Message();
    ASSERT_EQ(trees.NoOfTrees(), 200);
    const std::int32_t n = ref.NoOfOTUs();
    TPartitionList parts(n, 1000);
    parts.AddTreeList(trees, false);
    EXPECT_DOUBLE_EQ(parts.TotalFrequency(), 200.0);
    std::vector<double> freqs;
    parts.GetFrequencies(ref.Items(0), &freqs);
    const std::vector<std::string> names = CladeNames(ref, ref.Items(0));
    std::size_t checked = 0;
    for (const auto& row : Rows("support_expected.tsv")) {
        const auto it = std::find(names.begin(), names.end(), row[0]);
        ASSERT_NE(it, names.end());
        const auto node = static_cast<std::int32_t>(it - names.begin());
        // A name of n - 1 tips holds n - 2 bars. With n = 5, "a|b|c|d" has three.
        if (std::count(row[0].begin(), row[0].end(), '|') == n - 2)
            continue; // a root child beside a single taxon: a trivial split
        // The frequencies are stored by pair, so node n is entry 0.
        EXPECT_EQ(freqs[static_cast<std::size_t>(node - n)], std::stod(row[1])) << row[0];
        ++checked;
    }
    // An unrooted binary tree of n taxa has n - 3 nontrivial splits. A rooted one can name the
    // split at its root twice, once from either side, hence "at least".
    EXPECT_GE(checked, static_cast<std::size_t>(n - 3));
    // Every stored topology is rebuilt as a tree of the same bipartitions.
    double sum = 0;
    for (std::int32_t i = 0; i < parts.NoOfTrees(); ++i) {
        const auto tree = parts.GetTree(i);
        ASSERT_TRUE(tree->IsWellFormed());
        // Looking up a rebuilt tree must return its own index, which also shows that no topology
        // is stored twice.
        EXPECT_EQ(parts.GetFrequencies(*tree, nullptr), i);
        sum += tree->Freq();
    }
    // The frequencies of the topologies add up to the number of trees read, so none was lost or
    // counted twice; fewer than 200 topologies means that equal trees were merged.
    EXPECT_EQ(sum, 200.0);
    EXPECT_LT(parts.NoOfTrees(), 200);
}

TEST(TreeOracle, ReRootingMatchesApeRoot) {
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewickFile(Dir + "reroot_trees.nwk"));
    const auto rows = Rows("reroot_expected.tsv");
    ASSERT_EQ(static_cast<int>(rows.size()), list.NoOfTrees());
    for (const auto& row : rows) {
        const int i = std::stoi(row[0]);
        std::set<std::string> outgroup;
        std::istringstream names(row[1]);
        for (std::string name; std::getline(names, name, '|');)
            outgroup.insert(name);
        TTreeData& t = list.Items(i);
        // Sets the flag of every taxon, to false as well as true, and does so before the adapter
        // loads the tree.
        for (std::int32_t k = 0; k < t.NoOfOTUs(); ++k)
            t.SetIsOutgroup(k, outgroup.contains(list.GetOTUName(k)));
        TFpNodeTreeDataAdapter adapter;
        adapter.SetTreeData(t);
        adapter.RootOnOutgroup();
        TTreeData rooted(t.NoOfOTUs(), false, false, false);
        adapter.GetTreeData(rooted);
        std::vector<std::string> clades = CladeNames(list, rooted);
        // Leaves the n - 2 inner nodes below the root. This relies on GetTreeData writing the root
        // as the last pair.
        clades.erase(clades.begin(), clades.begin() + t.NoOfOTUs());
        clades.pop_back(); // the root
        // The order of nodes is of no interest, so the clades are sorted; the fixture's lists must
        // be in the same order.
        std::sort(clades.begin(), clades.end());
        std::string joined;
        for (const auto& c : clades)
            joined += (joined.empty() ? "" : " ") + c;
        EXPECT_EQ(joined, row[2]) << "tree " << i;
    }
}

TEST(TreeOracle, PatristicListsEqualDistNodes) {
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewickFile(Dir + "reroot_trees.nwk"));
    // Keyed by tree, clade name and tip name, since node numbers mean nothing to the program that
    // made the fixture.
    std::map<std::tuple<int, std::string, std::string>, double> ours;
    for (int i = 0; i < list.NoOfTrees(); ++i) {
        TSimpleTreeDataAdapter adapter;
        adapter.SetTreeData(list.Items(i), true);
        ASSERT_TRUE(adapter.ComputePatristicDistances());
        TSimpleTreeNodeArray nodes;
        adapter.GetNodes(nodes);
        const std::vector<std::string> names = CladeNames(list, list.Items(i));
        for (const TSimpleTreeNode* node : nodes) {
            if (node->IsOtu)
                continue;
            const TPatristicDistances& d = *node->PatristicDistances;
            // A node's list has one entry for each tip below it. NodeId is the node's index in the
            // tree data, so it also finds the clade's name.
            for (std::int32_t e = 0; e < d.Count(); ++e)
                ours[{i, names[static_cast<std::size_t>(node->NodeId)],
                      list.GetOTUName(d.Items(e).OtuIndex)}] = d.Items(e).Distance;
        }
    }
    const auto rows = Rows("patristic_expected.tsv");
    // Together with the lookup of each row, equal sizes show that there are no extra distances on
    // our side.
    EXPECT_EQ(rows.size(), ours.size());
    for (const auto& row : rows) {
        const auto it = ours.find({std::stoi(row[0]), row[1], row[2]});
        ASSERT_NE(it, ours.end()) << row[1] << " " << row[2];
        EXPECT_NEAR(it->second, std::stod(row[3]), 1e-12);
    }
}

} // namespace
} // namespace zelk
