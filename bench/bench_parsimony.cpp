// A full Fitch pass (down pass, root and up pass) of the parsimony engine:
// the time per taxon and informative site should stay flat as either grows.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/ZelkUtils_Math.h"
#include "parsimony/MPTree.h"
#include "tests/support/Ran1Index.h"
#include "trees/MTreeData.h"

namespace {

void FullPass(benchmark::State& state) {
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
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.FullPass());
    state.counters["info_sites"] = engine.NoOfInfoSites();
    state.SetItemsProcessed(state.iterations() * n * engine.NoOfInfoSites());
}
BENCHMARK(FullPass)->ArgsProduct({{50, 100, 200, 400}, {250, 1000, 4000}});

} // namespace
