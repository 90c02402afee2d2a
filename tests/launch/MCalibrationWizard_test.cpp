/*
 * Runs the calibration wizard, and the run preparation beneath it, against a scripted shell that
 * supplies the data, gives preset answers and records what it is asked to do. A test adjusts the
 * shell's fields, points the wizard's AnalysisInfo at it, triggers one action, then reads the
 * records back. The set-up tests follow the path from the options through the data checks, the
 * user tree and the calibrations to one of three launches, or to an error that prevents them. The
 * explorer tests follow the separate path that reads the tree from a file. Order matters
 * throughout, so calls go into one list, while errors and option lines are kept in lists of their
 * own.
 */
#include "launch/MCalibrationWizard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkVerConsts.h"
#include "divtime/MCalibrationData.h"
#include "tests/divtime/DivTimeFixtures.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {
namespace {

// A scripted shell: the analysis's data, answers, and every call in order.
class TScriptedSetup final : public ITimetreeSetup {
public:
    // The set-up tests run to a launch with this path, since their tree comes from Newick; only
    // the explorer path reads the file, and there this default makes the reading fail.
    std::string TreeFile = "/nonexistent/user.nwk";
    std::string Newick = "((Homo_sapiens,Pan),(Gorilla,Pongo));";
    std::vector<std::string> Names{"Homo_sapiens", "Pan", "Gorilla", "Pongo"};
    // These counts are independent of Names and Newick, so a test that runs past the data checks
    // with another size has to change all of them together.
    std::int32_t Seqs = 4, Sites = 100;
    bool Bootstrap = false;
    bool ExplorerOpens = true;
    bool OptionsAccepted = true;

    // Errors and option lines are not entered here, so a comparison of the whole list says nothing
    // about them and they need checks of their own.
    std::vector<std::string> Calls;
    std::vector<std::string> Errors;
    std::vector<std::pair<std::string, std::string>> Options;
    // Held by the shell and handed out by reference, so a test can still inspect the tree and its
    // labels after the set-up has returned.
    TTreeList List;
    // Not owned: it points at the list the caller passed in, and stays null until the set-up hands
    // one over.
    TCalibrations* Calibrations = nullptr;
    // Stays -1 until an analyzer is created, which keeps "no analyzer" apart from any real number
    // of taxa.
    std::int32_t AnalyzerTaxa = -1;
    std::string ExplorerCaption;
    TDivTimesArray SamplingTimes, MinTimes, MaxTimes;

    const std::string& UserTreeFile() const override { return TreeFile; }
    const std::string& UserNewickTree() const override { return Newick; }
    const std::vector<std::string>& OtuNames() const override { return Names; }
    std::int32_t NoOfSeqs() const override { return Seqs; }
    std::int32_t NoOfSites() const override { return Sites; }
    bool HasBootstrap() const override { return Bootstrap; }

    bool OpenTreeExplorer(const std::string& fileName) override {
        Calls.push_back("open explorer " + fileName);
        return ExplorerOpens;
    }
    void ShowTreeExplorer(const TTreeData& tree, const std::string& caption,
                          TCalibrationWizard&) override {
        // The taxon count becomes part of the entry, so "show explorer 4" also proves that a tree
        // of four taxa was read.
        Calls.push_back("show explorer " + std::to_string(tree.NoOfOTUs()));
        ExplorerCaption = caption;
    }
    void CloseTreeExplorer() override { Calls.push_back("close explorer"); }
    void SetOptionsTreeFile(const std::string& fileName) override {
        Calls.push_back("options tree file " + fileName);
    }
    bool ApplyAnalysisOptions() override {
        Calls.push_back("options");
        return OptionsAccepted;
    }
    void ProcessMessages() override { Calls.push_back("process messages"); }
    void ShowPreparingData() override { Calls.push_back("preparing data"); }
    void PrepareDataSubset() override { Calls.push_back("subset"); }
    void AddAnalysisOption(const std::string& name, const std::string& value) override {
        Options.emplace_back(name, value);
    }
    void CreateSubstitutionModel() override { Calls.push_back("model"); }
    TTreeList& NewTreeList() override {
        Calls.push_back("tree list");
        // Emptied on each request, so trees of an earlier run on the same shell cannot be counted
        // with the new ones.
        List = TTreeList();
        return List;
    }
    void SetCalibrations(TCalibrations& calibrations) override {
        Calls.push_back("calibrations");
        Calibrations = &calibrations;
    }
    void CreateMLAnalyzer(const TTreeData& tree) override {
        Calls.push_back("analyzer");
        AnalyzerTaxa = tree.NoOfOTUs();
    }
    void LaunchRelTime() override { Calls.push_back("launch plain"); }
    void LaunchSampledRelTime(const TDivTimesArray& samplingTimes) override {
        Calls.push_back("launch sampled");
        // Copied, because the test looks at the times after the launch call has returned.
        SamplingTimes = samplingTimes;
    }
    void LaunchAnchoredRelTime(const TDivTimesArray& minTimes,
                               const TDivTimesArray& maxTimes) override {
        Calls.push_back("launch anchored");
        MinTimes = minTimes;
        MaxTimes = maxTimes;
    }
    void ShowError(const std::string& message) override { Errors.push_back(message); }

    // Matches a whole entry, not its beginning: a call recorded with a file name or a count is
    // found only by its full text.
    bool Called(const std::string& call) const {
        return std::find(Calls.begin(), Calls.end(), call) != Calls.end();
    }
    // A refusal test uses this instead of one entry, so that a launch of the wrong kind counts as
    // a start too.
    bool Launched() const {
        return Called("launch plain") || Called("launch sampled") || Called("launch anchored");
    }
};

// Each underscore becomes exactly one blank, with no trimming or merging: "_a__b_" keeps its six
// characters, with a blank at both ends and two in the middle.
TEST(CalibrationWizard, NewickNamesTakeBlanksForUnderscores) {
    EXPECT_EQ(NewickTaxonNames({"Homo_sapiens", "Pan", "_a__b_"}),
              (std::vector<std::string>{"Homo sapiens", "Pan", " a  b "}));
}

// The whole road without calibrations: the steps in order, the analyzer on
// the user tree, the uncalibrated launch.
TEST(CalibrationWizard, SetupRunsTheStepsInOrderAndLaunchesPlainRelTime) {
    TScriptedSetup setup;
    TCalibrationWizard wizard;
    wizard.AnalysisInfo = &setup;
    wizard.SetupTimetreeAnalysis();
    // The streamed front() is evaluated only when the expectation fails, and then the list has an
    // entry.
    EXPECT_TRUE(setup.Errors.empty()) << setup.Errors.front();
    const std::vector<std::string> expected{"options tree file /nonexistent/user.nwk",
                                            "close explorer",
                                            "options",
                                            "process messages",
                                            "preparing data",
                                            "subset",
                                            "model",
                                            "tree list",
                                            "calibrations",
                                            "analyzer",
                                            "process messages",
                                            "launch plain"};
    // Comparing the complete list also catches a step that is repeated or added, which a search
    // for single entries would miss.
    EXPECT_EQ(setup.Calls, expected);
    EXPECT_EQ(setup.Options, (std::vector<std::pair<std::string, std::string>>{
                                 {"No. of Seqs", "4"}, {"No. of Sites", "100"}}));
    EXPECT_EQ(setup.AnalyzerTaxa, 4);
    // Compares addresses: the shell must receive the wizard's own list, not a copy, for the
    // resolved calibrations to be visible through the wizard afterwards.
    EXPECT_EQ(setup.Calibrations, &wizard.Calibrations());
    // "Homo_sapiens" of the data matched the tree's "Homo_sapiens", which
    // the reader gives as "Homo sapiens".
    ASSERT_EQ(setup.List.NoOfTrees(), 1);
    EXPECT_GE(setup.List.FindMRCAByNames("Homo sapiens", "Pan"), 0);
}

TEST(CalibrationWizard, CancelledOptionsStopTheSetup) {
    TScriptedSetup setup;
    setup.OptionsAccepted = false;
    TCalibrationWizard wizard;
    wizard.AnalysisInfo = &setup;
    wizard.SetupTimetreeAnalysis();
    // Declining the options is an ordinary way out: the set-up ends at that call and shows no
    // error.
    EXPECT_EQ(setup.Calls.back(), "options");
    EXPECT_TRUE(setup.Errors.empty());
}

// One failing data check: the counts that provoke it, the help code and the bare message, without
// the prefix that the wizard puts before it.
struct TDataCase {
    std::string Label;
    std::int32_t Seqs, Sites;
    bool Bootstrap;
    std::int32_t Code;
    std::string Message;
};

// GoogleTest finds this through the namespace of its argument, so it has to stay beside the type;
// failures then name the case by its label.
void PrintTo(const TDataCase& c, std::ostream* os) {
    *os << c.Label;
}

class CalibrationWizardDataChecks : public ::testing::TestWithParam<TDataCase> {};

// The checks come in order (no sites before too few sequences), carry their
// help codes, are shown with the set-up prefix, and nothing starts.
TEST_P(CalibrationWizardDataChecks, StopTheSetupWithTheirCodeAndMessage) {
    const TDataCase& c = GetParam();
    TScriptedSetup setup;
    setup.Seqs = c.Seqs;
    setup.Sites = c.Sites;
    setup.Bootstrap = c.Bootstrap;
    // The preparation is called directly first, because the help code can be read only from the
    // exception; the wizard's half below sees just the shown text.
    TCalibrations calibrations;
    try {
        PrepareTimetreeRun(setup, calibrations);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.HelpContext(), c.Code);
        EXPECT_EQ(e.Message(), c.Message);
    }
    EXPECT_FALSE(setup.Called("model"));
    EXPECT_FALSE(setup.Launched());

    // A fresh shell, so that the options and calls recorded by the direct run do not count towards
    // the wizard's.
    TScriptedSetup shown = TScriptedSetup();
    shown.Seqs = c.Seqs;
    shown.Sites = c.Sites;
    shown.Bootstrap = c.Bootstrap;
    TCalibrationWizard wizard;
    wizard.AnalysisInfo = &shown;
    wizard.SetupTimetreeAnalysis();
    EXPECT_EQ(shown.Errors, std::vector<std::string>{SetupErrorPrefix + c.Message});
    // The option lines come before the checks.
    EXPECT_EQ(shown.Options.size(), 2u);
}

// Compared character for character, including the blanks on both sides of the line break.
const std::string NoSites =
    "No common sites found. \n If you selected the complete deletion option then you might "
    "achieve better results using the pairwise deletion option, as complete deletion removes "
    "all sites containing a gap in any part of the alignment. If you selected the pairwise "
    "deletion option then ZELK was unable to calculate the distance between one and several of "
    "the sequence pairs in the alignment. To identify such pairs compute a pairwise distance "
    "matrix using the p-distance method and look for the word \"n/c\" in place of the pairwise "
    "distance value.";

// The first row breaks every check at once (2 sequences, 0 sites, bootstrap) and must report the
// sites. The second has sites but too few sequences. The third meets the minimum of three and
// fails only the bootstrap's four. The last two share code 4513, so only the message tells them
// apart.
INSTANTIATE_TEST_SUITE_P(
    Table, CalibrationWizardDataChecks,
    ::testing::Values(TDataCase{"NoSites", 2, 0, true, 4511, NoSites},
                      TDataCase{
                          "TwoSequences", 2, 10, false, 4513,
                          "At least three sequences are needed for Likelihood RelTime analysis"},
                      TDataCase{"ThreeWithBootstrap", 3, 10, true, 4513,
                                "At least four taxa are needed for bootstrapping."}));

// The other side of the limit: three sequences are refused only with bootstrap. Names and tree
// shrink with the count so that the later matching of taxa succeeds.
TEST(CalibrationWizard, ThreeSequencesWithoutBootstrapPass) {
    TScriptedSetup setup;
    setup.Seqs = 3;
    setup.Names = {"a", "b", "c"};
    setup.Newick = "((a,b),c);";
    TCalibrations calibrations;
    PrepareTimetreeRun(setup, calibrations);
    EXPECT_TRUE(setup.Called("launch plain"));
}

struct TTreeCase {
    std::string Label;
    std::string Newick;
    std::string Message;
};

void PrintTo(const TTreeCase& c, std::ostream* os) {
    *os << c.Label;
}

class CalibrationWizardTrees : public ::testing::TestWithParam<TTreeCase> {};

TEST_P(CalibrationWizardTrees, BadUserTreesStopBeforeTheAnalyzer) {
    TScriptedSetup setup;
    setup.Newick = GetParam().Newick;
    TCalibrationWizard wizard;
    wizard.AnalysisInfo = &setup;
    wizard.SetupTimetreeAnalysis();
    EXPECT_EQ(setup.Errors, std::vector<std::string>{SetupErrorPrefix + GetParam().Message});
    EXPECT_FALSE(setup.Called("analyzer"));
    EXPECT_FALSE(setup.Launched());
}

// The first text is cut off before its brackets close. The last is well formed but has Macaca
// where the data has Pongo, and gets the same message, so a mismatch of taxa is reported like a
// syntax error.
INSTANTIATE_TEST_SUITE_P(
    Table, CalibrationWizardTrees,
    ::testing::Values(TTreeCase{"NotNewick", "((a,b", "failed to parse/validate newick file"},
                      // The reader's own message for an empty text.
                      TTreeCase{"Empty", "",
                                "The newick tree file you specified was empty.  Please check that "
                                "your tree file is valid."},
                      TTreeCase{"OtherTaxa", "((Homo_sapiens,Pan),(Gorilla,Macaca));",
                                "failed to parse/validate newick file"}));

// ---- The run chosen by the calibration kinds ----------------------------------------

TEST(CalibrationWizardRuns, DivergenceTimesOnlyGiveTheAnchoredRun) {
    TScriptedSetup setup;
    TCalibrationWizard wizard;
    wizard.AnalysisInfo = &setup;
    TCalibrations given;
    given.Add(MakeCalibration({"Homo sapiens", "Pan", 6, 8}, 4));
    given.GetItem(0).MRCAName = "Homo-Pan";
    wizard.SetCalibrations(given);
    wizard.SetupTimetreeAnalysis();
    ASSERT_TRUE(setup.Errors.empty()) << setup.Errors.front();
    EXPECT_EQ(setup.Calls.back(), "launch anchored");
    // Resolved against the tree: the node of Homo sapiens and Pan, in the
    // internal-first numbering of the arrays.
    const std::int32_t node = setup.List.FindMRCAByNames("Homo sapiens", "Pan");
    // Stops here on a failed lookup: with -1 the index 4 + node below would be 3, the slot of a
    // taxon, and the test would compare the wrong entry.
    ASSERT_GE(node, 0);
    EXPECT_EQ(wizard.Calibrations().GetItem(0).NodeID(), node);
    // A rooted tree of four taxa has 4 + 3 = 7 nodes. The taxa take indices 0 to 3, so internal
    // node 0 is found at index 4; the size is asserted before the arrays are indexed.
    ASSERT_EQ(setup.MinTimes.size(), 7u);
    ASSERT_EQ(setup.MaxTimes.size(), 7u);
    EXPECT_EQ(setup.MinTimes[static_cast<std::size_t>(4 + node)], 6);
    EXPECT_EQ(setup.MaxTimes[static_cast<std::size_t>(4 + node)], 8);
    // The tree list's labels carry the calibration's name.
    EXPECT_EQ(setup.List.GetInternalNodeLabel(node), "Homo-Pan");
}

TEST(CalibrationWizardRuns, SamplingTimesOnlyGiveTheSampledRun) {
    TScriptedSetup setup;
    TCalibrationWizard wizard;
    wizard.AnalysisInfo = &setup;
    // A sampling time names a single taxon instead of a pair, and its minimum and maximum are the
    // same value.
    wizard.Calibrations().Add(MakeCalibration({"", "", 2.5, 2.5, -1, "Gorilla", true}, 4));
    wizard.Calibrations().Add(MakeCalibration({"", "", 1, 1, -1, "Homo sapiens", true}, 4));
    wizard.SetupTimetreeAnalysis();
    ASSERT_TRUE(setup.Errors.empty()) << setup.Errors.front();
    EXPECT_EQ(setup.Calls.back(), "launch sampled");
    // One entry for each of the four taxa, although only two were given a time; internal nodes
    // have no place here, unlike in the seven-entry arrays of the anchored run.
    ASSERT_EQ(setup.SamplingTimes.size(), 4u);
}

TEST(CalibrationWizardRuns, MixedKindsAreRefusedAndNothingStarts) {
    TScriptedSetup setup;
    TCalibrationWizard wizard;
    wizard.AnalysisInfo = &setup;
    // Each of these two calibrations is accepted when its kind stands alone; only the combination
    // is refused.
    wizard.Calibrations().Add(MakeCalibration({"Homo sapiens", "Pan", 6, 8}, 4));
    wizard.Calibrations().Add(MakeCalibration({"", "", 2.5, 2.5, -1, "Gorilla", true}, 4));
    wizard.SetupTimetreeAnalysis();
    EXPECT_EQ(setup.Errors,
              std::vector<std::string>{
                  SetupErrorPrefix + std::string("mixing sample times with divergence times is not "
                                                 "supported")});
    EXPECT_FALSE(setup.Launched());
}

TEST(CalibrationWizardRuns, NoUsableKindIsRefusedAsMixing) {
    TScriptedSetup setup;
    TCalibrationWizard wizard;
    wizard.AnalysisInfo = &setup;
    wizard.Calibrations().Add(MakeCalibration({"Homo sapiens", "Pan", 6, 8}, 4));
    // The list still has an entry, so this differs from an empty list, which gets the plain
    // launch. With its one calibration deselected, neither kind applies and the set-up reports the
    // mixing error.
    wizard.Calibrations().GetItem(0).IsSelected = false;
    wizard.SetupTimetreeAnalysis();
    ASSERT_EQ(setup.Errors.size(), 1u);
    EXPECT_NE(setup.Errors[0].find("mixing sample times"), std::string::npos);
    EXPECT_FALSE(setup.Launched());
}

// ---- The calibration path ------------------------------------------------------------

TEST(CalibrationWizardExplorer, OpensOnTheUserTreeWithItsCaption) {
    TTestFolder folder;
    const std::string file = (folder / "user tree.nwk").string();
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the wizard reads the file.
    std::ofstream(file) << "((Homo_sapiens,Pan),(Gorilla,Pongo));\n";
    TScriptedSetup setup;
    setup.TreeFile = file;
    TCalibrationWizard wizard;
    wizard.AnalysisInfo = &setup;
    wizard.LoadNewickForCalibration();
    EXPECT_TRUE(setup.Errors.empty()) << setup.Errors.front();
    // The shell's explorer opens before the tree is read, and the tree is shown only once the
    // reading has succeeded.
    EXPECT_EQ(setup.Calls, (std::vector<std::string>{"open explorer " + file, "show explorer 4"}));
    EXPECT_EQ(setup.ExplorerCaption, ZelkShortVersion() + ": Tree Explorer (" + file + ")");
}

TEST(CalibrationWizardExplorer, FailuresAreShown) {
    TScriptedSetup refused;
    refused.ExplorerOpens = false;
    TCalibrationWizard wizard;
    wizard.AnalysisInfo = &refused;
    wizard.LoadNewickForCalibration();
    EXPECT_EQ(refused.Errors, std::vector<std::string>{NewickImportProblemMessage});
    EXPECT_FALSE(refused.Called("show explorer 4"));

    // The same wizard moves on to a second shell whose default path does not exist, so the failure
    // comes one step later and carries the wizard's prefix, which the refused import above does
    // not.
    TScriptedSetup unreadable; // the explorer opens; the file does not read
    wizard.AnalysisInfo = &unreadable;
    wizard.LoadNewickForCalibration();
    EXPECT_EQ(
        unreadable.Errors,
        std::vector<std::string>{WizardErrorPrefix + std::string("Failed to parse newick file.")});
}

TEST(CalibrationWizard, SetCalibrationsCopies) {
    TCalibrations given;
    given.Add(MakeCalibration({"a", "b", 1, 2}, 3));
    TCalibrationWizard wizard;
    wizard.SetCalibrations(given);
    // Changing the source after the handover must not reach the wizard, whose minimum stays 1 and
    // not 5.
    given.GetItem(0).MinTime = 5;
    ASSERT_EQ(wizard.Calibrations().Count(), 1);
    EXPECT_EQ(wizard.Calibrations().GetItem(0).MinTime, 1);
}

} // namespace
} // namespace zelk
