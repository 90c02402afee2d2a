// The parallel ML tree search: searches of generated alignments of growing
// numbers of taxa from a random start (Google Benchmark), and two
// whole-process modes for timing beside a peer:
//   bench_ml_search --search A.PHY START.NWK THREADS LEVEL   one GTR+G4 search
//       from the start tree; prints the log likelihood, passes, moves, time and
//       the local nodes' memory per search thread (beside
//       iqtree2 -s A.PHY -m GTR+G4 -t START.NWK -T THREADS; data from
//       tools/likelihood/make_bench_data.R, start from
//       tools/likelihood/make_search_start.R)
//   bench_ml_search --bootstrap A.PHY START.NWK THREADS REPS   the ML tree
//       and REPS bootstrap replicates, the time of each part
// BM_BootstrapReplicates times 10, 20 and 40 replicates of a small set.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchData.h"
#include "core/TWorkerPool.h"
#include "core/ZelkUtils_Math.h"
#include "likelihood/MLBootstrapThread.h"
#include "likelihood/MLNucModels.h"
#include "likelihood/MLTree.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/MLTreeNode.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk::bench {
namespace {

std::unique_ptr<TMLTreeAnalyzer> MakeAnalyzer(const std::vector<std::string>& seqs,
                                              const TTreeData& start, std::int32_t threads,
                                              std::int32_t level) {
    auto model = std::make_unique<TGTRModel>(false, 4, 0.0L);
    model->SetParamsFromSeqs(seqs);
    auto tree = std::make_unique<TTreeData>(start.NoOfOTUs(), true, false, false);
    tree->Assign(start);
    TMLAnalyzerSettings settings;
    settings.ProcessorCount = TWorkerPool::ProcessorCount();
    settings.NoOfThreads = threads;
    settings.SearchLevel = level;
    auto a = std::make_unique<TMLTreeAnalyzer>(seqs, std::move(tree), std::move(model),
                                               std::move(settings));
    return a;
}

void BM_Search(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    std::mt19937 rng(static_cast<std::uint32_t>(n));
    const TTreeData truth = RandomTree(n, rng);
    const std::vector<std::string> seqs = Evolve(truth, 500, "ACGT", rng);
    const TTreeData start = RandomTree(n, rng);
    for (auto _ : state) {
        auto a = MakeAnalyzer(seqs, start, static_cast<std::int32_t>(state.range(1)), 1);
        benchmark::DoNotOptimize(a->SearchMLTree(false));
    }
}
BENCHMARK(BM_Search)
    ->ArgsProduct({{10, 20, 40}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double PeakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The most memory one search thread's local nodes take: (2 x level + 4)
// nodes, each with at most three partial arrays of the tree's patterns (rows
// of categories x states extended values; only a node the walk opens computes
// them) and its pattern maps.
double LocalNodesMiB(const TMLTree& tree, std::int32_t level) {
    const TMLTreeNode& root = *tree.Root;
    const double rows = static_cast<double>(root.UpMap.NoOfRows());
    const double row = static_cast<double>(root.NoOfRates) * root.NoOfStates;
    const double partials = 3 * rows * row * sizeof(long double);
    const double maps = 3 * 3.0 * (tree.NoOfSites + 1) * sizeof(std::int32_t);
    return (2.0 * level + 4) * (partials + maps) / (1024.0 * 1024.0);
}

bool ReadData(const char* phy, const char* nwk, std::vector<std::string>& seqs, TTreeList& list) {
    std::vector<std::string> names;
    return ReadAlignmentAndTree(phy, nwk, names, seqs, list) && list.NoOfTrees() > 0;
}

int Search(const char* phy, const char* nwk, std::int32_t threads, std::int32_t level) {
    std::vector<std::string> seqs;
    TTreeList list;
    if (!ReadData(phy, nwk, seqs, list))
        return 1;
    const auto t0 = std::chrono::steady_clock::now();
    auto a = MakeAnalyzer(seqs, list.Items(0), threads, level);
    const bool done = a->SearchMLTree(false);
    std::printf("GTR+G4 search, level %d, %d threads: %s lnL %.4Lf  %.2f s  local nodes %.1f MiB "
                "per search thread  peak RSS %.0f MiB\n",
                level, threads, done ? "done" : "stopped", a->MLTree->LogLikelihood, Seconds(t0),
                LocalNodesMiB(*a->MLTree, level), PeakRssMiB());
    return done ? 0 : 1;
}

// The replicates as the bootstrap thread runs them after the data's own
// search: level 1, 10 passes, threshold 0.001, the drawn site counts as the
// model's site weights.
bool RunReplicates(TMLTreeAnalyzer& a, const std::vector<std::string>& seqs, std::int32_t reps) {
    a.SetSearchLevel(1);
    a.SetMaxIter(10);
    a.SetDeltaL(0.001L);
    std::vector<std::int32_t> table(static_cast<std::size_t>(a.GetNoOfSites()) + 1);
    a.GetModel()->SiteWeight = table;
    bool done = true;
    for (std::int32_t r = 0; r < reps && done; ++r) {
        MakeBootTable(table, a.GetNoOfSites(), a.Random());
        a.GetModel()->SetParamsFromSeqs(seqs);
        done = a.SearchMLTree(true);
    }
    a.GetModel()->SiteWeight = {};
    return done;
}

// Bootstrap replicates of a 20-taxon set on one thread, at 10, 20 and 40
// replicates: the time per replicate stays the same.
void BM_BootstrapReplicates(benchmark::State& state) {
    std::mt19937 rng(20);
    const TTreeData truth = RandomTree(20, rng);
    const std::vector<std::string> seqs = Evolve(truth, 400, "ACGT", rng);
    const TTreeData start = RandomTree(20, rng);
    const auto reps = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto a = MakeAnalyzer(seqs, start, 1, 1);
        a->SetRandomSeed(1);
        benchmark::DoNotOptimize(a->SearchMLTree(false));
        state.ResumeTiming();
        benchmark::DoNotOptimize(RunReplicates(*a, seqs, reps));
    }
    state.counters["per_replicate_s"] = benchmark::Counter(
        static_cast<double>(reps),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BootstrapReplicates)
    ->Arg(10)
    ->Arg(20)
    ->Arg(40)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

int Bootstrap(const char* phy, const char* nwk, std::int32_t threads, std::int32_t reps) {
    std::vector<std::string> seqs;
    TTreeList list;
    if (!ReadData(phy, nwk, seqs, list))
        return 1;
    const auto t0 = std::chrono::steady_clock::now();
    auto a = MakeAnalyzer(seqs, list.Items(0), threads, 1);
    a->InitTree.reset(); // the start is only the data's first search's: as a launched bootstrap
    a->SetRandomSeed(1);
    if (!a->SearchMLTree(false))
        return 1;
    const double full = Seconds(t0);
    const auto t1 = std::chrono::steady_clock::now();
    if (!RunReplicates(*a, seqs, reps))
        return 1;
    const double replicates = Seconds(t1);
    std::printf(
        "GTR+G4 bootstrap, %d threads: ML tree %.2f s, %d replicates %.2f s (%.3f s each)\n",
        threads, full, reps, replicates, reps > 0 ? replicates / reps : 0.0);
    return 0;
}

} // namespace
} // namespace zelk::bench

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--search") == 0)
        return zelk::bench::Search(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
    if (argc == 6 && std::strcmp(argv[1], "--bootstrap") == 0)
        return zelk::bench::Bootstrap(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
