// Clock trees and calibrated timetrees of the analyzer: the copies of the
// unconstrained tree and model kept before the first clock build, the node
// heights, and the timetree with bootstrap errors of heights and
// rates from resampled sites.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"
#include "likelihood/MLClockBootstrap.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "trees/MTreeData.h"

namespace zelk {

namespace {

// Clears the analyzer's callback when a clock build ends, whichever way.
class TClearOnExit {
public:
    explicit TClearOnExit(TProgressFunc& f) : F(f) {}
    // Runs on a return and on an exception alike, so a failed build also leaves the callback empty
    // and the caller sets it again before the next one.
    ~TClearOnExit() { F = nullptr; }
    TClearOnExit(const TClearOnExit&) = delete;
    TClearOnExit& operator=(const TClearOnExit&) = delete;

private:
    TProgressFunc& F;
};

} // namespace

void TMLTreeAnalyzer::MakeClockTree(TTreeData& tree, std::int32_t noOfReps, bool option) {
    // Declared ahead of the input check, so input that is refused clears OnProgress too.
    TClearOnExit clear(OnProgress);
    const std::int32_t n = GetNoOfSeqs();
    CheckClockInput(&tree, "clock tree");
    IsBootstrapped = noOfReps >= 1;
    // Only the first clock build takes the copies. By the next one the likelihood tree already
    // holds a clock tree, and copying that would lose the unconstrained fit. Both copies are made
    // in locals first, so a model that can't be copied leaves neither member set.
    if (!NonClockTree) {
        auto copy = std::make_unique<TTreeData>(n, true, true, false);
        MLTree->GetTreeData(*copy);
        auto model = CopySubstitutionModel(MLTree->Model);
        if (!model)
            throw Exception("The substitution model of the analysis cannot be copied.");
        NonClockTree = std::move(copy);
        NonClockModel = std::move(model);
    }
    // GetModelInfo reads this count: with 10 sequences and 1 clock it takes min(17, 10 - 2 + 1) =
    // 9 branch parameters.
    FNoOfClocks = MLTree->MakeClockTree(tree, FSettings.IsGlobalClock, OnProgress, noOfReps,
                                        static_cast<long double>(FSettings.GlobalClockLevel),
                                        option, FSettings.SamplingTimes, FRandom);
}

void TMLTreeAnalyzer::GetNodeHeights(std::vector<long double>& heights) const {
    const std::int32_t n = GetNoOfSeqs();
    if (!MLTree)
        throw Exception("There is no likelihood tree to read heights from.");
    heights.resize(static_cast<std::size_t>(n - 1));
    // Entry k belongs to node n + k, so 4 sequences give three heights, from nodes 4, 5 and 6.
    for (std::int32_t k = 0; k < n - 1; ++k)
        heights[static_cast<std::size_t>(k)] =
            MLTree->Node[static_cast<std::size_t>(n + k)]->height;
}

void TMLTreeAnalyzer::CheckClockInput(const TTreeData* tree, const std::string& what) {
    const std::int32_t n = GetNoOfSeqs();
    // A null tree passes, because AnchorClockTreeBootstrap then takes the tree from the likelihood
    // tree.
    if (tree != nullptr && tree->NoOfOTUs() != n)
        throw Exception("The " + what + " has " + std::to_string(tree->NoOfOTUs()) +
                        " taxa but there are " + std::to_string(n) + " sequences.");
    if (!FSettings.SamplingTimes.empty() &&
        FSettings.SamplingTimes.size() != static_cast<std::size_t>(n))
        throw Exception("There are " + std::to_string(FSettings.SamplingTimes.size()) +
                        " sampling times for " + std::to_string(n) + " sequences.");
    // Callers dereference MLTree straight after this check, which makes it on demand from the
    // initial tree.
    if (!ReadyMLTree())
        throw Exception("The " + what + " needs an initial tree.");
}

void TMLTreeAnalyzer::CheckCalibrationArrays(const TDivTimesArray& minTimes,
                                             const TDivTimesArray& maxTimes) const {
    // For 5 sequences this is 9: 5 tips and 4 internal nodes.
    const auto nodes = static_cast<std::size_t>(2 * GetNoOfSeqs() - 1);
    if (minTimes.size() != nodes || maxTimes.size() != nodes)
        throw Exception("The calibration arrays hold " + std::to_string(minTimes.size()) + " and " +
                        std::to_string(maxTimes.size()) + " times for a tree of " +
                        std::to_string(nodes) + " nodes.");
}

bool TMLTreeAnalyzer::AnchorClockTree(TTreeData* tree, TDivTimesArray& minTimes,
                                      TDivTimesArray& maxTimes) {
    CheckCalibrationArrays(minTimes, maxTimes);
    if (!MLTree)
        throw Exception("The timetree needs a clock tree to anchor.");
    return MLTree->AnchorClockTree(tree, minTimes, maxTimes);
}

bool TMLTreeAnalyzer::AnchorClockTreeBootstrap(TTreeData* tree, TDivTimesArray& minTimes,
                                               TDivTimesArray& maxTimes, std::int32_t noOfReps) {
    const std::int32_t n = GetNoOfSeqs();
    CheckCalibrationArrays(minTimes, maxTimes);
    CheckClockInput(tree, "timetree");
    std::unique_ptr<TTreeData> temporary;
    // The raw pointer is used until the method returns, so the temporary's owner is declared
    // outside this block.
    if (tree == nullptr) {
        temporary = std::make_unique<TTreeData>(n, true, true, false);
        MLTree->GetTreeData(*temporary);
        tree = temporary.get();
    }
    TMLTree& ml = *MLTree;
    if (noOfReps < 1) {
        IsBootstrapped = false;
        FNoOfClocks = ml.MakeClockTree(*tree, false, OnProgress, 0, 0.0L, true,
                                       FSettings.SamplingTimes, FRandom);
        if (!ml.AnchorClockTree(tree, minTimes, maxTimes))
            throw Exception("Failed to anchor the timetree due to invalid calibrations. At least "
                            "one max time calibration is less than the min time calibration of a "
                            "descendent node");
        return true;
    }
    IsBootstrapped = true;
    TClockBootstrap sums(n, GetNoOfSites());
    // Declared after sums and therefore destroyed before it, also when a replicate raises.
    TSiteWeightGuard unweight(*Model);
    // Assigned once, before the first draw; the loop only calls Resample and never sets the
    // weights again.
    Model->SiteWeight = sums.Weights();
    for (std::int32_t r = 0; r < noOfReps; ++r) {
        sums.Resample(FRandom);
        // Asked after the draw but before the build, so a stopped round has advanced the generator
        // yet adds nothing to the sums.
        if (OnProgress &&
            OnProgress(TClockBootstrap::Percent(r, noOfReps), TClockBootstrap::Status(r, noOfReps)))
            break;
        // The inner build gets an empty callback; progress and Stop are handled once per replicate
        // by the loop.
        FNoOfClocks =
            ml.MakeClockTree(*tree, false, {}, 0, 0.0L, false, FSettings.SamplingTimes, FRandom);
        // A replicate's anchoring result is not used: one that contradicts
        // the calibrations, or whose resample leaves no calibrated node
        // above height 0, is summed as its clock build left it.
        try {
            ml.AnchorClockTree(tree, minTimes, maxTimes);
        } catch (const ENoTimeScale&) {
        }
        sums.Add(ml);
    }
    // The weights must go before the final build, so that the reported heights and rates come from
    // the alignment itself and not from the last resample.
    Model->SiteWeight = {};
    FNoOfClocks = ml.MakeClockTree(*tree, false, OnProgress, 0, 0.0L, false,
                                   FSettings.SamplingTimes, FRandom);
    // Unlike the branch without replicates, a failure here is returned as false and the errors
    // below are still written.
    const bool result = ml.AnchorClockTree(tree, minTimes, maxTimes);
    // Over the replicates that ran (a Stop may end them early).
    for (std::int32_t k = 0; k < n - 1; ++k) {
        // Written after the final build because the nodes must carry the replicates' spread: a
        // height variance of 0.04 is stored in vh and gives a standard error of 0.2.
        TMLTreeNode& x = *ml.Node[static_cast<std::size_t>(n + k)];
        x.vh = sums.HeightVariance(k);
        x.SetBLenSE(std::sqrt(x.vh));
    }
    // Rates cover tips as well as internal nodes, hence 2n - 1 entries where the heights had n -
    // 1.
    for (std::int32_t i = 0; i < 2 * n - 1; ++i)
        ml.Node[static_cast<std::size_t>(i)]->SetRateSE(std::sqrt(sums.RateVariance(i)));
    return result;
}

void TMLTreeAnalyzer::RestoreNonClockTree() {
    // Without a kept copy there is nothing to put back, so the tree is fitted again.
    if (!NonClockTree) {
        Optimize();
    } else if (MLTree) {
        // The copies stay owned here after the restore, so a later MakeClockTree keeps them
        // instead of copying again.
        MLTree->Model->Assign(*NonClockModel);
        MLTree->SetTreeData(*NonClockTree);
        MLTree->Initialize(false);
    }
    // With 0 clocks GetModelInfo counts all 2n - 3 branch lengths again, 17 for 10 sequences.
    FNoOfClocks = 0;
}

} // namespace zelk
