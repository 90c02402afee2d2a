/*
 * Takes an analysis action through a row of checks and then hands a freshly built request to the
 * dispatch; the checks read the main-window state anew, and one that fails shows its message and
 * returns before any request exists.
 */
#include "options/MAnalysisActions.h"

#include "core/MainWindowState.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "options/MProcessPack.h"

namespace zelk {

std::span<const TAnalysisAction> AnalysisActions() {
    return TAnalysisCatalogue::Actions();
}

const TAnalysisAction* FindAnalysisAction(std::string_view AName) {
    return TAnalysisCatalogue::FindAction(AName);
}

bool CanRunAnalysis() {
    return CanRunAnalysis(ActiveDataFacts(MainWindowState()));
}

bool PassesDataTest(TActionDataTest ATest) {
    return PassesDataTest(ATest, ActiveDataFacts(MainWindowState()));
}

void ExecuteAnalysisAction(const TAnalysisAction& AAction, const std::string& ASenderCaption,
                           IAnalysisActionHost& AHost) {
    // This guard comes first, so a running ML computation is reported even when no data is loaded.
    if (AAction.MLGuard && MainWindowState().MultithreadedMLIsRunning()) {
        ZelkUI().MessageDlg("", std::string(AAction.MLRunningMessage), mtInformation, mbOK, 0);
        return;
    }
    if (!CanRunAnalysis()) {
        ZelkUI().ShowMessage(NoDataLoadedMessage);
        return;
    }
    if (!PassesDataTest(AAction.DataTest)) {
        bool passes = false;
        if (AAction.RequestsCodingData) {
            AHost.RequestCodingData();
            // Tested again because the host may have made the data coding; if it did not, the
            // action stops with its failure message.
            passes = PassesDataTest(AAction.DataTest);
        }
        if (!passes) {
            ZelkUI().ShowMessage(std::string(AAction.FailureMessage));
            return;
        }
    }
    try {
        TProcessPack request; // freed on every path
        if (AAction.UsesCalibrationWizard)
            request.CalibrationWizard = AHost.CalibrationWizard();
        // Entries of ppNone are skipped, so a row holding one real type and ppNone adds just one.
        for (const TProcessType t : AAction.ProcessTypes)
            if (t != ppNone)
                request.AddProcessType(t);
        request.CommonName = ASenderCaption;
        request.PerformAnalysis();
    } catch (const Exception& e) {
        if (e.Message().empty())
            return;
        ZelkUI().ShowMessage(std::string(AAction.ErrorPrefix) + e.Message());
    }
}

} // namespace zelk
