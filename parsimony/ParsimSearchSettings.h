// What a parsimony search takes and what it gives back, as values: the coded
// data subset, the search and its settings (the launcher fills them on the
// GUI thread, the worker takes them at its construction), and the trees
// found with, for a bootstrap, the replicates' partitions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "trees/MPartitionList.h"
#include "trees/MTreeList.h"

namespace zelk {

enum class TParsimSearchMethod {
    // The heuristic search of TMPTree: subtree pruning and regrafting, or
    // tree bisection and reconnection.
    SPR,
    TBR,
    // The exact search.
    BranchAndBound,
    // The bounded min-mini search, then close-neighbour interchanges.
    MinMiniCNI,
    // Random-addition trees, then close-neighbour interchanges.
    RandomAdditionCNI,
};

// One code buffer per taxon: nucleotide bytes (A 1, T 2, C 4, G 8, unions
// for ambiguities, 0xFF the gap code) when StateWidth is below 9, else
// amino-acid codes (0x0FFFFFFF the gap code).
struct TParsimData {
    std::vector<std::vector<std::uint32_t>> Codes;
    std::int32_t NoOfSites = 0;
    std::int32_t StateWidth = 8;
};

struct TParsimSearchSettings {
    TParsimSearchMethod Method = TParsimSearchMethod::BranchAndBound;
    // Most trees kept; 0: no limit (the heuristic search keeps at least one).
    std::int32_t MaxNoOfTrees = 0;
    // Starting trees: random-addition replicates or the heuristic search's
    // addition orders.
    std::int32_t NoOfReps = 1;
    // The interchange level (0: none), or the heuristic search's level.
    std::int32_t SearchLevel = 0;
    // Added to each position's bound of the min-mini search.
    std::int32_t SearchFactor = 0;
    // Random addition in interleaved orders instead of random ones.
    bool InterleavedOrder = false;
    // The search on the data, then BootReps searches on resampled sites.
    bool Bootstrap = false;
    std::int32_t BootReps = 0;
    // The search's own generator is seeded with it; negative: left at the
    // generator's start state.
    std::int32_t Seed = -1;
};

struct TParsimSearchResult {
    // The most parsimonious trees found (with the bootstrap's supports).
    TTreeList Trees;
    // The bootstrap replicates' partitions; null without a bootstrap.
    std::unique_ptr<TPartitionList> BootPartitions;
};

} // namespace zelk
