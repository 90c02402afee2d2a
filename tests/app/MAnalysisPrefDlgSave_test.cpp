#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "app/MAnalysisPrefDlg.h"
#include "core/MainWindowState.h"
#include "options/MProcessPack.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

namespace fs = std::filesystem;

namespace {

// The dialog on a neighbour-joining request over non-coding nucleotide data,
// with a folder of its own as the current folder and HOME.
class SaveSettingsTest : public ::testing::Test {
protected:
    TStoredMainWindowState State;
    TPort<IMainWindowState>::TScoped StateInstalled{MainWindowStatePort(), State};
    TRecordingUI UI;
    TAnalysisPrefDlg Dlg{4, nullptr};
    TProcessPack Request;
    fs::path Root, SavedCwd;
    std::optional<std::string> SavedHome;

    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "zelk-save-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        Root = fs::canonical(tmpl);
        fs::create_directories(Root / "out");
        SavedCwd = fs::current_path();
        fs::current_path(Root);
        if (const char* home = std::getenv("HOME"))
            SavedHome = home;
        ::setenv("HOME", Root.c_str(), 1);
        State.SetDataType(snNucleotide);
        State.SetCodingFlag(false);
        Request.AddProcessType(ppInfer);
        Request.AddProcessType(ppNJ);
        Dlg.SetAnalysisOption(dtdoNJTree);
        Dlg.SetProcessPack(&Request);
        Dlg.SetIsNucleotide(true);
        Dlg.SetIsCoding(false);
        Dlg.SetIsAmino(false);
        Dlg.SetHasGroups(false);
        Dlg.SetHasLabels(false);
        Dlg.SetIsDistance(false);
    }
    void TearDown() override {
        fs::current_path(SavedCwd);
        if (SavedHome)
            ::setenv("HOME", SavedHome->c_str(), 1);
        std::error_code ec;
        fs::remove_all(Root, ec);
    }

    // Shows the dialog and runs a step while it is open; a dialog still open
    // after the step is closed with -1 (after a timeout at the latest).
    int ShowAndRun(const std::function<void()>& step) {
        QTimer::singleShot(0, &Dlg, [this, step] {
            step();
            if (Dlg.isVisible())
                Dlg.done(-1);
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &Dlg, [this] { Dlg.done(-1); });
        guard.start(5000);
        return Dlg.ShowModal();
    }
    template <class T> T* Child(const char* name) { return Dlg.findChild<T*>(name); }
    void ClickSave() { Child<QPushButton>("SaveOptionsToTextAnalysisTBtn")->click(); }
    // Saves with the answer of the save dialog; answers the dialog's result.
    int SaveAs(const std::string& answer) {
        UI.SaveAnswers.push_back(answer);
        return ShowAndRun([this] { ClickSave(); });
    }
};

TEST_F(SaveSettingsTest, WritesTheFileAndClosesWithCancel) {
    const fs::path target = Root / "out" / "infer_NJ_nucleotide.zao";
    EXPECT_EQ(SaveAs(target.string()), mrCancel);
    ASSERT_EQ(UI.SaveDialogs.size(), 1u);
    EXPECT_EQ(UI.SaveDialogs[0].ProposedName, "infer_NJ_nucleotide.zao");
    EXPECT_EQ(UI.SaveDialogs[0].InitialDir, Root.string());
    EXPECT_EQ(UI.SaveDialogs[0].Filter, "ZELK Analysis Options (.zao) | *.zao");
    EXPECT_EQ(ReadFile(target), ReadFile(fs::path(ZELK_TEST_DATA_DIR) / "options" / "dialog" /
                                         "infer_NJ_nucleotide.zao"));
    EXPECT_EQ(fs::current_path(), Root / "out");
    EXPECT_TRUE(UI.Dialogs.empty());
}

TEST_F(SaveSettingsTest, ACancelledSaveDialogKeepsTheDialogOpenAndWritesNothing) {
    UI.SaveAnswers.push_back(std::nullopt);
    bool stillOpen = false;
    EXPECT_EQ(ShowAndRun([&] {
                  ClickSave();
                  stillOpen = Dlg.isVisible();
              }),
              -1);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(fs::is_empty(Root / "out"));
    EXPECT_EQ(fs::current_path(), Root);
}

TEST_F(SaveSettingsTest, AnEmptyRequestProposesTheResultName) {
    TProcessPack empty;
    Dlg.SetProcessPack(&empty);
    SaveAs((Root / "out" / "x.zao").string());
    ASSERT_EQ(UI.SaveDialogs.size(), 1u);
    EXPECT_EQ(UI.SaveDialogs[0].ProposedName, "ZELK_result.zao");
    EXPECT_NE(ReadFile(Root / "out" / "x.zao").find("[ ProcessTypes ]\n[ AnalysisSettings ]\n"),
              std::string::npos);
}

TEST_F(SaveSettingsTest, TheExtensionIsAddedUnlessTheNameEndsInIt) {
    const struct {
        const char* Answer;
        const char* Written;
    } cases[] = {{"run", "run.zao"}, {"run.zao", "run.zao"}, {"run.ZAO", "run.ZAO.zao"}};
    for (const auto& c : cases) {
        fs::current_path(Root);
        EXPECT_EQ(SaveAs((Root / "out" / c.Answer).string()), mrCancel) << c.Answer;
        EXPECT_TRUE(fs::exists(Root / "out" / c.Written)) << c.Answer;
        fs::remove_all(Root / "out");
        fs::create_directories(Root / "out");
    }
}

TEST_F(SaveSettingsTest, DataSymbolsAreCheckedBeforeTheSaveDialog) {
    const struct {
        const char* Missing;
        const char* Identical;
        const char* Gap;
        const char* Problem; // empty: accepted
    } cases[] = {
        {"N", ".", "-", ""},
        {"n", "E", "X", ""},
        {"A", ".", "-", "Invalid Missing data symbol: A\r\n"},
        {"?", "0", "*", "Invalid identical symbol: 0\r\nInvalid alignment gap symbol: *\r\n"},
        {"?", "?", "-",
         "Three symbols must be different. Found: Missing(?),Identical(?),Gap(-)\r\n"},
        {"", ".", "-", "Invalid Missing data symbol: "},
    };
    for (const auto& c : cases) {
        UI.Dialogs.clear();
        UI.SaveDialogs.clear();
        const int result = ShowAndRun([this, &c] {
            Child<QLineEdit>("MissingSymbolEdit")->setText(c.Missing);
            Child<QLineEdit>("IdenticalSymbolEdit")->setText(c.Identical);
            Child<QLineEdit>("GapSymbolEdit")->setText(c.Gap);
            ClickSave();
        });
        if (*c.Problem == '\0') {
            // The save dialog is cancelled: the dialog stays open.
            EXPECT_EQ(result, -1) << c.Missing << c.Identical << c.Gap;
            EXPECT_EQ(UI.SaveDialogs.size(), 1u);
            EXPECT_TRUE(UI.Dialogs.empty());
            continue;
        }
        EXPECT_EQ(result, mrRetry) << c.Missing << c.Identical << c.Gap;
        EXPECT_TRUE(UI.SaveDialogs.empty());
        ASSERT_EQ(UI.Dialogs.size(), 1u);
        EXPECT_EQ(UI.Dialogs[0].Text.rfind(c.Problem, 0), 0u) << UI.Dialogs[0].Text;
        EXPECT_EQ(Child<QTabWidget>("OptionsPageControl")->currentWidget()->objectName(),
                  "DataSettingsPage");
        // The retry shows the dialog again with the edits kept.
        ShowAndRun([this, &c] {
            EXPECT_EQ(Child<QLineEdit>("MissingSymbolEdit")->text().toStdString(), c.Missing);
            Child<QPushButton>("DataSettingsDefaultsBtn")->click();
        });
    }
    EXPECT_TRUE(fs::is_empty(Root / "out"));
}

TEST_F(SaveSettingsTest, DecliningTheOverwriteKeepsTheOldFileAndTheDialogOpen) {
    const fs::path target = Root / "out" / "run.zao";
    WriteFile(target, "old\n");
    UI.Answers = {mrNo};
    UI.SaveAnswers.push_back((Root / "out" / "run").string());
    bool stillOpen = false;
    EXPECT_EQ(ShowAndRun([&] {
                  ClickSave();
                  stillOpen = Dlg.isVisible();
              }),
              -1);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text,
              "A file by this name already exists.\nWould you like to overwrite it?");
    EXPECT_EQ(UI.Dialogs[0].Kind, mtConfirmation);
    EXPECT_EQ(UI.Dialogs[0].Buttons, mbYes | mbNo);
    EXPECT_EQ(ReadFile(target), "old\n");
    // The folder was changed as soon as the name was chosen.
    EXPECT_EQ(fs::current_path(), Root / "out");

    UI.Answers = {mrYes};
    EXPECT_EQ(SaveAs(target.string()), mrCancel);
    EXPECT_EQ(ReadFile(target).rfind("; Please do not edit this file!", 0), 0u);
}

TEST_F(SaveSettingsTest, AFailedWriteShowsTheErrorAndKeepsTheDialogOpen) {
    const fs::path target = Root / "missing" / "run.zao";
    bool stillOpen = false;
    UI.SaveAnswers.push_back(target.string());
    EXPECT_EQ(ShowAndRun([&] {
                  ClickSave();
                  stillOpen = Dlg.isVisible();
              }),
              -1);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Kind, mtError);
    EXPECT_EQ(UI.Dialogs[0].Text.rfind("Unable to save Analysis Preferences file Error: ", 0), 0u);
    EXPECT_FALSE(fs::exists(Root / "missing"));
}

TEST_F(SaveSettingsTest, TheTimeLimitStartsOffAndIsWrittenWhenOn) {
    const fs::path target = Root / "out" / "t.zao";
    UI.SaveAnswers.push_back(target.string());
    ShowAndRun([this] {
        auto* box = Child<QCheckBox>("MaxRuntimeCheckbox");
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(Child<QSpinBox>("MaxExecutionTimeEdit")->isEnabled());
        box->click();
        Child<QSpinBox>("MaxExecutionTimeEdit")->setValue(1200);
        ClickSave();
    });
    const std::string text = ReadFile(target);
    EXPECT_NE(text.find("\nHas Time Limit                     = True "), std::string::npos);
    EXPECT_NE(text.find("\nMaximum Execution Time             = 1200 "), std::string::npos);
}

TEST_F(SaveSettingsTest, TheChosenOptionsAreReadFromTheRows) {
    ShowAndRun([] {});
    const IAnalysisPrefDlg& port = Dlg;
    EXPECT_TRUE(port.IsCompleteDeletion());
    EXPECT_FALSE(port.IsPartialDeletion());
    EXPECT_EQ(port.SiteCoverageCutoff(), -1);
    EXPECT_EQ(port.CodonPositionSet(), 0); // no "Select Codon Positions" row
    EXPECT_EQ(port.NumberOfThreads(), 1);  // no threads row
    EXPECT_EQ(port.BootstrapReplicates(), 0);
    EXPECT_FALSE(port.ChosenOptionsSummary().empty());
}

} // namespace

} // namespace zelk
