/*
 * Checks the windows a data-window factory makes and two modal dialogs of the core. The factory is
 * either the installed one, reached through DataWindowFactory(), or a local TQtDataWindowFactory
 * whose messages end up in a TRecordingUI. A modal dialog is driven by a step handed to
 * OnNextModal before ShowModal is called, because ShowModal returns only after the step has
 * accepted or rejected the window. The answers are then read from the dialog object and not from
 * its window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QSpinBox>
#include <QTimer>

#include "app/MPlaceholderWindows.h"
#include "core/MInputDataOptionsDlg.h"
#include "core/MSelectGeneticCodeDlg.h"
#include "tests/core/PrivateFolderFixture.h"
#include "tests/support/OnNextModal.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

namespace {

TEST(PlaceholderWindows, TheApplicationInstallsItsFactory) {
    auto dlg = DataWindowFactory().CreateTaxaGpsDlg();
    auto* window = dynamic_cast<TTaxaGpsDlg*>(dlg.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "TaxaGpsDlg");
    auto explorer = DataWindowFactory().CreateSeqDataExplorer();
    EXPECT_EQ(dynamic_cast<TV_SeqDataExplorer*>(explorer.get())->windowTitle(),
              "V_SeqDataExplorer");
}

TEST(PlaceholderWindows, TreeViewersCarryTheCaptionItemAndCloseThemselves) {
    auto* form = dynamic_cast<TTreeViewForm*>(DataWindowFactory().CreateTreeViewForm());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->miCaptionExpert()->text(), "Caption");
    // Qt frees the form after close() because of this attribute, so the test keeps a raw pointer
    // and must not use or delete the form once it is closed.
    EXPECT_TRUE(form->testAttribute(Qt::WA_DeleteOnClose));
    form->show();
    form->close(); // deleted later; the factory forgets it
}

using GeneticCodeWindowTest = PrivateFolderTest;

TEST_F(GeneticCodeWindowTest, OkTakesTheChosenCodeAndCancelKeepsTheOldOne) {
    TSelectGeneticCodeDlg dlg;
    OnNextModal<TSelectGeneticCodeWindow>([](TSelectGeneticCodeWindow& w) {
        EXPECT_EQ(w.NamesLBx()->count(), w.CodesLBx()->count());
        // Row 1 is chosen and then rejected, so the selection must still be 0 after the cancel.
        w.NamesLBx()->setCurrentRow(1);
        w.reject();
    });
    EXPECT_EQ(dlg.ShowModal(), mrCancel);
    EXPECT_EQ(dlg.CodeSelection(), 0);

    OnNextModal<TSelectGeneticCodeWindow>([](TSelectGeneticCodeWindow& w) {
        w.NamesLBx()->setCurrentRow(1);
        // The spin box follows the list with the same number: row 1 gives the value 1.
        EXPECT_EQ(w.CodeSelSEdit()->value(), 1);
        w.accept();
    });
    EXPECT_EQ(dlg.ShowModal(), mrOK);
    EXPECT_EQ(dlg.CodeTableName(), "Vertebrate Mitochondrial");
    EXPECT_TRUE(dlg.Checked(1));
}

TEST(InputDataOptionsWindow, OkGivesTheDataTypeAndSymbols) {
    TInputDataOptionsDlg dlg;
    OnNextModal<TInputDataOptionsWindow>([](TInputDataOptionsWindow& w) {
        w.DataTypeCombo()->setCurrentIndex(1);
        w.MissingEdit()->setText("N");
        w.GapEdit()->setText("");
        w.accept();
    });
    EXPECT_EQ(dlg.ShowModal(), mrOK);
    EXPECT_EQ(dlg.DataType(), snProtein);
    EXPECT_EQ(dlg.MissingSym(), 'N');
    // The step leaves this symbol alone, so '.' is what the dialog started with.
    EXPECT_EQ(dlg.IdenticalSym(), '.');
    EXPECT_EQ(dlg.GapSym(), '-'); // an empty edit keeps the symbol
}

} // namespace

} // namespace zelk

namespace zelk {

namespace {

// The windows this edition does not have say so, naming what was not shown.
TEST(PlaceholderWindows, TheMissingWindowsSaySo) {
    TRecordingUI ui;
    TQtDataWindowFactory factory;
    factory.OpenFileInEditorAt("/data/run.txt", 3, 4);
    factory.ShowStringsInEditor({"a", "b"}, "Command Line Output", 0);
    ITreeViewForm* viewer = factory.CreateTreeViewForm();
    // A file that cannot be shown is reported twice over, by the message and by the false result.
    EXPECT_FALSE(viewer->OpenNewickFile("/data/t.nwk", false));
    viewer->ShowResults();
    // The four calls above give one message each, in call order. The size is asserted because the
    // indexing below would otherwise run past the end.
    ASSERT_EQ(ui.Dialogs.size(), 4u);
    EXPECT_EQ(ui.Dialogs[0].Text, "This edition has no text editor, so \"/data/run.txt\" was not "
                                  "opened.");
    EXPECT_EQ(ui.Dialogs[1].Text,
              "This edition has no text editor, so \"Command Line Output\" is not shown.");
    EXPECT_EQ(ui.Dialogs[2].Text, "This edition has no tree viewer, so \"/data/t.nwk\" was not "
                                  "opened.");
    EXPECT_EQ(ui.Dialogs[3].Text, "This edition has no tree viewer, so the trees are not shown.");

    // Closing the main window marks the open viewers.
    EXPECT_TRUE(factory.CloseTextEditors());
    factory.MarkTreeViewsClosing();
    EXPECT_TRUE(dynamic_cast<TTreeViewForm*>(viewer)->Closing);
    factory.ReleaseWindows();
}

} // namespace

} // namespace zelk
