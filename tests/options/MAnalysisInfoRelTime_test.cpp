// The analysis information as the RelTime runs see it: a branch-length
// RelTime run on the data it gives leaves, once the analysis keeps the run,
// the timetree in its tree list and the table, the analyzer and the summary
// in its own fields.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "divtime/MCalibrationData.h"
#include "divtime/MRelTime.h"
#include "divtime/MRelTimeAnalyzer.h"
#include "options/MAnalysisInfo.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {
namespace {

struct TRunCase {
    std::string Label;
    bool Calibrated;
};

void PrintTo(const TRunCase& c, std::ostream* os) {
    *os << c.Label;
}

// The thread run on the analysis' data, to its end; the analysis keeps the
// run.
void RunToItsEnd(TRelTimeBLenThread& thread, TAnalysisInfo& info) {
    thread.SetFreeOnTerminate(false);
    thread.Start();
    thread.WaitFor();
    info.KeepRelTimeRun(thread.TakeData(), thread.TakeResult());
}

class AnalysisInfoRelTime : public ::testing::TestWithParam<TRunCase> {};

TEST_P(AnalysisInfoRelTime, KeepsWhatABranchLengthRunLeaves) {
    TAnalysisInfo info;
    auto list = std::make_unique<TTreeList>();
    ASSERT_TRUE(list->ImportFromNewick("((A:1,B:4):1,D:2.5);"));
    const std::int32_t ab = list->FindMRCAByNames("A", "B");
    info.MyOriTreeList = std::move(list);
    info.MyOtuNames = {"A", "B", "D"};
    if (GetParam().Calibrated) {
        auto cals = std::make_unique<TCalibrations>();
        auto c = std::make_unique<TCalibrationTime>();
        c->SetTaxonA("A");
        c->SetTaxonB("B");
        c->MinTime = 10;
        c->MaxTime = 20;
        c->SetNodeID(ab);
        c->NoOfOTUs = 3;
        cals->Add(std::move(c));
        info.MyCalibrations = std::move(cals);
    }

    TRelTimeBLenThread thread(info.TakeRelTimeData());
    RunToItsEnd(thread, info);

    EXPECT_TRUE(thread.Outcome().Completed());
    EXPECT_FALSE(thread.Outcome().HasFailure());
    ASSERT_NE(info.AnalysisSummary, nullptr);
    EXPECT_EQ(info.AnalysisSummary->DataType(), snTree);
    EXPECT_EQ(info.AnalysisSummary->NumTaxa(), 3);
    ASSERT_NE(info.MyRelTimeAnalyzer.get(), nullptr);
    EXPECT_EQ(info.MyRelTimeAnalyzer->Root()->Height, 2.75L);
    EXPECT_EQ(info.MyRelTimeAnalyzer->TimeFactor, GetParam().Calibrated ? 7.5L : 0.0L);
    ASSERT_FALSE(info.ResultTextTable.empty());
    EXPECT_EQ(info.ResultTextTable[0].find("DivTime") != std::string::npos, GetParam().Calibrated);
    // The worked tree's relative times: the AB node at 2, the root at 2.75.
    const TTreeData& t = info.MyOriTreeList->Items(0);
    EXPECT_DOUBLE_EQ(t.GetBLen(0), 2);
    EXPECT_DOUBLE_EQ(t.GetBLen(3 + ab), 0.75);
    EXPECT_DOUBLE_EQ(t.GetBLen(2), 2.75);
}

INSTANTIATE_TEST_SUITE_P(Runs, AnalysisInfoRelTime,
                         ::testing::Values(TRunCase{"Relative", false},
                                           TRunCase{"Calibrated", true}));

TEST(AnalysisInfoRelTimeFailures, WithoutATreeListTheRunFailsAndLeavesNoTable) {
    TAnalysisInfo info;
    TRelTimeBLenThread thread(info.TakeRelTimeData());
    RunToItsEnd(thread, info);
    EXPECT_FALSE(thread.Outcome().Completed());
    EXPECT_EQ(thread.Outcome().End, TRunEnd::Failed);
    EXPECT_EQ(thread.Outcome().Failure().Message, "The RelTime analysis has no tree.");
    EXPECT_TRUE(info.ResultTextTable.empty());
}

} // namespace
} // namespace zelk
