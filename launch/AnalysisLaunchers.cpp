#include "AnalysisLaunchers.h"

void TAnalysisLaunchers::ProcessSeqTreeCommand(TDistTreeDlgOption option, TProcessPack& request) {
    ::ProcessSeqTreeCommand(option, request);
}
void TAnalysisLaunchers::ProcessDistTreeCommand(TDistTreeDlgOption option, TProcessPack& request) {
    ::ProcessDistTreeCommand(option, request);
}
void TAnalysisLaunchers::ProcessParsimTreeCommand(TDistTreeDlgOption option,
                                                  TProcessPack& request) {
    ::ProcessParsimTreeCommand(option, request);
}
void TAnalysisLaunchers::ProcessMLTreeCommand(TDistTreeDlgOption option, TProcessPack& request) {
    ::ProcessMLTreeCommand(option, request);
}
void TAnalysisLaunchers::ProcessMLRelTimeCommand(TDistTreeDlgOption option, TProcessPack& request) {
    ::ProcessMLRelTimeCommand(option, request);
}
void TAnalysisLaunchers::ProcessRelTimeBLensCommand(TDistTreeDlgOption option,
                                                    TProcessPack& request) {
    ::ProcessRelTimeBLensCommand(option, request);
}
void TAnalysisLaunchers::ProcessDistanceCommand(TDistTreeDlgOption option, TProcessPack& request) {
    ::ProcessDistanceCommand(option, request);
}
void TAnalysisLaunchers::ProcessDisparityIndexCommand(TDistTreeDlgOption option,
                                                      TProcessPack& request) {
    ::ProcessPatternHomogeneityCommand(option, request);
}
void TAnalysisLaunchers::ProcessMCLCommands(TDistTreeDlgOption option, TProcessPack& request) {
    ::ProcessMCLCommands(option, request);
}
void TAnalysisLaunchers::ProcessTajimaNeutralityTestCommand(TProcessPack& request) {
    ::ProcessTajimaNeutralityTestCommand(request);
}
void TAnalysisLaunchers::ProcessTajimaClockTestCommand(TProcessPack& request) {
    ::ProcessTajimaClockTestCommand(request);
}
void TAnalysisLaunchers::ProcessQuorixCommand(TProcessPack& request) {
    ::ProcessQuorixCommand(request);
}
void TAnalysisLaunchers::ProcessCodonSelectionCommand(TDistTreeDlgOption option,
                                                      const std::string& method,
                                                      TProcessPack& request) {
    ::ProcessCodonSelectionCommand(option, method, request);
}
