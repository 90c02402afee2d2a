// The resampler and the random orders: one bootstrap resample of n sites as
// counts, and a shuffled order of n positions, from a seeded state.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/ZelkUtils_Math.h"

namespace {

void BM_DrawBootstrapCounts(benchmark::State& state) {
    std::vector<std::int32_t> counts(static_cast<std::size_t>(state.range(0)));
    zelk::TRandomState random;
    zelk::SetRandomSeed(random, 17);
    for (auto _ : state) {
        zelk::DrawBootstrapCounts(random, counts);
        benchmark::DoNotOptimize(counts.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DrawBootstrapCounts)->Arg(1000)->Arg(100000)->Arg(1000000);

void BM_ShuffleIndices(benchmark::State& state) {
    std::vector<std::int32_t> order(static_cast<std::size_t>(state.range(0)));
    zelk::TRandomState random;
    zelk::SetRandomSeed(random, 17);
    for (auto _ : state) {
        zelk::ShuffleIndices(random, order);
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ShuffleIndices)->Arg(100)->Arg(10000);

} // namespace
