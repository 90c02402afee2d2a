/*
 * Runs the functions that show a finished analysis and checks both what they write on its trees
 * and who owns or frees each object afterwards. TRun builds a small four-taxon analysis with its
 * reporter, helpers add the data a given display needs, and both objects are then moved into the
 * display. Results are read through shared flags filled when the analysis is destroyed, or through
 * raw pointers taken before the move where a viewer has become the owner. One table drives
 * displays that succeed and another those that fail, while the remaining tests look at single
 * values and hand-overs. The recorders for viewers, progress windows and dialogs are not passed to
 * a display, so they have to exist before it runs.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/MDataWindows.h"
#include "core/ZelkUtils_Text.h"
#include "launch/ResultDisplays.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "results/MDisplayMatrix.h"
#include "tests/core/PrivateFolderFixture.h"
#include "tests/launch/SmallAnalyzer.h"
#include "tests/support/RecordingProgressWindow.h"
#include "tests/support/RecordingUI.h"
#include "tests/support/RecordingViewers.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

// What a tree list held.
struct TTreesSeen {
    // SeenIn fills this struct by position, so a new or moved field has to be matched there.
    std::vector<std::string> Information, Names;
    std::string StatsName, ValueName;
    // The defaults stay in place when an analysis is freed without a tree list, because its
    // destructor then copies nothing.
    double MaxStats = -1;
    bool IsRooted = false;
    std::int32_t NoOfTrees = 0;
    double Value0 = 0; // of tree 0
};

// Copies the labels out of the list, so the result stays readable after the list is gone. An empty
// list gives 0 for the value of tree 0 instead of reading a missing tree.
TTreesSeen SeenIn(const TTreeList& trees) {
    return {trees.Information, trees.GetOTUNameList(),
            trees.StatsName,   trees.ValueName,
            trees.MaxStats,    trees.isRooted,
            trees.NoOfTrees(), trees.NoOfTrees() > 0 ? trees.Items(0).Value() : 0.0};
}

// An analysis that tells when it is freed and what its tree list held then;
// both outlive whoever frees it.
class TWatchedAnalysis final : public TAnalysisInfo {
public:
    TWatchedAnalysis(std::shared_ptr<bool> freed, std::shared_ptr<TTreesSeen> seen)
        : FFreed(std::move(freed)), FSeen(std::move(seen)) {
        *FFreed = false;
    }
    // This body runs before the members of the base class are destroyed, so the tree list can
    // still be read here. The test for a missing list is needed because one test resets it before
    // calling the display.
    ~TWatchedAnalysis() override {
        *FFreed = true;
        if (MyOriTreeList)
            *FSeen = SeenIn(*MyOriTreeList);
    }

private:
    std::shared_ptr<bool> FFreed;
    std::shared_ptr<TTreesSeen> FSeen;
};

using TRecordingViewers = TKeptViewers;

using TDisplay = void (*)(std::unique_ptr<TAnalysisInfo>, std::unique_ptr<TRuntimeProgress>);

// A finished run of four taxa: one tree (with lengths and statistics) whose
// producer named its statistics, the taxon names and the reporter's options.
struct TRun {
    // Freed and Seen are declared above Analysis and so are initialised first. Moving them below
    // it would hand the analysis pointers that are not yet constructed.
    TRun() : Analysis(std::make_unique<TWatchedAnalysis>(Freed, Seen)) {
        Analysis->MyNoOfSeqs = 4;
        Analysis->MyNoOfSites = 30;
        Analysis->MyOtuNames = {"Human", "Chimp", "Gorilla", "Orangutan"};
        Analysis->MyTreePack = std::make_unique<TTreePack>();
        auto trees = std::make_unique<TTreeList>();
        auto tree = std::make_unique<TTreeData>(4, true, false, true);
        // Internal nodes are numbered on from the four taxa: node 0 joins taxa 0 and 1 and is then
        // called 4, node 1 joins 4 with taxon 2 and is called 5, and node 2 joins 5 with taxon 3.
        // That makes the tree ((0,1),2),3.
        tree->SetNode(0, 0, 1);
        tree->SetNode(1, 4, 2);
        tree->SetNode(2, 5, 3);
        // Four taxa and the two inner nodes 4 and 5 give six branches, 0 to 5. The topmost node,
        // 6, has no branch above it and gets no length.
        for (std::int32_t j = 0; j < 6; ++j)
            tree->SetBLen(j, 0.1);
        trees->Add(std::move(tree));
        // A recognisable marker: a display that leaves the statistics name alone still shows this
        // text, and one that sets its own replaces it.
        trees->StatsName = "Producer's name";
        Analysis->MyOriTreeList = std::move(trees);
        Progress = std::make_unique<TRuntimeProgress>();
        // This one option is what appears as the line "Method : NJ" in the expected information.
        Progress->AddAnalysisOptions("Method", "NJ");
        // The reporter and the analysis point at each other with plain pointers. Whoever frees the
        // reporter first must clear the pointer in the analysis, which the table test checks for
        // the viewer cases.
        Progress->SetAnalysisInfo(Analysis.get());
        Analysis->SetProgress(Progress.get());
    }
    void Pack(std::initializer_list<TTreeType> types) {
        for (const TTreeType t : types)
            Analysis->MyTreePack->AddTreeType(t);
    }
    // Shared with the analysis, so the flag can be read after the analysis has been destroyed.
    std::shared_ptr<bool> Freed = std::make_shared<bool>(false);
    std::shared_ptr<TTreesSeen> Seen = std::make_shared<TTreesSeen>();
    std::shared_ptr<bool> AnalyzerFreed; // set when the run has a likelihood analyzer
    std::unique_ptr<TAnalysisInfo> Analysis;
    std::unique_ptr<TRuntimeProgress> Progress;
};

// Nucleotide state sets of the four taxa over six sites (A C G T as 1 4 8 2):
// on ((0,1),2),3 the length is 6, CI 5/6, RI 2/3; three sites are informative.
void AddParsimonyData(TRun& r) {
    // Site by site the tree needs 1, 1, 1, 1, 0 and 2 changes, 6 in all; the fewest possible are
    // 1, 1, 1, 1, 0, 1 (5) and the most 2, 1, 2, 1, 0, 2 (8). So CI = 5/6, RI = (8-6)/(8-5) = 2/3
    // and RCI = 5/9. The informative sites 0, 2 and 5 have length 4, minimum 3 and maximum 6,
    // giving iCI = 3/4, iRI = 2/3 and iRCI = 1/2.
    const char* seqs[] = {"AACGTA", "AGCGTC", "GGTGTA", "GGTATC"};
    for (const char* seq : seqs) {
        // Six sites and one byte more; make_unique zero-fills the array, so the last byte stays 0.
        auto buffer = std::make_unique<char[]>(7);
        for (int s = 0; s < 6; ++s)
            buffer[s] = static_cast<char>(NucLetterToBits(seq[s]));
        r.Analysis->MyParsimSeqs.push_back(std::move(buffer));
    }
    // Replaces the 30 sites set by TRun. The count must agree with the buffers, or a reader going
    // by it would run past their seven bytes.
    r.Analysis->MyNoOfSites = 6;
}

// A likelihood analyzer on the run's tree; the bootstrap partitions of reps
// copies of that tree.
void AddAnalyzer(TRun& r) {
    // The flag is created first because the analyzer is given it to report its own destruction.
    // For runs without an analyzer it stays null, and the table test skips that check. The tree
    // list must still hold tree 0 here.
    r.AnalyzerFreed = std::make_shared<bool>(false);
    r.Analysis->MyMLAnalyzer =
        MakeSmallAnalyzer(r.Analysis->MyOriTreeList->Items(0), r.AnalyzerFreed);
}

// Adds the same tree reps times, so the partitions come from identical replicates. It reads tree 0
// of the run and must therefore come before anything that empties the list.
void AddPartitions(TRun& r, int reps) {
    auto parts = std::make_unique<TPartitionList>(4, 0);
    for (int k = 0; k < reps; ++k)
        parts->AddTree(0, 1, r.Analysis->MyOriTreeList->Items(0));
    r.Analysis->MyBootPartitionList = std::move(parts);
}

// A fitted model of the clock test and model-selection tables.
TModelInfo FittedModel(const std::string& name, double lnL, std::int32_t params, double bic) {
    // AICc is kept one below BIC, so both criteria rank a set of these models in the same order.
    // The four base frequencies are equal and sum to 1.
    TModelInfo m;
    m.ModelName = name;
    m.FullName = name + " model";
    m.DataType = "DNA";
    m.LnL = lnL;
    m.NoOfParams = params;
    m.BIC = bic;
    m.AICc = bic - 1;
    m.TsTvRatio = 2;
    m.Freq = {0.25, 0.25, 0.25, 0.25};
    return m;
}

// Writes into the analyzer's own model list, so AddAnalyzer has to be called first; without it the
// pointer is null.
void AddModels(TRun& r, std::initializer_list<TModelInfo> models) {
    for (const TModelInfo& m : models)
        r.Analysis->MyMLAnalyzer->ModelList.Add(m);
}

// One row of the table: a prepared run, the display to call and the state expected afterwards.
// Rows are filled by position, and the last two fields have defaults so that a row may stop after
// Viewer.
struct TDisplayCase {
    std::string Name;
    TDisplay Display;
    std::function<void(TRun&)> Prepare;
    std::vector<std::string> Information;
    std::string StatsName;
    // -1 is expected where the display leaves the maximum unset; the bootstrap rows expect their
    // number of replicates.
    double MaxStats;
    bool IsRooted;
    bool Viewer; // the viewer owns the analysis afterwards, else it is freed
    std::string ValueName = {};
    bool Named = true; // the tree list has the taxon names
};

// Found by GoogleTest through the type's namespace. It prints the row's name in place of a dump of
// the object's bytes.
void PrintTo(const TDisplayCase& c, std::ostream* out) {
    *out << c.Name;
}

// Has to stay above DisplayCases: objects in one source file are initialised in the order they are
// defined, and the table copies this vector while it is being built.
const std::vector<std::string> OptionLine = {"Method : NJ"};

// A display that touches no tree; the analysis goes (with its analyzer).
TDisplayCase NoTreeCase(std::string name, TDisplay display, std::function<void(TRun&)> prepare) {
    // The expectations are those of an untouched list: no information lines, the producer's
    // statistics name, maximum -1, no value name and no taxon names. The analysis is expected to
    // be freed, not passed to a viewer.
    return {std::move(name),
            display,
            std::move(prepare),
            {},
            "Producer's name",
            -1,
            false,
            false,
            "",
            false};
}

const TDisplayCase DisplayCases[] = {
    {"NeighbourJoining", ShowDistanceTree,
     [](TRun& r) {
         r.Pack({ttNJ, ttInferTree});
     },
     OptionLine, "Producer's name", -1, false, true},
    {"InteriorBranchTest", ShowDistanceTree,
     [](TRun& r) {
         // Same display and same tree as in the row above; the second type in the pack is what
         // changes the statistics name to "CP value" and the maximum to 100.
         r.Pack({ttNJ, ttCPTest});
     },
     OptionLine, "CP value", 100, false, true},
    {"UPGMAIsRooted", ShowDistanceTree,
     [](TRun& r) {
         // The run does not mark its list as rooted, so the true expected here has to come from
         // the display, going by the UPGMA type.
         r.Pack({ttUPGMA, ttInferTree});
     },
     OptionLine, "Producer's name", -1, true, true},
    {"DistanceBootstrap",
     ShowBootstrapDistanceTree,
     [](TRun& r) {
         r.Pack({ttME, ttBootstrap});
         // The replicate count and the number of trees added are both 100, and the same number is
         // expected in the information line and as the maximum.
         r.Analysis->MyNoOfReps = 100;
         auto parts = std::make_unique<TPartitionList>(4, 0);
         for (int k = 0; k < 100; ++k)
             parts->AddTree(0, 1, r.Analysis->MyOriTreeList->Items(0));
         r.Analysis->MyBootPartitionList = std::move(parts);
     },
     {"Method : NJ", "No Of Bootstrap Reps = 100"},
     "Bootstrap value",
     100,
     false,
     true},
    {"ParsimonyTrees",
     ShowParsimonyTrees,
     [](TRun& r) {
         // The six index lines follow from the data in AddParsimonyData, written with six
         // decimals: 5/6 becomes 0.833333 and 5/9 becomes 0.555556.
         r.Pack({ttMP, ttInferTree});
         AddParsimonyData(r);
     },
     {"Method : NJ", "CI = 0.833333(for all sites)", "RI = 0.666667(for all sites)",
      "RCI = 0.555556(for all sites)", "iCI = 0.750000(for parsimony informative sites)",
      "iRI = 0.666667(for parsimony informative sites)",
      "iRCI = 0.500000(for parsimony informative sites)"},
     "Producer's name",
     -1,
     false,
     true,
     "TreeLength"},
    {"ParsimonyBootstrap",
     ShowBootstrapParsimonyTree,
     [](TRun& r) {
         r.Pack({ttMP, ttBootstrap});
         AddParsimonyData(r);
         r.Analysis->SetBootReps(50);
         // 6 is the length of this tree on the data added above, so the stored value agrees with
         // the sequences. The texts are compared exactly; in this row the CI and RI lines are
         // expected without the note on the sites.
         r.Analysis->MyOriTreeList->Items(0).SetValue(6);
         auto parts = std::make_unique<TPartitionList>(4, 0);
         for (int k = 0; k < 50; ++k)
             parts->AddTree(0, 1, r.Analysis->MyOriTreeList->Items(0));
         r.Analysis->MyBootPartitionList = std::move(parts);
     },
     {"Method : NJ", "No Of Bootstrap Reps = 50", "CI = 0.833333", "RI = 0.666667",
      "RCI = 0.555556(for all sites)", "iCI = 0.750000(for parsimony informative sites)",
      "iRI = 0.666667(for parsimony informative sites)",
      "iRCI = 0.500000(for parsimony informative sites)"},
     "Bootstrap value",
     50,
     false,
     true,
     "TreeLength"},
    {"RelTimeLikelihood", ShowRelTimeMLResult, [](TRun&) {}, OptionLine, "Producer's name", -1,
     false, false, "", false},
    {"RelTimeBranchLengths", ShowRelTimeBLensResult, [](TRun&) {}, OptionLine, "Producer's name",
     -1, false, false, "", false},
    {"RelTimeLeastSquares", ShowRelTimeLSResult, [](TRun&) {}, OptionLine, "Producer's name", -1,
     false, false, "", false},
    {"LikelihoodTree", ShowLikelihoodTree, AddAnalyzer, OptionLine, "Producer's name", -1, false,
     false, "LogL"},
    {"PositionRates", ShowPositionRates, AddAnalyzer, OptionLine, "Producer's name", -1, false,
     false, "LogL"},
    {"LikelihoodBootstrap",
     ShowBootstrapLikelihoodTree,
     [](TRun& r) {
         r.Pack({ttML, ttBootstrap});
         // The analyzer and the partitions are both made from tree 0 of the run. With 20
         // replicates the expected maximum is 20, which shows that it follows the count and is not
         // fixed at 100.
         AddAnalyzer(r);
         AddPartitions(r, 20);
         r.Analysis->SetBootReps(20);
     },
     {"Method : NJ", "No Of Bootstrap Reps = 20"},
     "Bootstrap value",
     20,
     false,
     true,
     "LogL"},
    NoTreeCase(
        "ClockTest", ShowMolecularClockTest,
        [](TRun& r) {
            r.Pack({ttML, ttClockTest});
            AddAnalyzer(r);
            // Two results are required, as the failure table shows with a single one. The model
            // with fewer parameters has the lower likelihood (-123.25 with 7 against -120.5 with
            // 9), as it must when it is a restriction of the other.
            AddModels(r, {FittedModel("HKY", -120.5, 9, 260), FittedModel("HKY", -123.25, 7, 262)});
        }),
    NoTreeCase("SubstitutionPattern", ShowSubstitutionPattern,
               [](TRun& r) {
                   r.Pack({ttML, ttPattern});
                   AddAnalyzer(r);
               }),
    NoTreeCase(
        "ModelSelection", ShowModelSelection,
        [](TRun& r) {
            r.Pack({ttML, ttModelTest});
            AddAnalyzer(r);
            // The model with the lower BIC is added second (270, then 265), so the list is not
            // already in BIC order when the display gets it.
            AddModels(r, {FittedModel("JC", -130, 5, 270), FittedModel("HKY+G", -120, 10, 265)});
        }),
};

// The captions' templates come from the built-in files, written into a
// configuration folder of the test's own (never the user's).
class DisplayCase : public PrivateFolderTest, public ::testing::WithParamInterface<TDisplayCase> {
protected:
    // The recorders belong to the fixture, so they are in place before the test body builds its
    // run and are still there when the results are read.
    TRecordingViewers Windows;
    TRecordingProgressWindows ProgressWindows;
    TRecordingUI UI;
};

// Prepares the run, calls the display and compares what the trees held at the end. For a viewer
// case the live list is read, otherwise the copy taken by the analysis' destructor.
TEST_P(DisplayCase, LabelsTheTreesAndPassesTheAnalysisOn) {
    const TDisplayCase& c = GetParam();
    TRun run;
    c.Prepare(run);
    // Both addresses are taken before the move, since run.Analysis is null afterwards. They may be
    // followed only if a viewer has kept the analysis.
    TAnalysisInfo* analysis = run.Analysis.get();
    const TTreeList* trees = analysis->MyOriTreeList.get();
    // The reporter in TRun opened one window; without this check, the count of 0 at the end could
    // also mean that none was ever recorded.
    ASSERT_EQ(ProgressWindows.Live, 1);
    c.Display(std::move(run.Analysis), std::move(run.Progress));
    // Without a viewer the analysis, with its trees, is gone; the list is
    // read as it held when it went.
    EXPECT_EQ(*run.Freed, !c.Viewer);
    // Just one side of the choice is evaluated, so the pointer to the list is not followed when
    // the analysis has been freed.
    const TTreesSeen seen = c.Viewer ? SeenIn(*trees) : *run.Seen;
    EXPECT_EQ(seen.Information, c.Information);
    EXPECT_EQ(seen.Names, c.Named
                              ? (std::vector<std::string>{"Human", "Chimp", "Gorilla", "Orangutan"})
                              : std::vector<std::string>{});
    EXPECT_EQ(seen.StatsName, c.StatsName);
    EXPECT_EQ(seen.MaxStats, c.MaxStats);
    EXPECT_EQ(seen.IsRooted, c.IsRooted);
    EXPECT_EQ(seen.ValueName, c.ValueName);
    EXPECT_EQ(Windows.Viewers.size(), c.Viewer ? 1u : 0u);
    // A likelihood analyzer never outlives the display.
    if (run.AnalyzerFreed) {
        // This holds for the viewer case too: there the analysis lives on, but its analyzer must
        // be gone.
        EXPECT_TRUE(*run.AnalyzerFreed);
    }
    if (c.Viewer) {
        // The count was already compared above, but an EXPECT lets the test go on; the ASSERT
        // stops it before element 0 of an empty list is read.
        ASSERT_EQ(Windows.Viewers.size(), 1u);
        // The addresses are compared, so the viewer must hold the very analysis that was handed in
        // and not a copy.
        EXPECT_EQ(Windows.Viewers[0]->AnalysisInfo(), analysis);
        EXPECT_EQ(Windows.Viewers[0]->Shown, 1);
        // The reporter does not live as long as the viewer, so a pointer left here would refer to
        // freed memory.
        EXPECT_EQ(analysis->Progress(), nullptr);
        EXPECT_EQ(analysis->AnalysisSummary->NumTaxa(), 4);
    }
    EXPECT_EQ(ProgressWindows.Live, 0); // the reporter is freed
    // GoogleTest evaluates the streamed text only when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(UI.Dialogs.empty()) << UI.Dialogs.front().Text;
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, DisplayCase, ::testing::ValuesIn(DisplayCases),
                         [](const auto& info) { return info.param.Name; });

TEST(ResultDisplays, ParsimonyStatisticsGoToTheViewerAndTheSummary) {
    TRecordingViewers windows;
    TRun run;
    run.Pack({ttMP, ttInferTree});
    // An odd level is needed to see the rounding: half of 5 is 2.5, which gives 2 when rounded to
    // even and 3 when rounded up.
    run.Analysis->MyTreePack->SetSearchLevel(5);
    AddParsimonyData(run);
    TAnalysisInfo* analysis = run.Analysis.get();
    ShowParsimonyTrees(std::move(run.Analysis), std::move(run.Progress));
    // Stops the test if no viewer took the analysis; the lines below follow a pointer that is
    // valid only while the viewer owns it.
    ASSERT_EQ(windows.Viewers.size(), 1u);
    EXPECT_NE(windows.Viewers[0]->ParsimInfo.get(), nullptr);
    // The site buffers have one owner now: the statistics.
    EXPECT_TRUE(analysis->MyParsimSeqs.empty());
    EXPECT_EQ(analysis->MyTreePack->SearchLevel(), 2); // 2.5 to the even neighbour
    const TTreeList& trees = *analysis->MyOriTreeList;
    EXPECT_EQ(trees.Items(0).Value(), 6);
    EXPECT_EQ(trees.ValueName, "TreeLength");
    // The summary has its own format: the indices are rounded to three decimals (5/9 is 0.556
    // here, 0.555556 in the information lines), and the value after the equals sign fills nine
    // characters, for the length 6 as for 0.833.
    EXPECT_EQ(
        *analysis->AnalysisSummary->ParsimonyInfo(),
        (std::vector<std::string>{
            "Tree Length                             =        6",
            "CI                                      =    0.833(Consistency Index for all sites)",
            "RI                                      =    0.667(Retention Index for all sites)",
            "RC                                      =    0.556(Rescaled Index for all sites)",
            "iCI                                     =    0.750(Consistency Index for parsimony "
            "informative sites)",
            "iRI                                     =    0.667(Retention Index for parsimony "
            "informative sites)",
            "iRC                                     =    0.500(Rescaled Index for parsimony "
            "informative sites)"}));
}

TEST(ResultDisplays, TheBootstrapParsimonySummaryKeepsTheTreeLengthAndSixDecimals) {
    TAnalysisSummary summary;
    std::vector<std::string> lines;
    // Called directly, without a display. The final true selects the bootstrap form with six
    // decimals; the indices are given by position, so the first one, 0.5, is the CI looked at
    // below.
    AddParsimonyStatistics(summary, lines, {0.5, 0.25, 0.125, 1, 1, 1}, 123.5, true);
    ASSERT_TRUE(summary.ParsimonyInfo().has_value());
    EXPECT_EQ((*summary.ParsimonyInfo())[0],
              "Tree Length                             = 123.500000");
    EXPECT_EQ((*summary.ParsimonyInfo())[1],
              "CI                                      =        0.500000(Consistency Index for all "
              "sites)");
}

TEST(ResultDisplays, AParsimonyIndexThatIsNotANumberFailsTheDisplay) {
    TAnalysisSummary summary;
    std::vector<std::string> lines;
    TParsimIndices indices;
    // One index that is not a number is enough to make the call fail; the others keep their
    // defaults.
    indices.RI = std::numeric_limits<double>::quiet_NaN();
    try {
        AddParsimonyStatistics(summary, lines, indices, 10, false);
        // Reached only if nothing was thrown. FAIL records the failure and returns from the test,
        // so the handler below does not catch it.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "A calculated value is NAN (Not a Number)");
    }
}

TEST(ResultDisplays, TheBootstrapPartitionsAreLabelledLikeTheTrees) {
    TRecordingViewers windows;
    TRun run;
    run.Pack({ttNJ, ttBootstrap});
    run.Analysis->MyNoOfReps = 10;
    // The list is left empty: the labels and the replicate line do not depend on partitions being
    // present, and the 10 comes from MyNoOfReps.
    run.Analysis->MyBootPartitionList = std::make_unique<TPartitionList>(4, 0);
    // Still valid after the display, because the viewer keeps the analysis and the partition list
    // with it.
    const TPartitionList* parts = run.Analysis->MyBootPartitionList.get();
    ShowBootstrapDistanceTree(std::move(run.Analysis), std::move(run.Progress));
    EXPECT_EQ(parts->Information,
              (std::vector<std::string>{"Method : NJ", "No Of Bootstrap Reps = 10"}));
    EXPECT_EQ(parts->OTUNames,
              (std::vector<std::string>{"Human", "Chimp", "Gorilla", "Orangutan"}));
    EXPECT_EQ(parts->FreqName, "Frequency");
    EXPECT_EQ(parts->StatsName(), "Bootstrap value");
}

// A full matrix of the given rows.
TSquareMatrix MatrixOf(const std::vector<std::vector<double>>& rows) {
    // The number of rows is used as the number of columns too, so each row must have at least that
    // many values.
    TSquareMatrix m = NewSquareMatrix(static_cast<std::int32_t>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows.size(); ++j)
            m[static_cast<std::int32_t>(i)][j] = rows[i][j];
    return m;
}

// The distance displays hand the matrices on: the shown one to the trees,
// the bootstrap one to the partitions; the analysis keeps neither.
TEST(ResultDisplays, TheDistanceMatricesPassToTheTreesAndThePartitions) {
    // The two matrices share no value off the diagonal (0.1 to 0.6 here, 0.7 to 1.3 below), so a
    // mix-up between them cannot go unnoticed.
    const std::vector<std::vector<double>> shown = {
        {0, 0.1, 0.2, 0.3}, {0.1, 0, 0.4, 0.5}, {0.2, 0.4, 0, 0.6}, {0.3, 0.5, 0.6, 0}};
    const std::vector<std::vector<double>> boot = {
        {0, 0.7, 0.8, 0.9}, {0.7, 0, 1.1, 1.2}, {0.8, 1.1, 0, 1.3}, {0.9, 1.2, 1.3, 0}};
    for (const TDisplay display : {ShowDistanceTree, ShowBootstrapDistanceTree}) {
        // The function's address tells which pass this is; the run and its recorders are built
        // anew in each pass.
        const bool bootstrap = display == ShowBootstrapDistanceTree;
        SCOPED_TRACE(bootstrap ? "bootstrap" : "single tree");
        TRecordingViewers windows;
        TRecordingUI ui;
        TRun run;
        run.Pack({ttNJ, bootstrap ? ttBootstrap : ttInferTree});
        run.Analysis->MyShowD = MatrixOf(shown);
        // Set in the single-tree pass as well, to show that this display leaves the bootstrap
        // matrix with the analysis.
        run.Analysis->MyBootD = MatrixOf(boot);
        run.Analysis->MyBootPartitionList = std::make_unique<TPartitionList>(4, 0);
        TAnalysisInfo* analysis = run.Analysis.get();
        display(std::move(run.Analysis), std::move(run.Progress));
        ASSERT_TRUE(ui.Dialogs.empty()) << ui.Dialogs.front().Text;
        ASSERT_EQ(windows.Viewers.size(), 1u);
        EXPECT_EQ(analysis->MyOriTreeList->DistanceMatrix, shown);
        // An empty source shows that the matrix was handed over and not merely copied.
        EXPECT_TRUE(analysis->MyShowD.Empty());
        if (bootstrap) {
            EXPECT_EQ(analysis->MyBootPartitionList->DistanceMatrix, boot);
            EXPECT_TRUE(analysis->MyBootD.Empty());
        } else {
            // Not the single tree's to take.
            EXPECT_EQ(analysis->MyBootD.Dim(), 4);
            EXPECT_TRUE(analysis->MyBootPartitionList->DistanceMatrix.empty());
        }
    }
}

TEST(ResultDisplays, AnErrorIsShownAndTheAnalysisAndReporterAreFreed) {
    TRecordingViewers windows;
    TRecordingProgressWindows progressWindows;
    TRecordingUI ui;
    TRun run;
    // With no tree list the display fails before a viewer is made. The destructor of the analysis
    // also meets this null list and then sets only the freed flag.
    run.Analysis->MyOriTreeList.reset();
    ShowDistanceTree(std::move(run.Analysis), std::move(run.Progress));
    EXPECT_TRUE(*run.Freed);
    EXPECT_EQ(progressWindows.Live, 0);
    EXPECT_TRUE(windows.Viewers.empty());
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    EXPECT_EQ(ui.Dialogs[0].Text, "The analysis holds no result trees");
}

TEST(LikelihoodDisplays, TheLikelihoodTreeTakesThePlaceOfTheProducersTrees) {
    TRecordingViewers windows;
    TRecordingUI ui;
    TRun run;
    // A second tree is added so that the single tree expected below proves replacement: appending
    // would leave three and overwriting one would leave two.
    run.Analysis->MyOriTreeList->Add(
        std::make_unique<TTreeData>(run.Analysis->MyOriTreeList->Items(0)));
    AddAnalyzer(run);
    // Read before the call, because the display frees the analyzer along with the analysis.
    const double lnL = static_cast<double>(run.Analysis->MyMLAnalyzer->GetLogLikelihood());
    // The value recorded for an empty or missing list is 0, so a likelihood of 0 would let the
    // comparison below pass without a tree.
    ASSERT_LT(lnL, 0);
    ShowLikelihoodTree(std::move(run.Analysis), std::move(run.Progress));
    EXPECT_TRUE(*run.Freed);
    EXPECT_EQ(run.Seen->NoOfTrees, 1);
    EXPECT_EQ(run.Seen->Value0, lnL);
    EXPECT_TRUE(ui.Dialogs.empty()) << ui.Dialogs.front().Text;
}

TEST(LikelihoodDisplays, AnEmptyBootstrapListGetsTheLikelihoodTreeAndTheSummaryTheModel) {
    TRecordingViewers windows;
    TRecordingUI ui;
    TRun run;
    run.Pack({ttML, ttBootstrap});
    AddAnalyzer(run);
    AddPartitions(run, 10);
    // A copy, not a reference, since the next line deletes the trees. The analyzer and the
    // partitions were made beforehand because they read tree 0 as well.
    const TTreeData runTree = run.Analysis->MyOriTreeList->Items(0);
    run.Analysis->MyOriTreeList->DeleteAll();
    TModelInfo expected;
    // Taken from the analyzer while it still exists; the display removes it.
    run.Analysis->MyMLAnalyzer->GetModelInfo(expected);
    TAnalysisInfo* analysis = run.Analysis.get();
    ShowBootstrapLikelihoodTree(std::move(run.Analysis), std::move(run.Progress));
    ASSERT_TRUE(ui.Dialogs.empty()) << ui.Dialogs.front().Text;
    ASSERT_EQ(windows.Viewers.size(), 1u);
    const TTreeList& trees = *analysis->MyOriTreeList;
    ASSERT_EQ(trees.NoOfTrees(), 1);
    const TTreeData& tree = trees.Items(0);
    EXPECT_TRUE(tree.isBLen());
    EXPECT_TRUE(tree.isSE());
    EXPECT_EQ(tree.Value(), expected.LnL);
    EXPECT_TRUE(tree.IsSameTopology(runTree));
    EXPECT_GT(tree.SBL(), 0);
    EXPECT_EQ(analysis->MyBootPartitionList->ValueName, "LogL");
    EXPECT_EQ(analysis->AnalysisSummary->ModelInfoList, expected.ToStringList());
    // The analyzer is gone; the viewer holds the rest.
    EXPECT_FALSE(analysis->MyMLAnalyzer);
}

struct TFailedDisplayCase {
    std::string Name;
    TDisplay Display;
    // Brings the run into the state that the display must refuse; an empty function means that the
    // run from TRun is already lacking enough.
    std::function<void(TRun&)> Break;
    std::string Message;
};

void PrintTo(const TFailedDisplayCase& c, std::ostream* out) {
    *out << c.Name;
}

// The messages are compared in full. ShowLikelihoodTree puts its own sentence in front of the
// cause, while the other displays in this table show the cause alone.
const TFailedDisplayCase FailedDisplayCases[] = {
    {"TreeWithoutAnalyzer", ShowLikelihoodTree, [](TRun&) {},
     "Oh no! An error occurred when displaying the tree: The analysis holds no likelihood "
     "analyzer"},
    {"TreeWithoutLikelihoodTree", ShowLikelihoodTree,
     [](TRun& r) {
         // The analyzer is needed first: without it the display would stop at the missing analyzer
         // and never come to the missing tree.
         AddAnalyzer(r);
         r.Analysis->MyMLAnalyzer->MLTree.reset();
     },
     "Oh no! An error occurred when displaying the tree: The likelihood analysis holds no tree "
     "of the analysis' 4 taxa"},
    {"BootstrapWithoutPartitions", ShowBootstrapLikelihoodTree, AddAnalyzer,
     "The analysis holds no bootstrap partitions"},
    {"ClockTestWithOneModel", ShowMolecularClockTest,
     [](TRun& r) {
         AddAnalyzer(r);
         // Results are counted from 0, so the missing "model result 1" is the second of the two
         // that the clock test needs.
         AddModels(r, {FittedModel("HKY", -120.5, 9, 260)});
     },
     "There is no model result 1; the list holds 1."},
    {"PatternWithoutAnalyzer", ShowSubstitutionPattern, [](TRun&) {},
     "The analysis holds no likelihood analyzer"},
    {"ModelSelectionWithoutAnalyzer", ShowModelSelection, [](TRun&) {},
     "The analysis holds no likelihood analyzer"},
};

class FailedDisplay : public PrivateFolderTest,
                      public ::testing::WithParamInterface<TFailedDisplayCase> {
protected:
    TRecordingViewers Windows;
    TRecordingProgressWindows ProgressWindows;
    TRecordingUI UI;
};

// Every failure is shown, and the analysis and the reporter go.
TEST_P(FailedDisplay, IsShownAndFreesTheAnalysisAndTheReporter) {
    const TFailedDisplayCase& c = GetParam();
    TRun run;
    c.Break(run);
    c.Display(std::move(run.Analysis), std::move(run.Progress));
    // The run gave up its pointers in the call above, so the analysis can only have been freed on
    // the display's side.
    EXPECT_TRUE(*run.Freed);
    EXPECT_EQ(ProgressWindows.Live, 0);
    EXPECT_TRUE(Windows.Viewers.empty());
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text, c.Message);
}

INSTANTIATE_TEST_SUITE_P(Table, FailedDisplay, ::testing::ValuesIn(FailedDisplayCases),
                         [](const auto& info) { return info.param.Name; });

// The position rates raise their failure, quietly, once the analysis and the
// reporter are gone.
TEST(LikelihoodDisplays, APositionRatesFailureIsRaisedAfterTheAnalysisIsFreed) {
    TRecordingProgressWindows progressWindows;
    TRecordingUI ui;
    TRun run;
    try {
        ShowPositionRates(std::move(run.Analysis), std::move(run.Progress));
        // Returns from the test when no error was raised, so the checks below the handler run only
        // after a caught exception.
        FAIL() << "no error raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "Unable to write position by position rates: The analysis holds no likelihood "
                  "analyzer");
        EXPECT_EQ(e.HelpContext(), 0);
    }
    // Checked after the handler: the exception must not leave the analysis or the reporter behind,
    // and no dialog may have been shown on the way.
    EXPECT_TRUE(*run.Freed);
    EXPECT_EQ(progressWindows.Live, 0);
    EXPECT_TRUE(ui.Dialogs.empty());
}

TEST(DisplayMatrixLink, TheModelForgetsTheAnalysisBeforeItIsFreed) {
    TD_DisplayMatrix model;
    auto analysis = std::make_unique<TAnalysisInfo>();
    {
        // The link needs a name: an unnamed temporary would be destroyed at the end of this
        // statement and clear the model's pointer at once. The inner block ends its life while the
        // analysis still exists.
        const TDisplayMatrixAnalysisLink link(model, *analysis);
        EXPECT_EQ(model.AnalysisInfo, analysis.get());
    }
    EXPECT_EQ(model.AnalysisInfo, nullptr);
    analysis.reset();
}

} // namespace

} // namespace zelk
