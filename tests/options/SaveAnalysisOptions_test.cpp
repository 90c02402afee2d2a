/*
 * Runs SaveAnalysisOptions from its inputs to the written file, with a scripted UI in place of the
 * user. The symbols are checked first; then come the save dialog, the extension, the change to the
 * chosen folder, the question about an existing file, and the write. A run can end early at
 * several of these steps, each with its own result. Tests queue their answers beforehand and then
 * look at the recorded dialogs, the files and the current folder. That folder belongs to the whole
 * process, so the fixture saves and restores it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "options/SaveAnalysisOptions.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

namespace fs = std::filesystem;

// Outcomes by name in failure messages.
static void PrintTo(TSaveAnalysisOptionsResult result, std::ostream* os) {
    // The enum value is the index, so the names must follow the order of the enumerators, and a
    // new enumerator needs a name here.
    static const char* const names[] = {"Saved", "Cancelled", "OverwriteDeclined", "InvalidSymbols",
                                        "WriteFailed"};
    *os << names[static_cast<int>(result)];
}

namespace {

using Result = TSaveAnalysisOptionsResult;

// Builds one row holding a name and a string value, and hands its ownership to the caller.
std::unique_ptr<TAnalysisSetting> Text(const std::string& name, const std::string& value) {
    auto s = std::make_unique<TStringAnalysisSetting>(0);
    s->Setup(name, value);
    return s;
}

const std::vector<TProcessType> NeighbourJoining = {ppInfer, ppNJ};

// A neighbour-joining request on nucleotide data, saved from a folder of its
// own that is the current folder; the scripted UI answers every dialog.
class SaveAnalysisOptionsTest : public ::testing::Test {
protected:
    TRecordingUI UI;
    TAnalysisSettingList Rows;
    TSaveAnalysisOptionsInputs Inputs;
    fs::path Root, SavedCwd;
    // Counts the calls of the page hook. Together with PagesAtDialog it shows the order of events:
    // a 1 recorded there means that the page was turned before the dialog opened.
    int PageShown = 0;
    // The number of pages shown when each dialog was opened.
    std::vector<int> PagesAtDialog;

    void SetUp() override {
        // mkdtemp writes the final name into this string, so it has to be a modifiable buffer, and
        // the path is taken from it afterwards.
        std::string tmpl = (fs::temp_directory_path() / "zelk-saveopt-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        // Resolved because the current folder is reported without symbolic links; with a linked
        // temporary folder the path comparisons would fail otherwise.
        Root = fs::canonical(tmpl);
        fs::create_directories(Root / "out");
        SavedCwd = fs::current_path();
        fs::current_path(Root);

        Rows.push_back(Text("Analysis", "Phylogeny Reconstruction"));
        Rows.push_back(Text("Statistical Method", "Neighbor-joining"));
        // The inputs are complete and valid from here on, so a test changes just the part it is
        // about.
        Inputs.File.Rows = Rows;
        Inputs.File.ProcessTypes = NeighbourJoining;
        Inputs.File.DataType = snNucleotide;
        Inputs.File.CodonPositions = 1 | 2 | 4;
        Inputs.File.HasTimeLimit = true;
        Inputs.File.MaxExecutionTime = "3";
        Inputs.ResultFileName = "infer_NJ_nucleotide";
        Inputs.ShowDataSettingsPage = [this] { ++PageShown; };
        UI.OnDialog = [this] { PagesAtDialog.push_back(PageShown); };
    }
    void TearDown() override {
        // The current folder lies inside Root, so it is left before Root is removed. The error
        // code keeps a failed removal from raising during the clean-up.
        fs::current_path(SavedCwd);
        std::error_code ec;
        fs::remove_all(Root, ec);
    }

    // Queues one answer for the save dialog and runs the save; no value stands for Cancel. If the
    // save stops before the dialog opens, the answer stays in the queue.
    TSaveAnalysisOptionsOutcome SaveAs(const std::optional<std::string>& answer) {
        UI.SaveAnswers.push_back(answer);
        return SaveAnalysisOptions(Inputs);
    }
    // Built by the same function that supplies the option lines, so a comparison shows that they
    // reach the file in full, each ended by a line feed. What the lines say is not tested here.
    std::string Expected() const {
        std::string text;
        for (const std::string& line : BuildOptionsFileText(Inputs.File))
            text += line + "\n";
        return text;
    }
};

TEST_F(SaveAnalysisOptionsTest, WritesTheFileUnderTheChosenNameAndMovesToItsFolder) {
    const TSaveAnalysisOptionsOutcome outcome = SaveAs((Root / "out" / "run").string());
    EXPECT_EQ(outcome.Result, Result::Saved);
    // The answer had no extension; the outcome reports the name that was really written.
    EXPECT_EQ(outcome.FileName, (Root / "out" / "run.zao").string());
    ASSERT_EQ(UI.SaveDialogs.size(), 1u);
    EXPECT_EQ(UI.SaveDialogs[0].ProposedName, "infer_NJ_nucleotide.zao");
    // The dialog starts in the current folder, which is Root at this point.
    EXPECT_EQ(UI.SaveDialogs[0].InitialDir, Root.string());
    EXPECT_EQ(UI.SaveDialogs[0].Filter, "ZELK Analysis Options (.zao) | *.zao");
    EXPECT_EQ(ReadFile(Root / "out" / "run.zao"), Expected());
    EXPECT_EQ(fs::current_path(), Root / "out");
    EXPECT_TRUE(UI.Dialogs.empty());
    EXPECT_EQ(PageShown, 0);
}

TEST_F(SaveAnalysisOptionsTest, ARelativeAnswerNamesTheFileFromTheFolderItWasGivenIn) {
    const TSaveAnalysisOptionsOutcome outcome = SaveAs("out/run.zao");
    EXPECT_EQ(outcome.Result, Result::Saved);
    EXPECT_EQ(outcome.FileName, (Root / "out" / "run.zao").string());
    EXPECT_EQ(ReadFile(Root / "out" / "run.zao"), Expected());
    EXPECT_EQ(fs::current_path(), Root / "out");
    // The name has to be made absolute before the current folder changes. Resolved after the move
    // into "out", the same answer would mean out/out/run.zao.
    EXPECT_FALSE(fs::exists(Root / "out" / "out"));
}

// The comparison respects letter case and looks at the end of the name, so "run.ZAO" and
// "run.zao.txt" both get the extension added.
TEST_F(SaveAnalysisOptionsTest, TheExtensionIsAddedUnlessTheNameEndsInIt) {
    const struct {
        const char* Answer;
        const char* Written;
    } cases[] = {{"run", "run.zao"},
                 {"run.zao", "run.zao"},
                 {"run.ZAO", "run.ZAO.zao"},
                 {"run.zao.txt", "run.zao.txt.zao"}};
    for (const auto& c : cases) {
        // The save before has moved into "out", and that folder was then removed and made again,
        // so each round starts from Root.
        fs::current_path(Root);
        const TSaveAnalysisOptionsOutcome outcome = SaveAs((Root / "out" / c.Answer).string());
        EXPECT_EQ(outcome.Result, Result::Saved) << c.Answer;
        EXPECT_EQ(outcome.FileName, (Root / "out" / c.Written).string()) << c.Answer;
        EXPECT_TRUE(fs::exists(Root / "out" / c.Written)) << c.Answer;
        fs::remove_all(Root / "out");
        fs::create_directories(Root / "out");
    }
}

TEST_F(SaveAnalysisOptionsTest, ACancelledSaveDialogWritesNothingAndStaysInTheFolder) {
    const TSaveAnalysisOptionsOutcome outcome = SaveAs(std::nullopt);
    EXPECT_EQ(outcome.Result, Result::Cancelled);
    EXPECT_EQ(outcome.FileName, "");
    EXPECT_EQ(UI.SaveDialogs.size(), 1u);
    EXPECT_TRUE(fs::is_empty(Root / "out"));
    // No name was chosen, so there is no folder to move to.
    EXPECT_EQ(fs::current_path(), Root);
    EXPECT_TRUE(UI.Dialogs.empty());
}

// Linux lets a process remove its own current folder, after which the path can no longer be
// determined. The save must then still open its dialog, with no starting folder.
TEST_F(SaveAnalysisOptionsTest, AVanishedCurrentFolderOpensTheDialogWithoutAFolder) {
    fs::create_directories(Root / "gone");
    fs::current_path(Root / "gone");
    fs::remove(Root / "gone");
    SaveAs(std::nullopt);
    ASSERT_EQ(UI.SaveDialogs.size(), 1u);
    EXPECT_EQ(UI.SaveDialogs[0].InitialDir, "");
    EXPECT_EQ(UI.SaveDialogs[0].ProposedName, "infer_NJ_nucleotide.zao");
}

// HOME set to a folder while in scope.
class THomeFolder {
public:
    explicit THomeFolder(const fs::path& folder) {
        // Copied into a string, because the pointer from getenv need not stay valid once setenv
        // has run.
        if (const char* home = std::getenv("HOME"))
            FSaved = home;
        ::setenv("HOME", folder.c_str(), 1);
    }
    // A variable that was not set before is removed again, which differs from setting it to an
    // empty text.
    ~THomeFolder() {
        if (FSaved)
            ::setenv("HOME", FSaved->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    // Not copyable, since a second object would restore HOME a second time.
    THomeFolder(const THomeFolder&) = delete;
    THomeFolder& operator=(const THomeFolder&) = delete;

private:
    // Empty when HOME was not set at the start.
    std::optional<std::string> FSaved;
};

// After a failed save into a system folder, which becomes the current folder,
// the next dialog opens where files can be made: the folder of the last file
// written while it takes files, else the home folder. A dialog that listed
// /proc would read /proc/kmsg and never return.
TEST_F(SaveAnalysisOptionsTest, AfterAFailedSaveTheDialogOpensWhereFilesCanBeMade) {
    const struct {
        const char* SystemFolder;
        bool EarlierFolderKept;
        const char* Expected; // below Root
    } cases[] = {
        {"/proc", true, "out"},
        {"/proc", false, "home"},
        {"/sys", true, "out"},
    };
    fs::create_directories(Root / "home");
    // Covers the whole loop, so the fallback leads to a known folder and not to the home of
    // whoever runs the tests.
    const THomeFolder home(Root / "home");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.SystemFolder) + (c.EarlierFolderKept ? " kept" : " gone"));
        if (!fs::is_directory(c.SystemFolder))
            continue; // not mounted here
        // Leaves the system folder that the round before ended in.
        fs::current_path(Root);
        fs::remove_all(Root / "out");
        fs::create_directories(Root / "out");
        // A successful save is what makes "out" the folder of the last file written.
        ASSERT_EQ(SaveAs((Root / "out" / "first.zao").string()).Result, Result::Saved);
        // With that folder gone, only the home folder is left to open in.
        if (!c.EarlierFolderKept)
            fs::remove_all(Root / "out");
        const fs::path target = fs::path(c.SystemFolder) / "x.zao";
        ASSERT_EQ(SaveAs(target.string()).Result, Result::WriteFailed);
        // Confirms the starting point: the folder change precedes the write, so the failed save
        // has left the process in the system folder.
        ASSERT_EQ(fs::current_path(), c.SystemFolder);
        // Drops the two dialogs of the saves above, so that entry 0 is the one from the cancelled
        // save.
        UI.SaveDialogs.clear();
        SaveAs(std::nullopt);
        ASSERT_EQ(UI.SaveDialogs.size(), 1u);
        EXPECT_EQ(UI.SaveDialogs[0].InitialDir, (Root / c.Expected).string());
        EXPECT_EQ(UI.SaveDialogs[0].ProposedName, "infer_NJ_nucleotide.zao");
    }
    // The tries left nothing behind in the folders they made files in.
    EXPECT_EQ(std::distance(fs::directory_iterator(Root / "home"), fs::directory_iterator()), 0);
}

TEST_F(SaveAnalysisOptionsTest, BadSymbolsShowTheirPageThenTheProblemsAndStopBeforeTheSaveDialog) {
    // Several problems are gathered into one message, each ended by CRLF. In the fourth case two
    // symbols are bad and both are named. Symbols that are valid but equal give the message about
    // differing, and an empty symbol is invalid.
    const struct {
        const char *Missing, *Identical, *Gap;
        TSnTokenCode DataType;
        const char* Problem; // empty: accepted
    } cases[] = {
        {"?", ".", "-", snNucleotide, ""},
        {"A", ".", "-", snDistance, ""}, // a residue letter only for sequence data
        {"A", ".", "-", snNucleotide, "Invalid Missing data symbol: A\r\n"},
        {"?", "0", "*", snProtein,
         "Invalid identical symbol: 0\r\nInvalid alignment gap symbol: *\r\n"},
        {"?", "?", "-", snNucleotide,
         "Three symbols must be different. Found: Missing(?),Identical(?),Gap(-)\r\n"},
        {"", ".", "-", snNucleotide, "Invalid Missing data symbol: \r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Missing) + c.Identical + c.Gap);
        UI.Dialogs.clear();
        UI.SaveDialogs.clear();
        PagesAtDialog.clear();
        PageShown = 0;
        Inputs.File.MissingSymbol = c.Missing;
        Inputs.File.IdenticalSymbol = c.Identical;
        Inputs.File.GapSymbol = c.Gap;
        Inputs.File.DataType = c.DataType;
        // The answer is Cancel, so a set of symbols that passes ends as Cancelled, with its dialog
        // opened and nothing written.
        const TSaveAnalysisOptionsOutcome outcome = SaveAs(std::nullopt);
        if (*c.Problem == '\0') {
            EXPECT_EQ(outcome.Result, Result::Cancelled);
            EXPECT_EQ(UI.SaveDialogs.size(), 1u);
            EXPECT_TRUE(UI.Dialogs.empty());
            EXPECT_EQ(PageShown, 0);
            continue;
        }
        // The check stopped the save before its dialog, so the queued answer is still there and
        // would be left over for the next case.
        UI.SaveAnswers.clear();
        EXPECT_EQ(outcome.Result, Result::InvalidSymbols);
        EXPECT_EQ(outcome.FileName, "");
        EXPECT_TRUE(UI.SaveDialogs.empty());
        ASSERT_EQ(UI.Dialogs.size(), 1u);
        EXPECT_TRUE(UI.Dialogs[0].Plain);
        EXPECT_EQ(UI.Dialogs[0].Text, c.Problem);
        // The page was turned before the message opened.
        EXPECT_EQ(PagesAtDialog, std::vector<int>{1});
    }
    // None of the cases chose a name, so the folder never changed.
    EXPECT_EQ(fs::current_path(), Root);
}

TEST_F(SaveAnalysisOptionsTest, BadSymbolsWithoutAPageHookStillStop) {
    // The hook is optional: with none set, the page is not turned, but the message and the stop
    // remain.
    Inputs.ShowDataSettingsPage = nullptr;
    Inputs.File.GapSymbol = "*";
    EXPECT_EQ(SaveAs(std::nullopt).Result, Result::InvalidSymbols);
    EXPECT_TRUE(UI.SaveDialogs.empty());
    ASSERT_EQ(UI.Dialogs.size(), 1u);
}

TEST_F(SaveAnalysisOptionsTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysYes) {
    // In the middle case no answer is queued, so the UI falls back to its own cautious one, which
    // must leave the file alone.
    const struct {
        std::optional<TModalResult> Answer; // none: the cautious answer
        Result Expected;
    } cases[] = {
        {mrNo, Result::OverwriteDeclined},
        {std::nullopt, Result::OverwriteDeclined},
        {mrYes, Result::Saved},
    };
    const fs::path target = Root / "out" / "run.zao";
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Expected));
        fs::current_path(Root);
        // Written anew each round, so that the old content is there to be kept or replaced.
        WriteFile(target, "old\n");
        UI.Dialogs.clear();
        // Removes what an earlier round may have left, so that each case gets its own answer or
        // none.
        UI.Answers.clear();
        if (c.Answer)
            UI.Answers.push_back(*c.Answer);
        // Without its extension: the question is about the file with it.
        const TSaveAnalysisOptionsOutcome outcome = SaveAs((Root / "out" / "run").string());
        EXPECT_EQ(outcome.Result, c.Expected);
        // The name is reported even when the user declines, whereas a cancelled dialog leaves it
        // empty.
        EXPECT_EQ(outcome.FileName, target.string());
        ASSERT_EQ(UI.Dialogs.size(), 1u);
        EXPECT_EQ(UI.Dialogs[0].Caption, "");
        EXPECT_EQ(UI.Dialogs[0].Text,
                  "A file by this name already exists.\nWould you like to overwrite it?");
        EXPECT_EQ(UI.Dialogs[0].Kind, mtConfirmation);
        // The question offers Yes and No, without a Cancel.
        EXPECT_EQ(UI.Dialogs[0].Buttons, mbYes | mbNo);
        EXPECT_EQ(ReadFile(target), c.Expected == Result::Saved ? Expected() : "old\n");
        // The folder changes as soon as a name is chosen, whatever follows.
        EXPECT_EQ(fs::current_path(), Root / "out");
    }
}

// The file and the reason are said once, in words that fit the folder: one
// that takes no new files (/proc) exists, a system folder refuses even root.
TEST_F(SaveAnalysisOptionsTest, AFailedWriteSaysOnceWhatFailedAndWhy) {
    // A plain file used as a folder, to provoke the second reason in the table.
    WriteFile(Root / "plain", "a file, not a folder\n");
    const struct {
        fs::path Target;
        const char* Reason;
        // Marks folders that may be absent on the machine running the test; the cases below Root
        // rely on the default.
        bool SystemFolder = false;
    } cases[] = {
        {Root / "missing" / "run.zao", "the folder does not exist"},
        {Root / "plain" / "run.zao", "a part of the path is not a folder"},
        {"/proc/run.zao", "files cannot be created in this folder", true},
        {"/sys/run.zao", "permission denied", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target.string());
        if (c.SystemFolder && !fs::is_directory(c.Target.parent_path()))
            continue; // not mounted here
        UI.Dialogs.clear();
        const TSaveAnalysisOptionsOutcome outcome = SaveAs(c.Target.string());
        EXPECT_EQ(outcome.Result, Result::WriteFailed);
        ASSERT_EQ(UI.Dialogs.size(), 1u);
        // The whole text is compared: the fixed beginning, then the full path, then the reason.
        EXPECT_EQ(UI.Dialogs[0].Text, "Unable to save Analysis Preferences file Error: " +
                                          c.Target.string() + ": " + c.Reason);
    }
}

TEST_F(SaveAnalysisOptionsTest, AFailedWriteShowsTheError) {
    WriteFile(Root / "plain", "a file, not a folder\n");
    const struct {
        fs::path Target;
    } cases[] = {{Root / "missing" / "run.zao"}, {Root / "plain" / "run.zao"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target.string());
        UI.Dialogs.clear();
        const TSaveAnalysisOptionsOutcome outcome = SaveAs(c.Target.string());
        EXPECT_EQ(outcome.Result, Result::WriteFailed);
        // After a failed write the outcome still names the file that was meant.
        EXPECT_EQ(outcome.FileName, c.Target.string());
        ASSERT_EQ(UI.Dialogs.size(), 1u);
        EXPECT_EQ(UI.Dialogs[0].Kind, mtError);
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // beginning of the text and leaves the reason open.
        EXPECT_EQ(UI.Dialogs[0].Text.rfind("Unable to save Analysis Preferences file Error: ", 0),
                  0u)
            << UI.Dialogs[0].Text;
        // The folder does not exist, so the current folder stays.
        EXPECT_EQ(fs::current_path(), Root);
    }
    // The save does not create the folder that the name asks for, and the plain file in the other
    // path keeps its content.
    EXPECT_FALSE(fs::exists(Root / "missing"));
    EXPECT_EQ(ReadFile(Root / "plain"), "a file, not a folder\n");
}

} // namespace

} // namespace zelk
