// The likelihood RelTime starters on a hand-made run of six taxa (the user
// tree with lengths, the last two taxa the outgroup): each runs its thread to
// the RelTime display with the likelihood-run counters back at 0; a failure
// before the start is shown with the starter's own prefix and frees the run;
// a run that ran out of memory is released, freed and reported, and does not
// restrict the next one.
#include "launch/ProcessRelTimeCmds.h"

#include <memory>
#include <new>
#include <ostream>

#include <gtest/gtest.h>

#include "core/ZelkUtils_NV.h"
#include "divtime/MRelTimeML.h"
#include "tests/support/LaunchRunFixture.h"
#include "trees/MTreeList.h"

namespace zelk {
namespace {

const std::vector<std::string> Rows = {
    "ACGTACGTTAGCATCGATCGGCTAGCTAGCATCGAT", "ACGTACGTTAGCATCGATCGGCTAGCTAGCATCGAC",
    "ACGTACGATAGCATCGTTCGGCTAGCTTGCATCGAT", "ACTTACGTAAGCATGGATCGGCAAGCTAGCTTCGAA",
    "ACTTACGTAAGCATGGATCGGCAAGCTAGCTTCGTA", "ACTTTCGTAAGCTTGGATCGGCAAGCAAGCTTCGTA"};
const char* UserTree = "((((t1:0.1,t2:0.1):0.2,t3:0.3):0.1,t4:0.4):0.3,(t5:0.2,t6:0.2):0.5);";
const std::vector<bool> Outgroup = {false, false, false, false, true, true};

// What the analysis held when it was freed.
struct TSeen {
    bool Freed = false;
    std::vector<std::string> Information; // written by the RelTime display
    std::int32_t Trees = 0;
    std::size_t TableLines = 0;
    TClockType Clock = ctUnknown;
};

class TWatchedAnalysis final : public TAnalysisInfo {
public:
    explicit TWatchedAnalysis(std::shared_ptr<TSeen> seen) : FSeen(std::move(seen)) {}
    ~TWatchedAnalysis() override {
        FSeen->Freed = true;
        if (MyOriTreeList) {
            FSeen->Information = MyOriTreeList->Information;
            FSeen->Trees = MyOriTreeList->NoOfTrees();
        }
        FSeen->TableLines = ResultTextTable.size();
        FSeen->Clock = ClockType;
    }

private:
    std::shared_ptr<TSeen> FSeen;
};

class RelTimeMLStarterTest : public LaunchRunTest {
protected:
    std::shared_ptr<TSeen> Seen = std::make_shared<TSeen>();
    std::unique_ptr<TAnalysisInfo> Analysis;
    std::unique_ptr<TRuntimeProgress> Progress;

    void SetUp() override {
        LaunchRunTest::SetUp();
        MakeRun();
    }
    void MakeRun(std::int32_t threads = 1) {
        *Seen = TSeen();
        auto a = std::make_unique<TWatchedAnalysis>(Seen);
        a->MySeqStrings = Rows;
        a->MyOtuNames = {"t1", "t2", "t3", "t4", "t5", "t6"};
        a->MyNoOfSeqs = 6;
        a->MyNoOfSites = static_cast<std::int32_t>(Rows[0].size());
        a->MyNumThreadsToUse = threads;
        a->SetInitialUsrOperation(dtdoRelTimeML);
        a->MyTreePack = std::make_unique<TTreePack>();
        a->MyDistPack = std::make_unique<TDistPack>();
        a->MyDistPack->AddType(gdOneNuc);
        a->MyDistPack->AddType(gdHKY);
        a->OutgroupMembers = Outgroup;
        a->MyOriTreeList = std::make_unique<TTreeList>();
        EXPECT_TRUE(a->MyOriTreeList->ImportFromNewick(UserTree));
        a->MyOriTreeList->SetOutgroupFlags(Outgroup);
        Progress = std::make_unique<TRuntimeProgress>();
        Progress->AddAnalysisOptions("Method", "RelTime-ML");
        a->SetProgress(Progress.get());
        Progress->SetAnalysisInfo(a.get());
        Analysis = std::move(a);
    }
    // Calibrations read from the text and resolved on the user tree, as the
    // calibration set-up leaves them.
    void Calibrate(const std::string& text) {
        const std::string file = Root + "cal.txt";
        WriteAll(file, text);
        TTreeList& list = *Analysis->MyOriTreeList;
        auto calibrations = std::make_unique<TCalibrations>();
        calibrations->SetInfo(6, &list);
        ASSERT_TRUE(calibrations->LoadFromFile(file));
        list.ResolveCalibrations(*calibrations);
        list.Items(0).ResolveCalibrationNodes(*calibrations);
        Analysis->MyCalibrations = std::move(calibrations);
    }
    std::string Texts() const {
        std::string all;
        for (const auto& d : UI.Dialogs)
            all += "[" + d.Text + "]";
        return all;
    }
    void ExpectDisplayedAndReleased() {
        EXPECT_TRUE(UI.Dialogs.empty()) << Texts();
        EXPECT_TRUE(Seen->Freed);
        EXPECT_FALSE(Seen->Information.empty()); // the display labelled the timetree
        EXPECT_EQ(Seen->Trees, 2);               // the timetree and the ML tree
        EXPECT_GT(Seen->TableLines, 0u);
        EXPECT_EQ(Seen->Clock, ctLocal);
        EXPECT_EQ(Windows.Live, 0);
        EXPECT_EQ(RunningThreadCount.load(), 0);
        EXPECT_EQ(State.SingleThreadedML, 0);
        EXPECT_FALSE(State.MultithreadedML);
    }
};

TEST_F(RelTimeMLStarterTest, WithoutCalibrationsTheRunEndsInItsDisplay) {
    LaunchRelTimeMLThread(std::move(Analysis), std::move(Progress));
    WaitForThreads();
    ExpectDisplayedAndReleased();
}

TEST_F(RelTimeMLStarterTest, TipSamplingTimesAreTakenFromTheCalibrations) {
    Calibrate("!Taxon=t1 time=10;\n!Taxon=t2 time=12;\n!Taxon=t3 time=11;\n"
              "!Taxon=t4 time=14;\n!Taxon=t5 time=10;\n!Taxon=t6 time=13;\n");
    TDivTimesArray times;
    LaunchCalibratedRelTimeMLThread(std::move(Analysis), std::move(Progress), times);
    WaitForThreads();
    EXPECT_EQ(times, (TDivTimesArray{10, 12, 11, 14, 10, 13}));
    ExpectDisplayedAndReleased();
}

TEST_F(RelTimeMLStarterTest, DivergenceTimeCalibrationsAnchorTheRun) {
    Calibrate("!MRCA='in' TaxonA='t1' TaxonB='t4' MinTime=10 MaxTime=20;\n");
    const std::int32_t node = Analysis->MyOriTreeList->Items(0).NoOfOTUs() +
                              Analysis->MyOriTreeList->FindMRCAByNames("t1", "t4");
    TDivTimesArray minTimes, maxTimes;
    LaunchAnchoredRelTimeMLThread(std::move(Analysis), std::move(Progress), minTimes, maxTimes);
    WaitForThreads();
    ASSERT_EQ(minTimes.size(), 11u);
    ASSERT_EQ(maxTimes.size(), 11u);
    EXPECT_EQ(minTimes[static_cast<std::size_t>(node)], 10);
    EXPECT_EQ(maxTimes[static_cast<std::size_t>(node)], 20);
    ExpectDisplayedAndReleased();
}

// A starter whose run cannot start: its message box, the run freed, nothing
// counted or left running.
struct TRefusedStartCase {
    const char* Name;
    void (*Start)(std::unique_ptr<TAnalysisInfo>, std::unique_ptr<TRuntimeProgress>);
    std::string Message;
};

void PrintTo(const TRefusedStartCase& c, std::ostream* out) {
    *out << c.Name;
}

void StartCalibrated(std::unique_ptr<TAnalysisInfo> a, std::unique_ptr<TRuntimeProgress> p) {
    TDivTimesArray times;
    LaunchCalibratedRelTimeMLThread(std::move(a), std::move(p), times);
}

void StartAnchored(std::unique_ptr<TAnalysisInfo> a, std::unique_ptr<TRuntimeProgress> p) {
    TDivTimesArray minTimes, maxTimes;
    LaunchAnchoredRelTimeMLThread(std::move(a), std::move(p), minTimes, maxTimes);
}

class RelTimeMLRefusedStarts : public RelTimeMLStarterTest,
                               public ::testing::WithParamInterface<TRefusedStartCase> {};

TEST_P(RelTimeMLRefusedStarts, ShowTheirPrefixAndFreeTheRun) {
    const TRefusedStartCase& c = GetParam();
    // No outgroup, and an unrooted user tree without calibrations.
    Analysis->OutgroupMembers.assign(6, false);
    Analysis->MyOriTreeList->SetOutgroupFlags(Analysis->OutgroupMembers);
    Analysis->MyOriTreeList->isRooted = false;
    c.Start(std::move(Analysis), std::move(Progress));
    WaitForThreads();
    ASSERT_EQ(UI.Dialogs.size(), 1u) << Texts();
    EXPECT_EQ(UI.Dialogs[0].Text, c.Message);
    EXPECT_TRUE(Seen->Freed);
    EXPECT_EQ(Windows.Live, 0);
    EXPECT_EQ(State.SingleThreadedML, 0);
    EXPECT_FALSE(State.MultithreadedML);
}

INSTANTIATE_TEST_SUITE_P(
    Starters, RelTimeMLRefusedStarts,
    ::testing::Values(
        TRefusedStartCase{"Plain", LaunchRelTimeMLThread,
                          std::string(RelTimeMLLaunchErrorMsg) + RelTimeMLNoOutgroupMsg},
        TRefusedStartCase{"CalTest", LaunchCalTestThread,
                          std::string(RelTimeMLLaunchErrorMsg) + RelTimeMLNoOutgroupMsg},
        TRefusedStartCase{"Calibrated", StartCalibrated,
                          std::string(CalibratedRelTimeMLLaunchErrorMsg) +
                              "The analysis holds no calibrations"},
        // This prefix is followed by the message directly.
        TRefusedStartCase{"Anchored", StartAnchored,
                          "Oh no! An error has occurredThe analysis holds no calibrations"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(RelTimeMLStarterTest, AnOperationTheTerminatorDoesNotFinishIsRefusedAtTheStart) {
    Analysis->SetInitialUsrOperation(dtdoNJTree);
    LaunchRelTimeMLThread(std::move(Analysis), std::move(Progress));
    WaitForThreads();
    ASSERT_EQ(UI.Dialogs.size(), 1u) << Texts();
    EXPECT_EQ(UI.Dialogs[0].Text,
              std::string(RelTimeMLLaunchErrorMsg) +
                  "Developer Error: Invalid operation supplied to TRelTimeTerminator");
    EXPECT_TRUE(Seen->Freed);
    EXPECT_EQ(State.SingleThreadedML, 0);
}

TEST_F(RelTimeMLStarterTest, TheCalibrationTestEndsReleasedWithNothingShown) {
    // Its results have no display: the run ends freed and released.
    LaunchCalTestThread(std::move(Analysis), std::move(Progress));
    WaitForThreads();
    EXPECT_TRUE(UI.Dialogs.empty()) << Texts();
    EXPECT_TRUE(Seen->Freed);
    EXPECT_TRUE(Seen->Information.empty());
    EXPECT_EQ(Windows.Live, 0);
    EXPECT_EQ(State.SingleThreadedML, 0);
    EXPECT_FALSE(State.MultithreadedML);
}

TEST_F(RelTimeMLStarterTest, RunningOutOfMemoryReleasesTheRunAndLeavesTheNextUnrestricted) {
    // A multithreaded run whose thread ended out of memory.
    auto terminator = std::make_shared<TRelTimeTerminator>(dtdoRelTimeML);
    terminator->Adopt(std::move(Analysis), std::move(Progress));
    CountMLRunCounters(State, 2);
    ASSERT_TRUE(State.MultithreadedML);
    {
        // (A thread object counts as running while it lives.)
        TRelTimeMLThread thread{TRelTimeMLInput{}};
        terminator->ThreadDone(thread,
                               TRunOutcome::Fail(std::make_exception_ptr(std::bad_alloc())));
    }
    EXPECT_FALSE(State.MultithreadedML);
    EXPECT_EQ(State.SingleThreadedML, 0);
    EXPECT_TRUE(Seen->Freed);
    EXPECT_TRUE(Seen->Information.empty());
    ASSERT_EQ(UI.Dialogs.size(), 1u) << Texts();
    EXPECT_EQ(UI.Dialogs[0].Text, ErrorReportText("EOutOfMemory", "Out of memory"));
    EXPECT_EQ(Windows.Live, 0);

    // The next likelihood run may use two threads again, and runs through.
    UI.Dialogs.clear();
    MakeRun(2);
    LaunchRelTimeMLThread(std::move(Analysis), std::move(Progress));
    WaitForThreads();
    ExpectDisplayedAndReleased();
}

} // namespace
} // namespace zelk
