// Newick reading and bipartition support counting over trees of 1,000 taxa: the time per byte read
// and per tree counted stays flat as the input grows (linear). The comparison with R's ape on the
// same files runs bench_trees_cli (see there). Then the path lengths of ladder trees.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/ZelkUtils_Text.h"
#include "tests/support/RandomTree.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeDataAdapter.h"
#include "trees/MTreeList.h"

namespace zelk {
namespace {

constexpr int Taxa = 1000;

// A random rooted tree with uniform lengths, as a Newick line (taxa t1..tn).
std::string RandomTree(std::mt19937& rng, int n) {
    TTreeList list;
    list.Add(
        std::make_unique<TTreeData>(testing::RandomTree(n, rng, testing::TLengthRange{0.0, 1.0})));
    list.isRooted = true;
    for (int i = 0; i < n; ++i)
        list.OTUNames.push_back(Concat({"t", std::to_string(i + 1)}));
    return list.OutputNewickTree(0, true, false, 0.0) + "\n";
}

const std::string& Text(int trees) {
    static std::vector<std::string> cache(1001);
    // One tree of Taxa taxa per entry; Text(1) is the reference of the
    // support benchmark.
    std::string& text = cache[static_cast<std::size_t>(trees)];
    if (text.empty()) {
        std::mt19937 rng(static_cast<unsigned>(trees));
        for (int i = 0; i < trees; ++i)
            text += RandomTree(rng, Taxa);
    }
    return text;
}

void BM_ReadNewick(benchmark::State& state) {
    const std::string& text = Text(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TTreeList list;
        if (!list.ImportFromNewick(text))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(list.NoOfTrees());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadNewick)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

// b trees near a reference, as bootstrap replicates are: each a copy of the
// reference changed by 1 to 20 random nearest-neighbour interchanges.
std::vector<TTreeData> NearTrees(const TTreeData& ref, int b) {
    std::mt19937 rng(static_cast<unsigned>(b));
    const int n = ref.NoOfOTUs();
    std::vector<TTreeData> trees;
    for (int t = 0; t < b; ++t) {
        TTreeData tree = ref;
        const int moves = std::uniform_int_distribution<int>(1, 20)(rng);
        for (int m = 0; m < moves; ++m) {
            // An internal node x below parent pair p: swap x's first child
            // with x's sibling.
            const int p = std::uniform_int_distribution<int>(0, n - 2)(rng);
            TNodePair pp = tree.GetNode(p);
            const bool first = pp.des1 >= n;
            const int x = first ? pp.des1 : pp.des2;
            if (x < n)
                continue;
            TNodePair xp = tree.GetNode(x - n);
            std::swap(xp.des1, first ? pp.des2 : pp.des1);
            tree.SetNode(p, pp);
            tree.SetNode(x - n, xp);
        }
        trees.push_back(std::move(tree));
    }
    return trees;
}

void BM_SupportCounting(benchmark::State& state) {
    const int b = static_cast<int>(state.range(0));
    TTreeList list;
    list.ImportFromNewick(Text(1));
    const TTreeData& ref = list.Items(0);
    const std::vector<TTreeData> trees = NearTrees(ref, b);
    for (auto _ : state) {
        TPartitionList parts(Taxa, 0);
        for (const TTreeData& tree : trees)
            parts.AddTree(0, 1, tree);
        std::vector<double> freqs;
        parts.GetFrequencies(ref, &freqs);
        benchmark::DoNotOptimize(freqs.data());
    }
    state.SetItemsProcessed(state.iterations() * b);
}
BENCHMARK(BM_SupportCounting)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

// Random trees share almost no bipartitions: the list stores every one.
void BM_SupportCountingRandomTrees(benchmark::State& state) {
    const int b = static_cast<int>(state.range(0));
    TTreeList trees;
    trees.ImportFromNewick(Text(b));
    for (auto _ : state) {
        TPartitionList parts(Taxa, 0);
        for (int i = 0; i < trees.NoOfTrees(); ++i)
            parts.AddTree(0, 1, trees.Items(i));
        std::vector<double> freqs;
        parts.GetFrequencies(trees.Items(0), &freqs);
        benchmark::DoNotOptimize(freqs.data());
    }
    state.SetItemsProcessed(state.iterations() * b);
}
BENCHMARK(BM_SupportCountingRandomTrees)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

// Path lengths from every node to the taxa below it on a ladder
// ((t0,t1),t2),t3 ..., where the node lists hold n^2/2 entries in all: the
// time per entry stays flat when each entry costs the same.
void BM_PatristicDistancesLadder(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    TTreeData ladder(n, true, false, false);
    ladder.SetNode(0, 0, 1);
    for (std::int32_t k = 1; k < n - 1; ++k)
        ladder.SetNode(k, n + k - 1, k + 1);
    std::mt19937 rng(7);
    for (std::int32_t j = 0; j < 2 * n - 1; ++j)
        ladder.SetBLen(j, 0.001 + static_cast<double>(rng() % 1000) / 1000.0);
    TSimpleTreeDataAdapter adapter;
    adapter.SetTreeData(ladder, true);
    for (auto _ : state) {
        if (!adapter.ComputePatristicDistances())
            state.SkipWithError("no lengths");
        benchmark::DoNotOptimize(adapter.Root()->PatristicDistances->MeanDistance());
    }
    state.SetItemsProcessed(state.iterations() * (std::int64_t{n} * (n + 1) / 2 - 1));
}
BENCHMARK(BM_PatristicDistancesLadder)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zelk
