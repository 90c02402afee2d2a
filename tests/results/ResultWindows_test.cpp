/*
 * Checks how the output dialog's answers become an export type and file name, and what the matrix
 * window and its data model keep and report. The dialog part runs a table of cases through a
 * scripted dialog, one test per row. The window tests use the headless implementations, which need
 * no user. The model tests fill TD_DisplayMatrix directly and read it back through its methods and
 * through ReadProperty, which gives values as text.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/MD_InputDistData.h"
#include "results/MDisplayMatrix.h"
#include "results/ResultWindows.h"

namespace zelk {

namespace {

// The output dialog's answers as a row of the table below.
struct TOutputCase {
    std::string Name;
    TModalResult Result;
    bool Excel, SaveToFile, Text, Csv;
    TExportType Expected;
    // The test starts with "before", so that value here means the name was left alone, while an
    // empty one means it was cleared.
    std::string FileNameAfter;
};

// GoogleTest finds this through the argument's namespace and prints the case name in place of the
// struct's raw bytes.
void PrintTo(const TOutputCase& c, std::ostream* out) {
    *out << c.Name;
}

class TScriptedOutputDlg final : public IWriteOutputDlg {
public:
    explicit TScriptedOutputDlg(const TOutputCase& c) : FCase(c) {}
    void SetExtraOption(bool value) override { ExtraOption = value; }
    TModalResult ShowModal() override {
        // Keeps the option as it stood when the dialog opened; setting it after ShowModal would
        // leave this false and fail the test.
        ShownWithExtraOption = ExtraOption;
        return FCase.Result;
    }
    bool IsExcel() const override { return FCase.Excel; }
    bool IsSaveToFile() const override { return FCase.SaveToFile; }
    bool IsText() const override { return FCase.Text; }
    bool IsCsv() const override { return FCase.Csv; }
    std::string GetOutputFileName() const override { return "chosen.csv"; }
    bool ExtraOption = false;
    bool ShownWithExtraOption = false;

private:
    // Only a reference, so the case has to outlive the dialog; GoogleTest keeps the parameter
    // alive for the whole test.
    const TOutputCase& FCase;
};

// The rows fix an order of precedence: a result of cancel or abort first, then spreadsheet, text
// and CSV. For example, with Excel, Text and Csv all true and SaveToFile false, the answer is
// EXexcelDisp with an empty name. SaveToFile matters for the spreadsheet only: CSV is saved under
// the chosen name even when it is false.
const TOutputCase OutputCases[] = {
    {"CancelIsNoneWhateverWasChosen", mrCancel, true, true, true, true, EXnone, "before"},
    {"AbortIsNone", mrAbort, false, false, true, false, EXnone, "before"},
    {"SpreadsheetSaved", mrOK, true, true, false, false, EXexcelSave, "chosen.csv"},
    {"SpreadsheetShownHasNoFileName", mrOK, true, false, false, false, EXexcelDisp, ""},
    {"SpreadsheetWinsOverText", mrOK, true, false, true, true, EXexcelDisp, ""},
    {"TextKeepsTheFileName", mrOK, false, true, true, false, EXtext, "before"},
    {"TextWinsOverCsv", mrOK, false, false, true, true, EXtext, "before"},
    {"CsvIsSavedUnderTheChosenName", mrOK, false, false, false, true, EXcsvSave, "chosen.csv"},
    {"NothingChosenIsNone", mrOK, false, true, false, false, EXnone, "before"},
};

class OutputChoice : public ::testing::TestWithParam<TOutputCase> {};

TEST_P(OutputChoice, MapsTheDialogsAnswers) {
    const TOutputCase& c = GetParam();
    TScriptedOutputDlg dialog(c);
    std::string fileName = "before";
    EXPECT_EQ(ExportTypeFromOutputDlg(dialog, fileName), c.Expected);
    EXPECT_EQ(fileName, c.FileNameAfter);
    EXPECT_TRUE(dialog.ShownWithExtraOption);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores only.
INSTANTIATE_TEST_SUITE_P(Table, OutputChoice, ::testing::ValuesIn(OutputCases),
                         [](const auto& info) { return info.param.Name; });

TEST(ResultWindowsHeadless, TheOutputDialogAnswersCancel) {
    std::string fileName = "keep";
    EXPECT_EQ(ExportTypeFromOutputDlg(WriteOutputDlg(), fileName), EXnone);
    EXPECT_EQ(fileName, "keep");
}

TEST(ResultWindowsHeadless, AMatrixWindowKeepsWhatItIsGiven) {
    IDisplayMatrixDlg* window = ResultWindowFactory().CreateDisplayMatrixDlg();
    ASSERT_NE(window, nullptr);
    auto model = std::make_unique<TD_DisplayMatrix>();
    // Taken before the move, which leaves model null; the window must later return this same
    // object, not a copy.
    TD_DisplayMatrix* raw = model.get();
    window->SetMatrixData(std::move(model));
    window->SetCaption("Z7: Pairwise Distances");
    EXPECT_EQ(window->MatrixData(), raw);
    EXPECT_EQ(window->PropertyClassName(), "TDisplayMatrixDlg");
    EXPECT_EQ(window->ReadProperty("Caption")->Text, "Z7: Pairwise Distances");
    EXPECT_NE(OpenBrowserWindow(bmCaption), nullptr);
}

TEST(DisplayMatrix, TheConstructorMakesTheCaptionGenerator) {
    TD_DisplayMatrix model;
    EXPECT_NE(model.CaptionGenerator, nullptr);
    EXPECT_TRUE(model.isDataLowerLeft());
    EXPECT_EQ(model.ReadProperty("isDataLowerLeft")->Text, "True");
    // A property may have no value, so callers have to test the result before they read its Text.
    EXPECT_FALSE(model.ReadProperty("ValueCaption").has_value());
}

TEST(DisplayMatrix, InvalidDataIsAMarkedCellOrValue) {
    TD_DisplayMatrix model;
    // Lower-left layout: row i holds i + 1 cells, the last of them on the diagonal.
    model.ValueMatrix = {{0.0}, {0.5, 0.0}};
    EXPECT_FALSE(model.HasInvalidData());
    // The diagonal and the upper cells are not read.
    model.ValueMatrix = {{MissingDistance}, {0.5, MissingDistance}};
    EXPECT_FALSE(model.HasInvalidData());
    // ValueMatrix still has no marked cell below its diagonal, so the true result comes from row
    // 1, column 0 of the second matrix.
    model.SecondMatrix = {{0.0}, {MissingDistance, 0.0}};
    EXPECT_TRUE(model.HasInvalidData());
    EXPECT_EQ(model.ReadProperty("HasInvalidData")->Text, "True");
    TD_DisplayMatrix means;
    // A value one below the mark counts as invalid too, so a test for equality with
    // MissingDistance would not be enough.
    means.Values = {0.1, MissingDistance - 1};
    EXPECT_TRUE(means.HasInvalidData());
}

TEST(DisplayMatrix, OneOverallGroupAndTaxonNames) {
    TD_DisplayMatrix model;
    model.SetNoOfGroups(1);
    model.SetGroupName(0, "Overall");
    // Index 1 is past the single group: the write is dropped without growing the list, and reading
    // it gives an empty name, not an error.
    model.SetGroupName(1, "ignored");
    EXPECT_EQ(model.NoOfGroups(), 1);
    EXPECT_EQ(model.GroupName(0), "Overall");
    EXPECT_EQ(model.GroupName(1), "");
    model.SetNoOfTaxa(2);
    model.SetTaxonName(1, "B");
    EXPECT_EQ(model.TaxonName(1), "B");
}

} // namespace

} // namespace zelk
