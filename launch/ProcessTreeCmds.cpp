// The distance-tree launchers (sequence data and a distance matrix) up to
// their options step, and the placeholder launcher of their unit.
#include "core/ZelkUI.h"
#include "launch/AnalysisLaunchers.h"
#include "launch/MLaunchFrame.h"

namespace zelk {

namespace {

// Steps 1 to 3 of the frame: the analysis, the reporter, linked both ways.
void BuildTreeFrame(TLaunchFrame& frame, TDistTreeDlgOption option, TProcessPack& request) {
    frame.CreateAnalysis(request, option);
    frame.CreateProgress(ActiveDataFileName(), ActiveDataTitle());
    frame.LinkBothWays();
}

void RunDistanceTreeLauncher(TDistTreeDlgOption option, TProcessPack& request) {
    TLaunchFrame frame;
    RunLauncher([&] {
        BuildTreeFrame(frame, option, request);
        if (!frame.Analysis().ApplyAnalysisOptions(option))
            return;
        frame.ShowPreparingData();
        // The data, the distances and the tree thread follow here.
        ComputingPathNotYetImplemented();
    });
}

} // namespace

void ProcessSeqTreeCommand(TDistTreeDlgOption option, TProcessPack& request) {
    RunDistanceTreeLauncher(option, request);
}

void ProcessDistTreeCommand(TDistTreeDlgOption option, TProcessPack& request) {
    RunDistanceTreeLauncher(option, request);
}

void ProcessNotImplementedTreeCommand(TDistTreeDlgOption option, TProcessPack& request) {
    TLaunchFrame frame;
    RunLauncher([&] {
        BuildTreeFrame(frame, option, request);
        ZelkUI().ShowMessage("Not implemented");
    });
}

} // namespace zelk
