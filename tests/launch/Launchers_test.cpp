#include "launch/AnalysisLaunchers.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/ZelkConsts.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkVerConsts.h"
#include "options/MAnalysisInfo.h"
#include "tests/support/LaunchFixtures.h"
#include "tests/support/LinkPrograms.h"
#include "tests/support/RecordingProgressWindow.h"
#include "tests/support/RecordingUI.h"
#include "tests/support/ScriptedPrefDlg.h"

namespace zelk {

namespace {

namespace fs = std::filesystem;

// What a launcher shows the options step: the reporter it created (if any)
// and, through the back-link, its analysis.
struct TSeen {
    bool Reporter = false;
    std::string DataFileName, DataTitle, Caption;
    bool LinkedBack = false;
    // Keeps this start value when the reporter has no link to an analysis, as do the other fields
    // filled through the link.
    TDistTreeDlgOption Operation = dtdoUnknown;
    std::string AnalysisDataFile;
    bool MyVox = false;
    bool Quorix = false;
    bool RequestGiven = false;
};

// The members are built anew for each test, so counts and recorded dialogs start fresh. A test
// that needs another state changes it after SetUp, before calling the launcher.
class LauncherTest : public ::testing::Test {
protected:
    TTestMainWindowState State;
    TRecordingUI UI;
    TScriptedPrefDlg Dialog;
    TRecordingProgressWindows Windows;
    // Handed to the launchers by reference; the checks compare its address, so a launcher that
    // worked on a copy of the request would fail.
    TProcessPack Request;
    TActiveTaxa Taxa{{{"a"}, {"b"}, {"c"}, {"d"}}};
    TSeen Seen;

    void SetUp() override {
        State.Kind = snNucleotide;
        // Coding data lets the selection tests in the table get as far as the options step; the
        // refusal test switches this off.
        State.Coding = true;
        // Runs inside the launcher's call, the only time when the reporter and analysis can be
        // inspected. The strings are therefore copied, and the pointer checks are made here rather
        // than after the call.
        Dialog.OnShow = [this] {
            Seen.RequestGiven = Dialog.Request == &Request;
            // Without a live window there is no reporter to read, as with the likelihood RelTime
            // entry; Reporter then stays false.
            if (Windows.Live == 0)
                return;
            const TRuntimeProgress& p = *Windows.Last;
            Seen.Reporter = true;
            Seen.DataFileName = p.DataFileName();
            Seen.DataTitle = p.DataTitle();
            Seen.Caption = p.WindowCaption();
            if (const TAnalysisInfo* info = p.AnalysisInfo()) {
                Seen.LinkedBack = true;
                Seen.Operation = info->InitialUsrOperation();
                Seen.AnalysisDataFile = info->DataFilename;
                Seen.MyVox = info->IsMyVoxAnalysis;
                // The cast succeeds only if the object's real type is, or derives from, the Quorix
                // analysis, so the launcher must create that type and not just the general one.
                Seen.Quorix = dynamic_cast<const TQuorixAnalysisInfo*>(info) != nullptr;
                EXPECT_EQ(info->Progress(), &p);
                EXPECT_EQ(info->MyProcessPack, &Request);
            }
        };
    }

    // After every launcher: nothing left behind.
    void ExpectNothingLeft() {
        EXPECT_EQ(Windows.Live, 0);
        // The dialog outlives the launcher's call, so a request pointer left in it would still be
        // reachable after the launcher is done.
        EXPECT_EQ(Dialog.Request, nullptr);
    }
};

// One row of the launcher table. MyVox and Quorix come last with defaults, so only the rows that
// differ name them; the Quorix row has to write false for MyVox to reach its own flag.
struct TLauncherCase {
    const char* Name;
    std::function<void(TProcessPack&)> Launch;
    TDistTreeDlgOption DialogOption;
    bool Linked;          // the reporter's AnalysisInfo points back
    bool TitleAsFileName; // the reporter's data file name is the data title
    std::string Caption;
    bool MyVox = false;
    bool Quorix = false;
};

std::string DefaultCaption() {
    return ZelkShortVersion() + ": Progress";
}

// Rows with Linked false also expect the default MyVox and Quorix, but those are compared only for
// linked rows. The two distance rows are unlinked yet keep the real file name, so the two flags
// vary independently.
const std::vector<TLauncherCase>& LauncherCases() {
    static const std::vector<TLauncherCase> cases = {
        {"SeqTree", [](TProcessPack& r) { ProcessSeqTreeCommand(dtdoNJTree, r); }, dtdoNJTree, true,
         false, DefaultCaption()},
        {"DistTree", [](TProcessPack& r) { ProcessDistTreeCommand(dtdoRelTimeLS, r); },
         dtdoRelTimeLS, true, false, DefaultCaption()},
        {"MLTree", [](TProcessPack& r) { ProcessMLTreeCommand(dtdoMLTree, r); }, dtdoMLTree, true,
         false, DefaultCaption()},
        {"Parsim", [](TProcessPack& r) { ProcessParsimTreeCommand(dtdoMPTree, r); }, dtdoMPTree,
         true, false, DefaultCaption()},
        {"ParsimMyVox",
         [](TProcessPack& r) { ProcessParsimTreeCommand(dtdoMPInferAncSeqMyVox, r); },
         dtdoMPInferAncSeqMyVox, true, false, DefaultCaption(), true},
        {"Quorix", [](TProcessPack& r) { ProcessQuorixCommand(r); }, dtdoQuorix, true, false,
         DefaultCaption(), false, true},
        {"Distance", [](TProcessPack& r) { ProcessDistanceCommand(dtdoPairwiseDist, r); },
         dtdoPairwiseDist, false, false, DefaultCaption()},
        {"ZTest", [](TProcessPack& r) { ProcessDistanceCommand(dtdoSelectionZTest, r); },
         dtdoSelectionZTest, false, false, DefaultCaption()},
        {"TajimaClock", [](TProcessPack& r) { ProcessTajimaClockTestCommand(r); },
         dtdoTajimaClockTest, false, true, ZelkShortVersion() + ": Tajima's relative rate test"},
        {"TajimaNeutrality", [](TProcessPack& r) { ProcessTajimaNeutralityTestCommand(r); },
         dtdoTajimaNeutralityTest, false, true,
         ZelkShortVersion() + ": Tajima's Test of Neutrality"},
        {"Homogeneity",
         [](TProcessPack& r) { ProcessPatternHomogeneityCommand(dtdoDisparityIndex, r); },
         dtdoDisparityIndex, false, true, DefaultCaption()},
        {"MCL", [](TProcessPack& r) { ProcessMCLCommands(dtdoMCLTsTvBias, r); }, dtdoMCLTsTvBias,
         false, true, DefaultCaption()},
    };
    return cases;
}

class EveryLauncher : public LauncherTest, public ::testing::WithParamInterface<TLauncherCase> {};

// Each answer is a full launch on the same fixture, so whatever the first pass records must be
// reset or still be zero for the second.
TEST_P(EveryLauncher, CreatesItsObjectsRunsTheOptionsStepAndFreesThem) {
    const TLauncherCase& c = GetParam();
    // In the full edition an OK goes on to the computation, which the
    // launchers' own suites run.
    const std::vector<int> answers =
        IsPrototyper ? std::vector<int>{mrOK, mrCancel} : std::vector<int>{mrCancel};
    for (const int answer : answers) {
        // The retry makes the launcher show the dialog again, and the second answer ends the loop,
        // hence the two shows expected below.
        Dialog.Results = {mrRetry, answer};
        // Without this reset, values from the previous pass could satisfy the checks even if the
        // handler recorded nothing this time.
        Seen = {};
        c.Launch(Request);
        EXPECT_EQ(Dialog.Option, c.DialogOption);
        EXPECT_EQ(Dialog.ShowCount(), 2);
        // Dropped after the count is checked, so that the next pass can again expect exactly two
        // shows.
        Dialog.Calls.clear();
        // Stops here if no reporter was seen, since the comparisons below would only be reading
        // start values.
        ASSERT_TRUE(Seen.Reporter);
        EXPECT_TRUE(Seen.RequestGiven);
        EXPECT_EQ(Seen.DataFileName, c.TitleAsFileName ? State.Title : State.FileName);
        EXPECT_EQ(Seen.DataTitle, State.Title);
        EXPECT_EQ(Seen.Caption, c.Caption);
        EXPECT_EQ(Seen.LinkedBack, c.Linked);
        if (c.Linked) {
            EXPECT_EQ(Seen.Operation, c.DialogOption);
            EXPECT_EQ(Seen.AnalysisDataFile, State.FileName);
            EXPECT_EQ(Seen.MyVox, c.MyVox);
            EXPECT_EQ(Seen.Quorix, c.Quorix);
        }
        ExpectNothingLeft();
        EXPECT_EQ(Windows.Shown, 0); // the options step declined: no progress window
        EXPECT_TRUE(UI.Dialogs.empty());
    }
}

// The row's Name becomes the test name's suffix. GoogleTest accepts only letters, digits and
// underscores there, and the names must be unique within the table.
INSTANTIATE_TEST_SUITE_P(Launchers, EveryLauncher, ::testing::ValuesIn(LauncherCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LauncherTest, EveryCallCreatesItsOwnAnalysisAndReporter) {
    std::vector<const TAnalysisInfo*> seen;
    // Replaces the handler from SetUp, so Seen stays empty here.
    Dialog.OnShow = [&] { seen.push_back(Windows.Last->AnalysisInfo()); };
    ProcessSeqTreeCommand(dtdoNJTree, Request);
    ProcessSeqTreeCommand(dtdoNJTree, Request);
    EXPECT_EQ(Windows.Created, 2);
    ASSERT_EQ(seen.size(), 2u);
    // The analyses are already freed, so the pointers are only checked for null. Comparing them
    // with each other would prove nothing, because the second object may get the address of the
    // first.
    EXPECT_NE(seen[0], nullptr);
    EXPECT_NE(seen[1], nullptr);
    ExpectNothingLeft();
}

TEST_F(LauncherTest, CodonTestsOnNonCodingDataAreRefusedWithTheirMessage) {
    State.Coding = false;
    for (const TDistTreeDlgOption option : {dtdoSelectionZTest, dtdoSelectionExactTest}) {
        // Both options run on the same fixture; clearing lets each one expect exactly one dialog.
        UI.Dialogs.clear();
        ProcessDistanceCommand(option, Request);
        ASSERT_EQ(UI.Dialogs.size(), 1u);
        EXPECT_EQ(UI.Dialogs[0].Text, "Codon-based tests Of selection require coding sequences.");
        EXPECT_EQ(UI.Dialogs[0].HelpContext, 4505);
        EXPECT_EQ(UI.Dialogs[0].Kind, mtError);
    }
    // The refusal comes before the options step, so the dialog is not shown for either option.
    EXPECT_EQ(Dialog.ShowCount(), 0);
    ExpectNothingLeft();
}

TEST_F(LauncherTest, AnErrorDuringTheOptionsStepIsShownAndEverythingFreed) {
    // The exception leaves the dialog and passes into the launcher, which must catch it: one that
    // escaped would fail the test before the checks below.
    Dialog.OnShow = [] { throw Exception("Broken row", 4513); };
    ProcessMLTreeCommand(dtdoMLTree, Request);
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text, "Broken row");
    ExpectNothingLeft();
}

TEST_F(LauncherTest, TheLikelihoodRelTimeEntryOnlyCollectsOptions) {
    // Even an accepted dialog must not lead to a reporter or a computation here, so OK is the
    // telling answer.
    Dialog.Results = {mrOK};
    ProcessMLRelTimeCommand(dtdoRelTimeML, Request);
    EXPECT_EQ(Dialog.Option, dtdoRelTimeML);
    EXPECT_EQ(Dialog.ShowCount(), 1);
    EXPECT_EQ(Windows.Created, 0); // no progress reporter
    EXPECT_TRUE(UI.Dialogs.empty());
    ExpectNothingLeft();
}

TEST_F(LauncherTest, TheBranchLengthRelTimeLauncherHasNoOptionsDialog) {
    std::vector<std::string> options;
    std::vector<TRuntimeProgress::TRow> rows;
    std::string title;
    bool visible = false;
    // There is no options dialog to hook into, so the error message serves as the moment to look.
    // The values are copied into locals declared before the call because the reporter is gone when
    // it returns.
    UI.OnDialog = [&] {
        // The reporter is still alive when the error is shown.
        options = Windows.Last->AnalysisOptions();
        rows = Windows.Last->StatusRows();
        title = Windows.Last->DataTitle();
        visible = Windows.Last->IsVisible();
    };
    ProcessRelTimeBLensCommand(dtdoRelTimeBLens, Request);
    EXPECT_EQ(Dialog.ShowCount(), 0);
    EXPECT_EQ(title, "User-supplied phylogeny");
    EXPECT_EQ(options, (std::vector<std::string>{
                           "Analysis : Estimate Relative Divergence Times (RelTime)",
                           "Method : Compute divergence times from user-supplied branch lengths",
                           "Optimization : None"}));
    // Searches all status rows, so the test depends neither on the position of this row nor on
    // what other rows exist.
    EXPECT_NE(std::find(rows.begin(), rows.end(),
                        TRuntimeProgress::TRow{"Status", "Parsing newick file"}),
              rows.end());
    EXPECT_TRUE(visible);
    // The request names no tree file.
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text, "ZELK encountered a problem importing the newick file; it may "
                                  "not be a valid newick standard file.");
    ExpectNothingLeft();
}

TEST_F(LauncherTest, ThePlaceholderLauncherSaysNotImplemented) {
    ProcessNotImplementedTreeCommand(dtdoNJTree, Request);
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text, "Not implemented");
    EXPECT_TRUE(UI.Dialogs[0].Plain);
    // The reporter is created even though nothing is computed, and it must still be freed.
    EXPECT_EQ(Windows.Created, 1);
    EXPECT_EQ(Dialog.ShowCount(), 0);
    ExpectNothingLeft();
}

TEST_F(LauncherTest, ThePortForwardsToTheLaunchers) {
    TAnalysisLaunchers launchers;
    {
        // The guard needs a name: an unnamed temporary would end at the semicolon, before the call
        // below. The inner block ends it while launchers still exists.
        const auto installed = AnalysisLaunchersPort().Scoped(launchers);
        AnalysisLaunchers().ProcessDisparityIndexCommand(dtdoCompositionDistance, Request);
    }
    EXPECT_EQ(Dialog.Option, dtdoCompositionDistance);
    ExpectNothingLeft();
}

// ---- Codon-by-codon selection ---------------------------------------------------

class CodonSelection : public LauncherTest {
protected:
    fs::path Folder = fs::temp_directory_path() / ("zelk_path_" + std::to_string(::getpid()));
    std::string OldPath;
    // PATH is pointed at a new, empty folder, so that a program installed on the machine cannot
    // affect the result.
    void SetUp() override {
        LauncherTest::SetUp();
        const char* path = std::getenv("PATH");
        // Copied at once because setenv may invalidate the pointer from getenv. A null pointer,
        // meaning PATH is unset, becomes an empty string, as std::string cannot be built from
        // null.
        OldPath = path ? path : "";
        fs::create_directories(Folder);
        ::setenv("PATH", Folder.c_str(), 1);
    }
    // The environment belongs to the process, so without this later tests would run with the
    // replaced PATH. It also undoes the second change made by the test that supplies the program.
    void TearDown() override {
        ::setenv("PATH", OldPath.c_str(), 1);
        fs::remove_all(Folder);
    }
};

TEST_F(CodonSelection, WithoutTheProgramNothingIsCreated) {
    ProcessCodonSelectionCommand(dtdoMLCodonOmega, "None", Request);
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text,
              "The HyPhy executable file is missing.  \r\n\r\nPlease re-install ZELK");
    // The program is looked up before the reporter and the options step, so a missing one leaves
    // nothing to free.
    EXPECT_EQ(Windows.Created, 0);
    EXPECT_EQ(Dialog.ShowCount(), 0);
}

TEST_F(CodonSelection, WithTheProgramTheOptionsStepRuns) {
    // Only looked up, never run. Programs in a temporary folder are refused,
    // so the one on PATH lies among the test data.
    static const testing::TLinkProgramsCopy programs(std::string(ZELK_TEST_DATA_DIR) +
                                                     "/launch/hyphy/");
    ::setenv("PATH", (programs.Folder + "path").c_str(), 1);
    ProcessCodonSelectionCommand(dtdoMLCodonOmega, "None", Request);
    EXPECT_EQ(Dialog.Option, dtdoMLCodonOmega);
    EXPECT_EQ(Dialog.ShowCount(), 1);
    EXPECT_EQ(Windows.Created, 1);
    EXPECT_FALSE(Seen.LinkedBack); // the reporter gets no reference back
    // With no link back, the reporter carries the data title as its file name, like the unlinked
    // rows with TitleAsFileName in the table.
    EXPECT_EQ(Seen.DataFileName, State.Title);
    EXPECT_TRUE(UI.Dialogs.empty());
    ExpectNothingLeft();
}

} // namespace

} // namespace zelk
