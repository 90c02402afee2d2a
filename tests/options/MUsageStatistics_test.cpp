/*
 * Follows usage counters from a settings line or event, through its key, to the sorted text file
 * in a temporary home. UsageKeyOfLine makes the key, IsExcludedUsageKey holds some keys back, and
 * TUsageStatistics does the counting. Recording depends on the agreement, which is read from the
 * attached preferences menu, so the tests set that before they create the statistics object.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkVerConsts.h"
#include "options/MPreferences.h"
#include "options/MUsageStatistics.h"
#include "tests/support/FileBytes.h"
#include "tests/support/UsageStatisticsHome.h"

namespace zelk {

namespace fs = std::filesystem;

namespace {

// A fresh configuration folder, and a preferences menu attached for the
// test's lifetime when asked.
class UsageStatisticsTest : public ::testing::Test {
protected:
    void AllowUsageData(bool allowed) { Home.AllowUsageData(allowed); }
    std::string CountersFile() const { return Home.CountersFile(); }

    // Declared before Root and Menu, which are references into it and are bound while the fixture
    // is being built.
    TUsageStatisticsHome Home;
    const fs::path& Root = Home.Root();
    TPreferencesMenu& Menu = Home.Menu;
};

} // namespace

// An equals sign or a run of two or more dashes becomes ";;", and blanks inside a part become
// underscores. A single dash is kept, so "Tamura-Nei" stays whole. A line without a separator has
// no key, while one with nothing behind the separator still has one.
TEST(UsageKeys, KeysOfSettingsLines) {
    const struct {
        const char* Line;
        std::optional<std::string> Key;
    } cases[] = {
        {"Gaps/Missing Data Treatment = Complete deletion",
         "Gaps/Missing_Data_Treatment;;Complete_deletion"},
        {"Data Subset to Use", std::nullopt},
        {"  Model -- Tamura-Nei --- Gamma  ", "Model;;Tamura-Nei;;Gamma"},
        {"a=b=c", "a;;b;;c"},
        {"Test--", "Test;;"},
        {"x = ", "x;;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsageKeyOfLine(c.Line), c.Key) << c.Line;
    // The name is compared without regard to letter case.
    EXPECT_TRUE(IsExcludedUsageKey("genetic_code;;Standard"));
    EXPECT_TRUE(IsExcludedUsageKey("GENETIC_CODE;;x"));
    EXPECT_TRUE(IsExcludedUsageKey("Tree_To_Use;;x"));
    EXPECT_FALSE(IsExcludedUsageKey("Gaps/Missing_Data_Treatment;;Complete_deletion"));
    EXPECT_EQ(UsageStatisticsFileName(), "ZELK_7.0.25_7170412-x86_64_UsageStatistics.txt");
}

TEST_F(UsageStatisticsTest, WithoutAgreementNothingIsRecorded) {
    // No menu: the agreement reads as not given.
    EXPECT_FALSE(IsUsageDataAllowed());
    TUsageStatistics statistics;
    EXPECT_FALSE(statistics.RecordingAllowed());
    EXPECT_FALSE(statistics.RecordAnalysis({"Model = p-distance"}));
    statistics.RecordEvent("MUSCLE", "align");
    EXPECT_FALSE(fs::exists(CountersFile()));
    EXPECT_EQ(statistics.StatisticsText(), "");
    // A menu that holds an explicit no gives the same result as having no menu.
    AllowUsageData(false);
    EXPECT_FALSE(TUsageStatistics().RecordingAllowed());
}

TEST_F(UsageStatisticsTest, CountsAreKeptSortedInTheLocalFile) {
    AllowUsageData(true);
    TUsageStatistics statistics;
    ASSERT_TRUE(statistics.RecordingAllowed());
    const std::string guid = GetInstallationGuid();
    // The three lines about the installation are there before anything has been counted.
    EXPECT_EQ(ReadFile(CountersFile()),
              "__build=7170412-x86_64\n__id=" + guid + "\n__version=ZELK_7.0.25\n");
    // Two of the four lines are counted: the genetic code is an excluded key, and "Data Subset to
    // Use" has no separator. The call still answers true.
    EXPECT_TRUE(statistics.RecordAnalysis(
        {"Model = p-distance", "Genetic Code = Standard", "Data Subset to Use", "Gap = Pairwise"}));
    // The outer blanks are trimmed and the inner one becomes an underscore, so both events raise
    // the same counter to 2.
    statistics.RecordEvent(" MUSCLE ", "align dna");
    statistics.RecordEvent("MUSCLE", "align dna");
    // The order ignores letter case: "Model" stands before "MUSCLE", which plain byte order would
    // turn around.
    EXPECT_EQ(ReadFile(CountersFile()), "__build=7170412-x86_64\n__id=" + guid +
                                            "\n__version=ZELK_7.0.25\nGap;;Pairwise=1\n"
                                            "Model;;p-distance=1\nMUSCLE;;align_dna=2\n");
    EXPECT_EQ(statistics.StatisticsText(), "__build=7170412-x86_64||__id=" + guid +
                                               "||__version=ZELK_7.0.25||Gap;;Pairwise=1||"
                                               "Model;;p-distance=1||MUSCLE;;align_dna=2||");
    // A count that is no number starts again at 1.
    WriteFile(CountersFile(), "x;;y=many\n");
    // Overwriting the file also removed the installation lines, and recording an event does not
    // bring them back.
    statistics.RecordEvent("x", "y");
    EXPECT_EQ(ReadFile(CountersFile()), "x;;y=1\n");
}

TEST_F(UsageStatisticsTest, PreferencesAreFoundOnlyInTheMenu) {
    bool ticked = true;
    std::string value = "default";
    EXPECT_FALSE(GetPreference(UsageDataPreference, ticked, value));
    // Without a menu, reading just answers false, but writing raises.
    EXPECT_THROW(SetPreference(UsageDataPreference, true, "True"), Exception);

    const fs::path ini = Root / "prefs.ini";
    WriteFile(ini, "[settings]\r\nA=hello\r\n[checked]\r\nA=1\r\nB=0\r\n");
    SetPreferencesMenu(&Menu);
    LoadPreferences(ini.string());
    // The items come from the names under [checked], which are A and B; [settings] supplies their
    // values.
    ASSERT_EQ(Menu.Items.size(), 2u);
    EXPECT_TRUE(GetPreference("A", ticked, value));
    EXPECT_TRUE(ticked);
    EXPECT_EQ(value, "hello");
    value = "kept";
    EXPECT_TRUE(GetPreference("B", ticked, value));
    EXPECT_FALSE(ticked);
    // B has no line under [settings], so the caller's string is left untouched.
    EXPECT_EQ(value, "kept");
    // C is not in the menu yet, so setting it adds it.
    SetPreference("C", true, "True");
    EXPECT_TRUE(GetPreference("C", ticked, value));
    EXPECT_TRUE(ticked);
    EXPECT_EQ(value, "True");
    // Only the value reaches the file; the tick stays in the menu.
    EXPECT_EQ(ReadFile(ini), "[settings]\r\nA=hello\r\nC=True\r\n[checked]\r\nA=1\r\nB=0\r\n");
}

TEST_F(UsageStatisticsTest, ConsentFiles) {
    EXPECT_FALSE(IsDataCollectChoiceMade());
    const std::string prefs = GetGlobalPrivateFile(DataCollectPrefsFileName, false);
    // The file now exists, but "not specified" does not count as a choice, as the next check
    // shows.
    EXPECT_EQ(ReadFile(prefs), "not specified\n");
    EXPECT_FALSE(IsDataCollectChoiceMade());
    WriteDataCollectChoice(true);
    EXPECT_TRUE(IsDataCollectChoiceMade());
    fs::remove(prefs);
    // With the file removed, the consent is written as a refusal, not as an open question.
    EnsureConsentFiles();
    EXPECT_EQ(ReadFile(prefs), "disallowed\n");
    EXPECT_FALSE(ReadFile(GetGlobalPrivateFile("lastDataUpload.txt", false)).empty());
    EXPECT_TRUE(fs::exists(GetGlobalPrivateFile("guid.txt", false)));
    StartConsentReporter(); // sends nothing
}

} // namespace zelk
