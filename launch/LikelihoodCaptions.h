// The captions of the likelihood result displays: the values each display
// gives its template, from the analysis, its likelihood analyzer and the
// fitted models.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/MModelInfo.h"
#include "options/MAnalysisInfo.h"
#include "results/MLegendGenerator.h"

namespace zelk {

class TMLTreeAnalyzer;

inline constexpr const char* UserTreeUsedText =
    "For estimating ML values, a user-specified topology was used.";
inline constexpr const char* ComputedTreeUsedText =
    "For estimating ML values, a tree topology was automatically computed.";

// The clock test of withoutClock and withClock (models 0 and 1) on a tree of
// taxa tips: the analysis' texts, the parameter counts (the clock model's
// less taxa - 2) and the chi-square statistic, then the packs' and the
// analysis' properties.
void AssignClockTestCaption(TLegendGenerator& legend, const TAnalysisInfo& info,
                            const TMLTreeAnalyzer& analyzer, const TModelInfo& withoutClock,
                            const TModelInfo& withClock, std::int32_t taxa);

// The substitution pattern of the model: lnL, the frequencies and the rate
// table, the kind of pattern the tree pack asks for, the invariant share and
// the gamma rates as the distance pack asks, then the analysis' and the
// distance pack's properties.
void AssignPatternCaption(TLegendGenerator& legend, const TAnalysisInfo& info,
                          const TMLTreeAnalyzer& analyzer, const TModelInfo& model);

// The model selection of the models in the order given.
void AssignModelSelectionCaption(TLegendGenerator& legend, const TAnalysisInfo& info,
                                 const TMLTreeAnalyzer& analyzer,
                                 std::span<const TModelInfo> models, bool isDna);

// The caption lines from the first line that holds "NOTE"; every line when
// none does.
std::vector<std::string> LinesFromFirstNote(std::vector<std::string> lines);

} // namespace zelk
