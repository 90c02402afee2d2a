// The Quorix query launcher up to its options step.
#include "launch/AnalysisLaunchers.h"
#include "launch/MLaunchFrame.h"

namespace zelk {

void ProcessQuorixCommand(TProcessPack& request) {
    TLaunchFrame frame;
    RunLauncher([&] {
        frame.CreateAnalysis(request, dtdoQuorix, std::make_unique<TQuorixAnalysisInfo>());
        frame.CreateProgress(ActiveDataFileName(), ActiveDataTitle());
        frame.LinkBothWays();
        if (!frame.Analysis().ApplyAnalysisOptions(dtdoQuorix))
            return;
        frame.Progress().MeasureAnalysisOptions();
        // Reading the target, the alignments, the distances and the placement
        // thread follow here.
        ComputingPathNotYetImplemented();
    });
}

} // namespace zelk
