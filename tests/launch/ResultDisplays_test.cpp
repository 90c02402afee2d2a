#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/results/MDisplayMatrix.h"
#include "core/MDataWindows.h"
#include "core/ZelkUtils_Text.h"
#include "launch/ResultDisplays.h"
#include "tests/support/RecordingProgressWindow.h"
#include "tests/support/RecordingUI.h"
#include "tests/support/RecordingViewers.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

// An analysis that tells when it is freed; the flag outlives whoever frees it.
class TWatchedAnalysis final : public TAnalysisInfo {
public:
    explicit TWatchedAnalysis(std::shared_ptr<bool> freed) : FFreed(std::move(freed)) {
        *FFreed = false;
    }
    ~TWatchedAnalysis() override { *FFreed = true; }

private:
    std::shared_ptr<bool> FFreed;
};

using TRecordingViewers = TKeptViewers;

using TDisplay = void (*)(std::unique_ptr<TAnalysisInfo>, std::unique_ptr<TRuntimeProgress>);

// A finished run of four taxa: one tree (with lengths and statistics) whose
// producer named its statistics, the taxon names and the reporter's options.
struct TRun {
    TRun() : Analysis(std::make_unique<TWatchedAnalysis>(Freed)) {
        Analysis->MyNoOfSeqs = 4;
        Analysis->MyNoOfSites = 30;
        Analysis->MyOtuNames = {"Human", "Chimp", "Gorilla", "Orangutan"};
        Analysis->MyTreePack = std::make_unique<TTreePack>();
        auto trees = std::make_unique<TTreeList>();
        auto tree = std::make_unique<TTreeData>(4, true, false, true);
        tree->SetNode(0, 0, 1);
        tree->SetNode(1, 4, 2);
        tree->SetNode(2, 5, 3);
        for (std::int32_t j = 0; j < 6; ++j)
            tree->SetBLen(j, 0.1);
        trees->Add(std::move(tree));
        trees->StatsName = "Producer's name";
        Analysis->MyOriTreeList = std::move(trees);
        Progress = std::make_unique<TRuntimeProgress>();
        Progress->AddAnalysisOptions("Method", "NJ");
        Progress->SetAnalysisInfo(Analysis.get());
        Analysis->SetProgress(Progress.get());
    }
    void Pack(std::initializer_list<TTreeType> types) {
        for (const TTreeType t : types)
            Analysis->MyTreePack->AddTreeType(t);
    }
    std::shared_ptr<bool> Freed = std::make_shared<bool>(false);
    std::unique_ptr<TAnalysisInfo> Analysis;
    std::unique_ptr<TRuntimeProgress> Progress;
};

// Nucleotide state sets of the four taxa over six sites (A C G T as 1 4 8 2):
// on ((0,1),2),3 the length is 6, CI 5/6, RI 2/3; three sites are informative.
void AddParsimonyData(TRun& r) {
    const char* seqs[] = {"AACGTA", "AGCGTC", "GGTGTA", "GGTATC"};
    for (const char* seq : seqs) {
        auto buffer = std::make_unique<char[]>(7);
        for (int s = 0; s < 6; ++s)
            buffer[s] = static_cast<char>(NucLetterToBits(seq[s]));
        r.Analysis->MyParsimSeqs.push_back(std::move(buffer));
    }
    r.Analysis->MyNoOfSites = 6;
}

struct TDisplayCase {
    std::string Name;
    TDisplay Display;
    std::function<void(TRun&)> Prepare;
    std::vector<std::string> Information;
    std::string StatsName;
    double MaxStats;
    bool IsRooted;
    bool Viewer; // the viewer owns the analysis afterwards, else it is freed
};

void PrintTo(const TDisplayCase& c, std::ostream* out) {
    *out << c.Name;
}

const std::vector<std::string> OptionLine = {"Method : NJ"};

const TDisplayCase DisplayCases[] = {
    {"NeighbourJoining", ShowDistanceTree,
     [](TRun& r) {
         r.Pack({ttNJ, ttInferTree});
     },
     OptionLine, "Producer's name", -1, false, true},
    {"InteriorBranchTest", ShowDistanceTree,
     [](TRun& r) {
         r.Pack({ttNJ, ttCPTest});
     },
     OptionLine, "CP value", 100, false, true},
    {"UPGMAIsRooted", ShowDistanceTree,
     [](TRun& r) {
         r.Pack({ttUPGMA, ttInferTree});
     },
     OptionLine, "Producer's name", -1, true, true},
    {"DistanceBootstrap",
     ShowBootstrapDistanceTree,
     [](TRun& r) {
         r.Pack({ttME, ttBootstrap});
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
     true},
    {"ParsimonyBootstrap",
     ShowBootstrapParsimonyTree,
     [](TRun& r) {
         r.Pack({ttMP, ttBootstrap});
         AddParsimonyData(r);
         r.Analysis->SetBootReps(50);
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
     true},
    {"RelTimeLikelihood", ShowRelTimeMLResult, [](TRun&) {}, OptionLine, "Producer's name", -1,
     false, false},
    {"RelTimeBranchLengths", ShowRelTimeBLensResult, [](TRun&) {}, OptionLine, "Producer's name",
     -1, false, false},
    {"RelTimeLeastSquares", ShowRelTimeLSResult, [](TRun&) {}, OptionLine, "Producer's name", -1,
     false, false},
};

class DisplayCase : public ::testing::TestWithParam<TDisplayCase> {
protected:
    TRecordingViewers Windows;
    TRecordingProgressWindows ProgressWindows;
    TRecordingUI UI;
};

TEST_P(DisplayCase, LabelsTheTreesAndPassesTheAnalysisOn) {
    const TDisplayCase& c = GetParam();
    TRun run;
    c.Prepare(run);
    TAnalysisInfo* analysis = run.Analysis.get();
    const TTreeList* trees = analysis->MyOriTreeList.get();
    ASSERT_EQ(ProgressWindows.Live, 1);
    c.Display(std::move(run.Analysis), std::move(run.Progress));
    // Without a viewer the analysis, with its trees, is gone.
    EXPECT_EQ(*run.Freed, !c.Viewer);
    if (c.Viewer) {
        EXPECT_EQ(trees->Information, c.Information);
        EXPECT_EQ(trees->GetOTUNameList(),
                  (std::vector<std::string>{"Human", "Chimp", "Gorilla", "Orangutan"}));
        EXPECT_EQ(trees->StatsName, c.StatsName);
        EXPECT_EQ(trees->MaxStats, c.MaxStats);
        EXPECT_EQ(trees->isRooted, c.IsRooted);
        ASSERT_EQ(Windows.Viewers.size(), 1u);
        EXPECT_EQ(Windows.Viewers[0]->AnalysisInfo(), analysis);
        EXPECT_EQ(Windows.Viewers[0]->Shown, 1);
        EXPECT_EQ(analysis->Progress(), nullptr);
        EXPECT_EQ(analysis->AnalysisSummary->NumTaxa(), 4);
    }
    EXPECT_EQ(ProgressWindows.Live, 0); // the reporter is freed
    EXPECT_TRUE(UI.Dialogs.empty()) << UI.Dialogs.front().Text;
}

INSTANTIATE_TEST_SUITE_P(Table, DisplayCase, ::testing::ValuesIn(DisplayCases),
                         [](const auto& info) { return info.param.Name; });

TEST(ResultDisplays, ParsimonyStatisticsGoToTheViewerAndTheSummary) {
    TRecordingViewers windows;
    TRun run;
    run.Pack({ttMP, ttInferTree});
    run.Analysis->MyTreePack->SetSearchLevel(5);
    AddParsimonyData(run);
    TAnalysisInfo* analysis = run.Analysis.get();
    ShowParsimonyTrees(std::move(run.Analysis), std::move(run.Progress));
    ASSERT_EQ(windows.Viewers.size(), 1u);
    EXPECT_NE(windows.Viewers[0]->ParsimInfo.get(), nullptr);
    // The site buffers have one owner now: the statistics.
    EXPECT_TRUE(analysis->MyParsimSeqs.empty());
    EXPECT_EQ(analysis->MyTreePack->SearchLevel(), 2); // 2.5 to the even neighbour
    const TTreeList& trees = *analysis->MyOriTreeList;
    EXPECT_EQ(trees.Items(0).Value(), 6);
    EXPECT_EQ(trees.ValueName, "TreeLength");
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
    indices.RI = std::numeric_limits<double>::quiet_NaN();
    try {
        AddParsimonyStatistics(summary, lines, indices, 10, false);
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
    run.Analysis->MyBootPartitionList = std::make_unique<TPartitionList>(4, 0);
    const TPartitionList* parts = run.Analysis->MyBootPartitionList.get();
    ShowBootstrapDistanceTree(std::move(run.Analysis), std::move(run.Progress));
    EXPECT_EQ(parts->Information,
              (std::vector<std::string>{"Method : NJ", "No Of Bootstrap Reps = 10"}));
    EXPECT_EQ(parts->OTUNames,
              (std::vector<std::string>{"Human", "Chimp", "Gorilla", "Orangutan"}));
    EXPECT_EQ(parts->FreqName, "Frequency");
    EXPECT_EQ(parts->StatsName(), "Bootstrap value");
}

TEST(ResultDisplays, AnErrorIsShownAndTheAnalysisAndReporterAreFreed) {
    TRecordingViewers windows;
    TRecordingProgressWindows progressWindows;
    TRecordingUI ui;
    TRun run;
    run.Analysis->MyOriTreeList.reset();
    ShowDistanceTree(std::move(run.Analysis), std::move(run.Progress));
    EXPECT_TRUE(*run.Freed);
    EXPECT_EQ(progressWindows.Live, 0);
    EXPECT_TRUE(windows.Viewers.empty());
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    EXPECT_EQ(ui.Dialogs[0].Text, "The analysis holds no result trees");
}

TEST(DisplayMatrixLink, TheModelForgetsTheAnalysisBeforeItIsFreed) {
    TD_DisplayMatrix model;
    auto analysis = std::make_unique<TAnalysisInfo>();
    {
        const TDisplayMatrixAnalysisLink link(model, *analysis);
        EXPECT_EQ(model.AnalysisInfo, analysis.get());
    }
    EXPECT_EQ(model.AnalysisInfo, nullptr);
    analysis.reset();
}

} // namespace

} // namespace zelk
