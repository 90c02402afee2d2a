/*
 * Runs the distance-tree search and bootstrap threads on small matrices and checks the tree,
 * support counts, progress reports and return value a run leaves. A test keeps the matrix, the
 * tree and, for bootstraps, a partition list as locals, points a data home at them, gives the
 * thread to RunHome and then reads the results from those locals and the returned outcome.
 * Bootstrap runs take replicate distances from a scripted feed, and their counts are compared with
 * support from direct joins. Progress settings and callbacks must be in place before RunHome,
 * which takes over the thread.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/MRuntimeProgressDlg.h"
#include "tests/support/ThreadTestSupport.h"
#include "tests/trees/DistTreeRuns.h"
#include "tests/trees/TreeSplits.h"
#include "trees/MNJUPGMAThreads.h"
#include "trees/MNeighborJoining.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"

namespace zelk {
namespace {

using testing::DataOf;
using testing::MatrixOf;
using testing::RootedClusters;
using testing::RowsOf;
using testing::RunHome;
using testing::TCountingDispatcher;
using testing::TDataHome;

using testing::RandomRows;

// A missing row gives "(none)", so a test can also assert that a row was not added. If names
// repeat, the first row wins.
std::string RowValue(const TRuntimeProgress& p, const std::string& name) {
    for (const auto& [n, v] : p.StatusRows())
        if (n == name)
            return v;
    return "(none)";
}

// The values fit 100 - 100*(n-1)*(n-2)/(5*4) for n clusters left of 5: n = 5 gives 100 - 60 = 40,
// n = 4 gives 70 and n = 2 gives 100. The first argument is the value reached at the end, hence 50
// from (50, 2, 2).
TEST(JoinProgress, TruncatesTheTabledFormula) {
    std::vector<std::int32_t> got;
    for (std::int32_t n = 5; n >= 2; --n)
        got.push_back(JoinProgress(100, n, 5));
    EXPECT_EQ(got, (std::vector<std::int32_t>{40, 70, 90, 100}));
    EXPECT_EQ(JoinProgress(50, 2, 2), 50);
    // The count is padded to the width of the total, and a count wider than the total is not cut.
    EXPECT_EQ(ReplicateText(7, 100), "  7/100");
    EXPECT_EQ(ReplicateText(12, 9), "12/9");
}

TEST(UPGMAThread, TwoTaxaGiveOneJoinAndOneReport) {
    // Nothing is handed this object, so it works by being alive: it must stay in scope for the
    // whole run to count the calls.
    TCountingDispatcher dispatcher;
    TRuntimeProgress progress;
    auto d = MatrixOf({{0, 3}, {3, 0}});
    TTreeData tree(2, true, false, false);
    const TDataHome home{&tree, nullptr, &d};
    auto t = std::make_unique<TUPGMATreeSearchThread>(DataOf(home));
    t->ProgressDlg = &progress;
    const auto out = RunHome(std::move(t), home);
    EXPECT_EQ(out.ReturnValue, 0);
    EXPECT_EQ(out.Progress, 100);
    EXPECT_EQ(dispatcher.Calls.load(), 2); // the report and the handler
    EXPECT_EQ(tree.GetNode(0), (TNodePair{0, 1}));
    // The join sits at height 3 / 2 = 1.5, and both tips hang from it.
    EXPECT_EQ(tree.BLens(), (std::vector<double>{1.5, 1.5}));
}

// ((0,1):1,(2,3):2) joined at height 4: the branch lengths are the height
// differences and every taxon is 4 from the root.
TEST(UPGMAThread, UltrametricMatrixGivesEqualRootToTipSums) {
    auto d = MatrixOf({{0, 2, 8, 8}, {2, 0, 8, 8}, {8, 8, 0, 4}, {8, 8, 4, 0}});
    TTreeData tree(4, true, false, false);
    const TDataHome home{&tree, nullptr, &d};
    RunHome(std::make_unique<TUPGMATreeSearchThread>(DataOf(home)), home);
    // Taxa are 0 to 3, so the joins make nodes 4, 5 and 6. Node 4 at height 1 gets length 4 - 1 =
    // 3, node 5 at height 2 gets 4 - 2 = 2, and the root, 6, has no entry in the lengths.
    EXPECT_EQ(tree.Nodes(), (std::vector<TNodePair>{{0, 1}, {2, 3}, {4, 5}}));
    EXPECT_EQ(tree.BLens(), (std::vector<double>{1, 1, 2, 2, 3, 2}));
}

// With all distances equal, a later pair replaces an earlier one of the same distance, so (1,2)
// beats (0,1) and (0,2). The new node is 3 and joins taxon 0 last.
TEST(UPGMAThread, EqualDistancesJoinTheLastPair) {
    auto d = MatrixOf({{0, 1, 1}, {1, 0, 1}, {1, 1, 0}});
    TTreeData tree(3, true, false, false);
    const TDataHome home{&tree, nullptr, &d};
    RunHome(std::make_unique<TUPGMATreeSearchThread>(DataOf(home)), home);
    EXPECT_EQ(tree.GetNode(0), (TNodePair{1, 2}));
    EXPECT_EQ(tree.GetNode(1), (TNodePair{0, 3}));
}

TEST(NJThread, BuildsTheNJTreeWithTruncatedProgress) {
    TCountingDispatcher dispatcher;
    TRuntimeProgress progress;
    const auto rows = RandomRows(5, 3);
    auto d = MatrixOf(rows);
    // The direct build gets its own copy, so it cannot disturb the thread's input.
    auto d2 = MatrixOf(rows);
    TTreeData tree(5, true, false, false), direct(5, true, false, false);
    MakeNJTree(direct, d2);
    const TDataHome home{&tree, nullptr, &d};
    auto t = std::make_unique<TNJTreeSearchThread>(DataOf(home));
    t->ProgressDlg = &progress;
    t->UsePercentGauge = false;
    const auto out = RunHome(std::move(t), home);
    EXPECT_EQ(tree.Nodes(), direct.Nodes());
    EXPECT_EQ(tree.BLens(), direct.BLens());
    EXPECT_EQ(out.Progress, 100);
    // The first report (40) adds the row; later ones leave it.
    EXPECT_EQ(RowValue(progress, "Searching Tree"), " 40%");
    // The joins must leave the caller's matrix as it was before the run.
    EXPECT_EQ(RowsOf(d), rows);
}

TEST(NJThread, StopDuringTheJoinsEndsAtOnceAndRestoresTheMatrix) {
    const auto rows = RandomRows(8, 4);
    auto d = MatrixOf(rows);
    TTreeData tree(8, true, false, false);
    const TDataHome home{&tree, nullptr, &d};
    auto t = std::make_unique<TNJTreeSearchThread>(DataOf(home));
    // Ownership moves into RunHome below, so the callback needs a plain pointer. It is used only
    // at call 3, while the thread is still running.
    TNJTreeSearchThread* raw = t.get();
    TCountingDispatcher dispatcher;
    TRuntimeProgress progress;
    t->ProgressDlg = &progress;
    // Stop is pressed while the third report is shown.
    dispatcher.OnCall = [raw](int call) {
        if (call == 3)
            raw->Terminate();
    };
    const auto out = RunHome(std::move(t), home);
    EXPECT_TRUE(out.Canceled);
    EXPECT_EQ(out.ReturnValue, 1);
    // Reports come with 8, 7 and then 6 clusters left, so a stop in the third leaves the progress
    // at the value for 6.
    EXPECT_EQ(out.Progress, JoinProgress(100, 6, 8));
    EXPECT_EQ(dispatcher.Calls.load(), 4); // three reports and the handler
    EXPECT_EQ(RowsOf(d), rows);
}

TEST(NJThread, NonFiniteDistanceFailsTheRun) {
    // The NaN is in the lower triangle, which the joins read; its twin at (1,2) is a finite 3.
    auto d = MatrixOf({{0, 1, 2}, {1, 0, 3}, {2, std::nan(""), 0}});
    TTreeData tree(3, true, false, false);
    const TDataHome home{&tree, nullptr, &d};
    const auto out = RunHome(std::make_unique<TNJTreeSearchThread>(DataOf(home)), home);
    // A stop and a failure both return 1, so Canceled is what tells them apart.
    EXPECT_FALSE(out.Canceled);
    EXPECT_EQ(out.ReturnValue, 1);
    EXPECT_TRUE(out.HasFatal);
}

// Replicates fed from a list of matrices, as the launcher's resampling would.
struct TReplicateFeed {
    std::vector<std::vector<std::vector<double>>> Mats;
    std::int32_t Next = 0;
    std::vector<std::int32_t> Fail; // 1-based replicates whose distances fail
    std::function<void(std::int32_t)> OnRep;
    // Fills d for the next replicate, or returns false for one listed in Fail. A failing replicate
    // still uses up its number and its matrix, and leaves d as it was.
    bool operator()(TSquareMatrix& d) {
        const std::int32_t rep = ++Next;
        // The hook runs before the distances are written, so a stop made here falls inside the
        // replicate, not between two.
        if (OnRep)
            OnRep(rep);
        if (std::find(Fail.begin(), Fail.end(), rep) != Fail.end())
            return false;
        // There must be a matrix for each replicate asked for; the index is not checked.
        const auto& m = Mats[static_cast<std::size_t>(rep - 1)];
        for (std::size_t i = 0; i < m.size(); ++i)
            for (std::size_t j = 0; j < m.size(); ++j)
                d[static_cast<std::int32_t>(i)][static_cast<std::int32_t>(j)] = m[i][j];
        return true;
    }
};

// The resampling of a run fed from the feed.
TResampleFunc FeedOf(const std::shared_ptr<TReplicateFeed>& feed) {
    // The shared pointer lets copies of the function advance one counter, and lets a test set
    // OnRep after the settings have moved into the thread.
    return [feed](TSquareMatrix& d, const TProgressFunc&) { return (*feed)(d); };
}

// Support counted directly: each replicate's tree built alone.
std::vector<double> DirectSupport(const std::vector<std::vector<double>>& full,
                                  const std::vector<std::vector<std::vector<double>>>& mats,
                                  const std::vector<std::int32_t>& skip, bool upgma) {
    const auto n = static_cast<std::int32_t>(full.size());
    const auto build = [&](const std::vector<std::vector<double>>& rows, TTreeData& tree) {
        // Joining works on a fresh matrix, so the rows passed in stay unchanged.
        auto d = MatrixOf(rows);
        JoinClusters(tree, d, upgma ? TJoinMethod::UPGMA : TJoinMethod::NJ, false, nullptr);
    };
    TTreeData first(n, true, false, false);
    build(full, first);
    TPartitionList list(n, 0);
    for (std::size_t r = 0; r < mats.size(); ++r) {
        // The skip list counts from 1 and r from 0, so skipping replicate 2 drops mats[1].
        if (std::find(skip.begin(), skip.end(), static_cast<std::int32_t>(r + 1)) != skip.end())
            continue;
        TTreeData tree(n, true, false, false);
        build(mats[r], tree);
        list.AddTreeWithFreq(tree, 0);
    }
    std::vector<double> freqs;
    // Entry i belongs to node n + i of the full-data tree, the order in which the callers read the
    // thread's statistics.
    list.GetFrequencies(first, &freqs);
    return freqs;
}

template <class TThread> void RunBootstrap(bool upgma, const std::vector<std::int32_t>& fail) {
    const std::int32_t n = 9;
    const auto full = RandomRows(n, 10);
    std::vector<std::vector<std::vector<double>>> mats;
    for (unsigned r = 0; r < 12; ++r) {
        // Replicates near the full matrix, so the trees share some clades.
        auto rows = RandomRows(n, 100 + r);
        // The factor (i != j) keeps noise off the diagonal.
        for (std::int32_t i = 0; i < n; ++i)
            for (std::int32_t j = 0; j < n; ++j)
                rows[i][j] = full[i][j] + 0.3 * rows[i][j] * (i != j);
        // Copies the lower triangle over the upper, so the two halves are exactly equal.
        for (std::int32_t i = 0; i < n; ++i)
            for (std::int32_t j = 0; j < i; ++j)
                rows[j][i] = rows[i][j];
        mats.push_back(rows);
    }
    auto d = MatrixOf(full);
    TTreeData tree(n, true, false, false);
    TPartitionList list(n, 0);
    auto feed = std::make_shared<TReplicateFeed>();
    feed->Mats = mats;
    feed->Fail = fail;
    const TDataHome home{&tree, nullptr, &d, &list};
    TDistTreeSettings settings;
    settings.NoOfReps = 12;
    settings.Resample = FeedOf(feed);
    auto t = std::make_unique<TThread>(DataOf(home), std::move(settings));
    SetRandomSeed(t->Random, 5);
    const auto out = RunHome(std::move(t), home);
    EXPECT_EQ(out.ReturnValue, 0);
    const auto want = DirectSupport(full, mats, fail, upgma);
    // These two checks keep the comparison meaningful: some clade must occur more than once, and
    // some must be absent from at least one counted replicate. Counts that were all zero or all
    // full would hide errors.
    ASSERT_GT(*std::max_element(want.begin(), want.end()), 1.0);
    ASSERT_LT(*std::min_element(want.begin(), want.end()), 12.0 - fail.size());
    // Nine taxa give 8 internal nodes; the 7 below the root, 9 to 15, carry counts.
    for (std::int32_t i = 0; i < n - 2; ++i)
        EXPECT_EQ(tree.GetStats(n + i), want[i]) << i;
    // Failures lower the total: with replicates 2 and 7 failing it is 12 - 2 = 10.
    EXPECT_EQ(list.TotalFrequency(), 12.0 - static_cast<double>(fail.size()));
    // The first tree is back.
    TTreeData first(n, true, false, false);
    auto d2 = MatrixOf(full);
    JoinClusters(first, d2, upgma ? TJoinMethod::UPGMA : TJoinMethod::NJ, false, nullptr);
    EXPECT_EQ(RootedClusters(tree), RootedClusters(first));
}

TEST(BootstrapThreads, CountsEqualSeparateRuns) {
    RunBootstrap<TBootstrapNJThread>(false, {});
    RunBootstrap<TBootstrapUPGMAThread>(true, {});
}

TEST(BootstrapThreads, FailingReplicatesAreSkippedAndCountedOut) {
    RunBootstrap<TBootstrapNJThread>(false, {2, 7});
    RunBootstrap<TBootstrapUPGMAThread>(true, {1});
}

TEST(BootstrapThreads, NoReplicatesLeaveZeroCounts) {
    auto d = MatrixOf(RandomRows(6, 1));
    TTreeData tree(6, true, false, false);
    TPartitionList list(6, 0);
    const TDataHome home{&tree, nullptr, &d, &list};
    auto t = std::make_unique<TBootstrapNJThread>(DataOf(home));
    const auto out = RunHome(std::move(t), home);
    EXPECT_EQ(out.ReturnValue, 0);
    // The counts must be 0, not some mark for missing values, and the run still succeeds with a
    // usable tree.
    for (const double s : tree.StatsArray())
        EXPECT_EQ(s, 0);
    EXPECT_TRUE(tree.IsWellFormed());
}

TEST(BootstrapThreads, MissingPartitionListIsAnError) {
    auto d = MatrixOf(RandomRows(4, 1));
    TTreeData tree(4, true, false, false);
    const TDataHome home{&tree, nullptr, &d};
    TDistTreeSettings settings;
    settings.NoOfReps = 3;
    auto t = std::make_unique<TBootstrapUPGMAThread>(DataOf(home), std::move(settings));
    const auto out = RunHome(std::move(t), home);
    // The error must reach the caller through the outcome, not as an exception out of RunHome.
    EXPECT_TRUE(out.HasFatal);
    EXPECT_EQ(out.ReturnValue, 1);
}

// Stops a 100-replicate run from inside its third resampling. The feed still fills that matrix and
// reports success, yet the replicate must not be counted.
template <class TThread> void StopAtThirdReplicate() {
    const std::int32_t n = 7;
    const auto full = RandomRows(n, 21);
    auto d = MatrixOf(full);
    TTreeData tree(n, true, false, false);
    TPartitionList list(n, 0);
    auto feed = std::make_shared<TReplicateFeed>();
    for (int r = 0; r < 100; ++r)
        feed->Mats.push_back(full);
    const TDataHome home{&tree, nullptr, &d, &list};
    TDistTreeSettings settings;
    settings.NoOfReps = 100;
    settings.Resample = FeedOf(feed);
    auto t = std::make_unique<TThread>(DataOf(home), std::move(settings));
    TThread* raw = t.get();
    feed->OnRep = [raw](std::int32_t rep) {
        if (rep == 3)
            raw->Terminate();
    };
    TCountingDispatcher dispatcher;
    TRuntimeProgress progress;
    t->ProgressDlg = &progress;
    const auto out = RunHome(std::move(t), home);
    EXPECT_TRUE(out.Canceled);
    EXPECT_EQ(list.TotalFrequency(), 2.0);
    // Every replicate equals the full data: each count is 2, or 0 beside
    // a taxon at the root.
    double most = 0;
    for (std::int32_t i = 0; i < n - 2; ++i) {
        EXPECT_TRUE(tree.GetStats(n + i) == 0 || tree.GetStats(n + i) == 2) << i;
        most = std::max(most, tree.GetStats(n + i));
    }
    // Without this, a run that left every count at 0 would pass the loop above.
    EXPECT_EQ(most, 2);
    // The text row and the gauge differ here: the row still shows replicate 1 although two were
    // counted, while the gauge stands at 3.
    EXPECT_EQ(RowValue(progress, "Bootstrap Rep #"), "  1/100");
    EXPECT_EQ(RowValue(progress, "Dist Calc"), "(none)");
    EXPECT_EQ(progress.Percent(), 3);
}

TEST(BootstrapThreads, StopDuringReplicateThreeKeepsTwo) {
    StopAtThirdReplicate<TBootstrapNJThread>();
    StopAtThirdReplicate<TBootstrapUPGMAThread>();
}

TEST(BootstrapThreads, ReplicateRowsWhenShown) {
    const std::int32_t n = 5;
    const auto full = RandomRows(n, 2);
    auto d = MatrixOf(full);
    TTreeData tree(n, true, false, false);
    TPartitionList list(n, 0);
    auto feed = std::make_shared<TReplicateFeed>();
    feed->Mats = {full, full};
    const TDataHome home{&tree, nullptr, &d, &list};
    TDistTreeSettings settings;
    settings.NoOfReps = 2;
    settings.Resample = FeedOf(feed);
    auto t = std::make_unique<TBootstrapNJThread>(DataOf(home), std::move(settings));
    // Turns on the rows for the steps within a replicate; the stopped run above leaves it off and
    // finds no "Dist Calc" row.
    t->ShowReplicateProgress = true;
    TCountingDispatcher dispatcher;
    TRuntimeProgress progress;
    t->ProgressDlg = &progress;
    RunHome(std::move(t), home);
    EXPECT_EQ(RowValue(progress, "Dist Calc"), "Done");
    EXPECT_EQ(RowValue(progress, "Searching Tree"), "100%");
    EXPECT_EQ(RowValue(progress, "Bootstrap Rep #"), "1/2");
    EXPECT_EQ(progress.Percent(), 100);
    EXPECT_TRUE(progress.RefreshThrottle());
}

} // namespace
} // namespace zelk
