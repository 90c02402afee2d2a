/*
 * Makes the analysis' tree list on first request; the analysis keeps ownership, callers only
 * borrow it.
 */
#include "launch/LaunchedRun.h"

#include <memory>

#include "trees/MTreeList.h"

namespace zelk {

TTreeList& AnalysisTreeList(TAnalysisInfo& analysis) {
    if (!analysis.MyOriTreeList)
        analysis.MyOriTreeList = std::make_unique<TTreeList>();
    return *analysis.MyOriTreeList;
}

} // namespace zelk
