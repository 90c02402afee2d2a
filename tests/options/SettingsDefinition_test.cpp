/*
 * Checks how settings definitions are turned into JSON text and read back. The first tests build a
 * two-setting document in memory, round-trip it, then damage one part at a time and compare the
 * whole error message. The later ones load the six built-in option files from the resources
 * directory and check their line ends, setting order, flags and values, and that writing them back
 * loses nothing. The expected names, counts and messages are literal, so a change to a resource
 * file or a message has to be made here too.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/ZelkUtils_NV.h"
#include "options/MAnalysisSettings.h"
#include "tests/support/FileBytes.h"

namespace zelk {

namespace {

using Strings = std::vector<std::string>;

// Turns the outcome of a read into a string, so a test can compare it in one line. If nothing is
// thrown, the marker text comes back and matches no expected message. Only Exception is caught;
// another exception type escapes and fails the test itself.
std::string DefinitionMessage(const std::string& text) {
    try {
        ReadSettingsDefinition(text);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no exception)";
}

// A small definition of two settings, written by ToJson.
nlohmann::ordered_json TwoSettings() {
    // The constructor arguments 0 and 1 equal the positions in the list, in line with the keys
    // FSettings-0 and FSettings-1 that the tests look up.
    TAnalysisSettingList list;
    auto heading = std::make_unique<TStringAnalysisSetting>(0);
    heading->Setup("Heading", "====================");
    list.push_back(std::move(heading));
    auto i = std::make_unique<TIntegerAnalysisSetting>(1);
    i->SetName("Cutoff");
    // No bounds are set here, so the class's defaults apply. The range cases below count on them
    // being 0 and 100: 30 is accepted, while 101 and -1 are refused.
    i->SetValue(30);
    list.push_back(std::move(i));
    // The first argument becomes the key of the first member and the second its value, giving
    // "MUSCLE Settings": "DNA" ahead of Count.
    return SettingsDefinitionToJson("MUSCLE Settings", "DNA", list);
}

TEST(SettingsDefinition, WritesTitleCountAndSettingsInOrderAndReadsThemBack) {
    const auto j = TwoSettings();
    Strings keys;
    // ordered_json keeps members in the order they were inserted, so this loop sees the order in
    // which they were written. A plain json object would sort the keys and hide a wrong order.
    for (const auto& item : j.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (Strings{"MUSCLE Settings", "Count", "FSettings-0", "FSettings-1"}));
    const auto back = ReadSettingsDefinition(j.dump(4));
    // ASSERT rather than EXPECT, since the next lines index the vector and must not run on a
    // shorter one.
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]->Name(), "Heading");
    EXPECT_EQ(back[1]->GetNameValuePair(), "Cutoff=30");
    // The title is optional, and Count 0 is an empty definition.
    EXPECT_TRUE(ReadSettingsDefinition("{\"Count\": 0}").empty());
}

// One way to damage the document. Name is also used as the suffix of the generated test, so it has
// to be unique and free of spaces and punctuation. Break edits the document in place, and Message
// must equal the error text in full, not just a part of it.
struct TBrokenCase {
    const char* Name;
    std::function<void(nlohmann::ordered_json&)> Break;
    const char* Message;
};
// GoogleTest finds this overload through the argument's namespace, so it must stay beside the
// type. Without it a failing case would be shown as raw bytes instead of its name.
void PrintTo(const TBrokenCase& c, std::ostream* os) {
    *os << c.Name;
}

class BrokenDefinition : public testing::TestWithParam<TBrokenCase> {};

// Each case starts from a newly built document, so damage never carries over. The edited document
// goes through dump(), which escapes control characters. A name with byte 0x01 therefore arrives
// as valid JSON, and it is the check on the setting that refuses it, not the parser.
TEST_P(BrokenDefinition, GivesAClearError) {
    auto j = TwoSettings();
    GetParam().Break(j);
    EXPECT_EQ(DefinitionMessage(j.dump()), GetParam().Message);
}

// The upper limit 4 in the Count messages matches the four members of the document: title, Count
// and two settings. A Count of 3 is thus within range and fails only when FSettings-2 is looked
// up, while a Count of 1 leaves FSettings-1 uncounted. With FMin at 200 the value 30 is also too
// low, yet the message names the bounds, so those are compared first.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenDefinition,
    testing::Values(
        TBrokenCase{"MissingCount", [](auto& j) { j.erase("Count"); },
                    "failed to parse JSON settings: \"Count\" is missing or not a number"},
        TBrokenCase{"CountAsText", [](auto& j) { j["Count"] = "2"; },
                    "failed to parse JSON settings: \"Count\" is missing or not a number"},
        TBrokenCase{"NegativeCount", [](auto& j) { j["Count"] = -1; },
                    "failed to parse JSON settings: \"Count\" is -1, not a number of settings "
                    "from 0 to 4"},
        TBrokenCase{"HugeCount", [](auto& j) { j["Count"] = 1000000000000LL; },
                    "failed to parse JSON settings: \"Count\" is 1000000000000, not a number of "
                    "settings from 0 to 4"},
        TBrokenCase{"FractionalCount", [](auto& j) { j["Count"] = 1.5; },
                    "failed to parse JSON settings: \"Count\" is 1.5, not a number of settings "
                    "from 0 to 4"},
        TBrokenCase{"CountPastTheSettings", [](auto& j) { j["Count"] = 3; },
                    "failed to parse JSON settings: \"FSettings-2\" is missing or not an object"},
        TBrokenCase{"MissingSetting", [](auto& j) { j.erase("FSettings-0"); },
                    "failed to parse JSON settings: \"FSettings-0\" is missing or not an object"},
        TBrokenCase{"SettingNotAnObject", [](auto& j) { j["FSettings-1"] = 5; },
                    "failed to parse JSON settings: \"FSettings-1\" is missing or not an object"},
        TBrokenCase{"WrongValueType", [](auto& j) { j["FSettings-1"]["FValue"] = "30"; },
                    "FSettings-1: missing FValue"},
        TBrokenCase{"WrongSettingType",
                    [](auto& j) { j["FSettings-1"]["FSettingType"] = "stFloat"; },
                    "FSettings-1: missing precision value"},
        TBrokenCase{"UnknownSettingType",
                    [](auto& j) { j["FSettings-0"]["FSettingType"] = "stText"; },
                    "FSettings-0: Failed to load analysis setting from JSON"},
        TBrokenCase{"NotAnObject",
                    [](auto& j) {
                        // Replaces the whole document with the array [1,2]. That is valid JSON but
                        // no object, and it gives the same message as text that does not parse at
                        // all.
                        j = nlohmann::ordered_json::array({1, 2});
                    },
                    "Failed to parse JSON file"},
        TBrokenCase{
            "CountBelowTheSettings", [](auto& j) { j["Count"] = 1; },
            "failed to parse JSON settings: \"FSettings-1\" lies outside \"Count\" (1): the "
            "file holds settings it does not count"},
        TBrokenCase{
            "SettingOfNoIndex", [](auto& j) { j["FSettings-x"] = j["FSettings-0"]; },
            "failed to parse JSON settings: \"FSettings-x\" lies outside \"Count\" (2): the "
            "file holds settings it does not count"},
        TBrokenCase{"SettingWithALeadingZero",
                    [](auto& j) { j["FSettings-01"] = j["FSettings-1"]; },
                    "failed to parse JSON settings: \"FSettings-01\" lies outside \"Count\" (2): "
                    "the file holds settings it does not count"},
        TBrokenCase{"ValueAboveTheMaximum", [](auto& j) { j["FSettings-1"]["FValue"] = 101; },
                    "FSettings-1 (\"Cutoff\"): its value 101 is above its maximum 100"},
        TBrokenCase{"ValueBelowTheMinimum", [](auto& j) { j["FSettings-1"]["FValue"] = -1; },
                    "FSettings-1 (\"Cutoff\"): its value -1 is below its minimum 0"},
        TBrokenCase{"MinimumAboveTheMaximum", [](auto& j) { j["FSettings-1"]["FMin"] = 200; },
                    "FSettings-1 (\"Cutoff\"): its minimum 200 is above its maximum 100"},
        TBrokenCase{"FloatFarAboveTheMaximum",
                    [](auto& j) {
                        // A whole setting of another type takes the place of the integer one.
                        // SetValue has to let 1e308 through unclamped for the message to quote it;
                        // the maximum of 100.0 is the float type's default.
                        TFloatAnalysisSetting gap(1);
                        gap.SetName("Gap");
                        gap.SetValue(1e308);
                        j["FSettings-1"] = gap.ToJson();
                    },
                    "FSettings-1 (\"Gap\"): its value 1e+308 is above its maximum 100.0"},
        TBrokenCase{"FloatMinimumAboveTheMaximum",
                    [](auto& j) {
                        TFloatAnalysisSetting gap(1);
                        gap.SetName("Gap");
                        // The setters accept bounds in the wrong order, and ToJson writes them as
                        // they are, so the error arises only on reading. No value can lie between
                        // 5.5 and 0.5, and the message blames the bounds rather than the value.
                        gap.SetMin(5.5);
                        gap.SetMax(0.5);
                        j["FSettings-1"] = gap.ToJson();
                    },
                    "FSettings-1 (\"Gap\"): its minimum 5.5 is above its maximum 0.5"},
        TBrokenCase{"ControlByteInTheName",
                    [](auto& j) { j["FSettings-1"]["FName"] = "Cut\x01off"; },
                    "FSettings-1: its name holds the byte 0x01, a control character"},
        TBrokenCase{"ControlByteInTheDisplayName",
                    [](auto& j) { j["FSettings-1"]["FDisplayName"] = "Cut\toff"; },
                    "FSettings-1 (\"Cutoff\"): its display name holds the byte 0x09, a control "
                    "character"},
        TBrokenCase{"LineBreakInTheValue",
                    [](auto& j) { j["FSettings-0"]["FStringValue"] = "==\n[ ProcessTypes ]"; },
                    "FSettings-0 (\"Heading\"): its value holds the byte 0x0A, a control "
                    "character"}),
    [](const testing::TestParamInfo<TBrokenCase>& info) { return info.param.Name; });

// Covers empty text and an object cut off after a comma. Both must surface as the project's own
// Exception, because DefinitionMessage would not catch the JSON library's error type.
TEST(SettingsDefinition, TextThatIsNoJsonFailsToParse) {
    EXPECT_EQ(DefinitionMessage(""), "Failed to parse JSON file");
    EXPECT_EQ(DefinitionMessage("{\"Count\": 1, "), "Failed to parse JSON file");
}

// ---- The six built-in aligner option sets ---------------------------------------------

struct TOptionSet {
    // File name without its extension, and also the suffix of the generated test.
    const char* Name;
    // Text expected under the "MUSCLE Settings" key. The Clustal files use that same key, and all
    // three of them hold "DNA" there, the amino acid set included.
    const char* Kind;
    // Names expected in file order, with the heading rows counted as settings.
    Strings Settings;
};
void PrintTo(const TOptionSet& c, std::ostream* os) {
    *os << c.Name;
}

std::string OptionSetPath(const TOptionSet& set) {
    return std::string(ZELK_RESOURCES_DIR) + "/Private/json/" + set.Name + ".json";
}

// The longest of the MUSCLE lists, with 12 names. The other two are derived from it with Without:
// 10 names for muscle_dna and 11 for muscle_amino. A name added here therefore reaches all three
// sets.
const Strings MuscleCodons = {"Gap Penalties",
                              "Gap Open",
                              "Gap Extend",
                              "Hydrophobicity Multiplier",
                              "Memory/Iterations",
                              "Max Memory in MB",
                              "Max Iterations",
                              "Advanced Options",
                              "Genetic Code",
                              "Cluster Method (Iterations 1,2)",
                              "Cluster Method (Other Iterations)",
                              "Min Diag Length (Lambda)"};
// Names are compared exactly with those in the files, so their spelling has to stay as it is
// there. The amino acid set is this list less "Genetic Code", 15 names instead of 16.
const Strings ClustalCodons = {
    "Pairwise Alignment",    "ProteinPWGapOpeningPenalty", "ProteinPWGapExtensionPenalty",
    "Multiple Alignment",    "ProteinMAGapOpeningPenalty", "ProteinMAGapExtensionPenalty",
    "Global Options",        "ProteinWeightMatrix",        "Residue-specificPenalties",
    "HydrophillicPenalties", "GapSeperationDistance",      "EndGapSeperation",
    "Genetic Code",          "UseNegativeMatrix",          "DelayDivergentCutoff",
    "KeepPredefinedGaps"};

// The list is taken by value, so the shared constant stays whole. A name that does not occur
// leaves the copy unchanged without any error, so a misspelt one shows up only as a failed
// comparison of names.
Strings Without(Strings names, const std::string& name) {
    std::erase(names, name);
    return names;
}

// Carries only the parameter. Its tests run under the prefix BuiltIn/, which keeps them apart from
// the plain tests further down that use the same suite name.
class AlignerOptionSet : public testing::TestWithParam<TOptionSet> {};

TEST_P(AlignerOptionSet, ParsesWithItsSettingsInOrderAndRoundTrips) {
    const auto& set = GetParam();
    const std::string text = ReadFile(OptionSetPath(set));
    // Stops on an empty text: text.size() - 3 below would wrap round to a huge offset and substr
    // would throw. The path is printed to show which file was meant.
    ASSERT_FALSE(text.empty()) << OptionSetPath(set);
    // Byte for byte: CR LF lines, no blank or stray bytes around the object.
    EXPECT_EQ(text.substr(0, 3), "{\r\n");
    // The text has to end with the closing brace and exactly one CR LF.
    EXPECT_EQ(text.substr(text.size() - 3), "}\r\n");
    EXPECT_EQ(text.find("\n\n"), std::string::npos);
    // A space right before a carriage return would be trailing blank space on a line.
    EXPECT_EQ(text.find(" \r"), std::string::npos);
    // Visits each line feed and looks at the byte before it. ASSERT ends the test at the first bad
    // one, so a file saved with bare line feeds gives one failure and not one per line.
    for (std::size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1))
        ASSERT_EQ(text[i - 1], '\r') << "line feed without carriage return at " << i;

    // Parsed separately from ReadSettingsDefinition, to have the plain document to compare the
    // rewritten one with.
    const auto file = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(file["MUSCLE Settings"], set.Kind);
    EXPECT_EQ(file["Count"], set.Settings.size());

    const auto settings = ReadSettingsDefinition(text);
    Strings names;
    for (const auto& s : settings)
        names.push_back(s->Name());
    EXPECT_EQ(names, set.Settings);
    for (const auto& s : settings) {
        EXPECT_TRUE(s->IsApplicable()) << s->Name();
        // String settings serve as headings in these files: not indented, read-only and filled
        // with a row of equals signs. The remaining types sit one level below them and can be
        // edited.
        EXPECT_EQ(s->IndentLevel(), s->GetSettingType() == stString ? 0 : 1) << s->Name();
        EXPECT_EQ(s->IsReadOnly(), s->GetSettingType() == stString) << s->Name();
        if (s->GetSettingType() == stString) {
            EXPECT_EQ(s->GetValueText(), "====================");
        }
    }

    // Written back with ToJson: the same document apart from the number
    // texts, and the same settings when read again.
    const auto written = SettingsDefinitionToJson("MUSCLE Settings", set.Kind, settings);
    // Equality in the JSON library treats 1 and 1.0 as the same number. The comparison of the
    // dumped texts on the next line also catches an integer that was written back as a float, or
    // the reverse.
    EXPECT_EQ(written, file);
    EXPECT_EQ(written.dump(), file.dump());
    const auto again = ReadSettingsDefinition(written.dump(4));
    // Guards the loop below, which indexes both vectors with the same i.
    ASSERT_EQ(again.size(), settings.size());
    for (std::size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i]->ToJson(), settings[i]->ToJson()) << i;
}

// For the MUSCLE sets, the two lists that differ from MuscleCodons drop what does not apply: DNA
// has neither the hydrophobicity multiplier nor a genetic code, and amino acids have no genetic
// code.
INSTANTIATE_TEST_SUITE_P(
    BuiltIn, AlignerOptionSet,
    testing::Values(
        TOptionSet{"muscle_dna", "DNA",
                   Without(Without(MuscleCodons, "Hydrophobicity Multiplier"), "Genetic Code")},
        TOptionSet{"muscle_codons", "cDNA", MuscleCodons},
        TOptionSet{"muscle_amino", "Amino Acids", Without(MuscleCodons, "Genetic Code")},
        TOptionSet{"clustal_dna",
                   "DNA",
                   {"Pairwise Alignment", "DNAPWGapOpeningPenalty", "DNAPWGapExtensionPenalty",
                    "Multiple Alignment", "DNAMAGapOpeningPenalty", "DNAMAGapExtensionPenalty",
                    "Global Options", "DNA Weight Matrix", "TransitionWeightNEdit",
                    "UseNegativeMatrix", "DelayDivergentCutoff", "KeepPredefinedGaps"}},
        TOptionSet{"clustal_codons", "DNA", ClustalCodons},
        TOptionSet{"clustal_amino", "DNA", Without(ClustalCodons, "Genetic Code")}),
    [](const testing::TestParamInfo<TOptionSet>& info) { return info.param.Name; });

// The settings of one built-in set by name, as ToJson writes them.
nlohmann::ordered_json SettingOf(const char* setName, const std::string& name) {
    // The file is read and parsed again on each call, so changes a caller makes to the result
    // cannot reach another test.
    const std::string text =
        ReadFile(std::string(ZELK_RESOURCES_DIR) + "/Private/json/" + setName + ".json");
    for (const auto& s : ReadSettingsDefinition(text))
        if (s->Name() == name)
            return s->ToJson();
    // An unknown name gives a JSON null. The last test uses that to show that a set lacks a
    // setting.
    return {};
}

TEST(AlignerOptionSet, NumbersInTheFilesAreInExponentFormAndWrittenBackShort) {
    const std::string text =
        ReadFile(std::string(ZELK_RESOURCES_DIR) + "/Private/json/muscle_dna.json");
    // Searched in the raw text, because the notation of a number is lost once it is parsed.
    EXPECT_NE(text.find("\"FIncrement\": 1.00000000000000E-001,"), std::string::npos);
    EXPECT_NE(text.find("\"FMin\": -2.14748364800000E+009,"), std::string::npos);
    const auto gapOpen = SettingOf("muscle_dna", "Gap Open");
    // 1.00000000000000E-001 is parsed to the double 0.1 and dumped in its shortest form. Whole
    // doubles keep a ".0", as in -2147483648.0, while integer settings such as FMax of the memory
    // limit have none.
    EXPECT_EQ(gapOpen["FIncrement"].dump(), "0.1");
    EXPECT_EQ(gapOpen["FMin"].dump(), "-2147483648.0");
    EXPECT_EQ(gapOpen["FValue"].dump(), "-1.0");
    EXPECT_EQ(SettingOf("clustal_dna", "DNAPWGapExtensionPenalty")["FValue"].dump(), "6.66");
    EXPECT_EQ(SettingOf("muscle_amino", "Max Memory in MB")["FMax"].dump(), "2147483647");
}

TEST(AlignerOptionSet, TypedRowsCarryTheirDefaultsBoundsAndFlags) {
    const auto maxMb = SettingOf("muscle_dna", "Max Memory in MB");
    EXPECT_EQ(maxMb["FLongCmdFlag"], "-maxmb");
    EXPECT_EQ(maxMb["FValue"], 2048);
    EXPECT_EQ(maxMb["FMin"], 256);
    EXPECT_EQ(maxMb["FIncrement"], 256);
    const auto diag = SettingOf("muscle_codons", "Min Diag Length (Lambda)");
    // This flag is stored as the short form and the long one is empty, the other way round from
    // the rows that carry only a long flag here.
    EXPECT_EQ(diag["FShortCmdFlag"], "-diaglength");
    EXPECT_EQ(diag["FLongCmdFlag"], "");
    const auto hydro = SettingOf("muscle_amino", "Hydrophobicity Multiplier");
    EXPECT_EQ(hydro["FValue"], 1.2);
    EXPECT_EQ(hydro["FLongCmdFlag"], "-hydrofactor");
    const auto cluster = SettingOf("muscle_dna", "Cluster Method (Other Iterations)");
    // The two lists run in parallel and FItemIndex selects from both: index 0 gives the value
    // "UPGMA" and the flag "-cluster2 upgma". Reordering one list alone would pair a method with
    // another's flag.
    EXPECT_EQ(cluster["FPickListString"], "UPGMA, UPGMB, Neighbor Joining");
    EXPECT_EQ(cluster["FLongCmdFlagPickList"],
              "-cluster2 upgma, -cluster2 upgmb, -cluster2 neighborjoining");
    EXPECT_EQ(cluster["FLongCmdFlag"], "-cluster2 upgma");
    EXPECT_EQ(cluster["FItemIndex"], 0);
    EXPECT_EQ(cluster["FValue"], "UPGMA");
    const auto weight = SettingOf("clustal_dna", "DNA Weight Matrix");
    // The display name may differ from the name: here it drops the spaces. Lookups in these tests
    // go by FName.
    EXPECT_EQ(weight["FDisplayName"], "DNAWeightMatrix");
    EXPECT_EQ(SettingOf("clustal_amino", "Global Options")["FDisplayName"], "Global Options");
    EXPECT_EQ(SettingOf("clustal_dna", "Global Options")["FDisplayName"], "Global Options");
    EXPECT_EQ(SettingOf("clustal_dna", "TransitionWeightNEdit")["FMax"], 1.0);
}

// Every ClustalW set shows its three headings under their own names, so the
// pairwise gap penalties can be told from the multiple-alignment ones.
TEST(AlignerOptionSet, ClustalSetsShowTheirThreeHeadings) {
    // Nine checks, three headings in each of three files. The set name is added to the failure
    // text because the heading alone does not tell the file.
    for (const char* set : {"clustal_dna", "clustal_codons", "clustal_amino"})
        for (const char* heading : {"Pairwise Alignment", "Multiple Alignment", "Global Options"})
            EXPECT_EQ(SettingOf(set, heading)["FDisplayName"], heading) << set;
}

TEST(AlignerOptionSet, GeneticCodeAndNegativeMatrixRows) {
    const std::string text =
        ReadFile(std::string(ZELK_RESOURCES_DIR) + "/Private/json/muscle_codons.json");
    const auto settings = ReadSettingsDefinition(text);
    // The rows below are reached by position, so the count is settled first. Index 8 is the place
    // of "Genetic Code" in MuscleCodons.
    ASSERT_EQ(settings.size(), 12u);
    EXPECT_EQ(settings[8]->Name(), "Genetic Code");
    EXPECT_EQ(settings[8]->GetValueText(), "Standard");
    // The cast is not checked at run time and rests on row 8 being a pick-list setting. If the
    // order of the file changes, the index has to change with it.
    auto& code = static_cast<TPickListAnalysisSetting&>(*settings[8]);
    const auto items = code.GetPickListItems();
    ASSERT_EQ(items.size(), 24u);
    EXPECT_EQ(items[1], "Vertebrate Mitochondrial");
    EXPECT_EQ(items[22], "Scenedesmus obliquus Mitochondrial");
    EXPECT_EQ(items[23], "Thraustochytrium Mitochondrial");
    // The cluster methods are listed as "UPGMA, UPGMB, Neighbor Joining", but this list has no
    // comma followed by a space and still yields 24 items. Splitting must therefore not depend on
    // that space.
    EXPECT_EQ(code.PickListString().find(", "), std::string::npos);
    EXPECT_EQ(SettingOf("clustal_codons", "Genetic Code")["FDisplayName"], "Genetic Code Table");

    EXPECT_EQ(SettingOf("clustal_amino", "UseNegativeMatrix")["FValue"], "OFF");
    EXPECT_EQ(SettingOf("clustal_dna", "UseNegativeMatrix")["FValue"], "ON");
    // Null means that no setting of this name was found, which agrees with the shortened list for
    // clustal_amino.
    EXPECT_TRUE(SettingOf("clustal_amino", "Genetic Code").is_null());
}

} // namespace

} // namespace zelk
