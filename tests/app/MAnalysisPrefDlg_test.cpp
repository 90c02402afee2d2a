/*
 * Checks the analysis-preferences dialog by setting its widgets directly and emitting their
 * signals, without simulated keys or mouse clicks. A test describes a request, then ShowAndRun
 * opens the dialog modally and runs a step inside its event loop, which edits rows and compares
 * the grid with the values behind it. The step has to close the dialog itself. One dialog lives
 * through a whole test, so a second showing keeps the edits of the first unless a new request is
 * made in between.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <string>

#include "app/MAnalysisPrefDlg.h"
#include "core/MainWindowState.h"
#include "core/ZelkVerConsts.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

namespace {

class AnalysisPrefDlgTest : public ::testing::Test {
protected:
    // Built before the dialog and destroyed after it, so the main window state is in place for the
    // dialog's whole life.
    TStoredMainWindowState State;
    TPort<IMainWindowState>::TScoped StateInstalled{MainWindowStatePort(), State};
    TRecordingUI UI;
    TAnalysisPrefDlg Dlg{4, nullptr};

    void SetUp() override { State.SetDataType(snNucleotide); }

    // What the analysis information tells the dialog for a new request.
    void Request(TDistTreeDlgOption option, bool coding = false) {
        // The coding flag goes to the stored state as well as to the dialog, as the two must
        // agree. The data type stays as SetUp left it.
        State.SetCodingFlag(coding);
        Dlg.SetAnalysisOption(option);
        // Requests here carry no process pack, so these tests also show that the dialog opens and
        // can be edited without one.
        Dlg.SetProcessPack(nullptr);
        Dlg.SetIsNucleotide(true);
        Dlg.SetIsCoding(coding);
        Dlg.SetIsAmino(false);
        Dlg.SetHasGroups(false);
        Dlg.SetHasLabels(false);
        Dlg.SetIsDistance(false);
    }

    // Shows the dialog modally and runs a step while it is open; the step
    // closes it. Answers the modal result.
    int ShowAndRun(const std::function<void()>& step) {
        // Queued before ShowModal, which blocks, so the step starts once the dialog's event loop
        // runs.
        QTimer::singleShot(0, &Dlg, step);
        QTimer guard;
        guard.setSingleShot(true);
        // Closes the dialog after five seconds if the step has not done so, for instance because a
        // failed ASSERT returned before its closing call. The result is then -1.
        QObject::connect(&guard, &QTimer::timeout, &Dlg, [this] { Dlg.done(-1); });
        guard.start(5000);
        return Dlg.ShowModal();
    }

    template <class T> T* Child(const char* name) { return Dlg.findChild<T*>(name); }
    QTableWidget* Grid() { return Child<QTableWidget>("OptionsChosenGrid"); }
    // Skips the caption row: "Analysis" has setting index 0 and grid row 1.
    int GridRow(const std::string& name) { return Dlg.Rows().FindSettingIndex(name) + 1; }
    std::string Cell(const std::string& name) {
        return Grid()->item(GridRow(name), 1)->text().toStdString();
    }
    // Opens the in-cell editor of a row.
    void Edit(const std::string& name) {
        // Going to the caption cell first makes the next call a real change of cell. Qt does not
        // report a cell that is already current, so editing the same row twice would otherwise
        // open nothing.
        Grid()->setCurrentCell(0, 0);
        Grid()->setCurrentCell(GridRow(name), 1);
    }
    void Choose(const std::string& name, const std::string& choice) {
        Edit(name);
        auto* combo = Child<QComboBox>("FPickListComboBx");
        ASSERT_TRUE(combo->isVisible()) << name;
        const int item = combo->findText(QString::fromStdString(choice));
        ASSERT_GE(item, 0) << choice;
        combo->setCurrentIndex(item);
        // setCurrentIndex does not emit activated, the signal Qt keeps for a user's choice, so it
        // is sent here.
        emit combo->activated(item);
    }
};

TEST_F(AnalysisPrefDlgTest, OpensForARequestWithItsRowsAndButtons) {
    Request(dtdoNJTree);
    const int result = ShowAndRun([this] {
        EXPECT_TRUE(Dlg.isVisible());
        EXPECT_EQ(Dlg.windowTitle().toStdString(), ZelkShortVersion() + ": Analysis Preferences");
        EXPECT_EQ(Grid()->rowCount(), static_cast<int>(Dlg.Rows().Count()) + 1);
        EXPECT_EQ(Grid()->item(0, 0)->text(), "Option");
        EXPECT_EQ(Grid()->item(0, 1)->text(), "Setting");
        EXPECT_EQ(Grid()->item(1, 0)->text(), "Analysis");
        EXPECT_EQ(Cell("Analysis"), "Phylogeny Reconstruction");
        // The three leading blanks indent the caption in the grid only; the row is looked up by
        // its plain name.
        EXPECT_EQ(Grid()->item(GridRow("Test of Phylogeny"), 0)->text(), "   Test of Phylogeny");
        EXPECT_EQ(Cell("Site Coverage Cutoff (%)"), "Not Applicable");
        EXPECT_EQ(Cell("Substitution Model"), "");
        auto* save = Child<QPushButton>("SaveOptionsToTextAnalysisTBtn");
        EXPECT_TRUE(save->isVisible());
        EXPECT_TRUE(save->isDefault());
        EXPECT_EQ(save->text(), "&Save Settings...");
        EXPECT_FALSE(Child<QPushButton>("OkBtn")->isVisible());
        auto* pages = Child<QTabWidget>("OptionsPageControl");
        EXPECT_EQ(pages->tabText(1), "Gaps/Identical/Missing Data Treatment");
        // Compared with the build's own constants instead of fixed values, so the test holds
        // whichever way they are set.
        EXPECT_EQ(pages->isTabVisible(1), IsPrototyper);
        EXPECT_EQ(pages->isTabVisible(2), IsDeveloperMode);
        EXPECT_EQ(Child<QPushButton>("HelpBtn")->isVisible(), !IsPrototyper);
        Child<QPushButton>("CancelBtn")->click();
    });
    EXPECT_EQ(result, mrCancel);
}

TEST_F(AnalysisPrefDlgTest, EditsInEachEditorKindChangeTheRows) {
    Request(dtdoNJTree);
    ShowAndRun([this] {
        // Pick list: partial deletion makes the cut-off editable.
        Choose("Gaps/Missing Data Treatment", "Partial deletion");
        EXPECT_EQ(Cell("Gaps/Missing Data Treatment"), "Partial deletion");
        // Until now "Not Applicable"; choosing partial deletion brings in the default of 95.
        EXPECT_EQ(Cell("Site Coverage Cutoff (%)"), "95");
        EXPECT_FALSE(Child<QComboBox>("FPickListComboBx")->isVisible());

        // Integer spin edit, within the row's range.
        Edit("Site Coverage Cutoff (%)");
        auto* spin = Child<QSpinBox>("seIntegerSpinEdit");
        ASSERT_TRUE(spin->isVisible());
        // The one spin box serves different rows, so its limits and step have to be set from the
        // row being edited.
        EXPECT_EQ(spin->minimum(), 5);
        EXPECT_EQ(spin->maximum(), 100);
        EXPECT_EQ(spin->singleStep(), 5);
        spin->setValue(60);
        // setValue does not emit editingFinished, which is what commits the number to the row.
        emit spin->editingFinished();
        EXPECT_EQ(Cell("Site Coverage Cutoff (%)"), "60");

        // Floating spin edit on the gamma parameter.
        Choose("Model/Method", "Kimura 2-parameter model");
        Choose("Rates among Sites", "Gamma Distributed (G)");
        EXPECT_EQ(Cell("Gamma Parameter"), "1.00");
        Edit("Gamma Parameter");
        auto* fspin = Child<QDoubleSpinBox>("seFloatSpinEdit");
        ASSERT_TRUE(fspin->isVisible());
        EXPECT_DOUBLE_EQ(fspin->minimum(), 0.05);
        fspin->setValue(2.5);
        emit fspin->editingFinished();
        // The cell shows two decimals, so 2.5 becomes "2.50".
        EXPECT_EQ(Cell("Gamma Parameter"), "2.50");

        // A read-only row gets no editor.
        Edit("Statistical Method");
        EXPECT_FALSE(Child<QComboBox>("FPickListComboBx")->isVisible());
        EXPECT_FALSE(Child<QLineEdit>("TreeFileNameEdit")->isVisible());
        Dlg.reject();
    });

    // Text edit: the interior-branch test's editable text row.
    Request(dtdoOLSInteriorBranchTest);
    ShowAndRun([this] {
        Edit("Test of Phylogeny");
        // Despite its name, this line edit also serves rows that hold plain text.
        auto* text = Child<QLineEdit>("TreeFileNameEdit");
        ASSERT_TRUE(text->isVisible());
        text->setText("Interior-branch test, twice");
        emit text->editingFinished();
        EXPECT_EQ(Cell("Test of Phylogeny"), "Interior-branch test, twice");
        Dlg.reject();
    });
}

TEST_F(AnalysisPrefDlgTest, TheLastCodonPositionCannotBeCleared) {
    // Parsimony with coding data is used because it shows both the codon position panel and the
    // time limit panel.
    Request(dtdoMPTree, true);
    ShowAndRun([this] {
        EXPECT_TRUE(Child<QWidget>("SelectCodonPosPanel")->isVisible());
        EXPECT_TRUE(Child<QWidget>("MaxExecutionTimePanel")->isVisible());
        // Three of the four boxes can be cleared without a message, which leaves the third
        // position as the last one ticked.
        for (const char* name : {"Pos1ChkBx", "Pos2ChkBx", "NoncodingChkBx"}) {
            Child<QCheckBox>(name)->click();
            EXPECT_FALSE(Child<QCheckBox>(name)->isChecked());
        }
        EXPECT_TRUE(UI.Dialogs.empty());
        auto* last = Child<QCheckBox>("Pos3ChkBx");
        last->click();
        // The click unticks the box, and the dialog has to tick it again and keep the row in step
        // with it.
        EXPECT_TRUE(last->isChecked());
        // Positions count from 0, so index 2 is the third position.
        EXPECT_TRUE(Dlg.Rows().CodonPosChecked(2));
        ASSERT_EQ(UI.Dialogs.size(), 1u);
        EXPECT_EQ(UI.Dialogs[0].Text, "Please select at least one type of position.");
        for (const char* name : {"Pos1ChkBx", "Pos2ChkBx", "NoncodingChkBx"})
            Child<QCheckBox>(name)->click();
        Dlg.reject();
    });
}

TEST_F(AnalysisPrefDlgTest, ARetryShowsTheEditsAgainAndANewRequestTheDefaults) {
    Request(dtdoNJTree);
    EXPECT_EQ(ShowAndRun([this] {
                  Choose("Gaps/Missing Data Treatment", "Partial deletion");
                  // Closing with mrRetry leaves the request as it is, and the next showing follows
                  // without a call to Request.
                  Dlg.done(mrRetry);
              }),
              mrRetry);
    ShowAndRun([this] {
        EXPECT_EQ(Cell("Gaps/Missing Data Treatment"), "Partial deletion");
        EXPECT_EQ(Cell("Site Coverage Cutoff (%)"), "95");
        Dlg.reject();
    });
    // The same option as before, so the defaults must come back because a request was made, not
    // because the analysis changed.
    Request(dtdoNJTree);
    ShowAndRun([this] {
        EXPECT_EQ(Cell("Gaps/Missing Data Treatment"), "Complete deletion");
        EXPECT_EQ(Cell("Site Coverage Cutoff (%)"), "Not Applicable");
        Dlg.reject();
    });
}

TEST_F(AnalysisPrefDlgTest, DataSymbolsRestoreTheirDefaults) {
    Request(dtdoNJTree);
    ShowAndRun([this] {
        Child<QLineEdit>("GapSymbolEdit")->setText("~");
        // The symbol reaches the rows as soon as the text changes, without Return or a change of
        // focus.
        EXPECT_EQ(Dlg.Rows().GapSymbol(), "~");
        // Both the editor and the stored symbol are checked, since resetting one alone would leave
        // them at odds.
        Child<QPushButton>("DataSettingsDefaultsBtn")->click();
        EXPECT_EQ(Child<QLineEdit>("GapSymbolEdit")->text(), "-");
        EXPECT_EQ(Dlg.Rows().GapSymbol(), "-");
        Dlg.reject();
    });
}

} // namespace

} // namespace zelk
