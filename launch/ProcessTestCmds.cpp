// The launchers of the statistical tests of sequence data up to their
// options step: Tajima's relative-rate and neutrality tests, the pattern
// homogeneity analyses and the composite-likelihood pattern and bias.
#include "core/ZelkVerConsts.h"
#include "launch/AnalysisLaunchers.h"
#include "launch/MLaunchFrame.h"

namespace zelk {

namespace {

// The frame of these launchers: the reporter (given the data title as its
// data file name and as its title), then the analysis; an empty caption
// leaves the reporter's own.
void RunTestLauncher(TDistTreeDlgOption option, TProcessPack& request, const std::string& caption) {
    TLaunchFrame frame;
    RunLauncher([&] {
        frame.CreateProgress(ActiveDataTitle(), ActiveDataTitle());
        frame.CreateAnalysis(request, option);
        frame.Analysis().SetProgress(&frame.Progress());
        if (!caption.empty())
            frame.Progress().SetCaption(ZelkShortVersion() + caption);
        if (!frame.Analysis().ApplyAnalysisOptions(option))
            return;
        frame.ShowPreparingData();
        // The data subset, the test and its result display follow here.
        ComputingPathNotYetImplemented();
    });
}

} // namespace

void ProcessTajimaClockTestCommand(TProcessPack& request) {
    RunTestLauncher(dtdoTajimaClockTest, request, ": Tajima's relative rate test");
}

void ProcessTajimaNeutralityTestCommand(TProcessPack& request) {
    RunTestLauncher(dtdoTajimaNeutralityTest, request, ": Tajima's Test of Neutrality");
}

void ProcessPatternHomogeneityCommand(TDistTreeDlgOption option, TProcessPack& request) {
    RunTestLauncher(option, request, std::string());
}

void ProcessMCLCommands(TDistTreeDlgOption option, TProcessPack& request) {
    RunTestLauncher(option, request, std::string());
}

} // namespace zelk
