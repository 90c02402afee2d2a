#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/MainWindowState.h"
#include "core/ZelkUtils_NV.h"
#include "options/IDistDataDisplay.h"
#include "options/MAnalysisActions.h"
#include "tests/support/ActiveDistData.h"
#include "tests/support/RecordingLaunchers.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

namespace {

class Host final : public IAnalysisActionHost {
public:
    void RequestCodingData() override {
        ++CodingRequests;
        if (MakeCoding != nullptr)
            MakeCoding->SetCodingFlag(true);
    }
    TCalibrationWizard* CalibrationWizard() override {
        ++WizardRequests;
        return reinterpret_cast<TCalibrationWizard*>(this);
    }
    int CodingRequests = 0;
    int WizardRequests = 0;
    TStoredMainWindowState* MakeCoding = nullptr;
};

class DistDisplay final : public IDistDataDisplay {
public:
    void ShowGroupMeans(TDistType AKind) override { Shown.push_back(AKind); }
    std::vector<TDistType> Shown;

private:
    TPort<IDistDataDisplay>::TScoped FInstalled{DistDataDisplayPort(), *this};
};

// A stored main-window state with one data type, installed while alive.
class State {
public:
    State(TSnTokenCode AType, bool ACoding) {
        S.SetDataType(AType);
        S.SetCodingFlag(ACoding);
    }
    TStoredMainWindowState S;

private:
    TPort<IMainWindowState>::TScoped FInstalled{MainWindowStatePort(), S};
};

// Runs the action by name as the window would, with its own caption.
void RunAction(const char* AName, Host& AHost) {
    const TAnalysisAction* action = FindAnalysisAction(AName);
    ASSERT_NE(action, nullptr) << AName;
    ExecuteAnalysisAction(*action, std::string(action->Caption), AHost);
}

struct Expect {
    const char* Launcher; // nullptr: none
    std::optional<TDistTreeDlgOption> Option;
    const char* Message = nullptr; // the plain message shown instead
};

struct ActionRow {
    const char* Name;
    Expect OnCoding;
    Expect OnDistance;
};

constexpr const char* SeqTree = "ProcessSeqTreeCommand";
constexpr const char* DistTree = "ProcessDistTreeCommand";
constexpr const char* Parsim = "ProcessParsimTreeCommand";
constexpr const char* ML = "ProcessMLTreeCommand";
constexpr const char* Dist = "ProcessDistanceCommand";
constexpr const char* Disp = "ProcessDisparityIndexCommand";
constexpr const char* MCL = "ProcessMCLCommands";
constexpr Expect None{nullptr, std::nullopt, nullptr};
constexpr Expect Says(const char* AMessage) {
    return {nullptr, std::nullopt, AMessage};
}
const char* const NeedsMLSeq = "Maximum Likelihood tree construction requires sequence data.";
const char* const NeedsMP = "Maximum Parsimony Analysis requires sequence data.";
const char* const NeedsML = "Maximum Likelihood Analysis requires sequence data.";
const char* const NeedsDiversity = "Diversity estimation requires sequence data.";
const char* const NeedsCoding =
    "Codon-based tests of selection require protein-coding DNA sequences.";

const ActionRow Rows[] = {
    {"PairwiseDistanceAction",
     {Dist, dtdoPairwiseDist},
     Says("Distance calculations require sequence data.")},
    {"OverallMeanDistanceAction", {Dist, dtdoOverallMean}, None},
    {"WithinMeanDistanceAction", {Dist, dtdoWithinGroupMean}, None},
    {"BetweenMeanAction", {Dist, dtdoBetweenGroupMean}, None},
    {"NetMeanAction", {Dist, dtdoNetGroupMean}, None},
    {"MeanDiversityWithinAction",
     {Dist, dtdoAvgDiversityWithinSubPops},
     Says("Mean Diversity estimation requires sequence data.")},
    {"MeanDiversityEntireAction", {Dist, dtdoAvgDiversityForEntirePop}, Says(NeedsDiversity)},
    {"MeanDiversityInterPopAction", {Dist, dtdoInterPopDiversity}, Says(NeedsDiversity)},
    {"CoefficientOfDifferentiationAction",
     {Dist, dtdoPropOfInterPopDiversity},
     Says(NeedsDiversity)},
    {"ConstructMLTreeAction", {ML, dtdoMLTree}, Says(NeedsMLSeq)},
    {"ConstructNJTreeAction", {SeqTree, dtdoNJTree}, {DistTree, dtdoNJTree}},
    {"ConstructMETreeAction", {SeqTree, dtdoMETree}, {DistTree, dtdoMETree}},
    {"ConstructUPGMATreeAction", {SeqTree, dtdoUPGMATree}, {DistTree, dtdoUPGMATree}},
    {"ConstructMPTreeAction", {Parsim, dtdoMPTree}, Says(NeedsMP)},
    {"AnalyzeTreeMLAction", {ML, dtdoMLComputeUserTreeBLens}, Says(NeedsMLSeq)},
    {"AnalyzeTreeLSAction",
     {SeqTree, dtdoOLSComputeUserTreeBLens},
     {DistTree, dtdoOLSComputeUserTreeBLens}},
    {"AnalyzeTreeMPAction", {Parsim, dtdoMPComputeUserTreeBLens}, Says(NeedsMP)},
    {"AncestralSeqsMLAction",
     {ML, dtdoMLInferAncSeq},
     Says("Maximum Likelihood ancestral sequence inference requires sequence data.")},
    {"AncestralSeqsMPAction", {Parsim, dtdoMPInferAncSeq}, Says(NeedsMP)},
    {"PredictLivingSequenceAction",
     {ML, dtdoMLPredictLivingSeq},
     Says("Predict Living Sequence uses Maximum Likelihood Analysis which requires sequence "
          "data.")},
    {"FindBestDNAAction", {ML, dtdoMLModelTest}, Says(NeedsML)},
    {"DisparityIndexAction",
     {Disp, dtdoDisparityIndexTest},
     Says("Disparity index calculations requires nucleotide sequence data.")},
    {"SubstitutionMatrixAction", {ML, dtdoMLComputePattern}, Says(NeedsMLSeq)},
    {"TransitionBiasAction",
     {ML, dtdoMLTsTvBias},
     Says("This Maximum Likelihood analysis requires DNA/RNA sequence data.")},
    {"MCLMatrixAction",
     {MCL, dtdoMCLComputePattern},
     Says("MCL substitution matrix calculations require nucleotide sequence data.")},
    {"MCLBiasAction",
     {MCL, dtdoMCLTsTvBias},
     Says("Transition/transversion bias calculations require nucleotide sequence data.")},
    {"PatternDisparityAction",
     {Disp, dtdoDisparityIndex},
     Says("Disparity index calculations require sequence data.")},
    {"CompositionDistanceAction",
     {Disp, dtdoCompositionDistance},
     Says("Composition distance calculations require sequence data.")},
    {"EstimateSelectionForEachCodonAction",
     {"ProcessCodonSelectionCommand", dtdoMLCodonOmega},
     Says("Codon-based selection analysis requires coding sequence data.")},
    {"CodonZTestAction", {Dist, dtdoSelectionZTest}, Says(NeedsCoding)},
    {"CodonFisherTestAction", {Dist, dtdoSelectionExactTest}, Says(NeedsCoding)},
    {"TajimaNeutralityTestAction",
     {"ProcessTajimaNeutralityTestCommand", std::nullopt},
     Says("Tajima's test of neutrality require sequence data.")},
    {"GammaParameterMLAction", {ML, dtdoMLGammRates}, Says(NeedsMLSeq)},
    {"PositionByPositionRatesMLAction", {ML, dtdoMLInferSiteBySiteRates}, Says(NeedsMLSeq)},
    {"TajimaRateTestAction",
     {"ProcessTajimaClockTestCommand", std::nullopt},
     Says("Tajima's relative rate test requires sequence data.")},
    {"MolecularClockTestAction", {ML, dtdoMLClockTest}, Says(NeedsML)},
    {"ComputeTimetreeMLAction", {"ProcessMLRelTimeCommand", dtdoRelTimeML}, Says(NeedsML)},
    {"ComputeTimetreeLSAction", {SeqTree, dtdoRelTimeLS}, {DistTree, dtdoRelTimeLS}},
};

TEST(AnalysisActions, TableHoldsEveryActionOnce) {
    std::set<std::string_view> names;
    for (const TAnalysisAction& a : AnalysisActions()) {
        EXPECT_TRUE(names.insert(a.Name).second) << a.Name;
        EXPECT_FALSE(a.Caption.empty());
        EXPECT_FALSE(a.Hint.empty());
    }
    EXPECT_EQ(names.size(), std::size(Rows));
    for (const ActionRow& r : Rows)
        EXPECT_EQ(names.count(r.Name), 1u) << r.Name;
    EXPECT_EQ(FindAnalysisAction("LikelihoodRelTime"),
              FindAnalysisAction("ComputeTimetreeMLAction"));
    EXPECT_EQ(FindAnalysisAction("OpenTreeSessionAction"), nullptr);
}

void CheckOutcome(const Expect& AExpect, const TRecordingLaunchers& ALaunchers,
                  const TRecordingUI& AUi, const TAnalysisAction& AAction) {
    if (AExpect.Launcher != nullptr) {
        ASSERT_EQ(ALaunchers.Calls.size(), 1u);
        EXPECT_EQ(ALaunchers.Calls[0].Launcher, AExpect.Launcher);
        EXPECT_EQ(ALaunchers.Calls[0].Option, AExpect.Option);
        EXPECT_EQ(ALaunchers.Calls[0].CommonName, AAction.Caption);
        std::vector<TProcessType> types;
        for (const TProcessType t : AAction.ProcessTypes)
            if (t != ppNone)
                types.push_back(t);
        EXPECT_EQ(ALaunchers.Calls[0].ProcessTypes, types);
        EXPECT_TRUE(AUi.Dialogs.empty());
    } else {
        EXPECT_TRUE(ALaunchers.Calls.empty());
    }
    if (AExpect.Message != nullptr) {
        ASSERT_EQ(AUi.Dialogs.size(), 1u);
        EXPECT_TRUE(AUi.Dialogs[0].Plain);
        EXPECT_EQ(AUi.Dialogs[0].Text, AExpect.Message);
    }
}

TEST(AnalysisActions, EachActionOnCodingDataReachesItsLauncherWithItsCaption) {
    for (const ActionRow& r : Rows) {
        SCOPED_TRACE(r.Name);
        const State state(snNucleotide, true);
        TRecordingLaunchers launchers;
        TRecordingUI ui;
        Host host;
        RunAction(r.Name, host);
        CheckOutcome(r.OnCoding, launchers, ui, *FindAnalysisAction(r.Name));
    }
}

TEST(AnalysisActions, EachActionOnADistanceMatrix) {
    for (const ActionRow& r : Rows) {
        SCOPED_TRACE(r.Name);
        const State state(snDistance, false);
        TRecordingLaunchers launchers;
        TRecordingUI ui;
        DistDisplay display;
        const TActiveDistData distances(0.5);
        Host host;
        RunAction(r.Name, host);
        CheckOutcome(r.OnDistance, launchers, ui, *FindAnalysisAction(r.Name));
    }
}

TEST(AnalysisActions, DistanceMatrixMeansGoToTheDataWindow) {
    const State state(snDistance, false);
    TRecordingLaunchers launchers;
    TRecordingUI ui;
    DistDisplay display;
    const TActiveDistData distances(0.5);
    Host host;
    for (const char* name : {"WithinMeanDistanceAction", "BetweenMeanAction", "NetMeanAction",
                             "OverallMeanDistanceAction"})
        RunAction(name, host);
    EXPECT_EQ(display.Shown,
              (std::vector<TDistType>{gdWithinGroupMean, gdBetweenGroupMean, gdNetGroupMean}));
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    EXPECT_EQ(ui.Dialogs[0].Text, "The overall average is 0.5000000000");
}

TEST(AnalysisActions, WithoutActiveDataEachAnalysisSaysWhyItCannotRun) {
    const State state(snNoToken, false);
    EXPECT_FALSE(CanRunAnalysis());
    TRecordingLaunchers launchers;
    TRecordingUI ui;
    Host host;
    for (const TAnalysisAction& a : AnalysisActions())
        ExecuteAnalysisAction(a, std::string(a.Caption), host);
    EXPECT_TRUE(launchers.Calls.empty());
    EXPECT_EQ(ui.Dialogs.size(), AnalysisActions().size());
    for (const TRecordedDialog& d : ui.Dialogs)
        EXPECT_EQ(d.Text, NoDataLoadedMessage);
    EXPECT_EQ(host.CodingRequests, 0);
}

TEST(AnalysisActions, CodonTestsAskForCodingDataOnceBeforeTheMessage) {
    for (const char* name : {"CodonZTestAction", "CodonFisherTestAction"}) {
        const State state(snNucleotide, false);
        TRecordingLaunchers launchers;
        TRecordingUI ui;
        Host host;
        RunAction(name, host);
        EXPECT_EQ(host.CodingRequests, 1);
        ASSERT_EQ(ui.Dialogs.size(), 1u);
        EXPECT_EQ(ui.Dialogs[0].Text, NeedsCoding);
        EXPECT_TRUE(launchers.Calls.empty());
    }
    // Data made coding by the request passes the second test.
    State state(snNucleotide, false);
    TRecordingLaunchers launchers;
    TRecordingUI ui;
    Host host;
    host.MakeCoding = &state.S;
    RunAction("CodonZTestAction", host);
    EXPECT_EQ(host.CodingRequests, 1);
    EXPECT_TRUE(ui.Dialogs.empty());
    ASSERT_EQ(launchers.Calls.size(), 1u);
    EXPECT_EQ(launchers.Calls[0].Option, dtdoSelectionZTest);
}

TEST(AnalysisActions, MLGuardRefusesWhileAMultithreadedRunIsOn) {
    const std::string rest = "In order to avoid thread collisions, only one multithreaded "
                             "calculation may be run at a time.To run ";
    const std::string last =
        "multiple ML analyses simultaneously, run each analysis using a single thread.";
    const std::string usual =
        "A multi-threaded Maxmimum Likelihood analysis is already running in ZELK.\n" + rest +
        "\n" + last;
    const std::string relTime =
        "A multhithreaded Maxmimum Likelihood analysis is already running in ZELK.\n" + rest +
        "\r\n" + last;
    const std::pair<const char*, const std::string*> guarded[] = {
        {"ConstructMLTreeAction", &usual},
        {"AnalyzeTreeMLAction", &usual},
        {"GammaParameterMLAction", &usual},
        {"ComputeTimetreeMLAction", &relTime}};
    for (const auto& [name, text] : guarded) {
        State state(snNucleotide, false);
        state.S.SetMultithreadedMLIsRunning(true);
        TRecordingLaunchers launchers;
        TRecordingUI ui;
        Host host;
        RunAction(name, host);
        EXPECT_TRUE(launchers.Calls.empty()) << name;
        ASSERT_EQ(ui.Dialogs.size(), 1u);
        EXPECT_EQ(ui.Dialogs[0].Text, *text);
        EXPECT_EQ(ui.Dialogs[0].Kind, mtInformation);
        EXPECT_EQ(ui.Dialogs[0].Buttons, mbOK);
        EXPECT_EQ(host.WizardRequests, 0);
    }
    // Unguarded actions run, the ML-based ones included.
    State state(snNucleotide, false);
    state.S.SetMultithreadedMLIsRunning(true);
    TRecordingLaunchers launchers;
    TRecordingUI ui;
    Host host;
    RunAction("ConstructNJTreeAction", host);
    RunAction("SubstitutionMatrixAction", host);
    EXPECT_EQ(launchers.Calls.size(), 2u);
    EXPECT_TRUE(ui.Dialogs.empty());
}

TEST(AnalysisActions, RelTimeMLRequestCarriesTheWindowsWizard) {
    const State state(snProtein, false);
    TRecordingLaunchers launchers;
    Host host;
    RunAction("ComputeTimetreeMLAction", host);
    EXPECT_EQ(host.WizardRequests, 1);
    ASSERT_EQ(launchers.Calls.size(), 1u);
    EXPECT_EQ(launchers.Calls[0].CalibrationWizard, reinterpret_cast<TCalibrationWizard*>(&host));
    RunAction("ConstructNJTreeAction", host);
    EXPECT_EQ(launchers.Calls[1].CalibrationWizard, nullptr);
    EXPECT_EQ(host.WizardRequests, 1);
}

TEST(AnalysisActions, DispatchErrorsAreShownWithTheRowsPrefix) {
    const std::pair<const char*, const char*> rows[] = {
        {"FindBestDNAAction",
         "Oh no! An error occurred and ZELK could not complete the analysis: boom"},
        {"MolecularClockTestAction",
         "Oh no! An error occurred and ZELK could not complete the command: boom"},
        {"PredictLivingSequenceAction", "Oh no! Living sequence prediction failed: boom"},
        {"ConstructNJTreeAction",
         "Oh no! An error has occurred so that the analysis could not be completed: boom"},
    };
    for (const auto& [name, text] : rows) {
        const State state(snNucleotide, false);
        TRecordingLaunchers launchers;
        launchers.RaiseMessage = "boom";
        TRecordingUI ui;
        Host host;
        RunAction(name, host);
        ASSERT_EQ(ui.Dialogs.size(), 1u) << name;
        EXPECT_EQ(ui.Dialogs[0].Text, text);
    }
}

TEST(AnalysisActions, EmptyMessageEndsQuietlyAndForeignExceptionsPassOn) {
    const State state(snNucleotide, false);
    TRecordingLaunchers launchers;
    launchers.RaiseMessage = "";
    TRecordingUI ui;
    Host host;
    RunAction("ConstructNJTreeAction", host);
    EXPECT_TRUE(ui.Dialogs.empty());
    EXPECT_EQ(launchers.Calls.size(), 1u);

    // An exception outside the Exception family leaves the handler.
    class Throwing final : public IAnalysisLaunchers {
    public:
        void ProcessSeqTreeCommand(TDistTreeDlgOption, TProcessPack&) override {
            throw std::runtime_error("foreign");
        }
        void ProcessDistTreeCommand(TDistTreeDlgOption, TProcessPack&) override {}
        void ProcessParsimTreeCommand(TDistTreeDlgOption, TProcessPack&) override {}
        void ProcessMLTreeCommand(TDistTreeDlgOption, TProcessPack&) override {}
        void ProcessMLRelTimeCommand(TDistTreeDlgOption, TProcessPack&) override {}
        void ProcessRelTimeBLensCommand(TDistTreeDlgOption, TProcessPack&) override {}
        void ProcessDistanceCommand(TDistTreeDlgOption, TProcessPack&) override {}
        void ProcessDisparityIndexCommand(TDistTreeDlgOption, TProcessPack&) override {}
        void ProcessMCLCommands(TDistTreeDlgOption, TProcessPack&) override {}
        void ProcessTajimaNeutralityTestCommand(TProcessPack&) override {}
        void ProcessTajimaClockTestCommand(TProcessPack&) override {}
        void ProcessQuorixCommand(TProcessPack&) override {}
        void ProcessCodonSelectionCommand(TDistTreeDlgOption, const std::string&,
                                          TProcessPack&) override {}
    } throwing;
    const auto installed = AnalysisLaunchersPort().Scoped(throwing);
    EXPECT_THROW(RunAction("ConstructNJTreeAction", host), std::runtime_error);
}

TEST(AnalysisActions, CaptionComesFromTheSender) {
    const State state(snNucleotide, false);
    TRecordingLaunchers launchers;
    Host host;
    RunAction("PredictLivingSequenceAction", host);
    ExecuteAnalysisAction(*FindAnalysisAction("ConstructNJTreeAction"), "Another caption", host);
    ASSERT_EQ(launchers.Calls.size(), 2u);
    EXPECT_EQ(launchers.Calls[0].CommonName, "&Predict Living Sequence");
    EXPECT_EQ(launchers.Calls[1].CommonName, "Another caption");
}

} // namespace

} // namespace zelk
