// The maximum-likelihood launcher up to its options step.
#include "launch/AnalysisLaunchers.h"
#include "launch/MLaunchFrame.h"

namespace zelk {

void ProcessMLTreeCommand(TDistTreeDlgOption option, TProcessPack& request) {
    TLaunchFrame frame;
    RunLauncher([&] {
        frame.CreateAnalysis(request, option);
        frame.CreateProgress(ActiveDataFileName(), ActiveDataTitle());
        frame.LinkBothWays();
        if (!frame.Analysis().ApplyAnalysisOptions(option))
            return;
        frame.ShowPreparingData();
        // The sequence strings, the checks and the likelihood threads follow here.
        ComputingPathNotYetImplemented();
    });
}

} // namespace zelk
