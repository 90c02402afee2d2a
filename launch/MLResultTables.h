// The tables of the likelihood result displays, made from fitted models:
// the model-selection table (HTML for the caption, and the sheet of the
// export with one block of rates per model), the substitution-pattern table
// and the texts of the molecular clock test.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/ExcelWrite.h"
#include "core/MModelInfo.h"
#include "likelihood/MLRunValues.h"

namespace zelk {

inline constexpr const char* DnaStates = "ATCG";
inline constexpr const char* AminoStates = "ARNDCQEGHILKMFPSTWYV";

// The models ordered by ascending BIC (equal scores keep their order).
void SortModelsByBIC(std::vector<TModelInfo>& models);
// The models ordered by ascending AICc (equal scores keep their order).
void SortModelsByAICc(std::vector<TModelInfo>& models);
// The models ordered by name, letter case ignored (equal names keep their order).
void SortModelsByName(std::vector<TModelInfo>& models);

// One row per model in the order given; DNA adds R and the four states, amino
// acids have twenty.
std::string ModelSelectionTableHtml(std::span<const TModelInfo> models, bool isDna);

// The export of the model selection: sheet "Info" with a header row and one
// row per model (grey and white by turns), each followed by a sheet named
// after the model with its rates, then sheet "Caption" with the caption's
// plain lines.
TExcelWrite ModelSelectionSheet(std::span<const TModelInfo> models, bool isDna,
                                const std::vector<std::string>& captionLines);

// The molecular clock test as plain lines: a header, a row for each fitted
// model (with the clock, whose parameter count leaves out the taxa - 2 node
// heights, then without) and the note that reads the test.
std::vector<std::string> ClockTestTableText(const TModelInfo& withoutClock,
                                            const TModelInfo& withClock, std::int32_t taxa,
                                            const std::string& fullModelName, double pValue,
                                            std::int32_t degreesOfFreedom);

// The results of the molecular-clock test, as the analysis shows them.
struct TMLClockTestResults {
    std::string LogLikelihoodWithClock;
    std::string LogLikelihoodWithoutClock;
    std::string InvarWithClock;
    std::string GammaWithClock;
    std::string InvarWithoutClock;
    std::string GammaWithoutClock;
    std::string FullModelName;
    std::string DegreesOfFreedom;
    std::string MolecularClockTest; // the p-value
};

// The texts of a clock test's or a likelihood RelTime run's figures: log
// likelihoods with 3 decimals, invariant sites and gamma with 2 (the clock
// test's gamma with the clock has 3); degrees of freedom and p-value for the
// clock test only.
TMLClockTestResults ClockTestResultTexts(const TMLClockFits& fits);

// The pattern table of one model: rates x 100 off the diagonal, "-" on it;
// for DNA the transitions in bold and the transversions in italics.
std::string PatternTableHtml(const TModelInfo& model, bool isDna);

} // namespace zelk
