// A table builder for statistics exports and result tables: cells are
// appended to the current row, and each finished row becomes one line of
// comma-separated text in the output list. The spreadsheet side (sheets,
// formatting, saving a workbook) has no effect; callers take the output list.
//
// Every cell is followed by ",", so a line always ends with ",". An empty cell
// is an empty field, and a cell holding a comma, a double quote, a carriage
// return or a line feed is quoted with its quotes doubled, so that the columns
// of a line always match the cells added.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zelk {

enum TAlign { aTop, aCenter, aBottom, aLeft, aRight, aNone };

// A colour as red, green and blue bytes (0x00BBGGRR); unused by the text side.
using TCellColor = std::uint32_t;

// The colours a row was written with (0: none).
struct TRowStyle {
    TCellColor FontColor = 0;
    TCellColor BackColor = 0;
    bool operator==(const TRowStyle&) const = default;
};

// The last row and column of a table (see LastCell).
struct TCellRange {
    std::int32_t LastRow = 0;
    std::int32_t LastColumn = 0;
};

class TExcelWrite {
public:
    static constexpr std::int32_t ColumnCount = 201;

    explicit TExcelWrite(const std::string& sheetTitle = std::string());

    // Appends the cell and answers True.
    bool Add(std::int32_t value, TCellColor fontColor = 0, TCellColor backColor = 0);
    bool Add(std::int64_t value, TCellColor fontColor = 0, TCellColor backColor = 0);
    bool Add(double value, TCellColor fontColor = 0, TCellColor backColor = 0);
    bool Add(const std::string& value, TCellColor fontColor = 0, TCellColor backColor = 0);
    bool Add(const char* value, TCellColor fontColor = 0, TCellColor backColor = 0);
    // The text rounded to the given decimals when it reads as a number, else
    // as it stands; always appended; answers True.
    bool AddRounded(const std::string& value, std::int32_t decimals);
    bool AddRounded(double value, std::int32_t decimals);
    // Add of both values, then WriteLineWithStyle.
    template <typename A, typename B> void AddPair(const A& value1, const B& value2) {
        Add(value1);
        Add(value2);
        WriteLineWithStyle();
    }

    // Ends the current row: its text becomes one line of the output list.
    void WriteLine(TAlign align = aNone);
    void WriteLineWithStyle(TCellColor fontColor = 0, TCellColor backColor = 0,
                            TAlign align = aNone, bool bold = false);
    void NewTable();

    void IncColumnCounter(std::int32_t column);
    std::int32_t GetColumnCounter(std::int32_t column) const;
    TCellRange LastCell(std::int32_t column) const;

    void SetOptionFlag(bool value) { FOptionFlag = value; }
    void ClearOptionFlag() { FOptionFlag = false; }
    bool OptionFlag() const { return FOptionFlag; }

    std::int32_t RowNumber() const { return FRowNumber; }
    const std::string& CurrentRow() const { return FCurrentRow; }
    const std::vector<std::string>& OutputList() const { return FOutput; }
    // One entry per line of the output list.
    const std::vector<TRowStyle>& RowStyles() const { return FRowStyles; }

    // No workbook is written: both answer False and leave the file system alone.
    bool SaveFile(const std::string& fileName);
    bool SaveFileAs(const std::string& fileName);
    static bool IsAvailable() { return false; }

    // Spreadsheet formatting: no effect on the text output.
    void NameSheet(const std::string&) {}
    void ColorCells(const TCellRange&, TCellColor, TAlign = aNone) {}
    void BorderCells(const TCellRange&) {}
    void MergeCells(const TCellRange&, TAlign = aNone) {}
    void SetColumnWidth(std::int32_t, std::int32_t) {}
    void SetFont(const TCellRange&, const std::string&, std::int32_t, TCellColor) {}

private:
    void AppendCell(const std::string& text);

    bool FOptionFlag = false;
    std::string FCurrentRow;
    std::int32_t FRowNumber = 1;
    std::array<std::int32_t, ColumnCount> FColumnCounters;
    std::vector<std::string> FOutput;
    std::vector<TRowStyle> FRowStyles;
};

// A double as its shortest general text: up to 15 significant digits, no
// trailing zeros, locale-free (0.3 -> "0.3").
std::string CellFloatText(double value);

} // namespace zelk
