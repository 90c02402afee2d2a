// Discrete-gamma rates: category rates at a new shape, one shape fit, and the
// start-up fill of the tables.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "gamma/GammaFuncs.h"

using namespace zelk;

namespace {

// Shapes spread over the grid, a new one on every call.
std::vector<long double> Shapes() {
    std::vector<long double> shapes;
    // The fractional part of n times 0.618034 runs over 0 to 1 without clustering, so the shapes
    // spread evenly in logarithm from 0.05 to just under 200: n = 0 gives 0.05, n = 1 about 8.4, n
    // = 2 about 0.35. Any leading run of them covers the range too.
    for (int n = 0; n < 1024; ++n)
        shapes.push_back(0.05L * std::pow(4000.0L, (n * 0.618034L) - std::floor(n * 0.618034L)));
    return shapes;
}

void BM_RatesNewAlpha(benchmark::State& state) {
    const int K = static_cast<int>(state.range(0));
    const auto shapes = Shapes();
    std::vector<long double> rates(static_cast<std::size_t>(K));
    std::size_t n = 0;
    (void)GammaTables();
    for (auto _ : state) {
        // The mask wraps the index and relies on Shapes returning 1024 entries, a power of two;
        // change both together.
        ComputeDiscreteGammaRates(K, rates, shapes[n++ & 1023]);
        benchmark::DoNotOptimize(rates.data());
    }
}
BENCHMARK(BM_RatesNewAlpha)->Arg(1)->Arg(4)->Arg(16)->Arg(100)->Arg(200);

void BM_EstimateShape(benchmark::State& state) {
    const int K = static_cast<int>(state.range(0));
    const auto shapes = Shapes();
    std::vector<std::vector<long double>> inputs;
    // Rates made from known shapes, before timing starts, so the loop measures the fit alone; 64
    // matches the mask 63 below.
    for (int n = 0; n < 64; ++n) {
        inputs.emplace_back(static_cast<std::size_t>(K));
        ComputeDiscreteGammaRates(K, inputs.back(), shapes[n]);
    }
    std::size_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(EstimateGammaParameter(K, inputs[n++ & 63]));
}
BENCHMARK(BM_EstimateShape)->Arg(4)->Arg(16)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_FillTables(benchmark::State& state) {
    // Allocated once outside the loop, so each iteration refills the same object and no allocation
    // is timed.
    auto tables = std::make_unique<TGammaTables>();
    for (auto _ : state) {
        InitGammaFuncs(*tables);
        benchmark::DoNotOptimize(tables.get());
    }
}
BENCHMARK(BM_FillTables)->Unit(benchmark::kMicrosecond);

} // namespace
