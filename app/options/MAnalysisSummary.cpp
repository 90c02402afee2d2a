/*
 * Turns option texts of the form name-value into stored name=value lines.
 */
#include "app/options/MAnalysisSummary.h"

namespace zelk {

void TAnalysisSummary::AddOptionPair(const std::string& text) {
    const std::size_t cut = text.find('-');
    // Needs exactly one hyphen: "Gaps-All" becomes "Gaps=All", while "Gaps" and "A-B-C" are
    // dropped silently.
    if (cut == std::string::npos || text.find('-', cut + 1) != std::string::npos)
        return;
    FAnalysisOptions.push_back(text.substr(0, cut) + "=" + text.substr(cut + 1));
}

} // namespace zelk
