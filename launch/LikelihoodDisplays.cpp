// The result displays of the likelihood analyses: the ML tree and its
// bootstrap, the position rates, the clock test, the substitution pattern and
// the model selection. Each reads the analysis' likelihood analyzer.
#include "launch/ResultDisplays.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "launch/LikelihoodCaptions.h"
#include "launch/MLResultTables.h"
#include "launch/MLaunchFrame.h"
#include "launch/ResultDisplayFrame.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "results/MLegendGenerator.h"
#include "results/MMatrixExport.h"
#include "results/ResultWindows.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

// Turns a missing analyzer into an exception that the displays can report, instead of a null
// dereference. The reference is good only until MyMLAnalyzer is reset, which the bootstrap display
// does as its last step.
TMLTreeAnalyzer& Analyzer(TAnalysisInfo& info) {
    if (!info.MyMLAnalyzer)
        throw Exception("The analysis holds no likelihood analyzer");
    return *info.MyMLAnalyzer;
}

// A tree of the analysis' taxa filled from the analyzer's likelihood tree
// (lengths, errors, lnL as its value). A missing or other-sized likelihood
// tree is an error rather than a tree of zero lengths.
std::unique_ptr<TTreeData> LikelihoodTree(TAnalysisInfo& info) {
    const TMLTreeAnalyzer& analyzer = Analyzer(info);
    // MLTree is tested for null first, then the sizes are compared, because the new tree is sized
    // by the analysis while its contents come from the analyzer.
    if (!analyzer.MLTree || analyzer.GetNoOfSeqs() != info.NoOfSeqs())
        throw Exception("The likelihood analysis holds no tree of the analysis' " +
                        std::to_string(info.NoOfSeqs()) + " taxa");
    auto tree = std::make_unique<TTreeData>(info.NoOfSeqs(), true, true, false);
    analyzer.GetTreeData(*tree);
    return tree;
}

// The likelihood tree and the position rates: the labelled list (made when
// the analysis has none) holds the one likelihood tree; the labels stay.
void LabelLikelihoodTree(TAnalysisInfo& info, const TRuntimeProgress* progress) {
    if (!info.MyOriTreeList)
        info.MyOriTreeList = std::make_unique<TTreeList>();
    TTreeList& trees = *info.MyOriTreeList;
    LabelTrees(info, trees, progress);
    // Built before the list is emptied: if the analyzer has no fitting tree, the exception leaves
    // the trees already in the list untouched.
    std::unique_ptr<TTreeData> tree = LikelihoodTree(info);
    trees.DeleteAll();
    trees.Add(std::move(tree));
    trees.isRooted = false;
    HalveSearchLevel(info);
    trees.ValueName = "LogL";
}

// The analyzer's models, by ascending BIC.
std::vector<TModelInfo> ModelsByBIC(const TMLTreeAnalyzer& analyzer) {
    std::vector<TModelInfo> models;
    // The models are copied, so sorting them leaves the analyzer's own list in its order. That
    // matters to code that picks models by position, as the clock test does with 0 and 1.
    for (std::int32_t i = 0; i < analyzer.ModelList.Count(); ++i)
        models.push_back(analyzer.ModelList.GetModelInfo(i));
    SortModelsByBIC(models);
    return models;
}

} // namespace

void ShowLikelihoodTree(std::unique_ptr<TAnalysisInfo> info,
                        std::unique_ptr<TRuntimeProgress> progress) {
    // Taken before progress is moved into the call, since the moved-from pointer would be null.
    // The callback only borrows the reporter, which therefore has to live until the callback has
    // finished.
    const TRuntimeProgress* reporter = progress.get();
    ShowWithoutViewer(std::move(info), std::move(progress), [reporter](TAnalysisInfo& a) {
        try {
            LabelLikelihoodTree(a, reporter);
            a.AnalysisSummary->CompleteSummary(a);
        } catch (...) {
            // Replaces whatever was thrown, of any type, with one Exception that carries the
            // original text behind a readable prefix.
            throw Exception("Oh no! An error occurred when displaying the tree: " +
                            ExceptionText(std::current_exception()));
        }
    });
}

void ShowBootstrapLikelihoodTree(std::unique_ptr<TAnalysisInfo> info,
                                 std::unique_ptr<TRuntimeProgress> progress) {
    ShowInViewer(
        std::move(info), std::move(progress), [](TAnalysisInfo& a, TTreeList& trees, auto&) {
            TPartitionList& parts = BootstrapPartitions(a);
            TMLTreeAnalyzer& analyzer = Analyzer(a);
            // A run can arrive here without a tree in its list. The likelihood tree is then added
            // first, so that the labelling and the model loop below have at least one tree to work
            // on.
            if (trees.NoOfTrees() == 0)
                trees.Add(LikelihoodTree(a));
            trees.Information.push_back("No Of Bootstrap Reps = " + std::to_string(a.BootReps()));
            trees.StatsName = "Bootstrap value";
            trees.MaxStats = parts.MaxStats();
            trees.ValueName = "LogL";
            LabelPartitions(a, parts, trees);
            parts.ValueName = "LogL";
            // Add puts a blank model into the list and GetModelInfo fills that same entry from the
            // analyzer, once for each tree. As there is at least one tree by now, entry 0 exists
            // when the summary reads it.
            for (std::int32_t i = 0; i < trees.NoOfTrees(); ++i)
                analyzer.GetModelInfo(analyzer.ModelList.Add(TModelInfo()));
            // The text has to be taken before the reset below, which destroys the model list
            // together with the analyzer.
            a.AnalysisSummary->ModelInfoList = analyzer.ModelList.GetModelInfo(0).ToStringList();
            a.MyMLAnalyzer.reset();
        });
}

void ShowPositionRates(std::unique_ptr<TAnalysisInfo> info,
                       std::unique_ptr<TRuntimeProgress> progress) {
    // The error is kept as text so that the reporter and the analysis can be freed first, on
    // success and on failure alike; it is raised only after that.
    std::optional<std::string> error;
    try {
        LabelLikelihoodTree(*info, progress.get());
    } catch (...) {
        error = ExceptionText(std::current_exception());
    }
    // The reporter goes first, because this call still needs the analysis that the next line
    // destroys.
    FreeProgress(info.get(), progress);
    info.reset();
    if (error)
        RaiseErrorMessage(HC_Unexpected_Error,
                          "Unable to write position by position rates: " + *error);
}

// Relies on the order of the fitted models: entry 0 is the one without the clock and entry 1 the
// one with it. Both are references into the analyzer's list, so the analyzer must stay in place
// until the summary has its two text lists.
void ShowMolecularClockTest(std::unique_ptr<TAnalysisInfo> info,
                            std::unique_ptr<TRuntimeProgress> progress) {
    ShowWithoutViewer(std::move(info), std::move(progress), [](TAnalysisInfo& a) {
        const TMLTreeAnalyzer& analyzer = Analyzer(a);
        const TModelInfo& withoutClock = analyzer.ModelList.GetModelInfo(0);
        const TModelInfo& withClock = analyzer.ModelList.GetModelInfo(1);
        const TTreeList& trees = ResultTrees(a);
        // The caption takes the number of taxa from tree 0, so an empty list is refused before
        // Items(0) is reached.
        if (trees.NoOfTrees() == 0)
            throw Exception("The analysis holds no result trees");
        TLegendGenerator legend;
        legend.LoadTemplate("Molecular_clock.htm");
        AssignClockTestCaption(legend, a, analyzer, withoutClock, withClock,
                               trees.Items(0).NoOfOTUs());
        a.AnalysisSummary->CompleteSummary(a);
        a.AnalysisSummary->ModelInfoList = withoutClock.ToStringList();
        a.AnalysisSummary->ModelInfoListWithClock = withClock.ToStringList();
    });
}

void ShowSubstitutionPattern(std::unique_ptr<TAnalysisInfo> info,
                             std::unique_ptr<TRuntimeProgress> progress) {
    ShowWithoutViewer(std::move(info), std::move(progress), [](TAnalysisInfo& a) {
        const TMLTreeAnalyzer& analyzer = Analyzer(a);
        TModelInfo model;
        // Fills a local copy with the analyzer's current model; the caption and the summary both
        // work from this copy.
        analyzer.GetModelInfo(model);
        TLegendGenerator legend;
        legend.LoadTemplate("ML_Substitution_Pattern.htm");
        AssignPatternCaption(legend, a, analyzer, model);
        TMatrixExport pattern;
        for (std::int32_t row = 0; row < TMatrixExport::MaxStates; ++row)
            pattern.SetMatrixRow(model.Matrix[static_cast<std::size_t>(row)], row, model.DataType);
        std::vector<std::string> lines;
        legend.GenerateLegendText(&lines);
        // Only this operation drops the lines ahead of the first note. For others the summary
        // receives the whole caption.
        if (a.MyUsrOperation == dtdoMLComputePattern)
            lines = LinesFromFirstNote(std::move(lines));
        pattern.SetCaption(lines);
        a.AnalysisSummary->AddCaptionStrings(lines);
        legend.GenerateLegend();
        a.AnalysisSummary->CompleteSummary(a);
        a.AnalysisSummary->ModelInfoList = model.ToStringList();
        ZelkUI().ProcessMessages();
    });
}

void ShowModelSelection(std::unique_ptr<TAnalysisInfo> info,
                        std::unique_ptr<TRuntimeProgress> progress) {
    ShowWithoutViewer(std::move(info), std::move(progress), [](TAnalysisInfo& a) {
        const TMLTreeAnalyzer& analyzer = Analyzer(a);
        const std::vector<TModelInfo> models = ModelsByBIC(analyzer);
        // With no models there is no first entry to read, so the analysis' own data type decides.
        // Otherwise the model with the lowest BIC does, as the list is sorted by now.
        const bool isDna = models.empty() ? !a.isAminoAcid() : models[0].DataType == "DNA";
        TLegendGenerator legend;
        legend.LoadTemplate("Model_Test_Template.htm");
        AssignModelSelectionCaption(legend, a, analyzer, models, isDna);
        std::vector<std::string> captionLines;
        // The caption is made before the sheet because the sheet takes these lines in along with
        // the models.
        legend.GenerateLegendPlainText(&captionLines);
        TMatrixExport table;
        table.PreparedTable =
            std::make_unique<TExcelWrite>(ModelSelectionSheet(models, isDna, captionLines));
        // The table is local and owns the prepared sheet, so the receiver has to take over
        // whatever it wants to keep during this call.
        ResultWindowFactory().TablePrepared(table);
    });
}

} // namespace zelk
