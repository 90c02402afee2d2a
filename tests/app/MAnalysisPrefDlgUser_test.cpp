// The analysis-preferences dialog as a user meets it: typed into with the
// keyboard, clicked with the mouse, saved, cancelled and opened again. Each
// test drives the real widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/MAnalysisPrefDlg.h"
#include "core/MainWindowState.h"
#include "core/ZelkUI.h"
#include "core/gui/TQtZelkUI.h"
#include "options/MProcessPack.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

namespace fs = std::filesystem;

namespace {

// Chooses what NewRequest tells the stored state and the dialog. kNonCoding and kCoding both mean
// nucleotide data and differ only in the coding flag; kDistance switches to snDistance, turns the
// nucleotide flag off and the amino and distance flags on.
enum TKind { kNonCoding, kCoding, kDistance };

// The dialog (four processors) in a folder of its own that is the current
// folder and HOME; message boxes and file dialogs answered by a script.
class PrefDlgUserTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the state and the recording UI
    // exist before the dialog and are still there while it is destroyed.
    TStoredMainWindowState State;
    TPort<IMainWindowState>::TScoped StateInstalled{MainWindowStatePort(), State};
    // Holds the scripted answers and a log of what was asked. Save answers are used up in order,
    // and std::nullopt stands for a cancelled dialog. The log grows over a whole test, so a test
    // that shows the dialog repeatedly clears it before counting.
    TRecordingUI UI;
    TAnalysisPrefDlg Dlg{4, nullptr};
    // The dialog gets the address of this pack, not a temporary, so the pack must stay in place
    // for as long as the dialog is shown.
    TProcessPack Request;
    fs::path Root, SavedCwd;
    // Has no value when HOME was not set at the start, which is a different case from a HOME set
    // to an empty string.
    std::optional<std::string> SavedHome;

    // The fixture's members, the dialog included, are already constructed when this runs, so only
    // what the dialog does from here on meets the new current folder and HOME.
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "zelk-prefuser-XXXXXX").string();
        // mkdtemp replaces the six X characters inside the buffer itself, which is why it gets
        // tmpl.data() and why tmpl holds the real folder name afterwards.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        // Symbolic links in the temporary path are resolved here. Tests compare Root-based paths
        // as plain strings with paths worked out from the current folder, and the two would differ
        // if the temporary folder were reached through a link.
        Root = fs::canonical(tmpl);
        SavedCwd = fs::current_path();
        fs::current_path(Root);
        if (const char* home = std::getenv("HOME"))
            SavedHome = home;
        ::setenv("HOME", Root.c_str(), 1);
    }
    void TearDown() override {
        // The current folder is left before it is deleted, so that the process does not stay in a
        // folder that no longer exists.
        fs::current_path(SavedCwd);
        if (SavedHome)
            ::setenv("HOME", SavedHome->c_str(), 1);
        // With an error code, remove_all reports a failed deletion here instead of throwing out of
        // the teardown.
        std::error_code ec;
        fs::remove_all(Root, ec);
    }

    // What the analysis information tells the dialog for a new request.
    void NewRequest(TDistTreeDlgOption option, TKind kind = kNonCoding) {
        // The stored state and the dialog's own flags have to describe the same data, so both are
        // set from the one kind. Call this before each ShowAndRun that is to start from defaults.
        State.SetDataType(kind == kDistance ? snDistance : snNucleotide);
        State.SetCodingFlag(kind == kCoding);
        // A fresh pack drops the process types of an earlier request in the same test; without it
        // they would still be there when ppInfer is added.
        Request = TProcessPack();
        Request.AddProcessType(ppInfer);
        Dlg.SetAnalysisOption(option);
        Dlg.SetProcessPack(&Request);
        Dlg.SetIsNucleotide(kind != kDistance);
        Dlg.SetIsCoding(kind == kCoding);
        Dlg.SetIsAmino(kind == kDistance);
        Dlg.SetHasGroups(false);
        Dlg.SetHasLabels(false);
        Dlg.SetIsDistance(kind == kDistance);
    }

    // Shows the dialog and runs a step while it is open; a dialog still open
    // after the step is closed with -1 (after a timeout at the latest).
    int ShowAndRun(const std::function<void()>& step) {
        // ShowModal blocks until the dialog closes, so the step is queued first and runs from the
        // dialog's event loop. A failing ASSERT leaves only the step, and the check after it still
        // closes the dialog. Since -1 marks a dialog closed from here, a test that gets mrCancel
        // knows that the dialog closed by itself.
        QTimer::singleShot(0, &Dlg, [this, step] {
            step();
            if (Dlg.isVisible())
                Dlg.done(-1);
        });
        // Ends a run whose step hangs in an event loop, such as that of an unanswered message box.
        // The timer is local, so it dies with this call and cannot close a later showing.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &Dlg, [this] { Dlg.done(-1); });
        guard.start(10000);
        return Dlg.ShowModal();
    }

    // Looks a widget up by object name and type together; the result is null if either does not
    // match.
    template <class T> T* Child(const char* name) { return Dlg.findChild<T*>(name); }
    QTableWidget* Grid() { return Child<QTableWidget>("OptionsChosenGrid"); }
    // Grid row 0 holds the column captions, so the setting with index 0 is in grid row 1.
    // ClickCell takes a result of 0 to mean that there is no such row.
    int GridRow(const std::string& name) { return Dlg.Rows().FindSettingIndex(name) + 1; }
    // Reads the text shown in the grid, while Stored reads the value held by the dialog's rows.
    // Comparing both tells an edit that is merely displayed from one that was taken.
    std::string Cell(const std::string& name) {
        return Grid()->item(GridRow(name), 1)->text().toStdString();
    }
    std::string Stored(const std::string& name) {
        return Dlg.Rows().GetSetting(name)->GetValueText();
    }
    // Clicks a row's setting cell with the mouse.
    void ClickCell(const std::string& name) {
        // The assertion returns from this helper only, and the calling step goes on.
        ASSERT_GT(GridRow(name), 0) << name;
        // visualRect answers in viewport coordinates, so the click has to go to the viewport and
        // not to the table widget, whose origin is elsewhere.
        const QRect cell = Grid()->visualRect(Grid()->model()->index(GridRow(name), 1));
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Opens a row's pick list with a click and takes a choice from it.
    void Choose(const std::string& name, const std::string& choice) {
        ClickCell(name);
        auto* combo = Child<QComboBox>("FPickListComboBx");
        ASSERT_TRUE(combo->isVisible()) << name;
        // findText answers -1 for a choice the list does not offer, which the next line turns into
        // a failure that names the choice.
        const int item = combo->findText(QString::fromStdString(choice));
        ASSERT_GE(item, 0) << choice;
        combo->setCurrentIndex(item);
        // Qt emits activated only when a user picks an item, not for setCurrentIndex, so the
        // signal is sent by hand to make the dialog see a choice.
        emit combo->activated(item);
    }
    // Replaces an editor's text by typing.
    static void Type(QWidget* editor, const QString& text) {
        // Selects everything, deletes it and sends the new text one key at a time, so the editor's
        // own input checks see each keystroke. No Return follows: committing the text is left to
        // the caller, and some tests depend on it being still uncommitted.
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, text);
    }
    // The click is handled before this returns, including save dialogs and message boxes, so
    // answers must be scripted beforehand and the outcome can be read on the next line.
    void ClickSave() {
        QTest::mouseClick(Child<QPushButton>("SaveOptionsToTextAnalysisTBtn"), Qt::LeftButton);
    }
    // The trimmed value of a key's line in an options file; "?" without it.
    static std::string ValueOf(const std::string& text, const std::string& key) {
        // The leading newline ties the key to the start of a line, and the trailing space keeps
        // "Gap" from matching "GapSymbol". A key on the very first line of the text is not found,
        // as no newline precedes it.
        const std::size_t at = text.find("\n" + key + " ");
        if (at == std::string::npos)
            return "?";
        // On a last line without a newline, end is npos; the length below is then larger than what
        // is left, and substr stops at the end of the text.
        const std::size_t end = text.find('\n', at + 1);
        const std::string line = text.substr(at + 1, end - at - 1);
        // For the line "GapSymbol   = -  ", the search for the value starts after " = ", finds
        // "-", and the blanks behind it are cut off, which gives "-". If only blanks follow the
        // equals sign, first is npos and the result is an empty string, distinct from "?".
        const std::size_t eq = line.find(" = ");
        const std::size_t first = line.find_first_not_of(' ', eq + 3);
        const std::size_t last = line.find_last_not_of(' ');
        return first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
    }
};

// ---- Edits survive Return and a cancelled save dialog ----------------------------------

TEST_F(PrefDlgUserTest, ReturnInACellEditorCommitsTheCellAndKeepsTheDialogOpen) {
    // Save Settings is the dialog's default button, so a Return that an editor let through would
    // start a save. The empty list of save dialogs at the end shows that neither Return got that
    // far.
    NewRequest(dtdoNJTree);
    bool open = false;
    std::string cell;
    ShowAndRun([&] {
        // Partial deletion comes first because the cut-off row is not applicable, and has no
        // number to edit, under complete deletion.
        Choose("Gaps/Missing Data Treatment", "Partial deletion");
        ClickCell("Site Coverage Cutoff (%)");
        auto* spin = Child<QSpinBox>("seIntegerSpinEdit");
        ASSERT_TRUE(spin->isVisible());
        Type(spin, "60");
        QTest::keyClick(spin, Qt::Key_Return);
        open = Dlg.isVisible();
        cell = Cell("Site Coverage Cutoff (%)");
        // Return in an open pick list keeps its choice and the other cells.
        ClickCell("Gaps/Missing Data Treatment");
        auto* combo = Child<QComboBox>("FPickListComboBx");
        ASSERT_TRUE(combo->isVisible());
        QTest::keyClick(combo, Qt::Key_Return);
        open = open && Dlg.isVisible();
        EXPECT_FALSE(combo->isVisible());
        EXPECT_EQ(Cell("Gaps/Missing Data Treatment"), "Partial deletion");
        EXPECT_EQ(Cell("Site Coverage Cutoff (%)"), "60");
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(cell, "60");
    EXPECT_TRUE(UI.SaveDialogs.empty());
}

TEST_F(PrefDlgUserTest, ACancelledSaveDialogReturnsToTheDialogWithTheEditsKept) {
    NewRequest(dtdoNJTree);
    const fs::path target = Root / "run.zao";
    // Two answers for two clicks on Save: the first is a cancel, the second names the file.
    UI.SaveAnswers = {std::nullopt, target.string()};
    bool open = false;
    std::string gaps, cutoff;
    const int result = ShowAndRun([&] {
        Choose("Gaps/Missing Data Treatment", "Partial deletion");
        ClickCell("Site Coverage Cutoff (%)");
        // No Return is sent, so 60 is still just typed text when Save is clicked. Saving has to
        // commit the open editor first, or the cell would keep its earlier number.
        Type(Child<QSpinBox>("seIntegerSpinEdit"), "60");
        ClickSave(); // the save dialog is cancelled
        open = Dlg.isVisible();
        gaps = Cell("Gaps/Missing Data Treatment");
        cutoff = Cell("Site Coverage Cutoff (%)");
        ClickSave(); // now a file is chosen
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(gaps, "Partial deletion");
    EXPECT_EQ(cutoff, "60");
    // A finished save closes the dialog with mrCancel. A dialog that had stayed open would give
    // the -1 of ShowAndRun.
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(ValueOf(ReadFile(target), "Site Coverage Cutoff (%)"), "60");
}

// ---- Each request starts from its own defaults ---------------------------------------

TEST_F(PrefDlgUserTest, CodonPositionsSymbolsAndTimeLimitDoNotLeakIntoTheNextRequest) {
    // Both requests go to the same dialog object, so whatever the first leaves in the widgets or
    // rows could show up in the second. The first one unticks a position, ticks the time limit and
    // types a bad symbol, then cancels.
    NewRequest(dtdoMPTree, kCoding);
    ShowAndRun([&] {
        QTest::mouseClick(Child<QCheckBox>("Pos1ChkBx"), Qt::LeftButton);
        EXPECT_FALSE(Child<QCheckBox>("Pos1ChkBx")->isChecked());
        QTest::mouseClick(Child<QCheckBox>("MaxRuntimeCheckbox"), Qt::LeftButton);
        // The symbol editor sits on the second page, which must be in front before keys are sent
        // to it.
        Child<QTabWidget>("OptionsPageControl")->setCurrentIndex(1);
        Type(Child<QLineEdit>("GapSymbolEdit"), "~"); // not a valid symbol
        QTest::mouseClick(Child<QPushButton>("CancelBtn"), Qt::LeftButton);
    });

    NewRequest(dtdoNJTree, kCoding);
    const fs::path target = Root / "nj.zao";
    UI.SaveAnswers = {target.string()};
    // The start values are the opposite of what is expected below, so a step that never ran cannot
    // pass.
    bool pos1 = false, timeLimit = true;
    std::string gap;
    const int result = ShowAndRun([&] {
        pos1 = Child<QCheckBox>("Pos1ChkBx")->isChecked();
        timeLimit = Child<QCheckBox>("MaxRuntimeCheckbox")->isChecked();
        gap = Child<QLineEdit>("GapSymbolEdit")->text().toStdString();
        ClickSave();
    });
    EXPECT_TRUE(pos1);
    EXPECT_FALSE(timeLimit);
    EXPECT_EQ(gap, "-");
    EXPECT_EQ(result, mrCancel);
    // A "~" left over in the gap symbol would be refused with a message on saving, so an empty log
    // matters here as much as the file does.
    EXPECT_TRUE(UI.Dialogs.empty()) << UI.Dialogs.front().Text;
    const std::string text = ReadFile(target);
    EXPECT_EQ(ValueOf(text, "Select Codon Positions"), "1st, 2nd, 3rd, Non-Coding");
    EXPECT_EQ(ValueOf(text, "GapSymbol"), "-");
    EXPECT_EQ(ValueOf(text, "Has Time Limit"), "False");
}

// ---- Typed numbers are taken as shown or refused -------------------------------------

TEST_F(PrefDlgUserTest, AnOutOfRangeOrMalformedNumberIsRefusedWithItsRange) {
    // Names the choices that must be made before the row under test opens a number editor.
    enum TPrepare { kPartial, kGamma, kBootstrap, kNothing };
    // The input "1,5" must fail because of its form, since 1.5 would lie within 0.05 to 999. The
    // inputs "150", "-5", "99999999" and "8" are plain numbers outside the ranges beside them.
    const struct {
        TDistTreeDlgOption Option;
        const char* Row;
        const char* Typed;
        const char* Range; // in the message
        TPrepare Prepare;
    } cases[] = {
        {dtdoNJTree, "Site Coverage Cutoff (%)", "150", "from 5 to 100", kPartial},
        {dtdoNJTree, "Gamma Parameter", "1,5", "from 0.05 to 999", kGamma},
        {dtdoNJTree, "Gamma Parameter", "1e5", "from 0.05 to 999", kGamma},
        {dtdoNJTree, "Gamma Parameter", "-5", "from 0.05 to 999", kGamma},
        {dtdoNJTree, "No. of Bootstrap Replications", "99999999", "from 50 to 10000", kBootstrap},
        // Four processors: no more than four threads.
        {dtdoMLTree, "Number of Threads", "8", "from 1 to 4", kNothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Row) + " " + c.Typed);
        NewRequest(c.Option);
        // The recording UI is shared by all cases, and the check for exactly one message needs an
        // empty log.
        UI.Dialogs.clear();
        ShowAndRun([&] {
            switch (c.Prepare) {
            case kPartial:
                Choose("Gaps/Missing Data Treatment", "Partial deletion");
                break;
            case kGamma:
                Choose("Model/Method", "Kimura 2-parameter model");
                Choose("Rates among Sites", "Gamma Distributed (G)");
                break;
            case kBootstrap:
                Choose("Test of Phylogeny", "Bootstrap method");
                break;
            case kNothing:
                break;
            }
            // Read after the preparation, since that can change the row too: partial deletion
            // turns the cut-off from "Not Applicable" into a number.
            const std::string before = Stored(c.Row);
            ClickCell(c.Row);
            // Whole-number rows open the integer editor and the gamma row the floating one. Both
            // widgets exist all the time, so visibility tells which one the click opened.
            QWidget* editor = Child<QSpinBox>("seIntegerSpinEdit");
            if (!editor->isVisible())
                editor = Child<QDoubleSpinBox>("seFloatSpinEdit");
            ASSERT_TRUE(editor->isVisible());
            Type(editor, c.Typed);
            QTest::keyClick(editor, Qt::Key_Return);
            // A failed assertion leaves only this step; ShowAndRun then closes the dialog and the
            // loop goes on with the next case.
            ASSERT_TRUE(Dlg.isVisible());
            ASSERT_EQ(UI.Dialogs.size(), 1u);
            EXPECT_NE(UI.Dialogs[0].Text.find(c.Range), std::string::npos) << UI.Dialogs[0].Text;
            EXPECT_NE(UI.Dialogs[0].Text.find(c.Row), std::string::npos) << UI.Dialogs[0].Text;
            // The editor keeps what was typed; the row keeps its value.
            EXPECT_TRUE(editor->isVisible());
            // text() gives the characters as typed, while value() would give a number the spin box
            // had already parsed. The cast goes to the base class that both editor kinds share.
            EXPECT_EQ(static_cast<QAbstractSpinBox*>(editor)->text().toStdString(), c.Typed);
            EXPECT_EQ(Stored(c.Row), before);
            // Moving on does not take it either.
            ClickCell("Analysis");
            EXPECT_EQ(Stored(c.Row), before);
            EXPECT_TRUE(UI.SaveDialogs.empty());
        });
    }
}

// The counterpart of the refusals above: 0.35 lies within 0.05 to 999 and has two decimals like
// the cell's format, so typed and shown text can be compared directly. No Return is sent.
TEST_F(PrefDlgUserTest, ANumberInRangeIsStoredAsTyped) {
    NewRequest(dtdoNJTree);
    ShowAndRun([&] {
        Choose("Model/Method", "Kimura 2-parameter model");
        Choose("Rates among Sites", "Gamma Distributed (G)");
        ClickCell("Gamma Parameter");
        auto* spin = Child<QDoubleSpinBox>("seFloatSpinEdit");
        Type(spin, "0.35");
        ClickCell("Analysis"); // moving on commits the cell
        EXPECT_EQ(Cell("Gamma Parameter"), "0.35");
        EXPECT_TRUE(UI.Dialogs.empty());
    });
}

// ---- What the file says is what the dialog shows --------------------------------------

TEST_F(PrefDlgUserTest, ATickedTimeLimitOfZeroHoursIsWrittenAsShown) {
    // Zero is the lowest value allowed, and a ticked limit of zero must not be written as if there
    // were no limit.
    NewRequest(dtdoMPTree);
    const fs::path target = Root / "mp.zao";
    UI.SaveAnswers = {target.string()};
    // Starts at -1, so the 0 expected below can come from the editor alone.
    int hours = -1;
    ShowAndRun([&] {
        QTest::mouseClick(Child<QCheckBox>("MaxRuntimeCheckbox"), Qt::LeftButton);
        EXPECT_TRUE(Child<QCheckBox>("MaxRuntimeCheckbox")->isChecked());
        // A click in the row's cell beside the panel's controls opens no
        // other editor over them.
        auto* panel = Child<QWidget>("MaxExecutionTimePanel");
        // Three pixels in from the right edge and three down from the top lies on the panel
        // itself, clear of the check box and the hours editor.
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(panel->width() - 3, 3));
        EXPECT_TRUE(Child<QCheckBox>("MaxRuntimeCheckbox")->isVisible());
        EXPECT_FALSE(Child<QSpinBox>("seIntegerSpinEdit")->isVisible());
        hours = Child<QSpinBox>("MaxExecutionTimeEdit")->value();
        ClickSave();
    });
    EXPECT_EQ(hours, 0);
    const std::string text = ReadFile(target);
    EXPECT_EQ(ValueOf(text, "Has Time Limit"), "True");
    EXPECT_EQ(ValueOf(text, "Maximum Execution Time"), "0");
}

TEST_F(PrefDlgUserTest, TypedHoursBeyondTheLimitAreRefusedWhenSaving) {
    NewRequest(dtdoMPTree);
    const fs::path target = Root / "mp.zao";
    // One answer for two clicks on Save, because the refused save must not ask for a file and use
    // it up.
    UI.SaveAnswers = {target.string()};
    bool open = false;
    std::string shown, message;
    ShowAndRun([&] {
        QTest::mouseClick(Child<QCheckBox>("MaxRuntimeCheckbox"), Qt::LeftButton);
        auto* hours = Child<QSpinBox>("MaxExecutionTimeEdit");
        // The allowed range is 0 to 10000. The 20000 stays uncommitted, so the check has to happen
        // when Save is clicked, and the text has to stay as typed instead of being pulled down to
        // 10000.
        Type(hours, "20000");
        ClickSave();
        open = Dlg.isVisible();
        shown = hours->text().toStdString();
        // Copied before the log is cleared, so the empty log checked at the end speaks for the
        // second save alone.
        message = UI.Dialogs.empty() ? std::string() : UI.Dialogs.back().Text;
        UI.Dialogs.clear();
        Type(hours, "250");
        ClickSave();
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(shown, "20000");
    EXPECT_NE(message.find("from 0 to 10000"), std::string::npos) << message;
    EXPECT_EQ(ValueOf(ReadFile(target), "Maximum Execution Time"), "250");
    EXPECT_TRUE(UI.Dialogs.empty());
}

// ---- Save Settings checks before writing --------------------------------------------

TEST_F(PrefDlgUserTest, SaveSettingsByReturnAsksForTheTreeFileFirst) {
    NewRequest(dtdoMLTree);
    // An answer is scripted although none should be used: if the save went ahead without the tree
    // file, ml.zao would be written and the last check would fail.
    UI.SaveAnswers = {(Root / "ml.zao").string()};
    bool open = false;
    ShowAndRun([&] {
        Choose("Initial Tree for ML", "Use tree from file");
        // With the focus on the grid and not in a cell editor, Return reaches the default button.
        Grid()->setFocus();
        QTest::keyClick(Grid(), Qt::Key_Return); // the default button
        open = Dlg.isVisible();
    });
    EXPECT_TRUE(open);
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text, "You need to specify a Tree file.");
    EXPECT_TRUE(UI.SaveDialogs.empty());
    EXPECT_FALSE(fs::exists(Root / "ml.zao"));
}

// ---- The tree file is chosen in the grid ---------------------------------------------

TEST_F(PrefDlgUserTest, ATreeFileIsChosenInTheGridAndWritten) {
    const fs::path tree = Root / "trees" / "clock.nwk";
    fs::create_directories(tree.parent_path());
    WriteFile(tree, "((A,B),C);\n");
    // A null Choice means that the file row takes a file from the start; in the other cases it
    // does so only once the row in Choice is set to "Use tree from file".
    const struct {
        TDistTreeDlgOption Option;
        const char* Choice; // the row to set to "Use tree from file", if any
        const char* FileRow;
    } cases[] = {
        {dtdoMLClockTest, nullptr, "User Tree File"},
        {dtdoRelTimeML, nullptr, "User Tree File"},
        {dtdoMLTree, "Initial Tree for ML", "Initial Tree File"},
        {dtdoMLModelTest, "Tree to Use", "User Tree File"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.FileRow);
        NewRequest(c.Option);
        // Each case counts its own dialogs, so what the case before recorded has to go.
        UI.OpenDialogs.clear();
        UI.Dialogs.clear();
        // The option's number gives each case a file of its own, so the question about overwriting
        // does not come up.
        const fs::path target = Root / (std::string("t") + std::to_string(c.Option) + ".zao");
        UI.OpenAnswers = {tree.string()};
        UI.SaveAnswers = {target.string()};
        std::string cell;
        ShowAndRun([&] {
            if (c.Choice)
                Choose(c.Choice, "Use tree from file");
            ClickCell(c.FileRow);
            // Read before saving, to show that the click on the row was enough to fill in the
            // chosen path.
            cell = Cell(c.FileRow);
            ClickSave();
        });
        // Outside the step, a failure here ends the whole test, which also keeps the [0] on the
        // next line from reading an empty list.
        ASSERT_EQ(UI.OpenDialogs.size(), 1u);
        EXPECT_NE(UI.OpenDialogs[0].Filter.find("*.nwk"), std::string::npos);
        EXPECT_EQ(cell, tree.string());
        EXPECT_TRUE(UI.Dialogs.empty()) << UI.Dialogs.front().Text;
        EXPECT_EQ(ValueOf(ReadFile(target), c.FileRow), tree.string());
    }
}

TEST_F(PrefDlgUserTest, ATreeFilePathCanBeTypedWhenTheChooserIsCancelled) {
    fs::create_directories(Root / "trees");
    WriteFile(Root / "trees" / "anc.nwk", "((A,B),C);\n");
    // No open answer is scripted, and the recording UI then reports the chooser as cancelled.
    NewRequest(dtdoMLInferAncSeq);
    const fs::path target = Root / "anc.zao";
    UI.SaveAnswers = {target.string()};
    bool editorShown = false;
    std::string cell;
    ShowAndRun([&] {
        ClickCell("User Tree File"); // the chooser is cancelled
        auto* edit = Child<QLineEdit>("TreeFileNameEdit");
        editorShown = edit->isVisible();
        // The current folder is Root, so "trees/anc.nwk" has to become Root/trees/anc.nwk in both
        // the cell and the file.
        Type(edit, "trees/anc.nwk"); // relative to the current folder
        QTest::keyClick(edit, Qt::Key_Return);
        cell = Cell("User Tree File");
        ClickSave();
    });
    // Still one: committing the typed path must not bring up the chooser again.
    EXPECT_EQ(UI.OpenDialogs.size(), 1u);
    EXPECT_TRUE(editorShown);
    EXPECT_EQ(cell, (Root / "trees" / "anc.nwk").string());
    EXPECT_TRUE(UI.Dialogs.empty()) << UI.Dialogs.front().Text;
    EXPECT_EQ(ValueOf(ReadFile(target), "User Tree File"), (Root / "trees" / "anc.nwk").string());
}

TEST_F(PrefDlgUserTest, ATypedTreeFileThatDoesNotExistIsRefusedWithItsName) {
    WriteFile(Root / "real.nwk", "((A,B),C);\n");
    NewRequest(dtdoMLInferAncSeq);
    const fs::path target = Root / "anc.zao";
    UI.SaveAnswers = {target.string()};
    bool open = false, editorOpen = false;
    std::string typedKept, message;
    ShowAndRun([&] {
        ClickCell("User Tree File");
        auto* edit = Child<QLineEdit>("TreeFileNameEdit");
        Type(edit, "/no/such/folder/tree.nwk");
        ClickSave(); // refused before any file is asked for
        open = Dlg.isVisible();
        editorOpen = edit->isVisible();
        typedKept = edit->text().toStdString();
        message = UI.Dialogs.empty() ? std::string() : UI.Dialogs.back().Text;
        UI.Dialogs.clear();
        // Typed straight into the same editor without clicking the row again, which works only
        // because the refusal left it open.
        Type(edit, (Root / "real.nwk").string().c_str());
        ClickSave();
    });
    EXPECT_TRUE(open);
    EXPECT_TRUE(editorOpen);
    EXPECT_EQ(typedKept, "/no/such/folder/tree.nwk");
    EXPECT_EQ(message, "The tree file \"/no/such/folder/tree.nwk\" does not exist.");
    // Two clicks on Save but one save dialog, so the refused click stopped before that point.
    ASSERT_EQ(UI.SaveDialogs.size(), 1u);
    EXPECT_TRUE(UI.Dialogs.empty()) << UI.Dialogs.front().Text;
    EXPECT_EQ(ValueOf(ReadFile(target), "User Tree File"), (Root / "real.nwk").string());
}

// ---- The overwrite question defaults to No --------------------------------------------

// Message boxes from the program's Qt UI; the save dialog answers a script.
class TQtMessagesUI final : public IZelkUI {
public:
    // The path SaveFileDialog hands back. Set it before the dialog saves.
    std::string SaveAnswer;
    // Passed on unchanged, default button included, so a real QMessageBox appears and blocks until
    // something presses a button.
    TModalResult MessageDlg(const std::string& caption, const std::string& text, TMsgDlgType kind,
                            TMsgDlgButtons buttons, int helpContext,
                            TMsgDlgButtons defaultButton) override {
        return FQt.MessageDlg(caption, text, kind, buttons, helpContext, defaultButton);
    }
    TModalResult MessageDlgWithCheckBox(const std::string& text, const std::string& caption,
                                        const std::string& checkBoxCaption, bool& checked,
                                        TMsgDlgType kind, TMsgDlgButtons buttons,
                                        int helpContext) override {
        return FQt.MessageDlgWithCheckBox(text, caption, checkBoxCaption, checked, kind, buttons,
                                          helpContext);
    }
    void ShowMessage(const std::string& text) override { FQt.ShowMessage(text); }
    // Reports a chosen file each time; this class has no way to play a cancelled save dialog.
    bool SaveFileDialog(const std::string&, const std::string&, std::string& fileName) override {
        fileName = SaveAnswer;
        return true;
    }

private:
    TQtZelkUI FQt;
    // Declared after FQt so that calls arrive only once the forwarding target exists. It is also
    // destroyed first, which ends the installation while FQt is still there.
    TPort<IZelkUI>::TScoped FInstalled{ZelkUIPort(), *this};
};

TEST_F(PrefDlgUserTest, ReturnOnTheOverwriteQuestionKeepsTheOldFile) {
    const fs::path target = Root / "run.zao";
    WriteFile(target, "old\n");
    NewRequest(dtdoNJTree);
    // Takes the place of the fixture's recording UI for this test, so UI.Dialogs says nothing
    // here.
    TQtMessagesUI qtUI;
    qtUI.SaveAnswer = target.string();
    std::string question;
    QTimer answer;
    // The message box runs its own event loop inside ClickSave, so the step cannot answer it. This
    // timer repeats every 20 ms and does so from within that loop. Before the box is up, the
    // active modal widget is the dialog itself, the cast gives null and the tick does nothing.
    QObject::connect(&answer, &QTimer::timeout, &Dlg, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        question = box->text().toStdString();
        // Return presses the box's default button. Were that Yes, "old" would be overwritten and
        // the dialog would not stay open.
        QTest::keyClick(box, Qt::Key_Return);
    });
    answer.start(20);
    bool open = false;
    ShowAndRun([&] {
        ClickSave();
        open = Dlg.isVisible();
    });
    EXPECT_EQ(question, "A file by this name already exists.\nWould you like to overwrite it?");
    EXPECT_EQ(ReadFile(target), "old\n");
    EXPECT_TRUE(open);
}

// Checks the arguments passed to the message box, while the test before it checks what a real box
// does with them.
TEST_F(PrefDlgUserTest, TheOverwriteQuestionNamesNoAsItsDefault) {
    const fs::path target = Root / "run.zao";
    WriteFile(target, "old\n");
    NewRequest(dtdoNJTree);
    UI.SaveAnswers = {target.string()};
    ShowAndRun([&] { ClickSave(); });
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Buttons, mbYes | mbNo);
    EXPECT_EQ(UI.Dialogs[0].DefaultButton, mbNo);
}

// ---- The dialog shows its content ---------------------------------------------------

TEST_F(PrefDlgUserTest, AShortGridStillShowsTheTabCaptionsAndTheSymbolNote) {
    // Distance data gives the dialog fewer rows, and the shorter grid must not pull the window
    // below what the other page needs.
    NewRequest(dtdoNJTree, kDistance);
    ShowAndRun([&] {
        auto* pages = Child<QTabWidget>("OptionsPageControl");
        QTabBar* tabs = pages->tabBar();
        // Every visible tab has room for its caption.
        for (int i = 0; i < tabs->count(); ++i) {
            // Hidden tabs are left out, as they take up no room to measure.
            if (tabs->isTabVisible(i)) {
                EXPECT_GE(tabs->tabRect(i).width(),
                          tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)))
                    << tabs->tabText(i).toStdString();
            }
        }
        // A tab bar narrower than its size hint would have to scroll or shorten its captions, even
        // if each tab were wide enough.
        EXPECT_GE(tabs->width(), tabs->sizeHint().width());
        // The symbol page's note is shown whole.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        // The measurements below mean something only for the page in front, so the step stops here
        // if the click did not switch.
        ASSERT_EQ(pages->currentIndex(), 1);
        // Lets the newly shown page be laid out; before that the label could still have its old
        // size.
        QApplication::processEvents();
        auto* note = Child<QLabel>("Label3");
        // heightForWidth is the height the wrapped text needs at the label's present width, so a
        // smaller label would cut off lines.
        EXPECT_GE(note->height(), note->heightForWidth(note->width()));
        EXPECT_GE(Dlg.width(), Dlg.minimumSizeHint().width());
        EXPECT_GE(Dlg.height(), Dlg.minimumSizeHint().height());
    });
}

} // namespace

} // namespace zelk
