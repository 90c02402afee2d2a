// Helpers of the tree-search tests: sequences evolved along a known tree, and
// an analyzer over them with a given start, thread count and search level.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "likelihood/MLHKYModels.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "trees/MTreeData.h"

namespace zelk::test {

// Sequences evolved along tree under Jukes-Cantor with gamma-like rate
// variation (four rates), so that a search has a true tree to find.
inline std::vector<std::string> SimulateAlignment(const TTreeData& tree, std::int32_t sites,
                                                  std::uint32_t seed) {
    const std::int32_t n = tree.NoOfOTUs();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> base(0, 3);
    std::uniform_real_distribution<double> u(0, 1);
    const double rates[4] = {0.14, 0.48, 1.0, 2.38};
    const char* letters = "ACGT";
    std::vector<std::string> seqs(static_cast<std::size_t>(n), std::string(sites, 'A'));
    std::vector<int> state(static_cast<std::size_t>(2 * n - 1));
    const std::int32_t root = 2 * n - 2;
    for (std::int32_t s = 0; s < sites; ++s) {
        const double r = rates[base(rng)];
        state[static_cast<std::size_t>(root)] = base(rng);
        // Internal nodes from the root down: node n+i has its children in pair i.
        for (std::int32_t i = n - 2; i >= 0; --i) {
            const TNodePair pair = tree.GetNode(i);
            for (const std::int32_t c : {pair.des1, pair.des2}) {
                const double t = tree.GetBLen(c) * r;
                const double change = 0.75 * (1 - std::exp(-4.0 * t / 3.0));
                int x = state[static_cast<std::size_t>(n + i)];
                if (u(rng) < change / 0.75)
                    x = base(rng);
                state[static_cast<std::size_t>(c)] = x;
            }
        }
        for (std::int32_t k = 0; k < n; ++k)
            seqs[static_cast<std::size_t>(k)][static_cast<std::size_t>(s)] =
                letters[state[static_cast<std::size_t>(k)]];
    }
    return seqs;
}

// An HKY+G4 analyzer; start null: the analyzer makes its neighbour-joining
// tree.
inline std::unique_ptr<TMLTreeAnalyzer> MakeAnalyzer(const std::vector<std::string>& seqs,
                                                     const TTreeData* start, std::int32_t threads,
                                                     std::int32_t level) {
    auto model = std::make_unique<THKYModel>(false, 4, 0.0L);
    model->SetParamsFromSeqs(seqs);
    std::unique_ptr<TTreeData> tree;
    if (start != nullptr) {
        tree = std::make_unique<TTreeData>(start->NoOfOTUs(), true, false, false);
        tree->Assign(*start);
    }
    TMLAnalyzerSettings settings;
    settings.ProcessorCount = 8;
    settings.NoOfThreads = threads;
    settings.SearchLevel = level;
    settings.InitialTreeOption = 0;
    auto a = std::make_unique<TMLTreeAnalyzer>(seqs, std::move(tree), std::move(model),
                                               std::move(settings));
    return a;
}

} // namespace zelk::test
