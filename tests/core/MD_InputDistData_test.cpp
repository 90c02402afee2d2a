/*
 * Checks the distance data set from its queries on used taxa through group means and exports to
 * the saved session. MakeData builds a data set from a short list of taxa and a lower triangle of
 * distances, and the tests then read it back through the methods under test. The data set shares
 * the global view state VS_DistDataExplorer, which decides which taxa are listed and how many rows
 * are filled, so the fixture creates it anew for each test. Failures come in two ways: group means
 * and saving throw, while an export shows a dialog and returns no value.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "core/BinaryStreamIO.h"
#include "core/MD_InputDistData.h"
#include "core/MVS_DistDataExplorer.h"
#include "core/MainWindowState.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkVerConsts.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

namespace {

// The defaults make {"a"} a visible taxon in use without a group, so the tables below spell out
// only what differs.
struct TTaxon {
    TTaxon(std::string name, std::string group = "", bool used = true, bool hidden = false)
        : Name(std::move(name)), Group(std::move(group)), Used(used), Hidden(hidden) {}
    std::string Name;
    std::string Group;
    bool Used;
    bool Hidden;
};

// A distance data set over the taxa, with the symmetric distances given as
// the lower triangle, row by row: d(1,0); d(2,0), d(2,1); ...
std::unique_ptr<TD_InputDistdata> MakeData(const std::vector<TTaxon>& taxa,
                                           const std::vector<double>& lower) {
    // n taxa need n * (n - 1) / 2 distances: 3 for three taxa, 6 for four. The diagonal stays 0.
    const auto n = static_cast<std::int32_t>(taxa.size());
    std::vector<std::vector<double>> rows(taxa.size(), std::vector<double>(taxa.size(), 0.0));
    std::size_t k = 0;
    for (std::size_t i = 1; i < taxa.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            // at() throws when the list is too short for the taxa. With three taxa d(2,1) is the
            // third value, index 2.
            rows[i][j] = lower.at(k);
            rows[j][i] = lower.at(k);
            ++k;
        }
    auto otus = std::make_unique<TAllOtuInfo>();
    otus->SetNoOfOtus(n);
    for (std::int32_t i = 0; i < n; ++i) {
        auto otu = std::make_unique<TOtuInfo>();
        const TTaxon& t = taxa[static_cast<std::size_t>(i)];
        otu->Id = i;
        otu->Name = t.Name;
        otu->GpName = t.Group;
        otu->IsUsed = t.Used;
        otu->IsHidden = t.Hidden;
        // The taxon holds a bare pointer into its row, so the row must neither be resized nor
        // copied elsewhere from here on.
        otu->Data = rows[static_cast<std::size_t>(i)].data();
        otus->SetOtu(i, std::move(otu));
    }
    auto data = std::make_unique<TD_InputDistdata>();
    data->SetNoOfOtus(n);
    // Moving the outer vector hands over the rows without moving their buffers, so the Data
    // pointers set above stay valid. Passing a copy would leave them pointing into the local rows,
    // which end with this function.
    data->SetOtuInfos(std::move(otus), std::move(rows));
    return data;
}

// Base of all tests here. The data set reads and writes the global view state, so it must exist
// before a data set is used, and a count or flag left by one test must not reach the next.
class DistDataTest : public ::testing::Test {
protected:
    void SetUp() override { VS_DistDataExplorer = std::make_unique<TVS_DistDataExplorer>(); }
    void TearDown() override { VS_DistDataExplorer.reset(); }
    // Records the dialogs shown during a test, so that error texts and help contexts can be
    // compared and an error that is only thrown can be told from one that is shown.
    TRecordingUI UI;
};

// ---- Queries -----------------------------------------------------------------------

TEST_F(DistDataTest, UsedListFollowsTheViewsChoiceOfTaxa) {
    auto data =
        MakeData({{"a"}, {"b", "", false}, {"c", "", true, true}, {"d"}}, {1, 2, 3, 4, 5, 6});
    // With the flag off the list takes every taxon, the one not in use and the hidden one
    // included, and the view's count stays at its initial -1.
    data->SetupOtuList();
    EXPECT_EQ(data->UsedOtuList().Values(), (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(VS_DistDataExplorer->NoOfTaxa, -1);

    VS_DistDataExplorer->Flag1 = true; // only the taxa in use
    data->SetupOtuList();
    EXPECT_EQ(data->UsedOtuList().Values(), (std::vector<std::int32_t>{0, 3}));
    EXPECT_EQ(VS_DistDataExplorer->NoOfTaxa, 2);
    // Positions index the used list, not the data set: position 1 holds taxon 3. The distance
    // below is therefore d(3,0), the fourth value given, which is 4.
    EXPECT_EQ(data->GetUsedOtuName(1), "d");
    // Starts as true so that the check below proves the call writes the flag.
    bool missing = true;
    EXPECT_DOUBLE_EQ(data->GetUsedDistance(1, 0, missing), 4.0);
    EXPECT_FALSE(missing);
}

TEST_F(DistDataTest, UsedPositionQueries) {
    auto data = MakeData({{"a", "G1"}, {"b", "", false}, {"c"}}, {0.5, MissingDistance, 0.25});
    TLongintList list;
    // The -1 sits at position 3, inside the list, so a bad entry is tested apart from a bad
    // position.
    for (const std::int32_t entry : {0, 1, 2, -1})
        list.Add(entry);
    data->SetUsedOtuList(list);

    struct TCase {
        std::int32_t Pos;
        std::string Name, Group;
        bool Used;
    };
    // A bad position gives empty texts and false instead of an error. Position 1 shows that a
    // taxon can be listed and still not be in use.
    for (const TCase& c : std::vector<TCase>{{0, "a", "G1", true},
                                             {1, "b", "", false},
                                             {3, "", "", false}, // negative entry
                                             {4, "", "", false}, // beyond the list
                                             {-1, "", "", false}}) {
        SCOPED_TRACE(c.Pos);
        EXPECT_EQ(data->GetUsedOtuName(c.Pos), c.Name);
        EXPECT_EQ(data->GetUsedOtuGroup(c.Pos), c.Group);
        EXPECT_EQ(data->IsUsedOtu(c.Pos), c.Used);
    }

    bool missing = false;
    EXPECT_DOUBLE_EQ(data->GetUsedDistance(2, 0, missing), MissingDistance);
    EXPECT_TRUE(missing);
    // The flag is still true from the call before, so false here shows that it is reset on each
    // call.
    EXPECT_DOUBLE_EQ(data->GetUsedDistance(2, 1, missing), 0.25);
    EXPECT_FALSE(missing);
    // Not below the diagonal: the marker, but not reported missing.
    EXPECT_DOUBLE_EQ(data->GetUsedDistance(0, 2, missing), MissingDistance);
    EXPECT_FALSE(missing);
    // Positions count from 0 and labels from 1.
    EXPECT_EQ(TD_InputDistdata::UsedOtuLabel(0), "1");
}

TEST_F(DistDataTest, MaxDistanceIgnoresInvalidDistances) {
    // Negative values and the missing marker do not take part in the maximum, and when no valid
    // distance is left it is 0.
    auto data = MakeData({{"a"}, {"b"}, {"c"}}, {0.5, -1.0, MissingDistance});
    data->CheckDistances();
    EXPECT_DOUBLE_EQ(data->MaxDistance(), 0.5);
    auto none = MakeData({{"a"}, {"b"}}, {MissingDistance});
    none->CheckDistances();
    EXPECT_DOUBLE_EQ(none->MaxDistance(), 0.0);
}

TEST_F(DistDataTest, MeanDistance) {
    struct TCase {
        const char* What;
        std::vector<TTaxon> Taxa;
        std::vector<double> Lower;
        double Mean;
    };
    // Only pairs of two used taxa with a valid distance count in both the sum and the divisor:
    // (0.2 + 0.4 + 0.6) / 3 = 0.4, but 0.2 / 1 when the other two are missing or negative.
    // All-zero distances and no valid pair both give 0, so the result alone cannot tell them
    // apart.
    const std::vector<TCase> cases = {
        {"valid pairs of used taxa", {{"a"}, {"b"}, {"c"}}, {0.2, 0.4, 0.6}, 0.4},
        {"missing and negative left out", {{"a"}, {"b"}, {"c"}}, {0.2, MissingDistance, -0.5}, 0.2},
        {"unused taxa left out", {{"a"}, {"b", "", false}, {"c"}}, {9.0, 0.3, 9.0}, 0.3},
        {"all distances zero", {{"a"}, {"b"}, {"c"}}, {0.0, 0.0, 0.0}, 0.0},
        {"no valid pair", {{"a"}, {"b"}}, {MissingDistance}, 0.0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        auto data = MakeData(c.Taxa, c.Lower);
        // The view's flag is off, so the list still holds the unused taxon; GetMeanDistance has to
        // skip it by itself.
        data->SetupOtuList();
        EXPECT_DOUBLE_EQ(data->GetMeanDistance(), c.Mean);
    }
}

TEST_F(DistDataTest, GetDistancesFillsTheLowerTriangleOfTheListedTaxa) {
    auto data = MakeData({{"a"}, {"b"}, {"c"}}, {1, 2, 3});
    // Listed in another order: c, a, b.
    const std::vector<TOtuInfo*> taxa = {data->OtuInfos()->Otu(2), data->OtuInfos()->Otu(0),
                                         data->OtuInfos()->Otu(1)};
    // GetDistances takes the number of rows to fill from the view, not from the length of the taxa
    // list.
    VS_DistDataExplorer->NoOfTaxa = 3;
    // The fill value -7 occurs in no data set here, so a cell that still holds it was not written.
    // The upper triangle must keep it.
    std::vector<std::vector<double>> cells(3, std::vector<double>(3, -7.0));
    std::vector<double*> rows = {cells[0].data(), cells[1].data(), cells[2].data()};
    data->GetDistances(rows, taxa);
    EXPECT_DOUBLE_EQ(cells[1][0], 2.0); // a-c
    EXPECT_DOUBLE_EQ(cells[2][0], 3.0); // b-c
    EXPECT_DOUBLE_EQ(cells[2][1], 1.0); // b-a
    EXPECT_DOUBLE_EQ(cells[0][1], -7.0);

    // Only as many rows as the view's taxa in use.
    VS_DistDataExplorer->NoOfTaxa = 2;
    std::vector<std::vector<double>> two(2, std::vector<double>(2, -7.0));
    // Three taxa are listed but only two rows are supplied, which is enough while the view counts
    // two.
    std::vector<double*> twoRows = {two[0].data(), two[1].data()};
    data->GetDistances(twoRows, taxa);
    EXPECT_DOUBLE_EQ(two[1][0], 2.0);

    try {
        data->GetDistances({}, taxa);
        FAIL() << "no matrix accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Caller function did not send enough memory.");
        EXPECT_EQ(e.HelpContext(), 0);
    }
    // The view now counts three taxa against two rows; the call must throw before it writes past
    // the rows given.
    VS_DistDataExplorer->NoOfTaxa = 3;
    EXPECT_THROW(data->GetDistances(twoRows, taxa), Exception);
}

// ---- Group means --------------------------------------------------------------------

// a1, a2 in A; b1, b2 in B (written "b" once: groups ignore case); c without a
// group and u unused both far from everyone.
std::unique_ptr<TD_InputDistdata> GroupData(double withinA) {
    //                  a1-a2    b1: a1   a2   b2: a1   a2   b1   c: ...          u: ...
    return MakeData(
        {{"a1", "A"}, {"a2", "A"}, {"b1", "B"}, {"b2", "b"}, {"c", ""}, {"u", "A", false}},
        {withinA, 0.5, 0.9, 0.7, 1.1, 0.3, 9, 9, 9, 9, 9, 9, 9, 9, 9});
}

TEST_F(DistDataTest, GroupMeansOfEachKind) {
    // The taxon u is in group A but not in use. Its distances of 9 would raise the means of A if
    // it were counted.
    auto data = GroupData(0.1);
    const TResultsWindowSetupOptions within = data->ComputeGroupMeans(gdWithinGroupMean);
    EXPECT_EQ(within.NoOfGroups, 2);
    EXPECT_EQ(within.GroupNames, (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(within.WithinMeans.size(), 2u);
    EXPECT_DOUBLE_EQ(within.WithinMeans[0], 0.1);
    EXPECT_DOUBLE_EQ(within.WithinMeans[1], 0.3);
    // Each kind fills only its own results: within leaves the group matrix empty, between leaves
    // the within means empty, and net, which needs both, fills both.
    EXPECT_TRUE(within.GroupMeans.empty());
    EXPECT_EQ(within.Caption, ZelkShortVersion() + ": Avg. distance within groups");

    const TResultsWindowSetupOptions between = data->ComputeGroupMeans(gdBetweenGroupMean);
    EXPECT_TRUE(between.WithinMeans.empty());
    ASSERT_EQ(between.GroupMeans.size(), 2u);
    // The mean of the four pairs across the groups: (0.5 + 0.9 + 0.7 + 1.1) / 4 = 0.8.
    EXPECT_DOUBLE_EQ(between.GroupMeans[1][0], 0.8);
    EXPECT_EQ(between.Caption, ZelkShortVersion() + ": Avg. distance between groups");

    const TResultsWindowSetupOptions net = data->ComputeGroupMeans(gdNetGroupMean);
    // The net mean takes half the sum of the two within means off the between mean: 0.8 - 0.2 =
    // 0.6.
    EXPECT_DOUBLE_EQ(net.GroupMeans[1][0], 0.8 - (0.1 + 0.3) * 0.5);
    EXPECT_DOUBLE_EQ(net.WithinMeans[1], 0.3);
    EXPECT_EQ(net.Caption, ZelkShortVersion() + ": Avg. net distance between groups");
}

TEST_F(DistDataTest, NetMeanKeepsAZeroWithinMeanAndMarksAMissingOne) {
    // Identical taxa in A: a within mean of 0 is a value, not missing.
    const TResultsWindowSetupOptions zero = GroupData(0.0)->ComputeGroupMeans(gdNetGroupMean);
    EXPECT_DOUBLE_EQ(zero.WithinMeans[0], 0.0);
    // The 0 of group A still enters the formula: 0.8 - (0 + 0.3) / 2 = 0.65.
    EXPECT_DOUBLE_EQ(zero.GroupMeans[1][0], 0.8 - 0.3 * 0.5);

    // B has a single taxon: no within pair, so the net cell is missing.
    auto single = MakeData({{"a1", "A"}, {"a2", "A"}, {"b1", "B"}}, {0.1, 0.5, 0.9});
    const TResultsWindowSetupOptions net = single->ComputeGroupMeans(gdNetGroupMean);
    // The between mean of 0.7 exists here, but without a within mean for B nothing can be
    // subtracted, so the marker is passed on to the net cell.
    EXPECT_DOUBLE_EQ(net.WithinMeans[1], MissingDistance);
    EXPECT_DOUBLE_EQ(net.GroupMeans[1][0], MissingDistance);
    // A missing within-group distance leaves the group without pairs as well.
    auto gap = MakeData({{"a1", "A"}, {"a2", "A"}, {"b1", "B"}}, {MissingDistance, 0.5, 0.9});
    EXPECT_DOUBLE_EQ(gap->ComputeGroupMeans(gdWithinGroupMean).WithinMeans[0], MissingDistance);
}

TEST_F(DistDataTest, GroupMeanErrors) {
    struct TCase {
        const char* What;
        std::vector<TTaxon> Taxa;
        TDistType Kind;
        std::int32_t Code;
        std::string Message;
    };
    const std::string one = "At least one group must be defined and selected.";
    const std::string two = "At least two groups must be defined and selected.";
    const std::string taxa = "At least two taxa need to be selected.";
    // Code 4512 stands for too few groups and 4513 for too few taxa. In the last two rows group A
    // exists, which is enough for a within mean, but only one used taxon belongs to it, so the
    // taxa check is the one that fails.
    const std::vector<TCase> cases = {
        {"no groups", {{"a"}, {"b"}}, gdWithinGroupMean, 4512, one},
        {"one group between", {{"a", "A"}, {"b", "A"}}, gdBetweenGroupMean, 4512, two},
        {"one group net", {{"a", "A"}, {"b", "A"}}, gdNetGroupMean, 4512, two},
        {"groups differing in case only", {{"a", "A"}, {"b", "a"}}, gdBetweenGroupMean, 4512, two},
        {"one taxon", {{"a", "A"}, {"b"}}, gdWithinGroupMean, 4513, taxa},
        {"unused grouped taxon", {{"a", "A"}, {"b", "A", false}}, gdWithinGroupMean, 4513, taxa},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        auto data = MakeData(c.Taxa, {0.5});
        try {
            data->ComputeGroupMeans(c.Kind);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.HelpContext(), c.Code);
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
    // The errors are thrown for the caller to handle; ComputeGroupMeans itself shows no dialog.
    EXPECT_TRUE(UI.Dialogs.empty());
}

// ---- Export --------------------------------------------------------------------------

std::unique_ptr<TD_InputDistdata> ExportData(double d21 = 0.25) {
    // The fourth taxon is not in use and is 7 away from all others, so a 7 or a fourth name in an
    // export means that it was not left out.
    return MakeData({{"Alpha one"}, {"Beta", "G"}, {"Gam"}, {"off", "", false}},
                    {0.5, 1.25, d21, 7, 7, 7});
}

// An entry count of 10 exceeds the three exported taxa, so by default the matrix comes out in one
// block.
TDistExportOptions TextOptions(bool lowerLeft = true, std::int32_t entries = 10) {
    TDistExportOptions o;
    o.OutputFileType = ExportText;
    o.Precision = 2;
    o.IsLowerLeft = lowerLeft;
    o.EntriesPerLine = entries;
    o.Title = "T";
    return o;
}

// Matrix text writes blanks in names as underscores and adds the group in braces. These six lines
// come before every matrix, so the matrix header is at index 6 and the row of taxon n at index 6 +
// n.
const std::vector<std::string> NameLines = {"Title: T",      "",         "[1] #Alpha_one",
                                            "[2] #Beta_{G}", "[3] #Gam", ""};

std::vector<std::string> WithNames(std::vector<std::string> body) {
    std::vector<std::string> all = NameLines;
    all.insert(all.end(), body.begin(), body.end());
    return all;
}

TEST_F(DistDataTest, MatrixExportLayouts) {
    struct TCase {
        const char* What;
        bool LowerLeft;
        std::int32_t Entries;
        std::vector<std::string> Body;
    };
    // Each column is five characters wide, and the trailing blanks are part of the expected text.
    // A lower-left row ends after the blank cell of its own diagonal, so row 1 is 10 characters
    // long and row 3 is 20, as long as the header.
    const std::vector<std::string> lowerOneBlock = {"[      1    2    3 ]", "[1]       ",
                                                    "[2]  0.50      ", "[3]  1.25 0.25      ", ""};
    // Two entries per line put columns 1 and 2 in the first block and column 3 in the second. Rows
    // without any cell in a block are left out: the second lower-left block has row 3 only, and
    // the first upper-right block stops after row 2. Counts of 0 and 1 do not split the matrix.
    const std::vector<TCase> cases = {
        {"lower-left, one block", true, 10, lowerOneBlock},
        {"one entry per line is one block", true, 1, lowerOneBlock},
        {"no entries per line is one block", true, 0, lowerOneBlock},
        {"lower-left in two blocks",
         true,
         2,
         {"[      1    2 ]", "[1]       ", "[2]  0.50      ", "[3]  1.25 0.25 ", "", "[      3 ]",
          "[3]       ", ""}},
        {"upper-right",
         false,
         10,
         {"[      1    2    3 ]", "[1]       0.50 1.25 ", "[2]            0.25 ",
          "[3]                 ", ""}},
        {"upper-right in two blocks",
         false,
         2,
         {"[      1    2 ]", "[1]       0.50 ", "[2]            ", "", "[      3 ]", "[1]  1.25 ",
          "[2]  0.25 ", "[3]       ", ""}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const auto lines = ExportData()->ExportDistances(TextOptions(c.LowerLeft, c.Entries));
        // The lines may be dereferenced only when there is a result, so the test must stop here
        // without one.
        ASSERT_TRUE(lines.has_value());
        EXPECT_EQ(*lines, WithNames(c.Body));
    }
}

TEST_F(DistDataTest, MissingAndNegativeValuesInTheMatrix) {
    auto missing = ExportData(MissingDistance)->ExportDistances(TextOptions());
    ASSERT_TRUE(missing.has_value());
    // Index 9 is the row of the third taxon. The question mark is padded to the column width, so
    // the row stays 20 characters long.
    EXPECT_EQ(missing->at(9), "[3]  1.25 ?         ");

    TDistExportOptions o = TextOptions();
    o.AllowNegative = true; // one more column for the sign
    auto negative = ExportData(-0.25)->ExportDistances(o);
    ASSERT_TRUE(negative.has_value());
    EXPECT_EQ(negative->at(6), "[       1     2     3 ]");
    EXPECT_EQ(negative->at(9), "[3]   1.25 -0.25       ");
}

TEST_F(DistDataTest, ColumnListExport) {
    TDistExportOptions o = TextOptions();
    // The list has one line per pair, with names padded to the widest one. It keeps the blank in
    // "Alpha one", unlike the matrix, and writes a missing distance as n/c instead of a question
    // mark.
    o.IsColumnList = true;
    auto lines = ExportData(MissingDistance)->ExportDistances(o);
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines,
              (std::vector<std::string>{"Title: T", "", "Species 1 Species 2 Distance ",
                                        "Alpha one Beta_{G}  0.50", "Alpha one Gam       1.25",
                                        "Beta_{G}  Gam       n/c"}));

    // As a table the same list loses the title lines and the padding, and its last heading is
    // shorter.
    o.OutputFileType = ExportCSV;
    lines = ExportData(MissingDistance)->ExportDistances(o);
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines,
              (std::vector<std::string>{"Species 1,Species 2,Dist,", "Alpha one,Beta_{G},0.50,",
                                        "Alpha one,Gam,1.25,", "Beta_{G},Gam,n/c,"}));
}

TEST_F(DistDataTest, TableRowsOfTheMatrix) {
    TDistExportOptions o = TextOptions();
    o.OutputFileType = ExportCSV;
    auto lower = ExportData(MissingDistance)->ExportDistances(o);
    ASSERT_TRUE(lower.has_value());
    // A lower-left row stops before its diagonal cell, so the first taxon has only its name.
    EXPECT_EQ(*lower, (std::vector<std::string>{"Alpha one,", "Beta_{G},0.50,", "Gam,1.25,?,"}));
    o.IsLowerLeft = false;
    auto upper = ExportData()->ExportDistances(o);
    ASSERT_TRUE(upper.has_value());
    // An upper-right row keeps empty cells up to and including the diagonal, so that values stay
    // in their columns: the second row has two empty cells before 0.25.
    EXPECT_EQ(*upper,
              (std::vector<std::string>{"Alpha one,,0.50,1.25,", "Beta_{G},,,0.25,", "Gam,,,,"}));
    // A workbook is not written in this edition: nothing comes back, no file.
    o.OutputFileType = ExportExcel;
    o.FileName = "/nonexistent-folder/out.xlsx";
    auto workbook = ExportData()->ExportDistances(o);
    // An empty list is a result without lines and differs from no value, which is how an export
    // reports an error.
    ASSERT_TRUE(workbook.has_value());
    EXPECT_TRUE(workbook->empty());
}

TEST_F(DistDataTest, TextDataFormatHeader) {
    TDistExportOptions o = TextOptions(false);
    o.OutputFileType = ExportZelk;
    o.Title = "Primate distances";
    auto lines = ExportData()->ExportDistances(o);
    ASSERT_TRUE(lines.has_value());
    ASSERT_GE(lines->size(), 4u);
    EXPECT_EQ(lines->at(0), "#zelk");
    EXPECT_EQ(lines->at(1), "!Title Primate distances;");
    // NTaxa counts the exported taxa, 3 of the 4 in the data set, and DataFormat follows the
    // lower-left option.
    EXPECT_EQ(lines->at(2), "!Format DataType=Distance DataFormat=UpperRight NTaxa=3;");
    EXPECT_EQ(lines->at(3), "");
}

TEST_F(DistDataTest, TitlesThatWouldNotReadBackAreRefused) {
    // The title is written between "!Title" and a closing semicolon, so these characters, blanks
    // at either end and line breaks would not survive reading the file again.
    for (const std::string title : {"a;b", "a!b", "a#b", " lead", "trail ", "two\nlines"}) {
        SCOPED_TRACE(title);
        // The recorder lives as long as the test, so it is emptied for each title to let the count
        // of one hold.
        UI.Dialogs.clear();
        TDistExportOptions o = TextOptions();
        o.OutputFileType = ExportZelk;
        o.Title = title;
        EXPECT_FALSE(ExportData()->ExportDistances(o).has_value());
        ASSERT_EQ(UI.Dialogs.size(), 1u);
        EXPECT_EQ(UI.Dialogs[0].Kind, mtError);
        EXPECT_NE(UI.Dialogs[0].Text.find("cannot be exported"), std::string::npos);
        EXPECT_EQ(UI.Dialogs[0].HelpContext, 4523);
    }
}

TEST_F(DistDataTest, ExportErrorsAreShownAndGiveNoResult) {
    // Two separate checks: a data set that was never given taxa, and one whose taxa are all out of
    // use. Each shows its own message once.
    auto noTaxa = std::make_unique<TD_InputDistdata>();
    EXPECT_FALSE(noTaxa->ExportDistances(TextOptions()).has_value());
    auto noneUsed = MakeData({{"a", "", false}, {"b", "", false}}, {1});
    EXPECT_FALSE(noneUsed->ExportDistances(TextOptions()).has_value());
    ASSERT_EQ(UI.Dialogs.size(), 2u);
    EXPECT_EQ(UI.Dialogs[0].Text, "No Distance Data Given, unable to export");
    EXPECT_EQ(UI.Dialogs[1].Text, "Names not provided, unable to export");
    EXPECT_EQ(UI.Dialogs[1].HelpContext, 4523);
}

TEST_F(DistDataTest, ColumnExport) {
    TDistExportOptions o = TextOptions();
    o.IsSingleColumn = true;
    o.ColumnCaption = "Dist";
    // The column is each taxon's value against the first one.
    auto data = MakeData({{"Alpha one"}, {"Beta", "G"}, {"Gam"}}, {MissingDistance, 1.25, 0.25});
    auto lines = data->ExportDistances(o);
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines,
              (std::vector<std::string>{"Title: T", "", "           Dist", "Alpha one  0.00",
                                        "Beta_{G}   n/c  ", "Gam        1.25"}));
    o.OutputFileType = ExportCSV;
    lines = data->ExportDistances(o);
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines, (std::vector<std::string>{",Dist,", "Alpha one,0.00,", "Beta_{G},n/c,",
                                                "Gam,1.25,"}));
}

// ---- Session ---------------------------------------------------------------------------

// The stored stand-in with a data title and description.
class TTitledState final : public IMainWindowState {
public:
    // The session stores both texts. The tests set only the title, so the description is written
    // as an empty text and still has its place in the file.
    std::string Title, Description;
    bool MultithreadedMLIsRunning() const override { return false; }
    void SetMultithreadedMLIsRunning(bool) override {}
    std::int32_t NumSingleThreadedMLAnalyses() const override { return 0; }
    void SetNumSingleThreadedMLAnalyses(std::int32_t) override {}
    std::string CodeTableName() const override { return {}; }
    TSnTokenCode DataType() const override { return snDistance; }
    void SetDataType(TSnTokenCode) override {}
    bool CodingFlag() const override { return false; }
    void SetCodingFlag(bool) override {}
    std::string DataFileName() const override { return {}; }
    void SetDataFileName(const std::string&) override {}
    std::string DataTitle() const override { return Title; }
    std::string DataDescription() const override { return Description; }
    void UpdateActiveDataInfo(const std::string&, const std::string&, const std::string&,
                              TSnTokenCode) override {}
    bool HasSequenceData() const override { return false; }
    bool HasDistanceData() const override { return true; }
    bool IsNucleotideData() const override { return false; }
    bool IsAminoAcidData() const override { return false; }
    bool IsCodingData() const override { return false; }
};

// Adds a folder of its own and a main window state to the distance fixture, so that saved files
// can be counted and compared without interference from other runs.
class DistSessionTest : public DistDataTest {
protected:
    void SetUp() override {
        // Creates the view state, whose fields SaveSession writes to the file.
        DistDataTest::SetUp();
        std::string tmpl = (std::filesystem::temp_directory_path() / "zelk-dses-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and tmpl
        // holds the real folder name only after the call.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        Folder = tmpl + "/";
        State.Title = "Title one";
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code form keeps a failed clean-up from throwing out of TearDown.
        std::filesystem::remove_all(Folder, ec);
        DistDataTest::TearDown();
    }
    static std::string ReadFile(const std::string& path) {
        // Binary mode keeps the bytes as they are, since session files hold binary numbers.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Counts every entry, so a temporary file left behind by a save would show.
    std::size_t FilesInFolder() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(Folder),
                                                      std::filesystem::directory_iterator()));
    }
    std::string Folder;
    TTitledState State;
    // Declared after State because members are destroyed in reverse order: the port lets go of
    // State before State itself ends.
    TPort<IMainWindowState>::TScoped StateInstalled{MainWindowStatePort(), State};
};

TEST_F(DistSessionTest, WritesTheDistancePayload) {
    auto data = MakeData({{"a", "G"}, {"b"}, {"c", "", false}}, {0.5, 1.5, 2.5});
    // Fills the used list that the session stores. With the first flag off it holds all three
    // taxa, including the one not in use.
    data->SetupOtuList();
    VS_DistDataExplorer->Flag2 = true;
    VS_DistDataExplorer->Positions = {3, 4, -1, -1, -1, -1};
    VS_DistDataExplorer->FontName = "Mono";
    VS_DistDataExplorer->FontCharset = 0;
    VS_DistDataExplorer->FontSize = 11;
    const std::string path = Folder + "d.zdsx";
    data->SaveSession(path);

    // The fields are read back in the order in which they are written, so a field added, removed
    // or moved in the format makes the reads after it fail.
    std::istringstream in(ReadFile(path));
    TBinaryReader r(in, "the session");
    EXPECT_EQ(r.ReadBytes(4), "#ZDS");
    EXPECT_EQ(r.ReadInt32(), 2);
    EXPECT_EQ(r.ReadInt32(), 2);
    EXPECT_EQ(r.ReadCountedText(), "Title one");
    EXPECT_EQ(r.ReadCountedText(), "");
    TAllOtuInfo taxa;
    // The taxa are read from the same stream that the reader wraps, so this works only because the
    // reader takes no more bytes than it returns.
    taxa.ReadFromStream(in, false);
    ASSERT_EQ(taxa.NoOfOtus(), 3);
    EXPECT_EQ(taxa.Otu(0)->GpName, "G");
    EXPECT_FALSE(taxa.Otu(2)->IsUsed);
    // The distances of a taxon not in use are stored as well: this is d(2,1), the third value
    // given.
    EXPECT_DOUBLE_EQ(static_cast<const double*>(taxa.Otu(2)->Data)[1], 2.5);
    EXPECT_EQ(r.ReadInt32(), 3); // used list
    for (const std::int32_t entry : {0, 1, 2})
        EXPECT_EQ(r.ReadInt32(), entry);
    EXPECT_FALSE(r.ReadBool());
    EXPECT_TRUE(r.ReadBool());
    // Of the six positions set above only the first two are in the file; the font name follows
    // directly.
    EXPECT_EQ(r.ReadInt32(), 3);
    EXPECT_EQ(r.ReadInt32(), 4);
    EXPECT_EQ(r.ReadCountedText(), "Mono");
    EXPECT_EQ(r.ReadInt32(), 0);
    EXPECT_EQ(r.ReadInt32(), 11);
    EXPECT_EQ(r.ReadInt32(), 0);
    // The mark from the start of the file is repeated at its end, and nothing may follow it.
    EXPECT_EQ(r.ReadBytes(4), "#ZDS");
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
}

TEST_F(DistSessionTest, AReplacedFileKeepsItsPermissions) {
    namespace fs = std::filesystem;
    // The mask applies to the whole process, so the old one is kept and set back at the end. A new
    // file gets 0666 without the bits of 027, which is 0640.
    const mode_t saved = ::umask(027);
    const std::string path = Folder + "d.zdsx";
    MakeData({{"a"}, {"b"}}, {1})->SaveSession(path);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
    // 0604 lets others read, which the mask would take from a newly created file, so finding it
    // after the second save proves that the mode was carried over.
    fs::permissions(path, fs::perms(0604));
    MakeData({{"a"}, {"b"}}, {2})->SaveSession(path);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0604));
    ::umask(saved);
}

TEST_F(DistSessionTest, AFailedSaveKeepsTheEarlierFile) {
    const std::string path = Folder + "d.zdsx";
    MakeData({{"a"}, {"b"}}, {1})->SaveSession(path);
    const std::string before = ReadFile(path);

    // A comma in a name cannot be stored: nothing is written.
    auto bad = MakeData({{"a,b"}, {"c"}}, {1});
    // The earlier file must survive a failure, so its bytes are compared after each failed save.
    try {
        bad->SaveSession(path);
        FAIL() << "saved";
    } catch (const Exception& e) {
        // rfind with start 0 can match only at the beginning, so this checks the prefix and leaves
        // the reason after it open.
        EXPECT_EQ(e.Message().rfind("Unable to save Distance Data Input Session: ", 0), 0u);
    }
    EXPECT_EQ(ReadFile(path), before);
    // Only the earlier file is left; the failed save must not leave a partly written one beside
    // it.
    EXPECT_EQ(FilesInFolder(), 1u);

    // A folder that cannot exist (a path through a regular file).
    try {
        MakeData({{"a"}, {"b"}}, {1})->SaveSession(path + "/sub.zdsx");
        FAIL() << "saved";
    } catch (const Exception& e) {
        // The full message shows the nesting: the session's prefix comes first, then the reason
        // from the file writer with the path.
        EXPECT_EQ(e.Message(), "Unable to save Distance Data Input Session: Unable to write file " +
                                   path + "/sub.zdsx: a part of the path is not a folder");
    }
    EXPECT_EQ(ReadFile(path), before);

    // A data set without taxa is refused too, and the file under that name stays as it was.
    EXPECT_THROW(TD_InputDistdata().SaveSession(path), Exception);
    EXPECT_EQ(ReadFile(path), before);
}

} // namespace

} // namespace zelk
