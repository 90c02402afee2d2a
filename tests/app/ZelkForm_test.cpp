/*
 * Checks the main window as a whole: its layout after start-up, which actions each data type
 * offers, how data are loaded and closed, and the window's timer, folders and global pointer. The
 * expected menus are built as sets: one full list of reachable items, from which each data type
 * removes what does not suit it. Helpers read the same sets back from the live window, so one
 * comparison finds both missing and surplus items. Most tests create the window through the
 * fixture, choose a data type and then read the status panels, the data globals and the recorded
 * dialogs.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolButton>
#include <set>
#include <string>
#include <vector>

#include "app/ZelkApplication.h"
#include "app/ZelkFormActions.h"
#include "core/MD_InputDistData.h"
#include "core/MD_InputSeqData.h"
#include "core/MVS_SeqDataExplorer.h"
#include "launch/MCalibrationWizard.h"
#include "tests/app/MainFormFixture.h"

namespace zelk {

namespace {

using TNames = std::set<std::string>;

// What the user can reach: the visible, enabled items of the menus of the
// shown, enabled top tool-bar buttons.
TNames ReachableActions(const TZelkForm& form) {
    // An item counts only if the whole way to it is open: its button is shown and enabled, and the
    // item itself is visible and enabled. Separators are left out.
    TNames reachable;
    for (const TZelkTopButtonDef& def : TopButtonDefs()) {
        const QToolButton* button = form.Button(def.Name);
        if (!form.ButtonShown(def.Name) || !button->isEnabled())
            continue;
        for (QAction* action : form.ClickMenu(def.Name)->actions())
            if (!action->isSeparator() && action->isVisible() && action->isEnabled())
                reachable.insert(action->objectName().toStdString());
    }
    return reachable;
}

// Works on its own copy, so the constant passed in stays whole. Erasing a name that is not in the
// set does nothing, so a misspelt name in removed goes unnoticed here and shows up later as a
// difference between sets.
TNames Without(TNames names, const TNames& removed) {
    for (const std::string& name : removed)
        names.erase(name);
    return names;
}

// Every item of the shown menus that any data type may offer.
const TNames allReachable = {"MuscleNucAlignmentMenuItem",
                             "MuscleCodonAlignmentMenuItem",
                             "MuscleProteinAlignmentMenuItem",
                             "ClustalNucAlignmentMenuItem",
                             "ClustalCodonAlignmentMenuItem",
                             "ClustalProteinAlignmentMenuItem",
                             "FindBestDNAAction",
                             "DisparityIndexAction",
                             "SubstitutionMatrixAction",
                             "TransitionBiasAction",
                             "MCLMatrixAction",
                             "MCLBiasAction",
                             "PatternDisparityAction",
                             "CompositionDistanceAction",
                             "PairwiseDistanceAction",
                             "OverallMeanDistanceAction",
                             "WithinMeanDistanceAction",
                             "BetweenMeanAction",
                             "NetMeanAction",
                             "MeanDiversityWithinAction",
                             "MeanDiversityEntireAction",
                             "MeanDiversityInterPopAction",
                             "CoefficientOfDifferentiationAction",
                             "ConstructMLTreeAction",
                             "ConstructNJTreeAction",
                             "ConstructMETreeAction",
                             "ConstructUPGMATreeAction",
                             "ConstructMPTreeAction",
                             "AnalyzeTreeMLAction",
                             "AnalyzeTreeLSAction",
                             "AnalyzeTreeMPAction",
                             "AncestralSeqsMLAction",
                             "CodonZTestAction",
                             "CodonFisherTestAction",
                             "TajimaNeutralityTestAction",
                             "GammaParameterMLAction",
                             "PositionByPositionRatesMLAction",
                             "TajimaRateTestAction",
                             "MolecularClockTestAction",
                             "ComputeTimetreeMLAction"};

// These small groups are subtracted from the full list by the data type rows: non-coding data lose
// the codon and protein items and the codon tests, coding data lose the protein items, and protein
// data lose the nucleotide and codon ones.
const TNames codonAlignItems = {"MuscleCodonAlignmentMenuItem", "ClustalCodonAlignmentMenuItem"};
const TNames proteinAlignItems = {"MuscleProteinAlignmentMenuItem",
                                  "ClustalProteinAlignmentMenuItem"};
const TNames nucAlignItems = {"MuscleNucAlignmentMenuItem", "ClustalNucAlignmentMenuItem"};
const TNames codonTests = {"CodonZTestAction", "CodonFisherTestAction"};

// Merges the groups into one set, so that a row can remove several with a single call of Without.
TNames Union(std::initializer_list<TNames> sets) {
    TNames all;
    for (const TNames& s : sets)
        all.insert(s.begin(), s.end());
    return all;
}

// One radio item and the state of the window after it is chosen. Item is the id of the button, and
// Kind is the word that DataKindName must give.
struct TDataTypeCase {
    int Item;
    TSnTokenCode DataType;
    // The window's coding flag, which is not the same as having coding data: the protein and
    // distance rows expect it to be true.
    bool Coding;
    const char* Status;
    const char* File;
    const char* Kind;
    TNames Reachable;
    TNames EnabledButtons;
};

// The ten top buttons that the prototyper layout shows, whatever the data. A data type may disable
// some of them but does not hide them.
const TNames allShownButtons = {"AlignMenuBtn",     "ModelsMenuBtn",    "DistanceMenuBtn",
                                "DiversityMenuBtn", "PhylogenyMenuBtn", "UserTreeMenuBtn",
                                "AncestorsMenuBtn", "SelectionMenuBtn", "RatesMenuBtn",
                                "ClocksMenuBtn"};

// Of the 40 items in the full list, the rows leave 34 for non-coding data (6 removed), 38 for
// coding (2 removed), 31 for protein (9 removed) and 4 for distances, which are listed directly.
// The rows run in this order on one window, and choosing protein keeps the coding flag set by the
// row before, so moving rows can change the flag to expect.
const std::vector<TDataTypeCase>& DataTypeCases() {
    static const std::vector<TDataTypeCase> cases = {
        {0, snNucleotide, false, "Nucleotide (non-coding) data specified", "nuc.zlk", "nucleotide",
         Without(allReachable, Union({codonAlignItems, proteinAlignItems, codonTests})),
         allShownButtons},
        {1, snNucleotide, true, "Nucleotide (coding) data specified", "cnuc.zlk", "coding",
         Without(allReachable, proteinAlignItems), allShownButtons},
        {2, snProtein, true, "Protein (amino acid) data specified", "prot.zlk", "protein",
         Without(allReachable,
                 Union({nucAlignItems,
                        codonAlignItems,
                        codonTests,
                        {"TransitionBiasAction", "MCLBiasAction", "MCLMatrixAction"}})),
         allShownButtons},
        {3,
         snDistance,
         true,
         "Distance matrix (ZELK format) specified",
         "dist.zlk",
         "distances",
         {"ConstructNJTreeAction", "ConstructMETreeAction", "ConstructUPGMATreeAction",
          "AnalyzeTreeLSAction"},
         {"PhylogenyMenuBtn", "UserTreeMenuBtn"}},
    };
    return cases;
}

// Leaves out buttons that are shown but disabled: with distance data ten are shown and two are
// returned.
TNames EnabledShownButtons(const TZelkForm& form) {
    TNames enabled;
    for (const TZelkTopButtonDef& def : TopButtonDefs())
        if (form.ButtonShown(def.Name) && form.Button(def.Name)->isEnabled())
            enabled.insert(def.Name);
    return enabled;
}

// Actions hidden with the prototyper switch on, whatever the data.
const char* const alwaysHidden[] = {"AminoAcidCompAction",
                                    "NucleotideCompAction",
                                    "CodonUsageAction",
                                    "AncestralSeqsMPAction",
                                    "EstimateSelectionForEachCodonAction",
                                    "PredictLivingSequenceAction",
                                    "ComputeTimetreeLSAction",
                                    "EditTreeAction",
                                    "DisplayNewickTreeAction",
                                    "OpenTreeSessionAction"};

TEST_F(MainFormTest, StartUpShowsThePrototyperLayoutWithTheNonCodingExample) {
    TZelkForm& form = CreateForm();
    form.show();
    EXPECT_EQ(form.windowTitle(), "ZELK 7.0.25-Proto");
    EXPECT_EQ(form.StatusPanelText(0), "Build #7170412-x86_64 Linux");
    EXPECT_EQ(form.StatusPanelText(1), "Nucleotide (non-coding) data specified");
    // The five blanks after the file name are part of the panel's text.
    EXPECT_EQ(form.StatusPanelText(2), "nuc.zlk     ");
    EXPECT_EQ(form.DataFileName(), PrototyperFile("nuc.zlk"));
    EXPECT_EQ(form.DataType(), snNucleotide);
    EXPECT_FALSE(form.CodingFlag());
    ASSERT_NE(D_InputSeqData, nullptr);
    EXPECT_TRUE(form.IsNucleotideData());
    EXPECT_FALSE(form.IsCodingData());
    EXPECT_EQ(form.RadioGroup1Items()->checkedId(), 0);
    EXPECT_TRUE(form.RadioGroup1()->isVisible());
    // A window without a menu bar passes, and so does one whose menu bar is hidden.
    EXPECT_TRUE(form.menuBar() == nullptr || !form.menuBar()->isVisible());

    // The names are collected into sets first, so a failure lists the buttons that differ instead
    // of stopping at one.
    TNames shownTop, shownBottom;
    for (const TZelkTopButtonDef& def : TopButtonDefs())
        if (form.ButtonShown(def.Name))
            shownTop.insert(def.Name);
    EXPECT_EQ(shownTop, allShownButtons);
    for (const char* name : {"FirstTimeUserBtn", "ExamplesBtn", "CitationBtn", "BugReportBtn",
                             "UpdatesBtn", "LinksBtn", "ToolBarBtn", "PreferencesBtn"})
        if (form.ButtonShown(name))
            shownBottom.insert(name);
    // Four of the eight buttons asked about are shown; the other four must stay hidden in this
    // layout.
    EXPECT_EQ(shownBottom, (TNames{"FirstTimeUserBtn", "CitationBtn", "BugReportBtn", "LinksBtn"}));
    EXPECT_EQ(form.Button("AlignMenuBtn")->menu(), form.Menu("AlignProtoPopupMenu"));
    EXPECT_FALSE(form.Action("ShowZelkBrowserMenuItem")->isVisible());
    EXPECT_FALSE(form.findChild<QWidget*>("MagicBtn")->isVisible());
    EXPECT_FALSE(form.findChild<QWidget*>("DeveloperLabel")->isVisible());
    EXPECT_FALSE(form.findChild<QWidget*>("NotificationsPanel")->isVisible());
    // The text after << is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(UI.Dialogs.empty()) << UI.Dialogs.front().Text;
}

// Walks both action tables, so a new row is covered without a change here. The literals at the end
// pin a few entries independently of the tables.
TEST_F(MainFormTest, EveryActionHasItsNameCaptionAndHint) {
    TZelkForm& form = CreateForm();
    for (const TAnalysisAction& row : TAnalysisCatalogue::Actions()) {
        const QAction* action = form.Action(QString::fromStdString(std::string(row.Name)));
        ASSERT_NE(action, nullptr) << row.Name;
        // Finding an action by name and by id must give the same object, otherwise enabling one
        // would leave the other as it was.
        EXPECT_EQ(action, form.AnalysisAction(row.Id)) << row.Name;
        EXPECT_EQ(action->text().toStdString(), row.Caption);
        EXPECT_EQ(action->toolTip().toStdString(), row.Hint);
    }
    for (const TZelkActionDef& def : OtherActionDefs()) {
        const QAction* action = form.Action(def.Name);
        ASSERT_NE(action, nullptr) << def.Name;
        EXPECT_EQ(action->text().toStdString(), def.Caption);
        EXPECT_EQ(action->toolTip().toStdString(), def.Hint);
    }
    EXPECT_EQ(form.Action("CloseDataAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    EXPECT_EQ(form.Action("ConstructNJTreeAction")->text(),
              "Construct/Test Neighbor-Joining Tree...");
    EXPECT_EQ(form.Action("PredictLivingSequenceAction")->text(), "&Predict Living Sequence");
}

// Runs the rows one after another on a single window, so it also checks that each choice undoes
// what the last one left enabled or loaded.
TEST_F(MainFormTest, EachDataTypeEnablesWhatSuitsIt) {
    TZelkForm& form = CreateForm();
    form.show();
    for (const TDataTypeCase& c : DataTypeCases()) {
        SCOPED_TRACE(c.Item);
        ChooseDataType(c.Item);
        EXPECT_EQ(form.DataType(), c.DataType);
        EXPECT_EQ(form.CodingFlag(), c.Coding);
        EXPECT_EQ(form.StatusPanelText(1).toStdString(), c.Status);
        EXPECT_EQ(EnabledShownButtons(form), c.EnabledButtons);
        EXPECT_EQ(ReachableActions(form), c.Reachable);
        // The example was read into the active data, without a question.
        EXPECT_EQ(form.StatusPanelText(2).toStdString(), std::string(c.File) + "     ");
        EXPECT_EQ(form.HasSequenceData(), c.DataType != snDistance);
        EXPECT_EQ(form.HasDistanceData(), c.DataType == snDistance);
        EXPECT_EQ(form.IsAminoAcidData(), c.DataType == snProtein);
        // Narrower than the coding flag: for protein the flag is true, yet the data are not coding
        // data.
        EXPECT_EQ(form.IsCodingData(), c.Item == 1);
        // A start value that no row expects, so a DataKindName that writes nothing fails the
        // comparison.
        std::string kind = "unchanged";
        DataKindName(form, kind);
        EXPECT_EQ(kind, c.Kind);
        // Sequence and distance data exclude each other: loading one kind must leave the global of
        // the other null, and distance data also leave no sequence explorer.
        if (c.DataType == snDistance) {
            EXPECT_EQ(D_InputSeqData, nullptr);
            EXPECT_EQ(VS_SeqDataExplorer, nullptr);
            ASSERT_NE(D_InputDistData, nullptr);
        } else {
            ASSERT_NE(D_InputSeqData, nullptr);
            EXPECT_EQ(D_InputDistData, nullptr);
        }
        EXPECT_TRUE(UI.Dialogs.empty()) << UI.Dialogs.front().Text;
        for (const char* name : alwaysHidden)
            EXPECT_FALSE(form.Action(name)->isVisible()) << name;
    }
}

TEST_F(MainFormTest, ChoosingADataTypeExtractsItsExampleFile) {
    CreateForm();
    for (const TDataTypeCase& c : DataTypeCases()) {
        ChooseDataType(c.Item);
        // The resource is looked up by a name derived from the file name, and its bytes are
        // compared with the file on disk, so a shortened or converted copy fails.
        const auto bytes = FindBuiltInFile(BuiltInResourceName(c.File), "ZLK");
        ASSERT_TRUE(bytes.has_value()) << c.File;
        EXPECT_EQ(ReadAll(PrototyperFile(c.File)), std::string(*bytes)) << c.File;
    }
}

// The flag left by the coding choice is still true, so enabling codon actions by the flag alone
// would offer them for protein. The data type has to be looked at as well.
TEST_F(MainFormTest, ProteinAfterCodingKeepsTheFlagButOffersNoCodonAction) {
    TZelkForm& form = CreateForm();
    ChooseDataType(1);
    ChooseDataType(2);
    EXPECT_TRUE(form.CodingFlag());
    for (const char* name : {"CodonZTestAction", "CodonFisherTestAction", "AlignCodonsMuscleAction",
                             "AlignCodonsClustalAction", "MuscleCodonAlignmentMenuItem"})
        EXPECT_FALSE(form.Action(name)->isEnabled()) << name;
}

TEST_F(MainFormTest, CloseDataClearsTheDataTypeOnceAndTheItemAppliesAgain) {
    TZelkForm& form = CreateForm();
    form.show();
    form.Action("CloseDataAction")->trigger();
    EXPECT_EQ(form.DataType(), snNoToken);
    EXPECT_FALSE(form.HasActiveData());
    EXPECT_EQ(D_InputSeqData, nullptr);
    EXPECT_EQ(D_InputDistData, nullptr);
    EXPECT_EQ(form.StatusPanelText(2), "");
    // Closing again with nothing loaded must change nothing and show no message.
    form.Action("CloseDataAction")->trigger();
    EXPECT_EQ(form.DataType(), snNoToken);
    // The window must still accept a data type after closing; here it goes from no data straight
    // to distances.
    ChooseDataType(3);
    EXPECT_EQ(form.DataType(), snDistance);
    EXPECT_TRUE(UI.Dialogs.empty()) << UI.Dialogs.front().Text;
}

// ClosesData tells whether the data that were active before the call are gone after it.
struct TLoadCase {
    const char* Extension;
    bool ClosesData;
    std::string Message; // the one message shown; empty for none
};

// Sequence files close the active data without a message, and the upper-case ".FASTA" shows that
// case does not matter. An unknown extension and a tree file each give one message and leave the
// data loaded.
TEST_F(MainFormTest, LoadDataFileRoutesByExtension) {
    const TLoadCase cases[] = {
        {".fas", true, ""},
        {".FASTA", true, ""},
        {".zas", true, ""},
        {".qqq", false, "Would you like to view the file in Text editor?"},
        {".nwk", false,
         "This edition has no tree viewer, so \"" + Root + "home/data.nwk\" was not opened."},
    };
    for (const TLoadCase& c : cases) {
        SCOPED_TRACE(c.Extension);
        // A new window for each case has its example loaded again, which the closing cases would
        // otherwise have taken away.
        TZelkForm& form = CreateForm();
        UI.Dialogs.clear();
        // Answers No to the question about the text editor, which the ".qqq" case raises.
        UI.Answers = {mrNo};
        EXPECT_FALSE(form.LoadDataFile(Root + "home/data" + c.Extension, c.Extension));
        EXPECT_EQ(form.HasActiveData(), !c.ClosesData);
        // Checks the count before Dialogs[0] is read.
        ASSERT_EQ(UI.Dialogs.size(), c.Message.empty() ? 0u : 1u);
        if (!c.Message.empty()) {
            EXPECT_EQ(UI.Dialogs[0].Text, c.Message);
        }
    }
}

// The outer panels keep their widths and the middle one takes the rest: 275 + 581 + 75 is the
// width of 931, and 100 more pixels make it 681, which adds up to 1031.
TEST_F(MainFormTest, StatusPanelsFollowTheWindowWidth) {
    TZelkForm& form = CreateForm();
    form.show();
    EXPECT_EQ(form.size(), QSize(931, 391));
    EXPECT_EQ(form.StatusPanelWidth(0), 275);
    EXPECT_EQ(form.StatusPanelWidth(1), 581);
    EXPECT_EQ(form.StatusPanelWidth(2), 75);
    form.resize(1031, 391);
    EXPECT_EQ(form.StatusPanelWidth(1), 681);
    EXPECT_EQ(form.width(), 1031);
}

// Two triggers bring the button back, and the item's tick has to follow the button both ways.
TEST_F(MainFormTest, TheAlignItemOfTheToolbarMenuTogglesTheAlignButton) {
    TZelkForm& form = CreateForm();
    form.Action("AlignToolMenuItem")->trigger();
    EXPECT_FALSE(form.ButtonShown("AlignMenuBtn"));
    EXPECT_FALSE(form.Action("AlignToolMenuItem")->isChecked());
    form.Action("AlignToolMenuItem")->trigger();
    EXPECT_TRUE(form.ButtonShown("AlignMenuBtn"));
    EXPECT_TRUE(form.Action("AlignToolMenuItem")->isChecked());
}

TEST_F(MainFormTest, TheUpdateCheckTimerFiresOnceAfterStartUp) {
    TZelkForm& form = CreateForm();
    QTimer* timer = form.CheckUpdatesTimer();
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1500);
    int ticks = 0;
    QObject::connect(timer, &QTimer::timeout, [&ticks] { ++ticks; });
    QEventLoop loop;
    // 3200 ms is longer than two intervals of 1500 ms, so a repeating timer would tick twice and
    // fail the count of 1.
    QTimer::singleShot(3200, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(timer->isActive());
}

TEST_F(MainFormTest, TheHomeFolderBecomesTheCurrentFolder) {
    CreateForm();
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(Root + "home"));
}

TEST_F(MainFormTest, AMissingHomeFolderLeavesTheCurrentFolder) {
    // The folder is removed before the window is created, because creating it is what changes the
    // current folder.
    std::filesystem::remove_all(Root + "home");
    const auto before = std::filesystem::current_path();
    CreateForm();
    EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST_F(MainFormTest, AnExampleThatCannotBeExtractedIsShownAndStartUpGoesOn) {
    BlockConfigFolder();
    // A plain file stands where a folder is expected, so nothing can be written below "exe-file/".
    // Together with the blocked configuration folder this makes the extraction fail.
    WriteAll(Root + "exe-file", "x");
    SetExecutableDirOverride(Root + "exe-file/");
    TZelkForm& form = CreateForm();
    // One failed extraction gives one dialog naming the file. The window is then complete but
    // without data, and its title is the usual one.
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_NE(UI.Dialogs[0].Text.find("Private/prototyper/nuc.zlk"), std::string::npos);
    EXPECT_EQ(form.DataType(), snNoToken);
    EXPECT_EQ(form.StatusPanelText(1), "No data is loaded yet");
    EXPECT_EQ(form.windowTitle(), "ZELK 7.0.25-Proto");
}

TEST_F(MainFormTest, TheCalibrationWizardIsCreatedOnceOnFirstUse) {
    TZelkForm& form = CreateForm();
    // Has to be asked before CalibrationWizard(), since that call creates the wizard.
    EXPECT_FALSE(form.HasCalibrationWizard());
    TCalibrationWizard& wizard = form.CalibrationWizard();
    // The second call must return the same object, so what was entered in the wizard is not lost
    // between uses.
    EXPECT_EQ(&form.CalibrationWizard(), &wizard);
    EXPECT_EQ(wizard.Calibrations().Count(), 0);
}

TEST_F(MainFormTest, TheWindowIsTheGlobalMainWindowWhileItLives) {
    TZelkForm& form = CreateForm();
    EXPECT_EQ(ZelkForm, &form);
    // FormInstalled is released before the window. After that the global must be null, not a
    // pointer to a destroyed window.
    FormInstalled.reset();
    Form.reset();
    EXPECT_EQ(ZelkForm, nullptr);
}

} // namespace

} // namespace zelk
