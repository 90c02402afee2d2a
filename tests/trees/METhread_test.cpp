/*
 * Runs the tree-building threads on small distance matrices whose answers are known by hand or can
 * be computed by direct calls, and checks the trees they leave behind. Most tests share one path:
 * a list holding a single start tree and a matrix are tied together in a TDataHome, RunHome drives
 * the thread to its end, and the result is read back from that same list. The bootstrap and
 * interior-branch tests also plug in a TFeed, which hands out prepared replicate matrices in
 * order, so the expected counts and errors can be recomputed outside the thread. Topologies are
 * compared as sets of unrooted splits, because a run may place the root elsewhere.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/MRuntimeProgressDlg.h"
#include "tests/support/ThreadTestSupport.h"
#include "tests/trees/DistTreeRuns.h"
#include "tests/trees/TreeSplits.h"
#include "trees/MMEThreads.h"
#include "trees/MMinEvolution.h"
#include "trees/MNeighborJoining.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {
namespace {

using testing::DataOf;
using testing::MatrixOf;
using testing::PathDistances;
using testing::RandomRows;
using testing::RunHome;
using testing::TCountingDispatcher;
using testing::TDataHome;
using testing::TreeOf;
using testing::UnrootedSplits;

// Drops the lengths and keeps the splits, so two trees compare equal when their topology agrees,
// whatever the root position, pair order or branch lengths.
std::set<std::string> SplitSet(const TTreeData& tree) {
    std::set<std::string> s;
    for (const auto& [split, length] : UnrootedSplits(tree))
        s.insert(split);
    return s;
}

// The list gets its own copy of the tree, so a test can still compare its original with the result
// after the run has rewritten the list.
TTreeList ListWith(TTreeData tree) {
    TTreeList list;
    list.Add(std::make_unique<TTreeData>(tree));
    return list;
}

// The settings of a search keeping at most this many trees.
TDistTreeSettings Keeping(std::int32_t maxNoOfTrees) {
    TDistTreeSettings settings;
    settings.MaxNoOfTrees = maxNoOfTrees;
    return settings;
}

// Six taxa: (((0:1,1:2):1,(2:1.5,3:0.5):2):0.7,(4:1.2,5:0.9):0.3).
TTreeData TrueSixTaxa() {
    // The k-th pair, counted from 0, makes node 6 + k: 6 = (0,1), 7 = (2,3), 8 = (6,7), 9 = (4,5),
    // and the root 10 = (8,9). The lengths are indexed by node, so 0.7 and 0.3 belong to nodes 8
    // and 9, the two halves of the root edge. They add up to 11.1, the total length expected
    // below.
    return TreeOf(6, {{0, 1}, {2, 3}, {6, 7}, {4, 5}, {8, 9}},
                  {1, 2, 1.5, 0.5, 1.2, 0.9, 1, 2, 0.7, 0.3});
}

TEST(METreeSearchThread, SingleBestTreeFromNeighbourJoining) {
    const TTreeData truth = TrueSixTaxa();
    // Path distances of a tree are additive, so the true topology fits them exactly and the search
    // has one known answer to find.
    TSquareMatrix d = PathDistances(truth);
    // This start tree has a size but no pairs set. The topology has to come from the initial
    // joining, which the default settings leave switched on.
    TTreeList list = ListWith(TTreeData(6, true, false, false));
    const TDataHome home{nullptr, &list, &d};
    auto t = std::make_unique<TMETreeSearchThread>(DataOf(home), Keeping(1));
    std::vector<int> reports;
    TCountingDispatcher dispatcher;
    TRuntimeProgress progress;
    t->ProgressDlg = &progress;
    // Samples the percentage at every dispatcher call, so the bound of 50 is checked during the
    // run and not just at its end.
    dispatcher.OnCall = [&](int) { reports.push_back(progress.Percent()); };
    const auto out = RunHome(std::move(t), home);
    EXPECT_EQ(out.ReturnValue, 0);
    EXPECT_GE(out.NoOfTreesExamined, 1);
    ASSERT_EQ(list.NoOfTrees(), 1);
    const TTreeData& best = list.Items(0);
    EXPECT_EQ(SplitSet(best), SplitSet(truth));
    EXPECT_NEAR(best.Value(), 11.1, 1e-10);
    EXPECT_EQ(best.Freq(), 1);
    EXPECT_NEAR(best.SBL(), best.Value(), 1e-10);
    // 0..50 during the joins, then 50 for the passes.
    EXPECT_EQ(progress.Percent(), 50);
    for (const int p : reports)
        EXPECT_LE(p, 50);
}

TEST(METreeSearchThread, AgreesWithTheSearchOnNodePairs) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const auto rows = RandomRows(12, seed);
        // Each search gets a matrix of its own, so whatever one does to its input cannot reach the
        // other.
        auto d1 = MatrixOf(rows);
        auto d2 = MatrixOf(rows);
        TTreeData direct(12, true, false, false);
        const double length = MakeMETree(direct, d1);
        TTreeList list = ListWith(TTreeData(12, true, false, false));
        const TDataHome home{nullptr, &list, &d2};
        RunHome(std::make_unique<TMETreeSearchThread>(DataOf(home), Keeping(1)), home);
        ASSERT_EQ(list.NoOfTrees(), 1);
        // The streamed seed names the random matrix that failed, which is enough to reproduce the
        // case.
        EXPECT_EQ(SplitSet(list.Items(0)), SplitSet(direct)) << seed;
        EXPECT_NEAR(list.Items(0).Value(), length, 1e-10) << seed;
    }
}

// All distances equal: the three topologies of four taxa are equally long,
// and the collection keeps all three, the best first.
TEST(METreeSearchThread, CollectsEquallyShortTrees) {
    auto d = MatrixOf({{0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 0}});
    TTreeList list = ListWith(TTreeData(4, true, false, false));
    const TDataHome home{nullptr, &list, &d};
    // The limit of 10 is above the three unrooted topologies that four taxa have, so the limit
    // cannot be what ends the collection at three.
    RunHome(std::make_unique<TMETreeSearchThread>(DataOf(home), Keeping(10)), home);
    ASSERT_EQ(list.NoOfTrees(), 3);
    std::set<std::set<std::string>> topologies;
    for (std::int32_t i = 0; i < 3; ++i) {
        topologies.insert(SplitSet(list.Items(i)));
        // With all distances 1, each of the four outer branches is 0.5 and the inner one is 0, so
        // every topology has length 4 * 0.5 = 2.
        EXPECT_NEAR(list.Items(i).Value(), 2.0, 1e-12);
    }
    // A set drops duplicates, so a size of 3 proves that no topology was stored twice.
    EXPECT_EQ(topologies.size(), 3u);
}

TEST(METreeSearchThread, ThreeTaxaReportTheTopProgress) {
    auto d = MatrixOf({{0, 3, 4}, {3, 0, 5}, {4, 5, 0}});
    TTreeList list = ListWith(TreeOf(3, {{0, 1}, {2, 3}}));
    const TDataHome home{nullptr, &list, &d};
    TDistTreeSettings settings = Keeping(1);
    // With the initial tree switched off the search starts from the tree in the list, which is why
    // this list is given real pairs.
    settings.MakeInitialTree = false;
    const auto out =
        RunHome(std::make_unique<TMETreeSearchThread>(DataOf(home), std::move(settings)), home);
    EXPECT_EQ(out.Progress, 100);
    ASSERT_EQ(list.NoOfTrees(), 1);
    // Three taxa have a single topology, whose length is half the sum of the distances: (3 + 4 +
    // 5) / 2 = 6, from branches 1, 2 and 3.
    EXPECT_NEAR(list.Items(0).Value(), 6, 1e-12);
}

TEST(METreeSearchThread, EmptyListOrTooFewTaxaAreErrors) {
    auto d = MatrixOf({{0, 1}, {1, 0}});
    TTreeList empty;
    // The error comes from the constructor, so a caller learns of unusable data before there is a
    // thread to run.
    EXPECT_THROW(TMETreeSearchThread(DataOf({nullptr, &empty, &d})), Exception);
    d = MatrixOf({{0, 1}, {1, 0}});
    TTreeList two = ListWith(TreeOf(2, {{0, 1}}));
    EXPECT_THROW(TMETreeSearchThread(DataOf({nullptr, &two, &d})), Exception);
}

TEST(METreeSearchThread, StopBeforeStartLeavesTheList) {
    const TTreeData truth = TrueSixTaxa();
    TSquareMatrix d = PathDistances(truth);
    TTreeList list = ListWith(truth);
    const TDataHome home{nullptr, &list, &d};
    auto t = std::make_unique<TMETreeSearchThread>(DataOf(home));
    // RunHome takes over the unique_ptr, so the plain pointer is the way left to reach the thread.
    // It may be used only while the thread object exists.
    TMETreeSearchThread* raw = t.get();
    const auto out = RunHome(std::move(t), home, [raw] { raw->Terminate(); });
    EXPECT_TRUE(out.Canceled);
    ASSERT_EQ(list.NoOfTrees(), 1);
    // Compares the node pairs themselves, which is stricter than comparing splits: even a rerooted
    // copy of the same topology would fail.
    EXPECT_EQ(list.Items(0).Nodes(), truth.Nodes());
}

TEST(OLSBLenThread, FitsTheGivenTopology) {
    const TTreeData truth = TrueSixTaxa();
    TSquareMatrix d = PathDistances(truth);
    // The true topology with the pairs in another order.
    TTreeList list = ListWith(TreeOf(6, {{4, 5}, {2, 3}, {0, 1}, {7, 8}, {6, 9}}));
    const TDataHome home{nullptr, &list, &d};
    const auto out = RunHome(std::make_unique<TOLSBLenThread>(DataOf(home)), home);
    EXPECT_EQ(out.ReturnValue, 0);
    EXPECT_EQ(out.NoOfTreesExamined, 1);
    ASSERT_EQ(list.NoOfTrees(), 1);
    const TTreeData& fitted = list.Items(0);
    // The two trees have different roots, so node numbers do not match and lengths are looked up
    // by split. The true root edge counts as one branch of 0.7 + 0.3 = 1.
    const auto want = UnrootedSplits(truth);
    const auto got = UnrootedSplits(fitted);
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [split, length] : want)
        EXPECT_NEAR(got.at(split), length, 1e-12) << split;
    EXPECT_NEAR(fitted.Value(), 11.1, 1e-12);
    // Pair 4 is the last of the five, the root. The fitted tree hangs the last taxon, 5, directly
    // on the root with a branch of length 0, so the neighbouring branch carries the whole edge.
    EXPECT_EQ(fitted.GetNode(4).des1, 5);
    EXPECT_EQ(fitted.GetBLen(5), 0);
}

TEST(OLSSearchLastOTUPositionThread, FiveTaxaListFivePlacementsShortestFirst) {
    // ((0:1,1:2):1,2:1,(3:1,4:2):1.5): taxon 4 belongs beside 3.
    const TTreeData truth =
        TreeOf(5, {{0, 1}, {3, 4}, {5, 2}, {7, 6}}, {1, 2, 1, 1, 2, 1, 1.5, 0, 0});
    TSquareMatrix d = PathDistances(truth);
    TTreeList list = ListWith(truth);
    const TDataHome home{nullptr, &list, &d};
    RunHome(std::make_unique<TOLSSearchLastOTUPositionThread>(DataOf(home)), home);
    // Without taxon 4 the other four taxa form an unrooted tree of 2 * 4 - 3 = 5 branches, and the
    // taxon can be attached to each of them once.
    ASSERT_EQ(list.NoOfTrees(), 5);
    std::set<std::set<std::string>> topologies;
    for (std::int32_t i = 0; i < 5; ++i) {
        topologies.insert(SplitSet(list.Items(i)));
        if (i > 0) {
            EXPECT_LE(list.Items(i - 1).Value(), list.Items(i).Value());
        }
    }
    EXPECT_EQ(topologies.size(), 5u);
    EXPECT_EQ(SplitSet(list.Items(0)), SplitSet(truth));
    // The true lengths sum to 1 + 2 + 1 + 1 + 2 + 1 + 1.5 = 9.5; the two zero branches at the root
    // add nothing.
    EXPECT_NEAR(list.Items(0).Value(), 9.5, 1e-12);
}

// Replicate matrices near a base matrix, fed as the launcher's resampling.
struct TFeed {
    // Indexed by replicate, then row, then column. It must hold at least as many matrices as the
    // run asks for, since Resample does not check the index.
    std::vector<std::vector<std::vector<double>>> Mats;
    std::int32_t Next = 0;
    // Numbers of the replicates that report failure, counted from 1 like Next after its increment,
    // so {4} stands for Mats[3].
    std::vector<std::int32_t> Fail;
    std::function<void(std::int32_t)> OnRep;
    bool Resample(TSquareMatrix& d) {
        // The counter moves on before anything else, so a failed replicate uses up its matrix and
        // the next call goes on to the following one.
        const std::int32_t rep = ++Next;
        // The hook runs before the failure check and before the copy, so a test can act while the
        // replicate is still being made.
        if (OnRep)
            OnRep(rep);
        // A failure leaves d as it was, still holding the values from before the call.
        if (std::find(Fail.begin(), Fail.end(), rep) != Fail.end())
            return false;
        const auto& m = Mats[static_cast<std::size_t>(rep - 1)];
        for (std::size_t i = 0; i < m.size(); ++i)
            std::copy(m[i].begin(), m[i].end(), d[static_cast<std::int32_t>(i)]);
        return true;
    }
};

// The resampling of a run fed from the feed.
TResampleFunc FeedOf(const std::shared_ptr<TFeed>& feed) {
    // The lambda shares ownership, so the feed lives as long as the function does. A test holding
    // the same pointer can still set OnRep after the settings have been moved into the thread.
    return [feed](TSquareMatrix& d, const TProgressFunc&) { return feed->Resample(d); };
}

std::vector<std::vector<std::vector<double>>>
NoisyCopies(const std::vector<std::vector<double>>& base, std::int32_t count, double noise) {
    std::vector<std::vector<std::vector<double>>> mats;
    const auto n = static_cast<std::int32_t>(base.size());
    for (std::int32_t r = 0; r < count; ++r) {
        // One fixed seed per replicate makes the copies differ from each other yet stay the same
        // from run to run. The diagonal is left untouched below.
        auto extra = RandomRows(n, 500 + static_cast<unsigned>(r));
        auto rows = base;
        for (std::int32_t i = 0; i < n; ++i)
            for (std::int32_t j = 0; j < n; ++j)
                if (i != j)
                    rows[i][j] += noise * extra[i][j];
        mats.push_back(rows);
    }
    return mats;
}

TEST(BootstrapMEThread, CountsEqualSeparateMETreeRuns) {
    const std::int32_t n = 10;
    const auto base = RandomRows(n, 77);
    const auto mats = NoisyCopies(base, 15, 0.4);
    const std::vector<std::int32_t> fail = {4};
    auto d = MatrixOf(base);
    TTreeList list = ListWith(TTreeData(n, true, false, false));
    TPartitionList parts(n, 0);
    auto feed = std::make_shared<TFeed>();
    feed->Mats = mats;
    feed->Fail = fail;
    const TDataHome home{nullptr, &list, &d, &parts};
    TDistTreeSettings settings = Keeping(1);
    settings.NoOfReps = 15;
    settings.Resample = FeedOf(feed);
    const auto out =
        RunHome(std::make_unique<TBootstrapMEThread>(DataOf(home), std::move(settings)), home);
    EXPECT_EQ(out.ReturnValue, 0);

    // The kept tree has to be the one built from the base matrix. The replicates supply its
    // support values, not its topology.
    TTreeData first(n, true, false, false);
    auto d0 = MatrixOf(base);
    MakeMETree(first, d0);
    TPartitionList direct(n, 0);
    for (std::int32_t r = 0; r < 15; ++r) {
        // Replicate numbers start at 1 and r at 0, so r = 3 is the failed one. Leaving it out
        // makes the reference count 14 trees, the total expected at the end.
        if (r + 1 == fail[0])
            continue;
        TTreeData tree(n, true, false, false);
        auto dr = MatrixOf(mats[r]);
        MakeMETree(tree, dr);
        direct.AddTreeWithFreq(tree, 0);
    }
    ASSERT_EQ(list.NoOfTrees(), 1);
    TTreeData& kept = list.Items(0);
    EXPECT_EQ(SplitSet(kept), SplitSet(first));
    EXPECT_TRUE(list.isStats());
    std::vector<double> want;
    direct.GetFrequencies(kept, &want);
    // Guards the comparison below: if no split occurred more than once, matching values would
    // prove little about the counting.
    ASSERT_GT(*std::max_element(want.begin(), want.end()), 1.0);
    // Ten taxa give nine inner nodes, 10 to 18. The loop covers the first eight and leaves out the
    // last, the root.
    for (std::int32_t i = 0; i < n - 2; ++i)
        EXPECT_EQ(kept.GetStats(n + i), want[i]) << i;
    EXPECT_EQ(parts.TotalFrequency(), 14.0);
}

TEST(BootstrapMEThread, StopMidBootstrapKeepsTheFirstTrees) {
    const std::int32_t n = 8;
    const auto base = RandomRows(n, 8);
    auto d = MatrixOf(base);
    TTreeList list = ListWith(TTreeData(n, true, false, false));
    TPartitionList parts(n, 0);
    auto feed = std::make_shared<TFeed>();
    feed->Mats = NoisyCopies(base, 50, 0.2);
    const TDataHome home{nullptr, &list, &d, &parts};
    TDistTreeSettings settings = Keeping(1);
    settings.NoOfReps = 50;
    settings.Resample = FeedOf(feed);
    auto t = std::make_unique<TBootstrapMEThread>(DataOf(home), std::move(settings));
    TBootstrapMEThread* raw = t.get();
    // Terminate arrives while replicate 4 is being drawn. Its matrix is still delivered, but its
    // tree is not counted, which leaves a total of 3.
    feed->OnRep = [raw](std::int32_t rep) {
        if (rep == 4)
            raw->Terminate();
    };
    TCountingDispatcher dispatcher;
    TRuntimeProgress progress;
    t->ProgressDlg = &progress;
    const auto out = RunHome(std::move(t), home);
    EXPECT_TRUE(out.Canceled);
    EXPECT_EQ(parts.TotalFrequency(), 3.0);
    ASSERT_EQ(list.NoOfTrees(), 1);
    EXPECT_TRUE(list.Items(0).IsWellFormed());
    EXPECT_EQ(progress.Percent(), 6); // Trunc(3 / 50 * 100)
}

// The interior-branch test on the true tree of an additive base matrix.
struct TInteriorRun {
    TTreeList List;
    testing::TThreadOutcome Out;
};

TInteriorRun RunInterior(const std::vector<std::vector<std::vector<double>>>& mats,
                         std::vector<std::int32_t> fail, TTreeData start) {
    TInteriorRun run;
    run.List.Add(std::make_unique<TTreeData>(start));
    // The distances come from the start tree itself, so its fitted lengths are known exactly and
    // the replicates affect just the errors and statistics.
    TSquareMatrix d = PathDistances(start);
    auto feed = std::make_shared<TFeed>();
    feed->Mats = mats;
    feed->Fail = std::move(fail);
    const TDataHome home{nullptr, &run.List, &d};
    TDistTreeSettings settings;
    // Tying the replicate count to the number of matrices keeps the feed from being read past its
    // end.
    settings.NoOfReps = static_cast<std::int32_t>(mats.size());
    settings.Resample = FeedOf(feed);
    run.Out = RunHome(
        std::make_unique<TBootstrapUserTreeDistThread>(DataOf(home), std::move(settings)), home);
    return run;
}

TEST(InteriorBranchTest, OneReplicateGivesZeroErrors) {
    const TTreeData truth = TrueSixTaxa();
    const auto base = testing::RowsOf(PathDistances(truth));
    // A single replicate has no spread, so each error is 0. The expected statistic is then 99.99
    // rather than the result of dividing by zero.
    const auto run = RunInterior(NoisyCopies(base, 1, 0.3), {}, truth);
    const TTreeData& tree = run.List.Items(0);
    EXPECT_TRUE(tree.isSE());
    for (std::int32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(tree.GetSE(i), 0) << i;
        // Node 9 is the half of the root edge that is fitted with length 0, so its statistic is
        // not held to 99.99.
        if (i != 9) {
            EXPECT_EQ(tree.GetStats(i), 99.99) << i;
        }
    }
}

TEST(InteriorBranchTest, ErrorsAreTheSampleDeviationOverValidReplicates) {
    const TTreeData truth = TrueSixTaxa();
    const auto base = testing::RowsOf(PathDistances(truth));
    const auto mats = NoisyCopies(base, 6, 0.5);
    const auto run = RunInterior(mats, {3}, truth);
    const TTreeData& tree = run.List.Items(0);
    // Reference: each valid replicate fitted alone.
    std::vector<std::vector<double>> lengths(10);
    for (std::size_t r = 0; r < mats.size(); ++r) {
        // Index 2 is replicate 3, the one told to fail, so five of the six matrices remain.
        if (r == 2)
            continue;
        // Each fit starts from the bare topology with the same node numbers, so branch i means the
        // same edge in every replicate and in the thread's result.
        TTreeData fit = TreeOf(6, truth.Nodes());
        auto dr = MatrixOf(mats[r]);
        OLSBranchLengths(fit, dr);
        for (std::int32_t i = 0; i < 10; ++i)
            lengths[i].push_back(fit.GetBLen(i));
    }
    std::vector<double> se(10);
    for (std::int32_t i = 0; i < 10; ++i) {
        double mean = 0;
        for (const double b : lengths[i])
            mean += b / 5;
        double ss = 0;
        for (const double b : lengths[i])
            ss += (b - mean) * (b - mean);
        // The sample deviation divides by one less than the five valid replicates: sqrt(ss / 4).
        se[i] = std::sqrt(ss / 4);
    }
    // The root's children (8 and 9) share the larger of their values.
    se[8] = se[9] = std::max(se[8], se[9]);
    for (std::int32_t i = 0; i < 10; ++i) {
        EXPECT_NEAR(tree.GetSE(i), se[i], 1e-10) << i;
        // The fit moves the whole root edge onto node 8: 0.7 + 0.3 = 1 there and 0.3 - 0.3 = 0 on
        // node 9.
        EXPECT_NEAR(tree.GetBLen(i), truth.GetBLen(i) + (i == 8 ? 0.3 : 0) - (i == 9 ? 0.3 : 0),
                    1e-12)
            << i;
    }
    for (std::int32_t i = 0; i < 8; ++i) {
        // Recomputed from the tree's own length and error, so the exact comparison tests the
        // formula alone, free of the rounding in the reference values above.
        const double want = 100 - 200 * StatTableProb(tree.GetBLen(i) / tree.GetSE(i));
        EXPECT_EQ(tree.GetStats(i), want) << i;
    }
}

} // namespace
} // namespace zelk
