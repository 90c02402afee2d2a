// The distance and selection-test launcher up to its options step.
#include "launch/AnalysisLaunchers.h"
#include "launch/MLaunchFrame.h"

namespace zelk {

void ProcessDistanceCommand(TDistTreeDlgOption option, TProcessPack& request) {
    TLaunchFrame frame;
    RunLauncher([&] {
        frame.CreateProgress(ActiveDataFileName(), ActiveDataTitle());
        frame.CreateAnalysis(request, option);
        frame.Analysis().SetProgress(&frame.Progress());
        if (!frame.Analysis().ApplyAnalysisOptions(option))
            return;
        frame.Progress().MeasureAnalysisOptions();
        // The data subset, the estimator and the matrix display follow here.
        ComputingPathNotYetImplemented();
    });
}

} // namespace zelk
