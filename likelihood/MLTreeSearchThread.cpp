#include "likelihood/MLTreeSearchThread.h"

#include "core/ZelkUtils_NV.h"
#include "likelihood/IMLAnalysisInfo.h"
#include "likelihood/MLGammaModel.h"
#include "likelihood/MLTreeAnalyzer.h"

namespace zelk {

namespace {

// The level of the tree search that the analysis's tree pack asks for.
std::int32_t SearchLevelOf(const IMLAnalysisInfo& analysis) {
    if (analysis.HasTreeType(ttSPRFast))
        return 3;
    if (analysis.HasTreeType(ttSPRExtensive))
        return 5;
    return 1;
}

} // namespace

TMLTreeSearchThread::TMLTreeSearchThread(TMLTreeAnalyzer* analyzer) : TMLTreeThread(analyzer) {}

bool TMLTreeSearchThread::Initialize() {
    // Without an analyzer the search builds one from the analysis, with the
    // analysis's settings.
    if (MLTreeAnalyzer == nullptr) {
        IMLAnalysisInfo& analysis = TakeAnalysis();
        SetWaitAnimation(true);
        if (!analysis.HasTreeType(ttUserTree))
            SetStatusRow(StatusRow, "Making initial tree");
        auto model = analysis.CreateSubstitutionModel(!FIsReplicate);
        AdoptAnalyzer(analysis, CreateAnalyzer(analysis, std::move(model)));
        MLTreeAnalyzer->SetNoOfThreads(analysis.NumThreadsToUse());
        ApplyBLenFilter(analysis);
        ProcessMessages();
        ShowProgressWindow();
        MLTreeAnalyzer->FSearchLevel = SearchLevelOf(analysis);
        ApplyInitialTreeMethod(analysis);
        SetWaitAnimation(false);
    }
    return MLTreeAnalyzer != nullptr;
}

void TMLTreeSearchThread::Search() {
    FStartTime = NowAsDays();
    if (!Initialize())
        throw Exception("Initialization of main ML search thread failed");
    Progress = 0;
    TMLTreeSearch(*MLTreeAnalyzer).Run([this](std::int32_t p, const std::string& s) {
        return AnalyzerProgress(p, s);
    });
}

} // namespace zelk
