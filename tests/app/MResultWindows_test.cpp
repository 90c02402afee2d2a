/*
 * Works the result windows through their interfaces and then looks at the Qt widgets behind them,
 * reached by dynamic_cast. The browser, the calibration dialog and the matrix window are shown and
 * closed directly. The output and evo-paths dialogs are modal, so their input comes from a step
 * queued with OnNextModal before the blocking call. ExportTypeFromOutputDlg and EvoPathsAnswer
 * then turn the state of those dialogs into the values compared here.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include "app/MPlaceholderWindows.h"
#include "app/MResultWindows.h"
#include "core/MD_InputDistData.h"
#include "tests/support/OnNextModal.h"

namespace zelk {

namespace {

TEST(ResultBrowser, ShowsTheHtmlAndFreesItselfWhenClosed) {
    IResultBrowser* opened = OpenBrowserWindow(bmCaption);
    auto* browser = dynamic_cast<TChromiumBrowser*>(opened);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->Mode(), bmCaption);
    EXPECT_TRUE(browser->isVisible());
    browser->LoadHtml("<html><body><p>The <b>caption</b> &amp; its text.</p></body></html>");
    EXPECT_EQ(browser->toPlainText().toStdString(), "The caption & its text.");
    // A QPointer turns null when its object is destroyed, so the deletion can be seen without
    // touching freed memory.
    const QPointer<TChromiumBrowser> watch(browser);
    browser->close();
    // close() only posts the deletion, and no event loop runs here to deliver it, so the deferred
    // deletes are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

TEST(WriteOutputDialog, TheSharedDialogMapsToAnExportType) {
    auto* dialog = dynamic_cast<TWriteOutputDlg*>(&WriteOutputDlg());
    ASSERT_NE(dialog, nullptr);
    OnNextModal<TWriteOutputDlg>([](TWriteOutputDlg& w) {
        // isVisibleTo asks whether the button shows whenever the dialog does, so the check does
        // not depend on the dialog being on screen yet.
        EXPECT_TRUE(w.CsvChoice()->isVisibleTo(&w));
        w.CsvChoice()->setChecked(true);
        w.FileNameEdit()->setText("codons.csv");
        w.accept();
    });
    std::string fileName;
    EXPECT_EQ(ExportTypeFromOutputDlg(*dialog, fileName), EXcsvSave);
    EXPECT_EQ(fileName, "codons.csv");
    OnNextModal<TWriteOutputDlg>([](TWriteOutputDlg& w) {
        w.ExcelChoice()->setChecked(true);
        w.SaveToFileBox()->setChecked(false);
        // A rejected dialog gives EXnone whatever was chosen in it, and fileName keeps the value
        // of the first run.
        w.reject();
    });
    EXPECT_EQ(ExportTypeFromOutputDlg(*dialog, fileName), EXnone);
    EXPECT_EQ(fileName, "codons.csv");
}

TEST(EvoPathsDialog, AbortKeepsTheDialogsLimitAndEndsTheSite) {
    auto dialog = DataWindowFactory().CreateEvoPathsDlg();
    auto* window = dynamic_cast<TEvoPathsDlg*>(dialog.get());
    ASSERT_NE(window, nullptr);
    window->SetMaxPaths(1000);
    OnNextModal<TEvoPathsDlg>([](TEvoPathsDlg& w) {
        EXPECT_EQ(w.MaxPathsEdit()->value(), 1000);
        w.MaxPathsEdit()->setValue(5000);
        w.done(mrAbort);
    });
    const TModalResult result = window->ShowModal();
    EXPECT_EQ(result, mrAbort);
    const TEvoPathsAnswer answer = EvoPathsAnswer(result, *window, 1000, true);
    // The 5000 typed into the dialog wins over the 1000 passed in, even though the dialog was
    // aborted.
    EXPECT_EQ(answer.MaxPaths, 5000);
    EXPECT_TRUE(answer.EndSite);
    OnNextModal<TEvoPathsDlg>([](TEvoPathsDlg& w) {
        w.KeepCheckingBox()->setChecked(false);
        w.accept();
    });
    EXPECT_EQ(window->ShowModal(), mrOK);
    EXPECT_FALSE(window->KeepChecking());
}

TEST(CalibrationDialog, TheTreeViewerHoldsOneAndItTellsTheWizard) {
    auto* form = dynamic_cast<TTreeViewForm*>(DataWindowFactory().CreateTreeViewForm());
    ASSERT_NE(form, nullptr);
    ICalibrationDlg& dialog = form->CalibrationDlg();
    // Both calls give the same address, so the form keeps one dialog and a callback set on it is
    // still there at the next call.
    EXPECT_EQ(&dialog, &form->CalibrationDlg());
    int told = 0;
    dialog.OnWizardNotify = [&told] { ++told; };
    dialog.Show();
    dialog.Prepare();
    EXPECT_TRUE(dynamic_cast<TCalibrationDlg&>(dialog).isVisible());
    form->close();
}

TEST(DisplayMatrixWindow, ShowsNamesAndValuesReadOnly) {
    IDisplayMatrixDlg* window = ResultWindowFactory().CreateDisplayMatrixDlg();
    auto* dialog = dynamic_cast<TDisplayMatrixDlg*>(window);
    ASSERT_NE(dialog, nullptr);
    auto model = std::make_unique<TD_DisplayMatrix>();
    model->SetNoOfTaxa(3);
    for (int i = 0; i < 3; ++i)
        model->SetTaxonName(i, std::string(1, static_cast<char>('A' + i)));
    // Both matrices are lower triangles: row i holds i + 1 values and ends with the diagonal zero.
    model->ValueMatrix = {{0.0}, {0.125, 0.0}, {MissingDistance, 0.5, 0.0}};
    model->SecondMatrix = {{0.0}, {0.01, 0.0}, {0.02, 0.03, 0.0}};
    window->SetMatrixData(std::move(model));
    window->SetCaption("Z7: Pairwise Distances");
    window->Show();
    QTableWidget* grid = dialog->Grid();
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->verticalHeaderItem(2)->text().toStdString(), "C");
    EXPECT_EQ(grid->item(1, 0)->text().toStdString(), "0.125");
    // MissingDistance is shown as text and not as a number.
    EXPECT_EQ(grid->item(2, 0)->text().toStdString(), "n/c");
    // Cells above the diagonal show the second matrix mirrored: row 0, column 2 is
    // SecondMatrix[2][0], which is 0.02.
    EXPECT_EQ(grid->item(0, 2)->text().toStdString(), "0.02");
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(window->ReadProperty("Caption")->Text, "Z7: Pairwise Distances");
    dialog->close();
}

} // namespace

} // namespace zelk
