/*
 * Checks the text built from aligner option rows and the reading of option definitions from JSON,
 * which must either succeed whole or fail with a message that says what is wrong and where. Many
 * damaged inputs are made from BuiltInDna, the text of the built-in clustal_dna.json, by replacing
 * a piece, flipping a byte, re-encoding it or cutting it short. The table of such files is run
 * through LoadAppOptionsDefinition. The last tests go through LoadBuiltInOptionSet on a copy in
 * the private folder, with TRecordingUI holding the dialogs shown on the way.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/TInputFile.h"
#include "core/ZelkUtils_NV.h"
#include "options/AppOptionsFile.h"
#include "tests/core/PrivateFolderFixture.h"
#include "tests/support/FileBytes.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

namespace fs = std::filesystem;

namespace {

// Hands the row over as a pointer to the base class, the form in which the list takes ownership of
// it.
std::unique_ptr<TAnalysisSetting> IntegerRow(const std::string& name, std::int32_t value) {
    auto row = std::make_unique<TIntegerAnalysisSetting>(1);
    row->SetName(name);
    row->SetValue(value);
    return row;
}

// Returns the message LoadAppOptionsDefinition raises for this text, or "no error" if it reads it.
// The file is removed on both ways out. An exception of another type is not caught and fails the
// calling test.
std::string Error(const std::string& json) {
    const fs::path file = fs::temp_directory_path() / "zelk-appoptions-test.json";
    WriteFile(file, json);
    try {
        LoadAppOptionsDefinition(file.string());
    } catch (const Exception& e) {
        fs::remove(file);
        return e.Message();
    }
    fs::remove(file);
    return "no error";
}

} // namespace

TEST(AppOptionsFile, KeysArePaddedToTheLongestRowNameWithNoMinimum) {
    TAnalysisSettingList rows;
    rows.push_back(IntegerRow("a", 1));
    rows.push_back(IntegerRow("bb", 22));
    const TProcessType types[] = {ppAlign, ppMuscle};
    const std::vector<std::string> lines = BuildAppOptionsFileText(rows, snProtein, types);
    // The first two lines are left out of the comparison; it starts at the ZELKinfo heading.
    const std::vector<std::string> tail(lines.begin() + 2, lines.end());
    // The longest name, "bb", sets the width, so "a" gets one blank before the usual " = ". The
    // values line up too: 1 is written as "1 ", as wide as 22.
    EXPECT_EQ(tail, (std::vector<std::string>{"[ ZELKinfo ]", "ver = 7170412-x86_64 Linux",
                                              "[ DataSettings ]", "datatype = snProtein",
                                              "missingBaseSymbol = ? ", "identicalBaseSymbol = . ",
                                              "gapSymbol = - ", "[ ProcessTypes ]",
                                              "ppAlign = true", "ppMuscle = true",
                                              "[ AnalysisSettings ]", "a  = 1 ", "bb = 22"}));
}

TEST(AppOptionsFile, CodingDataIsWrittenAsCodingNucleotides) {
    const TAnalysisSettingList none;
    for (const TSnTokenCode kind : {snCoding, snCodingDna, snNucleotide}) {
        const std::vector<std::string> lines = BuildAppOptionsFileText(none, kind, {});
        const bool coding = kind != snNucleotide;
        // Counted from the start of the text, the datatype is at index 5: two lines skipped in the
        // test above, then a heading, the version and another heading. All three kinds are written
        // as snNucleotide, and only the line after it tells coding data apart. Protein data has no
        // such line.
        EXPECT_EQ(lines[5], "datatype = snNucleotide");
        EXPECT_EQ(lines[6], coding ? "containsCodingNuc = True" : "containsCodingNuc = False");
        // Without rows the settings section is empty.
        EXPECT_EQ(lines.back(), "[ AnalysisSettings ]");
    }
}

TEST(AppOptionsFile, AnUnknownGeneticCodeIsAnError) {
    TAnalysisSettingList rows;
    auto code = std::make_unique<TPickListAnalysisSetting>(1);
    code->Setup("Genetic Code", "Martian,Standard");
    rows.push_back(std::move(code));
    // "Martian" is the first item of the list and no known genetic code, so building the text must
    // raise instead of writing the name.
    EXPECT_THROW(BuildAppOptionsFileText(rows, snCoding, {}), Exception);
    // The pointer was moved into the list, so the row is reached through rows[0]. A row that does
    // not apply gives "Not Applicable" without its name being looked up, and a list without the
    // row gives an empty text.
    rows[0]->SetIsApplicable(false);
    EXPECT_EQ(AppOptionsGeneticCodeTable(rows), "Not Applicable");
    EXPECT_EQ(AppOptionsGeneticCodeTable({}), "");
}

TEST(AppOptionsFile, DamagedDefinitionsAreClearErrors) {
    // An empty set is valid: zero counted rows and none present.
    EXPECT_EQ(Error("{\"Count\": 0}"), "no error");
    // rfind with position 0 can match only at the start, so this tests a prefix. The two prefixes
    // differ: "Failed to parse JSON file" is for text that is not JSON, "failed to parse JSON
    // settings" for JSON whose content is wrong, such as a count that is a string, negative or
    // 1e12.
    EXPECT_EQ(Error("not json").rfind("Failed to parse JSON file", 0), 0u);
    EXPECT_EQ(Error("{\"Count\": \"5\"}").rfind("failed to parse JSON settings", 0), 0u);
    EXPECT_EQ(Error("{\"Count\": -1}").rfind("failed to parse JSON settings", 0), 0u);
    EXPECT_EQ(Error("{\"Count\": 1e12}").rfind("failed to parse JSON settings", 0), 0u);
    // Count 5 with FSettings-3 missing stops there.
    std::string json = "{\"Count\": 5";
    // Count 5 calls for the rows 0 to 4. Row 3 is left out and row 4 is present, so the message
    // must name the gap and not the end of the list.
    for (int i : {0, 1, 2, 4})
        json += ",\"FSettings-" + std::to_string(i) +
                "\": {\"FName\": \"n\", \"FDisplayName\": \"n\", \"FSettingType\": \"stString\", "
                "\"FIsReadOnly\": false, \"FIsApplicable\": true, \"FIndentLevel\": 1, "
                "\"FShortCmdFlag\": \"\", \"FLongCmdFlag\": \"\", \"FStringValue\": \"v\"}";
    json += "}";
    EXPECT_NE(Error(json).find("FSettings-3"), std::string::npos) << Error(json);
    EXPECT_EQ(Error(json).rfind("failed to parse JSON settings", 0), 0u);
    // Error always writes a file first, so the missing one needs a direct call. ADD_FAILURE
    // catches the case where nothing is raised.
    try {
        LoadAppOptionsDefinition("/nonexistent/zelk.json");
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Missing JSON file: /nonexistent/zelk.json");
    }
}

// ---- Option sets that are not what they should be ---------------------------------------

namespace {

// Read once, before the tests run. It is the base for the damaged variants and also the text a
// rewritten copy must equal.
const std::string BuiltInDna =
    ReadFile(fs::path(ZELK_RESOURCES_DIR) / "Private/json/clustal_dna.json");

// The built-in set with one text replaced.
std::string Edited(const std::string& from, const std::string& to) {
    // Works on a copy and replaces only the first occurrence. ASSERT cannot be used in a function
    // that returns a value, so a text that is not found is reported and the set is returned
    // unchanged.
    std::string text = BuiltInDna;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

class HostileOptionSet : public HostileFileTest {};

TEST_P(HostileOptionSet, IsRefusedNamingTheFileAndRowOrReadWhole) {
    const THostileFileCase& c = GetParam();
    const std::string path = (Folder / "clustal_dna_saved.json").string();
    c.Plant(path);
    // An empty Reason marks a case that must be read in full: all 12 rows, with row 1 at 15.00,
    // which the file holds as 1.50000000000000E+001.
    if (c.Reason.empty()) {
        const TAnalysisSettingList rows = LoadAppOptionsDefinition(path);
        ASSERT_EQ(rows.size(), 12u);
        EXPECT_EQ(rows[1]->GetNameValuePair(), "DNAPWGapOpeningPenalty=15.00");
        return;
    }
    try {
        LoadAppOptionsDefinition(path);
        ADD_FAILURE() << "read";
    } catch (const Exception& e) {
        // Messages come in two shapes. With NameFirst the quoted path leads, as in "path" is a
        // folder; otherwise the reason leads and the path follows in brackets. The text is
        // searched for anywhere in the message, so more may follow it.
        const std::string quoted = "\"" + path + "\"";
        const std::string expected =
            c.NameFirst ? quoted + c.Reason
                        : c.Reason + " (in the set of aligner options " + quoted + ")";
        EXPECT_NE(e.Message().find(expected), std::string::npos) << e.Message();
    }
}

// The reasons that begin with a blank or a colon continue the quoted path. The trailing false is
// for cases where the file was opened and its content refused. In FlippedByteInACount the set
// still has its rows 0 to 11 while Count 11 covers only 0 to 10, so row 11 is reported instead of
// being dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileOptionSet,
    ::testing::Values(
        THostileFileCase{
            "Fifo",
            [](const std::string& p) { ASSERT_TRUE(MakeHostileFile(p, THostileFile::Fifo)); },
            " is not a regular file (it is a pipe, socket or device) and cannot be opened as a "
            "set of aligner options."},
        THostileFileCase{
            "DevZero",
            [](const std::string& p) { ASSERT_TRUE(MakeHostileFile(p, THostileFile::DevZero)); },
            " is not a regular file"},
        THostileFileCase{
            "Folder",
            [](const std::string& p) { ASSERT_TRUE(MakeHostileFile(p, THostileFile::Folder)); },
            " is a folder, not a set of aligner options."},
        THostileFileCase{"Bom", [](const std::string& p) { WriteFile(p, WithUtf8Bom(BuiltInDna)); },
                         ""},
        THostileFileCase{"Utf16", [](const std::string& p) { WriteFile(p, AsUtf16(BuiltInDna)); },
                         std::string(": ") + Utf16TextMessage},
        THostileFileCase{
            "CutShort",
            [](const std::string& p) { WriteFile(p, BuiltInDna.substr(0, BuiltInDna.size() / 2)); },
            "Failed to parse JSON file", false},
        THostileFileCase{"FlippedByteInAName",
                         [](const std::string& p) {
                             // The flipped byte lies inside a name, yet the expected failure is
                             // one of parsing, so the message names no row.
                             WriteFile(p, WithByteFlipped(BuiltInDna, BuiltInDna.find("DNAPW")));
                         },
                         "Failed to parse JSON file", false},
        THostileFileCase{"FlippedByteInAValue",
                         [](const std::string& p) {
                             const std::size_t at = BuiltInDna.find("1.50000000000000E+001");
                             // Offset 20 is the last digit of the exponent. Flipping bit 0x08
                             // turns '1' (0x31) into '9' (0x39), so 15 becomes 1.5E+009. The text
                             // is still valid JSON, and only the range check can refuse it.
                             WriteFile(p, WithByteFlipped(BuiltInDna, at + 20, 0x08)); // E+009
                         },
                         "FSettings-1 (\"DNAPWGapOpeningPenalty\"): its value 1500000000.0 is "
                         "above its maximum 100.0",
                         false},
        THostileFileCase{
            "FlippedByteInACount",
            [](const std::string& p) { WriteFile(p, Edited("\"Count\": 12", "\"Count\": 11")); },
            "failed to parse JSON settings: \"FSettings-11\" lies outside \"Count\" (11): the "
            "file holds settings it does not count",
            false},
        THostileFileCase{"ValueFarAboveItsMaximum",
                         [](const std::string& p) {
                             // 1e308 still fits in a double, so the parser accepts it and the
                             // row's maximum of 100.0 is what refuses it.
                             WriteFile(p, Edited("\"FValue\": 1.50000000000000E+001",
                                                 "\"FValue\": 1e308"));
                         },
                         "FSettings-1 (\"DNAPWGapOpeningPenalty\"): its value 1e+308 is above its "
                         "maximum 100.0",
                         false},
        THostileFileCase{"LargerThanTheBound",
                         [](const std::string& p) {
                             WriteFile(p, BuiltInDna);
                             // 17 << 20 is 17 MiB, one more than the bound. truncate lengthens the
                             // file with zero bytes without writing them, so the case costs little
                             // disk space.
                             ASSERT_EQ(::truncate(p.c_str(), 17 << 20), 0); // sparse
                         },
                         " is larger than 16 MiB."}),
    [](const auto& info) { return std::string(info.param.Name); });

// The private copy of a built-in set: a damaged one is told once and written
// anew from the program's copy; one that cannot be written anew raises.
using BuiltInOptionSet = PrivateFolderTest;

TEST_F(BuiltInOptionSet, ADamagedCopyIsToldAndWrittenAnew) {
    TRecordingUI ui;
    const std::string relative = "Private/json/clustal_dna.json";
    const std::string path = GetPrivateFile(relative, true);
    WriteFile(path, Edited("\"FValue\": 1.50000000000000E+001", "\"FValue\": 1e308"));
    // The damaged copy still yields all 12 rows, because the set is read after the file has been
    // replaced by the built-in text.
    EXPECT_EQ(LoadBuiltInOptionSet(relative, path).size(), 12u);
    EXPECT_EQ(ReadFile(path), BuiltInDna);
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    EXPECT_EQ(ui.Dialogs[0].Text,
              "FSettings-1 (\"DNAPWGapOpeningPenalty\"): its value 1e+308 is above its maximum "
              "100.0 (in the set of aligner options \"" +
                  path + "\"). ZELK has written the file anew from its built-in copy.");
    // The second load finds the repaired file, so the number of dialogs stays at one.
    EXPECT_EQ(LoadBuiltInOptionSet(relative, path).size(), 12u);
    EXPECT_EQ(ui.Dialogs.size(), 1u);

    fs::remove(path);
    ASSERT_TRUE(MakeHostileFile(path, THostileFile::Folder));
    // With a file inside, the folder cannot be cleared by a plain remove, so putting a new file in
    // its place has to fail and the load must raise.
    WriteFile(path + "/x", "x");
    try {
        LoadBuiltInOptionSet(relative, path);
        ADD_FAILURE() << "read";
    } catch (const Exception& e) {
        // Only the beginning is compared, since the reason for the failed write follows the last
        // colon.
        EXPECT_EQ(e.Message().rfind("\"" + path +
                                        "\" is a folder, not a set of aligner options. ZELK "
                                        "could not write the file anew from its built-in copy: ",
                                    0),
                  0u)
            << e.Message();
    }
    EXPECT_EQ(ui.Dialogs.size(), 1u); // the dialog tells it
}

// The protein and codon sets as earlier builds wrote them into the private
// folder: their multiple-alignment and global headings shown as "Pairwise
// Alignment". Read now, every heading shows its own name; nothing is told and
// the file stays as the user has it.
TEST_F(BuiltInOptionSet, AnEarlierCopyShowsEachHeadingUnderItsOwnName) {
    TRecordingUI ui;
    for (const char* set : {"clustal_amino", "clustal_codons"}) {
        SCOPED_TRACE(set);
        const std::string relative = std::string("Private/json/") + set + ".json";
        const std::string path = GetPrivateFile(relative, true);
        std::string earlier = ReadFile(path);
        for (const std::string heading : {"Multiple Alignment", "Global Options"}) {
            const std::string from = "\"FDisplayName\": \"" + heading + "\"";
            // Guards the replace below, which would throw if given npos as its position.
            ASSERT_NE(earlier.find(from), std::string::npos);
            earlier.replace(earlier.find(from), from.size(),
                            "\"FDisplayName\": \"Pairwise Alignment\"");
        }
        WriteFile(path, earlier);
        std::vector<std::string> headings;
        // The rows are picked by Name, which the edit left alone, and collected by DisplayName,
        // which it changed. After the edit all three headings in the file read "Pairwise
        // Alignment", so only the name can tell them apart.
        for (const auto& row : LoadBuiltInOptionSet(relative, path))
            if (row->Name() == "Pairwise Alignment" || row->Name() == "Multiple Alignment" ||
                row->Name() == "Global Options")
                headings.push_back(row->DisplayName());
        EXPECT_EQ(headings, (std::vector<std::string>{"Pairwise Alignment", "Multiple Alignment",
                                                      "Global Options"}));
        // The corrected headings exist only in the rows that were read; the file must not be
        // written again.
        EXPECT_EQ(ReadFile(path), earlier);
    }
    EXPECT_TRUE(ui.Dialogs.empty());
}

} // namespace

} // namespace zelk
