// The ML analyses: the cost of a global clock tree on generated data of
// 100 to 800 taxa (Google Benchmark), and, as a whole process,
//   bench_ml_analyses --modeltest A.PHY T.NWK THREADS
// the 24-candidate nucleotide model test on the fixed topology of T.NWK with
// THREADS processors, for timing beside
//   iqtree2 -s A.PHY -te T.NWK -m TESTONLY -mset JC,K2P,HKY,TN,GTR
//           -mrate E,I,G,I+G -T 1
// (data from tools/likelihood/make_bench_data.R DIR 50 2000).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchData.h"
#include "core/ZelkUtils_Math.h"
#include "likelihood/MLHKYModels.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

using namespace zelk;
using namespace zelk::bench;

namespace {

// One global clock tree (HKY, no rate variation) on 1,000 generated sites.
void BM_GlobalClockTree(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    std::mt19937 rng(static_cast<std::uint32_t>(n));
    const TTreeData tree = RandomTree(n, rng);
    const std::vector<std::string> seqs = Evolve(tree, 1000, "ACGT", rng);
    long double lnl = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<THKYModel>(false, 1, 0.0L);
        model->SetParamsFromSeqs(seqs);
        TMLAnalyzerSettings settings;
        settings.ProcessorCount = 1;
        settings.NoOfThreads = 1;
        settings.IsGlobalClock = true;
        TMLTreeAnalyzer a(seqs, std::make_unique<TTreeData>(tree), std::move(model),
                          std::move(settings));
        a.CreateMLTree();
        TTreeData record(n, true, true, false);
        a.GetTreeData(record);
        state.ResumeTiming();
        a.MakeClockTree(record, 0, false);
        lnl = a.GetLogLikelihood();
        benchmark::DoNotOptimize(lnl);
    }
    state.counters["lnL"] = static_cast<double>(lnl);
}
BENCHMARK(BM_GlobalClockTree)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Arg(800)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

int ModelTest(const char* phy, const char* nwk, std::int32_t threads) {
    std::vector<std::string> names, seqs;
    TTreeList list;
    if (!ReadAlignmentAndTree(phy, nwk, names, seqs, list))
        return 1;
    const auto t0 = std::chrono::steady_clock::now();
    auto model = std::make_unique<THKYModel>(false, 1, 0.0L);
    model->SetParamsFromSeqs(seqs);
    // The candidates' trees take the processor count.
    TMLAnalyzerSettings settings;
    settings.ProcessorCount = threads;
    settings.NoOfThreads = threads;
    settings.NoOfRates = 4;
    TMLTreeAnalyzer a(seqs, std::make_unique<TTreeData>(list.Items(0)), std::move(model),
                      std::move(settings));
    // Each candidate's start on stderr, to see where the time goes.
    a.OnProgress = [&](std::int32_t percent, const std::string& status) {
        const double at =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::fprintf(stderr, "%8.2f s %3d %s\n", at, percent, status.c_str());
        return false;
    };
    a.TestNucModels();
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (std::int32_t i = 0; i < a.ModelList.Count(); ++i) {
        const TModelInfo& m = a.ModelList.GetModelInfo(i);
        std::printf("%-10s lnL %.4f  BIC %.4f\n", m.ModelName.c_str(), m.LnL, m.BIC);
    }
    std::printf("%d candidates, %.2f s, %d threads\n", a.ModelList.Count(), secs, threads);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--modeltest") == 0)
        return ModelTest(argv[2], argv[3], std::atoi(argv[4]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
