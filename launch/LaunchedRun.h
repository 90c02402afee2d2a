// The analysis' tree list, made when absent, as the thread starters hand it
// to their threads.
#pragma once

#include "options/MAnalysisInfo.h"

namespace zelk {

// The analysis' tree list; an empty one is made when it has none.
TTreeList& AnalysisTreeList(TAnalysisInfo& analysis);

} // namespace zelk
