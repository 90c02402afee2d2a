// What the thread starters share about the run they hand on: freeing it
// (the reporter first, unlinked, then the analysis) and the analysis' tree
// list, made when absent.
#pragma once

#include <memory>

#include "app/options/MAnalysisInfo.h"
#include "core/mruntimeprogressdlg.h"

namespace zelk {

// The reporter is detached from its worker and its analysis, then freed;
// then the analysis.
void FreeLaunchedRun(std::unique_ptr<TAnalysisInfo>& analysis,
                     std::unique_ptr<TRuntimeProgress>& progress);

// The analysis' tree list; an empty one is made when it has none.
TTreeList& AnalysisTreeList(TAnalysisInfo& analysis);

} // namespace zelk
