// The node tables' text made from the analyzer's values: golden lines worked
// by hand, the label widths, the columns with and without bootstrap errors,
// the time cells of outgroup lineages and of a sampling-time scale, and the
// NaN rules.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ZelkUtils_NV.h"
#include "launch/MLNodeTables.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "tests/likelihood/TableAnalyzer.h"

namespace zelk::test {
namespace {

const std::vector<std::string> Names = {"Alpha", "Beta", "Gamma", "Delta"};
// Labels count internal nodes only: entry 0 belongs to the node printed as id 5, entry 1 to id 6.
const std::vector<std::string> Labels = {"Homo-Pan", "", "root"};

// The timetree's and the clock tree's lines of the analyzer's values.
void RelTimeTable(TMLTreeAnalyzer& a, std::vector<std::string>& lines,
                  const std::vector<std::string>& names, const std::vector<std::string>* labels) {
    MakeNodeTableLines(lines, a.RelTimeTableValues(), names, labels);
}
void ClockTreeTable(const TMLTreeAnalyzer& a, std::vector<std::string>& lines,
                    const std::vector<std::string>& names, const std::vector<std::string>* labels) {
    MakeNodeTableLines(lines, a.ClockTreeTableValues(), names, labels);
}

// Splits at tabs and keeps the padding, since the tests compare cell widths as well as values. Two
// tabs in a row give an empty cell, and an empty line gives one empty cell.
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells(1);
    for (const char c : line) {
        if (c == '\t')
            cells.emplace_back();
        else
            cells.back() += c;
    }
    return cells;
}

TEST(MLNodeTables, RelTimeLinesAsWorkedByHand) {
    auto a = TableAnalyzer();
    // The old entry must vanish: the size of 8 below is the header plus seven nodes, with nothing
    // left in front.
    std::vector<std::string> lines = {"stale"};
    RelTimeTable(*a, lines, Names, &Labels);
    // ASSERT stops the test here, because the indexed reads below need all eight lines.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "NodeLabel      \tNodeId\t  Des1\t  Des2\t         RelTime\t "
                        "StdErr(RelTime)\t            Rate\t         DivTime\t        "
                        "CI_Lower\t        CI_Upper\tData Coverage");
    EXPECT_EQ(lines[1], "Alpha          \t     1\t     -\t     -\t               -\t     "
                        "          -\t       0.1234568\t               -\t               -\t "
                        "              -\t            -");
    // A rate of exactly 0 in the scientific form.
    EXPECT_EQ(lines[2], "Beta           \t     2\t     -\t     -\t               -\t     "
                        "          -\t       0.000e+00\t               -\t               -\t "
                        "              -\t            -");
    // Height 0.25 with standard error 0.02 and factor 10: 2.5, 2.5 -/+ 1.96 x 0.2.
    EXPECT_EQ(lines[5], "Homo-Pan       \t     5\t     1\t     2\t       0.2500000\t       "
                        "0.0200000\t       1.0000000\t       2.5000000\t        2.108000\t      "
                        "  2.892000\t        50.00%");
    // An empty label reads "-".
    EXPECT_EQ(Cells(lines[6])[0], "-              ");
    EXPECT_EQ(Cells(lines[0]).size(), 11u);
}

TEST(MLNodeTables, BootstrapErrorsAddTheRateErrorColumn) {
    auto a = TableAnalyzer();
    // The extra column goes in right after Rate, so the time cells that started at index 7 now
    // start at 8.
    a->IsBootstrapped = true;
    std::vector<std::string> lines;
    RelTimeTable(*a, lines, Names, nullptr);
    const auto header = Cells(lines[0]);
    ASSERT_EQ(header.size(), 12u);
    EXPECT_EQ(header[7], "    StdErr(Rate)");
    EXPECT_EQ(Cells(lines[1])[7], "       0.0100000");
    // Without labels every internal node reads "-".
    EXPECT_EQ(Cells(lines[5])[0], "-              ");
}

TEST(MLNodeTables, OutgroupLineagesHaveNoTimesAndASamplingScaleSwapsTheBounds) {
    auto a = TableAnalyzer();
    // Node[2] is the tip Gamma. Flagging it blanks the times of two internal nodes below, while
    // the node joining Alpha and Beta keeps its own.
    a->MLTree->Node[2]->IsOutgroup = true;
    a->MLTree->HasTimeScale = true;
    a->MLTree->TimeOffset = 2010;
    // With a negative factor a greater height gives an earlier date: 2010 - 10 x 0.25 = 2007.5.
    // The height's upper bound, 2.892 in scaled units, becomes the lower date 2007.108, so the
    // bounds must be exchanged to keep CI_Lower the smaller.
    a->MLTree->TimeFactor = -10;
    std::vector<std::string> lines;
    RelTimeTable(*a, lines, Names, &Labels);
    const auto n4 = Cells(lines[5]);
    EXPECT_EQ(n4[7], "    2007.5000000");
    EXPECT_EQ(n4[8], "     2007.108000");
    EXPECT_EQ(n4[9], "     2007.892000");
    for (const std::size_t line : {6u, 7u}) { // node 5 and the root
        const auto cells = Cells(lines[line]);
        for (std::size_t c = 7; c < 10; ++c) {
            EXPECT_EQ(cells[c], "               -");
        }
    }
}

// Longest is the length of the name given to the second tip, Label that of the single node label,
// and Width the expected size of the first cell.
struct TWidthCase {
    std::size_t Longest;
    std::size_t Label;
    std::size_t Width;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TWidthCase. A failing case then shows its lengths, such as "120 / 130".
void PrintTo(const TWidthCase& c, std::ostream* os) {
    *os << c.Longest << " / " << c.Label;
}

class LabelWidths : public ::testing::TestWithParam<TWidthCase> {};

TEST_P(LabelWidths, FollowTheLongestNameAndTheNodeLabels) {
    const TWidthCase& c = GetParam();
    auto a = TableAnalyzer();
    std::vector<std::string> names = Names;
    names[1] = std::string(c.Longest, 'n');
    const std::vector<std::string> labels = {std::string(c.Label, 'L')};
    std::vector<std::string> lines;
    RelTimeTable(*a, lines, names, &labels);
    // The header is included, so the column stays aligned from the first line to the last.
    for (const std::string& line : lines) {
        EXPECT_EQ(Cells(line)[0].size(), c.Width);
    }
    // A name is cut only if it exceeds the column: 120 characters in a width of 100 must show the
    // mark, while a label of 130 widens the column enough for the same name.
    if (c.Longest > c.Width) {
        EXPECT_NE(Cells(lines[2])[0].find("[...]"), std::string::npos);
    }
}

// Names up to 14 characters fit the least width of 15. Longer ones add 3, as 15 gives 18 and 100
// gives 103, but a name of 120 is held to 100. A label of 130 goes past that limit.
INSTANTIATE_TEST_SUITE_P(Widths, LabelWidths,
                         ::testing::Values(TWidthCase{14, 1, 15}, TWidthCase{15, 1, 18},
                                           TWidthCase{40, 1, 43}, TWidthCase{100, 1, 103},
                                           TWidthCase{120, 1, 100}, TWidthCase{120, 130, 130}),
                         [](const auto& info) {
                             // Test names must be unique and free of punctuation; the index keeps
                             // them apart even if two cases share a width. The fifth case is
                             // "w100_4".
                             return "w" + std::to_string(info.param.Width) + "_" +
                                    std::to_string(info.index);
                         });

TEST(MLNodeTables, ANaNRaisesAndKeepsTheLinesSoFarExceptTheClockTablesHeightError) {
    auto a = TableAnalyzer();
    TMLNodeTable values = a->RelTimeTableValues();
    // Set in the copied values, not in the analyzer, so the error arises while the lines are being
    // written.
    values.Nodes[2].Rate = std::numeric_limits<long double>::quiet_NaN();
    std::vector<std::string> lines;
    try {
        MakeNodeTableLines(lines, values, Names, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "A calculated value is NAN (Not a Number)");
    }
    EXPECT_EQ(lines.size(), 3u); // the header and the first two tips
    auto b = TableAnalyzer();
    b->MLTree->Node[4]->vh = std::numeric_limits<long double>::quiet_NaN();
    // Here the same kind of value in column 5 is written as text and nothing is thrown. The three
    // lines left from above are replaced.
    ClockTreeTable(*b, lines, Names, nullptr);
    EXPECT_EQ(Cells(lines[5])[5], "             NAN");
}

TEST(MLNodeTables, AGlobalClockTableHasHeightsAndNoRates) {
    auto a = TableAnalyzer();
    a->SetClock(true, a->Settings().GlobalClockLevel);
    std::vector<std::string> lines;
    ClockTreeTable(*a, lines, Names, nullptr);
    EXPECT_EQ(lines[0], "NodeLabel      \tNodeId\t  Des1\t  Des2\t          Height\t  "
                        "StdErr(Height)\tData Coverage");
    EXPECT_EQ(Cells(lines[5]).size(), 7u);
    // Without the global clock the table has relative times and rates. Bootstrap errors bring it
    // to nine columns, three fewer than the timetree's twelve, as it has no DivTime or bounds.
    a->SetClock(false, a->Settings().GlobalClockLevel);
    a->IsBootstrapped = true;
    ClockTreeTable(*a, lines, Names, nullptr);
    const auto header = Cells(lines[0]);
    ASSERT_EQ(header.size(), 9u);
    EXPECT_EQ(header[4], "         RelTime");
    EXPECT_EQ(header[7], "    StdErr(Rate)");
    EXPECT_EQ(Cells(lines[1])[6], "       0.1234568");
}

TEST(MLNodeTables, TooFewNamesAreRefused) {
    auto a = TableAnalyzer();
    std::vector<std::string> lines = {"kept"};
    // Two names for four tips are refused before the output is touched, unlike the NaN case, where
    // the lines already written remain.
    EXPECT_THROW(RelTimeTable(*a, lines, {"a", "b"}, nullptr), Exception);
    EXPECT_EQ(lines, std::vector<std::string>{"kept"});
}

} // namespace
} // namespace zelk::test
