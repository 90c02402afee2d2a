/*
 * Prepares finished distance, parsimony and RelTime results for display. The tree displays pass
 * ShowInViewer a step that runs after the trees are labelled and before the summary is completed;
 * it sets the statistics' name and scale, rooting, matrices and extra information lines. Matrices
 * and parsimony site buffers leave the analysis during that step, so it can run only once per
 * analysis. The RelTime displays go through ShowWithoutViewer, which frees the analysis when their
 * lines are set.
 */
#include "launch/ResultDisplays.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "launch/MLaunchFrame.h"
#include "launch/ResultDisplayFrame.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

// The statistics object of tree 0: it takes the analysis' site buffers (the
// analysis' field is cleared, so they have one owner), scores the tree and,
// unless asked not to, gives the tree its length as its value.
std::unique_ptr<TComputeParsimInfo> ParsimonyStatistics(TAnalysisInfo& info, TTreeList& trees,
                                                        bool bootstrap) {
    if (trees.NoOfTrees() == 0)
        throw Exception("The analysis holds no result trees");
    auto parsim = std::make_unique<TComputeParsimInfo>();
    // One flag drives both the decoding of the buffers and the statistics object, so the two agree
    // on the kind of data: one byte a site for nucleotides, four for amino acids.
    const bool isNuc = !info.HasSubsetOption(dsoUseAmino);
    parsim->SetIsNuc(isNuc);
    parsim->NoOfSites = info.NoOfSites();
    parsim->SetSeqs(ParsimStateSets(info, isNuc));
    info.MyParsimSeqs.clear();
    TTreeData& tree = trees.Items(0);
    parsim->SetTreeData(tree);
    const TParsimIndices indices = parsim->ComputeTreeIndices();
    // The bootstrap tree keeps the value it came with, and that value is what gets reported as its
    // length below.
    if (!bootstrap)
        tree.SetValue(parsim->ComputeTreeLength());
    AddParsimonyStatistics(*info.AnalysisSummary, trees.Information, indices, tree.Value(),
                           bootstrap);
    trees.ValueName = "TreeLength";
    return parsim;
}

// The matrix passes to its new holder as rows (a full matrix gives full rows);
// the analysis keeps none.
void TakeMatrix(std::vector<std::vector<double>>& to, TSquareMatrix& from) {
    // The rows are copied out first and the source is emptied last, so both copies exist for a
    // moment; for a large matrix that doubles the memory. Each row keeps the length that Row(i)
    // gives.
    to.clear();
    to.reserve(static_cast<std::size_t>(from.Dim()));
    for (std::int32_t i = 0; i < from.Dim(); ++i) {
        const std::span<const double> row = from.Row(i);
        to.emplace_back(row.begin(), row.end());
    }
    from = TSquareMatrix();
}

// The RelTime displays: the information lines; no viewer.
void ShowRelTimeResult(std::unique_ptr<TAnalysisInfo> info,
                       std::unique_ptr<TRuntimeProgress> progress) {
    // The raw pointer is taken before the reporter is moved away. It stays valid inside the work,
    // because ShowWithoutViewer frees the reporter only after the work has ended.
    const TRuntimeProgress* reporter = progress.get();
    ShowWithoutViewer(std::move(info), std::move(progress), [reporter](TAnalysisInfo& a) {
        // Missing trees are no error here, unlike in the viewer displays, where ResultTrees
        // raises.
        if (a.MyOriTreeList)
            a.MyOriTreeList->Information =
                reporter ? reporter->AnalysisOptions() : std::vector<std::string>();
    });
}

} // namespace

void ShowDistanceTree(std::unique_ptr<TAnalysisInfo> info,
                      std::unique_ptr<TRuntimeProgress> progress) {
    ShowInViewer(std::move(info), std::move(progress),
                 [](TAnalysisInfo& a, TTreeList& trees, auto&) {
                     // Without the interior branch test the statistics' name and maximum are left
                     // as they were.
                     if (TreePackHas(a, ttCPTest)) {
                         trees.StatsName = "CP value";
                         trees.MaxStats = 100;
                     }
                     TakeMatrix(trees.DistanceMatrix, a.MyShowD);
                     // Of the distance methods only UPGMA marks the tree as rooted.
                     trees.isRooted = TreePackHas(a, ttUPGMA);
                 });
}

void ShowBootstrapDistanceTree(std::unique_ptr<TAnalysisInfo> info,
                               std::unique_ptr<TRuntimeProgress> progress) {
    ShowInViewer(
        std::move(info), std::move(progress), [](TAnalysisInfo& a, TTreeList& trees, auto&) {
            // Fetched first, so that an analysis without partitions raises before its matrices are
            // taken.
            TPartitionList& parts = BootstrapPartitions(a);
            trees.Information.push_back("No Of Bootstrap Reps = " + std::to_string(a.MyNoOfReps));
            trees.StatsName = "Bootstrap value";
            // The scale comes from the partitions themselves, not from a fixed 100 as for the CP
            // test.
            trees.MaxStats = parts.MaxStats();
            TakeMatrix(trees.DistanceMatrix, a.MyShowD);
            trees.isRooted = TreePackHas(a, ttUPGMA);
            // Follows the push_back above, so the partitions' copy of the information lines
            // includes the replicate count.
            LabelPartitions(a, parts, trees);
            parts.FreqName = "Frequency";
            TakeMatrix(parts.DistanceMatrix, a.MyBootD);
        });
}

void ShowParsimonyTrees(std::unique_ptr<TAnalysisInfo> info,
                        std::unique_ptr<TRuntimeProgress> progress) {
    ShowInViewer(
        std::move(info), std::move(progress),
        [](TAnalysisInfo& a, TTreeList& trees, std::unique_ptr<TComputeParsimInfo>& parsim) {
            trees.isRooted = false;
            // Halves the stored level in place, so a second call would halve it again: 8 becomes
            // 4, then 2. The new level is set before the summary is completed.
            HalveSearchLevel(a);
            parsim = ParsimonyStatistics(a, trees, false);
        });
}

void ShowBootstrapParsimonyTree(std::unique_ptr<TAnalysisInfo> info,
                                std::unique_ptr<TRuntimeProgress> progress) {
    ShowInViewer(
        std::move(info), std::move(progress),
        [](TAnalysisInfo& a, TTreeList& trees, std::unique_ptr<TComputeParsimInfo>& parsim) {
            TPartitionList& parts = BootstrapPartitions(a);
            trees.Information.push_back("No Of Bootstrap Reps = " + std::to_string(a.BootReps()));
            trees.StatsName = "Bootstrap value";
            trees.MaxStats = parts.MaxStats();
            // Precedes the statistics, so the index lines go to the trees' information only, while
            // the replicate count reaches both.
            LabelPartitions(a, parts, trees);
            parsim = ParsimonyStatistics(a, trees, true);
        });
}

void AddParsimonyStatistics(TAnalysisSummary& summary, std::vector<std::string>& information,
                            const TParsimIndices& indices, double treeLength, bool bootstrap) {
    struct TIndex {
        const char* Name;
        double Value;
        const char* Note;
        const char* Line;
        bool Informative;
    };
    // The table order is the output order, and the second loop relies on it by position. Name
    // labels the summary row and Line the information line; they differ for the rescaled indices,
    // as in "RC" and "RCI = ".
    const TIndex all[] = {
        {"CI", indices.CI, "(Consistency Index for all sites)", "CI = ", false},
        {"RI", indices.RI, "(Retention Index for all sites)", "RI = ", false},
        {"RC", indices.RC, "(Rescaled Index for all sites)", "RCI = ", false},
        {"iCI", indices.iCI, "(Consistency Index for parsimony informative sites)", "iCI = ", true},
        {"iRI", indices.iRI, "(Retention Index for parsimony informative sites)", "iRI = ", true},
        {"iRC", indices.iRC, "(Rescaled Index for parsimony informative sites)", "iRCI = ", true},
    };
    // Only the form without bootstrap checks the length for NaN.
    summary.AddParsimonyInfo("Tree Length", bootstrap ? FloatToStrFixed(treeLength, 15, 6)
                                                      : CheckNotNaN(treeLength, 0, 8));
    // The summary comes first: a NaN index raises here, before a line has been added to
    // information, though earlier summary rows stay.
    for (const TIndex& index : all)
        summary.AddParsimonyInfo(index.Name, (bootstrap ? CheckNotNaN(index.Value, 6, 15)
                                                        : CheckNotNaN(index.Value, 3, 8)) +
                                                 index.Note);
    for (std::size_t k = 0; k < std::size(all); ++k) {
        const TIndex& index = all[k];
        // Positions 0 and 1 are CI and RI, which lose their note in the bootstrap form. RC at
        // position 2 still gets "(for all sites)", and iCI at 3 gets the informative-sites note.
        const bool note = !bootstrap || k >= 2;
        information.push_back(
            std::string(index.Line) + FloatToStrFixed(index.Value, 15, 6) +
            (note ? (index.Informative ? "(for parsimony informative sites)" : "(for all sites)")
                  : ""));
    }
}

// This and the two functions below share one path; the method that made the timetree does not
// change the display.
void ShowRelTimeMLResult(std::unique_ptr<TAnalysisInfo> info,
                         std::unique_ptr<TRuntimeProgress> progress) {
    ShowRelTimeResult(std::move(info), std::move(progress));
}

void ShowRelTimeBLensResult(std::unique_ptr<TAnalysisInfo> info,
                            std::unique_ptr<TRuntimeProgress> progress) {
    ShowRelTimeResult(std::move(info), std::move(progress));
}

void ShowRelTimeLSResult(std::unique_ptr<TAnalysisInfo> info,
                         std::unique_ptr<TRuntimeProgress> progress) {
    ShowRelTimeResult(std::move(info), std::move(progress));
}

} // namespace zelk
