/*
 * Carries a likelihood RelTime request from the user's Newick tree to a started run, reaching the
 * shell only through ITimetreeSetup. LoadNewickForCalibration shows the tree so that calibrations
 * can be picked, and SetupTimetreeAnalysis asks for the options and calls PrepareTimetreeRun. That
 * function prepares and checks the data, imports the tree again from its text, builds the analyzer
 * and lets LaunchRun choose the launch. The wizard's calibrations are the state that both steps
 * share. Problems travel as exceptions up to the two public steps, which turn them into error
 * boxes.
 */
#include "launch/MCalibrationWizard.h"

#include <algorithm>
#include <exception>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkVerConsts.h"
#include "distance/MNucDist.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {

std::vector<std::string> NewickTaxonNames(const std::vector<std::string>& names) {
    std::vector<std::string> result = names;
    for (std::string& name : result)
        std::replace(name.begin(), name.end(), '_', ' ');
    return result;
}

namespace {

// The data checks, in order, each with its help code.
void CheckTimetreeData(const ITimetreeSetup& setup) {
    // The first failing check raises, so the user sees one problem at a time. Three sequences pass
    // the second check but fail the third when bootstrapping is asked for.
    if (setup.NoOfSites() < 1)
        RaiseErrorMessage(HC_No_Common_Sites, "No common sites found. \n" + NoCommonSitesAdvice());
    if (setup.NoOfSeqs() < 3)
        RaiseErrorMessage(HC_Not_Enough_Taxa,
                          "At least three sequences are needed for Likelihood RelTime analysis");
    if (setup.HasBootstrap() && setup.NoOfSeqs() < 4)
        RaiseErrorMessage(HC_Not_Enough_Taxa, "At least four taxa are needed for bootstrapping.");
}

// The run the calibrations call for: none, sampling times only, or
// divergence times only; both kinds (or neither usable kind) are refused.
void LaunchRun(ITimetreeSetup& setup, TTreeList& list, TCalibrations& calibrations) {
    // Without calibrations nothing has to be matched to the tree, so the plain run starts and the
    // resolving below is skipped.
    if (calibrations.Count() < 1) {
        setup.LaunchRelTime();
        return;
    }
    // The calibrations are resolved against the imported tree before their kinds are asked for and
    // their times are read out.
    list.ResolveCalibrations(calibrations);
    list.Items(0).ResolveCalibrationNodes(calibrations);
    bool hasDivTimes = false, hasSamplingTimes = false;
    calibrations.HasCalibrationKinds(hasDivTimes, hasSamplingTimes);
    if (hasSamplingTimes && !hasDivTimes) {
        TDivTimesArray times;
        // The names are passed along so that the sampling times can be matched to the taxa of the
        // data.
        calibrations.GetSamplingTimes(times, setup.OtuNames());
        setup.LaunchSampledRelTime(times);
    } else if (hasDivTimes && !hasSamplingTimes) {
        TDivTimesArray minTimes, maxTimes;
        calibrations.PrepareDivTimeArrays(minTimes, maxTimes, setup.NoOfSeqs(), false);
        setup.LaunchAnchoredRelTime(minTimes, maxTimes);
    } else {
        throw Exception("mixing sample times with divergence times is not supported");
    }
}

} // namespace

void PrepareTimetreeRun(ITimetreeSetup& setup, TCalibrations& calibrations) {
    setup.ProcessMessages();
    setup.ShowPreparingData();
    setup.PrepareDataSubset();
    setup.AddAnalysisOption("No. of Seqs", std::to_string(setup.NoOfSeqs()));
    setup.AddAnalysisOption("No. of Sites", std::to_string(setup.NoOfSites()));
    // Must follow PrepareDataSubset, which sets the two counts being checked, and comes before the
    // model and the analyzer are built.
    CheckTimetreeData(setup);
    setup.CreateSubstitutionModel();
    TTreeList& list = setup.NewTreeList();
    const std::vector<std::string> names = NewickTaxonNames(setup.OtuNames());
    if (!list.ImportFromNewick(setup.UserNewickTree(), &names) || list.NoOfTrees() < 1)
        throw Exception("failed to parse/validate newick file");
    // The analyzer gets a separate tree sized by the data, while the list keeps the imported one
    // for the calibrations. A user tree of 5 taxa against data of 6 sequences fails in Assign and
    // ends the set-up here.
    TTreeData tree(setup.NoOfSeqs(), false, false, false);
    if (!tree.Assign(list.Items(0)))
        throw Exception("The user tree has " + std::to_string(list.NoOfOTUs()) +
                        " taxa; the data have " + std::to_string(setup.NoOfSeqs()) + ".");
    list.SetCalibrationLabels(calibrations);
    setup.SetCalibrations(calibrations);
    setup.CreateMLAnalyzer(tree);
    setup.ProcessMessages();
    LaunchRun(setup, list, calibrations);
}

TCalibrationWizard::TCalibrationWizard() : FCalibrations(std::make_unique<TCalibrations>()) {}

TCalibrationWizard::~TCalibrationWizard() = default;

ITimetreeSetup& TCalibrationWizard::Setup() const {
    if (AnalysisInfo == nullptr)
        throw Exception("The calibration wizard has no analysis to set up.");
    return *AnalysisInfo;
}

void TCalibrationWizard::SetCalibrations(const TCalibrations& calibrations) {
    if (!FCalibrations)
        FCalibrations = std::make_unique<TCalibrations>();
    FCalibrations->Assign(calibrations);
}

void TCalibrationWizard::LoadNewickForCalibration() {
    try {
        ITimetreeSetup& setup = Setup();
        const std::string& file = setup.UserTreeFile();
        if (!setup.OpenTreeExplorer(file)) {
            setup.ShowError(NewickImportProblemMessage);
            return;
        }
        // The names get blanks for underscores, "Homo_sapiens" becoming "Homo sapiens", because
        // they are compared with names as the Newick reader delivers them.
        const std::vector<std::string> names = NewickTaxonNames(setup.OtuNames());
        TTreeList list;
        if (!list.ImportFromNewickFile(file, &names) || list.NoOfTrees() < 1)
            throw Exception("Failed to parse newick file.");
        // The tree belongs to the local list and is gone when this function returns, so the
        // explorer may use the reference only during the call.
        setup.ShowTreeExplorer(list.Items(0), ZelkShortVersion() + ": Tree Explorer (" + file + ")",
                               *this);
    } catch (const std::exception&) {
        // When Setup raised because no analysis is set, there is no shell to show the message
        // with, and the call ends silently.
        if (AnalysisInfo != nullptr)
            AnalysisInfo->ShowError(WizardErrorPrefix +
                                    DescribeException(std::current_exception()).Message);
    }
}

void TCalibrationWizard::SetupTimetreeAnalysis() {
    if (AnalysisInfo == nullptr)
        return;
    ITimetreeSetup& setup = *AnalysisInfo;
    setup.SetOptionsTreeFile(setup.UserTreeFile());
    // The explorer closes before the options are asked for, so it stays closed even when the user
    // cancels.
    setup.CloseTreeExplorer();
    if (!setup.ApplyAnalysisOptions())
        return;
    try {
        // Passes the wizard's own calibrations, not a copy: the run keeps using them, so the
        // wizard must outlive it.
        PrepareTimetreeRun(setup, *FCalibrations);
    } catch (const std::exception&) {
        setup.ShowError(SetupErrorPrefix + DescribeException(std::current_exception()).Message);
    }
}

} // namespace zelk
