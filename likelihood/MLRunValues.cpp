/*
 * Turns a run's input into its analyzer, checking the number of sequences and the user tree before
 * anything is moved out of the input.
 */
#include "likelihood/MLRunValues.h"

#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "likelihood/MLGammaModel.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {

// Defined here, where the included headers complete the types held by unique_ptr; the run-values
// header only forward-declares them, and destroying them needs the full types.
TMLRunResult::TMLRunResult() = default;
TMLRunResult::~TMLRunResult() = default;
TMLRunResult::TMLRunResult(TMLRunResult&&) noexcept = default;
TMLRunResult& TMLRunResult::operator=(TMLRunResult&&) noexcept = default;

std::unique_ptr<TMLTreeAnalyzer> MakeMLAnalyzer(TMLRunInput& input,
                                                std::unique_ptr<TGammaRateVariationModel> model,
                                                TTreeList& trees, IZelkUI* ui,
                                                TMLAnalyzerSettings settings) {
    const auto n = static_cast<std::int32_t>(input.Seqs.size());
    if (n < 3)
        throw Exception("A maximum-likelihood analysis needs at least 3 sequences; the data have " +
                        std::to_string(input.Seqs.size()) + ".");
    std::unique_ptr<TTreeData> initTree;
    if (input.UseUserTree) {
        const std::string& text = input.UserNewickTree;
        if (TrimmedView(text).empty())
            throw Exception("The analysis needs a user tree, but no tree was given.");
        // The imported tree stays in trees as its first item, and the analyzer gets a separate
        // tree object filled from it.
        if (!trees.ImportFromNewick(text, &input.Names, ui) || trees.NoOfTrees() < 1)
            throw Exception("The user tree could not be read: " + trees.NewickError().Message());
        initTree = std::make_unique<TTreeData>(n, false, false, false);
        if (!initTree->Assign(trees.Items(0)))
            throw Exception("The user tree has " + std::to_string(trees.Items(0).NoOfOTUs()) +
                            " taxa but the data have " + std::to_string(n) + ".");
    }
    // Overwrites whatever seed the caller put into settings.
    settings.RandomSeed = input.RandomSeed;
    // input.Seqs must not be relied on after this, whereas the exceptions above leave it
    // untouched. Without a user tree initTree is passed as null.
    return std::make_unique<TMLTreeAnalyzer>(std::move(input.Seqs), std::move(initTree),
                                             std::move(model), std::move(settings));
}

// A filter of 0 counts as set; -1 keeps the value already in settings. MakeMLAnalyzer does not
// call this and takes its settings by value, so apply the filter first.
void ApplyBLenFilter(TMLAnalyzerSettings& settings, const TMLRunInput& input) {
    if (input.BLenFilter > -1)
        settings.BLenFilter = input.BLenFilter;
}

} // namespace zelk
