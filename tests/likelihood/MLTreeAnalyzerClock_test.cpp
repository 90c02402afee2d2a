// Clock trees and timetrees of the analyzer: the copies kept before the first
// build, the cleared callback, the anchoring error and result, bootstrap
// errors over the replicates that ran, and bad input.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ZelkUtils_NV.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "tests/likelihood/MLSettingsFixture.h"
#include "tests/likelihood/MLTreeFixtures.h"

namespace zelk::test {
namespace {

// The tests build clock trees with MakeClockTree, which starts from a tree record, or with
// AnchorClockTreeBootstrap, which takes a lower and an upper time for each node index and returns
// whether the timetree could be anchored. Two helpers make a fresh analyzer for a test. Where a
// test needs the root's index it calls CreateMLTree first, since the index is read from MLTree.
// Progress reports are the view into the replicates: a text starting with "Bootstrapping" comes
// before each replicate is fitted, and returning true from the callback stops the run.
std::unique_ptr<TMLTreeAnalyzer> OnClockSet(std::int32_t seed = 5) {
    const TLnLFixture& set = FixtureNamed("clock_oracles.txt", "clock8");
    auto model = std::make_unique<THKYModel>(false, 1, 0.0L);
    model->SetParamsFromSeqs(set.seqs);
    return std::make_unique<TMLTreeAnalyzer>(
        set.seqs, std::make_unique<TTreeData>(set.Record()), std::move(model),
        SettingsOf(2, [&](TMLAnalyzerSettings& s) { s.RandomSeed = seed; }));
}

// The calibrations of a contradiction: a maximum at the root below a
// minimum at one of its descendants.
void Contradiction(const TMLTreeAnalyzer& a, TDivTimesArray& lo, TDivTimesArray& hi) {
    const std::int32_t n = a.GetNoOfSeqs();
    // One entry for each node: the n tips and the n - 1 internal nodes, so 15 for 8 sequences.
    // Entries left at 0 put no calibration on their node.
    lo.assign(static_cast<std::size_t>(2 * n - 1), 0);
    hi = lo;
    const std::int32_t root = a.MLTree->Root->index;
    hi[static_cast<std::size_t>(root)] = 20;
    // The root may be at most 20 while its child must be at least 30. No set of times satisfies
    // both, as a node cannot be younger than its descendant.
    lo[static_cast<std::size_t>(a.MLTree->Root->des2->index)] = 30;
}

TEST(MLAnalyzerClock, KeepsTheUnconstrainedCopiesFromBeforeTheFirstBuildAndClearsTheCallback) {
    auto a = OnClockSet();
    ASSERT_TRUE(a->Optimize());
    const long double unconstrained = a->GetLogLikelihood();
    TTreeData t(8, true, true, false);
    a->GetTreeData(t);
    bool called = false;
    a->OnProgress = [&](std::int32_t, const std::string&) {
        called = true;
        return false;
    };
    // The current level is passed back unchanged, so only the choice between a global and local
    // clocks is altered.
    a->SetClock(true, a->Settings().GlobalClockLevel);
    a->MakeClockTree(t, 0, false);
    EXPECT_TRUE(called);
    // The build leaves OnProgress empty, so a caller that wants reports from a later call has to
    // set it again.
    EXPECT_FALSE(a->OnProgress);
    EXPECT_EQ(a->FNoOfClocks, 1);
    EXPECT_FALSE(a->IsBootstrapped);
    ASSERT_NE(a->NonClockTree, nullptr);
    ASSERT_NE(a->NonClockModel, nullptr);
    EXPECT_NEAR(a->NonClockTree->Value(), static_cast<double>(unconstrained), 1e-9);
    // The address is kept to tell a reused copy from a new one. A copy made at the second build
    // would hold the clock tree of the first, and the unconstrained fit would be lost.
    const TTreeData* kept = a->NonClockTree.get();
    a->SetClock(false, a->Settings().GlobalClockLevel);
    a->MakeClockTree(t, 0, false);
    EXPECT_EQ(a->NonClockTree.get(), kept); // made once
    // With local clocks unmerged each branch of the unrooted tree has its own rate: 2 x 8 - 3 =
    // 13.
    EXPECT_EQ(a->FNoOfClocks, 2 * 8 - 3);
    // The unconstrained tree comes back; a quiet optimisation frees the copies.
    a->RestoreNonClockTree();
    // A count of 0 marks a tree without a clock, which is what parameter counting depends on.
    EXPECT_EQ(a->FNoOfClocks, 0);
    EXPECT_NEAR(static_cast<double>(a->GetLogLikelihood()), static_cast<double>(unconstrained),
                1e-6);
    // The copies are freed here, so the address in kept must not be used from this point on.
    a->OptimizeQuietly();
    EXPECT_EQ(a->NonClockTree, nullptr);
    EXPECT_EQ(a->NonClockModel, nullptr);
}

// A global clock has n - 1 node heights where the free tree has 2n - 3
// branch lengths; local clocks add a rate each beyond the first, up to the
// free tree's count. The scores follow the count.
TEST(MLAnalyzerClock, AClockTreeCountsItsNodeHeightsInPlaceOfTheBranchLengths) {
    auto a = OnClockSet();
    ASSERT_TRUE(a->Optimize());
    // HKY has four free parameters of its own: three base frequencies and the
    // transition/transversion ratio.
    const std::int32_t n = 8, hky = 4;
    // Recomputes both scores from the reported LnL and the expected count k, so a wrong count
    // shows up in the scores too. For the free tree k is 13 + 4 = 17, for the global clock 7 + 4 =
    // 11.
    auto expectScores = [&](const TModelInfo& info, std::int32_t k) {
        EXPECT_EQ(info.NoOfParams, k);
        const double N = a->Model->NoOfObservations;
        EXPECT_DOUBLE_EQ(info.AICc, -2 * info.LnL + 2.0 * k + 2.0 * k * (k + 1) / (N - k - 1));
        EXPECT_NEAR(info.BIC, -2 * info.LnL + k * std::log(N), 1e-9);
    };
    TModelInfo free;
    a->GetModelInfo(free);
    expectScores(free, 2 * n - 3 + hky);
    TTreeData t(n, true, true, false);
    a->GetTreeData(t);
    a->SetClock(true, a->Settings().GlobalClockLevel);
    a->MakeClockTree(t, 0, false);
    TModelInfo clock;
    a->GetModelInfo(clock);
    expectScores(clock, n - 1 + hky);
    // The global clock is a restriction of the free tree, so its best fit cannot score higher.
    EXPECT_LT(clock.LnL, free.LnL);
    // Merged local clocks.
    a->SetClock(false, a->Settings().GlobalClockLevel);
    a->MakeClockTree(t, 0, true);
    ASSERT_GE(a->FNoOfClocks, 1);
    TModelInfo local;
    a->GetModelInfo(local);
    // How many clocks remain after merging depends on the data, so the count is derived from it.
    // One clock gives 6 + 1 = 7, the node heights alone; three give 9; from seven on the limit of
    // 13 holds.
    expectScores(local, std::min(2 * n - 3, n - 2 + a->FNoOfClocks) + hky);
    // Every branch its own rate: the free tree's count.
    a->MakeClockTree(t, 0, false);
    a->GetModelInfo(local);
    expectScores(local, 2 * n - 3 + hky);
    // Fitted free again, the tree counts its lengths.
    a->MakeClockTree(t, 0, true);
    ASSERT_TRUE(a->Optimize());
    EXPECT_EQ(a->FNoOfClocks, 0);
    a->GetModelInfo(local);
    expectScores(local, 2 * n - 3 + hky);
}

TEST(MLAnalyzerClock, NodeHeightsAreThoseOfTheInternalNodesInOrder) {
    auto a = OnClockSet();
    a->CreateMLTree();
    TTreeData t(8, true, true, false);
    a->GetTreeData(t);
    a->MakeClockTree(t, 0, false);
    std::vector<long double> heights;
    a->GetNodeHeights(heights);
    // Tips take the indices 0 to 7, so the seven internal nodes are 8 to 14 and heights[k] belongs
    // to node 8 + k.
    ASSERT_EQ(heights.size(), 7u);
    for (std::size_t k = 0; k < 7; ++k) {
        EXPECT_EQ(heights[k], a->MLTree->Node[8 + k]->height);
    }
}

TEST(MLAnalyzerClock, ContradictingCalibrationsRaiseWithoutReplicatesAndGiveFalseWithThem) {
    auto a = OnClockSet();
    a->CreateMLTree();
    TDivTimesArray lo, hi;
    Contradiction(*a, lo, hi);
    try {
        a->AnchorClockTreeBootstrap(nullptr, lo, hi, 0);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Failed to anchor the timetree due to invalid calibrations. At "
                               "least one max time calibration is less than the min time "
                               "calibration of a descendent node");
    }
    EXPECT_FALSE(a->IsBootstrapped);
    // Both arrays are filled again, so the second call does not depend on what the first left in
    // them.
    Contradiction(*a, lo, hi);
    EXPECT_FALSE(a->AnchorClockTreeBootstrap(nullptr, lo, hi, 2));
    EXPECT_TRUE(a->IsBootstrapped);
    // Empty weights mean that the model counts the original sites again. Left in place after the
    // failed anchoring, the last resample would distort every later likelihood.
    EXPECT_TRUE(a->Model->SiteWeight.empty());
}

// Four taxa on ((0,1),(2,3)) under Jukes-Cantor, one thread; the root is
// node 6. Few sites keep many replicates quick.
std::unique_ptr<TMLTreeAnalyzer> OnFourTaxa(const std::vector<std::string>& seqs,
                                            std::int32_t seed) {
    auto model = std::make_unique<TJCModel>(false, 1, 0.0L);
    model->SetParamsFromSeqs(seqs);
    TTreeData rec(4, true, false, false);
    // Row i of the record makes node 4 + i: 0 and 1 join in node 4, 2 and 3 in node 5, and these
    // two in node 6, the root.
    rec.SetNode(0, 0, 1);
    rec.SetNode(1, 2, 3);
    rec.SetNode(2, 4, 5);
    return std::make_unique<TMLTreeAnalyzer>(
        seqs, std::make_unique<TTreeData>(rec), std::move(model),
        SettingsOf(1, [&](TMLAnalyzerSettings& s) { s.RandomSeed = seed; }));
}

TEST(MLAnalyzerClock, ReplicateStatusTextsRunFromTheFirstToTheLast) {
    auto analyzer =
        OnFourTaxa({"ACGTACGTACGTAAGTTGCATGCAAGTCCGTA", "ACGTACGTTCGTAAGTTGCTTGCAAGACCGTT",
                    "ACGAACGTACCTAAGATCCATGGAACTCAGTA", "ACGAACCTACCTGAGATCGATGGTACTCAGAT"},
                   9);
    TMLTreeAnalyzer& a = *analyzer;
    std::vector<std::pair<std::int32_t, std::string>> reps;
    a.OnProgress = [&](std::int32_t p, const std::string& s) {
        if (s.rfind("Bootstrapping", 0) == 0)
            reps.emplace_back(p, s);
        return false;
    };
    TDivTimesArray lo(7, 0), hi(7, 0);
    // The tree does not exist yet, so the root is given by its known index 6 in arrays of 2 x 4 -
    // 1 = 7 nodes.
    lo[6] = 10;
    hi[6] = 20;
    EXPECT_TRUE(a.AnchorClockTreeBootstrap(nullptr, lo, hi, 100));
    ASSERT_EQ(reps.size(), 100u);
    EXPECT_EQ(reps.front(), std::make_pair(0, std::string("Bootstrapping ML clock tree (0/100)")));
    // Replicates are counted from 0 and reported before they run, so the last text says 99. With
    // 100 of them the percentage equals the index.
    EXPECT_EQ(reps.back(), std::make_pair(99, std::string("Bootstrapping ML clock tree (99/100)")));
}

TEST(MLAnalyzerClock, AReplicateWithoutHeightIsSummedAsItIsAndTheRunStillAnchors) {
    // Two variable sites in 32: about one resample in eight draws neither,
    // its tree has no height above 0 to give a time scale. Like a replicate
    // whose calibrations contradict, it counts with the heights it has.
    std::vector<std::string> set(4, "ACGTACGTACGTAAGTTGCATGCAAGTCCGTA");
    // Site 5 separates taxa 2 and 3 from the others and site 20 sets taxon 3 apart. A resample
    // misses both with probability (30/32)^32, about 0.127, or some 5 of the 40 replicates.
    set[2][5] = set[3][5] = 'T';
    set[3][20] = 'G';
    auto analyzer = OnFourTaxa(set, 3);
    TMLTreeAnalyzer& a = *analyzer;
    // A replicate's heights are read at the next report: the next
    // replicate's, or the final build's first.
    std::vector<long double> roots;
    bool afterReplicate = false;
    a.OnProgress = [&](std::int32_t, const std::string& s) {
        // The flag still describes the previous report when it is tested, so it must be updated
        // after the height is read. The other order would read the tree before its replicate was
        // fitted.
        if (afterReplicate)
            roots.push_back(a.MLTree->Root->height);
        afterReplicate = s.rfind("Bootstrapping", 0) == 0;
        return false;
    };
    constexpr std::int32_t B = 40;
    TDivTimesArray lo(7, 0), hi(7, 0);
    lo[6] = 10;
    hi[6] = 20;
    ASSERT_TRUE(a.AnchorClockTreeBootstrap(nullptr, lo, hi, B));
    ASSERT_EQ(roots.size(), static_cast<std::size_t>(B));
    const auto flat =
        std::count_if(roots.begin(), roots.end(), [](long double h) { return !(h > 1e-12L); });
    EXPECT_GT(flat, 0);
    EXPECT_LT(flat, B);
    long double sum = 0, squares = 0;
    for (const long double h : roots) {
        sum += h;
        squares += h * h;
    }
    // Mean of the squares less the square of the mean, divided by B and not B - 1. Flat replicates
    // add nothing to the sums but still count in B.
    const long double expected = squares / B - (sum / B) * (sum / B);
    const TMLTreeNode& root = *a.MLTree->Root;
    EXPECT_NEAR(static_cast<double>(root.vh), static_cast<double>(expected),
                1e-12 * static_cast<double>(expected));
    EXPECT_GT(root.height, 1e-12L);
    // TimeFactor turns a height into a time, and 15 with a tolerance of 5 is exactly the
    // calibrated range of 10 to 20.
    EXPECT_NEAR(static_cast<double>(a.MLTree->TimeFactor * root.height), 15.0, 5.0);
    EXPECT_TRUE(a.Model->SiteWeight.empty());
}

TEST(MLAnalyzerClock, AfterAStopTheErrorsAreOverTheReplicatesThatRan) {
    // One replicate runs before the Stop: over it every variance is exactly
    // 0, over the ten asked for it would be a tenth of the squares.
    auto a = OnClockSet();
    a->CreateMLTree();
    std::int32_t started = 0;
    a->OnProgress = [&](std::int32_t, const std::string& s) {
        // The prefix is tested first, so other reports do not raise the counter. The second
        // replicate is stopped at its own report, before it is fitted, which leaves one complete.
        return s.rfind("Bootstrapping", 0) == 0 && ++started == 2;
    };
    const std::int32_t root = a->MLTree->Root->index;
    TDivTimesArray lo(15, 0), hi(15, 0);
    lo[static_cast<std::size_t>(root)] = 10;
    hi[static_cast<std::size_t>(root)] = 20;
    EXPECT_TRUE(a->AnchorClockTreeBootstrap(nullptr, lo, hi, 10));
    EXPECT_EQ(started, 2);
    for (std::size_t i = 0; i < 15; ++i) {
        const TMLTreeNode& x = *a->MLTree->Node[i];
        if (!x.IsOTU()) {
            EXPECT_EQ(x.vh, 0.0L) << i;
            EXPECT_EQ(x.vb, x.vh);
        }
        // Tips are included here because the branch above a tip has a rate as well.
        EXPECT_EQ(x.GetRateSE(), 0.0L) << i;
    }
    EXPECT_TRUE(a->Model->SiteWeight.empty());
    EXPECT_TRUE(a->IsBootstrapped);
}

TEST(MLAnalyzerClock, EveryReplicateIsFittedOnItsResample) {
    auto a = OnClockSet();
    a->CreateMLTree();
    const std::int32_t S = a->GetNoOfSites();
    std::vector<std::int32_t> totals;
    a->OnProgress = [&](std::int32_t, const std::string& s) {
        if (s.rfind("Bootstrapping", 0) == 0) {
            std::int32_t total = 0;
            // Site weights are indexed from 1 to S. If the weights are empty the total stays 0,
            // and the comparison below fails without an index out of range.
            for (std::int32_t k = 1; k <= S && !a->Model->SiteWeight.empty(); ++k)
                total += a->Model->SiteWeight[static_cast<std::size_t>(k)];
            totals.push_back(total);
        }
        return false;
    };
    const std::int32_t root = a->MLTree->Root->index;
    TDivTimesArray lo(15, 0), hi(15, 0);
    lo[static_cast<std::size_t>(root)] = 10;
    hi[static_cast<std::size_t>(root)] = 20;
    // Drawing S sites with replacement gives a site drawn twice the weight 2 and one not drawn 0,
    // so the sum is S whatever the draw.
    EXPECT_TRUE(a->AnchorClockTreeBootstrap(nullptr, lo, hi, 3));
    // The model reads the resample's weights (S in all) at every replicate.
    EXPECT_EQ(totals, std::vector<std::int32_t>(3, S));
    EXPECT_TRUE(a->Model->SiteWeight.empty());
}

TEST(MLAnalyzerClock, BootstrapErrorsAreReproducibleFromTheSeed) {
    std::vector<std::vector<long double>> runs;
    for (int run = 0; run < 2; ++run) {
        auto a = OnClockSet(123);
        a->CreateMLTree();
        const std::int32_t root = a->MLTree->Root->index;
        TDivTimesArray lo(15, 0), hi(15, 0);
        lo[static_cast<std::size_t>(root)] = 5;
        hi[static_cast<std::size_t>(root)] = 8;
        EXPECT_TRUE(a->AnchorClockTreeBootstrap(nullptr, lo, hi, 3));
        std::vector<long double> v;
        for (std::size_t i = 0; i < 15; ++i) {
            v.push_back(a->MLTree->Node[i]->vh);
            v.push_back(a->MLTree->Node[i]->vr);
        }
        runs.push_back(v);
        // The run leaves the stored seed as it was, so repeating it on the same settings starts
        // from the same number.
        EXPECT_EQ(a->RandomSeed(), 123);
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(MLAnalyzerClock, BootstrapErrorsAreTheSameOnOneAndEightThreads) {
    const TLnLFixture& set = FixtureNamed("clock_oracles.txt", "clock8");
    std::vector<std::vector<long double>> runs;
    for (const std::int32_t threads : {1, 8}) {
        auto model = std::make_unique<THKYModel>(false, 1, 0.0L);
        model->SetParamsFromSeqs(set.seqs);
        TMLTreeAnalyzer a(set.seqs, std::make_unique<TTreeData>(set.Record()), std::move(model),
                          SettingsOf(8, [&](TMLAnalyzerSettings& s) {
                              s.RandomSeed = 123;
                              // Overrides the thread count alone, so the two runs differ in
                              // nothing else.
                              s.NoOfThreads = threads;
                          }));
        a.CreateMLTree();
        const std::int32_t root = a.MLTree->Root->index;
        TDivTimesArray lo(15, 0), hi(15, 0);
        lo[static_cast<std::size_t>(root)] = 5;
        hi[static_cast<std::size_t>(root)] = 8;
        EXPECT_TRUE(a.AnchorClockTreeBootstrap(nullptr, lo, hi, 3));
        std::vector<long double> v;
        for (std::size_t i = 0; i < 15; ++i) {
            v.push_back(a.MLTree->Node[i]->height);
            v.push_back(a.MLTree->Node[i]->vh);
            v.push_back(a.MLTree->Node[i]->vr);
        }
        runs.push_back(v);
    }
    // Compared exactly: floating-point sums depend on the order of their terms, so replicates must
    // be added in an order that does not follow which thread finishes first.
    EXPECT_EQ(runs[1], runs[0]);
}

TEST(MLAnalyzerClock, WrongArraysAreRefusedAndTheAnalyzerIsUnchanged) {
    auto a = OnClockSet();
    a->CreateMLTree();
    const long double before = a->GetLogLikelihood();
    // One entry short of the 15 nodes. Both ways of anchoring have to check the length before they
    // index the arrays.
    TDivTimesArray lo(14, 0), hi(15, 0);
    EXPECT_THROW(a->AnchorClockTreeBootstrap(nullptr, lo, hi, 0), Exception);
    EXPECT_THROW(a->AnchorClockTree(nullptr, lo, hi), Exception);
    // Seven times for eight tips. Setting them does not raise; the mismatch comes out at the next
    // build, and the calibration arrays below have the right length so that it alone is the cause.
    a->SetSamplingTimes(std::vector<long double>(7, 2000.0L));
    TDivTimesArray ok(15, 0);
    ok[static_cast<std::size_t>(a->MLTree->Root->index)] = 10;
    TDivTimesArray ok2 = ok;
    EXPECT_THROW(a->AnchorClockTreeBootstrap(nullptr, ok, ok2, 0), Exception);
    TTreeData t(8, true, true, false);
    EXPECT_THROW(a->MakeClockTree(t, 0, false), Exception);
    EXPECT_EQ(a->GetLogLikelihood(), before);
    // The refusal comes before the unconstrained copies are made, so a failed call leaves nothing
    // to restore or free.
    EXPECT_EQ(a->NonClockTree, nullptr);
}

} // namespace
} // namespace zelk::test
