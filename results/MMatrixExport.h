// The export of a result table: a comma-separated file, text shown in the
// text viewer, or a spreadsheet (which this program cannot write: asking for
// one is an error that says so). The likelihood displays fill it with their
// pattern matrix and caption, or hand it a table they built.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ExcelWrite.h"
#include "core/TPort.h"
#include "core/ZelkConsts.h"

namespace zelk {

// The question for the name of an export file. Headless it answers an empty
// name (nothing is written); tests install an answer.
class IExportFileNameQuery {
public:
    virtual ~IExportFileNameQuery() = default;
    virtual std::string ExportFileName(TExportType kind) = 0;
};
TPort<IExportFileNameQuery>& ExportFileNameQueryPort();
std::string AskExportFileName(TExportType kind);

// What a spreadsheet request raises.
inline constexpr const char* SpreadsheetNotWritableMsg =
    "Spreadsheet files cannot be written by this program: export the table as text or as a "
    "comma-separated file instead.";

class TMatrixExport {
public:
    static constexpr std::int32_t MaxStates = 20;
    using TPatternRow = std::array<double, MaxStates>;

    TMatrixExport() = default;
    TMatrixExport(const TMatrixExport&) = delete;
    TMatrixExport& operator=(const TMatrixExport&) = delete;

    // Row = from-state, column = to-state; only the first 4 x 4 for DNA.
    std::array<TPatternRow, MaxStates> PatternMatrix{};
    std::unique_ptr<std::vector<std::string>> TextLines;
    std::unique_ptr<std::vector<std::string>> RowCells;
    // "DNA" selects the four nucleotide states, anything else the twenty
    // amino acids.
    std::string DataKind;
    std::unique_ptr<std::vector<std::string>> CaptionLines;
    // A table built by the caller, exported as it stands.
    std::unique_ptr<TExcelWrite> PreparedTable;

    // The states of the data kind: "ATCG" or "ARNDCQEGHILKMFPSTWYV".
    std::string States() const;

    // Raises for a row outside 0..19.
    void SetMatrixRow(const TPatternRow& values, std::int32_t row, const std::string& dataKind);
    void SetCaption(const std::vector<std::string>& lines);
    void SetTextLines(const std::vector<std::string>& lines);
    void Assign(const TMatrixExport& source);

    // Exports the prepared table, or a table made from TextLines (cells
    // split at ","; integers and numbers as such, other cells as text). The
    // file name is asked for when none is given; without one nothing is
    // written or shown. A comma-separated file is written through a new file
    // renamed into place; a failed write raises.
    void ExportTable(TExportType kind, const std::string& title, const std::string& fileName);
    void ExportModelSelection(TExportType kind);
    // The pattern matrix (values x 100, 4 decimals, "-" on the diagonal)
    // with the caption lines under it.
    void ExportPatternMatrix(TExportType kind);
    // 0: the model selection, 1: the pattern matrix; anything else nothing.
    void Export(std::int32_t what, TExportType kind);

    // The pattern table as the export builds it.
    TExcelWrite BuildPatternTable(bool spreadsheet) const;
};

} // namespace zelk
