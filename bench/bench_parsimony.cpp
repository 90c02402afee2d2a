// A full Fitch pass (down pass, root and up pass) of the parsimony engine:
// the time per taxon and informative site should stay flat as either grows.
// The weighted pass (as the bootstrap and the likelihood's starting trees
// run it) gives each site a weight of 1 to 3. And bootstraps of the heuristic
// engine's search and of the random-addition search with close-neighbour
// interchanges.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/BenchData.h"
#include "core/ZelkUtils_Math.h"
#include "parsimony/MPSearch.h"
#include "parsimony/MPTree.h"
#include "parsimony/ParsimSearches.h"
#include "tests/support/ParsimonyCodes.h"
#include "tests/support/Ran1Index.h"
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
            s += "ACGT"[zelk::testing::Ran1Index(random, 4)];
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
            w = 1 + zelk::testing::Ran1Index(random, 3);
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

// 24 taxa x 600 sites evolved down a random tree, as parsimony codes.
zelk::TParsimData EvolvedData() {
    std::mt19937 rng(11);
    const zelk::TTreeData tree = zelk::bench::RandomTree(24, rng);
    zelk::TParsimData data;
    for (const std::string& s : zelk::bench::Evolve(tree, 600, "ACGT", rng)) {
        data.Codes.emplace_back();
        for (const char c : s)
            data.Codes.back().push_back(zelk::testing::NucByte(c));
    }
    data.NoOfSites = 600;
    return data;
}

// 20 replicates after the search on the data: 0 the heuristic engine's SPR
// search, 1 random addition with close-neighbour interchanges.
void Bootstrap(benchmark::State& state) {
    const zelk::TParsimData data = EvolvedData();
    zelk::TParsimSearchSettings settings;
    settings.Method = state.range(0) == 0 ? zelk::TParsimSearchMethod::SPR
                                          : zelk::TParsimSearchMethod::RandomAdditionCNI;
    settings.NoOfReps = 5;
    settings.SearchLevel = state.range(0) == 0 ? 2 : 1;
    settings.MaxNoOfTrees = 10;
    settings.Bootstrap = true;
    settings.BootReps = 20;
    settings.Seed = 5;
    for (auto _ : state) {
        zelk::TParsimSearchResult result;
        if (state.range(0) == 0)
            result = zelk::TMPSearch(data, settings).Run({});
        else
            result = zelk::MakeParsimSearch(data, settings)->Run({});
        benchmark::DoNotOptimize(result.Trees.NoOfTrees());
    }
    state.SetLabel(state.range(0) == 0 ? "spr" : "random_addition_cni");
}
BENCHMARK(Bootstrap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
