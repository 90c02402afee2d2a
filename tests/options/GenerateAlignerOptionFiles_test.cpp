// The generators of the six built-in aligner option sets: each generated
// file is byte for byte the committed one, and the option-definition text
// writes floats in the exponent form of the files.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "core/ZelkUtils_NV.h"
#include "options/GenerateAlignerOptionFiles.h"
#include "options/MAnalysisSettings.h"
#include "tests/support/FileBytes.h"

namespace zelk {

namespace {

namespace fs = std::filesystem;

// One option set in two forms: Generate writes it into a folder and returns the path, Build gives
// the same set in memory. Name is both the file name without its extension and the name of the
// test case.
struct TGeneratedSet {
    const char* Name;
    std::function<std::string(const std::string&)> Generate;
    std::function<nlohmann::ordered_json()> Build;
};
// Without this googletest would print the raw bytes of the two std::function members.
void PrintTo(const TGeneratedSet& c, std::ostream* os) {
    *os << c.Name;
}

// The test asserts that this text is not empty before comparing, so that two empty texts cannot
// pass as equal.
std::string Committed(const std::string& name) {
    return ReadFile(std::string(ZELK_RESOURCES_DIR) + "/Private/json/" + name + ".json");
}

class GeneratedOptionSet : public ::testing::TestWithParam<TGeneratedSet> {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X in place, which is why it needs a string it can write to.
        // Each test thus gets a folder of its own.
        std::string tmpl = (fs::temp_directory_path() / "zelk-optionsets-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        // Set only once the folder exists. If mkdtemp fails the test body is skipped and Folder
        // stays empty, so TearDown has nothing to remove.
        Folder = tmpl;
    }
    void TearDown() override {
        // With an error code remove_all does not throw for file system errors, so a leftover
        // folder does not fail the test.
        std::error_code ec;
        fs::remove_all(Folder, ec);
    }
    std::string Folder;
};

TEST_P(GeneratedOptionSet, IsTheCommittedFileByteForByte) {
    const TGeneratedSet& set = GetParam();
    const std::string committed = Committed(set.Name);
    ASSERT_FALSE(committed.empty()) << set.Name;
    const std::string path = set.Generate(Folder);
    EXPECT_EQ(path, Folder + "/" + set.Name + ".json");
    const std::string generated = ReadFile(path);
    // Settings, their order, values and number forms: the whole text.
    EXPECT_EQ(generated, committed);
    // Compares values and not their spelling, which the text comparison above covers. It ties the
    // set in memory to the committed file without going through the writer.
    EXPECT_EQ(set.Build(), nlohmann::ordered_json::parse(committed));
    // The descriptions the settings were built with are not written.
    EXPECT_EQ(generated.find("FDescription"), std::string::npos);
    EXPECT_EQ(generated.find("The penalty"), std::string::npos);
    // Generating again replaces the file with the same text.
    set.Generate(Folder);
    EXPECT_EQ(ReadFile(path), committed);
}

// The generator lets googletest use Name as the test's suffix, so a name may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    BuiltIn, GeneratedOptionSet,
    ::testing::Values(
        TGeneratedSet{"muscle_dna", GenerateMuscleDnaOptionFile, MuscleDnaOptionSet},
        TGeneratedSet{"muscle_codons", GenerateMuscleCodonsOptionFile, MuscleCodonsOptionSet},
        TGeneratedSet{"muscle_amino", GenerateMuscleAminoOptionFile, MuscleAminoOptionSet},
        TGeneratedSet{"clustal_dna", GenerateClustalDnaOptionFile, ClustalDnaOptionSet},
        TGeneratedSet{"clustal_codons", GenerateClustalCodonsOptionFile, ClustalCodonsOptionSet},
        TGeneratedSet{"clustal_amino", GenerateClustalAminoOptionFile, ClustalAminoOptionSet}),
    [](const ::testing::TestParamInfo<TGeneratedSet>& info) { return info.param.Name; });

TEST(GeneratedOptionSets, TheGeneticCodeAndNegativeMatrixRows) {
    const auto codons = MuscleCodonsOptionSet();
    EXPECT_EQ(codons["Count"], 12);
    EXPECT_EQ(codons["FSettings-8"]["FName"], "Genetic Code");
    EXPECT_EQ(codons["FSettings-8"]["FValue"], "Standard");
    // The index counts from zero, so "Standard" is the first item of the list.
    EXPECT_EQ(codons["FSettings-8"]["FItemIndex"], 0);

    const auto amino = ClustalAminoOptionSet();
    const auto dna = ClustalDnaOptionSet();
    EXPECT_EQ(amino["Count"], 15);
    // Goes through the rows by number, 0 to Count - 1, because a row's name is inside it and not
    // its key. The value is read as a string, and get throws for a number, so it suits only rows
    // with text values. "(none)" means that no row has the name.
    const auto valueOf = [](const nlohmann::ordered_json& set, const std::string& name) {
        for (std::size_t i = 0; i < set["Count"].get<std::size_t>(); ++i) {
            const auto& s = set["FSettings-" + std::to_string(i)];
            if (s["FName"] == name)
                return s["FValue"].get<std::string>();
        }
        return std::string("(none)");
    };
    // The protein set must not have a genetic code row at all, while the codon set has one.
    EXPECT_EQ(valueOf(amino, "Genetic Code"), "(none)");
    EXPECT_EQ(valueOf(amino, "UseNegativeMatrix"), "OFF");
    EXPECT_EQ(valueOf(dna, "UseNegativeMatrix"), "ON");
    EXPECT_EQ(valueOf(ClustalCodonsOptionSet(), "Genetic Code"), "Standard");
}

TEST(GeneratedOptionSets, AFolderThatCannotHoldTheFileIsReported) {
    const std::string folder = (fs::temp_directory_path() / "zelk-no-such-folder-59").string();
    std::error_code ec;
    // Removes anything left under this name, since the test depends on the folder not existing.
    fs::remove_all(folder, ec);
    try {
        GenerateClustalDnaOptionFile(folder);
        ADD_FAILURE() << "written";
    } catch (const Exception& e) {
        const std::string expected = "Unable to write file " + folder + "/clustal_dna.json: ";
        // Only the start is compared: the system's reason follows the colon and may differ between
        // machines.
        EXPECT_EQ(e.Message().substr(0, expected.size()), expected) << e.Message();
    }
    // The generator must report the missing folder and not create it.
    EXPECT_FALSE(fs::exists(folder));
}

TEST(SettingsDefinitionText, WritesTheLayoutAndNumberFormsOfTheOptionFiles) {
    // An ordered object keeps the keys as inserted, which the comparison with a fixed text needs.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["MUSCLE Settings"] = "say \"DNA\"";
    j["Count"] = 2;
    // Whether a number is stored as a float decides its form: 2048 is an integer and stays plain,
    // while 0.0 gets the full exponent form. That form has 14 decimals and an exponent of at least
    // three digits, so 6.02e23 becomes 6.02000000000000E+023.
    j["Values"] = {{"small", 0.1},   {"zero", 0.0},    {"low", -2147483648.0},
                   {"tiny", 1e-300}, {"big", 6.02e23}, {"negative", -6.66},
                   {"whole", 2048},  {"flag", true},   {"empty", nlohmann::ordered_json::object()}};
    j["List"] = nlohmann::ordered_json::array({1, 2.5});
    // The layout counts as well: four blanks for each level, CRLF after every line including the
    // last, and an empty object kept on one line as {}.
    EXPECT_EQ(SettingsDefinitionText(j), "{\r\n"
                                         "    \"MUSCLE Settings\": \"say \\\"DNA\\\"\",\r\n"
                                         "    \"Count\": 2,\r\n"
                                         "    \"Values\": {\r\n"
                                         "        \"small\": 1.00000000000000E-001,\r\n"
                                         "        \"zero\": 0.00000000000000E+000,\r\n"
                                         "        \"low\": -2.14748364800000E+009,\r\n"
                                         "        \"tiny\": 1.00000000000000E-300,\r\n"
                                         "        \"big\": 6.02000000000000E+023,\r\n"
                                         "        \"negative\": -6.66000000000000E+000,\r\n"
                                         "        \"whole\": 2048,\r\n"
                                         "        \"flag\": true,\r\n"
                                         "        \"empty\": {}\r\n"
                                         "    },\r\n"
                                         "    \"List\": [\r\n"
                                         "        1,\r\n"
                                         "        2.50000000000000E+000\r\n"
                                         "    ]\r\n"
                                         "}\r\n");
    // Read back, the numbers are the same.
    EXPECT_EQ(nlohmann::ordered_json::parse(SettingsDefinitionText(j)), j);
}

} // namespace

} // namespace zelk
