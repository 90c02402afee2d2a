// The aligner options: their option-definition files (JSON) and the
// analysis-options file written from them. Plain C++, so that the aligner
// options dialog and its manager only show and ask.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/KeywordConsts.h"
#include "core/MProcessTypes.h"
#include "options/MAnalysisSettings.h"

namespace zelk {

// What the messages call an option-definition file, and the largest read.
inline constexpr std::string_view OptionSetNoun = "set of aligner options";
inline constexpr std::size_t MaxOptionSetBytes = std::size_t{16} << 20;

// The rows of an option-definition file, all or nothing. Raises an Exception:
// "Missing JSON file: " + the name when the file does not exist; the checked
// text reader's message (ReadCheckedTextFile: no regular file, too large,
// UTF-16), which names the file; the definition reader's message ("Failed to
// parse JSON file", "failed to parse JSON settings: ...", "FSettings-i: ...",
// a row out of its bounds or with a control character) followed by " (in the
// set of aligner options "<name>")" when it is damaged.
TAnalysisSettingList LoadAppOptionsDefinition(const std::string& fileName);

// The rows of a built-in option set's copy in the private folder (fileName;
// relativeName names the built-in copy, "Private/json/muscle_dna.json", ...):
// a copy that does not load is reported once and written anew from the
// built-in copy (ReadPrivateFileRestoring). Raises LoadAppOptionsDefinition's
// message, and why, when that fails too.
TAnalysisSettingList LoadBuiltInOptionSet(const std::string& relativeName,
                                          const std::string& fileName);

// The "GeneticCodeTable" value: empty without a row named "Genetic Code",
// "Not Applicable" when that row does not apply, else the 64-letter table of
// the chosen code (an unknown name raises "Code Table : " + name + " was not
// found.").
std::string AppOptionsGeneticCodeTable(std::span<const std::unique_ptr<TAnalysisSetting>> rows);

// The lines of the aligner's analysis-options file: header, data settings of
// the data type (coding kinds written as nucleotide data), the request's
// process types, every row in grid order and, with a "Genetic Code" row, the
// chosen code table. Keys and values are padded to the longest row name.
std::vector<std::string>
BuildAppOptionsFileText(std::span<const std::unique_ptr<TAnalysisSetting>> rows,
                        TSnTokenCode dataType, std::span<const TProcessType> processTypes);

} // namespace zelk
