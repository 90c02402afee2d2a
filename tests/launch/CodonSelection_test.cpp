// Codon-by-codon selection through HyPhy: the column renaming and thinning,
// the taxon names in the user tree, the input file against golden files,
// the result table's text and export, the failures with nothing left
// behind, and a real run of HyPhy against its own SLAC analysis.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/CodeTables.h"
#include "core/MDataWindows.h"
#include "core/MDomainInfo.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "launch/ProcessCodonOmegaCmds.h"
#include "links/AppLinker.h"
#include "options/MDistPack.h"
#include "results/MMatrixExport.h"
#include "tests/support/LaunchRunFixture.h"
#include "tests/support/LinkPrograms.h"
#include "tests/support/QueuedDispatcher.h"

namespace zelk {

namespace {

// ---- Renaming, thinning, model names ----

struct TRenameCase {
    const char* Text;
    const char* Renamed;
};

void PrintTo(const TRenameCase& c, std::ostream* os) {
    *os << '"' << c.Text << '"';
}

class RenameSelectionColumnTest : public ::testing::TestWithParam<TRenameCase> {};

TEST_P(RenameSelectionColumnTest, RenamesExactWholeTextsOnly) {
    EXPECT_EQ(RenameSelectionColumn(GetParam().Text), GetParam().Renamed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RenameSelectionColumnTest,
    ::testing::Values(TRenameCase{"Codon", "Codon#"}, TRenameCase{"The Codon", "Triplet"},
                      TRenameCase{"Inferred syn. subs.", "Syn (s)"},
                      TRenameCase{"Inferred nonsyn. subs.", "Nonsyn (n)"},
                      TRenameCase{"Estimated syn. sites", "Syn sites (S)"},
                      TRenameCase{"Estimated nonsyn. sites", "Nonsyn sites (N)"},
                      TRenameCase{"Inferred proportion of syn. subs.", "Syn Distance (dS = s/S)"},
                      TRenameCase{"Expected proportion of syn. subs. under neutrality",
                                  "Nonsyn Distance (dN = n/N)"},
                      TRenameCase{"p-value for positive selection", "P-value"},
                      TRenameCase{"codon", "codon"}, TRenameCase{"Codon ", "Codon "},
                      TRenameCase{" Codon", " Codon"}, TRenameCase{"0.25", "0.25"},
                      TRenameCase{"", ""}));

std::vector<std::string> Numbered(int n) {
    std::vector<std::string> values;
    for (int i = 0; i < n; ++i)
        values.push_back(std::to_string(i));
    return values;
}

struct TThinCase {
    int Values;
    std::vector<std::string> Kept;
};

void PrintTo(const TThinCase& c, std::ostream* os) {
    *os << c.Values << " values";
}

class ThinSelectionValuesTest : public ::testing::TestWithParam<TThinCase> {};

TEST_P(ThinSelectionValuesTest, KeepsTheColumnsOfTheRule) {
    EXPECT_EQ(ThinSelectionValues(Numbered(GetParam().Values)), GetParam().Kept);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ThinSelectionValuesTest,
    ::testing::Values(TThinCase{15, {"0", "1", "2", "3", "4", "7", "8", "9", "10", "12"}},
                      TThinCase{14, {"0", "1", "2", "3", "4", "7", "8", "9", "10", "12"}},
                      TThinCase{13, {"0", "1", "2", "3", "4", "7", "8", "9", "10", "12"}},
                      TThinCase{11, {"0", "1", "2", "3", "4", "7", "8", "9", "10"}},
                      TThinCase{10, {"0", "1", "2", "3", "4", "7", "8", "9"}},
                      TThinCase{6, {"0", "1", "2", "3", "4"}},
                      TThinCase{5, {"0", "1", "2", "3", "4"}}, TThinCase{0, {}}));

TEST(CodonOmegaModelText, TheFirstOfTheFourModelsDecides) {
    const auto text = [](std::initializer_list<TDistType> types) {
        TDistPack pack;
        for (const TDistType t : types)
            pack.AddType(t);
        return CodonOmegaModelText(pack);
    };
    EXPECT_EQ(text({gdFelsenstein81}), "F81");
    EXPECT_EQ(text({gdHKY}), "HKY85");
    EXPECT_EQ(text({gdTamuraNei}), "TrN93");
    EXPECT_EQ(text({gdREV}), "REV");
    EXPECT_EQ(text({gdREV, gdHKY}), "HKY85");
    EXPECT_EQ(text({gdKimura2para}), "");
}

// ---- Taxon names in the user tree ----

struct TTreeCase {
    const char* Name;
    const char* Tree;
    std::vector<std::string> Names;
    const char* Replaced;
};

void PrintTo(const TTreeCase& c, std::ostream* os) {
    *os << c.Name;
}

class ReplaceTaxonNamesTest : public ::testing::TestWithParam<TTreeCase> {};

TEST_P(ReplaceTaxonNamesTest, GivesEachNameItsTXName) {
    EXPECT_EQ(ReplaceTaxonNamesInTree(GetParam().Tree, GetParam().Names), GetParam().Replaced);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceTaxonNamesTest,
    ::testing::Values(
        // "a" occurs twice: only where one of the six characters follows it.
        TTreeCase{"PrefixNames", "(a,(ab,c));", {"a", "ab", "c"}, "(TX0,(TX1,TX2));"},
        TTreeCase{"PrefixAtTheEnd", "(ab,(c,a))", {"a", "ab", "c"}, "(TX1,(TX2,TX0))"},
        TTreeCase{"LongerNameFirst", "(ab,(a,c));", {"ab", "a", "c"}, "(TX0,(TX1,TX2));"},
        TTreeCase{"UpperCaseNamesAndExponent",
                  "  ((HUMAN:1.5E-3,CHIMP:0.2),GORILLA);\r\n",
                  {"Human", "Chimp", "Gorilla"},
                  "((TX0:1.5e-3,TX1:0.2),TX2);"},
        // "ann" occurs twice, once inside "anna", which a letter follows.
        TTreeCase{
            "NameInsideAnotherStays", "(anna,ann,x);", {"ann", "anna", "x"}, "(TX1,TX0,TX2);"},
        TTreeCase{"EmptyNameIsSkipped", "(a,b);", {"", "a", "b"}, "(TX1,TX2);"}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- The result table ----

class ResultTableTest : public PrivateFolderTest {
protected:
    std::string Write(const std::string& text) {
        const std::string name = Root + "result.csv";
        WriteAll(name, text);
        return name;
    }
};

const char* const Header13 =
    "Codon,Inferred syn. subs.,Inferred nonsyn. subs.,Estimated syn. sites,"
    "Estimated nonsyn. sites,x5,x6,Inferred proportion of syn. subs.,"
    "Expected proportion of syn. subs. under neutrality,dN-dS,p-value for positive selection,"
    "x11,Total\n";

TEST_F(ResultTableTest, ValuesAreThinnedAndRenamedAndWidthsFollowTheTextAsRead) {
    const std::string longHeader(50, 'h');
    const TSelectionTable table = ReadSelectionTable(
        Write("Codon," + longHeader + ",Inferred syn. subs.,c,d,e,f\n1,2,3,4,5,6,7\n"));
    ASSERT_EQ(table.Rows.size(), 2u);
    EXPECT_EQ(table.Rows[0], (std::vector<std::string>{"Codon#", longHeader, "Syn (s)", "c", "d"}));
    EXPECT_EQ(table.Rows[1], (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    // "Codon" as read is 5 long, "Inferred syn. subs." 19: the renamed texts
    // do not change the widths.
    EXPECT_EQ(table.Widths, (std::vector<std::int32_t>{7, 52, 21, 3, 3}));

    const std::vector<std::string> lines = SelectionTextLines(table, TSelectionExtras{{4}, "ATG"});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Codon# Codon Starts  Triplet  " + FixedWidthText(longHeader, 52) +
                            FixedWidthText("Syn (s)", 21) + "c  d  ");
    EXPECT_EQ(lines[1], "1      " + FixedWidthText("4", 16) + FixedWidthText("ATG", 11) +
                            FixedWidthText("2", 52) + FixedWidthText("3", 21) + "4  5  ");
}

TEST_F(ResultTableTest, ADataRowShorterThanTheHeaderIsAnErrorNamingItsLine) {
    const std::string file = Write(
        std::string(Header13) + "1,0,0,1,2,0,0,0,0,0,1,1,0.4\n2,0,0,1\n3,0,0,1,2,0,0,0,0,0,1,1\n");
    try {
        ReadSelectionTable(file);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "Line 3 of the result file holds 4 values, fewer than the 10 of its header.");
    }
    // A longer row is kept as it is.
    const TSelectionTable longer = ReadSelectionTable(Write("a,b\n1,2,3\n"));
    EXPECT_EQ(longer.Rows[1].size(), 3u);
    EXPECT_THROW(ReadSelectionTable(Write("")), Exception);
}

// One codon start per data row shows the column; one fewer leaves it out.
TEST_F(ResultTableTest, CodonStartsAreShownOnlyWithOneStartPerDataRow) {
    std::string text = Header13;
    for (int r = 1; r <= 100; ++r)
        text += std::to_string(r) + ",0,1,1,2,0,0,0,0.5,0.5,0.3,1,0.4\n";
    const TSelectionTable table = ReadSelectionTable(Write(text));
    ASSERT_EQ(table.Rows.size(), 101u);
    std::string sequence;
    for (int r = 0; r < 100; ++r)
        sequence += "ATG";
    TSelectionExtras extras{std::vector<std::int32_t>(100, 7), sequence};
    EXPECT_TRUE(extras.ShowsCodonStarts(table));
    EXPECT_EQ(SelectionExportCells(table, extras)[0][1].Text, "Codon Start");
    EXPECT_EQ(SelectionTextLines(table, extras)[0].substr(7, 14), "Codon Starts  ");
    extras.CodonStarts.pop_back();
    EXPECT_FALSE(extras.ShowsCodonStarts(table));
    EXPECT_EQ(SelectionExportCells(table, extras)[0][1].Text, "Triplet");
    EXPECT_EQ(SelectionTextLines(table, extras)[0].substr(7, 9), "Triplet  ");
}

TEST_F(ResultTableTest, TheExportHighlightsPValuesBelowFivePercentAndMarksNoChangeAsNA) {
    const TSelectionTable table =
        ReadSelectionTable(Write(std::string(Header13) + "1,0,1,1,2,0,0,0.1,0.2,0.1,0.04,1,0.4\n"
                                                         "2,0,1,1,2,0,0,0.1,0.2,0.1,0.05,1,0.4\n"
                                                         "3,0,0,1,2,0,0,0,0,0,0.01,1,0.4\n"
                                                         "4,0,0,1,2,0,0,0,0.2,0,0.01,1,0.4\n"
                                                         "5,0,0,1,2,0,0,-nan,0,-nan,1,1,0.4\n"));
    const TSelectionExtras extras{{1, 4, 7, 10, 13}, "ATGAAACCCGGGTT"};
    const auto cells = SelectionExportCells(table, extras);
    ASSERT_EQ(cells.size(), 6u);
    // Column 8 of the table is cell 10: codon start and triplet follow column 0.
    const auto pValue = [&](std::size_t r) { return cells[r][10]; };
    EXPECT_EQ(pValue(1).Kind, TSelectionCell::ckNumber);
    EXPECT_EQ(pValue(1).Font, 0x00FFFFu); // yellow
    EXPECT_EQ(pValue(2).Font, 0xFFFFFFu);
    EXPECT_EQ(pValue(3).Kind, TSelectionCell::ckText);
    EXPECT_EQ(pValue(3).Text, "N/A");
    EXPECT_EQ(pValue(4).Font, 0x00FFFFu); // dN is not 0
    // HyPhy's "-nan" is no number: it stays text, and a row ends short of the
    // last triplet without reading past the sequence.
    EXPECT_EQ(cells[5][7].Kind, TSelectionCell::ckText);
    EXPECT_EQ(cells[5][7].Text, "-nan");
    EXPECT_EQ(cells[5][1].Integer, 13);
    EXPECT_EQ(cells[5][2].Text, "TT");
    EXPECT_EQ(cells[1][2].Text, "ATG");
    const TExcelWrite book = SelectionExportTable(table, extras);
    EXPECT_EQ(book.OutputList()[0].substr(0, 28), "Codon#,Codon Start,Triplet,S");
    EXPECT_EQ(book.OutputList()[3], "3,7,CCC,0,0,1,2,0,0,0,N/A,0.4,");
}

// ---- The launcher ----

// The output dialog answers as scripted.
class TScriptedOutputDlg final : public IWriteOutputDlg {
public:
    TModalResult Result = mrOK;
    bool Excel = false, Save = false, Text = true, Csv = false;
    std::string FileName;
    int Shown = 0;
    void SetExtraOption(bool) override {}
    TModalResult ShowModal() override {
        ++Shown;
        return Result;
    }
    bool IsExcel() const override { return Excel; }
    bool IsSaveToFile() const override { return Save; }
    bool IsText() const override { return Text; }
    bool IsCsv() const override { return Csv; }
    std::string GetOutputFileName() const override { return FileName; }
};

class TOutputWindows final : public IResultWindowFactory {
public:
    TScriptedOutputDlg Dialog;
    IResultBrowser* OpenBrowserWindow(TBrowserMode mode) override {
        return FHeadless.OpenBrowserWindow(mode);
    }
    IDisplayMatrixDlg* CreateDisplayMatrixDlg() override {
        return FHeadless.CreateDisplayMatrixDlg();
    }
    IWriteOutputDlg& WriteOutputDlg() override { return Dialog; }

private:
    THeadlessResultWindowFactory FHeadless;
    TPort<IResultWindowFactory>::TScoped FInstalled{ResultWindowFactoryPort(), *this};
};

// The text editor keeps what it is shown; the tree-input form answers with
// a tree or Cancel.
class TCodonWindows final : public THeadlessDataWindowFactory {
public:
    struct TShown {
        std::vector<std::string> Lines;
        std::string Caption;
    };
    std::vector<TShown> Editors;
    std::optional<std::string> Tree; // none: the form answers Cancel
    int TreeForms = 0;

    void ShowStringsInEditor(const std::vector<std::string>& lines, const std::string& caption,
                             std::int32_t) override {
        Editors.push_back({lines, caption});
    }
    std::unique_ptr<ITreeInputForm> CreateTreeInputForm() override {
        ++TreeForms;
        return std::make_unique<TForm>(Tree);
    }

private:
    class TForm final : public ITreeInputForm {
    public:
        explicit TForm(const std::optional<std::string>& tree) : FTree(tree) {}
        void SetOtuNames(const std::vector<std::string>&) override {}
        bool OpenTreeFile(const std::string&) override { return false; }
        TModalResult ShowModal() override { return FTree ? mrOK : mrCancel; }
        void GetTreeResult(std::string& tree, std::string& file) override {
            tree = FTree.value_or("");
            file = "/data/user.nwk";
        }

    private:
        std::optional<std::string> FTree;
    };
    TPort<IDataWindowFactory>::TScoped FInstalled{DataWindowFactoryPort(), *this};
};

// An environment variable set for one test.
class TEnv {
public:
    TEnv(const char* name, const std::string& value) : FName(name) {
        if (const char* old = std::getenv(name))
            FOld = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~TEnv() {
        if (FOld)
            ::setenv(FName, FOld->c_str(), 1);
        else
            ::unsetenv(FName);
    }
    TEnv(const TEnv&) = delete;
    TEnv& operator=(const TEnv&) = delete;

private:
    const char* FName;
    std::optional<std::string> FOld;
};

const std::string& FakeHyPhy() {
    static const testing::TLinkProgramsCopy copy(std::string(ZELK_TEST_DATA_DIR) +
                                                 "/launch/hyphy/");
    static const std::string path = copy.Folder + "fake_hyphy";
    return path;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

class CodonSelectionLauncher : public LaunchRunTest {
public:
    using LaunchRunTest::Dialog;
    using LaunchRunTest::UI;
    using LaunchRunTest::Windows;

    void SetUp() override {
        LaunchRunTest::SetUp();
        Data = ReadExampleFasta("codon_selection8", false);
        Install();
        State.Coding = true;
        Dialog.Results = {mrOK};
        Dialog.Dist.AddType(gdHKY);
        TempFolder = Root + "tmp/";
        std::filesystem::create_directories(TempFolder);
        Tmp.emplace("TMPDIR", TempFolder);
        Copy = Root + "input-copy.nex";
        // Pairwise deletion keeps every codon of the fixture.
        Dialog.CompleteDeletion = false;
        Dialog.PairwiseDeletion = true;
        Settings.Prototyper = false;
        Settings.ProgramPath = FakeHyPhy();
        Settings.ResultWaits = 3;
        Settings.ResultWaitInterval = std::chrono::milliseconds(10);
    }
    void TearDown() override {
        Taxa.reset();
        Tmp.reset();
        LaunchRunTest::TearDown();
    }

    // Makes Data the active coding data (standard code).
    void Install() {
        Taxa.reset();
        Taxa = std::make_unique<TActiveTaxa>(Data.Taxa);
        const auto sites = static_cast<std::int32_t>(Data.Rows[0].size());
        Taxa->AddSites(Data.Rows, std::string(static_cast<std::size_t>(sites), '_'), true);
        Taxa->MakeCoding();
    }

    // Runs the launcher with the stand-in in the given mode.
    void Run(const std::string& mode, const std::string& table = "codon_selection8_result.csv") {
        const TEnv fake("ZELK_FAKE_HYPHY", mode);
        const TEnv copy("ZELK_FAKE_HYPHY_COPY", Copy);
        const TEnv answer("ZELK_FAKE_HYPHY_TABLE", LaunchDataPath(table));
        ProcessCodonSelectionCommand(dtdoMLCodonOmega, "None", Request, Settings);
        EXPECT_EQ(Windows.Live, 0); // the reporter is freed on every path
        EXPECT_EQ(RunningThreadCount.load(), 0);
    }

    // What the run left in the temporary folder.
    std::vector<std::string> LeftBehind() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(TempFolder))
            names.push_back(entry.path().string());
        return names;
    }

    // The golden input file with the run's file names put in.
    std::string Golden(const std::string& name) const {
        std::string text = ReadAll(LaunchDataPath(name));
        const std::string input = ReadAll(Copy);
        const auto value = [&](const std::string& key) {
            const std::size_t at = input.find(key);
            if (at == std::string::npos)
                return std::string();
            const std::size_t from = input.find('"', at) + 1;
            return input.substr(from, input.find('"', from) - from);
        };
        text = Replaced(text, "@RESULT@", value("_ZELK_OUTPUT_FILE"));
        return Replaced(text, "@RUNNER@", value("ExecuteAFile"));
    }

    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& d : UI.Dialogs)
            texts.push_back(d.Text);
        return texts;
    }

    TExampleData Data;
    std::unique_ptr<TActiveTaxa> Taxa;
    TOutputWindows Output;
    TCodonWindows Editors;
    std::string TempFolder, Copy;
    std::optional<TEnv> Tmp;
    TCodonSelectionSettings Settings;
    // The launcher's GUI thread: HyPhy's lines and its end are handled in
    // its waits.
    TQueuedDispatcher Gui;
    TPort<ISyncDispatcher>::TScoped GuiInstalled{SyncDispatcherPort(), Gui};
};

TEST_F(CodonSelectionLauncher, TheInputFileWithoutAUserTreeIsTheGoldenFile) {
    Run("copy");
    ASSERT_TRUE(Messages().empty()) << Messages()[0];
    const std::string input = ReadAll(Copy);
    EXPECT_EQ(input, Golden("codon_selection8_input.nex"));
    // The result file lies in the run's private folder, the runner in the
    // private folder of the program.
    EXPECT_NE(input.find("\"" + TempFolder + "zelk-"), std::string::npos);
    EXPECT_NE(input.find("/HyPhyResult.csv\""), std::string::npos);
    EXPECT_NE(input.find("/Private/HyPhy/SLACRunner.bf\""), std::string::npos);
    EXPECT_TRUE(LeftBehind().empty());
}

TEST_F(CodonSelectionLauncher, TheInputFileWithAUserTreeIsTheGoldenFile) {
    Dialog.Tree.AddTreeType(ttUserTree);
    Editors.Tree = "(((Hu:0.1,Ch:1E-5),Go),Or,((Ma,Ba),(Mo,Ra)));\n";
    Run("copy");
    ASSERT_TRUE(Messages().empty()) << Messages()[0];
    EXPECT_EQ(Editors.TreeForms, 1);
    EXPECT_EQ(ReadAll(Copy), Golden("codon_selection8_input_tree.nex"));
}

TEST_F(CodonSelectionLauncher, TheCaptionNamesTheUserTree) {
    Dialog.Tree.AddTreeType(ttUserTree);
    Editors.Tree = "(((Hu,Ch),Go),Or,((Ma,Ba),(Mo,Ra)));";
    Output.Dialog.Text = false;
    Output.Dialog.Csv = true;
    Output.Dialog.FileName = Root + "codons.csv";
    Run("copy");
    ASSERT_TRUE(Messages().empty()) << Messages()[0];
    const std::string written = ReadAll(Output.Dialog.FileName);
    EXPECT_NE(written.find("a user-specified topology was used."), std::string::npos) << written;
    EXPECT_EQ(written.find("automatically computed"), std::string::npos);
}

TEST_F(CodonSelectionLauncher, TheTextOutputIsTheGoldenTable) {
    Run("copy");
    ASSERT_TRUE(Messages().empty()) << Messages()[0];
    EXPECT_EQ(Output.Dialog.Shown, 1);
    ASSERT_EQ(Editors.Editors.size(), 1u);
    EXPECT_EQ(Editors.Editors[0].Caption, "Codon Omega as Text");
    std::string text;
    for (const std::string& line : Editors.Editors[0].Lines)
        text += line + "\n";
    EXPECT_EQ(text, ReadAll(LaunchDataPath("codon_selection8_text.txt")));
    EXPECT_TRUE(LeftBehind().empty());
}

TEST_F(CodonSelectionLauncher, ACommaSeparatedFileHoldsTheTableAndTheCaption) {
    Output.Dialog.Text = false;
    Output.Dialog.Csv = true;
    Output.Dialog.FileName = Root + "codons.csv";
    Run("copy");
    ASSERT_TRUE(Messages().empty()) << Messages()[0];
    std::istringstream lines(ReadAll(Output.Dialog.FileName));
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    ASSERT_GT(rows.size(), 61u);
    EXPECT_EQ(rows[0], "Codon#,Codon Start,Triplet,Syn (s),Nonsyn (n),Syn sites (S),"
                       "Nonsyn sites (N),Syn Distance (dS = s/S),Nonsyn Distance (dN = n/N),"
                       "dN-dS,P-value,Total branch length,");
    EXPECT_EQ(rows[1].substr(0, 10), "1,1,AAA,0,");
    EXPECT_EQ(rows[60].substr(0, 11), "60,178,CGT,");
    std::string caption;
    for (std::size_t i = 61; i < rows.size(); ++i)
        caption += rows[i];
    EXPECT_NE(caption.find("automatically computed"), std::string::npos) << caption;
    EXPECT_TRUE(LeftBehind().empty());
}

TEST_F(CodonSelectionLauncher, ACancelledOutputChoiceShowsNothingAndLeavesNothing) {
    Output.Dialog.Result = mrCancel;
    Run("copy");
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(Editors.Editors.empty());
    EXPECT_TRUE(LeftBehind().empty());
}

// The failures: each with its message (or none), no file left behind and the
// counter back where it was.
class CodonSelectionFailures;

struct TFailureCase {
    const char* Name;
    const char* Mode;
    std::vector<std::string> Messages;
    void (*Prepare)(CodonSelectionFailures&);
    const char* Table = "codon_selection8_result.csv";
};

void PrintTo(const TFailureCase& c, std::ostream* os) {
    *os << c.Name;
}

class CodonSelectionFailures : public CodonSelectionLauncher,
                               public ::testing::WithParamInterface<TFailureCase> {
public:
    static void Keep(CodonSelectionFailures&) {}
};

TEST_P(CodonSelectionFailures, ReportAndLeaveNothingBehind) {
    const TFailureCase& c = GetParam();
    // A run that goes on ends at the output choice.
    Output.Dialog.Result = mrCancel;
    c.Prepare(*this);
    Run(c.Mode, c.Table);
    EXPECT_EQ(Messages(), c.Messages);
    EXPECT_TRUE(LeftBehind().empty());
    EXPECT_TRUE(Editors.Editors.empty());
}

const std::string NoResult = std::string(ResultDisplayErrorMsg) + NoResultFileMsg;

INSTANTIATE_TEST_SUITE_P(
    Table, CodonSelectionFailures,
    ::testing::Values(
        TFailureCase{
            "ProgramMissing",
            "copy",
            {HyPhyMissingMsg},
            [](CodonSelectionFailures& f) { f.Settings.ProgramPath = "/nonexistent/hyphy"; }},
        TFailureCase{"OptionsCancelled",
                     "copy",
                     {},
                     [](CodonSelectionFailures& f) { f.Dialog.Results = {mrCancel}; }},
        TFailureCase{"NoSiteLeft",
                     "copy",
                     {AllSitesRemovedMsg},
                     [](CodonSelectionFailures& f) {
                         // Complete deletion: a taxon of gaps only leaves no codon.
                         f.Dialog.CompleteDeletion = true;
                         f.Dialog.PairwiseDeletion = false;
                         f.Data.Rows[0] = std::string(f.Data.Rows[0].size(), '-');
                         f.Install();
                     }},
        // The options step refuses two taxa before the launcher counts them.
        TFailureCase{"TwoSequences",
                     "copy",
                     {"At least 3 taxa are required"},
                     [](CodonSelectionFailures& f) {
                         f.Data.Taxa.erase(f.Data.Taxa.begin() + 2, f.Data.Taxa.end());
                         f.Data.Rows.resize(2);
                         f.Install();
                     }},
        TFailureCase{"UserTreeCancelled",
                     "copy",
                     {"User cancelled the calculation"},
                     [](CodonSelectionFailures& f) {
                         f.Dialog.Tree.AddTreeType(ttUserTree);
                         f.Editors.Tree.reset();
                     }},
        TFailureCase{"NoSupportedModelGoesOn",
                     "copy",
                     {InvalidCodonOmegaMethodMsg},
                     [](CodonSelectionFailures& f) {
                         f.Dialog.Dist = TDistPack();
                         f.Dialog.Dist.AddType(gdKimura2para);
                     }},
        TFailureCase{"NoResultFile", "none", {NoResult}, CodonSelectionFailures::Keep},
        TFailureCase{"DamagedTable",
                     "copy",
                     {std::string(ResultDisplayErrorMsg) +
                      "Line 3 of the result file holds 3 values, fewer than the 10 of its "
                      "header."},
                     CodonSelectionFailures::Keep,
                     "codon_selection_damaged.csv"},
        TFailureCase{"ProgramFails",
                     "fail",
                     {"Oh no! An error has occurred: External process finished with exit code 3"},
                     CodonSelectionFailures::Keep},
        TFailureCase{"StopDuringTheRun",
                     "hang",
                     {},
                     [](CodonSelectionFailures& f) {
                         f.Gui.OnWait = [&f] {
                             if (f.Windows.Live > 0 && f.Windows.Last)
                                 f.Windows.Last->SetStopBtnDown(true);
                         };
                     }}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace

} // namespace zelk

namespace zelk {

namespace {

// ---- A real run of HyPhy ----

struct TRealRunCase {
    const char* Name;
    const char* Tree; // empty: HyPhy builds a neighbour-joining tree
    const char* Oracle;
};

void PrintTo(const TRealRunCase& c, std::ostream* os) {
    *os << c.Name;
}

class CodonSelectionRealRun : public CodonSelectionLauncher,
                              public ::testing::WithParamInterface<TRealRunCase> {};

// The value as a number; NaN for HyPhy's "-nan" and the oracle's "null".
double Value(const std::string& text) {
    if (text == "null" || text == "-nan" || text == "nan")
        return std::nan("");
    return std::stod(text);
}

// The launcher's table from HyPhy with the runner agrees with HyPhy's own
// SLAC run on the same data (its JSON, tools/codon_selection): counts,
// sites, dS, dN, dN-dS and the P-value of each codon.
//
// Both runs use the same HyPhy binary on one thread, the generator's
// settings. Debian's /usr/bin/hyphy starts the AVX build where the CPU has
// AVX, and that build's neighbour-joining tree for this data, where
// distances tie, takes one of two sets of branch lengths depending on the
// memory layout: about one run in ten moves the table by up to 2e-3
// relative. The build without SIMD, which the generator runs, gives one
// tree every time, and the runner on it repeats HyPhy's own command
// exactly. Elsewhere "hyphy" on PATH is run; builds differ by about 2e-9
// relative here, and the table prints 16 digits, so the runs are held to
// 1e-8. HyPhy can time its likelihood to choose a thread count, hence the
// single thread.
// The reference values are HyPhy 2.5.46's (Debian 12's). Another version's
// SLAC gives other values (2.5.68, Debian 13's: up to 2.2e-3 relative), so
// there the table is held to 1e-2: a misread or misplaced column is still
// far off.
constexpr double Tolerance = 1e-8;
constexpr double OtherVersionTolerance = 1e-2;
const char* const ReferenceHyPhyVersion = "2.5.46";
const char* const PlainHyPhy = "/usr/lib/hyphy/bin/hyphy";

// The version the program names in its first line ("HYPHY 2.5.46(MP) for
// Linux ..."); empty when it names none.
std::string HyPhyVersion(const std::string& program) {
    const std::string command = "'" + program + "' --version 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    if (!pipe)
        return {};
    std::array<char, 256> line{};
    if (std::fgets(line.data(), static_cast<int>(line.size()), pipe.get()) == nullptr)
        return {};
    const std::string text(line.data());
    const std::string mark = "HYPHY ";
    const auto at = text.find(mark);
    if (at == std::string::npos)
        return {};
    const auto start = at + mark.size();
    const auto end = text.find_first_not_of("0123456789.", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}
TEST_P(CodonSelectionRealRun, AgreesWithHyPhysOwnSlacRun) {
    const TRealRunCase& c = GetParam();
    if (!FindProgram("hyphy", ""))
        GTEST_SKIP() << "HyPhy is not installed (scripts/install-deps installs hyphy-pt)";
    const TEnv oneThread("OMP_NUM_THREADS", "1");
    Settings.ProgramPath = FindProgram("hyphy", PlainHyPhy) ? PlainHyPhy : "";
    const std::string version =
        HyPhyVersion(Settings.ProgramPath.empty() ? "hyphy" : Settings.ProgramPath);
    const double tolerance = version == ReferenceHyPhyVersion ? Tolerance : OtherVersionTolerance;
    if (version != ReferenceHyPhyVersion)
        std::cout << "HyPhy " << version << " is not the reference values' "
                  << ReferenceHyPhyVersion << ": they are held to " << tolerance << " relative\n";
    Settings.ResultWaits = 20;
    Settings.ResultWaitInterval = std::chrono::milliseconds(500);
    if (*c.Tree) {
        Dialog.Tree.AddTreeType(ttUserTree);
        Editors.Tree = c.Tree;
    }
    Output.Dialog.Text = false;
    Output.Dialog.Csv = true;
    Output.Dialog.FileName = Root + "codons.csv";
    ProcessCodonSelectionCommand(dtdoMLCodonOmega, "None", Request, Settings);
    ASSERT_TRUE(Messages().empty()) << Messages()[0];
    EXPECT_EQ(RunningThreadCount.load(), 0);
    EXPECT_TRUE(LeftBehind().empty());

    std::ifstream csv(Output.Dialog.FileName);
    std::ifstream oracle(LaunchDataPath(c.Oracle));
    std::string line, reference;
    std::getline(csv, line);
    EXPECT_EQ(line, "Codon#,Codon Start,Triplet,Syn (s),Nonsyn (n),Syn sites (S),"
                    "Nonsyn sites (N),Syn Distance (dS = s/S),Nonsyn Distance (dN = n/N),"
                    "dN-dS,P-value,Total branch length,");
    std::getline(oracle, reference); // its header
    for (int codon = 1; codon <= 60; ++codon) {
        ASSERT_TRUE(std::getline(csv, line)) << codon;
        ASSERT_TRUE(std::getline(oracle, reference)) << codon;
        std::vector<std::string> ours, theirs;
        SplitString(line, ",", ours, false);
        std::istringstream words(reference);
        for (std::string w; words >> w;)
            theirs.push_back(w);
        ASSERT_GE(ours.size(), 12u);
        ASSERT_EQ(theirs.size(), 11u);
        EXPECT_EQ(ours[0], std::to_string(codon));
        EXPECT_EQ(ours[1], std::to_string(3 * codon - 2));
        EXPECT_EQ(ours[2], Data.Rows[0].substr(static_cast<std::size_t>(3 * codon - 3), 3));
        // Ours (after the triplet) against the JSON's ES EN S N P[S] dS dN
        // dN-dS P[dN/dS>1] P[dN/dS<1] length.
        const std::pair<int, int> pairs[] = {{3, 2}, {4, 3}, {5, 0}, {6, 1},
                                             {7, 5}, {8, 6}, {9, 7}, {11, 10}};
        for (const auto& [mine, json] : pairs) {
            const double a = Value(ours[static_cast<std::size_t>(mine)]);
            const double b = Value(theirs[static_cast<std::size_t>(json)]);
            if (std::isnan(b)) {
                EXPECT_TRUE(std::isnan(a)) << "codon " << codon << " column " << mine;
                continue;
            }
            EXPECT_NEAR(a, b, tolerance * std::max(1.0, std::fabs(b)))
                << "codon " << codon << " column " << mine << ": "
                << ours[static_cast<std::size_t>(mine)] << " against "
                << theirs[static_cast<std::size_t>(json)];
        }
        // dS and dN both 0: the P-value is "N/A".
        const std::string& p = ours[10];
        if (Value(ours[7]) == 0 && Value(ours[8]) == 0)
            EXPECT_EQ(p, "N/A") << codon;
        else
            EXPECT_NEAR(Value(p), Value(theirs[8]), tolerance) << codon << ": " << p;
    }
    EXPECT_FALSE(std::getline(csv, line) && line.rfind("61,", 0) == 0);
}

// Complete deletion drops the codon with a gap (codon 11) and the one with
// an ambiguity code (codon 34): HyPhy gets 58 codons, and each row shows the
// alignment site its codon starts at.
TEST_F(CodonSelectionLauncher, ARealRunUnderCompleteDeletionShowsTheCodonsSites) {
    if (!FindProgram("hyphy", ""))
        GTEST_SKIP() << "HyPhy is not installed (scripts/install-deps installs hyphy-pt)";
    Settings.ProgramPath.clear();
    Dialog.CompleteDeletion = true;
    Dialog.PairwiseDeletion = false;
    ProcessCodonSelectionCommand(dtdoMLCodonOmega, "None", Request, Settings);
    ASSERT_TRUE(Messages().empty()) << Messages()[0];
    ASSERT_EQ(Editors.Editors.size(), 1u);
    const std::vector<std::string>& lines = Editors.Editors[0].Lines;
    ASSERT_EQ(lines.size(), 59u);
    std::vector<int> starts;
    for (std::size_t r = 1; r < lines.size(); ++r) {
        std::istringstream words(lines[r]);
        int codon = 0, start = 0;
        std::string triplet;
        words >> codon >> start >> triplet;
        EXPECT_EQ(codon, static_cast<int>(r));
        EXPECT_EQ(triplet, Data.Rows[0].substr(static_cast<std::size_t>(start - 1), 3));
        starts.push_back(start);
    }
    std::vector<int> expected;
    for (int codon = 1; codon <= 60; ++codon)
        if (codon != 11 && codon != 34)
            expected.push_back(3 * codon - 2);
    EXPECT_EQ(starts, expected);
    EXPECT_TRUE(LeftBehind().empty());
    EXPECT_EQ(RunningThreadCount.load(), 0);
}

// A realistic set on the real program: 48 taxa x 100 codons with gaps and
// ambiguity codes, on a user tree whose names are prefixes of each other
// (t1 of t10..t19): every name must become its own TX name, or HyPhy could
// not match the tree to the data.
TEST_F(CodonSelectionLauncher, ARealRunOnFortyEightTaxaAndAUserTree) {
    if (!FindProgram("hyphy", ""))
        GTEST_SKIP() << "HyPhy is not installed (scripts/install-deps installs hyphy-pt)";
    Data = ReadExampleFasta("codon_selection48", false);
    Install();
    Settings.ProgramPath.clear();
    Dialog.Tree.AddTreeType(ttUserTree);
    Editors.Tree = ReadAll(LaunchDataPath("codon_selection48.nwk"));
    ProcessCodonSelectionCommand(dtdoMLCodonOmega, "None", Request, Settings);
    ASSERT_TRUE(Messages().empty()) << Messages()[0];
    ASSERT_EQ(Editors.Editors.size(), 1u);
    const std::vector<std::string>& lines = Editors.Editors[0].Lines;
    ASSERT_EQ(lines.size(), 101u);
    EXPECT_EQ(lines[0].rfind("Codon# Codon Starts  Triplet  Syn (s)", 0), 0u) << lines[0];
    std::istringstream last(lines[100]);
    int codon = 0, start = 0;
    last >> codon >> start;
    EXPECT_EQ(codon, 100);
    EXPECT_EQ(start, 298);
    EXPECT_TRUE(LeftBehind().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CodonSelectionRealRun,
    ::testing::Values(TRealRunCase{"NeighbourJoiningTree", "", "codon_selection8_slac.txt"},
                      TRealRunCase{"UserTree", "(((Hu,Ch),Go),Or,((Ma,Ba),(Mo,Ra)));",
                                   "codon_selection8_slac_tree.txt"}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace

} // namespace zelk
