// The maximum-parsimony launcher up to its options step.
#include "AnalysisLaunchers.h"
#include "MLaunchFrame.h"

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
