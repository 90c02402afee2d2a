/*
 * Checks how TMatrixExport turns text lines, a pattern matrix or a prepared table into CSV on disk
 * or lines in the text viewer. Tests load the exporter held by the fixture, call one of its build
 * or export methods, then compare the table's rows, the bytes written to a temporary folder, or
 * what the recorder kept. The recorder and the file-name answer reach the exporter through ports,
 * not arguments, so each has to be alive before the export call that needs it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/MDataWindows.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkVerConsts.h"
#include "results/MMatrixExport.h"
#include "tests/support/FileBytes.h"

namespace zelk {

namespace {

// Records what reaches the text viewer.
class TEditorRecorder final : public THeadlessDataWindowFactory {
public:
    struct TShown {
        std::vector<std::string> Lines;
        std::string Caption;
    };
    std::vector<TShown> Shown;
    void ShowStringsInEditor(const std::vector<std::string>& lines, const std::string& caption,
                             std::int32_t) override {
        Shown.push_back({lines, caption});
    }

private:
    // Ties the installation to the recorder's lifetime. Declared after Shown, it is set up once
    // Shown exists and is torn down before Shown is destroyed.
    TPort<IDataWindowFactory>::TScoped FInstalled{DataWindowFactoryPort(), *this};
};

// Answers the export-name question with a name of its own.
class TNameAnswer final : public IExportFileNameQuery {
public:
    explicit TNameAnswer(std::string name) : Name(std::move(name)) {}
    std::string ExportFileName(TExportType kind) override {
        Asked.push_back(kind);
        return Name;
    }
    std::string Name;
    // One entry per question, in order, so a test can check both how often a name was asked for
    // and for which kind of export.
    std::vector<TExportType> Asked;

private:
    TPort<IExportFileNameQuery>::TScoped FInstalled{ExportFileNameQueryPort(), *this};
};

class MatrixExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // string and its data is the folder's final name.
        std::string tmpl = (std::filesystem::temp_directory_path() / "zelk-export-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        // The slash is part of Folder, so tests append a bare file name to it.
        Folder = tmpl + "/";
    }
    void TearDown() override { std::filesystem::remove_all(Folder); }

    // Fills the four DNA rows with values that differ from cell to cell, so a swapped row or
    // column would show. Row 1, column 2 gets 2 * 0.0833333 + 2 * 0.01 = 0.1866666, which the
    // table prints as the percentage 18.6667. The 0.5 on the diagonal is there to prove that it is
    // not printed.
    void FillDnaPattern() {
        for (std::int32_t i = 0; i < 4; ++i) {
            // The row type is the same for DNA and protein; the columns past the fourth stay zero
            // here.
            TMatrixExport::TPatternRow row{};
            for (std::int32_t j = 0; j < 4; ++j)
                row[static_cast<std::size_t>(j)] = i == j ? 0.5 : (i + 1) * 0.0833333 + j * 0.01;
            Export.SetMatrixRow(row, i, "DNA");
        }
    }

    std::string Folder;
    TMatrixExport Export;
    TEditorRecorder Editor;
};

TEST_F(MatrixExportTest, ADnaPatternIsAFiveByFiveBlockWithItsCaption) {
    FillDnaPattern();
    Export.SetCaption({"Caption line", "Disclaimer: check it"});
    const TExcelWrite table = Export.BuildPatternTable(false);
    // Cells are percentages with at most four decimals and no trailing zeros: row C, column A is
    // 0.2499999, so 24.99999 is rounded and printed as 25. The diagonal is a dash, each cell is
    // followed by a comma, and the caption lines come after the matrix as rows of one cell.
    EXPECT_EQ(table.OutputList(), (std::vector<std::string>{
                                      "From\\To,A,T,C,G,",
                                      "A,-,9.3333,10.3333,11.3333,",
                                      "T,16.6667,-,18.6667,19.6667,",
                                      "C,25,26,-,28,",
                                      "G,33.3333,34.3333,35.3333,-,",
                                      "Caption line,",
                                      "Disclaimer: check it,",
                                  }));
}

TEST_F(MatrixExportTest, AProteinPatternIsTwentyOneByTwentyOne) {
    TMatrixExport::TPatternRow row{};
    row.fill(0.01);
    for (std::int32_t i = 0; i < 20; ++i)
        Export.SetMatrixRow(row, i, "Protein");
    const TExcelWrite table = Export.BuildPatternTable(false);
    ASSERT_EQ(table.OutputList().size(), 21u);
    EXPECT_EQ(table.OutputList()[0], "From\\To,A,R,N,D,C,Q,E,G,H,I,L,K,M,F,P,S,T,W,Y,V,");
    // 21 commas stand for 21 cells, because the last cell has a comma too: the row label and 20
    // values, or the corner text and 20 letters in the header.
    for (const std::string& line : table.OutputList())
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 21) << line;
    // 0.01 becomes 1 percent. The last row is V, so its diagonal dash has to be the last cell of
    // the line.
    EXPECT_EQ(table.OutputList()[20].substr(0, 6), "V,1,1,");
    EXPECT_EQ(table.OutputList()[20].substr(table.OutputList()[20].size() - 2), "-,");
}

TEST_F(MatrixExportTest, ARowOutsideTheMatrixIsRefused) {
    // 20 is also one past the last protein row, so the index is out of range for either kind of
    // data.
    EXPECT_THROW(Export.SetMatrixRow({}, 20, "DNA"), Exception);
    EXPECT_THROW(Export.SetMatrixRow({}, -1, "DNA"), Exception);
}

TEST_F(MatrixExportTest, TextCellsBecomeIntegersNumbersOrTextInTheSavedFile) {
    // Covers an integer, a decimal, plain text, a negative number, an empty cell and an exponent.
    // The empty cell has to stay in place, and 2e-3 is written back as 0.002, which shows that the
    // cell was read as a number.
    Export.SetTextLines({"12,1.5,abc", "-3,,2e-3"});
    const std::string path = Folder + "table.csv";
    Export.ExportTable(EXcsvSave, "Table", path);
    EXPECT_EQ(ReadFile(path), "12,1.5,abc,\n-3,,0.002,\n");
    // No temporary file is left beside it.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Folder))
        ++files;
    EXPECT_EQ(files, 1u);
}

TEST_F(MatrixExportTest, AFailedCsvWriteIsAnError) {
    Export.SetTextLines({"1,2"});
    // A regular file stands where the path needs a folder, so opening the CSV fails whatever
    // permissions the test runs with.
    WriteFile(Folder + "plain", "x");
    EXPECT_THROW(Export.ExportTable(EXcsvSave, "Table", Folder + "plain/table.csv"),
                 EFileWriteFailure);
}

TEST_F(MatrixExportTest, ASpreadsheetRequestSaysItCannotBeWritten) {
    Export.SetTextLines({"1,2"});
    // With both text lines and a pattern loaded, the refusals below can't come from a lack of
    // data.
    FillDnaPattern();
    for (const TExportType kind : {EXexcelDisp, EXexcelSave}) {
        try {
            Export.ExportTable(kind, "Table", Folder + "t.xlsx");
            // Reached only if the export returned normally; FAIL then records the failure and
            // leaves the test.
            FAIL();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), SpreadsheetNotWritableMsg);
        }
        EXPECT_THROW(Export.ExportPatternMatrix(kind), Exception);
        EXPECT_THROW(Export.Export(0, kind), Exception);
    }
    EXPECT_FALSE(std::filesystem::exists(Folder + "t.xlsx"));
}

TEST_F(MatrixExportTest, APreparedTableIsExportedAsItStandsAndSurvives) {
    // These lines must not reach the file: a prepared table takes precedence over them.
    Export.SetTextLines({"ignored,1"});
    Export.PreparedTable = std::make_unique<TExcelWrite>("Info");
    Export.PreparedTable->Add("Model");
    // Ends the row; the cell added before it becomes the line "Model,".
    Export.PreparedTable->WriteLine();
    TNameAnswer answer(Folder + "models.csv");
    Export.ExportModelSelection(EXcsvSave);
    EXPECT_EQ(ReadFile(Folder + "models.csv"), "Model,\n");
    // The export only reads the prepared table, so the caller still owns it afterwards with its
    // rows unchanged.
    ASSERT_NE(Export.PreparedTable, nullptr);
    EXPECT_EQ(Export.PreparedTable->OutputList(), std::vector<std::string>{"Model,"});
    EXPECT_EQ(answer.Asked, std::vector<TExportType>{EXcsvSave});
}

// An empty name stops the export even for the kinds that only display. The next test passes a name
// for the same kinds and gets its text shown, though no file of that name appears.
TEST_F(MatrixExportTest, WithoutAFileNameNothingIsWrittenOrShown) {
    Export.SetTextLines({"1,2"});
    Export.ExportTable(EXcsvDisp, "Table", "");
    Export.ExportTable(EXtext, "Table", "");
    EXPECT_TRUE(Editor.Shown.empty());
}

TEST_F(MatrixExportTest, TextAndDisplayedCsvGoToTheTextViewer) {
    Export.SetTextLines({"a,1", "b,2.5"});
    Export.ExportTable(EXtext, "Table", Folder + "x");
    Export.ExportTable(EXcsvDisp, "Table", Folder + "x");
    ASSERT_EQ(Editor.Shown.size(), 2u);
    // Plain text is shown with an asterisk before the caption and with its lines untouched,
    // whereas the CSV form goes through the table and gains a comma after each last cell.
    EXPECT_EQ(Editor.Shown[0].Caption, "*Table");
    EXPECT_EQ(Editor.Shown[0].Lines, (std::vector<std::string>{"a,1", "b,2.5"}));
    EXPECT_EQ(Editor.Shown[1].Lines, (std::vector<std::string>{"a,1,", "b,2.5,"}));
    EXPECT_FALSE(std::filesystem::exists(Folder + "x"));
}

TEST_F(MatrixExportTest, ThePatternIsShownAsCsvOrSavedWhenAsked) {
    FillDnaPattern();
    Export.ExportPatternMatrix(EXcsvDisp);
    ASSERT_EQ(Editor.Shown.size(), 1u);
    EXPECT_EQ(Editor.Shown[0].Caption, "Pattern Data in CSV format");
    // The header and four rows; no caption was set, so nothing follows them.
    EXPECT_EQ(Editor.Shown[0].Lines.size(), 5u);
    TNameAnswer answer(Folder + "pattern.csv");
    Export.Export(1, EXcsvSave);
    // The first 17 characters are the whole header line with its line feed.
    EXPECT_EQ(ReadFile(Folder + "pattern.csv").substr(0, 17), "From\\To,A,T,C,G,\n");
    // Still the one entry from the display above: saving shows nothing.
    EXPECT_EQ(Editor.Shown.size(), 1u);
}

// With 2 as its first argument, Export returns before it even asks for a file name, although text
// lines are loaded.
TEST_F(MatrixExportTest, ExportTwoDoesNothing) {
    TNameAnswer answer(Folder + "none.csv");
    Export.SetTextLines({"1"});
    Export.Export(2, EXcsvSave);
    EXPECT_TRUE(answer.Asked.empty());
    EXPECT_TRUE(Editor.Shown.empty());
}

TEST_F(MatrixExportTest, AssignCopiesTheMatrixLinesAndKind) {
    FillDnaPattern();
    Export.SetTextLines({"x"});
    Export.SetCaption({"c"});
    TMatrixExport copy;
    copy.Assign(Export);
    EXPECT_EQ(copy.PatternMatrix, Export.PatternMatrix);
    EXPECT_EQ(copy.DataKind, "DNA");
    ASSERT_NE(copy.TextLines, nullptr);
    EXPECT_EQ(*copy.TextLines, std::vector<std::string>{"x"});
    ASSERT_NE(copy.CaptionLines, nullptr);
    // Different pointers show that the copy owns its caption lines, so a later change to one
    // exporter can't reach the other.
    EXPECT_NE(copy.CaptionLines.get(), Export.CaptionLines.get());
}

} // namespace

} // namespace zelk
