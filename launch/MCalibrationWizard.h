// The calibration wizard drives the set-up of a likelihood RelTime analysis:
// it takes the user's Newick tree, optionally opens the tree explorer for
// picking calibrations, prepares the analysis data, checks it, builds the ML
// analyzer on the user tree and starts the RelTime run that the calibration
// kinds call for. The main window creates one on the first likelihood
// RelTime request and keeps it for the rest of the run.
//
// Everything the wizard needs of the shell (the analysis being set up, the
// explorer, the options dialog, the progress window, the ML analyzer and the
// RelTime launches) goes through ITimetreeSetup, which the application
// implements and tests script.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "divtime/MCalibrationData.h"

namespace zelk {

class TCalibrationWizard;
class TTreeData;
class TTreeList;

class ITimetreeSetup {
public:
    virtual ~ITimetreeSetup() = default;

    // ---- The analysis ----
    virtual const std::string& UserTreeFile() const = 0;
    virtual const std::string& UserNewickTree() const = 0;
    // The taxon names of the analysis's data, in sequence order.
    virtual const std::vector<std::string>& OtuNames() const = 0;
    virtual std::int32_t NoOfSeqs() const = 0;
    virtual std::int32_t NoOfSites() const = 0;
    // Whether the tree pack asks for bootstrap replicates.
    virtual bool HasBootstrap() const = 0;

    // ---- The calibration path: the tree explorer ----
    // A new explorer with one menu item hidden, asked to open the file;
    // false when it reports failure.
    virtual bool OpenTreeExplorer(const std::string& fileName) = 0;
    // Gives the explorer the analysis and the tree and its calibration
    // dialog the wizard, sets the caption, switches calibration mode on and
    // shows both.
    virtual void ShowTreeExplorer(const TTreeData& tree, const std::string& caption,
                                  TCalibrationWizard& wizard) = 0;
    // Switches calibration mode off and frees the explorer; nothing when
    // none is open. Never raises.
    virtual void CloseTreeExplorer() = 0;

    // ---- The set-up ----
    // The options dialog's tree file name.
    virtual void SetOptionsTreeFile(const std::string& fileName) = 0;
    // The analysis options for a likelihood RelTime run; false: cancelled.
    virtual bool ApplyAnalysisOptions() = 0;
    // Lets the GUI process pending events.
    virtual void ProcessMessages() = 0;
    // Measures the option names of the progress window, adds the row
    // "Status" = "Preparing data" and shows the window.
    virtual void ShowPreparingData() = 0;
    // A new sequence list, the tree pack's tree file, and the data subset of
    // the active data (which sets NoOfSeqs and NoOfSites).
    virtual void PrepareDataSubset() = 0;
    virtual void AddAnalysisOption(const std::string& name, const std::string& value) = 0;
    // The analysis's substitution model (with its status row).
    virtual void CreateSubstitutionModel() = 0;
    // A new, empty tree list for the analysis; valid until the next call.
    virtual TTreeList& NewTreeList() = 0;
    // The run's calibrations (the wizard's; they outlive the run).
    virtual void SetCalibrations(TCalibrations& calibrations) = 0;
    // The ML analyzer of the analysis's sequences, the tree and the model,
    // given the analysis's thread count, clock level and branch-length
    // filter (ApplyRelTimeMLSettings), recorded in the analysis.
    virtual void CreateMLAnalyzer(const TTreeData& tree) = 0;

    // ---- The RelTime launches ----
    virtual void LaunchRelTime() = 0;
    virtual void LaunchSampledRelTime(const TDivTimesArray& samplingTimes) = 0;
    virtual void LaunchAnchoredRelTime(const TDivTimesArray& minTimes,
                                       const TDivTimesArray& maxTimes) = 0;

    // ---- Messages ----
    // An error box with an OK button.
    virtual void ShowError(const std::string& message) = 0;
};

inline constexpr const char* NewickImportProblemMessage =
    "ZELK encountered a problem importing your newick file, it may not be a valid newick "
    "standard file.";
inline constexpr const char* WizardErrorPrefix = "Oh no! An error has occurred: ";
inline constexpr const char* SetupErrorPrefix =
    "Oh no! An error has occurred while setting up the timetree computation: ";

// The taxon names with every "_" as a blank, as the Newick reader gives the
// names of the tree.
std::vector<std::string> NewickTaxonNames(const std::vector<std::string>& names);

// The set-up from the data to the start of the run: data, checks, model,
// tree, analyzer and the run the calibration kinds call for. Raises on any
// problem (the data checks with their help codes), before anything starts.
void PrepareTimetreeRun(ITimetreeSetup& setup, TCalibrations& calibrations);

class TCalibrationWizard {
public:
    TCalibrationWizard();
    ~TCalibrationWizard();
    TCalibrationWizard(const TCalibrationWizard&) = delete;
    TCalibrationWizard& operator=(const TCalibrationWizard&) = delete;

    // The analysis being set up and the shell around it (set by the caller,
    // not owned).
    ITimetreeSetup* AnalysisInfo = nullptr;

    TCalibrations& Calibrations() { return *FCalibrations; }
    const TCalibrations& Calibrations() const { return *FCalibrations; }
    // Copies the given calibrations into the wizard's.
    void SetCalibrations(const TCalibrations& calibrations);

    // Opens the tree explorer on the user tree for picking calibrations.
    // Failures are shown; nothing is raised.
    void LoadNewickForCalibration();
    // Closes the explorer, asks for the options and, unless cancelled,
    // prepares and starts the run. Failures are shown; nothing is raised.
    void SetupTimetreeAnalysis();

private:
    ITimetreeSetup& Setup() const;

    std::unique_ptr<TCalibrations> FCalibrations;
};

} // namespace zelk
