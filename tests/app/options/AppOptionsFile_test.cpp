/*
 * Checks how a list of analysis settings becomes the lines of an options text, and how a JSON
 * definition is accepted or refused. The writer is tested in memory: rows built here go to
 * BuildAppOptionsFileText, and the returned lines are compared. The loader reads from disk, so
 * Error writes the JSON to a temporary file, calls LoadAppOptionsDefinition and hands back the
 * resulting message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/options/AppOptionsFile.h"
#include "core/ZelkUtils_NV.h"
#include "tests/support/FileBytes.h"

namespace zelk {

namespace fs = std::filesystem;

namespace {

std::unique_ptr<TAnalysisSetting> IntegerRow(const std::string& name, std::int32_t value) {
    auto row = std::make_unique<TIntegerAnalysisSetting>(1);
    row->SetName(name);
    row->SetValue(value);
    return row;
}

// Turns the loader's outcome into one string, so that acceptance and refusal are compared alike.
// Calls reuse one path and so must run in turn.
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
    // The first two lines are not compared. The longest name, "bb", sets the key width to 2, so
    // "a" gets one extra blank; the value 1 likewise takes the width of 22.
    const std::vector<std::string> tail(lines.begin() + 2, lines.end());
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
    EXPECT_THROW(BuildAppOptionsFileText(rows, snCoding, {}), Exception);
    // The pick list was moved into rows, so code is null by now and the row is reached through the
    // list. Once it is not applicable, its unknown name no longer causes an error.
    rows[0]->SetIsApplicable(false);
    EXPECT_EQ(AppOptionsGeneticCodeTable(rows), "Not Applicable");
    EXPECT_EQ(AppOptionsGeneticCodeTable({}), "");
}

TEST(AppOptionsFile, DamagedDefinitionsAreClearErrors) {
    EXPECT_EQ(Error("{\"Count\": 0}"), "no error");
    // Searching backwards from position 0 can match only at the start, so 0u means that the
    // message begins with this text.
    EXPECT_EQ(Error("not json").rfind("Failed to parse JSON file", 0), 0u);
    EXPECT_EQ(Error("{\"Count\": \"5\"}").rfind("failed to parse JSON settings", 0), 0u);
    EXPECT_EQ(Error("{\"Count\": -1}").rfind("failed to parse JSON settings", 0), 0u);
    EXPECT_EQ(Error("{\"Count\": 1e12}").rfind("failed to parse JSON settings", 0), 0u);
    // Count 5 with FSettings-3 missing stops there.
    std::string json = "{\"Count\": 5";
    // Index 3 is the only gap; entry 4 is there, so the loader has to go by Count and name the key
    // it lacks.
    for (int i : {0, 1, 2, 4})
        json += ",\"FSettings-" + std::to_string(i) +
                "\": {\"FName\": \"n\", \"FDisplayName\": \"n\", \"FSettingType\": \"stString\", "
                "\"FIsReadOnly\": false, \"FIsApplicable\": true, \"FIndentLevel\": 1, "
                "\"FShortCmdFlag\": \"\", \"FLongCmdFlag\": \"\", \"FStringValue\": \"v\"}";
    json += "}";
    EXPECT_NE(Error(json).find("FSettings-3"), std::string::npos) << Error(json);
    EXPECT_EQ(Error(json).rfind("failed to parse JSON settings", 0), 0u);
    try {
        LoadAppOptionsDefinition("/nonexistent/zelk.json");
        // Reached only when nothing was thrown; without it a silent return would pass.
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Missing JSON file: /nonexistent/zelk.json");
    }
}

} // namespace zelk
