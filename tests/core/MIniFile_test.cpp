/*
 * Tests reading and writing of INI files and what happens when a file is missing, damaged or no
 * text at all. The constructor reads the file, lookups go by section and key, and the write test
 * calls UpdateFile before it compares the bytes on disk. A missing file counts as empty, while an
 * unreadable one raises an exception that names its path. ReadPrivate builds on this for the
 * program's own file: it reports the damage in a dialog and puts the built-in copy in its place.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "core/MIniFile.h"
#include "core/TInputFile.h"
#include "core/ZelkUtils_NV.h"
#include "tests/core/PrivateFolderFixture.h"
#include "tests/support/FileBytes.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

namespace fs = std::filesystem;

TEST(IniFile, ReadsSectionsKeysAndBooleans) {
    const fs::path file = fs::temp_directory_path() / "zelk-ini-test.ini";
    WriteFile(file, "; comment\r\n[settings]\r\nignore_all_updates=1  ; note\r\nempty=\r\n"
                    "[Builds_To_Ignore]\r\n7170500=1\r\n7170600=0\r\nno equals sign\r\n");
    const TIniFile ini(file.string());
    EXPECT_TRUE(ini.SectionExists("SETTINGS"));
    // The default is the opposite of the expected answer, so the result must come from the file.
    // The value is 1 with a note behind it, and it still counts as true.
    EXPECT_TRUE(ini.ReadBool("settings", "IGNORE_ALL_UPDATES", false));
    // A semicolon after a value starts no comment: the whole rest of the line is the value.
    EXPECT_EQ(ini.ReadString("settings", "ignore_all_updates", ""), "1  ; note");
    // A key with nothing after the equals sign is treated as not given, so the default is
    // returned.
    EXPECT_TRUE(ini.ReadBool("settings", "empty", true));
    EXPECT_TRUE(ini.ReadBool("builds_to_ignore", "7170500", false));
    EXPECT_FALSE(ini.ReadBool("builds_to_ignore", "7170600", true));
    EXPECT_FALSE(ini.ReadBool("builds_to_ignore", "1", false));
    // Keys come back in file order. The line without an equals sign is passed over and yields no
    // key.
    EXPECT_EQ(ini.ReadSection("builds_to_ignore"),
              (std::vector<std::string>{"7170500", "7170600"}));
    fs::remove(file);
}

TEST(IniFile, WritesTheWholeFileBack) {
    const fs::path file = fs::temp_directory_path() / "zelk-ini-write-test.ini";
    // A file left by an earlier run would add its own entries to the expected text.
    fs::remove(file);
    TIniFile ini(file.string());
    EXPECT_FALSE(ini.SectionExists("settings"));
    ini.WriteBool("builds_to_ignore", "42", true);
    ini.WriteString("settings", "a", "x");
    // Names match without regard to case, so this overwrites the x written above. Section and key
    // keep the spelling they were first written with, hence a=y under [settings].
    ini.WriteString("Settings", "A", "y");
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(file), "[builds_to_ignore]\r\n42=1\r\n[settings]\r\na=y\r\n");
    fs::remove(file);
}

namespace {

// ---- Files that are not an INI text ---------------------------------------------------

const std::string Settings = "[settings]\r\nignore_all_updates=1  ; note\r\n"
                             "[builds_to_ignore]\r\n7170500=1\r\n";

class HostileIniFile : public HostileFileTest {};

TEST_P(HostileIniFile, IsRefusedNamingTheFileOrReadWhole) {
    const THostileFileCase& c = GetParam();
    const std::string path = (Folder / "ignore_updates.ini").string();
    c.Plant(path);
    // An empty Reason marks a file that must be read in full. Values from both sections are
    // checked, so a read that stopped early would show.
    if (c.Reason.empty()) {
        const TIniFile ini(path, "settings file of the update check");
        EXPECT_TRUE(ini.ReadBool("settings", "ignore_all_updates", false));
        EXPECT_EQ(ini.ReadSection("builds_to_ignore"), (std::vector<std::string>{"7170500"}));
        return;
    }
    try {
        TIniFile ini(path, "settings file of the update check");
        ADD_FAILURE() << "read";
    } catch (const Exception& e) {
        // The reason has to follow the quoted path directly. Searching for this piece leaves the
        // rest of the message open, which the Binary case needs because it gives just the start of
        // its reason.
        EXPECT_NE(e.Message().find("\"" + path + "\"" + c.Reason), std::string::npos)
            << e.Message();
    }
}

// Opening a pipe for reading can wait for a writer that never comes, and a device may deliver
// bytes without end, so such a file has to be refused by its kind and not by its content.
const std::string NotRegular = " is not a regular file (it is a pipe, socket or device) and "
                               "cannot be opened as a settings file of the update check.";

INSTANTIATE_TEST_SUITE_P(
    Table, HostileIniFile,
    ::testing::Values(
        THostileFileCase{
            "Fifo",
            [](const std::string& p) { ASSERT_TRUE(MakeHostileFile(p, THostileFile::Fifo)); },
            NotRegular},
        THostileFileCase{
            "DevZero",
            [](const std::string& p) { ASSERT_TRUE(MakeHostileFile(p, THostileFile::DevZero)); },
            NotRegular},
        THostileFileCase{
            "Folder",
            [](const std::string& p) { ASSERT_TRUE(MakeHostileFile(p, THostileFile::Folder)); },
            " is a folder, not a settings file of the update check."},
        THostileFileCase{"Bom", [](const std::string& p) { WriteFile(p, WithUtf8Bom(Settings)); },
                         ""},
        THostileFileCase{"Utf16", [](const std::string& p) { WriteFile(p, AsUtf16(Settings)); },
                         std::string(": ") + Utf16TextMessage},
        THostileFileCase{"CutShortInAKey",
                         [](const std::string& p) {
                             // Keeps the first four characters of the key, so the text ends in
                             // 7170 with neither an equals sign nor a line end. A line without an
                             // equals sign is tolerated elsewhere; here the missing line end shows
                             // that the file was cut.
                             WriteFile(p, Settings.substr(0, Settings.find("7170500") + 4));
                         },
                         " is damaged: it ends inside line 4 (\"7170\"), so it was cut short."},
        THostileFileCase{
            "CutShortInAValue",
            [](const std::string& p) { WriteFile(p, Settings.substr(0, Settings.size() - 2)); },
            ""},
        THostileFileCase{
            "FlippedToAControlByte",
            [](const std::string& p) { WriteFile(p, WithByteFlipped(Settings, 14, 0x60)); },
            " is damaged: line 2 holds the byte 0x0E, a control character: the file is "
            "no text."},
        THostileFileCase{"Binary",
                         [](const std::string& p) { WriteFile(p, std::string("\0\1\2\3", 4)); },
                         " is damaged: line 1 holds the byte 0x00"},
        THostileFileCase{"LargerThanTheBound",
                         [](const std::string& p) {
                             WriteFile(p, Settings);
                             // Extends the file to 17 MiB, one more than the bound, and the added
                             // part reads as zero bytes. The size must be reported, not the zero
                             // bytes, which would be refused as control characters.
                             ASSERT_EQ(::truncate(p.c_str(), 17 << 20), 0);
                         },
                         " is larger than 16 MiB."}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(IniFile, AMissingFileIsEmptyAndADanglingLinkIsNamed) {
    const fs::path file = fs::temp_directory_path() / "zelk-ini-missing.ini";
    // Removes the link itself, not its target, so a dangling link left by an earlier run goes too.
    fs::remove(file);
    EXPECT_FALSE(TIniFile(file.string()).SectionExists("settings"));
    // The target is never created. Following the link finds no file, but the entry exists, so it
    // must not pass for a missing file and be read as empty.
    fs::create_symlink(file.string() + ".gone", file);
    EXPECT_THROW(TIniFile{file.string()}, Exception);
    fs::remove(file);
}

// The program's own INI file: a damaged one is told once and written anew
// from the built-in copy; one that cannot be written anew is told and raised.
using PrivateIniFile = PrivateFolderTest;

TEST_F(PrivateIniFile, ADamagedCopyIsToldOnceAndWrittenAnew) {
    TRecordingUI ui;
    const std::string path = GetPrivateFile("Private/Ini/ignore_updates.ini", true);
    const std::string builtIn(*FindBuiltInFile("ignore_updates", "INI"));
    WriteFile(path, AsUtf16(Settings));
    const TIniFile ini = TIniFile::ReadPrivate("Private/Ini/ignore_updates.ini", path);
    // The default is true, so false can only come from the built-in text that has replaced the
    // damaged one.
    EXPECT_FALSE(ini.ReadBool("settings", "ignore_all_updates", true));
    EXPECT_EQ(ReadFile(path), builtIn);
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    EXPECT_EQ(ui.Dialogs[0].Text, "\"" + path + "\": " + Utf16TextMessage +
                                      ". ZELK has written the file anew from its built-in copy.");
    // Read as it stands now: nothing more is told.
    TIniFile::ReadPrivate("Private/Ini/ignore_updates.ini", path);
    EXPECT_EQ(ui.Dialogs.size(), 1u);

    fs::remove(path);
    fs::create_directory(path);
    // A file inside the folder keeps it from being removed or replaced like an empty one, so
    // writing the copy anew has to fail as well.
    WriteFile(path + "/x", "x");
    EXPECT_THROW(TIniFile::ReadPrivate("Private/Ini/ignore_updates.ini", path), Exception);
    ASSERT_EQ(ui.Dialogs.size(), 2u);
    // A result of 0 from rfind with start 0 means that the text begins with this prefix. What
    // follows the last colon is left open.
    EXPECT_EQ(ui.Dialogs[1].Text.rfind("\"" + path +
                                           "\" is a folder, not a settings file. ZELK "
                                           "could not write the file anew from its built-in copy: ",
                                       0),
              0u)
        << ui.Dialogs[1].Text;
}

} // namespace

} // namespace zelk
