// The prototyper's main road end to end: start-up, an example loaded, an
// analysis action, the preferences dialog with its rows, "&Save Settings..."
// and the analysis-options file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/MAnalysisPrefDlg.h"
#include "app/ZelkFormActions.h"
#include "core/gui/TQtZelkUI.h"
#include "core/gui/TRuntimeProgressDlg.h"
#include "launch/AnalysisLaunchers.h"
#include "tests/app/MainFormFixture.h"

namespace zelk {

namespace fs = std::filesystem;

namespace {

// The process's threads but those of Qt's own pools, which its raster
// painter may start to paint a large area whenever a window is painted.
std::size_t ThreadCount() {
    // Each entry of /proc/self/task is a thread of this process and its comm file holds the
    // thread's name, so this count works on Linux only.
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
        std::string name;
        // getline drops the line break that ends the comm file. With it the comparison below would
        // never match and the pool threads would be counted.
        std::getline(std::ifstream(entry.path() / "comm"), name);
        n += name != "Thread (pooled)";
    }
    return n;
}

// A progress window that exists but is hidden does not count.
bool AnyProgressWindowShown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<TRuntimeProgressDlg*>(w) != nullptr)
            return true;
    return false;
}

// What one press of "&Save Settings..." saw and wrote.
struct TSaveRun {
    // Stays false if the action brought up no dialog. The tests check it first, since the other
    // fields then say little.
    bool DialogShown = false;
    // Taken before the step runs, so these are the rows as the dialog first showed them.
    std::vector<std::string> RowNames;
    std::string ProposedName;
    std::string InitialDir;
    // Looked for twice, while the dialog is open and after the action has returned. One sighting
    // is enough.
    bool ProgressShown = false;
};

// The start-up of the program (main window, the one preferences dialog, the
// launchers, installed in their ports) in a folder of its own that is the
// current folder.
class SaveSettingsRoadTest : public MainFormTest {
protected:
    // The order matters: the form is created before the dialog that is built on it, the dialog
    // before its port is set, and the current folder changes last, after the form has been
    // created.
    void SetUp() override {
        MainFormTest::SetUp();
        fs::create_directories(Root + "work/out");
        // canonical resolves symbolic links and needs an existing folder, so it follows the
        // creation. Without it the comparisons with current_path() could fail where the temporary
        // folder is reached through a link.
        Work = fs::canonical(Root + "work");
        CreateForm();
        PrefDlg = std::make_unique<TAnalysisPrefDlg>(Form.get());
        PrefDlgInstalled.emplace(AnalysisPrefDlgPort(), *PrefDlg);
        fs::current_path(Work);
    }
    void TearDown() override {
        // Taken down in reverse: first the port, then the dialog while its form still exists. The
        // base class destroys the form, so the data set has to be cleared before its TearDown.
        PrefDlgInstalled.reset();
        PrefDlg.reset();
        // The window leaves the active data set alive when destroyed.
        Form->ClearActiveData();
        MainFormTest::TearDown();
    }

    // Triggers an action; when the preferences dialog shows, runs the step in
    // it and then presses "&Save Settings..." with the save dialog answering
    // target. A dialog still open afterwards is closed (at the latest after
    // a timeout), so nothing hangs.
    TSaveRun Run(const char* actionName, const fs::path& target,
                 const std::function<void(TAnalysisPrefDlg&)>& step = {}) {
        TSaveRun run;
        // Leaves only this run's save dialogs, so that back() below cannot return one from an
        // earlier run.
        UI.SaveDialogs.clear();
        UI.SaveAnswers = {target.string()};
        QTimer poll;
        // Triggering the action blocks while the dialog is open, so the work inside it is done by
        // a timer that looks for the dialog every 10 ms.
        QObject::connect(&poll, &QTimer::timeout, PrefDlg.get(), [&] {
            if (!PrefDlg->isVisible() || run.DialogShown)
                return;
            // Set before the step and the click, because either may process events and let the
            // timer fire again. The later ticks then return at once.
            run.DialogShown = true;
            for (std::size_t i = 0; i < PrefDlg->Rows().Count(); ++i)
                run.RowNames.push_back(PrefDlg->Rows().Setting(i).Name());
            run.ProgressShown = AnyProgressWindowShown();
            if (step)
                step(*PrefDlg);
            PrefDlg->findChild<QPushButton*>("SaveOptionsToTextAnalysisTBtn")->click();
            if (PrefDlg->isVisible())
                PrefDlg->done(-1);
        });
        poll.start(10);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, PrefDlg.get(), [this] {
            if (PrefDlg->isVisible())
                PrefDlg->done(-1);
        });
        // Started before the trigger, so the ten seconds cover the whole action. Both timers are
        // locals that end with Run, which matters because the poll holds references to its
        // variables.
        guard.start(10000);
        Form->Action(actionName)->trigger();
        // Without a save dialog both fields stay empty, and back() is not called on an empty list.
        if (!UI.SaveDialogs.empty()) {
            run.ProposedName = UI.SaveDialogs.back().ProposedName;
            run.InitialDir = UI.SaveDialogs.back().InitialDir;
        }
        run.ProgressShown = run.ProgressShown || AnyProgressWindowShown();
        return run;
    }

    // The analysis actions the tool bar's menus offer now.
    std::vector<std::string> ToolbarAnalysisActions() const {
        // The menus also hold items that are not analyses, so the catalogue's names serve as a
        // filter.
        std::set<std::string> analysis;
        for (const TAnalysisAction& row : TAnalysisCatalogue::Actions())
            analysis.insert(std::string(row.Name));
        std::vector<std::string> found;
        for (const TZelkTopButtonDef& def : TopButtonDefs()) {
            const QToolButton* button = Form->Button(def.Name);
            // A menu whose button is hidden or disabled is out of the user's reach, so its items
            // are left out even if they are enabled themselves.
            if (!Form->ButtonShown(def.Name) || !button->isEnabled())
                continue;
            for (QAction* action : Form->ClickMenu(def.Name)->actions()) {
                const std::string name = action->objectName().toStdString();
                if (!action->isSeparator() && action->isVisible() && action->isEnabled() &&
                    analysis.count(name) > 0)
                    found.push_back(name);
            }
        }
        return found;
    }

    // The trimmed value of a key's line; "?" without the key.
    static std::string ValueOf(const std::string& text, const std::string& key) {
        // The line break before the key and the blank after it keep the key from matching inside a
        // longer word. A key on the very first line is not found, as no line break precedes it.
        const std::size_t at = text.find("\n" + key + " ");
        if (at == std::string::npos)
            return "?";
        const std::size_t end = text.find('\n', at + 1);
        // If the last line has no line break, end is npos and the length becomes huge, which
        // substr cuts to the end of the text.
        const std::string line = text.substr(at + 1, end - at - 1);
        const std::size_t eq = line.find(" = ");
        // The value starts after the first " = " and loses its outer blanks: a line "Maximum
        // Execution Time   = 10000 " gives "10000". If only blanks follow, the result is empty,
        // which differs from the "?" of a missing key.
        const std::size_t first = line.find_first_not_of(' ', eq + 3);
        const std::size_t last = line.find_last_not_of(' ');
        return first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
    }
    // Asks only for the key at the start of a line, so a key with an empty value counts as
    // present.
    static bool HasKey(const std::string& text, const std::string& key) {
        return text.find("\n" + key + " ") != std::string::npos ||
               text.find("\n" + key + " =") != std::string::npos;
    }

    // Declared before its installation, so it is destroyed after it. Both are ready when the
    // fixture is constructed, before SetUp creates the window.
    TAnalysisLaunchers Launchers;
    TPort<IAnalysisLaunchers>::TScoped LaunchersInstalled{AnalysisLaunchersPort(), Launchers};
    std::unique_ptr<TAnalysisPrefDlg> PrefDlg;
    std::optional<TPort<IAnalysisPrefDlg>::TScoped> PrefDlgInstalled;
    fs::path Work;
};

// The expected file for neighbour joining on the non-coding example. It is compared in full, so
// any change to what is written there, even in spacing, needs this file changed too.
const std::string kGolden =
    std::string(ZELK_TEST_DATA_DIR) + "/options/dialog/infer_NJ_nucleotide.zao";

TEST_F(SaveSettingsRoadTest, NeighbourJoiningOnTheNonCodingExampleWritesTheGoldenFile) {
    // Counted before the run, so a thread that the run leaves behind shows as a difference at the
    // end.
    const std::size_t threads = ThreadCount();
    const fs::path target = Work / "out" / "infer_NJ_nucleotide.zao";
    const TSaveRun run = Run("ConstructNJTreeAction", target);
    ASSERT_TRUE(run.DialogShown);
    EXPECT_FALSE(run.RowNames.empty());
    EXPECT_EQ(run.ProposedName, "infer_NJ_nucleotide.zao");
    EXPECT_EQ(run.InitialDir, Work.string());
    EXPECT_EQ(ReadAll(target.string()), ReadAll(kGolden));
    // Saving makes the target's folder the current one. The base fixture's TearDown goes back to
    // the folder of before the test.
    EXPECT_EQ(fs::current_path(), Work / "out");
    // Together with the thread count this shows that saving the settings does not start the
    // analysis itself.
    EXPECT_FALSE(run.ProgressShown);
    EXPECT_EQ(ThreadCount(), threads);
    // The text after << is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(UI.Dialogs.empty()) << UI.Dialogs.front().Text;
}

TEST_F(SaveSettingsRoadTest, NumbersAreTheSameUnderACommaDecimalLocale) {
    // Called with null, setlocale only reports the name. It is copied because a later call may
    // overwrite the buffer it points to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // A failed call changes nothing, and the Qt locale is still untouched here, so the test can be
    // skipped without restoring anything.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    const QLocale savedQt;
    // The C library and Qt each keep a locale of their own, so both are switched. Under either, a
    // half could come out as "0,5".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const fs::path plain = Work / "out" / "a.zao";
    const TSaveRun first = Run("ConstructNJTreeAction", plain);
    const fs::path timed = Work / "out" / "b.zao";
    const TSaveRun second = Run("ConstructNJTreeAction", timed, [](TAnalysisPrefDlg& dlg) {
        dlg.findChild<QCheckBox*>("MaxRuntimeCheckbox")->click();
        // Large enough for a thousands separator: German grouping would write 10.000 and the
        // search below would fail.
        dlg.findChild<QSpinBox*>("MaxExecutionTimeEdit")->setValue(10000);
    });
    // Both locales are restored before the first ASSERT, which would otherwise leave the function
    // early and let later tests run in German.
    QLocale::setDefault(savedQt);
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_TRUE(first.DialogShown && second.DialogShown);
    EXPECT_EQ(ReadAll(plain.string()), ReadAll(kGolden));
    EXPECT_NE(ReadAll(timed.string()).find("\nMaximum Execution Time             = 10000 "),
              std::string::npos);
}

TEST_F(SaveSettingsRoadTest, EachDataTypeWritesItsFile) {
    // Item is the number of the data-type button that ChooseDataType clicks. Items 0 and 1 share
    // the data type snNucleotide and are told apart by the keys checked at the end of the loop.
    const struct {
        int Item;
        const char* Name;
        const char* DataType;
    } cases[] = {
        {0, "infer_NJ_nucleotide.zao", "snNucleotide"},
        {1, "infer_NJ_coding.zao", "snNucleotide"},
        {2, "infer_NJ_protein.zao", "snProtein"},
        {3, "infer_NJ_distances.zao", "snDistance"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ChooseDataType(c.Item);
        const fs::path target = Work / "out" / c.Name;
        const TSaveRun run = Run("ConstructNJTreeAction", target);
        ASSERT_TRUE(run.DialogShown);
        EXPECT_EQ(run.ProposedName, c.Name);
        const std::string text = ReadAll(target.string());
        EXPECT_EQ(ValueOf(text, "datatype"), c.DataType);
        for (const std::string& row : run.RowNames)
            EXPECT_TRUE(HasKey(text, row)) << row;
        // Expected for both nucleotide items, coding or not, and absent for protein and distances.
        // The genetic code is written for the coding item only.
        EXPECT_EQ(HasKey(text, "containsCodingNuc"), c.Item <= 1);
        EXPECT_EQ(HasKey(text, "Genetic Code"), c.Item == 1);
    }
    EXPECT_TRUE(UI.Dialogs.empty()) << UI.Dialogs.front().Text;
}

TEST_F(SaveSettingsRoadTest, EveryToolbarAnalysisOnTheNonCodingExampleWritesItsRows) {
    const std::vector<std::string> actions = ToolbarAnalysisActions();
    ASSERT_FALSE(actions.empty());
    // The analyses on a user tree are given one, as Save Settings asks.
    const fs::path tree = Work / "tree.nwk";
    WriteAll(tree.string(), "(A,B,C);\n");
    const auto giveTree = [&tree](TAnalysisPrefDlg& dlg) {
        TAnalysisPrefRows& rows = dlg.Rows();
        // A tree-file row that does not apply to the analysis is left as it is.
        for (std::size_t r = 0; r < rows.Count(); ++r)
            if (rows.IsTreeFileRow(r) && rows.Setting(r).IsApplicable())
                rows.SetTextValue(r, tree.string());
    };
    int shown = 0;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        SCOPED_TRACE(actions[i]);
        // Each action gets a file of its own, a0.zao, a1.zao and so on. No overwrite question
        // comes up, and the file found below cannot stem from an earlier action.
        const fs::path target = Work / "out" / ("a" + std::to_string(i) + ".zao");
        const TSaveRun run = Run(actions[i].c_str(), target, giveTree);
        // EXPECT with continue reports an action that shows no dialog and still tries the others.
        EXPECT_TRUE(run.DialogShown);
        if (!run.DialogShown)
            continue;
        ++shown;
        ASSERT_TRUE(fs::exists(target));
        const std::string text = ReadAll(target.string());
        for (const std::string& row : run.RowNames)
            EXPECT_TRUE(HasKey(text, row)) << row;
        EXPECT_FALSE(run.ProgressShown);
    }
    EXPECT_EQ(shown, static_cast<int>(actions.size()));
}

TEST_F(SaveSettingsRoadTest, TheOverwriteQuestionDecidesOverTheOldFile) {
    const fs::path target = Work / "out" / "infer_NJ_nucleotide.zao";
    WriteAll(target.string(), "old\n");
    // Answers the overwrite question. No must leave the old contents as they are.
    UI.Answers = {mrNo};
    TSaveRun run = Run("ConstructNJTreeAction", target);
    ASSERT_TRUE(run.DialogShown);
    EXPECT_EQ(ReadAll(target.string()), "old\n");
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text,
              "A file by this name already exists.\nWould you like to overwrite it?");
    UI.Dialogs.clear();
    UI.Answers = {mrYes};
    // A full second round: the action is triggered again, opens the dialog anew and saves to the
    // same path, this time with Yes.
    run = Run("ConstructNJTreeAction", target);
    ASSERT_TRUE(run.DialogShown);
    EXPECT_EQ(ReadAll(target.string()), ReadAll(kGolden));
}

} // namespace

} // namespace zelk

namespace zelk {

namespace {

TEST_F(SaveSettingsRoadTest, AncestralSequencesByMLSayWhyNoFileWasWritten) {
    // The program's own message boxes.
    TQtZelkUI qt;
    // Replaces the scripted UI in the port, so messages appear as real QMessageBox windows that
    // the poll below has to close. The object it refers to is declared first and so outlives it.
    TPort<IZelkUI>::TScoped installed(ZelkUIPort(), qt);
    std::vector<std::string> boxes;
    bool boxOverTheDialog = false;
    bool pressed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, PrefDlg.get(), [&] {
        // Boxes are looked for before the dialog, because the dialog beneath a box is visible too.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                // The text and the parent are read before done() closes the box.
                boxes.push_back(box->text().toStdString());
                boxOverTheDialog = box->parentWidget() == PrefDlg.get();
                box->done(QMessageBox::Ok);
                // The dialog stays open for a tree file; the user gives up.
                QTimer::singleShot(50, PrefDlg.get(), [this] { PrefDlg->done(-1); });
                return;
            }
        if (PrefDlg->isVisible() && !pressed) {
            // Set when the click is queued and not when it runs, so the ticks in between do not
            // queue another.
            pressed = true;
            // Pressed from the event loop, as a user would.
            QTimer::singleShot(0, PrefDlg.get(), [this] {
                PrefDlg->findChild<QPushButton*>("SaveOptionsToTextAnalysisTBtn")->click();
            });
        }
    });
    poll.start(10);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, PrefDlg.get(), [this] {
        if (PrefDlg->isVisible())
            PrefDlg->done(-1);
    });
    guard.start(10000);
    // Returns after the queued done(-1) has ended the dialog, so the checks below see the final
    // state.
    Form->Action("AncestralSeqsMLAction")->trigger();
    EXPECT_TRUE(pressed);
    // Comparing the whole list also shows that the message came up just once.
    EXPECT_EQ(boxes, std::vector<std::string>{"You need to specify a Tree file."});
    EXPECT_TRUE(boxOverTheDialog);
    EXPECT_TRUE(fs::is_empty(Work / "out"));
}

TEST_F(SaveSettingsRoadTest, AncestralSequencesByMLWriteTheirFileWithATree) {
    const fs::path tree = Work / "anc.nwk";
    WriteAll(tree.string(), "((A,B),C);\n");
    const fs::path target = Work / "out" / "ancestral_seqs_ML_nucleotide.zao";
    const TSaveRun run = Run("AncestralSeqsMLAction", target, [&tree](TAnalysisPrefDlg& dlg) {
        TAnalysisPrefRows& rows = dlg.Rows();
        // Fills in the tree before Run presses the save button, which is what separates this run
        // from the one that ends with a message.
        EXPECT_TRUE(rows.SetTreeFileText(
            static_cast<std::size_t>(rows.FindSettingIndex("User Tree File")), tree.string()));
    });
    ASSERT_TRUE(run.DialogShown);
    EXPECT_EQ(run.ProposedName, "ancestral_seqs_ML_nucleotide.zao");
    const std::string text = ReadAll(target.string());
    EXPECT_EQ(ValueOf(text, "User Tree File"), tree.string());
    // Only the outer blanks are trimmed, so a value of several words comes back whole.
    EXPECT_EQ(ValueOf(text, "Analysis"), "Ancestral Sequence Inference");
    EXPECT_TRUE(UI.Dialogs.empty()) << UI.Dialogs.front().Text;
}

} // namespace

} // namespace zelk
