// The maximum-parsimony engine: site classification, Fitch lengths against
// phangorn, weights, cached sets after root moves, branch lengths and the
// heuristic search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "core/ZelkUtils_NV.h"
#include "parsimony/MPTree.h"
#include "tests/parsimony/ParsimonyFixtures.h"
#include "trees/MPartition.h"

namespace zelk {
namespace {

using namespace parsimony_fixtures;

std::int64_t LengthOn(TMPTree& engine, const TTreeData& tree) {
    engine.LoadTree(tree);
    return engine.FullPass() + engine.ConstContribute();
}

// Columns to rows: one string per taxon.
std::vector<std::string> Rows4(const std::vector<std::string>& sites) {
    std::vector<std::string> rows(sites.empty() ? 0 : sites[0].size());
    for (const std::string& site : sites)
        for (std::size_t t = 0; t < site.size(); ++t)
            rows[t] += site[t];
    return rows;
}

TEST(MPTreeClassification, TableOfSites) {
    struct TCase {
        const char* Site; // one letter per taxon
        bool Nuc;
        std::int32_t Info;
        std::int32_t Const;
        std::vector<std::int32_t> Singletons;
    };
    const std::vector<TCase> cases = {
        {"AACC", true, 1, 0, {0, 0, 0, 0}},
        {"AAAC", true, 0, 1, {0, 0, 0, 1}},
        {"ACGT", true, 0, 3, {1, 1, 1, 1}},
        {"ANN-", true, 0, 0, {0, 0, 0, 0}},
        {"AAU-", true, 0, 1, {0, 0, 1, 0}},
        {"aacc", true, 1, 0, {0, 0, 0, 0}},
        {"AAXX", false, 0, 0, {0, 0, 0, 0}},
        {"AAKK", false, 1, 0, {0, 0, 0, 0}},
        {"AAKX", false, 0, 1, {0, 0, 1, 0}},
        // Partial ambiguity codes whose cost depends on the tree are scored by
        // Fitch; shared states cost nothing anywhere.
        {"AACY", true, 1, 0, {0, 0, 1, 0}},
        {"AARC", true, 1, 0, {0, 0, 0, 1}},
        {"AAYY", true, 1, 0, {0, 0, 0, 0}},
        {"AAAY", true, 1, 0, {0, 0, 0, 0}},
        {"AAAR", true, 0, 0, {0, 0, 0, 0}},
        {"RRAA", true, 0, 0, {0, 0, 0, 0}},
    };
    TRandomState random;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Site);
        TMPTree engine(Rows4({c.Site}), c.Nuc ? 8 : 32, random);
        EXPECT_EQ(engine.NoOfInfoSites(), c.Info);
        EXPECT_EQ(engine.ConstContribute(), c.Const);
        for (std::int32_t t = 0; t < 4; ++t)
            EXPECT_EQ(engine.Node(t)->Singletons, c.Singletons[static_cast<std::size_t>(t)]);
    }
}

TEST(MPTreeClassification, AmbiguityCostsFollowTheTree) {
    // A, A, C, Y costs 1 on ((0,1),(2,3)) and 2 on ((0,2),(1,3)); A, A, R, C
    // costs 1 on both; R, R, A, A costs 0.
    struct TCase {
        const char* Site;
        std::int32_t First, Second;
    };
    TRandomState random;
    for (const TCase& c : std::vector<TCase>{{"AACY", 1, 2},
                                             {"AARC", 1, 1},
                                             {"AAYY", 1, 2},
                                             {"RRAA", 0, 0},
                                             {"AAAY", 1, 1},
                                             {"ANNC", 1, 1}}) {
        SCOPED_TRACE(c.Site);
        for (const int bits : {8}) {
            TMPTree engine(Rows4({c.Site}), bits, random);
            EXPECT_EQ(LengthOn(engine, *FourTaxa(0, 1, 2, 3)), c.First);
            EXPECT_EQ(LengthOn(engine, *FourTaxa(0, 2, 1, 3)), c.Second);
        }
        TMPTree coded(Codes(Rows4({c.Site}), true), 1, 8, random);
        EXPECT_EQ(LengthOn(coded, *FourTaxa(0, 1, 2, 3)), c.First);
        EXPECT_EQ(LengthOn(coded, *FourTaxa(0, 2, 1, 3)), c.Second);
    }
}

TEST(MPTreeClassification, RefusesSequencesOfUnequalLength) {
    TRandomState random;
    try {
        TMPTree engine({"ACGT", "ACG", "ACGT", "ACGT"}, 8, random);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Sequence 2 has 3 sites, but sequence 1 has 4.");
    }
}

TEST(MPTreeWeights, ZeroAndThree) {
    // Two informative sites, both one step on ((0,2),(1,3)) ... and weights.
    TRandomState random;
    TMPTree engine(Rows4({"AACC", "AAGG", "AAAC"}), 8, random);
    ASSERT_EQ(engine.NoOfInfoSites(), 2);
    const auto tree = FourTaxa(0, 2, 1, 3);
    EXPECT_EQ(LengthOn(engine, *tree), 2 + 2 + 1);
    struct TCase {
        std::int32_t W1, W2, Length, Weighted;
    };
    for (const TCase& c : std::vector<TCase>{
             {0, 1, 2 + 1, 1}, {3, 1, 6 + 2 + 1, 4}, {3, 0, 6 + 1, 3}, {0, 0, 1, 0}}) {
        // Weights by site number from 1; site 3 is not informative.
        engine.SetSiteWeights({0, c.W1, c.W2, 7});
        EXPECT_EQ(LengthOn(engine, *tree), c.Length);
        EXPECT_EQ(engine.WeightedInfoSites(), c.Weighted);
    }
}

// The lengths the engine sums, records and gives back, on WeightedSites.
class MPTreeWeightedLengths : public ::testing::TestWithParam<TWeightCase> {};

TEST_P(MPTreeWeightedLengths, AreCountedIn64Bits) {
    const TWeightCase& c = GetParam();
    TRandomState random;
    TMPTree engine(Rows4(WeightedSites()), 8, random);
    ASSERT_EQ(engine.NoOfInfoSites(), 3);
    // Set as the likelihood's starting tree sets them, then changed in place
    // as the bootstrap changes them.
    engine.SetSiteWeights({0, 1, 1, 1});
    *engine.SiteWeights() = {c.Weights.begin(), c.Weights.end()};
    EXPECT_EQ(engine.WeightedInfoSites(), c.Best());
    const auto best = SixTaxa(0, 1, 2, 3, 4, 5);
    EXPECT_EQ(LengthOn(engine, *SixTaxa(0, 2, 1, 4, 3, 5)), c.Other());
    EXPECT_EQ(LengthOn(engine, *best), c.Best());
    ASSERT_TRUE(engine.SearchMPTree());
    EXPECT_EQ(engine.TreeLength(), c.Best());
    ASSERT_EQ(engine.NoOfTrees(), 1);
    TTreeList found;
    engine.GetTreeList(found);
    EXPECT_EQ(found.Items(0).Value(), static_cast<double>(c.Best()));
    EXPECT_EQ(Splits(found.Items(0)), Splits(*best));
    TTreeData withLengths(6, true, false, false);
    engine.GetTreeData(withLengths, 0);
    EXPECT_EQ(withLengths.Value(), static_cast<double>(c.Best()));
}

INSTANTIATE_TEST_SUITE_P(Parsimony, MPTreeWeightedLengths, ::testing::ValuesIn(WeightCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// Every node's cached sets against a fresh full pass of the same topology.
void ExpectCachesTrue(TMPTree& engine, std::int32_t sites) {
    const std::int32_t n = engine.NoOfOTUs();
    std::vector<std::vector<TStateSet>> down, up1, up2;
    std::vector<std::int64_t> dl, ul1, ul2;
    auto snapshot = [&] {
        down.clear();
        up1.clear();
        up2.clear();
        dl.clear();
        ul1.clear();
        ul2.clear();
        for (std::int32_t i = n; i < 2 * n - 1; ++i) {
            const TMPTreeNode* x = engine.Node(i);
            down.emplace_back(x->DownSet, x->DownSet + sites);
            up1.emplace_back(x->UpSet1, x->UpSet1 + sites);
            up2.emplace_back(x->UpSet2, x->UpSet2 + sites);
            dl.push_back(x->DownLength);
            ul1.push_back(x->UpLength1);
            ul2.push_back(x->UpLength2);
        }
    };
    snapshot();
    auto d0 = down, u10 = up1, u20 = up2;
    auto dl0 = dl, ul10 = ul1, ul20 = ul2;
    engine.FullPass();
    snapshot();
    EXPECT_EQ(d0, down);
    EXPECT_EQ(u10, up1);
    EXPECT_EQ(u20, up2);
    EXPECT_EQ(dl0, dl);
    EXPECT_EQ(ul10, ul1);
    EXPECT_EQ(ul20, ul2);
}

TEST(MPTreeSurgery, MoveRootKeepsCachesTrue) {
    const TSeqs seqs = ReadSeqs("dna.seqs");
    const auto rows = Rows("dna.trees");
    TRandomState random;
    TMPTree engine(seqs.Letters, 8, random);
    const auto tree = ParseTree(rows[0][0], seqs.Names);
    ASSERT_TRUE(tree);
    engine.LoadTree(*tree);
    const std::int32_t length = engine.FullPass();
    const std::int32_t n = engine.NoOfOTUs();
    for (std::int32_t x = 0; x < 2 * n - 2; ++x) {
        SCOPED_TRACE(x);
        engine.MoveRoot(engine.Root(), engine.Node(x));
        EXPECT_EQ(engine.Root()->DownLength, length);
        ExpectCachesTrue(engine, engine.NoOfInfoSites());
    }
}

TEST(MPTreeOracle, FitchLengthsEqualPhangorn) {
    struct TSet {
        const char* Seqs;
        const char* Trees;
        bool Nuc;
    };
    for (const TSet& set :
         std::vector<TSet>{{"dna.seqs", "dna.trees", true}, {"aa.seqs", "aa.trees", false}}) {
        SCOPED_TRACE(set.Seqs);
        const TSeqs seqs = ReadSeqs(set.Seqs);
        TRandomState random;
        TMPTree letters(seqs.Letters, set.Nuc ? 8 : 32, random);
        const auto codes = Codes(seqs.Letters, set.Nuc);
        TMPTree coded(codes, static_cast<std::int32_t>(seqs.Letters[0].size()), set.Nuc ? 8 : 32,
                      random);
        for (const auto& row : Rows(set.Trees)) {
            const auto tree = ParseTree(row[0], seqs.Names);
            ASSERT_TRUE(tree);
            const std::int32_t expected = std::stoi(row[1]);
            EXPECT_EQ(LengthOn(letters, *tree), expected);
            EXPECT_EQ(LengthOn(coded, *tree), expected);
        }
    }
}

TEST(MPTreeBLens, TopologyOnlyOrChangesPerSite) {
    TRandomState random;
    // Sites 1-2 informative; taxon 3 alone has G at site 3 (a singleton).
    TMPTree engine(Rows4({"AACC", "AACC", "AAAG"}), 8, random);
    ASSERT_TRUE(engine.SearchMPTree());
    TTreeData plain(4, false, false, false);
    engine.GetTreeData(plain, 0);
    EXPECT_FALSE(plain.isBLen());
    TTreeData withLengths(4, true, false, false);
    engine.GetTreeData(withLengths, 0);
    EXPECT_TRUE(withLengths.isBLen());
    EXPECT_DOUBLE_EQ(withLengths.Value(), 2);
    // On ((0,1),(2,3)) the root's two branches are one edge carrying both
    // changes (on the first child's branch); taxon 3's branch has its
    // singleton; every count is per site.
    auto t = FourTaxa(0, 1, 2, 3);
    t->SetisBLen(true);
    engine.ComputeBLens(*t);
    EXPECT_DOUBLE_EQ(t->Value(), 2);
    const std::vector<double> expected = {0, 0, 0, 1.0 / 3, 2.0 / 3, 0};
    for (std::int32_t j = 0; j < 6; ++j)
        EXPECT_DOUBLE_EQ(t->GetBLen(j), expected[static_cast<std::size_t>(j)]) << j;
    // An index past the trees, or another number of taxa, changes nothing.
    TTreeData untouched(4, false, false, false);
    engine.GetTreeData(untouched, 5);
    EXPECT_EQ(untouched.GetNode(0), (TNodePair{0, 0}));
    TTreeData five(5, true, false, false);
    engine.ComputeBLens(five);
    EXPECT_DOUBLE_EQ(five.Value(), 0);
}

TEST(MPTreeSearch, FourTaxaLowersRepsAndFindsTheTree) {
    TRandomState random;
    TMPTree engine(Rows4({"AACC", "AACC", "ACAC"}), 8, random);
    engine.SetNoOfReps(10);
    ASSERT_TRUE(engine.SearchMPTree());
    EXPECT_EQ(engine.NoOfReps(), 6);
    EXPECT_EQ(engine.TreeLength(), 4);
    ASSERT_EQ(engine.NoOfTrees(), 1);
    TTreeData t(4, false, false, false);
    engine.GetTreeData(t, 0);
    EXPECT_EQ(Splits(t), Splits(*FourTaxa(0, 1, 2, 3)));
}

TEST(MPTreeSearch, StopAtFirstCallbackDuringRounds) {
    const TSeqs seqs = ReadSeqs("bab10.seqs");
    TRandomState random;
    TMPTree engine(seqs.Letters, 8, random);
    engine.SetNoOfReps(3);
    std::vector<std::int32_t> progress;
    // Go on through the starting trees, stop at the first call after them.
    engine.OnCheckCancel = [&](std::int32_t percent, const std::string& status) {
        EXPECT_EQ(status, "Searching MP tree");
        progress.push_back(percent);
        return percent > 10;
    };
    EXPECT_FALSE(engine.SearchMPTree());
    // Each starting tree reports after every taxon it adds and when it is
    // done: 0, 3 and 7 while the three are built, 3, 7 and 10 at their ends.
    std::vector<std::int32_t> ends;
    for (std::size_t k = 0; k + 1 < progress.size(); ++k)
        if (progress[k] != progress[k + 1] || progress[k + 1] > 10)
            ends.push_back(progress[k]);
    ASSERT_GE(ends.size(), 3u);
    EXPECT_EQ(std::vector<std::int32_t>(ends.begin(), ends.begin() + 3),
              (std::vector<std::int32_t>{0, 3, 7}));
    EXPECT_EQ(
        progress[static_cast<std::size_t>(
            std::find_if(progress.begin(), progress.end(), [](std::int32_t p) { return p > 10; }) -
            progress.begin() - 1)],
        10);
    EXPECT_LE(engine.InitialTrees().NoOfTrees(), 3);
    // The first round ends the search: its tries are at most the pairs of
    // one round.
    EXPECT_GT(progress.back(), 10);
    EXPECT_LT(
        std::count_if(progress.begin(), progress.end(), [](std::int32_t p) { return p > 10; }), 20);
    EXPECT_GE(engine.NoOfTrees(), 1);
}

TEST(MPTreeSearch, StopWhileTheStartingTreesAreBuiltEndsAtTheNextTaxon) {
    const TSeqs seqs = ReadSeqs("bab10.seqs");
    TRandomState random;
    TMPTree engine(seqs.Letters, 8, random);
    engine.SetNoOfReps(3);
    std::int32_t calls = 0;
    engine.OnCheckCancel = [&](std::int32_t, const std::string&) { return ++calls == 2; };
    EXPECT_FALSE(engine.SearchMPTree());
    EXPECT_EQ(calls, 2); // no call after the stop
    EXPECT_EQ(engine.InitialTrees().NoOfTrees(), 0);
    EXPECT_EQ(engine.NoOfTrees(), 0); // the unfinished tree is not recorded
}

TEST(MPTreeSearch, HeuristicsReachTheBranchAndBoundLength) {
    for (const char* set : {"bab6", "bab8", "bab10", "bab12"}) {
        SCOPED_TRACE(set);
        const TSeqs seqs = ReadSeqs(std::string(set) + ".seqs");
        const auto rows = Rows(std::string(set) + ".trees");
        const std::int32_t best = std::stoi(rows[0][1]);
        for (const TSearchMethod method : {TSearchMethod::SPR, TSearchMethod::TBR}) {
            TRandomState random;
            TMPTree engine(seqs.Letters, 8, random);
            engine.SearchMethod = method;
            engine.SetNoOfReps(10);
            engine.SetMaxNoOfTrees(100);
            ASSERT_TRUE(engine.SearchMPTree());
            EXPECT_EQ(engine.TreeLength(), best);
            // Every tree found is one of phangorn's.
            std::set<std::set<std::vector<std::int32_t>>> oracle;
            for (const auto& row : rows)
                oracle.insert(Splits(*ParseTree(row[0], seqs.Names)));
            for (std::int32_t i = 0; i < engine.NoOfTrees(); ++i) {
                TTreeData t(engine.NoOfOTUs(), false, false, false);
                engine.GetTreeData(t, i);
                EXPECT_TRUE(oracle.contains(Splits(t)));
            }
        }
    }
}

} // namespace
} // namespace zelk
