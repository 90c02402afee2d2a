// The tables of the likelihood result displays, made from fitted models:
// the model-selection table (HTML for the caption, and the sheet of the
// export with one block of rates per model) and the substitution-pattern
// table.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/ExcelWrite.h"
#include "core/MModelInfo.h"

namespace zelk {

inline constexpr const char* DnaStates = "ATCG";
inline constexpr const char* AminoStates = "ARNDCQEGHILKMFPSTWYV";

// The models ordered by ascending BIC (equal scores keep their order).
void SortModelsByBIC(std::vector<TModelInfo>& models);

// One row per model in the order given; DNA adds R and the four states, amino
// acids have twenty.
std::string ModelSelectionTableHtml(std::span<const TModelInfo> models, bool isDna);

// The export of the model selection: sheet "Info" with a header row and one
// row per model (grey and white by turns), each followed by a sheet named
// after the model with its rates, then sheet "Caption" with the caption's
// plain lines.
TExcelWrite ModelSelectionSheet(std::span<const TModelInfo> models, bool isDna,
                                const std::vector<std::string>& captionLines);

// The pattern table of one model: rates x 100 off the diagonal, "-" on it;
// for DNA the transitions in bold and the transversions in italics.
std::string PatternTableHtml(const TModelInfo& model, bool isDna);

} // namespace zelk
