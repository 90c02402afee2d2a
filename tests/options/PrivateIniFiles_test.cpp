// The program's INI files in the private folder, the update settings and the
// preferences, against what may stand in their place: each is read as it
// stands, or told once and written anew from its built-in copy, or (when it
// cannot be written anew) told and left to the reader's defaults.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>

#include "core/TInputFile.h"
#include "core/ZelkUtils_NV.h"
#include "options/MPreferences.h"
#include "options/MUpdateCheck.h"
#include "tests/core/PrivateFolderFixture.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

namespace {

// What a reader gives.
enum class TIniOutcome { SameData, Restored, Defaults };

// One reader of an INI file, with the text it should give for each outcome: GoodResult when the
// file is read as it stands, BuiltInResult after it was written anew, DefaultsResult when that was
// not possible. Turning the answers into text lets one test body serve both readers.
struct TIniReader {
    const char* Name;
    const char* RelativeName;
    const char* Noun;
    std::string Good; // a user's file
    // Reads the file; answers what it gave, as text.
    std::function<std::string(const std::string& path)> Read;
    std::string GoodResult, BuiltInResult, DefaultsResult;
};

// One thing that may stand at the path. Plant puts it there and may derive it from the reader's
// good file.
struct TIniCase {
    const char* Name;
    std::function<void(const std::string& path, const std::string& good)> Plant;
    TIniOutcome Outcome;
    std::string Reason; // after the quoted file name
};

// Found by GoogleTest through the argument's namespace, so a failure shows the name instead of raw
// bytes.
void PrintTo(const TIniReader& r, std::ostream* os) {
    *os << r.Name;
}
void PrintTo(const TIniCase& c, std::ostream* os) {
    *os << c.Name;
}

// Shared by all preference reads, and therefore emptied at the start of each one.
TPreferencesMenu Menu;

// Attaches the menu, loads the file, and lists each item with "+" when ticked and "-" when not. An
// exception puts "raised " in front, and the items are listed all the same, so a partly filled
// menu would show.
std::string ReadPreferences(const std::string& path) {
    Menu.Items.clear();
    SetPreferencesMenu(&Menu);
    std::string result;
    try {
        LoadPreferences(path);
    } catch (const Exception&) {
        result = "raised ";
    }
    // Nine characters are enough to tell the items apart: "Global: A" fits exactly, and longer
    // captions are cut.
    for (const TPreferenceItem& item : Menu.Items)
        result += item.Caption.substr(0, 9) + (item.Checked ? "+" : "-") + " ";
    // Detached and closed so that nothing loaded here carries over into the next read.
    SetPreferencesMenu(nullptr);
    ClosePreferences();
    return result;
}

// For the update settings, the built-in copy and the defaults both give an empty text. The test
// then tells them apart by the dialog and the file's content.
const TIniReader Readers[] = {
    {"UpdateSettings", IgnoreUpdatesFileName, IgnoreUpdatesFileNoun,
     "[settings]\r\nignore_all_updates=1\r\n[builds_to_ignore]\r\n7170500=1\r\n",
     [](const std::string& path) {
         return std::string(IgnoreAllUpdates(path) ? "all " : "") +
                (IsBuildIgnored(path, 7170500) ? "7170500" : "");
     },
     "all 7170500", "", ""},
    {"Preferences", PreferencesFileName, PreferencesFileNoun,
     "[settings]\r\nA=hello\r\n[checked]\r\nA=1\r\nB=0\r\n", ReadPreferences, "A+ B- ",
     "Main Form- Main Form- Alignment- Text Edit- Global: A- ", "raised "},
};

// A free function, so that the table's lambdas can write without a fixture object.
void Write(const std::string& path, const std::string& bytes) {
    PrivateFolderTest::WriteAll(path, bytes);
}

// Both good files end in a short line, "7170500=1" or "B=0", and CRLF. Cutting four bytes leaves a
// bare key without its "=", which counts as damage; cutting one byte removes just the line feed,
// and the line still counts as whole. The flipped byte is the first "t" of "[settings]": 0x74 with
// the bits 0x60 turned over gives 0x14, the byte named in the message.
const TIniCase Cases[] = {
    {"Fifo",
     [](const std::string& p, const std::string&) {
         ASSERT_TRUE(MakeHostileFile(p, THostileFile::Fifo));
     },
     TIniOutcome::Restored, " is not a regular file (it is a pipe, socket or device)"},
    {"DevZero",
     [](const std::string& p, const std::string&) {
         ASSERT_TRUE(MakeHostileFile(p, THostileFile::DevZero));
     },
     TIniOutcome::Restored, " is not a regular file (it is a pipe, socket or device)"},
    {"Folder",
     [](const std::string& p, const std::string&) {
         ASSERT_TRUE(MakeHostileFile(p, THostileFile::Folder));
         // The file inside keeps the folder from being empty, so it cannot simply be removed to
         // make room for a new file.
         Write(p + "/x", "x");
     },
     TIniOutcome::Defaults, " is a folder"},
    {"Bom", [](const std::string& p, const std::string& g) { Write(p, WithUtf8Bom(g)); },
     TIniOutcome::SameData, ""},
    {"Utf16", [](const std::string& p, const std::string& g) { Write(p, AsUtf16(g)); },
     TIniOutcome::Restored, std::string(": ") + Utf16TextMessage},
    {"CutShortInAKey",
     [](const std::string& p, const std::string& g) { Write(p, g.substr(0, g.size() - 4)); },
     TIniOutcome::Restored, " is damaged: it ends inside line "},
    {"CutShortAfterALine",
     [](const std::string& p, const std::string& g) { Write(p, g.substr(0, g.size() - 1)); },
     TIniOutcome::SameData, ""},
    {"FlippedToAControlByte",
     [](const std::string& p, const std::string& g) { Write(p, WithByteFlipped(g, 3, 0x60)); },
     TIniOutcome::Restored, " is damaged: line 1 holds the byte 0x14"},
    {"Binary",
     [](const std::string& p, const std::string&) { Write(p, std::string("\xC3\0\x01\x8F", 4)); },
     TIniOutcome::Restored, " is damaged: line 1 holds the byte 0x00"},
    {"LargerThanTheBound",
     [](const std::string& p, const std::string& g) {
         Write(p, g);
         // Stretches the good file to 17 MiB, one above the bound, without using the disk space.
         ASSERT_EQ(::truncate(p.c_str(), 17 << 20), 0); // sparse
     },
     TIniOutcome::Restored, " is larger than 16 MiB."},
};

// Runs each reader against each case, two by ten, in a private folder of its own.
class HostilePrivateIniFile
    : public PrivateFolderTest,
      public ::testing::WithParamInterface<std::tuple<TIniReader, TIniCase>> {
protected:
    TRecordingUI UI;
};

// Plants the case, reads twice and compares both answers with the outcome's text. The second read
// shows that the result is stable, and the dialog count afterwards shows that the problem was told
// once, not once per read.
TEST_P(HostilePrivateIniFile, IsReadAsItStandsOrToldOnceAndWrittenAnew) {
    const auto& [reader, c] = GetParam();
    const std::string path = GetPrivateFile(reader.RelativeName, true);
    const std::string builtIn(*FindBuiltInFile(BuiltInResourceName(reader.RelativeName), "INI"));
    c.Plant(path, reader.Good);
    const std::string expected = c.Outcome == TIniOutcome::SameData   ? reader.GoodResult
                                 : c.Outcome == TIniOutcome::Restored ? reader.BuiltInResult
                                                                      : reader.DefaultsResult;
    EXPECT_EQ(reader.Read(path), expected);
    EXPECT_EQ(reader.Read(path), expected);
    // A file that is read as it stands must not raise a dialog, and there is nothing further to
    // check.
    if (c.Outcome == TIniOutcome::SameData) {
        EXPECT_TRUE(UI.Dialogs.empty());
        return;
    }
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    const std::string& text = UI.Dialogs[0].Text;
    // The message has to name the full path in quotes, directly followed by the reason.
    EXPECT_NE(text.find("\"" + path + "\"" + c.Reason), std::string::npos) << text;
    EXPECT_NE(text.find(c.Outcome == TIniOutcome::Restored
                            ? "ZELK has written the file anew from its built-in copy."
                            : "ZELK could not write the file anew from its built-in copy"),
              std::string::npos)
        << text;
    // Compared only after a restore; in the other case a folder still stands at the path.
    if (c.Outcome == TIniOutcome::Restored) {
        EXPECT_EQ(ReadAll(path), builtIn);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HostilePrivateIniFile,
                         ::testing::Combine(::testing::ValuesIn(Readers),
                                            ::testing::ValuesIn(Cases)),
                         [](const auto& info) {
                             // Gives test names such as Preferences_Fifo.
                             return std::string(std::get<0>(info.param).Name) + "_" +
                                    std::get<1>(info.param).Name;
                         });

// Ignoring a build writes into a damaged file's built-in copy, never into
// whatever stood there.
using UpdateSettingsFile = PrivateFolderTest;

TEST_F(UpdateSettingsFile, IgnoringABuildMendsADamagedFileFirst) {
    TRecordingUI ui;
    const std::string path = GetPrivateFile(IgnoreUpdatesFileName, true);
    // The length is given because a plain literal would end at the zero byte. 33 bytes are the 12
    // of the section line, the 20 of the setting and the zero itself.
    WriteAll(path, std::string("[settings]\r\nignore_all_updates=1\0\r\n", 33));
    EXPECT_TRUE(IgnoreBuild(path, 42));
    EXPECT_TRUE(IsBuildIgnored(path, 42));
    // The setting from the damaged file is gone, because the build was written into the built-in
    // copy.
    EXPECT_FALSE(IgnoreAllUpdates(path));
    // Three calls have used the file by now, but the damage is told once.
    EXPECT_EQ(ui.Dialogs.size(), 1u);
    std::filesystem::remove(path);
    ASSERT_TRUE(MakeHostileFile(path, THostileFile::Folder));
    WriteAll(path + "/x", "x");
    // A folder with content cannot be replaced, so the call answers false and the folder stays.
    EXPECT_FALSE(IgnoreBuild(path, 43));
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

} // namespace

} // namespace zelk
