/*
 * Triggers the main window's analysis actions with recording launchers in place and checks where
 * each request lands. Two tables hold the expected launcher and option, one for sequence data and
 * one for a distance matrix. The largest test walks four data types against the action list,
 * choosing the table by type and counting the runs per action. The fixture puts example data in
 * place after each choice of type and takes it away before the next. Two shorter tests cover the
 * wizard passed along with a request and an error raised by a launcher.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/ZelkFormActions.h"
#include "core/MD_InputSeqData.h"
#include "launch/MCalibrationWizard.h"
#include "options/MAnalysisActions.h"
#include "tests/app/MainFormFixture.h"
#include "tests/support/ActiveDistData.h"
#include "tests/support/RecordingLaunchers.h"

namespace zelk {

namespace {

// An empty Option is an expectation too: the comparison in the test then fails if the recorded
// call carries any option.
struct Outcome {
    const char* Launcher;
    std::optional<TDistTreeDlgOption> Option;
};

// Launchers named in several rows below get a constant; those used by one row are spelled out
// there.
constexpr const char* SeqTree = "ProcessSeqTreeCommand";
constexpr const char* DistTree = "ProcessDistTreeCommand";
constexpr const char* Parsim = "ProcessParsimTreeCommand";
constexpr const char* ML = "ProcessMLTreeCommand";
constexpr const char* Dist = "ProcessDistanceCommand";
constexpr const char* Disp = "ProcessDisparityIndexCommand";
constexpr const char* MCL = "ProcessMCLCommands";

// Where each action's request goes on sequence data.
const std::map<std::string, Outcome> onSequences = {
    {"PairwiseDistanceAction", {Dist, dtdoPairwiseDist}},
    {"OverallMeanDistanceAction", {Dist, dtdoOverallMean}},
    {"WithinMeanDistanceAction", {Dist, dtdoWithinGroupMean}},
    {"BetweenMeanAction", {Dist, dtdoBetweenGroupMean}},
    {"NetMeanAction", {Dist, dtdoNetGroupMean}},
    {"MeanDiversityWithinAction", {Dist, dtdoAvgDiversityWithinSubPops}},
    {"MeanDiversityEntireAction", {Dist, dtdoAvgDiversityForEntirePop}},
    {"MeanDiversityInterPopAction", {Dist, dtdoInterPopDiversity}},
    {"CoefficientOfDifferentiationAction", {Dist, dtdoPropOfInterPopDiversity}},
    {"ConstructMLTreeAction", {ML, dtdoMLTree}},
    {"ConstructNJTreeAction", {SeqTree, dtdoNJTree}},
    {"ConstructMETreeAction", {SeqTree, dtdoMETree}},
    {"ConstructUPGMATreeAction", {SeqTree, dtdoUPGMATree}},
    {"ConstructMPTreeAction", {Parsim, dtdoMPTree}},
    {"AnalyzeTreeMLAction", {ML, dtdoMLComputeUserTreeBLens}},
    {"AnalyzeTreeLSAction", {SeqTree, dtdoOLSComputeUserTreeBLens}},
    {"AnalyzeTreeMPAction", {Parsim, dtdoMPComputeUserTreeBLens}},
    {"AncestralSeqsMLAction", {ML, dtdoMLInferAncSeq}},
    {"AncestralSeqsMPAction", {Parsim, dtdoMPInferAncSeq}},
    {"PredictLivingSequenceAction", {ML, dtdoMLPredictLivingSeq}},
    {"FindBestDNAAction", {ML, dtdoMLModelTest}},
    {"DisparityIndexAction", {Disp, dtdoDisparityIndexTest}},
    {"SubstitutionMatrixAction", {ML, dtdoMLComputePattern}},
    {"TransitionBiasAction", {ML, dtdoMLTsTvBias}},
    {"MCLMatrixAction", {MCL, dtdoMCLComputePattern}},
    {"MCLBiasAction", {MCL, dtdoMCLTsTvBias}},
    {"PatternDisparityAction", {Disp, dtdoDisparityIndex}},
    {"CompositionDistanceAction", {Disp, dtdoCompositionDistance}},
    {"EstimateSelectionForEachCodonAction", {"ProcessCodonSelectionCommand", dtdoMLCodonOmega}},
    {"CodonZTestAction", {Dist, dtdoSelectionZTest}},
    {"CodonFisherTestAction", {Dist, dtdoSelectionExactTest}},
    {"TajimaNeutralityTestAction", {"ProcessTajimaNeutralityTestCommand", std::nullopt}},
    {"GammaParameterMLAction", {ML, dtdoMLGammRates}},
    {"PositionByPositionRatesMLAction", {ML, dtdoMLInferSiteBySiteRates}},
    {"TajimaRateTestAction", {"ProcessTajimaClockTestCommand", std::nullopt}},
    {"MolecularClockTestAction", {ML, dtdoMLClockTest}},
    {"ComputeTimetreeMLAction", {"ProcessMLRelTimeCommand", dtdoRelTimeML}},
    {"ComputeTimetreeLSAction", {SeqTree, dtdoRelTimeLS}},
};

// Where they go on a distance matrix (only these are enabled there).
const std::map<std::string, Outcome> onDistances = {
    {"ConstructNJTreeAction", {DistTree, dtdoNJTree}},
    {"ConstructMETreeAction", {DistTree, dtdoMETree}},
    {"ConstructUPGMATreeAction", {DistTree, dtdoUPGMATree}},
    {"AnalyzeTreeLSAction", {DistTree, dtdoOLSComputeUserTreeBLens}},
    {"ComputeTimetreeLSAction", {DistTree, dtdoRelTimeLS}},
};

// Whether the action is an item of a shown, enabled top tool-bar button's menu.
bool InShownMenu(const TZelkForm& form, const QAction* action) {
    // The search goes on past a hidden or disabled button, because the same action may also hang
    // in the menu of one the user can reach.
    for (const TZelkTopButtonDef& def : TopButtonDefs()) {
        if (!form.ButtonShown(def.Name) || !form.Button(def.Name)->isEnabled())
            continue;
        // contains() looks for a non-const pointer; the cast only allows the comparison and the
        // action is not changed.
        if (form.ClickMenu(def.Name)->actions().contains(const_cast<QAction*>(action)))
            return true;
    }
    return false;
}

// Stands in for the data set of a data-type item's example where the data-file
// reading has not built it, and removes the stand-in again.
class ExampleData {
public:
    // Items 0 to 2 are sequences and 3 is a distance matrix. Item 1 gives IsNuc and IsCoding true
    // and IsAmino false; item 2 gives only IsAmino true. Data already present is left as it is.
    explicit ExampleData(int AItem) {
        if (AItem < 3 && !D_InputSeqData) {
            auto data = std::make_unique<TD_InputSeqData>();
            data->IsNuc = AItem < 2;
            data->IsCoding = AItem == 1;
            data->IsAmino = AItem == 2;
            D_InputSeqData = std::move(data);
            // Marks the global data set as installed here, so that the destructor does not reset
            // one built by the data-file reading.
            FSeq = true;
        }
        if (AItem == 3 && !D_InputDistData)
            FDist = std::make_unique<TActiveDistData>(0.25);
    }
    ~ExampleData() {
        if (FSeq)
            D_InputSeqData.reset();
    }
    // A copy would share the duty to clear the global data set, and the first one destroyed would
    // pull it from under the other.
    ExampleData(const ExampleData&) = delete;
    ExampleData& operator=(const ExampleData&) = delete;

private:
    bool FSeq = false;
    std::unique_ptr<TActiveDistData> FDist;
};

class AnalysisActionsOnTheMainWindow : public MainFormTest {
protected:
    void Choose(int AItem) {
        Example.reset();
        ChooseDataType(AItem);
        Example = std::make_unique<ExampleData>(AItem);
    }
    void TearDown() override {
        Example.reset();
        MainFormTest::TearDown();
    }
    std::unique_ptr<ExampleData> Example;
};

TEST_F(AnalysisActionsOnTheMainWindow, EveryEnabledToolBarActionReachesItsLauncher) {
    TZelkForm& form = CreateForm();
    form.show();
    TRecordingLaunchers launchers;
    std::map<std::string, int> triggeredOn; // how many data types ran it
    for (int item = 0; item < 4; ++item) {
        SCOPED_TRACE(item);
        Choose(item);
        const auto& expected = item == 3 ? onDistances : onSequences;
        for (const TAnalysisAction& row : AnalysisActions()) {
            const std::string name(row.Name);
            SCOPED_TRACE(name);
            QAction* action = form.Action(QString::fromStdString(name));
            ASSERT_NE(action, nullptr);
            // Cleared per action, so that the counts checked below belong to this action alone.
            launchers.Calls.clear();
            UI.Dialogs.clear();
            if (!action->isVisible())
                continue; // hidden in the prototyper layout
            // trigger() on a disabled QAction must do nothing: neither a launch nor a message.
            if (!action->isEnabled()) {
                action->trigger();
                EXPECT_TRUE(launchers.Calls.empty()) << "a disabled action ran";
                EXPECT_TRUE(UI.Dialogs.empty());
                continue;
            }
            // Enabled in the menu of a disabled button (the ML and MCL bias
            // actions on a distance matrix): out of the user's reach.
            if (!InShownMenu(form, action))
                continue;
            action->trigger();
            const auto it = expected.find(name);
            // Fatal, since the iterator is dereferenced below; the traces name the data type and
            // action that failed.
            ASSERT_NE(it, expected.end()) << "enabled where it should not be";
            ASSERT_EQ(launchers.Calls.size(), 1u);
            EXPECT_EQ(launchers.Calls[0].Launcher, it->second.Launcher);
            EXPECT_EQ(launchers.Calls[0].Option, it->second.Option);
            EXPECT_EQ(launchers.Calls[0].CommonName, row.Caption);
            // Together with the line above, this ties the caption in the action list to the text
            // the window really shows.
            EXPECT_EQ(launchers.Calls[0].CommonName, action->text().toStdString());
            EXPECT_TRUE(UI.Dialogs.empty());
            ++triggeredOn[name];
        }
    }
    // Every action shown in the prototyper layout ran on some data type.
    for (const TAnalysisAction& row : AnalysisActions()) {
        const std::string name(row.Name);
        if (form.Action(QString::fromStdString(name))->isVisible()) {
            // operator[] yields 0 for an action that was never counted, so one that no data type
            // could reach fails here.
            EXPECT_GT(triggeredOn[name], 0) << name;
        }
    }
    // The codon tests only on coding data.
    EXPECT_EQ(triggeredOn["CodonZTestAction"], 1);
    // Three sequence types plus the distance matrix, where the launcher differs.
    EXPECT_EQ(triggeredOn["ConstructNJTreeAction"], 4);
}

TEST_F(AnalysisActionsOnTheMainWindow, RelTimeMLCarriesTheWindowsWizard) {
    TZelkForm& form = CreateForm();
    TRecordingLaunchers launchers;
    Choose(2);
    form.Action("ComputeTimetreeMLAction")->trigger();
    ASSERT_EQ(launchers.Calls.size(), 1u);
    ASSERT_TRUE(form.HasCalibrationWizard());
    // Compares addresses: the request must carry the form's own wizard, not an equal copy.
    EXPECT_EQ(launchers.Calls[0].CalibrationWizard, &form.CalibrationWizard());
}

TEST_F(AnalysisActionsOnTheMainWindow, ALauncherErrorIsShownAndTheWindowGoesOn) {
    TZelkForm& form = CreateForm();
    TRecordingLaunchers launchers;
    // Set before the trigger, so that the launcher raises; the text ends up after the fixed prefix
    // in the dialog checked below.
    launchers.RaiseMessage = "no tree";
    Choose(0);
    form.Action("ConstructNJTreeAction")->trigger();
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text,
              "Oh no! An error has occurred so that the analysis could not be completed: no tree");
    launchers.RaiseMessage.reset();
    form.Action("ConstructNJTreeAction")->trigger();
    // Calls is not cleared in between, so 2 means that the failed call was recorded as well and
    // that the second trigger still got through.
    EXPECT_EQ(launchers.Calls.size(), 2u);
}

} // namespace

} // namespace zelk
