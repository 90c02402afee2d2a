// The RelTime analyzer on random trees of 1,000 to 100,000 taxa: relative
// times alone, and calibrated times (two bounds that no single time factor
// meets, so the heights are refitted), without the table. The fitted
// complexity shows whether the cost grows linearly with the taxa. The trees
// are numbered as the Newick reader numbers them; the "Scattered" run has
// taxa and pairs numbered at random, which measures the memory's reach more
// than the passes (each step of a walk lands on another cache line).
//
// The allocator is held to one policy for every size: blocks come from the
// heap, which is never handed back. By default a block of the 100,000-taxon
// runs is mapped afresh or the heap trimmed between iterations depending on
// what the allocator saw before, and each iteration then pays the kernel for
// thousands of fresh pages (in this VM tens of microseconds each) while the
// smaller sizes reuse warm memory; that measures the allocator's state, not
// the analyzer. A one-shot process (bench/reltime_cli) shows the cold cost.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include "bench/ReltimeBenchTrees.h"
#include "divtime/MRelTimeAnalyzer.h"

using namespace zelk;

namespace {

const bool HeapHeld = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();

void RelativeTimes(benchmark::State& state, const TTreeData& tree) {
    const std::int32_t n = tree.NoOfOTUs();
    for (auto _ : state) {
        TRelTimeAnalyzer analyzer;
        auto result = analyzer.ComputeRelativeTimes(tree);
        if (result == nullptr)
            state.SkipWithError("no relative times");
        benchmark::DoNotOptimize(result);
    }
    state.SetComplexityN(n);
}

void BM_RelativeTimes(benchmark::State& state) {
    RelativeTimes(state, ReadReltimeTree(static_cast<std::int32_t>(state.range(0)), 17));
}
BENCHMARK(BM_RelativeTimes)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_CalibratedTimes(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    const TTreeData tree = ReadReltimeTree(n, 17);
    for (auto _ : state) {
        TRelTimeAnalyzer analyzer;
        if (analyzer.ComputeRelativeTimes(tree) == nullptr) {
            state.SkipWithError("no relative times");
            break;
        }
        const std::size_t nodes = static_cast<std::size_t>(analyzer.NoOfNodes());
        analyzer.MinTimes.assign(nodes, 0);
        analyzer.MaxTimes.assign(nodes, 0);
        // A minimum on the first pair and a maximum on the root's first
        // child, each as their relative heights suggest, crossed so that
        // the factors contradict each other.
        const TRelTimeSimpleTreeNode* first = analyzer.GetNode(n);
        const TRelTimeSimpleTreeNode* side = analyzer.Root()->Des1;
        analyzer.MinTimes[static_cast<std::size_t>(first->Index)] = 20 * first->Height;
        if (!side->IsOtu && side != first)
            analyzer.MaxTimes[static_cast<std::size_t>(side->Index)] = 10 * side->Height;
        auto result = analyzer.ApplyConstraints(analyzer.MinTimes, analyzer.MaxTimes);
        benchmark::DoNotOptimize(result);
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_CalibratedTimes)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_RelativeTimesScattered(benchmark::State& state) {
    RelativeTimes(state, RandomReltimeTree(static_cast<std::int32_t>(state.range(0)), 17));
}
BENCHMARK(BM_RelativeTimesScattered)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
