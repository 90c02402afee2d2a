/*
 * Tests the text of the analysis options file, the saving of that file, and the check on the gap,
 * missing and identical symbols. Small helpers build setting rows, the fixture loads them into
 * Inputs with process types, a data type and a time limit, and tests alter Inputs and build the
 * text again. Results are compared line by line, with a golden file, or through a real save that
 * has to leave its target whole when it fails. The genetic code lines need a code-table file, so
 * the fixture writes one and points HOME and XDG_CONFIG_HOME at its own folder while a test runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/CodeTables.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkVerConsts.h"
#include "options/MAnalysisOptionsFile.h"
#include "tests/support/FileBytes.h"

namespace zelk {

namespace {

// The constructor's 0 is the indent level; the pick-list and number helpers below pass 1.
std::unique_ptr<TAnalysisSetting> Text(const std::string& name, const std::string& value,
                                       bool applicable = true) {
    auto s = std::make_unique<TStringAnalysisSetting>(0);
    s->Setup(name, value);
    s->SetIsApplicable(applicable);
    return s;
}

std::unique_ptr<TAnalysisSetting> Header(const std::string& name, bool applicable = true) {
    return Text(name, "====================", applicable);
}

// The items form one comma-separated string and the index counts from 0, so index 1 of "Standard,
// Vertebrate Mitochondrial" gives "Vertebrate Mitochondrial".
std::unique_ptr<TAnalysisSetting> Pick(const std::string& name, const std::string& items,
                                       std::int32_t index) {
    auto s = std::make_unique<TPickListAnalysisSetting>(1);
    s->Setup(name, items);
    s->SetItemIndex(index);
    return s;
}

std::unique_ptr<TAnalysisSetting> Int(const std::string& name, std::int32_t value,
                                      bool applicable = true) {
    auto s = std::make_unique<TIntegerAnalysisSetting>(1);
    s->SetName(name);
    // The maximum goes in ahead of the value; the largest number used here, 500, lies well inside
    // it.
    s->SetMax(100000);
    s->SetValue(value);
    s->SetIsApplicable(applicable);
    return s;
}

std::unique_ptr<TAnalysisSetting> Float(const std::string& name, double value,
                                        bool applicable = true) {
    auto s = std::make_unique<TFloatAnalysisSetting>(1);
    s->SetName(name);
    s->SetValue(value);
    s->SetIsApplicable(applicable);
    return s;
}

// The rows of neighbour joining on non-coding nucleotide data.
TAnalysisSettingList NeighbourJoiningRows() {
    TAnalysisSettingList rows;
    rows.push_back(Text("Analysis", "Phylogeny Reconstruction"));
    rows.push_back(Text("Scope", "All Selected Taxa"));
    rows.push_back(Text("Statistical Method", "Neighbor-joining"));
    rows.push_back(Header("Phylogeny Test", false));
    rows.push_back(Pick("Test of Phylogeny", "None, Bootstrap method, Interior-branch test", 0));
    // Although not applicable, this row has the longest name in the list, 29 characters, and so
    // decides the key width of every line.
    rows.push_back(Int("No. of Bootstrap Replications", 500, false));
    rows.push_back(Header("Substitution Model"));
    rows.push_back(Text("Substitutions Type", "Nucleotide"));
    rows.push_back(Pick("Model/Method",
                        "No. of differences, p-distance, Jukes-Cantor model, Maximum Composite "
                        "Likelihood",
                        3));
    rows.push_back(Text("Substitutions to Include", "d: Transitions + Transversions"));
    rows.push_back(Header("Rates and Patterns"));
    rows.push_back(Pick("Rates among Sites", "Uniform Rates, Gamma Distributed (G)", 0));
    rows.push_back(Float("Gamma Parameter", 1.0, false));
    rows.push_back(
        Pick("Pattern among Lineages", "Same (Homogeneous), Different (Heterogeneous)", 0));
    rows.push_back(Header("Data Subset to Use"));
    rows.push_back(Pick("Gaps/Missing Data Treatment",
                        "Complete deletion, Partial deletion, Pairwise deletion", 0));
    rows.push_back(Int("Site Coverage Cutoff (%)", 95, false));
    rows.push_back(Text("Select Codon Positions", "ignored: the check boxes decide"));
    rows.push_back(Header("System Resource Usage"));
    rows.push_back(Int("Number of Threads", 4));
    // The 7 differs from the "12" in Inputs.MaxExecutionTime, so a written 12 shows that the line
    // came from Inputs and not from this row.
    rows.push_back(Int("Maximum Execution Time", 7)); // written after the rows
    return rows;
}

const std::vector<TProcessType> NeighbourJoining = {ppInfer, ppNJ};

// Ends each line with a line feed, the last one included, to match the bytes that SaveOptionsFile
// puts on disk.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// A private folder of its own, with a code-table file written by the test.
class OptionsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // string, and tmpl then holds the real folder name.
        std::string tmpl = (std::filesystem::temp_directory_path() / "zelk-zao-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        Root = tmpl + "/";
        // Both variables are saved before they are replaced; the other order would put the test's
        // own values back in TearDown.
        SaveEnv("HOME", SavedHome);
        SaveEnv("XDG_CONFIG_HOME", SavedXdg);
        ::setenv("HOME", (Root + "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (Root + "config").c_str(), 1);
        // Asked for only after the variables are redirected, so that a path derived from them
        // falls inside Root and not in the user's own settings.
        const std::string codes = GetPrivateFile(CodeTablesFileName, false);
        std::filesystem::create_directories(std::filesystem::path(codes).parent_path());
        // Names in the file carry underscores where the setting row has blanks: the row value
        // "Vertebrate Mitochondrial" finds the entry Vertebrate_Mitochondrial.
        std::ofstream(codes, std::ios::binary)
            << "Standard=" << StandardCodeTable() << "\n"
            << "Vertebrate_Mitochondrial="
            << "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSS**VVVVAAAADDEEGGGG\n";
        Rows = NeighbourJoiningRows();
        Inputs.Rows = Rows;
        Inputs.ProcessTypes = NeighbourJoining;
        Inputs.DataType = snNucleotide;
        // The non-coding bit alone; the bits 1, 2 and 4 stand for the three codon positions.
        Inputs.CodonPositions = 8;
        Inputs.MaxExecutionTime = "12";
    }
    void TearDown() override {
        RestoreEnv("HOME", SavedHome);
        RestoreEnv("XDG_CONFIG_HOME", SavedXdg);
        // With an error code passed in, remove_all reports trouble there and does not throw out of
        // TearDown.
        std::error_code ec;
        std::filesystem::remove_all(Root, ec);
    }
    // Leaves saved empty when the variable is not set, which RestoreEnv takes as the order to
    // unset it. A variable set to an empty string is therefore kept apart from a missing one.
    static void SaveEnv(const char* name, std::optional<std::string>& saved) {
        if (const char* v = std::getenv(name))
            saved = v;
    }
    static void RestoreEnv(const char* name, const std::optional<std::string>& saved) {
        if (saved)
            ::setenv(name, saved->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // Builds the text anew on each call, so a change to Inputs shows up in the next Lines or
    // LineOf.
    std::vector<std::string> Lines() const { return BuildOptionsFileText(Inputs); }
    // The line of a key (the first one), as written.
    std::string LineOf(const std::string& key) const {
        // The blank after the key stops a match inside a longer word, but "Genetic Code" would
        // still match "Genetic Code Table". If no line fits, the result is an empty string, which
        // tests use to show that a line is absent.
        for (const std::string& line : Lines())
            if (line.rfind(key + " ", 0) == 0)
                return line;
        return {};
    }

    std::string Root;
    std::optional<std::string> SavedHome, SavedXdg;
    TAnalysisSettingList Rows;
    TOptionsFileInputs Inputs;
};

TEST_F(OptionsFileTest, NeighbourJoiningOnNucleotideDataMatchesTheGoldenFile) {
    const std::string path = Root + "infer_NJ_nucleotide.zao";
    SaveOptionsFile(path, Inputs);
    EXPECT_EQ(ReadFile(path),
              ReadFile(std::string(ZELK_TEST_DATA_DIR) + "/options/infer_NJ_nucleotide.zao"));
}

TEST_F(OptionsFileTest, KeyWidth) {
    EXPECT_EQ(OptionsKeyWidth(Rows), 34); // "No. of Bootstrap Replications" + 5
    TAnalysisSettingList shortRows;
    shortRows.push_back(Text("abcd", "x"));
    // Four characters plus 5 make 9, which is raised to the minimum of 10; an empty list gets the
    // same minimum.
    EXPECT_EQ(OptionsKeyWidth(shortRows), 10);
    EXPECT_EQ(OptionsKeyWidth({}), 10);
    // Key and value are both padded on the right to the key width, so a written line ends in
    // blanks: "true" at width 27 is followed by 23 of them.
    EXPECT_EQ(OptionsKeyValueFormat(27), "%-27s = %-27s");
    EXPECT_EQ(OptionsKeyValueLine(27, "ppNJ", "true"),
              "ppNJ" + std::string(23, ' ') + " = true" + std::string(23, ' '));
}

TEST_F(OptionsFileTest, NoProcessTypesAndNoRows) {
    Inputs.Rows = {};
    Inputs.ProcessTypes = {};
    const std::vector<std::string> lines = Lines();
    // An assertion that stops the test, because the lines below index into the vector. With
    // nothing listed the two headings stand next to each other, and two lines still follow the
    // second.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[10], "[ ProcessTypes ]");
    EXPECT_EQ(lines[11], "[ AnalysisSettings ]");
    EXPECT_EQ(lines[3], OptionsKeyValueLine(10, "ver", ZelkBuildText() + " Linux"));
}

TEST_F(OptionsFileTest, DataTypeLines) {
    Inputs.IsCoding = true;
    EXPECT_EQ(LineOf("containsCodingNuc"), OptionsKeyValueLine(34, "containsCodingNuc", "True"));
    // IsCoding is still true here, so it is the protein type that drops the containsCodingNuc
    // line.
    Inputs.DataType = snProtein;
    EXPECT_EQ(LineOf("datatype"), OptionsKeyValueLine(34, "datatype", "snProtein"));
    EXPECT_EQ(LineOf("containsCodingNuc"), "");

    // This process type outranks the data type: snNucleotide is set, yet the file says "Newick
    // Tree" and has no coding line.
    const std::vector<TProcessType> relTime = {ppRelTimeBLens};
    Inputs.DataType = snNucleotide;
    Inputs.ProcessTypes = relTime;
    EXPECT_EQ(LineOf("datatype"), OptionsKeyValueLine(34, "datatype", "Newick Tree"));
    EXPECT_EQ(LineOf("containsCodingNuc"), "");
}

TEST_F(OptionsFileTest, CodonPositionsAndTimeLimit) {
    // Each numbered position brings its own ", " and nothing trims the end, so 1 + 2 + 4 gives a
    // trailing comma and blank, while adding 8 ends the text with "Non-Coding".
    EXPECT_EQ(CodonPositionsText(1 | 2 | 4), "1st, 2nd, 3rd, ");
    EXPECT_EQ(CodonPositionsText(1 | 2 | 4 | 8), "1st, 2nd, 3rd, Non-Coding");
    EXPECT_EQ(CodonPositionsText(1 | 2), "1st, 2nd, ");
    EXPECT_EQ(CodonPositionsText(0), "");

    Inputs.HasTimeLimit = true;
    // The blanks around the number are trimmed. LineOf returns the first match, so a 12 here also
    // means that the row holding 7 was not written earlier.
    Inputs.MaxExecutionTime = " 12 ";
    EXPECT_EQ(LineOf("Has Time Limit"), OptionsKeyValueLine(34, "Has Time Limit", "True"));
    EXPECT_EQ(LineOf("Maximum Execution Time"),
              OptionsKeyValueLine(34, "Maximum Execution Time", "12"));
}

TEST_F(OptionsFileTest, GeneticCodeLines) {
    auto table = std::make_unique<TPickListAnalysisSetting>(1);
    table->Setup("Genetic Code Table", "Standard, Vertebrate Mitochondrial");
    table->SetItemIndex(1);
    // The raw pointer stays usable after the move, since the list takes over the same object; it
    // serves to change the row further down.
    TAnalysisSetting* row = table.get();
    // Index 8 puts the row between "Substitutions Type" and "Model/Method", far from the place
    // where its line is expected. Inputs.Rows is assigned again afterwards because Rows has
    // changed.
    Rows.insert(Rows.begin() + 8, std::move(table));
    Inputs.Rows = Rows;

    const std::vector<std::string> lines = Lines();
    const auto at =
        std::find(lines.begin(), lines.end(),
                  OptionsKeyValueLine(34, "Genetic Code Table", "Vertebrate Mitochondrial"));
    ASSERT_NE(at, lines.end());
    // After the rows, before the time limit.
    EXPECT_EQ(*(at - 1), OptionsKeyValueLine(34, "Number of Threads", "4"));
    EXPECT_EQ(*(at + 1), OptionsKeyValueLine(
                             34, "Genetic Code",
                             "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSS**VVVVAAAADDEEGGGG"));

    // Changing the row through the pointer reaches Inputs without another assignment. Both genetic
    // code lines then lose their values, not just the table name.
    row->SetIsApplicable(false);
    EXPECT_EQ(LineOf("Genetic Code Table"),
              OptionsKeyValueLine(34, "Genetic Code Table", "Not Applicable"));
    // The extra blank in the key makes LineOf look for two blanks after "Genetic Code", which
    // passes over the "Genetic Code Table" line that comes first.
    EXPECT_EQ(LineOf("Genetic Code "), OptionsKeyValueLine(34, "Genetic Code", "Not Applicable"));

    // The lookup ignores outer blanks and letter case; an unknown name throws and does not fall
    // back to the standard table.
    EXPECT_EQ(CodeTableByName("  standard "), StandardCodeTable());
    try {
        CodeTableByName("Martian");
        FAIL() << "found";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Code Table : Martian was not found.");
    }
}

TEST_F(OptionsFileTest, AFailedSaveLeavesTheEarlierFileAndReportsTheError) {
    const std::string path = Root + "run.zao";
    SaveOptionsFile(path, Inputs);
    const std::string before = ReadFile(path);
    EXPECT_EQ(before, Joined(Lines()));

    // An unknown table name makes building the text fail, and the save wraps that message in its
    // own prefix.
    auto table = std::make_unique<TStringAnalysisSetting>(1);
    table->Setup("Genetic Code Table", "Martian");
    Rows.push_back(std::move(table));
    Inputs.Rows = Rows;
    try {
        SaveOptionsFile(path, Inputs);
        FAIL() << "saved";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Unable to save Analysis Preferences file Error: Code Table : "
                               "Martian was not found.");
    }
    // Had the target been emptied or partly written before the failure, this comparison with the
    // first save would show it.
    EXPECT_EQ(ReadFile(path), before);

    try {
        SaveOptionsFile(path + "/sub.zao", Inputs);
        FAIL() << "saved";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message().rfind("Unable to save Analysis Preferences file Error: ", 0), 0u);
    }
    // No temporary file is left beside the target.
    std::size_t files = 0;
    // Counts names that begin with the target's name, so one with a suffix added would be counted
    // too; the target itself accounts for the single file expected.
    for (const auto& entry : std::filesystem::directory_iterator(Root))
        if (entry.path().filename().string().rfind("run.zao", 0) == 0)
            ++files;
    EXPECT_EQ(files, 1u);
}

TEST(ValidateDataSymbols, SymbolsByDataType) {
    struct TCase {
        char Symbol;
        TSnTokenCode DataType;
        bool Valid;
    };
    // The answer depends on the data type as well as the symbol: X passes for nucleotides but not
    // for distances, and A the other way round. The pairs N and n show that lower case is treated
    // alike.
    const std::vector<TCase> cases = {
        {'N', snNucleotide, true},  {'n', snNucleotide, true},  {'E', snProtein, true},
        {'X', snNucleotide, true},  {'A', snNucleotide, false}, {'Y', snProtein, false},
        {'0', snNucleotide, false}, {'*', snNucleotide, false}, {' ', snNucleotide, false},
        {'?', snDistance, true},    {'J', snDistance, false},   {'X', snDistance, false},
        {'A', snDistance, true},    {'I', snDistance, true},    {'o', snDistance, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(1, c.Symbol) + " " + EnumToName(c.DataType));
        EXPECT_EQ(IsValidDataSymbol(c.Symbol, c.DataType), c.Valid);
    }
}

TEST(ValidateDataSymbols, Messages) {
    struct TCase {
        const char *Gap, *Missing, *Identical;
        std::string Message;
    };
    // An empty message means the three symbols are accepted. Otherwise each complaint ends in a
    // carriage return and line feed, and the one about the gap comes last. An empty string is
    // reported with nothing after the colon, and symbols that are valid singly still fail when two
    // are equal.
    const std::vector<TCase> cases = {
        {"-", "?", ".", ""},
        {"-", "N", ".", ""},
        {"-x", "?y", ".z", ""}, // the first character counts
        {"-", "A", ".", "Invalid Missing data symbol: A\r\n"},
        {"0", "?", "*", "Invalid identical symbol: *\r\nInvalid alignment gap symbol: 0\r\n"},
        {"-", "?", "?",
         "Three symbols must be different. Found: Missing(?),Identical(?),Gap(-)\r\n"},
        {"", "?", ".", "Invalid alignment gap symbol: \r\n"},
        {"", "", ".", "Invalid Missing data symbol: \r\nInvalid alignment gap symbol: \r\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message);
        EXPECT_EQ(ValidateDataSymbols(c.Gap, c.Missing, c.Identical, snNucleotide), c.Message);
    }
}

} // namespace

} // namespace zelk
