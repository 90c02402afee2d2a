/*
 * Passes the calls that arrive through the launcher interface on to the free launcher functions of
 * namespace zelk, with the option, method and request unchanged. The members keep no state and add
 * no step of their own, so what an analysis does, and how its errors are handled, is decided in
 * the free functions.
 */
#include "launch/AnalysisLaunchers.h"

namespace zelk {

void TAnalysisLaunchers::ProcessSeqTreeCommand(TDistTreeDlgOption option, TProcessPack& request) {
    // The zelk:: prefix is needed: unqualified, the name would find this member first and the call
    // would recurse without end. Two arguments pick the overload without the prototyper switch and
    // clock.
    zelk::ProcessSeqTreeCommand(option, request);
}
void TAnalysisLaunchers::ProcessDistTreeCommand(TDistTreeDlgOption option, TProcessPack& request) {
    zelk::ProcessDistTreeCommand(option, request);
}
void TAnalysisLaunchers::ProcessParsimTreeCommand(TDistTreeDlgOption option,
                                                  TProcessPack& request) {
    zelk::ProcessParsimTreeCommand(option, request);
}
void TAnalysisLaunchers::ProcessMLTreeCommand(TDistTreeDlgOption option, TProcessPack& request) {
    zelk::ProcessMLTreeCommand(option, request);
}
void TAnalysisLaunchers::ProcessMLRelTimeCommand(TDistTreeDlgOption option, TProcessPack& request) {
    zelk::ProcessMLRelTimeCommand(option, request);
}
void TAnalysisLaunchers::ProcessRelTimeBLensCommand(TDistTreeDlgOption option,
                                                    TProcessPack& request) {
    zelk::ProcessRelTimeBLensCommand(option, request);
}
void TAnalysisLaunchers::ProcessDistanceCommand(TDistTreeDlgOption option, TProcessPack& request) {
    zelk::ProcessDistanceCommand(option, request);
}
void TAnalysisLaunchers::ProcessDisparityIndexCommand(TDistTreeDlgOption option,
                                                      TProcessPack& request) {
    // The one member whose target has another name: the disparity index is served by the pattern
    // homogeneity launcher, so a change there shows up here.
    zelk::ProcessPatternHomogeneityCommand(option, request);
}
void TAnalysisLaunchers::ProcessMCLCommands(TDistTreeDlgOption option, TProcessPack& request) {
    zelk::ProcessMCLCommands(option, request);
}
void TAnalysisLaunchers::ProcessTajimaNeutralityTestCommand(TProcessPack& request) {
    zelk::ProcessTajimaNeutralityTestCommand(request);
}
void TAnalysisLaunchers::ProcessTajimaClockTestCommand(TProcessPack& request) {
    zelk::ProcessTajimaClockTestCommand(request);
}
void TAnalysisLaunchers::ProcessQuorixCommand(TProcessPack& request) {
    zelk::ProcessQuorixCommand(request);
}
void TAnalysisLaunchers::ProcessCodonSelectionCommand(TDistTreeDlgOption option,
                                                      const std::string& method,
                                                      TProcessPack& request) {
    zelk::ProcessCodonSelectionCommand(option, method, request);
}

} // namespace zelk
