// The analysis-options file (.zao): the plain-text hand-off of an analysis
// to the command-line computing core. Built from the analysis-preferences
// dialog's rows and the state of its other controls, which the dialog passes
// as a record; this system writes the file and never reads it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/KeywordConsts.h"
#include "core/MProcessTypes.h"
#include "options/MAnalysisSettings.h"

namespace zelk {

// What the options file is built from.
struct TOptionsFileInputs {
    // The dialog's rows in grid order.
    std::span<const std::unique_ptr<TAnalysisSetting>> Rows;
    // The request's process types in request order.
    std::span<const TProcessType> ProcessTypes;
    // The texts of the three symbol edits.
    std::string MissingSymbol = "?";
    std::string IdenticalSymbol = ".";
    std::string GapSymbol = "-";
    // Bit 1 first, 2 second, 4 third, 8 non-coding positions.
    std::int32_t CodonPositions = 0;
    // The "Give up after" box and the text of its hours edit.
    bool HasTimeLimit = false;
    std::string MaxExecutionTime;
    // The main window's data type and coding flag.
    TSnTokenCode DataType = snNoToken;
    bool IsCoding = false;
};

// The key width N: the longest row name + 5, at least 10.
std::int32_t OptionsKeyWidth(std::span<const std::unique_ptr<TAnalysisSetting>> rows);
// "%-Ns = %-Ns", the layout of every key/value line.
std::string OptionsKeyValueFormat(std::int32_t keyWidth);
// The key and the value, each left-justified and padded to the width, joined
// by " = ".
std::string OptionsKeyValueLine(std::int32_t keyWidth, const std::string& key,
                                const std::string& value);

// The "Select Codon Positions" value of a codon-position set: "1st, ",
// "2nd, ", "3rd, " and "Non-Coding" for the bits that are set.
std::string CodonPositionsText(std::int32_t positions);

// The 64-letter table of the genetic code of that name (trimmed, blanks as
// "_", letter case ignored); an unknown name raises "Code Table : " + name +
// " was not found.".
std::string CodeTableByName(const std::string& name);
// The "Genetic Code" value of a "Genetic Code Table" row: the code of the
// chosen table, or "Not Applicable" when the row does not apply.
std::string GeneticCodeText(const TAnalysisSetting& row);

// The file's lines. Raises the code-table look-up's error.
std::vector<std::string> BuildOptionsFileText(const TOptionsFileInputs& inputs);

// A symbol of the data: "-", "." and "?", or a letter the data type does not
// use as a residue code.
bool IsValidDataSymbol(char symbol, TSnTokenCode dataType);
// The problems of the three symbols (the first character of each edit's
// text; an empty edit is an invalid symbol), each followed by CR LF; empty
// when they are acceptable.
std::string ValidateDataSymbols(std::string_view gap, std::string_view missing,
                                std::string_view identical, TSnTokenCode dataType);

// Builds the text and writes it to fileName, one line each ending in LF. The
// text goes to a new file in the target's folder that then replaces the
// target, so a failure leaves no partly written file. Any error raises
// "Unable to save Analysis Preferences file Error: " and the reason (for a
// file the system refused: the file's name, ": " and why).
inline constexpr const char* SaveOptionsFileErrorPrefix =
    "Unable to save Analysis Preferences file Error: ";
void SaveOptionsFile(const std::string& fileName, const TOptionsFileInputs& inputs);

} // namespace zelk
