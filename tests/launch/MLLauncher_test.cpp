// The maximum-likelihood launcher from the request through a scripted
// options dialog answering OK to the likelihood thread and its display: the
// checks in their order (before any tree dialog), the analyses that start
// nothing, the runs that end in their display with the likelihood-run
// counters back at 0, and a thread that fails.
#include "launch/ProcessMLTreeCmds.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "launch/AnalysisLaunchers.h"
#include "launch/MLRunValues.h"
#include "likelihood/MLSearchThread.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "options/MProcessPack.h"
#include "tests/support/LaunchRunFixture.h"
#include "tests/support/ThreadTestSupport.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeList.h"

namespace zelk {
namespace {

// Six taxa, 36 sites, two clear clades.
const std::vector<std::string> SixRows = {
    "ACGTACGTTAGCATCGATCGGCTAGCTAGCATCGAT", "ACGTACGTTAGCATCGATCGGCTAGCTAGCATCGAC",
    "ACGTACGATAGCATCGTTCGGCTAGCTTGCATCGAT", "ACTTACGTAAGCATGGATCGGCAAGCTAGCTTCGAA",
    "ACTTACGTAAGCATGGATCGGCAAGCTAGCTTCGTA", "ACTTTCGTAAGCTTGGATCGGCAAGCAAGCTTCGTA"};

class MLLauncherTest : public LaunchRunTest {
protected:
    std::unique_ptr<TActiveTaxa> Taxa;

    void Load(const std::vector<std::string>& rows) {
        std::vector<TTaxonSpec> taxa;
        static const char* names[] = {"t1", "t2", "t3", "t4", "t5", "t6"};
        for (std::size_t i = 0; i < rows.size(); ++i)
            taxa.emplace_back(names[i]);
        Taxa.reset();
        Taxa = std::make_unique<TActiveTaxa>(taxa);
        Taxa->AddSites(rows, std::string(rows[0].size(), '_'), true);
    }
    // Runs the launcher with an HKY pack (of these rows) and the tree options
    // of the option (plus rows, and the seed when given) to the end of its
    // thread, on the given analysis (a fresh one when null).
    void Run(TDistTreeDlgOption option, const std::vector<std::string>& treeRows = {},
             std::unique_ptr<TAnalysisInfo> analysis = nullptr,
             const std::vector<std::string>& distRows = {},
             std::optional<std::int32_t> seed = std::nullopt) {
        Dialog.Results = {mrOK};
        Dialog.Dist.SetupFromSettings(option, distRows, false);
        Dialog.Dist.AddType(gdOneNuc);
        Dialog.Dist.AddType(gdHKY);
        Dialog.Tree.SetupFromSettings(option, treeRows);
        if (seed)
            Dialog.Tree.SetRandSeed(*seed);
        ProcessMLTreeCommand(option, Request, false, std::move(analysis));
        WaitForThreads();
    }
    void ExpectNothingLeft() {
        EXPECT_EQ(Windows.Live, 0);
        EXPECT_EQ(RunningThreadCount.load(), 0);
        EXPECT_EQ(State.SingleThreadedML, 0);
        EXPECT_FALSE(State.MultithreadedML);
    }
    std::string Texts() const {
        std::string all;
        for (const auto& d : UI.Dialogs)
            all += "[" + d.Text + "]";
        return all;
    }
};

struct TRefusalCase {
    const char* Name;
    std::int32_t Taxa;
    TDistTreeDlgOption Option;
    std::vector<std::string> TreeRows;
    std::string Message;
    std::int32_t HelpContext;
};

void PrintTo(const TRefusalCase& c, std::ostream* out) {
    *out << c.Name;
}

class MLRefusals : public MLLauncherTest, public ::testing::WithParamInterface<TRefusalCase> {};

TEST_P(MLRefusals, AreShownBeforeAnyTreeDialogAndLeaveNothing) {
    const TRefusalCase& c = GetParam();
    Load(std::vector<std::string>(SixRows.begin(), SixRows.begin() + c.Taxa));
    Run(c.Option, c.TreeRows);
    ASSERT_EQ(UI.Dialogs.size(), 1u) << Texts();
    EXPECT_EQ(UI.Dialogs[0].Text, c.Message);
    EXPECT_EQ(UI.Dialogs[0].HelpContext, c.HelpContext);
    ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Checks, MLRefusals,
    ::testing::Values(
        // A user-tree analysis of two sequences: the options step's taxon
        // check refuses it, before any tree dialog (and before the
        // launcher's own three-sequence check).
        TRefusalCase{
            "TwoSequences", 2, dtdoMLComputeUserTreeBLens, {}, "At least 3 taxa are required", 0},
        TRefusalCase{"BootstrapOfThree",
                     3,
                     dtdoMLTree,
                     {"Test of Phylogeny=Bootstrap method", "No. of Bootstrap Replications=20"},
                     MLBootstrapTooFewSeqsMsg,
                     4513},
        TRefusalCase{"LocalClock",
                     4,
                     dtdoMLClockTestLocal,
                     {},
                     "A clock test of the local clock is not available in this edition",
                     0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MLLauncherTest, NoCommonSitesIsRefusedWithItsLineBreak) {
    Load({"AC-T", "A-GT", "-CGT", "ACG-"});
    Dialog.CompleteDeletion = true;
    Run(dtdoMLModelTest);
    ASSERT_EQ(UI.Dialogs.size(), 1u) << Texts();
    EXPECT_EQ(UI.Dialogs[0].Text, MLNoCommonSitesMessage());
    EXPECT_EQ(UI.Dialogs[0].Text.rfind("No common sites found. \n If you selected", 0), 0u);
    EXPECT_EQ(UI.Dialogs[0].HelpContext, 4511);
    ExpectNothingLeft();
}

// Sites of gaps and missing data only survive a subset that keeps every
// site, but hold nothing to fit: refused before any thread starts.
TEST_F(MLLauncherTest, DataOfGapsAndMissingDataOnlyAreRefusedBeforeAnyFit) {
    for (const TDistTreeDlgOption option : {dtdoMLModelTest, dtdoMLTree, dtdoMLClockTest}) {
        UI.Dialogs.clear();
        Load({"--N-", "----", "?--N", "----"});
        Dialog.CompleteDeletion = false; // every site kept
        Run(option);
        ASSERT_EQ(UI.Dialogs.size(), 1u) << Texts();
        EXPECT_EQ(UI.Dialogs[0].Text, "No site of the data holds a nucleotide: every site is a gap "
                                      "or missing data in every sequence.");
        EXPECT_EQ(UI.Dialogs[0].HelpContext, 4511);
        ExpectNothingLeft();
    }
}

TEST_F(MLLauncherTest, AModelTestEndsInItsDisplayWithTheCountersBackAtZero) {
    Load(SixRows);
    Run(dtdoMLModelTest);
    EXPECT_TRUE(UI.Dialogs.empty()) << Texts();
    EXPECT_GE(Windows.Shown, 1);
    // Counted at the start and released at the end: a run never counted
    // would leave the single-thread count at -1.
    ExpectNothingLeft();
}

// An analysis run from the request to its display: the options it is run
// with, whether it reads the user tree of the six taxa from a file.
struct TDisplayedRunCase {
    const char* Name;
    TDistTreeDlgOption Option;
    bool UserTree;
};

void PrintTo(const TDisplayedRunCase& c, std::ostream* out) {
    *out << c.Name;
}

class MLDisplayedRuns : public MLLauncherTest,
                        public ::testing::WithParamInterface<TDisplayedRunCase> {};

TEST_P(MLDisplayedRuns, EndInTheirDisplayWithTheCountersBackAtZero) {
    const TDisplayedRunCase& c = GetParam();
    Load(SixRows);
    std::vector<std::string> rows;
    if (c.UserTree) {
        const std::string file = Root + "six.nwk";
        WriteAll(file, "((t1,t2),t3,((t4,t5),t6));\n");
        rows = {"Tree to Use=Use tree from file", "User Tree File=" + file};
    }
    Run(c.Option, rows);
    EXPECT_TRUE(UI.Dialogs.empty()) << Texts();
    // The completion took the road of a thread that ended well.
    EXPECT_EQ(Windows.LastShown("Status"), "Preparing display");
    EXPECT_TRUE(Viewers.Viewers.empty());
    ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Analyses, MLDisplayedRuns,
    ::testing::Values(TDisplayedRunCase{"MLTree", dtdoMLTree, false},
                      TDisplayedRunCase{"SubstitutionPattern", dtdoMLComputePattern, false},
                      TDisplayedRunCase{"TsTvBias", dtdoMLTsTvBias, false},
                      TDisplayedRunCase{"GammaRates", dtdoMLGammRates, false},
                      TDisplayedRunCase{"SiteBySiteRates", dtdoMLInferSiteBySiteRates, false},
                      TDisplayedRunCase{"AncestralStates", dtdoMLInferAncSeq, true},
                      TDisplayedRunCase{"ClockTest", dtdoMLClockTest, true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MLLauncherTest, ASeededBootstrapOfTwentyEndsInItsViewerWithTwentyValidReplicates) {
    Load(SixRows);
    Run(dtdoMLTree, {"Test of Phylogeny=Bootstrap method", "No. of Bootstrap Replications=20"},
        nullptr, {}, 1);
    EXPECT_TRUE(UI.Dialogs.empty()) << Texts();
    ASSERT_EQ(Viewers.Viewers.size(), 1u);
    EXPECT_EQ(Viewers.Viewers[0]->Shown, 1);
    const TAnalysisInfo* analysis = Viewers.Viewers[0]->AnalysisInfo();
    ASSERT_NE(analysis, nullptr);
    EXPECT_EQ(analysis->BootReps(), 20);
    EXPECT_EQ(analysis->MyValidReps, 20);
    // Tree 0 is the likelihood tree with the support of its branches: the
    // two clear clades of three are found in every replicate.
    ASSERT_TRUE(analysis->MyOriTreeList);
    ASSERT_EQ(analysis->MyOriTreeList->NoOfTrees(), 1);
    const TTreeData& tree = analysis->MyOriTreeList->Items(0);
    ASSERT_TRUE(tree.isStats());
    double best = 0;
    for (std::int32_t j = 6; j < 2 * 6 - 2; ++j) {
        EXPECT_GE(tree.GetStats(j), 0);
        EXPECT_LE(tree.GetStats(j), 20);
        best = std::max(best, tree.GetStats(j));
    }
    EXPECT_EQ(best, 20);
    // No analyzer outlives the display, and the run is released.
    EXPECT_FALSE(analysis->MyMLAnalyzer);
    EXPECT_EQ(State.SingleThreadedML, 0);
    EXPECT_FALSE(State.MultithreadedML);
    EXPECT_EQ(RunningThreadCount.load(), 0);
}

// What a seeded bootstrap drew: the supports of the likelihood tree's
// branches, and how often the replicate trees held each split.
struct TBootstrapDraw {
    std::vector<double> Supports;
    std::vector<double> PartitionFreqs;
    bool operator==(const TBootstrapDraw&) const = default;
};

void PrintTo(const TBootstrapDraw& d, std::ostream* out) {
    *out << "supports";
    for (const double v : d.Supports)
        *out << ' ' << v;
    *out << "; split counts";
    for (const double v : d.PartitionFreqs)
        *out << ' ' << v;
}

// Six taxa that each differ from one random sequence at about a third of 60
// sites: weak signal, so the replicates' trees vary with the resamples.
std::vector<std::string> NoisyRows() {
    std::mt19937 random(2024);
    std::string base(60, 'A');
    for (char& c : base)
        c = "ACGT"[random() % 4];
    std::vector<std::string> rows(6, base);
    for (std::string& row : rows)
        for (char& c : row)
            if (random() % 3 == 0)
                c = "ACGT"[random() % 4];
    return rows;
}

TEST_F(MLLauncherTest, TheTreeOptionsSeedDrawsTheBootstrapReplicatesWhateverTheThreads) {
    Load(NoisyRows());
    const auto draw = [&](std::int32_t seed, int threads) {
        Dialog.Threads = threads;
        const std::size_t before = Viewers.Viewers.size();
        Run(dtdoMLTree, {"Test of Phylogeny=Bootstrap method", "No. of Bootstrap Replications=30"},
            nullptr, {}, seed);
        TBootstrapDraw d;
        EXPECT_TRUE(UI.Dialogs.empty()) << Texts();
        EXPECT_EQ(Viewers.Viewers.size(), before + 1);
        if (Viewers.Viewers.size() != before + 1)
            return d;
        const TAnalysisInfo* analysis = Viewers.Viewers.back()->AnalysisInfo();
        EXPECT_EQ(analysis->MyValidReps, 30);
        const TTreeData& tree = analysis->MyOriTreeList->Items(0);
        for (std::int32_t j = 0; j < 2 * tree.NoOfOTUs() - 2; ++j)
            d.Supports.push_back(tree.GetStats(j));
        if (const TPartitionList* parts = analysis->MyBootPartitionList.get())
            for (std::int32_t i = 0; i < parts->NoOfPartitions(); ++i)
                d.PartitionFreqs.push_back(parts->GetFreq(i));
        return d;
    };
    const TBootstrapDraw five = draw(5, 1);
    ASSERT_FALSE(five.Supports.empty());
    // The replicate trees hold more splits than one tree has: they vary.
    ASSERT_GT(five.PartitionFreqs.size(), 3u);
    // Another seed draws other replicates; the same seed the same ones, on
    // one thread or eight, to the last bit.
    EXPECT_NE(draw(6, 1), five);
    EXPECT_NE(draw(777, 1), five);
    EXPECT_EQ(draw(5, 1), five);
    EXPECT_EQ(draw(5, 8), five);
    ExpectNothingLeft();
}

// The value after a tag in oracle_ml_blens.txt.
std::string OracleValue(const std::string& tag) {
    std::ifstream in(LaunchDataPath("oracle_ml_blens.txt"));
    for (std::string line; std::getline(in, line);)
        if (line.rfind(tag + " ", 0) == 0)
            return line.substr(tag.size() + 1);
    return {};
}

TEST(MLRunValues, BranchLengthsOfTheExampleUserTreeReachTheReferenceLikelihood) {
    // HKY+G4 on the NJ tree of the distinct example sequences: the run's
    // input made from the options layer's analysis, its result written back.
    const TExampleData data = ReadExampleFasta("examples/nuc_unique", false);
    TAnalysisInfo analysis;
    analysis.MySeqStrings = data.Rows;
    for (const TTaxonSpec& taxon : data.Taxa) {
        // The Newick text writes the names' blanks as underscores.
        std::string name = taxon.Name;
        std::replace(name.begin(), name.end(), '_', ' ');
        analysis.MyOtuNames.push_back(name);
    }
    analysis.MyNoOfSeqs = static_cast<std::int32_t>(data.Rows.size());
    analysis.MyNoOfSites = static_cast<std::int32_t>(data.Rows[0].size());
    analysis.SetInitialUsrOperation(dtdoMLComputeUserTreeBLens);
    analysis.MyTreePack = std::make_unique<TTreePack>();
    analysis.MyTreePack->SetupFromSettings(
        dtdoMLComputeUserTreeBLens, std::vector<std::string>{"Tree to Use=Use tree from file"});
    ASSERT_TRUE(analysis.MyTreePack->HasTreeType(ttUserTree));
    analysis.MyDistPack = std::make_unique<TDistPack>();
    analysis.MyDistPack->SetupFromSettings(
        dtdoMLComputeUserTreeBLens,
        std::vector<std::string>{
            "Substitutions Type=Nucleotide", "Rates among Sites=Gamma Distributed (G)",
            "Gamma Parameter=Not Applicable", "No of Discrete Gamma Categories=4"},
        false);
    analysis.MyDistPack->AddType(gdHKY);
    analysis.MyUserNewickTree = OracleValue("tree");
    ASSERT_FALSE(analysis.MyUserNewickTree.empty());
    const double reference = std::stod(OracleValue("lnl"));

    TRuntimeProgress progress;
    auto thread = std::make_unique<TMLTreeAnalyzeThread>(MLRunInputOf(analysis));
    thread->OptimizeBLens = true;
    thread->OptimizeParams = true;
    thread->ProgressDlg = &progress;
    TRecordingUI ui;
    thread->UI = &ui;
    const auto outcome = testing::RunToEnd(std::move(thread), {}, [&](TTreeSearchThread& t) {
        RecordMLRunResult(analysis, static_cast<TMLTreeThread&>(t).Result());
    });
    ASSERT_FALSE(outcome.HasFatal) << outcome.Fatal.Message;
    ASSERT_TRUE(ui.Dialogs.empty()) << ui.Dialogs[0].Text;
    ASSERT_TRUE(analysis.MyMLAnalyzer);
    EXPECT_EQ(analysis.MyNoOfGammaCat, 4);
    const double ours = static_cast<double>(analysis.MyMLAnalyzer->GetLogLikelihood());
    EXPECT_NEAR(ours, reference, 1e-4 * std::fabs(reference));
}

// What the likelihood display left in the analysis when it freed it: the
// tree it labelled and the analyzer's own tree and likelihood.
struct TMLSeen {
    bool Freed = false;
    std::int32_t ShownTrees = 0;
    std::optional<TTreeData> Shown;
    std::optional<TTreeData> Analyzers;
    double LnL = 0;
    std::int32_t GammaCats = 0;
    std::vector<TModelInfo> Models;   // the analyzer's, in its own order
    std::int32_t PackMethod = -1;     // the tree options' initial-tree method
    std::optional<std::int32_t> Seed; // the analyzer's
};

class TMLWatchedAnalysis final : public TAnalysisInfo {
public:
    explicit TMLWatchedAnalysis(TMLSeen& seen) : FSeen(seen) {}
    ~TMLWatchedAnalysis() override {
        FSeen.Freed = true;
        FSeen.GammaCats = MyNoOfGammaCat;
        if (MyTreePack)
            FSeen.PackMethod = MyTreePack->MLInitialTreesMethod();
        if (MyOriTreeList) {
            FSeen.ShownTrees = MyOriTreeList->NoOfTrees();
            if (FSeen.ShownTrees > 0)
                FSeen.Shown = MyOriTreeList->Items(0);
        }
        if (MyMLAnalyzer)
            FSeen.Seed = MyMLAnalyzer->RandomSeed();
        if (MyMLAnalyzer)
            for (std::int32_t i = 0; i < MyMLAnalyzer->ModelList.Count(); ++i)
                FSeen.Models.push_back(MyMLAnalyzer->ModelList.GetModelInfo(i));
        if (MyMLAnalyzer && MyMLAnalyzer->MLTree) {
            TTreeData tree(NoOfSeqs(), true, true, false);
            MyMLAnalyzer->GetTreeData(tree);
            FSeen.Analyzers = tree;
            FSeen.LnL = static_cast<double>(MyMLAnalyzer->GetLogLikelihood());
        }
    }

private:
    TMLSeen& FSeen;
};

// The runs that draw from the analyzer's generator without a bootstrap (a
// parsimony start; the clock test's fits) draw with the tree options' seed.
TEST_F(MLLauncherTest, TheAnalyzerOfARunDrawsWithTheTreeOptionsSeed) {
    Load(SixRows);
    const std::string file = Root + "six.nwk";
    WriteAll(file, "((t1,t2),t3,((t4,t5),t6));\n");
    const struct {
        TDistTreeDlgOption Option;
        std::vector<std::string> Rows;
    } runs[] = {{dtdoMLTree, {}},
                {dtdoMLClockTest, {"Tree to Use=Use tree from file", "User Tree File=" + file}}};
    for (const auto& run : runs)
        for (const std::int32_t seed : {41, 942}) {
            Dialog.InitialTree = 3;
            TMLSeen seen;
            Run(run.Option, run.Rows, std::make_unique<TMLWatchedAnalysis>(seen), {}, seed);
            EXPECT_TRUE(UI.Dialogs.empty()) << Texts();
            ASSERT_TRUE(seen.Freed);
            EXPECT_EQ(seen.Seed, seed) << run.Option;
        }
    ExpectNothingLeft();
}

TEST_F(MLLauncherTest, BranchLengthsOfTheExampleUserTreeReachTheReferenceThroughTheLauncher) {
    // HKY+G4 on ape's NJ tree of the distinct example sequences, from the
    // request through the options step, the tree file, the thread and the
    // display.
    TExampleData data = ReadExampleFasta("examples/nuc_unique", false);
    for (TTaxonSpec& taxon : data.Taxa) // the Newick text writes blanks as underscores
        std::replace(taxon.Name.begin(), taxon.Name.end(), '_', ' ');
    MakeActive(data);
    const std::string file = Root + "user.nwk";
    WriteAll(file, OracleValue("tree") + "\n");
    const double reference = std::stod(OracleValue("lnl"));

    TMLSeen seen;
    Run(dtdoMLComputeUserTreeBLens, {"Tree to Use=Use tree from file", "User Tree File=" + file},
        std::make_unique<TMLWatchedAnalysis>(seen),
        {"Substitutions Type=Nucleotide", "Rates among Sites=Gamma Distributed (G)",
         "Gamma Parameter=Not Applicable", "No of Discrete Gamma Categories=4"});

    EXPECT_TRUE(UI.Dialogs.empty()) << Texts();
    ASSERT_TRUE(seen.Freed);
    EXPECT_EQ(seen.GammaCats, 4);
    EXPECT_NEAR(seen.LnL, reference, 1e-4 * std::fabs(reference));
    // The display's one tree is the analyzer's: topology, every length, and
    // the likelihood as its value.
    ASSERT_EQ(seen.ShownTrees, 1);
    ASSERT_TRUE(seen.Shown && seen.Analyzers);
    const std::int32_t n = static_cast<std::int32_t>(data.Rows.size());
    ASSERT_EQ(seen.Shown->NoOfOTUs(), n);
    EXPECT_TRUE(seen.Shown->IsSameTopology(*seen.Analyzers));
    for (std::int32_t j = 0; j < 2 * n - 2; ++j)
        EXPECT_EQ(seen.Shown->GetBLen(j), seen.Analyzers->GetBLen(j)) << "branch " << j;
    EXPECT_NEAR(seen.Shown->Value(), reference, 1e-4 * std::fabs(reference));
    ExpectNothingLeft();
}

TEST_F(MLLauncherTest, ATreeSearchRecordsItsInitialTreeMethodInTheTreeOptions) {
    Load(SixRows);
    Dialog.InitialTree = 3;
    TMLSeen seen;
    Run(dtdoMLTree, {}, std::make_unique<TMLWatchedAnalysis>(seen));
    EXPECT_TRUE(UI.Dialogs.empty()) << Texts();
    ASSERT_TRUE(seen.Freed);
    EXPECT_EQ(seen.PackMethod, 3);
    ExpectNothingLeft();
}

// The cells of a table line (comma-separated, no quoted commas in the rows
// read here).
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream in(line);
    for (std::string cell; std::getline(in, cell, ',');)
        cells.push_back(cell);
    return cells;
}

TEST_F(MLLauncherTest, TheModelTestsTableListsEveryModelOfTheRunByAscendingBIC) {
    Load(SixRows);
    TMLSeen seen;
    Run(dtdoMLModelTest, {}, std::make_unique<TMLWatchedAnalysis>(seen));
    EXPECT_TRUE(UI.Dialogs.empty()) << Texts();
    ASSERT_TRUE(seen.Freed);
    ASSERT_GE(seen.Models.size(), 2u);

    // The run's models by BIC, as the analyzer held them at the end.
    std::vector<TModelInfo> expected = seen.Models;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const TModelInfo& a, const TModelInfo& b) { return a.BIC < b.BIC; });
    // The rows of the display's "Info" sheet: a model name, then its values.
    ASSERT_EQ(Results.Tables.size(), 1u);
    std::vector<std::string> names;
    std::vector<double> bics;
    for (const std::string& line : Results.Tables[0]) {
        const std::vector<std::string> cells = Cells(line);
        const bool isModel =
            std::any_of(expected.begin(), expected.end(), [&](const TModelInfo& m) {
                return !cells.empty() && cells[0] == m.ModelName;
            });
        if (isModel && cells.size() > 7) {
            names.push_back(cells[0]);
            bics.push_back(std::stod(cells[2]));
        }
    }
    ASSERT_EQ(names.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(names[i], expected[i].ModelName) << "row " << i;
        EXPECT_NEAR(bics[i], expected[i].BIC, 1e-6 * std::fabs(expected[i].BIC)) << "row " << i;
    }
    EXPECT_TRUE(std::is_sorted(bics.begin(), bics.end()));
    ExpectNothingLeft();
}

TEST_F(MLLauncherTest, AThreadThatReportedItsErrorIsNotReportedAgain) {
    // A user-tree analysis without its tree: the thread shows its error and
    // records it as taken care of; the completion shows nothing more, frees
    // the run and releases the counted run.
    auto analysis = std::make_unique<TAnalysisInfo>();
    auto progress = std::make_unique<TRuntimeProgress>();
    analysis->MySeqStrings = SixRows;
    analysis->MyOtuNames = {"t1", "t2", "t3", "t4", "t5", "t6"};
    analysis->MyNoOfSeqs = 6;
    analysis->MyNoOfSites = static_cast<std::int32_t>(SixRows[0].size());
    analysis->MyTreePack = std::make_unique<TTreePack>();
    analysis->MyTreePack->AddTreeType(ttBLens);
    analysis->MyTreePack->AddTreeType(ttUserTree);
    analysis->MyDistPack = std::make_unique<TDistPack>();
    analysis->MyDistPack->AddType(gdOneNuc);
    analysis->MyDistPack->AddType(gdHKY);
    analysis->SetProgress(progress.get());
    progress->SetAnalysisInfo(analysis.get());
    LaunchMLAnalyzeUserTreeThread(std::move(analysis), std::move(progress));
    WaitForThreads();
    ASSERT_EQ(UI.Dialogs.size(), 1u) << Texts();
    EXPECT_EQ(UI.Dialogs[0].Text, "The analysis needs a user tree, but no tree was given.");
    ExpectNothingLeft();
}

TEST_F(MLLauncherTest, TreeOptionsNamingNoAnalysisStartAndCountNothing) {
    Load(SixRows);
    Dialog.Results = {mrOK};
    Dialog.Dist.SetupFromSettings(dtdoMLModelTest, std::vector<std::string>{}, false);
    Dialog.Dist.AddType(gdOneNuc);
    Dialog.Dist.AddType(gdHKY);
    Dialog.Tree.Reset(); // no tree type at all
    ProcessMLTreeCommand(dtdoMLModelTest, Request, false);
    WaitForThreads();
    ASSERT_EQ(UI.Dialogs.size(), 1u) << Texts();
    EXPECT_EQ(UI.Dialogs[0].Text, "The tree options name no maximum-likelihood analysis");
    ExpectNothingLeft();
}

} // namespace
} // namespace zelk
