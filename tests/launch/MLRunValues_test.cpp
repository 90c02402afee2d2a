// The likelihood runs' values on the launcher's side: the input made from the
// analysis and its options, the result written back into the analysis (each
// part only when the run left it), and the RelTime input that takes the
// analysis' tree list and analyzer with it.
#include "launch/MLRunValues.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launch/MLNodeTables.h"
#include "likelihood/MLHKYModels.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "options/MAnalysisInfo.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeList.h"

namespace zelk {
namespace {

// Four rows of ten sites, as the counts set in AnalysisWith say. Each later row differs from the
// first at one site: the second at site 10, the third at site 4, the fourth at site 1.
const std::vector<std::string> Rows = {"ACGTACGTAC", "ACGTACGTAA", "ACGAACGTAC", "TCGTACGTAC"};

// An analysis of four taxa with an HKY pack and the given tree types.
std::unique_ptr<TAnalysisInfo> AnalysisWith(const std::vector<TTreeType>& types) {
    auto a = std::make_unique<TAnalysisInfo>();
    a->MySeqStrings = Rows;
    a->MyOtuNames = {"a", "b", "c", "d"};
    // Both counts are set by hand and have to agree with Rows and MyOtuNames when taxa or sites
    // are added.
    a->MyNoOfSeqs = 4;
    a->MyNoOfSites = 10;
    a->MyUserNewickTree = "((a,b),(c,d));";
    a->MyNumThreadsToUse = 3;
    // 2.5 has an exact binary form, so the input's filter can be compared with EXPECT_EQ rather
    // than within a tolerance.
    a->MLBLensFilter = 2.5L;
    a->MyInitialTreeMethod = 4;
    a->ClockType = ctLocal;
    a->MyTreePack = std::make_unique<TTreePack>();
    for (const TTreeType t : types)
        a->MyTreePack->AddTreeType(t);
    a->MyTreePack->SetRandSeed(417);
    a->MyDistPack = std::make_unique<TDistPack>();
    // Two distance types go in and the one-nucleotide type comes first, yet the input's model is
    // expected to be gdHKY: the model does not simply follow the first type added.
    a->MyDistPack->AddType(gdOneNuc);
    a->MyDistPack->AddType(gdHKY);
    return a;
}

// One set of tree types and the three input values that MLRunInputOf derives from it; the other
// expectations are the same for each case.
struct TInputCase {
    const char* Name;
    std::vector<TTreeType> Types;
    // 1 without an SPR type, 3 with ttSPRFast and 5 with ttSPRExtensive.
    std::int32_t Level;
    bool UserTree;
    // Follows ttClock in the tree pack. AnalysisWith sets ClockType to ctLocal for each case, and
    // three of the four still expect false here.
    bool Clock;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TInputCase; without it a failure would print the struct's raw bytes.
void PrintTo(const TInputCase& c, std::ostream* os) {
    *os << c.Name;
}

class MLRunInput : public ::testing::TestWithParam<TInputCase> {};

TEST_P(MLRunInput, CarriesTheDataTheOptionsAndTheTreeTypes) {
    const TInputCase& c = GetParam();
    auto analysis = AnalysisWith(c.Types);
    const TMLRunInput input = MLRunInputOf(*analysis);
    EXPECT_EQ(input.SearchLevel, c.Level);
    EXPECT_EQ(input.UseUserTree, c.UserTree);
    EXPECT_EQ(input.ClockTree, c.Clock);
    EXPECT_EQ(input.Seqs, Rows);
    EXPECT_EQ(input.Names, analysis->MyOtuNames);
    EXPECT_EQ(input.UserNewickTree, "((a,b),(c,d));");
    EXPECT_EQ(input.Threads, 3);
    EXPECT_EQ(input.BLenFilter, 2.5L);
    EXPECT_EQ(input.InitialTreeMethod, 4);
    // The tree options' seed, as the distance and parsimony runs take it.
    EXPECT_EQ(input.RandomSeed, 417);
    EXPECT_EQ(input.ClockType, ctLocal);
    EXPECT_EQ(input.Model.Model, gdHKY);
    // The analysis' one thread count reaches both the run and its model.
    EXPECT_EQ(input.Model.Threads, 3);
    // The analysis keeps its data: the input is a copy.
    EXPECT_EQ(analysis->MySeqStrings, Rows);
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    TreeTypes, MLRunInput,
    ::testing::Values(TInputCase{"nni", {ttInferTree}, 1, false, false},
                      TInputCase{"spr_fast", {ttInferTree, ttSPRFast}, 3, false, false},
                      TInputCase{"spr_extensive", {ttInferTree, ttSPRExtensive}, 5, false, false},
                      TInputCase{"user_tree_with_clock", {ttUserTree, ttClock}, 1, true, true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(MLRunResult, WritesWhatTheRunLeftAndKeepsTheRest) {
    auto analysis = AnalysisWith({ttInferTree});
    auto kept = std::make_unique<TTreeList>();
    // The address is noted before the list is moved into the analysis, so the check at the end
    // shows that the very same list is still there, not an equal one.
    TTreeList* keptList = kept.get();
    analysis->MyOriTreeList = std::move(kept);
    analysis->ClockLevel = clTwoStdErr;
    analysis->MyExtraLines = {"kept"};

    // A run that left an analyzer, its partitions and clock settings only.
    TMLRunResult result;
    auto model = std::make_unique<THKYModel>(false, 1, 0.0L);
    // The parameters are estimated from the rows while the test still holds the model; the next
    // statement hands it to the analyzer.
    model->SetParamsFromSeqs(Rows);
    result.Analyzer = std::make_unique<TMLTreeAnalyzer>(Rows, nullptr, std::move(model));
    const TMLTreeAnalyzer* analyzer = result.Analyzer.get();
    result.BootPartitions = std::make_unique<TPartitionList>(4, 0);
    result.ClockType = ctGlobal;
    result.GlobalClock = true;
    // The clock test needs a value before its fields can be written through the arrow.
    result.ClockTest = TMLClockFits{};
    result.ClockTest->P = 0.25;
    result.ClockTest->DegreesOfFreedom = 2;
    // The analyzer is held by a unique pointer, so recording moves it out of the result, which no
    // longer owns it afterwards.
    RecordMLRunResult(*analysis, result);

    EXPECT_EQ(analysis->MyMLAnalyzer.get(), analyzer);
    EXPECT_TRUE(analysis->MyBootPartitionList);
    EXPECT_EQ(analysis->ClockType, ctGlobal);
    // The flag is stored as a number: true becomes 1.
    EXPECT_EQ(analysis->GlobalClockType, 1);
    EXPECT_TRUE(analysis->ClockTypeSet);
    // The fits are kept as text, 0.25 as "0.25" and 2 as "2".
    EXPECT_EQ(analysis->MolClockTest, "0.25");
    EXPECT_EQ(analysis->DegreesOfFreedom, "2");
    // Not left by the run: as they were.
    EXPECT_EQ(analysis->MyOriTreeList.get(), keptList);
    EXPECT_EQ(analysis->ClockLevel, clTwoStdErr);
    EXPECT_EQ(analysis->MyExtraLines, std::vector<std::string>{"kept"});
}

// Each round follows ownership by address: analysis to input, input to thread, thread back to
// analysis. The thread is never started; its result is filled in by hand.
TEST(RelTimeMLRunValues, TheInputTakesTheTreesAndTheAnalyzerAndTheResultGivesThemBack) {
    for (const bool drive : {false, true}) {
        auto analysis = AnalysisWith({ttUserTree});
        analysis->ClockLevel = clThreeStdErr;
        analysis->MyOriTreeList = std::make_unique<TTreeList>();
        const TTreeList* trees = analysis->MyOriTreeList.get();
        auto model = std::make_unique<THKYModel>(false, 1, 0.0L);
        model->SetParamsFromSeqs(Rows);
        analysis->MyMLAnalyzer = std::make_unique<TMLTreeAnalyzer>(Rows, nullptr, std::move(model));
        const TMLTreeAnalyzer* analyzer = analysis->MyMLAnalyzer.get();

        TRelTimeMLInput input = RelTimeMLInputOf(*analysis, drive);
        EXPECT_EQ(input.ClockLevel, clThreeStdErr) << drive;
        EXPECT_EQ(input.ML.Seqs, Rows) << drive;
        EXPECT_EQ(input.Trees.get(), trees) << drive;
        EXPECT_FALSE(analysis->MyOriTreeList) << drive;
        // Only a run that drives the analysis' analyzer takes it.
        EXPECT_EQ(input.Analyzer.get(), drive ? analyzer : nullptr) << drive;
        EXPECT_EQ(analysis->MyMLAnalyzer.get(), drive ? nullptr : analyzer) << drive;

        // The input gives up its trees, and its analyzer when drive is true, so its pointers must
        // not be used after this.
        TRelTimeMLThread thread(std::move(input));
        TMLNodeTableResult table;
        table.Values.Kind = TMLNodeTable::nkRelTime;
        // One tip, one node and one name keep the table's sizes in step.
        table.Values.NoOfTips = 1;
        table.Values.Nodes.resize(1);
        table.Names = {"table"};
        // The expected lines are made before the table is moved into the thread's result, since it
        // cannot be relied on afterwards.
        const std::vector<std::string> lines = NodeTableLines(table);
        thread.RelTimeResult().Table = std::move(table);
        thread.RelTimeResult().MergeRates = true;
        thread.RelTimeResult().SequencesReleased = true;
        RecordRelTimeMLResult(*analysis, thread);
        EXPECT_EQ(analysis->MyOriTreeList.get(), trees) << drive;
        // With drive false the analyzer never left the analysis, so recording must not replace it
        // with the thread's empty pointer; with drive true it has to come back.
        EXPECT_EQ(analysis->MyMLAnalyzer.get(), analyzer) << drive;
        EXPECT_EQ(analysis->ResultTextTable, lines) << drive;
        EXPECT_TRUE(analysis->MergeRates) << drive;
        // The rows were still there before recording; SequencesReleased is what has them emptied.
        EXPECT_TRUE(analysis->MySeqStrings.empty()) << drive;
    }
}

} // namespace
} // namespace zelk
