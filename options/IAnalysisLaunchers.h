// The port between the analysis dispatch and the analysis launchers. The
// dispatch (TProcessPack::PerformAnalysis) calls the installed launchers; the
// program's start-up installs the launch layer's implementation and tests
// install a recorder. A launcher returns nothing: the dispatch relies on nothing after
// the call, and an exception a launcher lets pass reaches the action handler.
#pragma once

#include <string>

#include "core/MDistTreeDlgOption.h"
#include "core/TPort.h"

namespace zelk {

class TProcessPack;

class IAnalysisLaunchers {
public:
    virtual ~IAnalysisLaunchers() = default;

    virtual void ProcessSeqTreeCommand(TDistTreeDlgOption option, TProcessPack& request) = 0;
    virtual void ProcessDistTreeCommand(TDistTreeDlgOption option, TProcessPack& request) = 0;
    virtual void ProcessParsimTreeCommand(TDistTreeDlgOption option, TProcessPack& request) = 0;
    virtual void ProcessMLTreeCommand(TDistTreeDlgOption option, TProcessPack& request) = 0;
    virtual void ProcessMLRelTimeCommand(TDistTreeDlgOption option, TProcessPack& request) = 0;
    virtual void ProcessRelTimeBLensCommand(TDistTreeDlgOption option, TProcessPack& request) = 0;
    virtual void ProcessDistanceCommand(TDistTreeDlgOption option, TProcessPack& request) = 0;
    virtual void ProcessDisparityIndexCommand(TDistTreeDlgOption option, TProcessPack& request) = 0;
    virtual void ProcessMCLCommands(TDistTreeDlgOption option, TProcessPack& request) = 0;
    virtual void ProcessTajimaNeutralityTestCommand(TProcessPack& request) = 0;
    virtual void ProcessTajimaClockTestCommand(TProcessPack& request) = 0;
    virtual void ProcessQuorixCommand(TProcessPack& request) = 0;
    virtual void ProcessCodonSelectionCommand(TDistTreeDlgOption option, const std::string& method,
                                              TProcessPack& request) = 0;
};

// The port, and its installed launchers. While none is installed every
// launcher raises "The analysis launchers are not installed".
TPort<IAnalysisLaunchers>& AnalysisLaunchersPort();
IAnalysisLaunchers& AnalysisLaunchers();

} // namespace zelk
