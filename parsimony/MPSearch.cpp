/*
 * Runs the parsimony search on one engine and, for a bootstrap, runs that same engine again on
 * resampled site weights. The trees of the first search are copied into the result before the
 * replicates start, since these reuse the engine's tree list and limits. Reports pass through
 * EngineProgress, whose stop flag also ends the replicate loop.
 */
#include "parsimony/MPSearch.h"

#include <algorithm>

#include "core/RoundHalfEven.h"
#include "parsimony/ParsimSearch.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {

TMPSearch::TMPSearch(const TParsimData& data, const TParsimSearchSettings& settings)
    : FBootstrap(settings.Bootstrap), FBootReps(settings.BootReps) {
    RequireParsimonyTaxa(data.Codes.size());
    FEngine = std::make_unique<TMPTree>(data.Codes, data.NoOfSites, data.StateWidth, FRandom);
    // The engine holds FRandom by reference, so seeding after its construction still governs its
    // draws; a negative seed skips this step.
    if (settings.Seed >= 0)
        SetRandomSeed(FRandom, settings.Seed);
    FEngine->SearchMethod =
        settings.Method == TParsimSearchMethod::TBR ? TSearchMethod::TBR : TSearchMethod::SPR;
    FEngine->SetNoOfReps(settings.NoOfReps);
    FEngine->SearchLevel = settings.SearchLevel;
    FEngine->SetMaxNoOfTrees(settings.MaxNoOfTrees);
    FEngine->OnCheckCancel = [this](std::int32_t percent, const std::string& status) {
        return EngineProgress(percent, status);
    };
}

TMPSearch::~TMPSearch() = default;

bool TMPSearch::EngineProgress(std::int32_t percent, const std::string& status) {
    static const std::string bootstrapping = "Bootstrapping MP Trees";
    const bool replicate = FCurrentRep > 0;
    // Replicate 50 of 200 reports 25, whatever percentage the engine passed for its own short
    // search.
    if (replicate)
        percent = FBootReps > 0 ? RoundHalfEven(100.0 * FCurrentRep / FBootReps) : 0;
    if (FProgress && FProgress(percent, replicate ? bootstrapping : status))
        FStopAsked = true;
    // Returning the flag, not the latest answer, makes a stop request last until the next Run
    // clears it.
    return FStopAsked;
}

TParsimSearchResult TMPSearch::Run(const TProgressFunc& progress) {
    FProgress = progress;
    FStopAsked = false;
    FCurrentRep = 0;
    TParsimSearchResult result;
    if (FEngine->SearchMPTree()) {
        FEngine->GetTreeList(result.Trees);
        result.Trees.SetisBLen(false);
    }
    if (FBootstrap) {
        // Created even after a stop, so a bootstrap result has a partition list, if an empty one.
        result.BootPartitions = std::make_unique<TPartitionList>(FEngine->NoOfOTUs(), 0);
        if (!FStopAsked)
            Bootstrap(result);
    }
    FProgress = nullptr;
    return result;
}

std::int64_t TMPSearch::Resample() {
    std::vector<std::int32_t>& w = *FEngine->SiteWeights();
    std::fill(w.begin(), w.end(), 0);
    const std::int32_t sites = FEngine->NoOfSites();
    const std::int32_t info = FEngine->NoOfInfoSites();
    for (std::int32_t i = 0; i < sites; ++i) {
        // With 10 sites of which 4 are informative, a draw of 2 raises w[2], while a draw of 7
        // only uses up a draw.
        const std::int32_t r = RandomIndex(FRandom, sites);
        if (r < info)
            ++w[static_cast<std::size_t>(r)];
    }
    return FEngine->WeightedInfoSites();
}

void TMPSearch::Bootstrap(TParsimSearchResult& result) {
    TMPTree& e = *FEngine;
    TPartitionList& parts = *result.BootPartitions;
    const std::int32_t maxTrees = e.MaxNoOfTrees();
    const std::int32_t reps = e.NoOfReps();
    const bool random = e.RandomAddition;
    e.SetMaxNoOfTrees(1);
    e.SetNoOfReps(1);
    e.RandomAddition = true;
    // Resample writes into this vector, so it must be installed before the first replicate.
    e.SetInfoSiteWeights(
        std::make_unique<std::vector<std::int32_t>>(static_cast<std::size_t>(e.NoOfInfoSites())));
    parts.Clear();
    for (std::int32_t r = 1; r <= FBootReps && !FStopAsked; ++r) {
        FCurrentRep = r;
        // No informative site was drawn, so no tree could be preferred; the replicate adds no
        // partitions.
        if (Resample() <= 0)
            continue;
        if (!e.SearchMPTree())
            continue;
        // The replicate's trees join the list: equal partitions add up.
        for (std::int32_t i = 0; i < e.NoOfTrees(); ++i)
            if (auto tree = e.MPTrees().GetTree(i))
                parts.AddTreeData(*tree, false);
    }
    e.SetMaxNoOfTrees(maxTrees);
    e.SetNoOfReps(reps);
    e.RandomAddition = random;
    result.Trees.SetisStats(true);
    std::vector<double> freqs;
    for (std::int32_t i = 0; i < result.Trees.NoOfTrees(); ++i) {
        TTreeData& tree = result.Trees.Items(i);
        // Entry k belongs to internal node N + k: with 5 taxa, freqs[0] goes to node 5.
        parts.GetFrequencies(tree, &freqs);
        for (std::size_t k = 0; k < freqs.size(); ++k)
            tree.SetStats(e.NoOfOTUs() + static_cast<std::int32_t>(k), freqs[k]);
    }
    e.SetInfoSiteWeights(nullptr);
}

} // namespace zelk
