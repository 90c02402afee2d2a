/*
 * Gives the analysis dispatch its launchers through one port shared by the whole program. The port
 * is built with a function that answers the fallback launchers, so a request made before anything
 * is installed raises an error instead of passing unnoticed. Port and fallback are function-local
 * statics, made on first use, so callers need not care in which order the static objects of other
 * files are set up.
 */
#include "options/IAnalysisLaunchers.h"

#include "core/ZelkUtils_NV.h"

namespace zelk {

namespace {

// Nothing to launch with: every request ends in an error naming what is missing.
class TMissingLaunchers final : public IAnalysisLaunchers {
public:
    // The launchers of the interface are pure virtual, so a new one needs an override here as
    // well, or the static object below no longer compiles.
    void ProcessSeqTreeCommand(TDistTreeDlgOption, TProcessPack&) override { Missing(); }
    void ProcessDistTreeCommand(TDistTreeDlgOption, TProcessPack&) override { Missing(); }
    void ProcessParsimTreeCommand(TDistTreeDlgOption, TProcessPack&) override { Missing(); }
    void ProcessMLTreeCommand(TDistTreeDlgOption, TProcessPack&) override { Missing(); }
    void ProcessMLRelTimeCommand(TDistTreeDlgOption, TProcessPack&) override { Missing(); }
    void ProcessRelTimeBLensCommand(TDistTreeDlgOption, TProcessPack&) override { Missing(); }
    void ProcessDistanceCommand(TDistTreeDlgOption, TProcessPack&) override { Missing(); }
    void ProcessDisparityIndexCommand(TDistTreeDlgOption, TProcessPack&) override { Missing(); }
    void ProcessMCLCommands(TDistTreeDlgOption, TProcessPack&) override { Missing(); }
    void ProcessTajimaNeutralityTestCommand(TProcessPack&) override { Missing(); }
    void ProcessTajimaClockTestCommand(TProcessPack&) override { Missing(); }
    void ProcessQuorixCommand(TProcessPack&) override { Missing(); }
    void ProcessCodonSelectionCommand(TDistTreeDlgOption, const std::string&,
                                      TProcessPack&) override {
        Missing();
    }

private:
    [[noreturn]] static void Missing() {
        throw Exception("The analysis launchers are not installed");
    }
};

IAnalysisLaunchers& MissingLaunchers() {
    static TMissingLaunchers launchers;
    return launchers;
}

} // namespace

TPort<IAnalysisLaunchers>& AnalysisLaunchersPort() {
    static TPort<IAnalysisLaunchers> port(&MissingLaunchers);
    return port;
}

IAnalysisLaunchers& AnalysisLaunchers() {
    return AnalysisLaunchersPort().Get();
}

} // namespace zelk
