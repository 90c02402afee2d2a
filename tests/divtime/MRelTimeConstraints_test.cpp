/*
 * Checks how calibration bounds turn relative node heights into divergence times. A minimum or
 * maximum divided by its node's height gives a ratio; the largest ratio from the minima and the
 * smallest from the maxima enclose the time factor, and the heights are refitted when these cross
 * or when there are only minima. The fixture computes the relative times first, then lets a test
 * write bounds straight into the analyzer's arrays before applying them. The later tests start
 * from calibration objects instead and go through the full runs, which also fill the text table
 * and the node labels. Small trees keep the expected numbers workable by hand.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "core/ZelkUtils_NV.h"
#include "divtime/MRelTimeAnalyzer.h"
#include "tests/divtime/DivTimeFixtures.h"
#include "trees/MTreeData.h"

namespace zelk {
namespace {

// Node ids are signed while vectors index with an unsigned type; a negative id would wrap to a
// huge index, so pass valid ids only.
std::size_t At(std::int32_t i) {
    return static_cast<std::size_t>(i);
}

// EXPECT_NEAR takes double arguments, so the long double results are narrowed before they are
// compared within a tolerance.
double D(long double x) {
    return static_cast<double>(x);
}

// The relative times of a tree, ready for constraints.
class Constraints : public ::testing::Test {
protected:
    // Must run before Node, Min, Max or Height, which depend on the list, the computed nodes and
    // the array sizes set here. The two arrays get one entry per node, tips included, and zero
    // stands for no bound.
    void Relative(const std::string& newick) {
        List = TreeListOf(newick);
        ASSERT_NE(Analyzer.ComputeRelativeTimes(List.Items(0)), nullptr);
        Analyzer.MinTimes.assign(At(Analyzer.NoOfNodes()), 0);
        Analyzer.MaxTimes.assign(At(Analyzer.NoOfNodes()), 0);
    }
    // Tips take the ids from 0 up to the taxon count, and internal nodes follow. The MRCA lookup
    // counts internal nodes only, hence the offset: with three taxa, internal node 0 has id 3.
    std::int32_t Node(const std::string& a, const std::string& b) const {
        return List.NoOfOTUs() + List.FindMRCAByNames(a, b);
    }
    long double& Min(std::int32_t node) { return Analyzer.MinTimes[At(node)]; }
    long double& Max(std::int32_t node) { return Analyzer.MaxTimes[At(node)]; }
    long double Height(std::int32_t node) { return Analyzer.GetNode(node)->Height; }
    // Passes the analyzer's own arrays, so minima propagated towards the root can be read back
    // through Min afterwards.
    std::unique_ptr<TTreeData> Apply() {
        return Analyzer.ApplyConstraints(Analyzer.MinTimes, Analyzer.MaxTimes);
    }

    TTreeList List;
    TRelTimeAnalyzer Analyzer;
};

// The ratios are 10 / 2 = 5 and 20 / 2 = 10. They do not cross, so the factor is their midpoint
// 7.5 and the relative bounds are 10 / 7.5 and 20 / 7.5.
TEST_F(Constraints, OneNodeBetweenTenAndTwenty) {
    Relative("((A:1,B:4):1,D:2.5);");
    const std::int32_t ab = Node("A", "B");
    ASSERT_EQ(Height(ab), 2);
    Min(ab) = 10;
    Max(ab) = 20;
    const auto result = Apply();
    EXPECT_EQ(Analyzer.MinTimeFactor, 5);
    EXPECT_EQ(Analyzer.MaxTimeFactor, 10);
    EXPECT_EQ(Analyzer.TimeFactor, 7.5L);
    EXPECT_EQ(Height(ab) * Analyzer.TimeFactor, 15);
    EXPECT_NEAR(D(Analyzer.GetBounds(ab)->MinRelTime), 4.0 / 3, 1e-15);
    EXPECT_NEAR(D(Analyzer.GetBounds(ab)->MaxRelTime), 8.0 / 3, 1e-15);
    // No refit: the relative times stand.
    EXPECT_EQ(result->GetBLen(ab), 0.75);
    // The result's branch lengths are durations in relative time: A is a tip under AB at height 2,
    // so its length is 2 and not the input's 1.
    EXPECT_EQ(result->GetBLen(0), 2);
}

TEST_F(Constraints, NoSingleFactorRefitsTheHeights) {
    // Heights: AB 2, CD 4, root 6. Minimum 10 on AB and maximum 12 on CD give
    // lo = 5 and hi = 3.
    Relative("((A:1,B:4):3,(C:2,D:8):3);");
    const std::int32_t ab = Node("A", "B"), cd = Node("C", "D"), root = Node("A", "D");
    ASSERT_EQ(Height(ab), 2);
    ASSERT_EQ(Height(cd), 4);
    ASSERT_EQ(Height(root), 6);
    Min(ab) = 10;
    Max(cd) = 12;
    const auto result = Apply();
    // The fit lifts AB to its bound 2.5 and lowers CD to 3; their lineages
    // reach 7.5 and 4.5 at the root, whose height becomes their geometric
    // mean; then the root is scaled to 1.
    const long double x = std::sqrt(7.5L * 4.5L);
    EXPECT_EQ(Height(root), 1);
    EXPECT_NEAR(D(Height(ab)), D(2.5L / x), 1e-15);
    EXPECT_NEAR(D(Height(cd)), D(3 / x), 1e-15);
    // Both ratios are taken again from the refitted heights: 10 / (2.5 / x) and 12 / (3 / x) are
    // each 4x. The limits now meet, so one factor puts AB exactly on its minimum and CD exactly on
    // its maximum.
    EXPECT_NEAR(D(Analyzer.MinTimeFactor), D(4 * x), 1e-13);
    EXPECT_NEAR(D(Analyzer.MaxTimeFactor), D(4 * x), 1e-13);
    EXPECT_NEAR(D(Height(ab) * Analyzer.TimeFactor), 10, 1e-12);
    EXPECT_NEAR(D(Height(cd) * Analyzer.TimeFactor), 12, 1e-12);
    EXPECT_NEAR(result->GetBLen(ab), D(1 - 2.5L / x), 1e-15);
    // The rates are set afresh: length over duration.
    EXPECT_NEAR(D(Analyzer.GetNode(0)->Rate), D(x / 2.5L), 1e-14);
}

// The bounds are kept beside the nodes: a refit scales them with the
// heights, a copy takes them, and a new tree starts without them.
TEST_F(Constraints, TheBoundsGoWithACopyAndANewTreeClearsThem) {
    Relative("((A:1,B:4):3,(C:2,D:8):3);");
    const std::int32_t ab = Node("A", "B"), cd = Node("C", "D");
    Min(ab) = 10;
    Max(cd) = 12;
    Apply();
    // AB was lifted to its minimum and CD lowered to its maximum.
    EXPECT_NEAR(D(Analyzer.GetBounds(ab)->MinRelTime), D(Height(ab)), 1e-15);
    EXPECT_NEAR(D(Analyzer.GetBounds(cd)->MaxRelTime), D(Height(cd)), 1e-15);
    EXPECT_EQ(Analyzer.GetBounds(0)->MinRelTime, 0);
    TRelTimeAnalyzer copy;
    copy.Assign(Analyzer);
    for (std::int32_t i = 0; i < Analyzer.NoOfNodes(); ++i) {
        EXPECT_EQ(copy.GetBounds(i)->MinRelTime, Analyzer.GetBounds(i)->MinRelTime) << i;
        EXPECT_EQ(copy.GetBounds(i)->MaxRelTime, Analyzer.GetBounds(i)->MaxRelTime) << i;
    }
    // Computing the same tree again is enough to reset the bounds; values left from the previous
    // constraints would otherwise be read as belonging to the new heights.
    ASSERT_NE(Analyzer.ComputeRelativeTimes(List.Items(0)), nullptr);
    EXPECT_EQ(Analyzer.GetBounds(ab)->MinRelTime, 0);
    EXPECT_EQ(Analyzer.GetBounds(cd)->MaxRelTime, 0);
    // An id just outside either end of the node range yields null, so callers can test the
    // pointer.
    EXPECT_EQ(Analyzer.GetBounds(-1), nullptr);
    EXPECT_EQ(Analyzer.GetBounds(Analyzer.NoOfNodes()), nullptr);
}

// With no maximum, hi stays 0 and the provisional factor is the midpoint of 5 and 0, which is 2.5.
// After the refit a midpoint would halve the times, so the factor is lo itself: 10 / (4 / x) =
// 2.5x.
TEST_F(Constraints, OnlyMinimaRefitWithoutUpperBoundsAndTakeLo) {
    Relative("((A:1,B:4):3,(C:2,D:8):3);");
    const std::int32_t ab = Node("A", "B"), cd = Node("C", "D");
    Min(ab) = 10;
    Apply();
    // AB rises to 4 (its bound 10 / 2.5), reaching 12 at the root; CD stays
    // at 4, reaching 6: the root's height is sqrt(72). The root kept its old
    // height only on CD's side, so that subtree follows the root by
    // sqrt(72) - 6, spread in proportion: CD ends at 4 sqrt(72) / 6, which
    // is 2/3 once the root is scaled to 1.
    const long double x = std::sqrt(72.0L);
    EXPECT_NEAR(D(Height(ab)), D(4 / x), 1e-15);
    EXPECT_NEAR(D(Height(cd)), 2.0 / 3, 1e-15);
    EXPECT_EQ(Analyzer.MaxTimeFactor, 0);
    EXPECT_EQ(Analyzer.TimeFactor, Analyzer.MinTimeFactor);
    EXPECT_NEAR(D(Analyzer.TimeFactor), D(2.5L * x), 1e-13);
}

// An ancestor is at least as old as its descendant, so AB's minimum 8 is carried up to the root,
// where it exceeds the maximum 5. The conflict is found before any height is changed.
TEST_F(Constraints, AMaximumBelowADescendantsMinimumIsInvalid) {
    Relative("((A:1,B:4):3,(C:2,D:8):3);");
    const std::int32_t ab = Node("A", "B"), root = Node("A", "D");
    Max(root) = 5;
    Min(ab) = 8;
    const long double before = Height(ab);
    try {
        Apply();
        // Reached only when nothing was thrown; without it the test would pass silently in that
        // case.
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid divergence time constraints");
    }
    EXPECT_EQ(Height(ab), before);
    // The arrays keep the propagated values.
    EXPECT_EQ(Min(root), 8);
}

// The only bound sits on a node of height 0, where no ratio can be formed. The root has a height
// above zero but no bound, since a maximum is not passed up to ancestors.
TEST_F(Constraints, NoPositiveRatioIsAClearErrorAndChangesNothing) {
    Relative("((A:0,B:0):1,C:1);");
    const std::int32_t ab = Node("A", "B");
    ASSERT_EQ(Height(ab), 0);
    Max(ab) = 4;
    // Marker values: if the call wrote bounds or the factor before detecting the error, these
    // would no longer be found below.
    Analyzer.GetBounds(ab)->MinRelTime = 0.5;
    Analyzer.TimeFactor = 9;
    try {
        Apply();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "The divergence time constraints give no time factor: no "
                               "calibrated internal node has a height above zero.");
    }
    EXPECT_EQ(Analyzer.GetBounds(ab)->MinRelTime, 0.5);
    EXPECT_EQ(Analyzer.TimeFactor, 9);
    // Nothing calibrated at all: the same.
    Max(ab) = 0;
    EXPECT_THROW(Apply(), Exception);
}

// Three taxa make five nodes, so arrays of three entries do not fit. An analyzer that holds no
// tree refuses them as well.
TEST_F(Constraints, ArraysOfAnotherSizeAreRefused) {
    Relative("((A:1,B:4):1,D:2.5);");
    TDivTimesArray shortMin(3, 0), shortMax(3, 0);
    EXPECT_THROW(Analyzer.ApplyConstraints(shortMin, shortMax), Exception);
    TRelTimeAnalyzer empty;
    EXPECT_THROW(empty.ApplyConstraints(shortMin, shortMax), Exception);
}

// ---- The run forms and the table --------------------------------------------------

std::string R(const std::string& s, std::size_t w) {
    return std::string(w - s.size(), ' ') + s;
}

TEST(DivTimeTable, GoldenLinesWithAndWithoutCoverage) {
    TTreeList list = TreeListOf("((A:1,B:4):1,D:2.5);");
    // Coverage is indexed by internal node, so 0 is AB and prints as 95.30%. The root is left
    // unset and prints 0.00%.
    list.Items(0).SetDataCoverage(0, 0.953);
    TCalibrations calibrations;
    calibrations.Add(MakeCalibration({"A", "B", 10, 20, 0, "ab-cal"}, 3));
    // Both passes share one calibration set, so the node id must still be 3 after the second run
    // and not be offset again.
    for (const bool coverage : {true, false}) {
        TRelTimeAnalyzer analyzer;
        analyzer.NoDataCoverage = !coverage;
        // The leftover line must vanish, because a run replaces the table's contents instead of
        // appending to them.
        std::vector<std::string> table{"old line"};
        const auto result =
            analyzer.ComputeBLenDivTimes(list.Items(0), table, {"A", "B", "D"}, calibrations);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(calibrations.GetItem(0).TreeNodeID, 3);
        // Internal rows have a tab before the coverage column, while tip rows put the padded dash
        // directly after the DivTime field.
        const std::string cov = coverage ? "\t" : "";
        // Printed ids start at 1, so AB, id 3 in code, shows as 4. The times are height times the
        // factor 7.5: 2 gives 15 and 2.75 gives 20.625. Tips have a rate but no time, and the
        // uncalibrated root is labelled with a dash.
        const std::vector<std::string> expected{
            "NodeLabel      \tNodeId\t  Des1\t  Des2\t" + R("RelTime", 16) + "\t" + R("Rate", 16) +
                "\t" + R("DivTime", 16) + (coverage ? "\tData Coverage" : ""),
            "A              \t     1\t     -\t     -\t" + R("-", 16) + "\t" + R("0.500000", 16) +
                "\t" + R("-", 16) + (coverage ? R("-", 13) : ""),
            "B              \t     2\t     -\t     -\t" + R("-", 16) + "\t" + R("2.000000", 16) +
                "\t" + R("-", 16) + (coverage ? R("-", 13) : ""),
            "D              \t     3\t     -\t     -\t" + R("-", 16) + "\t" + R("1.000000", 16) +
                "\t" + R("-", 16) + (coverage ? R("-", 13) : ""),
            "ab-cal         \t     4\t     1\t     2\t" + R("2.000000", 16) + "\t" +
                R("1.000000", 16) + "\t" + R("15.000000", 16) + cov +
                (coverage ? R("95.30", 13) + "%" : ""),
            "-              \t     5\t     4\t     3\t" + R("2.750000", 16) + "\t" +
                R("1.000000", 16) + "\t" + R("20.625000", 16) + cov +
                (coverage ? R("0.00", 13) + "%" : "")};
        EXPECT_EQ(table, expected) << coverage;
    }
}

TEST(DivTimeRuns, LeastSquaresFormLabelsTheCalibratedNodes) {
    const TTreeList list = TreeListOf("((A:1,B:4):3,(C:2,D:8):3);");
    TCalibrations calibrations;
    auto byTaxa = MakeCalibration({"A", "B", 10, 30}, 4);
    // This calibration is given by its taxon indices rather than a node number; the run resolves
    // the pair to AB's node.
    byTaxa->SetTaxonAIndex(0);
    byTaxa->SetTaxonBIndex(1);
    byTaxa->MRCAName = "AB fossil";
    calibrations.Add(std::move(byTaxa));
    calibrations.Add(MakeCalibration({"", "", 0.5, 0.5, 2, "C", true}, 4));
    // A node outside the tree is skipped.
    calibrations.Add(MakeCalibration({"x", "y", -1, 40, 99}, 4));
    TRelTimeAnalyzer analyzer;
    std::vector<std::string> table, labels{"stale"};
    const auto result =
        analyzer.ComputeLSDivTimes(list.Items(0), table, list.OTUNames, labels, calibrations);
    ASSERT_NE(result, nullptr);
    const std::int32_t ab = list.FindMRCAByNames("A", "B");
    EXPECT_EQ(calibrations.GetItem(0).NodeID(), ab);
    // One label per node, four tips and three internal nodes, replacing the stale entry. Tip C
    // keeps its dash although it has a sampling time.
    std::vector<std::string> expected(7, "-");
    expected[At(4 + ab)] = "AB fossil";
    EXPECT_EQ(labels, expected);
    ASSERT_EQ(table.size(), 8u);
    // Row 0 is the header, so the row of a node is its id plus one: 1 + 4 + ab.
    EXPECT_EQ(table[At(5 + ab)].substr(0, 15), "AB fossil      ");
    // AB's bounds 10 and 30 over its height 2 give lo = 5 and hi = 15 (the
    // tip's 0.5 reaches CD and the root, below lo): the factor 10.
    EXPECT_EQ(analyzer.MinTimeFactor, 5);
    EXPECT_EQ(analyzer.MaxTimeFactor, 15);
    EXPECT_EQ(analyzer.GetNode(4 + ab)->Height * analyzer.TimeFactor, 20);
}

// A bound of -1 means none, so the second calibration sets only a maximum on the root. The first
// one gives tip C the fixed time 3.
TEST(DivTimeRuns, BranchLengthFormPlacesSamplingTimesOnTheirTaxa) {
    const TTreeList list = TreeListOf("((A:1,B:4):3,(C:2,D:8):3);");
    TCalibrations calibrations;
    calibrations.Add(MakeCalibration({"", "", 3, 3, 2, "C", true}, 4));
    calibrations.Add(MakeCalibration({"A", "D", -1, 60, list.FindMRCAByNames("A", "D")}, 4));
    TRelTimeAnalyzer analyzer;
    std::vector<std::string> table;
    ASSERT_NE(analyzer.ComputeBLenDivTimes(list.Items(0), table, list.OTUNames, calibrations),
              nullptr);
    EXPECT_EQ(calibrations.GetItem(0).TreeNodeID, 2);
    // The tip's time reaches its ancestors; the root keeps its maximum.
    const std::int32_t cd = 4 + list.FindMRCAByNames("C", "D");
    const std::int32_t root = 4 + list.FindMRCAByNames("A", "D");
    EXPECT_EQ(analyzer.MinTimes[At(2)], 3);
    EXPECT_EQ(analyzer.MinTimes[At(cd)], 3);
    EXPECT_EQ(analyzer.MinTimes[At(root)], 3);
    EXPECT_EQ(analyzer.MaxTimes[At(root)], 60);
    // lo = 3 / 4 on CD; hi = 60 / 6 on the root.
    EXPECT_EQ(analyzer.MinTimeFactor, 0.75L);
    EXPECT_EQ(analyzer.MaxTimeFactor, 10);
    // CD only inherits the tip's time and has no calibration of its own, hence the dash. The
    // root's calibration has no name, so its two taxa are joined into one.
    EXPECT_EQ(table[At(1 + cd)].substr(0, 2), "- ");
    EXPECT_EQ(table[At(1 + root)].substr(0, 6), "A-D   ");
}

// CD's minimum 8 is passed up to the root and contradicts its maximum 5. The further cases supply
// two names for four taxa and a tree built without branch lengths.
TEST(DivTimeRuns, ErrorsAreRaisedWithTheirMessage) {
    const TTreeList list = TreeListOf("((A:1,B:4):3,(C:2,D:8):3);");
    TCalibrations calibrations;
    calibrations.Add(MakeCalibration({"A", "D", -1, 5, list.FindMRCAByNames("A", "D")}, 4));
    calibrations.Add(MakeCalibration({"C", "D", 8, -1, list.FindMRCAByNames("C", "D")}, 4));
    TRelTimeAnalyzer analyzer;
    std::vector<std::string> table, labels;
    try {
        analyzer.ComputeBLenDivTimes(list.Items(0), table, list.OTUNames, calibrations);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid divergence time constraints");
    }
    EXPECT_THROW(analyzer.ComputeLSDivTimes(list.Items(0), table, {"A", "B"}, labels, calibrations),
                 Exception);
    TTreeData noLengths(4, false, false, false);
    EXPECT_THROW(analyzer.ComputeBLenDivTimes(noLengths, table, list.OTUNames, calibrations),
                 Exception);
    // None of the failed runs left any rows in the table.
    EXPECT_TRUE(table.empty());
}

TEST(DivTimeRuns, CalibrationNamesForNodes) {
    TRelTimeAnalyzer analyzer;
    TCalibrations calibrations;
    calibrations.Add(MakeCalibration({"a", "b", 1, 2, 0}, 3));
    // The lookup goes by this id, so it needs no computed tree. Setting it by hand to 4 moves the
    // name to that node and leaves node 3 with the dash.
    calibrations.GetItem(0).TreeNodeID = 4;
    EXPECT_EQ(analyzer.CalibrationNameForNode(calibrations, 4), "a-b");
    EXPECT_EQ(analyzer.CalibrationNameForNode(calibrations, 3), "-");
}

} // namespace
} // namespace zelk
