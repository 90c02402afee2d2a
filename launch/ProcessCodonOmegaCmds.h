// Codon-by-codon selection through the installed HyPhy program: the input
// file (the codon data as NEXUS, the optional user tree, a HYPHY block that
// runs the built-in SLAC runner), the run through the HyPhy link, and the
// result table it writes, thinned, renamed and shown as text or exported.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ExcelWrite.h"
#include "core/MDistTreeDlgOption.h"
#include "core/ZelkConsts.h"

namespace zelk {

class TDistPack;
class THyPhyLink;
class TProcessPack;

// What a run may be given beyond the request (tests point it at stand-ins).
struct TCodonSelectionSettings {
    bool Prototyper = IsPrototyper;
    // The HyPhy program; empty: "hyphy" on PATH.
    std::string ProgramPath;
    // The wait for the result file once the program has ended.
    std::int32_t ResultWaits = 20;
    std::chrono::milliseconds ResultWaitInterval{500};
};

void ProcessCodonSelectionCommand(TDistTreeDlgOption option, const std::string& method,
                                  TProcessPack& request, const TCodonSelectionSettings& settings);

// The completion of the link: reads, shows and removes the run's result.
void ShowHyPhyCodonSelectionResults(THyPhyLink& link);
void ShowHyPhyCodonSelectionResults(THyPhyLink& link, const TCodonSelectionSettings& settings);

// Asks where the table goes (the output dialog); sets SelectionOutputFileName.
TExportType ChooseSelectionOutputKind();
const std::string& SelectionOutputFileName();

// The display name of a result column ("Codon" -> "Codon#", ...); any other
// text unchanged.
std::string RenameSelectionColumn(const std::string& text);

// The tree text trimmed and in lower case, each name (ignoring case) made
// "TX" + its index. A name found twice or more is replaced only where a
// blank, "(", ")", ",", ":" or ";" follows it.
std::string ReplaceTaxonNamesInTree(const std::string& tree, const std::vector<std::string>& names);

// "F81", "HKY85", "TrN93" or "REV" for the first of those models the pack
// holds; empty for none.
std::string CodonOmegaModelText(const TDistPack& pack);

// The lines of the input file: the NEXUS text of the sequences (named TX0,
// TX1, ...), the TREES block when treeText is not empty, the HYPHY block.
struct TCodonSelectionInput {
    std::vector<std::string> Sequences;
    std::int32_t NoOfSites = 0;
    std::string TreeText; // taxon names already made TX0, TX1, ...
    std::string ModelText;
    std::string CodeTable; // 64 letters
    std::string ResultFile;
    std::string RunnerFile;
};
std::vector<std::string> CodonSelectionInputLines(const TCodonSelectionInput& input);

// The values of one result line as kept: those after index 12 go, then
// index 5 twice and index 9 (of 13 values: 0 to 4, 7 to 10 and 12).
std::vector<std::string> ThinSelectionValues(std::vector<std::string> values);

// The result table: row 0 the header; values thinned and renamed; one width
// per column (the longest value as read + 2).
struct TSelectionTable {
    std::vector<std::vector<std::string>> Rows;
    std::vector<std::int32_t> Widths;
};
// Reads the comma-separated result file. Raises for a data row with fewer
// values than the header row, naming the line.
TSelectionTable ReadSelectionTable(const std::string& fileName);

// What the displays add after column 0: the codon starts (shown only when
// there is one per data row) and the triplets, taken from firstSequence.
struct TSelectionExtras {
    std::vector<std::int32_t> CodonStarts;
    std::string FirstSequence;
    bool ShowsCodonStarts(const TSelectionTable& table) const;
    // The three letters of data row r (from 1); fewer at the sequence's end.
    std::string Triplet(std::size_t r) const;
};

std::vector<std::string> SelectionTextLines(const TSelectionTable& table,
                                            const TSelectionExtras& extras);
// One cell of the table export: a text, a number or an integer, with its
// font and background colours.
struct TSelectionCell {
    enum TKind { ckText, ckNumber, ckInteger };
    TKind Kind = ckText;
    std::string Text;
    double Number = 0;
    std::int32_t Integer = 0;
    TCellColor Font = 0, Back = 0;
};
// The table export's rows of cells: the header row's columns of each row
// (numbers where a value reads as one, a P-value below 0.05 in yellow, "N/A"
// where dS and dN are both 0), the codon start and triplet after column 0.
std::vector<std::vector<TSelectionCell>> SelectionExportCells(const TSelectionTable& table,
                                                              const TSelectionExtras& extras);
// Those cells as a table (the caption sheet is added by the caller).
TExcelWrite SelectionExportTable(const TSelectionTable& table, const TSelectionExtras& extras);

// The messages of the run.
inline constexpr const char* HyPhyMissingMsg =
    "The HyPhy executable file is missing.  \r\n\r\nPlease re-install ZELK";
inline constexpr const char* AllSitesRemovedMsg =
    "All Sites were removed, try partial deletion rather than complete.";
inline constexpr const char* ThreeSequencesMsg =
    "At least three sequences are needed for calculating codon-by-codon selection.";
inline constexpr const char* InvalidCodonOmegaMethodMsg = "Invalid method for Codon Omega";
inline constexpr const char* NoResultFileMsg = "HyPhy did not produce a results file.";
inline constexpr const char* ResultDisplayErrorMsg =
    "Error in preparing results for display. Error:";
inline constexpr const char* CodonStartsMismatchMsg =
    "Codon starts could not be displayed because Hyphy ignored some codon(s). Please check the "
    "Hyphy message.log file (located in the same directory as the input data file) for more "
    "information";

} // namespace zelk
