// The maximum-parsimony launcher up to its options step.
#include "launch/AnalysisLaunchers.h"
#include "launch/MLaunchFrame.h"

namespace zelk {

void ProcessParsimTreeCommand(TDistTreeDlgOption option, TProcessPack& request) {
    TLaunchFrame frame;
    RunLauncher([&] {
        frame.CreateAnalysis(request, option);
        frame.CreateProgress(ActiveDataFileName(), ActiveDataTitle());
        frame.LinkBothWays();
        if (option == dtdoMPInferAncSeqMyVox)
            frame.Analysis().IsMyVoxAnalysis = true;
        if (!frame.Analysis().ApplyAnalysisOptions(option))
            return;
        // The site buffers, the checks and the parsimony search follow here.
        ComputingPathNotYetImplemented();
    });
}

} // namespace zelk
