/*
 * Turns a result held in memory into a comma-separated file, a view in the text viewer, or both.
 * Callers first fill the object through its setters or public fields, then call Export or one of
 * the export methods, which read that state without clearing it. Text lines become typed cells in
 * a TExcelWrite table, while the pattern matrix is laid out with state letters as headings. File
 * names come from a replaceable query port, and an empty answer means that no file is written.
 */
#include "results/MMatrixExport.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "core/MDataWindows.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"

namespace zelk {

namespace {

class TNoExportFileName final : public IExportFileNameQuery {
public:
    std::string ExportFileName(TExportType) override { return {}; }
};

// The static object lives until the program ends, so the returned reference stays valid for the
// port.
IExportFileNameQuery& HeadlessQuery() {
    static TNoExportFileName query;
    return query;
}

bool IsSpreadsheet(TExportType kind) {
    return kind == EXexcelDisp || kind == EXexcelSave;
}

// A cell as the table takes it: an integer, else a number, else the text.
void AddCell(TExcelWrite& table, const std::string& cell) {
    const char* first = cell.data();
    const char* last = first + cell.size();
    std::int64_t integer = 0;
    // The whole cell must be consumed, so "12" is an integer, while "1e3" stops at the "e" and
    // goes on to the number test, which reads 1000. An integer too large for 64 bits also falls
    // through to that test. Blanks are not skipped, so " 5" ends up as text.
    if (const auto r = std::from_chars(first, last, integer);
        !cell.empty() && r.ec == std::errc() && r.ptr == last) {
        table.Add(integer);
        return;
    }
    double number = 0;
    // from_chars also accepts words such as "inf" and "nan"; the isfinite test keeps those cells
    // as text.
    if (const auto r = std::from_chars(first, last, number);
        !cell.empty() && r.ec == std::errc() && r.ptr == last && std::isfinite(number)) {
        table.Add(number);
        return;
    }
    table.Add(cell);
}

// The comma-separated lines as one file, each line ended by a line feed.
void SaveCsv(const std::string& fileName, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    WriteFileReplacing(fileName, text);
}

// Gives the target its own copy, so later changes to one object's lines do not reach the other;
// null stays null.
std::unique_ptr<std::vector<std::string>>
CopyLines(const std::unique_ptr<std::vector<std::string>>& lines) {
    return lines ? std::make_unique<std::vector<std::string>>(*lines) : nullptr;
}

} // namespace

TPort<IExportFileNameQuery>& ExportFileNameQueryPort() {
    static TPort<IExportFileNameQuery> port(&HeadlessQuery);
    return port;
}

std::string AskExportFileName(TExportType kind) {
    return ExportFileNameQueryPort().Get().ExportFileName(kind);
}

std::string TMatrixExport::States() const {
    // The comparison is exact: "dna" or an empty kind selects the twenty amino acids.
    return DataKind == "DNA" ? "ATCG" : "ARNDCQEGHILKMFPSTWYV";
}

void TMatrixExport::SetMatrixRow(const TPatternRow& values, std::int32_t row,
                                 const std::string& dataKind) {
    // The check comes before any change, so a refused row leaves both the matrix and the data kind
    // as they were.
    if (row < 0 || row >= MaxStates)
        throw Exception("Pattern matrix row " + std::to_string(row) + " is outside 0..19");
    PatternMatrix[static_cast<std::size_t>(row)] = values;
    // The kind belongs to the whole matrix, so the last row set decides how many states are
    // exported.
    DataKind = dataKind;
}

void TMatrixExport::SetCaption(const std::vector<std::string>& lines) {
    CaptionLines = std::make_unique<std::vector<std::string>>(lines);
}

void TMatrixExport::SetTextLines(const std::vector<std::string>& lines) {
    TextLines = std::make_unique<std::vector<std::string>>(lines);
}

// PreparedTable is not copied; the target keeps the one it had.
void TMatrixExport::Assign(const TMatrixExport& source) {
    PatternMatrix = source.PatternMatrix;
    TextLines = CopyLines(source.TextLines);
    RowCells = CopyLines(source.RowCells);
    DataKind = source.DataKind;
    CaptionLines = CopyLines(source.CaptionLines);
}

void TMatrixExport::ExportTable(TExportType kind, const std::string& title,
                                const std::string& fileName) {
    // Refused before the name is asked for, so nobody picks a file that cannot be written.
    if (IsSpreadsheet(kind))
        throw Exception(SpreadsheetNotWritableMsg);
    TExcelWrite built("Tab1");
    // A prepared table is used in place, not copied, and takes precedence over a table built from
    // TextLines.
    TExcelWrite& table = PreparedTable ? *PreparedTable : built;
    if (!PreparedTable && kind != EXtext && TextLines) {
        std::vector<std::string> cells;
        for (const std::string& line : *TextLines) {
            SplitString(line, ",", cells, false);
            for (const std::string& cell : cells)
                AddCell(table, cell);
            table.WriteLine();
        }
    }
    const std::string name = fileName.empty() ? AskExportFileName(kind) : fileName;
    if (name.empty())
        return;
    table.SaveFile(name);
    switch (kind) {
    case EXtext:
        ShowStringsInEditor(TextLines ? *TextLines : std::vector<std::string>(), "*" + title, 0);
        break;
    case EXcsvDisp:
        ShowStringsInEditor(table.OutputList(), "*" + title, 0);
        break;
    case EXcsvSave:
        SaveCsv(name, table.OutputList());
        break;
    default:
        break;
    }
}

void TMatrixExport::ExportModelSelection(TExportType kind) {
    // The empty file name makes ExportTable ask for one.
    ExportTable(kind, "Model Selection Data", std::string());
}

TExcelWrite TMatrixExport::BuildPatternTable(bool spreadsheet) const {
    TExcelWrite table("Data Matrix");
    table.SetOptionFlag(spreadsheet);
    const std::string states = States();
    table.Add("From\\To");
    for (const char state : states)
        table.Add(std::string(1, state));
    table.WriteLine();
    // The position of a letter in States() is also its matrix index: for DNA, row 0 and column 1
    // hold the change from A to T. A value of 0.123456 there appears as 12.3456.
    for (std::size_t i = 0; i < states.size(); ++i) {
        table.Add(std::string(1, states[i]));
        for (std::size_t j = 0; j < states.size(); ++j) {
            if (i == j)
                table.Add("-");
            else
                table.Add(RoundToPlaces(PatternMatrix[i][j] * 100.0, 4));
        }
        table.WriteLine();
    }
    if (CaptionLines) {
        table.NameSheet("Caption");
        for (const std::string& line : *CaptionLines) {
            table.Add(line);
            table.WriteLine();
        }
    }
    return table;
}

void TMatrixExport::ExportPatternMatrix(TExportType kind) {
    if (IsSpreadsheet(kind))
        throw Exception(SpreadsheetNotWritableMsg);
    TExcelWrite table = BuildPatternTable(false);
    const std::string name = AskExportFileName(kind);
    // Without a name this kind does nothing, whereas the kinds below still show the table in the
    // viewer.
    if (kind == EXcsvSave) {
        // A file asked for is written, not only shown.
        if (!name.empty())
            SaveCsv(name, table.OutputList());
        return;
    }
    if (!name.empty())
        table.SaveFile(name);
    ShowStringsInEditor(table.OutputList(), "Pattern Data in CSV format", 0);
}

void TMatrixExport::Export(std::int32_t what, TExportType kind) {
    if (what == 0)
        ExportModelSelection(kind);
    else if (what == 1)
        ExportPatternMatrix(kind);
}

} // namespace zelk
