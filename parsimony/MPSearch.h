// The heuristic parsimony search of TMPTree on a coded data subset as a plain
// object that runs on the calling thread: the equally parsimonious trees of
// the data, and for a bootstrap the searches on resampled sites (as weights)
// whose trees give the MP trees their support values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/TProgressFunc.h"
#include "core/ZelkUtils_Math.h"
#include "parsimony/MPTree.h"
#include "parsimony/ParsimSearchSettings.h"

namespace zelk {

class TMPSearch {
public:
    // Takes the method (SPR or TBR), the starting trees, the level, the most
    // trees kept, the bootstrap and the seed of the settings. Fewer than
    // three taxa are refused as every parsimony search refuses them
    // (RequireParsimonyTaxa).
    TMPSearch(const TParsimData& data, const TParsimSearchSettings& settings);
    ~TMPSearch();
    TMPSearch(const TMPSearch&) = delete;
    TMPSearch& operator=(const TMPSearch&) = delete;

    // The search, then the replicates of a bootstrap. Each report of the
    // engine goes to progress with its status; during the replicates as the
    // share of them done, with the status "Bootstrapping MP Trees". Once
    // progress answers true the run ends soon: stopped during the search on
    // the data it gives no trees, during the replicates the trees with the
    // supports of the replicates run so far. The engine and the replicate
    // may be read from within a report.
    TParsimSearchResult Run(const TProgressFunc& progress);

    TMPTree& Engine() { return *FEngine; }
    const TMPTree& Engine() const { return *FEngine; }
    // The replicate running; 0 during the search on the data.
    std::int32_t CurrentRep() const { return FCurrentRep; }

private:
    // The engine's progress callback.
    bool EngineProgress(std::int32_t percent, const std::string& status);
    // Draws NoOfSites sites; those below NoOfInfoSites weigh one more each.
    // The informative sites' total weight.
    std::int64_t Resample();
    void Bootstrap(TParsimSearchResult& result);

    TRandomState FRandom;
    std::unique_ptr<TMPTree> FEngine;
    bool FBootstrap = false;
    std::int32_t FBootReps = 0;
    std::int32_t FCurrentRep = 0;
    TProgressFunc FProgress;
    bool FStopAsked = false;
};

} // namespace zelk
