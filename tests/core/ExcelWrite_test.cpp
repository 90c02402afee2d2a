/*
 * Checks the table writer that gathers cells into a current row and turns each finished row into
 * one line of comma-separated text. Cells go in through Add, AddRounded or AddPair, a row-ending
 * call moves them to the output list, and the tests compare that list as a whole or by its first
 * line. Styling, column counters and saving are checked apart from the text, since they leave it
 * unchanged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/ExcelWrite.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

namespace {

TEST(TExcelWrite, CellsBecomeOneCommaTerminatedLine) {
    TExcelWrite table("Amino Acid Composition");
    EXPECT_TRUE(table.Add(3));
    EXPECT_TRUE(table.Add(2.5));
    EXPECT_TRUE(table.Add("x"));
    table.WriteLine();
    table.WriteLine(); // a row without cells is an empty line
    EXPECT_EQ(table.OutputList(), (std::vector<std::string>{"3,2.5,x,", ""}));
    EXPECT_EQ(table.CurrentRow(), "");
}

struct TextCase {
    std::vector<std::string> Cells;
    std::string Line;
};

// Each cell, empty or not, is followed by its own comma, so a lone empty cell gives "," while a
// row without cells gives an empty line. A cell holding a comma, a quote or a line break is put in
// quotes, with inner quotes doubled; blanks alone do not need them.
TEST(TExcelWrite, EmptyAndSpecialCellsKeepTheirColumns) {
    const TextCase cases[] = {
        {{"a", "", "b"}, "a,,b,"},
        {{""}, ","},
        {{"1,5", "x"}, "\"1,5\",x,"},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\","},
        {{"two\nlines", "cr\r"}, "\"two\nlines\",\"cr\r\","},
        {{"plain text"}, "plain text,"},
    };
    for (const auto& c : cases) {
        TExcelWrite table;
        for (const auto& cell : c.Cells)
            EXPECT_TRUE(table.Add(cell));
        table.WriteLine();
        EXPECT_EQ(table.OutputList().at(0), c.Line);
    }
}

// The expected texts carry at most fifteen significant digits. That hides the binary residue of
// 0.1 + 0.2, which is 0.30000000000000004 as a double, and cuts 1/3 after fifteen threes.
TEST(TExcelWrite, NumbersUseTheShortestLocaleFreeForm) {
    const std::pair<double, const char*> cases[] = {{0.3, "0.3"},    {0.1 + 0.2, "0.3"},
                                                    {100.0, "100"},  {-2.5, "-2.5"},
                                                    {1e20, "1e+20"}, {1.0 / 3, "0.333333333333333"},
                                                    {0.0, "0"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(CellFloatText(value), text) << value;
    TExcelWrite table;
    table.Add(std::int64_t{123456789012});
    table.Add(-7);
    table.WriteLine();
    EXPECT_EQ(table.OutputList().at(0), "123456789012,-7,");
}

// Text is rounded only when the whole of it reads as a number: "12x" stays as it is, and an empty
// text still takes up a column.
TEST(TExcelWrite, AddRoundedRoundsNumbersAndKeepsOtherText) {
    TExcelWrite table;
    EXPECT_TRUE(table.AddRounded("1.23456", 2));
    EXPECT_TRUE(table.AddRounded("abc", 2));
    EXPECT_TRUE(table.AddRounded("", 2));
    EXPECT_TRUE(table.AddRounded(2.71828, 3));
    EXPECT_TRUE(table.AddRounded("12x", 1));
    table.WriteLine();
    EXPECT_EQ(table.OutputList().at(0), "1.23,abc,,2.718,12x,");
}

// A table cell shows what the report's text shows for the same value, exact
// ties included (the text gives 4.2 for 4.25, and -0.2 for -0.25).
TEST(TExcelWrite, AddRoundedRoundsAsTheReportText) {
    // Rounding works on the stored double: 4.35 is held slightly below its written value and gives
    // 4.3, while 99.95 is held slightly above and gives 100. Exact ties such as 4.25 and 0.125 go
    // to the even digit. Trailing zeros are dropped, so 1.005 becomes 1.
    TExcelWrite table;
    for (const double v : {4.25, 4.35, 2.5, 1.005, -0.25, 99.95})
        table.AddRounded(v, 1);
    table.AddRounded(0.125, 2);
    table.WriteLine();
    EXPECT_EQ(table.OutputList().at(0), "4.2,4.3,2.5,1,-0.2,100,0.12,");
    EXPECT_EQ(FloatToStrWidth(4.25, 0, 1), "4.2");
}

TEST(TExcelWrite, AddPairEndsTheRow) {
    TExcelWrite table;
    table.AddPair(std::string("Sites"), 42);
    table.AddPair("Rate", 0.25);
    EXPECT_EQ(table.OutputList(), (std::vector<std::string>{"Sites,42,", "Rate,0.25,"}));
}

TEST(TExcelWrite, NewTableEmptiesTheRowButKeepsTheOutput) {
    TExcelWrite table;
    table.Add("kept");
    // The styled variant ends the row just as WriteLine does, and its colours and alignment leave
    // no trace in the text.
    table.WriteLineWithStyle(0x0000FF, 0xFFFFFF, aCenter, true);
    table.Add("dropped");
    table.NewTable();
    // The row number is back at 1 although the earlier line is still in the output, so it does not
    // count the lines kept there.
    EXPECT_EQ(table.RowNumber(), 1);
    EXPECT_EQ(table.CurrentRow(), "");
    EXPECT_EQ(table.OutputList(), (std::vector<std::string>{"kept,"}));
}

TEST(TExcelWrite, ColumnCountersAndLastCell) {
    TExcelWrite table;
    for (std::int32_t c = 0; c < TExcelWrite::ColumnCount; ++c)
        EXPECT_EQ(table.GetColumnCounter(c), 1);
    table.IncColumnCounter(4);
    // Counters start at 1, so two increments give 3 and LastCell reports column 3 - 2 = 1.
    table.IncColumnCounter(4);
    EXPECT_EQ(table.GetColumnCounter(4), 3);
    const TCellRange range = table.LastCell(4);
    EXPECT_EQ(range.LastRow, 0);
    EXPECT_EQ(range.LastColumn, 1); // counter - 2 while the last row is 0
    // ColumnCount is one past the last valid column index and must be refused.
    EXPECT_THROW(table.IncColumnCounter(TExcelWrite::ColumnCount), std::out_of_range);
}

TEST(TExcelWrite, OptionFlagAndFormattingHaveNoEffectOnText) {
    TExcelWrite table;
    table.SetOptionFlag(true);
    EXPECT_TRUE(table.OptionFlag());
    table.ClearOptionFlag();
    EXPECT_FALSE(table.OptionFlag());
    table.NameSheet("Info");
    table.ColorCells({2, 3}, 0x00FF00, aLeft);
    table.BorderCells({2, 3});
    table.MergeCells({2, 3}, aCenter);
    table.SetColumnWidth(1, 20);
    table.SetFont({2, 3}, "Arial", 10, 0);
    table.Add("a");
    table.WriteLine(aRight);
    EXPECT_EQ(table.OutputList(), (std::vector<std::string>{"a,"}));
}

TEST(TExcelWrite, SavingWritesNothingAndAnswersFalse) {
    const auto path = std::filesystem::temp_directory_path() / "zelk_excelwrite_test.xlsx";
    // A file left by an earlier run would make the later check that no file exists fail.
    std::filesystem::remove(path);
    TExcelWrite table;
    table.Add(1);
    table.WriteLine();
    EXPECT_FALSE(table.SaveFile(path.string()));
    EXPECT_FALSE(table.SaveFileAs(path.string()));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(TExcelWrite::IsAvailable());
}

} // namespace

} // namespace zelk
