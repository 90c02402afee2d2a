// The common handler of the main window's analysis actions: it checks, builds
// the request, dispatches and frees it. The actions themselves (names, texts,
// process types, data tests, guards) are the rows of TAnalysisCatalogue.
// Plain C++: the window connects its actions to the handler.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "options/TAnalysisCatalogue.h"

namespace zelk {

// The launchers' calibration wizard (launch/MCalibrationWizard.h); the
// option model only carries the pointer to the launchers.
class TCalibrationWizard;

// Every analysis action, in the order of the tool-bar menus' table.
std::span<const TAnalysisAction> AnalysisActions();
// The row of an action name; null when no analysis action has that name.
// "LikelihoodRelTime" names the row of "Compute Timetree (RelTime-ML)" too.
const TAnalysisAction* FindAnalysisAction(std::string_view AName);

// What the handler needs of the main window.
class IAnalysisActionHost {
public:
    virtual ~IAnalysisActionHost() = default;
    // Called by the codon-based tests when the data is not coding; may make it coding.
    virtual void RequestCodingData() = 0;
    // The window's calibration wizard, created on first use and kept by the window.
    virtual TCalibrationWizard* CalibrationWizard() = 0;
};

// Whether an analysis can run, on the installed main-window state.
bool CanRunAnalysis();
// What an analysis action says when it cannot run for want of data.
inline constexpr const char* NoDataLoadedMessage =
    "No data is loaded. Choose a data type to load its example data, then run the analysis.";
// Whether the active data of the installed main-window state passes a data test.
bool PassesDataTest(TActionDataTest ATest);

// The common handler of an analysis action; ASenderCaption is the caption of
// the action object that ran. Errors of the Exception family are shown with the
// row's prefix (an empty message ends quietly); others pass on. The request is
// freed on every path.
void ExecuteAnalysisAction(const TAnalysisAction& AAction, const std::string& ASenderCaption,
                           IAnalysisActionHost& AHost);

} // namespace zelk
