/*
 * Checks the application around the main window: exceptions that reach the event loop or a guarded
 * slot become dialogs, the start-up installs its ports and puts the former ones back, and the
 * built-in files are registered with their exact texts. The start-up tests share a fixture that
 * owns the window, the preferences dialog and the launchers; a TInstalledPorts object in a test's
 * scope connects them to the global ports. The built-in file tests need no window, and each
 * registers the files itself before looking them up.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <memory>
#include <string>

#include "alignment/gui/MAlnProgress.h"
#include "app/MAnalysisPrefDlg.h"
#include "app/MPlaceholderWindows.h"
#include "app/ZelkApplication.h"
#include "core/MPleaseWait.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkVerConsts.h"
#include "core/gui/MPleaseWaitDlg.h"
#include "core/gui/TQtZelkUI.h"
#include "core/gui/TRuntimeProgressDlg.h"
#include "launch/AnalysisLaunchers.h"
#include "options/MAnalysisInfo.h"
#include "tests/app/MainFormFixture.h"
#include "tests/core/PrivateFolderFixture.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

namespace {

// An object whose event handler raises for its first event only.
class TThrowingObject : public QObject {
public:
    int Handled = 0;
    bool event(QEvent* e) override {
        // Other events go to the base class, so the count holds just the two posted by the test.
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++Handled;
        if (Handled == 1)
            throw Exception("The handler failed.");
        return true;
    }
};

// Both events are queued before the loop runs. The second is handled only if the exception of the
// first is caught around its own delivery, so Handled reaches 2 with a single dialog.
TEST(ZelkApplication, AnExceptionInAnEventHandlerIsShownAndTheLoopGoesOn) {
    TRecordingUI ui;
    TThrowingObject object;
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    EXPECT_EQ(object.Handled, 2);
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    EXPECT_NE(ui.Dialogs[0].Text.find("The handler failed."), std::string::npos);
}

TEST(ZelkApplication, AGuardedSlotShowsItsExceptionInsteadOfRaising) {
    TRecordingUI ui;
    // Throws a standard exception instead of the program's own Exception type, so the guard has to
    // catch both kinds.
    EXPECT_NO_THROW(RunGuarded([] { throw std::runtime_error("disk full"); }));
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    EXPECT_NE(ui.Dialogs[0].Text.find("disk full"), std::string::npos);
}

TEST(ZelkApplication, TheApplicationTitleIsTheProgramName) {
    EXPECT_EQ(QCoreApplication::applicationName(), "zelk-proto");
}

// ---- The ports the start-up installs ----------------------------------------------

// The objects of one run, as the program's start-up creates them; the window
// is not set up, so it has loaded nothing.
class StartUpTest : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        // The dialog is built on the window's pointer, so the window comes first here and goes
        // last in TearDown.
        Window = std::make_unique<TZelkForm>();
        PrefDlg = std::make_unique<TAnalysisPrefDlg>(Window.get());
    }
    void TearDown() override {
        PrefDlg.reset();
        Window.reset();
        MainFormTest::TearDown();
    }
    std::unique_ptr<TZelkForm> Window;
    std::unique_ptr<TAnalysisPrefDlg> PrefDlg;
    TAnalysisLaunchers Launchers;
};

TEST_F(StartUpTest, InstallsEveryPortInOnePlaceAndRestoresThemWhenGone) {
    // Creating the run's objects installs nothing.
    EXPECT_NE(dynamic_cast<TStoredMainWindowState*>(&MainWindowState()), nullptr);
    EXPECT_FALSE(AnalysisPrefDlgPort().IsInstalled());
    EXPECT_FALSE(AnalysisLaunchersPort().IsInstalled());
    // The current objects are noted by address, so that the end of the test can show that the very
    // same ones are back, not just others of the same type.
    IZelkUI* const ui = &ZelkUI();
    const TClustalWProgressDlgFactory* const alignerDialogs =
        &ClustalWProgressDlgFactoryPort().Get();
    IDataWindowFactory* const windows = &DataWindowFactory();
    {
        // The ports are in place for the life of this object; the end of the block takes them out
        // again.
        const TInstalledPorts ports(*Window, *PrefDlg, Launchers);
        EXPECT_EQ(&MainWindowState(), Window.get());
        EXPECT_EQ(&AnalysisPrefDlg(), PrefDlg.get());
        EXPECT_EQ(&AnalysisLaunchers(), &Launchers);
        EXPECT_NE(dynamic_cast<TQtZelkUI*>(&ZelkUI()), nullptr);
        EXPECT_NE(dynamic_cast<TQtSyncDispatcher*>(&SyncDispatcher()), nullptr);
        auto* factory = dynamic_cast<TQtDataWindowFactory*>(&DataWindowFactory());
        ASSERT_NE(factory, nullptr);
        // A different address shows that the factory was really replaced.
        EXPECT_NE(factory, windows);
        // The reporter, the wait and the aligner are created while the ports are in place, because
        // the type of their windows shows which factory made them.
        const TRuntimeProgress reporter;
        EXPECT_NE(dynamic_cast<TRuntimeProgressDlg*>(reporter.Window()), nullptr);
        const TPleaseWait wait;
        EXPECT_NE(dynamic_cast<TPleaseWaitDlg*>(wait.Dlg()), nullptr);
        EXPECT_EQ(&ClustalWProgressDlgFactoryPort().Get(), &QtClustalWProgressDlgFactory());
        const TClustalW aligner;
        EXPECT_NE(dynamic_cast<TClustalWProgressDlg*>(aligner.ProgressDlg()), nullptr);
    }
    EXPECT_EQ(&ClustalWProgressDlgFactoryPort().Get(), alignerDialogs);
    EXPECT_EQ(&ZelkUI(), ui);
    EXPECT_EQ(&DataWindowFactory(), windows);
    EXPECT_NE(dynamic_cast<TStoredMainWindowState*>(&MainWindowState()), nullptr);
    EXPECT_FALSE(AnalysisPrefDlgPort().IsInstalled());
    EXPECT_FALSE(AnalysisLaunchersPort().IsInstalled());
}

// The user-tree choice of the analysis information opens the tree-input form
// of the data windows the start-up installs; OK accepts, Cancel declines.
TEST_F(StartUpTest, TheUserTreeChoiceShowsTheTreeInputFormOfTheStartUp) {
    const TInstalledPorts ports(*Window, *PrefDlg, Launchers);
    // Declared after the ports, so it is destroyed before them and the two are undone in reverse
    // order.
    TRecordingUI errors; // over the Qt one: an error is recorded, not shown
    TAnalysisInfo info;
    for (const bool ok : {true, false}) {
        int shown = 0;
        QTimer answer;
        // ChooseUserTree returns the user's answer, so the form must be answered while the call is
        // still running; the timer does this from the event loop.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* form = dynamic_cast<TTreeInputForm*>(w); form && form->isVisible()) {
                    ++shown;
                    ok ? form->accept() : form->reject();
                }
        });
        answer.start(10);
        EXPECT_EQ(
            info.ChooseUserTree(dtdoNJTree, Root + "missing.nwk", nullptr, nullptr, ttNJ, false),
            ok);
        // Exactly one answer was needed, so the form did not open again after OK or Cancel.
        EXPECT_EQ(shown, 1) << ok;
    }
    EXPECT_TRUE(errors.Dialogs.empty());
}

// The built-in files, by resource name and kind. The Windows archiver
// ("7za", "EXE") is not carried on Linux.
struct TBuiltIn {
    // Name and kind together form the key: "zlk" of kind "ICO" is an entry of its own beside the
    // "ZLK" files.
    const char* Name;
    const char* Kind;
};
constexpr TBuiltIn builtInFiles[] = {
    {"cnuc", "ZLK"},
    {"nuc", "ZLK"},
    {"prot", "ZLK"},
    {"dist", "ZLK"},
    {"zas", "ICO"},
    {"zlk", "ICO"},
    {"zts", "ICO"},
    {"ZelkDataCollectPrefs", "TXT"},
    {"optedIn", "TXT"},
    {"optedOut", "TXT"},
    {"ignore_updates", "INI"},
    {"MCodetables", "INI"},
    {"ZELK50State", "INI"},
    {"MKeywords", "INI"},
    {"MLink", "INI"},
    {"MTemplateConstants", "INI"},
    {"MUserLink", "INI"},
    {"Settings", "INI"},
    {"PrototyperSettings", "INI"},
    {"muscle_dna", "JSON"},
    {"muscle_codons", "JSON"},
    {"muscle_amino", "JSON"},
    {"clustal_dna", "JSON"},
    {"clustal_codons", "JSON"},
    {"clustal_amino", "JSON"},
};

TEST(BuiltInFiles, EveryRecordIsRegisteredUnderItsNameAndKind) {
    RegisterBuiltInFiles();
    for (const TBuiltIn& file : builtInFiles) {
        const auto bytes = FindBuiltInFile(file.Name, file.Kind);
        // Stops before the empty optional would be read on the next line.
        ASSERT_TRUE(bytes.has_value()) << file.Name << "." << file.Kind;
        EXPECT_FALSE(bytes->empty()) << file.Name;
    }
    // "nuc" exists as "ZLK" alone, so a lookup that looked at the name and skipped the kind would
    // fail here.
    EXPECT_FALSE(FindBuiltInFile("nuc", "ZAS").has_value());
}

// Texts the defaults must hold exactly (CR LF line ends).
struct TExactText {
    const char* Name;
    const char* Kind;
    const char* Text;
};
constexpr TExactText exactTexts[] = {
    {"ZelkDataCollectPrefs", "TXT", "allowed\r\n"},
    {"optedIn", "TXT", "ok to collect anonymous usage data\r\n"},
    {"optedOut", "TXT", "not ok to collect anonymous usage data\r\n"},
    {"ignore_updates", "INI",
     "[settings]\r\nignore_all_updates=0  ; Change the 0 to a 1 to ignore all updates.\r\n"},
    {"PrototyperSettings", "INI",
     "[settings]\r\nAllow ZELK-PROTO to collect anonymous usage data.=-1\r\n"
     "[checked]\r\nAllow ZELK-PROTO to collect anonymous usage data.=0\r\n"},
};

TEST(BuiltInFiles, TheDefaultTextsAreExact) {
    RegisterBuiltInFiles();
    // A file that is not registered reads as "", which differs from each text in the table and so
    // fails with its name.
    for (const TExactText& file : exactTexts)
        EXPECT_EQ(FindBuiltInFile(file.Name, file.Kind).value_or(""), file.Text) << file.Name;
}

TEST(BuiltInFiles, ThePreferencesHoldTheFiveCaptionsInBothSections) {
    RegisterBuiltInFiles();
    const std::string settings(FindBuiltInFile("Settings", "INI").value_or(""));
    // The captions serve as keys, so their wording, punctuation and order are all compared.
    const std::string keys = "Main Form: Don't ask for confirmation that I want to exit.=0\r\n"
                             "Main Form: Remember to reuse currently active data.=0\r\n"
                             "Alignment Explorer: Do not prompt to use currently selected genetic "
                             "code.=0\r\n"
                             "Text Editor: Do not display a warning when closing the text editor "
                             "with open files.=0\r\n"
                             "Global: Allow ZELK to collect anonymous usage data.=0\r\n";
    // The same five lines must stand in both sections; a caption changed in one section alone
    // breaks this.
    EXPECT_EQ(settings, "[settings]\r\n" + keys + "[checked]\r\n" + keys);
}

} // namespace

} // namespace zelk
