// A full Fitch pass (down pass, root and up pass) of the parsimony engine:
// the time per taxon and informative site should stay flat as either grows.
// The weighted pass (as the bootstrap and the likelihood's starting trees
// run it) gives each site a weight of 1 to 3.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/ZelkUtils_Math.h"
#include "parsimony/MPTree.h"
#include "trees/MTreeData.h"

namespace {

void Pass(benchmark::State& state, bool weighted) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    const auto sites = static_cast<std::int32_t>(state.range(1));
    zelk::TRandomState random;
    zelk::SetRandomSeed(random, 3);
    std::vector<std::string> seqs(static_cast<std::size_t>(n));
    for (auto& s : seqs)
        for (std::int32_t i = 0; i < sites; ++i)
            s += "ACGT"[zelk::RandomIndex(random, 4)];
    zelk::TMPTree engine(seqs, 8, random);
    // A caterpillar tree, re-rooted on taxon 0's branch by the search's rule.
    zelk::TTreeData tree(n, false, false, false);
    tree.SetNode(0, 0, 1);
    for (std::int32_t j = 1; j < n - 1; ++j)
        tree.SetNode(j, n + j - 1, j + 1);
    engine.LoadTree(tree);
    if (weighted) {
        std::vector<std::int32_t> weights(static_cast<std::size_t>(sites) + 1);
        for (std::int32_t& w : weights)
            w = 1 + zelk::RandomIndex(random, 3);
        engine.SetSiteWeights(weights);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.FullPass());
    state.counters["info_sites"] = engine.NoOfInfoSites();
    state.SetItemsProcessed(state.iterations() * n * engine.NoOfInfoSites());
}
void FullPass(benchmark::State& state) {
    Pass(state, false);
}
void WeightedFullPass(benchmark::State& state) {
    Pass(state, true);
}
BENCHMARK(FullPass)->ArgsProduct({{50, 100, 200, 400}, {250, 1000, 4000}});
BENCHMARK(WeightedFullPass)->ArgsProduct({{50, 100, 200, 400}, {250, 1000, 4000}});

} // namespace
