// Distance trees against R's ape and phangorn, through the fixtures that
// tools/trees/make_distance_tree_fixtures.R writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_Text.h"
#include "tests/support/FixtureFiles.h"
#include "tests/support/ThreadTestSupport.h"
#include "tests/trees/DistTreeRuns.h"
#include "tests/trees/TreeSplits.h"
#include "trees/MMEThreads.h"
#include "trees/MMinEvolution.h"
#include "trees/MNJUPGMAThreads.h"
#include "trees/MNeighborJoining.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {
namespace {

using testing::DataOf;
using testing::RootedClusters;
using testing::RunHome;
using testing::TDataHome;
using testing::UnrootedSplits;

// Ends in a slash, so callers append a bare file name to it.
const std::string Dir = std::string(ZELK_TEST_DATA_DIR) + "/trees/distance/";

std::vector<std::vector<std::string>> ReadTable(const std::string& file) {
    return testing::ReadTsvFixture(Dir + file);
}

TSquareMatrix ReadMatrix(const std::string& file) {
    return testing::ReadMatrixFixture(Dir + file);
}

// Maps each row's first cell, the split written as a string of 0s and 1s, to the number in the
// chosen column. Each row is parsed as data, so a header line would make std::stod throw; of two
// rows with the same split, the later one wins.
std::map<std::string, double> ReadSplits(const std::string& file, std::size_t column = 1) {
    std::map<std::string, double> splits;
    for (const auto& row : ReadTable(file))
        splits[row[0]] = std::stod(row[column]);
    return splits;
}

// Taxon i is named by its own index, so the labels in the Newick fixtures are row numbers of the
// matrix.
std::vector<std::string> TaxonNames(std::int32_t n) {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < n; ++i)
        names.push_back(std::to_string(i));
    return names;
}

// Same keys; values within tol, relative to max(1, |want|).
void ExpectSplitsNear(const std::map<std::string, double>& got,
                      const std::map<std::string, double>& want, double tol,
                      const std::string& what) {
    // Equal sizes together with every wanted key being found mean that the two key sets are the
    // same. A failed ASSERT leaves only this helper, so the calling test goes on with its next
    // size or start.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (const auto& [split, length] : want) {
        ASSERT_TRUE(got.count(split)) << what << " lacks " << split;
        // With tol 1e-10, a wanted length of 250 may be off by 2.5e-8, while one of 0.02 may be
        // off by 1e-10, since the scale never drops below 1.
        EXPECT_LE(std::abs(got.at(split) - length), tol * std::max(1.0, std::abs(length)))
            << what << " " << split << ": " << got.at(split) << " vs " << length;
    }
}

// Three taxa give only the pendant branches; four is the smallest size whose unrooted tree has an
// interior split. Each size needs its own set of fixture files, named by the suffix r and the
// number.
const std::vector<int> Sizes = {3, 4, 7, 20, 60, 200};

TEST(DistanceOracle, NeighbourJoiningEqualsApe) {
    for (const int n : Sizes) {
        const std::string c = Concat({"r", std::to_string(n)});
        TSquareMatrix d = ReadMatrix("mat_" + c + ".tsv");
        TTreeData tree(n, true, false, false);
        MakeNJTree(tree, d);
        ExpectSplitsNear(UnrootedSplits(tree), ReadSplits("nj_" + c + ".tsv"), 1e-10, "nj " + c);
    }
}

TEST(DistanceOracle, UPGMAEqualsPhangorn) {
    for (const int n : Sizes) {
        const std::string c = Concat({"r", std::to_string(n)});
        TSquareMatrix d = ReadMatrix("mat_" + c + ".tsv");
        TTreeData tree(n, true, false, false);
        // Ties are broken by the fixed scan rule here: with random tie-breaks off, no generator is
        // needed.
        JoinClusters(tree, d, TJoinMethod::UPGMA, false, nullptr);
        const auto want = ReadSplits("upgma_" + c + ".tsv");
        // UPGMA trees are rooted, so clusters below a node are compared, not splits that would
        // merge the two sides of the root.
        const auto got = RootedClusters(tree);
        ASSERT_EQ(got.size(), want.size()) << c;
        for (const auto& [cluster, length] : want) {
            ASSERT_TRUE(got.count(cluster)) << c << " lacks " << cluster;
            EXPECT_NEAR(got.at(cluster), length, 1e-12) << c << " " << cluster;
        }
    }
}

TEST(DistanceOracle, OLSLengthsEqualTheLeastSquaresFit) {
    for (const int n : Sizes) {
        if (n < 4)
            continue;
        const std::string c = Concat({"r", std::to_string(n)});
        TSquareMatrix d = ReadMatrix("mat_" + c + ".tsv");
        TTreeData tree(n, true, false, false);
        MakeNJTree(tree, d);
        // The fit reads d after the joining has used it, so MakeNJTree must leave the distances
        // intact. The joining supplies the topology; the lengths checked below are the ones this
        // call puts in the tree, and its return value is checked as their sum.
        const double length = OLSBranchLengths(tree, d);
        const auto want = ReadSplits("ols_" + c + ".tsv");
        ExpectSplitsNear(UnrootedSplits(tree), want, 1e-10, "ols " + c);
        double total = 0;
        // Signed lengths are added as they are, so a negative branch lowers the total.
        for (const auto& [split, l] : want)
            total += l;
        EXPECT_NEAR(length, total, 1e-9 * std::max(1.0, std::abs(total))) << c;
    }
}

TEST(DistanceOracle, LambdaJoiningEqualsTheRFormulas) {
    for (const int n : Sizes) {
        const std::string c = Concat({"r", std::to_string(n)});
        TSquareMatrix d = ReadMatrix("mat_" + c + ".tsv");
        TTreeData tree(n, true, false, false);
        MakeLambdaNJTree(tree, d);
        auto got = UnrootedSplits(tree);
        ExpectSplitsNear(got, ReadSplits("lambda_" + c + ".tsv"), 1e-12, "lambda " + c);
    }
}

// Drops the lengths, so that two trees can be compared by topology alone.
std::set<std::string> Keys(const std::map<std::string, double>& m) {
    std::set<std::string> k;
    for (const auto& [key, value] : m)
        k.insert(key);
    return k;
}

TEST(DistanceOracle, MinimumEvolutionFindsTheTrueTreeOfAdditiveMatrices) {
    for (const int n : {8, 25, 60}) {
        const std::string c = std::to_string(n);
        TSquareMatrix d = ReadMatrix("me_additive_" + c + ".tsv");
        const auto truth = ReadSplits("me_true_" + c + ".tsv");
        TTreeData nj(n, true, false, false);
        MakeNJTree(nj, d);
        // On additive distances neighbour joining recovers the true topology, so this also checks
        // that the matrix and the true tree belong together before the search is tried.
        EXPECT_EQ(Keys(UnrootedSplits(nj)), Keys(truth)) << "nj " << c;
        TTreeList starts;
        const auto names = TaxonNames(n);
        ASSERT_TRUE(starts.ImportFromNewickFile(Dir + "me_starts_" + c + ".nwk", &names));
        ASSERT_EQ(starts.NoOfTrees(), 6);
        for (std::int32_t s = 0; s < starts.NoOfTrees(); ++s) {
            const TTreeData& start = starts.Items(s);
            // The arrays below rely on this numbering: leaves are 0 to n-1, pairs[p] holds the
            // children of node n+p, and the root comes last. For n = 8 that is 7 pairs, root 14,
            // and 14 lengths for nodes 0 to 13.
            ASSERT_EQ(start.FindRoot(), 2 * n - 2);
            // A copy, because the search rearranges the pairs in place while the list keeps its
            // start tree.
            std::vector<TNodePair> pairs = start.Nodes();
            std::vector<double> blen(static_cast<std::size_t>(2 * n - 2), 0.0);
            SearchMETree(pairs, blen, n, d);
            TTreeData result(n, true, false, false);
            for (std::int32_t p = 0; p < n - 1; ++p)
                result.SetNode(p, pairs[p]);
            for (std::int32_t i = 0; i < 2 * n - 2; ++i)
                result.SetBLen(i, blen[i]);
            // The same true tree is wanted from each start, lengths included, so a search that
            // stops in a local optimum fails here.
            ExpectSplitsNear(UnrootedSplits(result), truth, 1e-9,
                             "me " + c + " start " + std::to_string(s));
        }
    }
}

// Our trees of the noisy matrices: no interchange neighbour is shorter by
// R's least-squares fit. ZELK_TREES_WRITE_FIXTURE=1 writes them for the
// generator instead.
TEST(DistanceOracle, MinimumEvolutionOfNoisyMatrices) {
    TTreeList ours;
    for (int k = 1; k <= 4; ++k) {
        TSquareMatrix d = ReadMatrix("me_noisy_" + std::to_string(k) + ".tsv");
        const std::int32_t n = d.Dim();
        auto tree = std::make_unique<TTreeData>(n, true, false, false);
        MakeMETree(*tree, d);
        if (ours.NoOfTrees() == 0)
            ours.OTUNames = TaxonNames(n);
        TTreeList one;
        one.OTUNames = TaxonNames(n);
        one.Add(CopyTreeData(*tree));
        ours.Information.push_back(one.OutputNewickTree(0, true, false, 0.0));
    }
    const std::string file = Dir + "me_noisy_ours.nwk";
    // Only the presence of the variable counts, not its value. In this mode the test returns
    // before the checks against the committed files.
    if (std::getenv("ZELK_TREES_WRITE_FIXTURE") != nullptr) {
        std::ofstream out(file);
        for (const auto& line : ours.Information)
            out << line << "\n";
        return;
    }
    std::ifstream in(file);
    ASSERT_TRUE(in) << "run the generator: " << file;
    std::vector<std::string> written;
    // Blank lines are dropped so that written[k - 1] stays the tree of matrix k.
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            written.push_back(line);
    ASSERT_EQ(written.size(), 4u);
    const auto check = ReadTable("me_noisy_check.tsv");
    ASSERT_EQ(check.size(), 5u); // header and four trees
    for (int k = 1; k <= 4; ++k) {
        // The committed verdict is about the tree we still build.
        TTreeList a, b;
        const auto names = TaxonNames(ReadMatrix("me_noisy_" + std::to_string(k) + ".tsv").Dim());
        ASSERT_TRUE(a.ImportFromNewick(written[k - 1], &names));
        ASSERT_TRUE(b.ImportFromNewick(ours.Information[k - 1], &names));
        // Both trees are parsed and compared as split sets, since the same topology can be written
        // with its children in another order.
        EXPECT_EQ(Keys(UnrootedSplits(a.Items(0))), Keys(UnrootedSplits(b.Items(0)))) << k;
        const double length = std::stod(check[k][1]);
        const double neighbour = std::stod(check[k][2]);
        // Column 1 is our tree's length and column 2 the neighbour's; equal lengths pass, and the
        // small margin absorbs rounding.
        EXPECT_GE(neighbour - length, -1e-12) << "tree " << k;
        EXPECT_NEAR(b.Items(0).SBL(), length, 1e-6) << k;
    }
}

// Loaded in replicate order, 01 to 20, because the resampling callbacks below hand them out by
// position.
std::vector<TSquareMatrix> BootMatrices() {
    std::vector<TSquareMatrix> mats;
    for (int r = 1; r <= 20; ++r) {
        char name[32];
        std::snprintf(name, sizeof name, "boot_rep_%02d.tsv", r);
        mats.push_back(ReadMatrix(name));
    }
    return mats;
}

// Support of each internal split of the tree, from its statistics.
std::map<std::string, double> SupportBySplit(const TTreeData& tree) {
    const std::int32_t n = tree.NoOfOTUs();
    const auto below = testing::ClustersOf(tree);
    std::map<std::string, double> support;
    // Covers the interior nodes without the root, which is taken to be the last node, 2n-2.
    for (std::int32_t v = n; v < 2 * n - 2; ++v) {
        std::string s = below[v];
        // A split can be seen from either side, so it is flipped until taxon 0 is on the 0 side:
        // 11000 becomes 00111. The root's two children then share one key, and the later one's
        // support is kept.
        if (s[0] == '1')
            for (char& ch : s)
                ch = ch == '1' ? '0' : '1';
        // Counted after the flip: 11110 becomes 00001, which cuts off a single taxon and is no
        // internal split.
        if (std::count(s.begin(), s.end(), '1') < 2)
            continue;
        support[s] = tree.GetStats(v);
    }
    return support;
}

template <class TThread> std::map<std::string, double> Bootstrap() {
    TSquareMatrix d = ReadMatrix("boot_full.tsv");
    const std::int32_t n = d.Dim();
    auto mats = std::make_shared<std::vector<TSquareMatrix>>(BootMatrices());
    TTreeData tree(n, true, false, false);
    TPartitionList list(n, 0);
    const TDataHome home{&tree, nullptr, &d, &list};
    TDistTreeSettings settings;
    settings.NoOfReps = 20;
    // Held by shared pointer so that copies of the callback go on in one sequence. The index is
    // not bounds-checked, so NoOfReps must not exceed the 20 matrices loaded.
    auto next = std::make_shared<int>(0);
    settings.Resample = [mats, next](TSquareMatrix& target, const TProgressFunc&) {
        CopySquareMatrix((*mats)[static_cast<std::size_t>((*next)++)], target, target.Dim());
        return true;
    };
    auto t = std::make_unique<TThread>(DataOf(home), std::move(settings));
    // The seed has to be set before RunHome takes over the thread object; it makes the thread's
    // random draws repeatable.
    SetRandomSeed(t->Random, 1);
    RunHome(std::move(t), home);
    EXPECT_EQ(list.TotalFrequency(), 20.0);
    return SupportBySplit(tree);
}

TEST(DistanceOracle, BootstrapSupportEqualsApePropClades) {
    for (const bool upgma : {false, true}) {
        const auto got =
            upgma ? Bootstrap<TBootstrapUPGMAThread>() : Bootstrap<TBootstrapNJThread>();
        const auto want = ReadSplits(upgma ? "boot_upgma_support.tsv" : "boot_nj_support.tsv");
        // Stops at differing key sets, as got.at below would throw on a missing split.
        ASSERT_EQ(Keys(got), Keys(want)) << upgma;
        for (const auto& [split, count] : want)
            EXPECT_EQ(got.at(split), count) << split << " upgma " << upgma;
    }
}

TEST(DistanceOracle, InteriorBranchTestErrorsEqualTheRReference) {
    TSquareMatrix d = ReadMatrix("boot_full.tsv");
    const std::int32_t n = d.Dim();
    TTreeList list;
    const auto names = TaxonNames(n);
    ASSERT_TRUE(list.ImportFromNewickFile(Dir + "boot_nj_tree.nwk", &names));
    auto mats = std::make_shared<std::vector<TSquareMatrix>>(BootMatrices());
    // No single tree and no partition list here: the thread works on the imported tree in the
    // list, and its results are read back from there.
    const TDataHome home{nullptr, &list, &d};
    TDistTreeSettings settings;
    settings.NoOfReps = 20;
    auto next = std::make_shared<int>(0);
    settings.Resample = [mats, next](TSquareMatrix& target, const TProgressFunc&) {
        CopySquareMatrix((*mats)[static_cast<std::size_t>((*next)++)], target, target.Dim());
        return true;
    };
    RunHome(std::make_unique<TBootstrapUserTreeDistThread>(DataOf(home), std::move(settings)),
            home);
    const TTreeData& tree = list.Items(0);
    const auto want = ReadTable("interior_se.tsv");
    const auto lengths = UnrootedSplits(tree);
    // Standard error per split: the root's two children share theirs.
    const auto below = testing::ClustersOf(tree);
    std::map<std::string, double> se, cp;
    const std::int32_t root = tree.FindRoot();
    for (std::int32_t v = 0; v < 2 * n - 1; ++v) {
        if (v == root)
            continue;
        std::string s = below[v];
        if (s[0] == '1')
            for (char& ch : s)
                ch = ch == '1' ? '0' : '1';
        // After the flip both children of the root land on one key. The map starts a new entry at
        // 0, so the larger value is kept whichever child comes first: 0 and 0.03 give 0.03.
        se[s] = std::max(se[s], tree.GetSE(v));
        cp[s] = std::max(cp[s], tree.GetStats(v));
    }
    ASSERT_EQ(want.size(), lengths.size());
    for (const auto& row : want) {
        const std::string& split = row[0];
        ASSERT_TRUE(lengths.count(split)) << split;
        const double length = std::stod(row[1]), sd = std::stod(row[2]);
        EXPECT_NEAR(lengths.at(split), length, 1e-10) << split;
        EXPECT_NEAR(se.at(split), sd, 1e-10) << split;
        // The ratio of length to error means little for a branch that is not positive, or whose
        // error is practically zero, so the confidence value is checked only for the rest.
        if (length > 0 && sd > 1e-13) {
            // Uses our own length and error, already checked above, so this tests just the step to
            // a percentage: a table value of 0.025 gives 100 - 200 * 0.025 = 95.
            EXPECT_NEAR(cp.at(split), 100 - 200 * StatTableProb(lengths.at(split) / se.at(split)),
                        1e-9)
                << split;
        }
    }
}

} // namespace
} // namespace zelk
