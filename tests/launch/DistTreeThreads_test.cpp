// The distance-tree thread starters and their completion on hand-made
// analyses: a tree pack without a method, a thread that fails, a bootstrap
// whose every replicate fails, and the replicate distances themselves.
#include "launch/DistTreeThreads.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/ZelkConsts.h"
#include "core/ZelkUtils_NV.h"
#include "distance/MNucDist.h"
#include "options/MTreePack.h"
#include "tests/distance/DistFixtures.h"
#include "tests/support/LaunchRunFixture.h"
#include "tests/support/RecordingProgressWindow.h"
#include "tests/support/RecordingUI.h"
#include "tests/support/RecordingViewers.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

// Prepare fills the fixture's Analysis and ties it to Progress. The tests then move both into a
// thread starter, so afterwards they can judge the run only by what it left behind: the recorded
// dialogs, the viewers and the count of live windows.
class StarterTest : public HandMadeRunTest {
protected:
    // Four taxa, the given tree types, a full matrix of the given distance.
    void Prepare(std::initializer_list<TTreeType> types, double distance) {
        Analysis->MyNoOfSeqs = 4;
        Analysis->MyNoOfSites = 20;
        Analysis->MyOtuNames = {"a", "b", "c", "d"};
        Analysis->MyTreePack = std::make_unique<TTreePack>();
        for (const TTreeType t : types)
            Analysis->MyTreePack->AddTreeType(t);
        Analysis->MyOriD = NewPointerMatrix(4, true);
        // The matrix is symmetric, since the added term depends on i + j alone. With distance 0.1,
        // pair (0,1) gets 0.11 and pair (2,3) gets 0.15. A distance that is not a number spreads
        // to every entry off the diagonal, while the diagonal stays 0.
        for (std::int32_t i = 0; i < 4; ++i)
            for (std::int32_t j = 0; j < 4; ++j)
                Analysis->MyOriD[i][j] = i == j ? 0.0 : distance + 0.01 * (i + j);
        // Each object gets a plain pointer to the other. Moving the owners into a starter later
        // does not relocate the objects, so these links stay good.
        Analysis->SetProgress(Progress.get());
        Progress->SetAnalysisInfo(Analysis.get());
    }
};

TEST_F(StarterTest, ATreePackWithoutAMethodIsRefusedAndFreesTheRun) {
    Prepare({}, 0.1);
    // The refusal is thrown on the calling thread, so there is nothing to wait for. Both owners
    // were moved in, and the window count of 0 below shows that the progress window was destroyed
    // as the exception left.
    EXPECT_THROW(LaunchTreeSearchThread(std::move(Analysis), std::move(Progress), true), Exception);
    EXPECT_EQ(Windows.Live, 0);
    EXPECT_EQ(RunningThreadCount.load(), 0);
}

TEST_F(StarterTest, AThreadThatFailsShowsItsErrorAndNoTree) {
    Prepare({ttNJ}, std::nan("")); // the joining refuses a distance that is not a number
    LaunchTreeSearchThread(std::move(Analysis), std::move(Progress), true);
    // The dialogs and viewers are filled by the run, so they may be read only once its thread has
    // ended.
    WaitForThreads();
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_NE(UI.Dialogs[0].Text, "");
    EXPECT_TRUE(Viewers.Viewers.empty());
    EXPECT_EQ(Windows.Live, 0);
}

TEST_F(StarterTest, ABootstrapWithoutACountedReplicateIsAnError) {
    Prepare({ttNJ, ttBootstrap}, 0.1);
    Analysis->MyBootD = NewPointerMatrix(4, true);
    CopySquareMatrixD(4, Analysis->MyBootD, Analysis->MyOriD, true);
    Analysis->MyBootPartitionList = std::make_unique<TPartitionList>(4, 0);
    // One weight per site, matching the 20 sites that Prepare sets.
    Analysis->MySiteFreqs.assign(20, 1);
    Analysis->MyNoOfReps = 5; // no estimator: every replicate fails
    LaunchBootstrapTreeThread(std::move(Analysis), std::move(Progress), false);
    WaitForThreads();
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    // A search from the back limited to position 0 can match only at the start, so this is a
    // prefix test and the rest of the message is left free.
    EXPECT_EQ(UI.Dialogs[0].Text.rfind("No bootstrap replicate could be computed", 0), 0u);
    EXPECT_TRUE(Viewers.Viewers.empty());
    EXPECT_EQ(Windows.Live, 0);
}

// The branch lengths of a user tree: the query analysis places its last
// taxon (one tree per candidate branch), any other analysis fits the given
// tree (one tree), whatever the query flag of the program says.
struct TPlacementCase {
    const char* Name;
    bool Query;
    // The value given to the global IsQuorixRun during the run, set opposite to Query in both
    // cases.
    bool QuorixFlag;
    bool Placement;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const TPlacementCase& c, std::ostream* os) {
    *os << c.Name;
}

class PlacementThreadChoice : public StarterTest,
                              public ::testing::WithParamInterface<TPlacementCase> {};

TEST_P(PlacementThreadChoice, FollowsTheKindOfAnalysis) {
    const TPlacementCase& c = GetParam();
    // The swap has to come before Prepare, which fills the object Analysis points to and hands its
    // address to Progress. Swapping later would leave Progress pointing at a destroyed analysis.
    if (c.Query)
        Analysis = std::make_unique<TQuorixAnalysisInfo>();
    const bool flag = IsQuorixRun;
    IsQuorixRun = c.QuorixFlag;
    // The tree pack, the site count and the progress links are kept from here; the taxon count,
    // names and matrix are replaced below for six taxa.
    Prepare({ttBLens}, 0.0);
    const std::int32_t n = 6;
    Analysis->MyNoOfSeqs = n;
    Analysis->MyOtuNames = {"a", "b", "c", "d", "e", "f"};
    Analysis->MyOriD = NewPointerMatrix(n, true);
    // Pair (0,1) gets 0.1 + 0.02 + 0.01 = 0.13 and pair (0,5) gets 0.1 + 0.10 + 0.05 = 0.25.
    for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t j = 0; j < n; ++j)
            Analysis->MyOriD[i][j] = i == j ? 0.0 : 0.1 + 0.02 * (i + j) + 0.01 * std::abs(i - j);
    Analysis->MyOriTreeList = std::make_unique<TTreeList>();
    ASSERT_TRUE(
        Analysis->MyOriTreeList->ImportFromNewick("((a,b),(c,(d,(e,f))));", &Analysis->MyOtuNames));
    LaunchTreeSearchThread(std::move(Analysis), std::move(Progress), true);
    WaitForThreads();
    // Restored after the thread has ended, so the flag holds for the whole run, and before the
    // next ASSERT, which would leave the test body on failure.
    IsQuorixRun = flag;
    ASSERT_EQ(Viewers.Viewers.size(), 1u) << (UI.Dialogs.empty() ? "" : UI.Dialogs[0].Text);
    const std::int32_t trees = Viewers.Viewers[0]->AnalysisInfo()->MyOriTreeList->NoOfTrees();
    if (c.Placement)
        EXPECT_GT(trees, 1);
    else
        EXPECT_EQ(trees, 1);
}

// Flag and analysis type disagree in each case, so a starter that went by the flag would fail
// both.
INSTANTIATE_TEST_SUITE_P(Cases, PlacementThreadChoice,
                         ::testing::Values(TPlacementCase{"QueryAnalysis", true, false, true},
                                           TPlacementCase{"PlainAnalysisAfterAQuery", false, true,
                                                          false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A K2P estimator whose distances fail on the given calls (1-based).
class TFailingNucDist final : public TNucDist {
public:
    explicit TFailingNucDist(std::set<int> failOn) : FFailOn(std::move(failOn)) {}

protected:
    void PreparePairPass() override {
        // The counter rises before the lookup, so a failing call is counted too: with {17, 64},
        // call 17 throws and call 18 goes on to the base class.
        if (FFailOn.contains(++FCalls))
            throw Exception("this replicate cannot be estimated");
        TNucDist::PreparePairPass();
    }

private:
    std::set<int> FFailOn;
    // Kept per object and never reset, so the numbers in FFailOn run across all replicates this
    // estimator serves.
    int FCalls = 0;
};

TEST_F(StarterTest, TwoFailingReplicatesOfAHundredLeaveNinetyEightValidOnes) {
    Prepare({ttNJ, ttBootstrap}, 0.1);
    const std::vector<std::string> letters = {"ACGTACGTACGTAAGGATCG", "ACGTACGAACGTAAGGTTCG",
                                              "ACGAACGTACCTAAGCATCC", "TCGTACGTACGAAGGGATGG"};
    Analysis->MySeqStrings = test::CodesOf(letters);
    Analysis->MyDistPack = std::make_unique<TDistPack>();
    Analysis->MyDistPack->AddType(gdOneNuc);
    Analysis->MyDistPack->AddType(gdPropDist);
    Analysis->MyDistPack->AddType(gdPairwise);
    Analysis->MyBootD = NewPointerMatrix(4, true);
    Analysis->MyBootPartitionList = std::make_unique<TPartitionList>(4, 0);
    Analysis->MySiteFreqs.assign(20, 1);
    Analysis->MyNoOfReps = 100;
    auto estimator = std::make_unique<TFailingNucDist>(std::set<int>{17, 64});
    estimator->SetDistPack(DistPackValues(*Analysis->MyDistPack));
    // The estimator holds addresses of members of the analysis, so the analysis must outlive it
    // and stay in place.
    estimator->FSequences = &Analysis->MySeqStrings;
    estimator->FNoOfSeqs = 4;
    estimator->FNoOfSites = 20;
    estimator->FStopOnError = true;
    estimator->FD = &Analysis->MyBootD;
    Analysis->DistanceEstimator = std::move(estimator);
    LaunchBootstrapTreeThread(std::move(Analysis), std::move(Progress), false);
    WaitForThreads();
    // The streamed text is evaluated only when the expectation fails, so an empty list is never
    // indexed.
    EXPECT_TRUE(UI.Dialogs.empty()) << UI.Dialogs[0].Text;
    ASSERT_EQ(Viewers.Viewers.size(), 1u);
    // 100 replicates less calls 17 and 64 leave 98; a failed replicate is not made up by another
    // draw.
    EXPECT_EQ(Viewers.Viewers[0]->AnalysisInfo()->MyValidReps, 98);
    EXPECT_EQ(Windows.Live, 0);
}

TEST(BootstrapReplicate, ReweighsTheSitesAndMirrorsTheMatrix) {
    TAnalysisInfo info;
    const std::vector<std::string> letters = {"ACGTACGTACGTAAGG", "ACGTACGAACGTAAGG",
                                              "ACGAACGTACCTAAGC", "TCGTACGTACGAAGGG"};
    info.MySeqStrings = test::CodesOf(letters);
    info.MyNoOfSeqs = 4;
    info.MyNoOfSites = 16;
    info.MyDistPack = std::make_unique<TDistPack>();
    info.MyDistPack->AddType(gdOneNuc);
    info.MyDistPack->AddType(gdPropDist);
    info.MyDistPack->AddType(gdPairwise);
    info.MyBootD = NewPointerMatrix(4, true);
    info.MySiteFreqs.assign(16, 1);
    auto estimator = std::make_unique<TNucDist>();
    estimator->SetDistPack(DistPackValues(*info.MyDistPack));
    estimator->FSequences = &info.MySeqStrings;
    estimator->FNoOfSeqs = 4;
    estimator->FNoOfSites = 16;
    estimator->FD = &info.MyBootD;
    info.DistanceEstimator = std::move(estimator);

    auto replicates = std::make_unique<TReplicateDistances>(info, 99);
    ASSERT_TRUE((*replicates)(info.MyBootD, {}));
    replicates->GiveBack(info);
    // A resample draws 16 sites with replacement: a site drawn twice weighs 2, one not drawn 0,
    // and the sum stays 16.
    std::int32_t drawn = 0;
    for (const std::int32_t w : info.MySiteFreqs)
        drawn += w;
    EXPECT_EQ(drawn, 16);
    for (std::int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(info.MyBootD[i][i], 0.0);
        // Exact equality is meant, as one triangle should be a copy of the other.
        for (std::int32_t j = 0; j < i; ++j)
            EXPECT_EQ(info.MyBootD[j][i], info.MyBootD[i][j]);
    }
    // The same seed draws the same resample.
    const std::vector<std::int32_t> first = info.MySiteFreqs;
    // The new object is built before the old one is destroyed, hence GiveBack first. The weights
    // now hold the first resample instead of ones, so equality also shows that a draw does not
    // build on earlier weights.
    replicates = std::make_unique<TReplicateDistances>(info, 99);
    ASSERT_TRUE((*replicates)(info.MyBootD, {}));
    replicates->GiveBack(info);
    EXPECT_EQ(info.MySiteFreqs, first);

    // A stop the run's progress asks for ends the replicate's distances.
    replicates = std::make_unique<TReplicateDistances>(info, 99);
    EXPECT_FALSE(
        (*replicates)(info.MyBootD, [](std::int32_t, const std::string&) { return true; }));
    replicates->GiveBack(info);
    ASSERT_TRUE(info.DistanceEstimator);

    // Without an estimator the call reports failure by returning false, not by throwing.
    info.DistanceEstimator.reset();
    replicates = std::make_unique<TReplicateDistances>(info, 99);
    EXPECT_FALSE((*replicates)(info.MyBootD, {}));
}

} // namespace

} // namespace zelk
