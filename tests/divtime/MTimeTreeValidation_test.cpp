/*
 * Checks the validation of divergence time calibrations on a small tree and pins exact message
 * texts, flags and side effects. The list tests fill a calibration list, hand it the tree through
 * SetInfo and then run either a single check or Validate, which joins the messages of the checks
 * that fail. The tree has to be handed over first, because the min/max and outgroup checks fail
 * without one. The progress tests drive the validator directly with a fake clock that moves a
 * fixed step at each reading, so the expected reports can be computed exactly.
 */
#include "divtime/MTimeTreeValidation.h"

#include <cmath>
#include <tuple>

#include <gtest/gtest.h>

#include "divtime/MCalibrationData.h"
#include "tests/divtime/DivTimeFixtures.h"
#include "trees/MTreeData.h"

namespace zelk {
namespace {

// ((a,b),((c,d),e)) with the outgroup a, b.
class CalibrationChecks : public ::testing::Test {
protected:
    CalibrationChecks() : Trees(TreeListOf("((a,b),((c,d),e));")) {
        Trees.Items(0).SetIsOutgroup(0, true);
        Trees.Items(0).SetIsOutgroup(1, true);
    }

    // The internal-first id of the MRCA of two taxa.
    std::int32_t Node(const std::string& x, const std::string& y) const {
        return Trees.FindMRCAByNames(x, y);
    }

    // A time of -1 stands for a bound that is not given: two entries with a minimum and -1 still
    // lack a maximum.
    void Add(const std::string& x, const std::string& y, double minTime, double maxTime) {
        List.Add(MakeCalibration({x, y, minTime, maxTime, Node(x, y)}, 5));
    }

    // Hands over the tree again before each run, so whatever a second call still sees, such as a
    // deselected entry or a raised flag, has survived SetInfo as well.
    std::string Validate() {
        List.SetInfo(5, &Trees);
        std::string message;
        Passed = List.Validate(message);
        return message;
    }

    // SetInfo gives List the address of Trees. Members are destroyed in reverse order, so with
    // Trees declared first the tree outlives the list.
    TTreeList Trees;
    TCalibrations List;
    bool Passed = false;
};

// The messages are compared as whole strings, so a change of wording or an extra line break in the
// validator fails these tests.
const std::string NeedBoth =
    "When calibrations are used, at least one minimum time and one maximum time are required";
const std::string MaxBelowMin = "Calibration(s) are invalid. At least one max time calibration is "
                                "less than the min time calibration of a descendent node";
const std::string Disregarded = "The following divergence time constraints were disregarded "
                                "because they refer to nodes in the outgroup cluster:";

TEST_F(CalibrationChecks, AnEmptyListHasOneMessage) {
    // An empty list also lacks a minimum and a maximum; the equality shows that no second message
    // is appended for that.
    EXPECT_EQ(Validate(), "No calibrations provided");
    EXPECT_FALSE(Passed);
    EXPECT_TRUE(List.CheckFlags.Contains(cfInvalidCalibration));
}

TEST_F(CalibrationChecks, BasicCheckNeedsAMinimumAndAMaximum) {
    Add("c", "d", 2, -1);
    Add("c", "e", 3, -1);
    EXPECT_EQ(Validate(), NeedBoth);
    EXPECT_FALSE(Passed);
}

TEST_F(CalibrationChecks, BasicCheckStopsAtTheFirstCalibrationWithBoth) {
    // The minimum of 10 lies above the maximum of 5, so this entry is invalid by itself, without
    // regard to the tree.
    Add("c", "d", 10, 5);
    Add("c", "e", 3, -1);
    std::string message;
    List.SetInfo(5, &Trees);
    EXPECT_FALSE(List.CheckBasic(message));
    // The check reports the copy it examined, which carries the derived
    // calibration name.
    TCalibrationTime copy;
    copy.Assign(List.GetItem(0));
    EXPECT_EQ(message, "Invalid calibration: " + copy.GetParamsText());
    EXPECT_NE(message.find("calibrationName='c-d-split'"), std::string::npos);
    // The check works on copies.
    EXPECT_TRUE(List.GetItem(0).IsValid);
    EXPECT_EQ(List.Validator().InvalidIndexes, (std::vector<std::int32_t>{0}));

    TCalibrations later;
    // The first entry has no maximum and is passed over, the second (2 to 4) has both bounds and
    // is valid, and the check ends there. The third, with 9 above 3, would fail but is not
    // reached. Only the first element spells out the tuple type; the others take it from there.
    for (auto [x, y, lo, hi] :
         {std::tuple{"c", "d", 1.0, -1.0}, {"c", "e", 2.0, 4.0}, {"a", "e", 9.0, 3.0}})
        later.Add(MakeCalibration({x, y, lo, hi, Node(x, y)}, 5));
    later.SetInfo(5, &Trees);
    EXPECT_TRUE(later.CheckBasic(message));
    EXPECT_TRUE(later.Validator().Flags.Contains(cfBasicCheckPassed));
    // Passing checks add nothing to the list's flags.
    EXPECT_TRUE(later.CheckFlags.Empty());
}

TEST_F(CalibrationChecks, AMaximumBelowADescendantsMinimumFails) {
    // Node c-e is an ancestor of c-d. It may be at most 5 old while its descendant must be at
    // least 8, which no set of node times can satisfy. With the maximum raised to 9 in the second
    // list, the two bounds fit.
    Add("c", "e", -1, 5);
    Add("c", "d", 8, -1);
    List.SetInfo(5, &Trees);
    std::string message;
    EXPECT_FALSE(List.CheckMinMax(message));
    EXPECT_EQ(message, MaxBelowMin);
    EXPECT_TRUE(List.CheckFlags.Contains(cfInvalidCalibration));

    TCalibrations fine;
    fine.Add(MakeCalibration({"c", "e", -1, 9, Node("c", "e")}, 5));
    fine.Add(MakeCalibration({"c", "d", 8, -1, Node("c", "d")}, 5));
    fine.SetInfo(5, &Trees);
    EXPECT_TRUE(fine.CheckMinMax(message));
    // The string still held the failure text of the first list, so a passing check clears it.
    EXPECT_EQ(message, "");
}

TEST_F(CalibrationChecks, MaximaFlowDownMinimaFlowUp) {
    Add("c", "e", -1, 5);
    Add("c", "d", 1, 20);
    List.SetInfo(5, &Trees);
    std::string message;
    EXPECT_TRUE(List.CheckMinMax(message));
    const TCalibrationsValidator& v = List.Validator();
    // The time arrays hold the 5 taxa first and the internal nodes after them, hence the offset of
    // 5 on the internal id.
    const auto cd = static_cast<std::size_t>(5 + Node("c", "d"));
    const auto ce = static_cast<std::size_t>(5 + Node("c", "e"));
    const auto root = static_cast<std::size_t>(5 + Node("a", "e"));
    // The maximum of 5 on c-e replaces the looser 20 on its descendant c-d, while the minimum of 1
    // on c-d rises to c-e and on to the root. A maximum does not rise, so the root keeps 0, which
    // means no maximum here.
    EXPECT_EQ(v.MaxTimes[cd], 5);
    EXPECT_EQ(v.MinTimes[ce], 1);
    EXPECT_EQ(v.MinTimes[root], 1);
    EXPECT_EQ(v.MaxTimes[root], 0);
}

TEST_F(CalibrationChecks, TheRootMayHoldTheOutgroupItsOwnNodeMayNot) {
    // The a-e node is the root and spans outgroup and ingroup alike, so its calibration is kept.
    // The a-b node holds outgroup taxa alone.
    Add("a", "e", 10, 20);
    Add("c", "d", 1, 2);
    EXPECT_EQ(Validate(), "");
    EXPECT_TRUE(Passed);

    TCalibrations one;
    one.Add(MakeCalibration({"a", "b", 3, 4, Node("a", "b")}, 5));
    one.SetInfo(5, &Trees);
    std::string message;
    EXPECT_FALSE(one.Validate(message));
    // The closing sentence appears because the only calibration was disregarded and none is left
    // to use.
    EXPECT_EQ(message, Disregarded + "\n" + one.GetItem(0).GetParamsText() + "\n" +
                           "Aborting analysis because all constraints are invalid. Try running the "
                           "analysis without using divergence time constraints");
    EXPECT_FALSE(one.GetItem(0).IsUsable());
    EXPECT_TRUE(one.CheckFlags.Contains(cfOutgroupCalibration));
    EXPECT_TRUE(one.CheckFlags.Contains(cfInvalidCalibration));
}

TEST_F(CalibrationChecks, AnOutgroupCalibrationAmongOthersIsDisregarded) {
    Add("a", "b", 3, 4);
    Add("c", "d", 1, 2);
    Add("a", "e", 10, 20);
    EXPECT_EQ(Validate(), Disregarded + "\n" + List.GetItem(0).GetParamsText());
    // Validate reports failure although two usable calibrations remain. The caller can tell this
    // from a fatal result by cfInvalidCalibration, which is raised only when none is left or
    // another check fails.
    EXPECT_FALSE(Passed);
    EXPECT_FALSE(List.GetItem(0).IsValid);
    EXPECT_FALSE(List.GetItem(0).IsSelected);
    EXPECT_TRUE(List.GetItem(1).IsUsable());
    EXPECT_FALSE(List.CheckFlags.Contains(cfInvalidCalibration));
    // A second run no longer sees it.
    EXPECT_EQ(Validate(), "");
    EXPECT_TRUE(Passed);
    // The flags stay.
    EXPECT_TRUE(List.CheckFlags.Contains(cfOutgroupCalibration));
}

TEST_F(CalibrationChecks, TwoFailuresAreJoinedByOneLineBreak) {
    Add("c", "e", -1, 5);
    // The missing-bounds message does not appear: the minimum and the maximum may come from
    // different calibrations, here 8 from c-d and 5 from c-e.
    Add("c", "d", 8, -1);
    Add("a", "b", 1, -1);
    const std::string message = Validate();
    const std::string outgroup = Disregarded + "\n" + List.GetItem(2).GetParamsText();
    EXPECT_EQ(message, MaxBelowMin + "\n" + outgroup);
}

TEST_F(CalibrationChecks, InvalidEntriesOnlyGrow) {
    Add("c", "d", 10, 5);
    Add("c", "e", 1, 2);
    List.SetInfo(5, &Trees);
    std::string message;
    List.CheckBasic(message);
    List.CheckBasic(message);
    // Each run appends the position of the failing entry without clearing or merging, so two runs
    // leave index 0 twice.
    EXPECT_EQ(List.Validator().InvalidIndexes, (std::vector<std::int32_t>{0, 0}));
    EXPECT_TRUE(List.Validator().Flags.Contains(cfInvalidCalibration));
}

TEST(CalibrationChecksWithoutATree, SayWhatIsMissing) {
    TCalibrations list;
    list.Add(MakeCalibration({"a", "b", 1, 2, 0}, 3));
    std::string message;
    EXPECT_FALSE(list.CheckMinMax(message));
    EXPECT_EQ(message, NoCheckTreeMessage);
    EXPECT_FALSE(list.CheckOutgroup(message));
    // The basic check compares only the bounds of the calibrations, so it passes without a tree.
    EXPECT_TRUE(list.CheckBasic(message));
    EXPECT_FALSE(list.Validate(message));
    // The min/max and outgroup checks each add the same text, so Validate goes on to the later
    // check after the earlier one has failed.
    EXPECT_EQ(message, std::string(NoCheckTreeMessage) + "\n" + NoCheckTreeMessage);
    EXPECT_TRUE(list.CheckFlags.Contains(cfInvalidCalibration));
}

// ---- Progress -------------------------------------------------------------------

struct TThrottleCase {
    // Becomes part of the test name, so labels must be unique and cannot hold a dot; 499.4 is
    // written 499_4.
    std::string Label;
    double StepMs;
    // Number of clock readings from one report to the next.
    std::int32_t Every;
};

// GoogleTest finds this overload by argument lookup and prints the label instead of the raw bytes
// of the struct.
void PrintTo(const TThrottleCase& c, std::ostream* os) {
    *os << c.Label;
}

class ValidationProgress : public ::testing::TestWithParam<TThrottleCase> {};

TEST_P(ValidationProgress, ReachesTheReporterAtMostEvery500Ms) {
    // A caterpillar of 41 taxa: 40 internal nodes.
    std::string newick = "t0";
    for (int k = 1; k <= 40; ++k)
        newick = "(" + newick + ",t" + std::to_string(k) + ")";
    const TTreeList trees = TreeListOf(newick + ";");
    TCalibrationsValidator v;
    using TClock = std::chrono::steady_clock;
    TClock::time_point now = TClock::time_point(std::chrono::hours(1));
    const auto step = std::chrono::duration_cast<TClock::duration>(
        std::chrono::duration<double, std::milli>(GetParam().StepMs));
    // The clock moves before it returns, so two successive readings differ by exactly one step.
    v.Clock = [&] { return now += step; };
    std::vector<std::pair<std::int32_t, std::string>> reports;
    v.Progress = [&](std::int32_t percent, const std::string& status) {
        reports.emplace_back(percent, status);
        // Returning false lets the check run on to its end.
        return false;
    };
    v.SetData(trees.Items(0), {});
    std::string message;
    ASSERT_TRUE(v.CheckOutgroup(message));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), std::make_pair(0, std::string("Validating outgroup constraint")));
    // The start takes one reading of the clock; node i takes the next.
    std::vector<std::int32_t> expected;
    const std::int32_t every = GetParam().Every;
    // With 100 ms steps the fifth node is the first at 500 ms. Its position is 4, so it reports 4
    // / 40, or 10 percent, and the count starts again from there.
    for (std::int32_t position = 0; position < 40; ++position)
        if ((position + 1) % every == 0)
            expected.push_back(static_cast<std::int32_t>(std::lround(position / 40.0 * 100)));
    std::vector<std::int32_t> got;
    // The first report comes from the start of the check, not from a node, and was tested above.
    for (std::size_t i = 1; i < reports.size(); ++i) {
        got.push_back(reports[i].first);
        EXPECT_EQ(reports[i].second, "Validating outgroup constraint");
    }
    EXPECT_EQ(got, expected);
}

// Elapsed time counts in rounded milliseconds: 499.6 becomes 500 and reports at each node, while
// 499.4 becomes 499 and has to wait for the second node, at 998.8 ms.
INSTANTIATE_TEST_SUITE_P(Table, ValidationProgress,
                         ::testing::Values(TThrottleCase{"Every100Ms", 100, 5},
                                           TThrottleCase{"Rounded499_4", 499.4, 2},
                                           TThrottleCase{"Rounded499_6", 499.6, 1}),
                         [](const auto& info) { return info.param.Label; });

TEST(ValidationProgressMinMax, CountsVisitedInternalNodes) {
    const TTreeList trees = TreeListOf("((a,b),((c,d),e));");
    TCalibrationsValidator v;
    using TClock = std::chrono::steady_clock;
    TClock::time_point now{};
    // A step of one second is beyond the 500 ms limit, so no report is held back.
    v.Clock = [&] { return now += std::chrono::seconds(1); };
    std::vector<std::int32_t> percents;
    v.Progress = [&](std::int32_t percent, const std::string& status) {
        if (status == "Validating min/max times")
            percents.push_back(percent);
        return false;
    };
    v.SetData(trees.Items(0), {});
    std::string message;
    EXPECT_TRUE(v.CheckMinMax(message));
    // Four internal nodes give steps of 25 percent. The node just visited is counted here, so the
    // last report reaches 100, unlike in the outgroup check.
    EXPECT_EQ(percents, (std::vector<std::int32_t>{0, 25, 50, 75, 100}));
}

} // namespace
} // namespace zelk
