// Clock trees and calibrated timetrees of the analyzer: the copies of the
// unconstrained tree and model kept before the first clock build, the table,
// the node heights, and the timetree with bootstrap errors of heights and
// rates from resampled sites.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "trees/MTreeData.h"

namespace zelk {

namespace {

// Clears the analyzer's callback when a clock build ends, whichever way.
class TClearOnExit {
public:
    explicit TClearOnExit(TProgressFunc& f) : F(f) {}
    ~TClearOnExit() { F = nullptr; }
    TClearOnExit(const TClearOnExit&) = delete;
    TClearOnExit& operator=(const TClearOnExit&) = delete;

private:
    TProgressFunc& F;
};

// Puts back the model's site weights (all sites weight 1) whichever way.
class TUnweightOnExit {
public:
    explicit TUnweightOnExit(TGammaRateVariationModel& m) : M(m) {}
    ~TUnweightOnExit() { M.SiteWeight = {}; }
    TUnweightOnExit(const TUnweightOnExit&) = delete;
    TUnweightOnExit& operator=(const TUnweightOnExit&) = delete;

private:
    TGammaRateVariationModel& M;
};

} // namespace

void TMLTreeAnalyzer::MakeClockTree(TTreeData& tree, std::int32_t noOfReps, bool option) {
    TClearOnExit clear(OnProgress);
    const std::int32_t n = GetNoOfSeqs();
    if (tree.NoOfOTUs() != n)
        throw Exception("The clock tree has " + std::to_string(tree.NoOfOTUs()) +
                        " taxa but there are " + std::to_string(n) + " sequences.");
    if (!SamplingTimes.empty() && SamplingTimes.size() != static_cast<std::size_t>(n))
        throw Exception("There are " + std::to_string(SamplingTimes.size()) +
                        " sampling times for " + std::to_string(n) + " sequences.");
    if (!MLTree)
        CreateMLTree();
    if (!MLTree)
        throw Exception("The clock tree needs an initial tree.");
    IsBootstrapped = noOfReps >= 1;
    if (!NonClockTree) {
        auto copy = std::make_unique<TTreeData>(n, true, true, false);
        MLTree->GetTreeData(*copy);
        auto model = CopySubstitutionModel(MLTree->Model);
        if (!model)
            throw Exception("The substitution model of the analysis cannot be copied.");
        NonClockTree = std::move(copy);
        NonClockModel = std::move(model);
    }
    FNoOfClocks = MLTree->MakeClockTree(tree, FIsGlobalClock, OnProgress, noOfReps,
                                        static_cast<long double>(FGlobalClockLevel), option,
                                        SamplingTimes, FRandom);
}

void TMLTreeAnalyzer::MakeClockTreeTable(TTreeData& tree, std::vector<std::string>& lines,
                                         const std::vector<std::string>& names,
                                         const std::vector<std::string>* nodeLabels,
                                         std::int32_t noOfReps, bool option) {
    if (names.size() < static_cast<std::size_t>(GetNoOfSeqs()))
        throw Exception("The table needs " + std::to_string(GetNoOfSeqs()) + " taxon names; " +
                        std::to_string(names.size()) + " given.");
    MakeClockTree(tree, noOfReps, option);
    MakeClockTreeLines(lines, names, nodeLabels);
}

void TMLTreeAnalyzer::GetNodeHeights(std::vector<long double>& heights) const {
    const std::int32_t n = GetNoOfSeqs();
    if (!MLTree)
        throw Exception("There is no likelihood tree to read heights from.");
    heights.resize(static_cast<std::size_t>(n - 1));
    for (std::int32_t k = 0; k < n - 1; ++k)
        heights[static_cast<std::size_t>(k)] =
            MLTree->Node[static_cast<std::size_t>(n + k)]->height;
}

void TMLTreeAnalyzer::CheckCalibrationArrays(const TDivTimesArray& minTimes,
                                             const TDivTimesArray& maxTimes) const {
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
    if (tree != nullptr && tree->NoOfOTUs() != n)
        throw Exception("The timetree has " + std::to_string(tree->NoOfOTUs()) +
                        " taxa but there are " + std::to_string(n) + " sequences.");
    if (!SamplingTimes.empty() && SamplingTimes.size() != static_cast<std::size_t>(n))
        throw Exception("There are " + std::to_string(SamplingTimes.size()) +
                        " sampling times for " + std::to_string(n) + " sequences.");
    if (!MLTree)
        CreateMLTree();
    if (!MLTree)
        throw Exception("The timetree needs an initial tree.");
    std::unique_ptr<TTreeData> temporary;
    if (tree == nullptr) {
        temporary = std::make_unique<TTreeData>(n, true, true, false);
        MLTree->GetTreeData(*temporary);
        tree = temporary.get();
    }
    TMLTree& ml = *MLTree;
    if (noOfReps < 1) {
        IsBootstrapped = false;
        FNoOfClocks =
            ml.MakeClockTree(*tree, false, OnProgress, 0, 0.0L, true, SamplingTimes, FRandom);
        if (!ml.AnchorClockTree(tree, minTimes, maxTimes))
            throw Exception("Failed to anchor the timetree due to invalid calibrations. At least "
                            "one max time calibration is less than the min time calibration of a "
                            "descendent node");
        return true;
    }
    IsBootstrapped = true;
    const auto nodes = static_cast<std::size_t>(2 * n - 1);
    std::vector<long double> sumH(static_cast<std::size_t>(n), 0), sumH2(sumH);
    std::vector<long double> sumR(nodes, 0), sumR2(sumR);
    const std::int32_t S = GetNoOfSites();
    std::vector<std::int32_t> weights(static_cast<std::size_t>(S) + 2, 0);
    TUnweightOnExit unweight(*Model);
    Model->SiteWeight = weights;
    std::int32_t replicates = 0;
    for (std::int32_t r = 0; r < noOfReps; ++r) {
        std::fill(weights.begin(), weights.begin() + S + 1, 0);
        for (std::int32_t k = 0; k < S; ++k)
            ++weights[static_cast<std::size_t>(1 + RandomIndex(FRandom, S))];
        if (OnProgress &&
            OnProgress(static_cast<std::int32_t>(static_cast<long double>(r) / noOfReps * 100),
                       "Bootstrapping ML clock tree (" + std::to_string(r) + "/" +
                           std::to_string(noOfReps) + ")"))
            break;
        FNoOfClocks = ml.MakeClockTree(*tree, false, {}, 0, 0.0L, false, SamplingTimes, FRandom);
        ml.AnchorClockTree(tree, minTimes, maxTimes);
        for (std::int32_t k = 0; k < n - 1; ++k) {
            const long double h = ml.Node[static_cast<std::size_t>(n + k)]->height;
            sumH[static_cast<std::size_t>(k)] += h;
            sumH2[static_cast<std::size_t>(k)] += h * h;
        }
        for (std::size_t i = 0; i < nodes; ++i) {
            const long double v = ml.Node[i]->rate;
            sumR[i] += v;
            sumR2[i] += v * v;
        }
        ++replicates;
    }
    Model->SiteWeight = {};
    FNoOfClocks =
        ml.MakeClockTree(*tree, false, OnProgress, 0, 0.0L, false, SamplingTimes, FRandom);
    const bool result = ml.AnchorClockTree(tree, minTimes, maxTimes);
    // Over the replicates that ran (a Stop may end them early); a variance
    // that rounding leaves just below 0 counts as 0.
    const auto R = static_cast<long double>(replicates);
    auto variance = [R](long double sum, long double sum2) {
        if (R <= 0)
            return 0.0L;
        const long double m = sum / R;
        return std::max(0.0L, sum2 / R - m * m);
    };
    for (std::int32_t k = 0; k < n - 1; ++k) {
        TMLTreeNode& x = *ml.Node[static_cast<std::size_t>(n + k)];
        x.vh = variance(sumH[static_cast<std::size_t>(k)], sumH2[static_cast<std::size_t>(k)]);
        x.SetBLenSE(std::sqrt(x.vh));
    }
    for (std::size_t i = 0; i < nodes; ++i)
        ml.Node[i]->SetRateSE(std::sqrt(variance(sumR[i], sumR2[i])));
    return result;
}

void TMLTreeAnalyzer::RestoreNonClockTree() {
    if (!NonClockTree) {
        Optimize();
    } else if (MLTree) {
        MLTree->Model->Assign(*NonClockModel);
        MLTree->SetTreeData(*NonClockTree);
        MLTree->Initialize(false);
    }
    FNoOfClocks = 0;
}

} // namespace zelk
