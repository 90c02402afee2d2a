// The main window's commands that are not analyses: web links (through the
// UI seam's URL opener), the placeholder commands, the handlers that do
// nothing, closing, and the ancestral-sequence actions that a cancelled
// options dialog of the MyVox variants enables again.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <string>
#include <vector>

#include "app/MAnalysisPrefDlg.h"
#include "core/MDataWindows.h"
#include "core/ZelkVerConsts.h"
#include "options/MProcessPack.h"
#include "tests/app/MainFormFixture.h"

namespace zelk {

namespace {

// What a command must leave in the recording UI: Hello one plain message, Raises one message of
// kind mtError, OpensUrl one address and no message, Nothing neither. A new value needs its own
// case in the switch of EachCommandDoesWhatItsRowSays, or its rows would pass unchecked.
enum class TDoes { Hello, Raises, OpensUrl, Nothing };

struct TCommandRow {
    const char* Name; // an action, or a bottom tool-bar button
    TDoes Does;
    // Compared in full, so it holds the whole text or address. It is not read for Nothing.
    std::string Expected; // the message or the address
};

std::vector<TCommandRow> CommandRows() {
    // The site's addresses are built on this at run time and follow a change of it, while the
    // Timetree address is fixed.
    const std::string site = ZelkWebSiteUrl();
    // The two wordings "not implemented yet" and "not yet implemented" are both meant literally,
    // since the texts are compared exactly.
    return {
        {"BuildAlignmentAction", TDoes::Hello, "Hello BuildAlignment."},
        {"EditSequencerAction", TDoes::Hello, "Hello EditSequencer."},
        {"OpenAlignmentAction", TDoes::Hello, "Hello OpenAlignment."},
        {"ShowBrowserAction", TDoes::Hello, "Hello ShowBrowser."},
        {"QueryDatabankAction", TDoes::Hello, "Hello QueryDatabank."},
        {"BLASTAction", TDoes::Hello, "Hello BLAST."},
        {"OpenFileAction", TDoes::Hello, "Hello OpenFile."},
        {"ExploreDataAction", TDoes::Hello, "Hello ExploreData."},
        {"ExportDataAction", TDoes::Hello, "Hello ExportData."},
        {"SaveDataAction", TDoes::Hello, "Hello SaveData."},
        {"SelectGeneticCodeAction", TDoes::Hello, "Hello SelectGeneticCode."},
        {"SelectGeneDomainAction", TDoes::Hello, "Hello SelectGeneDomain."},
        {"SelectTaxaGroupAction", TDoes::Hello, "Hello SelectTaxaGroup."},
        {"DiagnoseMutationAction", TDoes::Hello, "Hello DiagnoseMutation."},
        {"ZELKBrowserAction", TDoes::Hello, "Hello ZELKBrowser."},
        {"ShowZelkBrowserMenuItem", TDoes::Hello, "Hello ZELKBrowser."},
        {"OpenTreeSessionAction", TDoes::Raises, "not implemented yet"},
        {"EditTreeAction", TDoes::Raises, "not implemented yet"},
        {"DisplayNewickTreeAction", TDoes::Raises, "not implemented yet"},
        {"CodonUsageAction", TDoes::Raises, "not yet implemented"},
        {"AminoAcidCompAction", TDoes::Raises, "not yet implemented"},
        {"NucleotideCompAction", TDoes::Raises, "not yet implemented"},
        {"ZelkCCOnlineManualAction", TDoes::OpensUrl, site + "/zelkcc_tutorial"},
        {"OnlineManualAction", TDoes::OpensUrl, site + "/webhelp7/helpfile.htm"},
        {"ZELKWebsiteAction", TDoes::OpensUrl, site},
        {"TimetreeWebsiteAction", TDoes::OpensUrl, "https://www.timetree.org"},
        {"CitationBtn", TDoes::OpensUrl, site + "/citations"},
        {"FirstTimeUserBtn", TDoes::OpensUrl, site + "/tutorial"},
        {"BugReportBtn", TDoes::OpensUrl, site + "/bugs"},
        {"AlignDnaMuscleAction", TDoes::Nothing, ""},
        {"AlignCodonsMuscleAction", TDoes::Nothing, ""},
        {"AlignProteinMuscleAction", TDoes::Nothing, ""},
        {"AlignDnaClustalAction", TDoes::Nothing, ""},
        {"AlignCodonsClustalAction", TDoes::Nothing, ""},
        {"AlignProteinClustalAction", TDoes::Nothing, ""},
        {"MagicBtn", TDoes::Nothing, ""},
    };
}

// Adds running a command by its name to the main-window fixture. CreateForm() has to come first in
// each test, because Run uses Form without checking it.
class MainWindowCommandsTest : public MainFormTest {
protected:
    // Runs a command as the user does: an action is triggered (enabled for
    // the test where the data type disables it), a button clicked.
    void Run(const char* name) {
        if (QAction* action = Form->Action(name)) {
            // trigger() does nothing on a disabled action. Without this line a Nothing row would
            // pass without its handler having run. The action stays enabled afterwards.
            action->setEnabled(true);
            action->trigger();
        } else if (auto* button = Form->findChild<QAbstractButton*>(name)) {
            // click() has no effect on a disabled button either, and nothing enables it here, so a
            // button runs only if the form has left it enabled.
            button->click();
        } else {
            // A misspelt name fails the test but does not end it, so the remaining rows still run.
            ADD_FAILURE() << "no command " << name;
        }
    }
};

} // namespace

// One window serves all rows, so the recorder is emptied before each command and a row sees only
// its own messages and addresses. A failed ASSERT ends the whole loop, while a failed EXPECT lets
// the later rows run.
TEST_F(MainWindowCommandsTest, EachCommandDoesWhatItsRowSays) {
    CreateForm();
    for (const TCommandRow& row : CommandRows()) {
        SCOPED_TRACE(row.Name);
        UI.Dialogs.clear();
        UI.OpenedUrls.clear();
        Run(row.Name);
        switch (row.Does) {
        case TDoes::Hello:
            // Asserted because reading the first element of an empty list is undefined.
            ASSERT_EQ(UI.Dialogs.size(), 1u);
            EXPECT_TRUE(UI.Dialogs[0].Plain);
            EXPECT_EQ(UI.Dialogs[0].Text, row.Expected);
            EXPECT_TRUE(UI.OpenedUrls.empty());
            break;
        case TDoes::Raises:
            ASSERT_EQ(UI.Dialogs.size(), 1u);
            EXPECT_EQ(UI.Dialogs[0].Kind, mtError);
            EXPECT_EQ(UI.Dialogs[0].Text, row.Expected);
            break;
        case TDoes::OpensUrl:
            // Comparing the whole list checks the number as well as the address, so opening the
            // page twice would fail.
            EXPECT_EQ(UI.OpenedUrls, std::vector<std::string>{row.Expected});
            EXPECT_TRUE(UI.Dialogs.empty());
            break;
        case TDoes::Nothing:
            EXPECT_TRUE(UI.Dialogs.empty());
            EXPECT_TRUE(UI.OpenedUrls.empty());
            break;
        }
    }
}

TEST_F(MainWindowCommandsTest, WithoutABrowserTheAddressIsShownToCopy) {
    CreateForm();
    // The opener now reports that it could not open the address, and the command has to fall back
    // to a message that carries it.
    UI.UrlOpenerAnswer = false;
    Run("ZELKWebsiteAction");
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text,
              "A default browser was not detected. Please access the requested resources by "
              "pasting the address below into your browser's address bar:\n" +
                  ZelkWebSiteUrl());
}

TEST_F(MainWindowCommandsTest, ABrowserThatFailsAfterItStartedShowsTheAddressToo) {
    CreateForm();
    Run("CitationBtn");
    EXPECT_TRUE(UI.Dialogs.empty());
    // The opener first reports success, so no message appears. The command has also left a
    // callback for a later failure, which the recorder keeps, and calling it below plays a browser
    // that starts and then fails.
    ASSERT_EQ(UI.UrlFailures.size(), 1u);
    ASSERT_TRUE(UI.UrlFailures[0]);
    UI.UrlFailures[0]();
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text,
              "A default browser was not detected. Please access the requested resources by "
              "pasting the address below into your browser's address bar:\n" +
                  ZelkWebSiteUrl() + "/citations");
}

TEST_F(MainWindowCommandsTest, ThePreferenceItemsAndAnEmptyDownloadAddressDoNothing) {
    CreateForm();
    const QList<QAction*> items = Form->Menu("PreferencesPopupMenu")->actions();
    // The number is pinned so that an empty menu cannot let the loop pass without triggering
    // anything.
    ASSERT_EQ(items.size(), 5);
    for (QAction* item : items)
        item->trigger();
    // No update notice yet: the URL button has no address to open.
    Run("UrlButton");
    EXPECT_TRUE(UI.Dialogs.empty());
    EXPECT_TRUE(UI.OpenedUrls.empty());
}

TEST_F(MainWindowCommandsTest, ClosingAsksNothingEvenWithDataActive) {
    CreateForm();
    // Asserted first, because closing without a question would prove little if no data were
    // active.
    ASSERT_TRUE(Form->HasActiveData());
    EXPECT_TRUE(Form->FormCloseQuery());
    EXPECT_TRUE(Form->close());
    EXPECT_TRUE(UI.Dialogs.empty());
}

// A factory whose text editors answer the closing question as told, and that
// notes whether the tree viewers were told the window closes.
class TClosingWindows final : public THeadlessDataWindowFactory {
public:
    // Read at each call, so a test can change the answer while the factory stays installed.
    bool EditorsClose = true;
    // Set but never reset, so the refused close has to be tested before the one that succeeds.
    bool ViewersMarked = false;
    bool CloseTextEditors() override { return EditorsClose; }
    void MarkTreeViewsClosing() override { ViewersMarked = true; }
};

// Shows the order of the close query: an editor that stays open stops it before the viewers are
// marked and before the active data is cleared. A refused close therefore leaves the window as it
// was.
TEST_F(MainWindowCommandsTest, WithTheSwitchOffAnEditorThatStaysOpenKeepsTheWindowOpen) {
    CreateForm();
    TClosingWindows windows;
    // Declared after windows and so destroyed before it, which keeps the port from pointing at a
    // factory that is gone.
    const auto installed = DataWindowFactoryPort().Scoped(windows);
    windows.EditorsClose = false;
    // Yes gets past the question, so the false result below comes from the editors and not from
    // the user.
    UI.Answers = {mrYes}; // "Are you sure you want to close ZELK?"
    EXPECT_FALSE(Form->CloseQueryWithSwitchOff());
    EXPECT_FALSE(windows.ViewersMarked);
    EXPECT_TRUE(Form->HasActiveData());

    windows.EditorsClose = true;
    UI.Answers = {mrYes};
    EXPECT_TRUE(Form->CloseQueryWithSwitchOff());
    EXPECT_TRUE(windows.ViewersMarked);
    EXPECT_FALSE(Form->HasActiveData());
}

TEST_F(MainWindowCommandsTest, FilesForWindowsThisEditionLacksAreNamedNotDropped) {
    CreateForm();
    const std::string text = Root + "notes.txt";
    const std::string tree = Root + "tree.nwk";
    // Both files really exist, so a missing file cannot be the reason for the messages.
    WriteAll(text, "x\n");
    WriteAll(tree, "(A,B);\n");
    // The file's kind is passed separately as its extension: .txt leads to the text editor and
    // .nwk to the tree viewer.
    Form->LoadDataFile(text, ".txt");
    Form->LoadDataFile(tree, ".nwk");
    ASSERT_EQ(UI.Dialogs.size(), 2u);
    EXPECT_EQ(UI.Dialogs[0].Text,
              "This edition has no text editor, so \"" + text + "\" was not opened.");
    EXPECT_EQ(UI.Dialogs[1].Text,
              "This edition has no tree viewer, so \"" + tree + "\" was not opened.");
}

TEST_F(MainWindowCommandsTest, CancellingAMyVoxOptionsDialogEnablesTheAncestorActionsAgain) {
    CreateForm();
    TAnalysisPrefDlg dialog(4, nullptr);
    TProcessPack request;
    request.AddProcessType(ppAncSeq);
    request.AddProcessType(ppML);
    // The last option is the counter-example: cancelling it must leave both actions disabled.
    for (const TDistTreeDlgOption option :
         {dtdoMLInferAncSeqMyVox, dtdoMPInferAncSeqMyVox, dtdoMLInferAncSeq}) {
        SCOPED_TRACE(static_cast<int>(option));
        QAction* ml = Form->AnalysisAction(aaAncestralSeqsML);
        QAction* mp = Form->AnalysisAction(aaAncestralSeqsMP);
        // Both actions start each pass disabled, so one found enabled afterwards was enabled by
        // this pass and not by an earlier one.
        ml->setEnabled(false);
        mp->setEnabled(false);
        dialog.SetAnalysisOption(option);
        dialog.SetProcessPack(&request);
        dialog.SetIsNucleotide(true);
        // ShowModal blocks, so the click is queued beforehand and runs once the dialog's event
        // loop has started.
        QTimer::singleShot(0, &dialog,
                           [&dialog] { dialog.findChild<QPushButton*>("CancelBtn")->click(); });
        EXPECT_EQ(dialog.ShowModal(), mrCancel);
        // Either MyVox option enables both actions, not just the one of its own method.
        const bool myVox = option != dtdoMLInferAncSeq;
        // A hidden action reads as disabled; the parsimony one is hidden in
        // this edition.
        const bool mpVisible = mp->isVisible();
        mp->setVisible(true);
        EXPECT_EQ(ml->isEnabled(), myVox);
        EXPECT_EQ(mp->isEnabled(), myVox);
        // Puts the edition's own visibility back, which the next pass reads again.
        mp->setVisible(mpVisible);
    }
}

} // namespace zelk
