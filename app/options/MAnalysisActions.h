// The analysis actions of the main window's tool-bar menus: one table row per
// action (name, caption, process types, data test, texts, guards) and the
// common handler that checks, builds the request, dispatches and frees it.
// Plain C++: the window connects its actions to the handler by name.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "core/MProcessTypes.h"

namespace zelk {

class TCalibrationWizard;

// The data test an action makes before it builds its request.
enum TActionDataTest {
    adtNone,
    adtHasSequenceData,
    adtHasSequenceOrDistanceData,
    adtIsNucleotideData,
    adtIsCodingData
};

struct TAnalysisAction {
    std::string_view Name;    // the action object's name, e.g. "ConstructNJTreeAction"
    std::string_view Caption; // exactly as shown
    std::array<TProcessType, 3> ProcessTypes; // in order; ppNone after the last
    TActionDataTest DataTest;
    // The codon-based tests ask the window for coding data before a second test.
    bool RequestsCodingData;
    std::string_view FailureMessage; // shown when the data test fails
    std::string_view Hint;
    std::string_view ErrorPrefix;      // put before the message of an error of the dispatch
    bool MLGuard;                      // refused while a multi-threaded ML analysis runs
    bool UsesCalibrationWizard;        // the request carries the window's calibration wizard
    std::string_view MLRunningMessage; // shown by the ML guard
};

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

// Whether an analysis can run: whether data is active.
bool CanRunAnalysis();
// Whether the active data passes an action's data test.
bool PassesDataTest(TActionDataTest ATest);

// The common handler of an analysis action; ASenderCaption is the caption of
// the action object that ran. Errors of the Exception family are shown with the
// row's prefix (an empty message ends quietly); others pass on. The request is
// freed on every path.
void ExecuteAnalysisAction(const TAnalysisAction& AAction, const std::string& ASenderCaption,
                           IAnalysisActionHost& AHost);

} // namespace zelk
