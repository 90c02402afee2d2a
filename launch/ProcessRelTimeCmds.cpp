// The RelTime launchers: the likelihood entry, which only collects the
// options, and the launcher on the branch lengths of a user tree, which has no
// options dialog.
#include "launch/AnalysisLaunchers.h"
#include "launch/MLaunchFrame.h"

namespace zelk {

void ProcessMLRelTimeCommand(TDistTreeDlgOption option, TProcessPack& request) {
    TLaunchFrame frame;
    RunLauncher([&] {
        frame.CreateAnalysis(request, option);
        // The likelihood RelTime run itself is set up by the calibration
        // wizard; this entry only collects the options.
        frame.Analysis().ApplyAnalysisOptions(dtdoRelTimeML);
    });
}

void ProcessRelTimeBLensCommand(TDistTreeDlgOption option, TProcessPack& request) {
    TLaunchFrame frame;
    RunLauncher([&] {
        frame.CreateAnalysis(request, option);
        frame.Analysis().MyTreePack = std::make_unique<TTreePack>();
        frame.CreateProgress(ActiveDataFileName(), "User-supplied phylogeny");
        frame.LinkBothWays();
        TRuntimeProgress& progress = frame.Progress();
        progress.AddAnalysisOptions("Analysis", "Estimate Relative Divergence Times (RelTime)");
        progress.AddAnalysisOptions("Method",
                                    "Compute divergence times from user-supplied branch lengths");
        progress.AddAnalysisOptions("Optimization", "None");
        progress.MeasureAnalysisOptions();
        progress.AddRunStatusInfo("Status", "Parsing newick file");
        progress.Show();
        // Reading the user tree, the groups and calibrations and the RelTime
        // thread follow here.
        ComputingPathNotYetImplemented();
    });
}

} // namespace zelk
