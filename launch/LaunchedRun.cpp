#include "launch/LaunchedRun.h"

#include "trees/MTreeList.h"

namespace zelk {

void FreeLaunchedRun(std::unique_ptr<TAnalysisInfo>& analysis,
                     std::unique_ptr<TRuntimeProgress>& progress) {
    if (progress) {
        progress->SetThread(nullptr);
        progress->SetAnalysisInfo(nullptr);
        progress->SetRunAnalysis(nullptr);
    }
    if (analysis)
        analysis->SetProgress(nullptr);
    progress.reset();
    analysis.reset();
}

TTreeList& AnalysisTreeList(TAnalysisInfo& analysis) {
    if (!analysis.MyOriTreeList)
        analysis.MyOriTreeList = std::make_unique<TTreeList>();
    return *analysis.MyOriTreeList;
}

} // namespace zelk
