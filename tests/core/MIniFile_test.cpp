#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/MIniFile.h"
#include "tests/support/FileBytes.h"

namespace zelk {

namespace fs = std::filesystem;

TEST(IniFile, ReadsSectionsKeysAndBooleans) {
    const fs::path file = fs::temp_directory_path() / "zelk-ini-test.ini";
    WriteFile(file, "; comment\r\n[settings]\r\nignore_all_updates=1  ; note\r\nempty=\r\n"
                    "[Builds_To_Ignore]\r\n7170500=1\r\n7170600=0\r\nno equals sign\r\n");
    const TIniFile ini(file.string());
    EXPECT_TRUE(ini.SectionExists("SETTINGS"));
    EXPECT_TRUE(ini.ReadBool("settings", "IGNORE_ALL_UPDATES", false));
    EXPECT_EQ(ini.ReadString("settings", "ignore_all_updates", ""), "1  ; note");
    EXPECT_TRUE(ini.ReadBool("settings", "empty", true));
    EXPECT_TRUE(ini.ReadBool("builds_to_ignore", "7170500", false));
    EXPECT_FALSE(ini.ReadBool("builds_to_ignore", "7170600", true));
    EXPECT_FALSE(ini.ReadBool("builds_to_ignore", "1", false));
    EXPECT_EQ(ini.ReadSection("builds_to_ignore"),
              (std::vector<std::string>{"7170500", "7170600"}));
    fs::remove(file);
}

TEST(IniFile, WritesTheWholeFileBack) {
    const fs::path file = fs::temp_directory_path() / "zelk-ini-write-test.ini";
    fs::remove(file);
    TIniFile ini(file.string());
    EXPECT_FALSE(ini.SectionExists("settings"));
    ini.WriteBool("builds_to_ignore", "42", true);
    ini.WriteString("settings", "a", "x");
    ini.WriteString("Settings", "A", "y");
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(file), "[builds_to_ignore]\r\n42=1\r\n[settings]\r\na=y\r\n");
    fs::remove(file);
}

} // namespace zelk
