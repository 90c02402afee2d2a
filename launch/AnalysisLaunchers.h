// The analysis launchers: each turns a request and its option code into an
// analysis. Every launcher creates its analysis information and progress
// reporter, links them, runs the options step and, when that declines (always
// in the prototyper edition), frees both and returns. None raises to its
// caller: errors are shown with ShowErrorMessage.
#pragma once

#include <memory>
#include <string>

#include "core/MDistTreeDlgOption.h"
#include "options/IAnalysisLaunchers.h"

namespace zelk {

class TAnalysisInfo;
class TProcessPack;
class IProgressClock;

// Distance trees of sequence data and of a distance matrix.
void ProcessSeqTreeCommand(TDistTreeDlgOption option, TProcessPack& request);
void ProcessDistTreeCommand(TDistTreeDlgOption option, TProcessPack& request);
// The same with the prototyper switch given, and the clock that times the
// pairwise distances (more than 5 whole seconds make a bootstrap report each
// replicate's distances).
void ProcessSeqTreeCommand(TDistTreeDlgOption option, TProcessPack& request, bool prototyper,
                           const IProgressClock& clock);
void ProcessDistTreeCommand(TDistTreeDlgOption option, TProcessPack& request, bool prototyper);
// The placeholder launcher that nothing calls: the frame, then "Not implemented".
void ProcessNotImplementedTreeCommand(TDistTreeDlgOption option, TProcessPack& request);
// Likelihood analyses.
void ProcessMLTreeCommand(TDistTreeDlgOption option, TProcessPack& request);
// RelTime: the likelihood entry (options only) and the branch-length launcher.
void ProcessMLRelTimeCommand(TDistTreeDlgOption option, TProcessPack& request);
void ProcessRelTimeBLensCommand(TDistTreeDlgOption option, TProcessPack& request);
// The same on the given analysis (a fresh one when null), which the run fills
// and its display frees: a caller's subclass sees what the run left in it.
void ProcessRelTimeBLensCommand(TDistTreeDlgOption option, TProcessPack& request,
                                std::unique_ptr<TAnalysisInfo> analysis);
// Maximum parsimony.
void ProcessParsimTreeCommand(TDistTreeDlgOption option, TProcessPack& request);
// The same with the prototyper switch given.
void ProcessParsimTreeCommand(TDistTreeDlgOption option, TProcessPack& request, bool prototyper);
// Distances, group means, diversity and the codon-based selection tests.
void ProcessDistanceCommand(TDistTreeDlgOption option, TProcessPack& request);
// The same with the prototyper switch given: with it off, a confirmed options
// step goes on to the computation and its display (as in the full edition).
void ProcessDistanceCommand(TDistTreeDlgOption option, TProcessPack& request, bool prototyper);
// Statistical tests of sequence data.
void ProcessTajimaClockTestCommand(TProcessPack& request);
void ProcessTajimaNeutralityTestCommand(TProcessPack& request);
void ProcessPatternHomogeneityCommand(TDistTreeDlgOption option, TProcessPack& request);
void ProcessMCLCommands(TDistTreeDlgOption option, TProcessPack& request);
// The same with the prototyper switch given.
void ProcessTajimaClockTestCommand(TProcessPack& request, bool prototyper);
void ProcessTajimaNeutralityTestCommand(TProcessPack& request, bool prototyper);
void ProcessPatternHomogeneityCommand(TDistTreeDlgOption option, TProcessPack& request,
                                      bool prototyper);
void ProcessMCLCommands(TDistTreeDlgOption option, TProcessPack& request, bool prototyper);
// The Quorix query.
void ProcessQuorixCommand(TProcessPack& request);
// Codon-by-codon selection through the external program.
void ProcessCodonSelectionCommand(TDistTreeDlgOption option, const std::string& method,
                                  TProcessPack& request);

// The launchers behind the dispatch's port; the application installs one
// instance at start-up (InstallAnalysisLaunchers).
class TAnalysisLaunchers final : public IAnalysisLaunchers {
public:
    void ProcessSeqTreeCommand(TDistTreeDlgOption option, TProcessPack& request) override;
    void ProcessDistTreeCommand(TDistTreeDlgOption option, TProcessPack& request) override;
    void ProcessParsimTreeCommand(TDistTreeDlgOption option, TProcessPack& request) override;
    void ProcessMLTreeCommand(TDistTreeDlgOption option, TProcessPack& request) override;
    void ProcessMLRelTimeCommand(TDistTreeDlgOption option, TProcessPack& request) override;
    void ProcessRelTimeBLensCommand(TDistTreeDlgOption option, TProcessPack& request) override;
    void ProcessDistanceCommand(TDistTreeDlgOption option, TProcessPack& request) override;
    void ProcessDisparityIndexCommand(TDistTreeDlgOption option, TProcessPack& request) override;
    void ProcessMCLCommands(TDistTreeDlgOption option, TProcessPack& request) override;
    void ProcessTajimaNeutralityTestCommand(TProcessPack& request) override;
    void ProcessTajimaClockTestCommand(TProcessPack& request) override;
    void ProcessQuorixCommand(TProcessPack& request) override;
    void ProcessCodonSelectionCommand(TDistTreeDlgOption option, const std::string& method,
                                      TProcessPack& request) override;
};

} // namespace zelk
